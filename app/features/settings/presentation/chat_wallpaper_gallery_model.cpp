/*
 * Builds the wallpaper tiles of one account, as a short strip and a full grid, and carries out the
 * person's choice. update, setAvailableWidth and setTextScale store their input and call rebuild,
 * which fills both lists anew. choose marks the model busy and starts runChoice, which picks an
 * image if needed and passes the style to the select source. The choice itself never moves the
 * selection: the selected tile changes only when update brings the new wallpaper. Without
 * ownership of the preference both lists are empty and choices are ignored.
 */
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"

#include "core/localization/ui_language.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <exception>

namespace trivalo::settings {

namespace {

using theme::WallpaperStyle;

// The strip's styles before the current one takes the last slot; the grid's eight tiles.
constexpr WallpaperStyle stripCandidates[] = {WallpaperStyle::theme, WallpaperStyle::ridge, WallpaperStyle::grove,
                                              WallpaperStyle::constellation, WallpaperStyle::tide};
// The image style is in neither list, so a chosen picture shows up only as the last tile of the
// strip.
constexpr WallpaperStyle gridStyles[] = {WallpaperStyle::theme, WallpaperStyle::plain,  WallpaperStyle::dunes,
                                         WallpaperStyle::tide,  WallpaperStyle::ridge,  WallpaperStyle::grove,
                                         WallpaperStyle::constellation, WallpaperStyle::arches};

const QString openImageFailed = QStringLiteral("Não foi possível abrir esta imagem.");
const QString applyFailed = QStringLiteral("Não foi possível aplicar o papel de parede. Tente novamente.");

// The body font after the person's text scaling: tiles widen with the text.
double scaledBodyFont(double textScale) { return 14 * textScale; }

// How many tiles of at least `minimum` fit in `width` with `gap` between them, in 1…`most`. The
// small allowance keeps a width that fits exactly from losing a tile to rounding.
int fitting(double width, double minimum, double gap, int most) {
    // n tiles take n * minimum + (n - 1) * gap, which fits while n is at most (width + gap) /
    // (minimum + gap). With width 280, minimum 88 and gap 8 that is 288 / 96 = 3. A width of 0
    // still gives one tile.
    const int count = int(std::floor((width + gap) / (minimum + gap) + 1e-9));
    return std::clamp(count, 1, most);
}

double tileWidth(double width, int count, double gap) {
    // The tiles share what the gaps leave: 280 wide with 3 tiles and gap 8 gives (280 - 16) / 3 =
    // 88. The floor of 0 covers a width smaller than the gaps.
    return std::max(0.0, (width - (count - 1) * gap) / count);
}

std::optional<WallpaperStyle> styleNamed(const QString& name) {
    if (name == theme::wallpaperStyleName(WallpaperStyle::image)) return WallpaperStyle::image;
    return theme::wallpaperStyleNamed(name);
}

models::IdListModelOf<WallpaperTile>* makeTiles(QObject* parent) {
    using Tiles = models::IdListModelOf<WallpaperTile>;
    // The name is the row's id, so a list must not hold a style twice.
    return new Tiles([](const WallpaperTile& tile) { return tile.name; },
                     {{"name", [](const WallpaperTile& tile) { return QVariant(tile.name); }},
                      {"label", [](const WallpaperTile& tile) { return QVariant(tile.label); }},
                      {"imageFile", [](const WallpaperTile& tile) { return QVariant(tile.imageFile); }},
                      {"selected", [](const WallpaperTile& tile) { return QVariant(tile.selected); }}},
                     parent);
}

}  // namespace

ChatWallpaperGalleryModel::ChatWallpaperGalleryModel(QString userId, bool compact, Sources sources, QObject* parent)
    : QObject(parent),
      _userId(std::move(userId)),
      _compact(compact),
      _src(std::move(sources)),
      _strip(makeTiles(this)),
      _grid(makeTiles(this)) {
    _changes.start();
}

ChatWallpaperGalleryModel::~ChatWallpaperGalleryModel() = default;

void ChatWallpaperGalleryModel::update(bool ownsPreference, const theme::ChatWallpaper& wallpaper) {
    _owns = ownsPreference;
    // Without ownership the given wallpaper is replaced by a default one, so its style and image
    // do not show through the getters.
    _wallpaper = ownsPreference ? wallpaper : theme::ChatWallpaper{};
    rebuild();
}

QString ChatWallpaperGalleryModel::imageButtonText() const {
    return _wallpaper.style == WallpaperStyle::image ? QStringLiteral("Trocar imagem")
                                                     : QStringLiteral("Escolher uma imagem");
}

void ChatWallpaperGalleryModel::setAvailableWidth(double width) {
    if (width == _width) return;
    _width = width;
    rebuild();
}

void ChatWallpaperGalleryModel::setTextScale(double scale) {
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (scale == _textScale || !(scale > 0)) return;
    _textScale = scale;
    rebuild();
}

int ChatWallpaperGalleryModel::stripSlots() const {
    // At scale 1 the text asks for 6.2 * 14 = 86.8, so the minimum of 88 holds; at 1.5 it asks for
    // 130.2 and the tiles widen.
    return fitting(_width, std::max(88.0, 6.2 * scaledBodyFont(_textScale)), stripGap, 5);
}

double ChatWallpaperGalleryModel::stripTileWidth() const { return tileWidth(_width, stripSlots(), stripGap); }

int ChatWallpaperGalleryModel::gridColumns() const {
    // Here the text takes over later: 109.2 at scale 1 stays under 128, while 1.5 gives 163.8.
    return fitting(_width, std::max(128.0, 7.8 * scaledBodyFont(_textScale)), gridGap, 4);
}

double ChatWallpaperGalleryModel::gridTileWidth() const { return tileWidth(_width, gridColumns(), gridGap); }

void ChatWallpaperGalleryModel::rebuild() {
    const auto tileOf = [this](WallpaperStyle style) {
        WallpaperTile tile;
        tile.name = theme::wallpaperStyleName(style);
        tile.label = theme::wallpaperStyleLabel(style);
        tile.selected = style == _wallpaper.style;
        if (style == WallpaperStyle::image) tile.imageFile = currentImageFile();
        return tile;
    };
    std::vector<WallpaperTile> strip;
    std::vector<WallpaperTile> grid;
    if (_owns) {
        const int slotCount = stripSlots();
        // The slot count is 1 to 5 and there are five candidates, so the range stays inside the
        // array and shown is never empty. Raising the limit in stripSlots needs more candidates
        // here.
        std::vector<WallpaperStyle> shown(std::begin(stripCandidates), std::begin(stripCandidates) + slotCount);
        // The current style must be visible: with three slots and tide current, theme, ridge,
        // grove becomes theme, ridge, tide. A style already shown keeps its place, which also
        // avoids a duplicate.
        if (std::find(shown.begin(), shown.end(), _wallpaper.style) == shown.end()) shown.back() = _wallpaper.style;
        for (const WallpaperStyle style : shown) strip.push_back(tileOf(style));
        for (const WallpaperStyle style : gridStyles) grid.push_back(tileOf(style));
    }
    _strip->setItems(std::move(strip));
    _grid->setItems(std::move(grid));
    _changes.publish();
}

void ChatWallpaperGalleryModel::choose(const QString& name) {
    const std::optional<WallpaperStyle> style = styleNamed(name);
    if (!style || _busy || !_owns) return;
    // Set before the coroutine starts, so a second tap is ignored until finishChoice. Each return
    // of runChoice with the model still alive must go through finishChoice, or the gallery stays
    // busy.
    _busy = true;
    _changes.publish();
    runChoice(this, *style);
}

// Static, with a guarded pointer, because the model may be destroyed during either wait; self is
// checked again after each one before it is used.
QCoro::Task<void> ChatWallpaperGalleryModel::runChoice(QPointer<ChatWallpaperGalleryModel> self, WallpaperStyle style) {
    std::exception_ptr failure;
    try {
        std::optional<QString> imagePath;
        if (style == WallpaperStyle::image) {
            if (self->_src.picker == nullptr) {
                self->finishChoice();
                co_return;
            }
            auto picked = self->_src.picker->pickWallpaperImage();
            const std::optional<QString> path = co_await picked;
            if (!self) co_return;
            // No path means nothing was picked, and ownership may have been lost while the picker
            // was open; both end quietly, without a notice.
            if (!path || !self->_owns) {
                self->finishChoice();
                co_return;
            }
            // An empty path, unlike no path, counts as a failure and is thrown so that it reaches
            // the notice below.
            if (path->isEmpty()) throw theme::WallpaperFormatException(openImageFailed);
            imagePath = *path;
        }
        auto applied = self->_src.select(style, std::move(imagePath));
        co_await applied;
    } catch (...) {
        // Only stored here, because the model may already be gone and self must be checked before
        // a notice is shown.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure && self->_owns && self->_src.showNotice) {
        QString text;
        try {
            // Rethrown to sort the failure by type; the two known kinds bring their own message
            // and the rest get the general text.
            std::rethrow_exception(failure);
        } catch (const theme::WallpaperFormatException& error) {
            // A picture the person chose did not fit: its own words say why, in Portuguese.
            text = error.message();
        } catch (const platform::FilePickerUnavailable& error) {
            text = localization::translate(error.message());
        } catch (...) {
            text = localization::translate(applyFailed);
        }
        self->_src.showNotice(text);
    }
    self->finishChoice();
}

void ChatWallpaperGalleryModel::finishChoice() {
    _busy = false;
    _changes.publish();
}

void ChatWallpaperGalleryModel::openGallery() {
    if (_busy || !_owns || !_src.openGallery) return;
    _src.openGallery();
}

void ChatWallpaperGalleryModel::belongTo(QObject* owner) {
    // The QObject parent deletes the model with itself; a null owner leaves the present parent in
    // place.
    if (owner != nullptr) setParent(owner);
}

}  // namespace trivalo::settings
