/*
 * Tests the wallpaper gallery's model with its surroundings replaced by recorders: a picker and a
 * select that stay unanswered until the test completes them, a list of notices and a count of
 * opened galleries. A painted style goes from choose to select, a picture passes through the
 * picker first, and the gallery is busy until the last answer is in. The tests stop a choice at
 * these waits to see what is allowed meanwhile, and pump the fake clock after an answer before
 * they check. The layout tests feed in widths, text sizes and wallpapers and compare the names of
 * the tiles.
 */
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"

#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trivalo::settings {
namespace {

using theme::ChatWallpaper;
using theme::WallpaperStyle;

// Answers picks when the test says so.
class ScriptedPicker final : public WallpaperImagePicker {
public:
    // Makes a new completer for the call and returns its future. Answered ones are not removed, so
    // the second pick of a test is pending[1].
    async::Future<std::optional<QString>> pickWallpaperImage() override {
        pending.emplace_back();
        return pending.back().future();
    }
    // Adding at the end of a deque leaves references to the earlier entries valid, so a completer
    // stays where it is while it waits.
    std::deque<async::Completer<std::optional<QString>>> pending;
};

// One recorded call of select. The gallery waits on done, which the test completes or fails.
struct Selection {
    WallpaperStyle style;
    std::optional<QString> imagePath;
    async::Completer<void> done;
};

// The functions given to a gallery refer to this object, so it must not move and must outlive the
// gallery. The tests therefore declare it first.
struct GalleryHarness {
    async::FakeClock clock;
    ScriptedPicker picker;
    std::deque<Selection> selections;
    QStringList notices;
    int galleriesOpened = 0;

    // The first update is made here, so the gallery already knows its owner and wallpaper. A
    // default ChatWallpaper shows up as the style "theme".
    std::unique_ptr<ChatWallpaperGalleryModel> make(bool compact = true, bool owns = true,
                                                    ChatWallpaper wallpaper = {}) {
        ChatWallpaperGalleryModel::Sources s;
        s.select = [this](WallpaperStyle style, std::optional<QString> imagePath) {
            // Stored first, so that the future comes from the completer the test will later
            // answer.
            selections.push_back({style, std::move(imagePath), {}});
            return selections.back().done.future();
        };
        s.picker = &picker;
        s.showNotice = [this](const QString& text) { notices.append(text); };
        s.openGallery = [this] { ++galleriesOpened; };
        auto gallery = std::make_unique<ChatWallpaperGalleryModel>(QStringLiteral("u-1"), compact, std::move(s));
        gallery->update(owns, wallpaper);
        return gallery;
    }
};

// Keeps the order of the tiles, so comparing the result checks the order too.
QStringList names(const std::vector<WallpaperTile>& tiles) {
    QStringList out;
    for (const WallpaperTile& tile : tiles) out.append(tile.name);
    return out;
}

// Gives a list and not one name, so that no selected tile, or two of them, shows up as a
// difference.
QStringList selectedNames(const std::vector<WallpaperTile>& tiles) {
    QStringList out;
    for (const WallpaperTile& tile : tiles)
        if (tile.selected) out.append(tile.name);
    return out;
}

TEST(ChatWallpaperGalleryModel, StripSlotsAndGridColumnsFollowTheWidthAndTheTextSize) {
    // Most widths lie on either side of a step. Two strip tiles and a gap of 8 need 2 * 88 + 8 =
    // 184, so 183 gives one slot; five need 5 * 88 + 4 * 8 = 472. Two grid tiles and a gap of 10
    // need 2 * 128 + 10 = 266. A width of 0 still gives one slot and one column, and 1200 gives no
    // more than five and four.
    struct Case {
        double width;
        double textScale;
        int slotCount;
        int columns;
    };
    // At the normal size tiles are at least 88 (strip) and 128 (grid) wide; text scaled so that
    // 14 px becomes 20 px widens them to 124 and 156.
    const Case cases[] = {
        {0, 1, 1, 1},          {183, 1, 1, 1},       {184, 1, 2, 1},   {265, 1, 2, 1},  {266, 1, 2, 2},
        {471, 1, 4, 3},        {472, 1, 5, 3},       {1200, 1, 5, 4},  {472, 20.0 / 14, 3, 2},
        {265, 20.0 / 14, 2, 1}, {332, 20.0 / 14, 2, 2},
    };
    // One gallery goes through the whole table, so a new width or text size must fully replace the
    // one before.
    GalleryHarness h;
    auto gallery = h.make();
    for (const Case& c : cases) {
        gallery->setTextScale(c.textScale);
        gallery->setAvailableWidth(c.width);
        EXPECT_EQ(gallery->stripSlots(), c.slotCount) << c.width << " x" << c.textScale;
        // The strip has to be filled to its last slot, not merely report the count.
        EXPECT_EQ(int(gallery->stripItems().size()), c.slotCount) << c.width << " x" << c.textScale;
        EXPECT_EQ(gallery->gridColumns(), c.columns) << c.width << " x" << c.textScale;
    }
    // At the exact widths the tiles have their smallest size: (472 - 4 * 8) / 5 = 88 and (266 -
    // 10) / 2 = 128.
    gallery->setTextScale(1);
    gallery->setAvailableWidth(472);
    EXPECT_DOUBLE_EQ(gallery->stripTileWidth(), 88);
    gallery->setAvailableWidth(266);
    EXPECT_DOUBLE_EQ(gallery->gridTileWidth(), 128);
}

TEST(ChatWallpaperGalleryModel, TheCurrentStyleTakesTheStripsLastSlotWhenItIsNotACandidate) {
    struct Case {
        double width;
        ChatWallpaper current;
        QStringList strip;
    };
    const ChatWallpaper picture{WallpaperStyle::image, QStringLiteral("/w/image-1.png")};
    // The strip offers theme, ridge, grove, constellation and tide in this order, cut to the
    // number of slots. A current style outside that cut replaces the last one: 184 leaves theme
    // and ridge, so with grove current the strip is theme and grove. With one slot the current
    // style stands alone.
    const Case cases[] = {
        {472, {}, {"theme", "ridge", "grove", "constellation", "tide"}},
        {472, {WallpaperStyle::dunes, {}}, {"theme", "ridge", "grove", "constellation", "dunes"}},
        {472, {WallpaperStyle::tide, {}}, {"theme", "ridge", "grove", "constellation", "tide"}},
        {472, picture, {"theme", "ridge", "grove", "constellation", "image"}},
        {184, {WallpaperStyle::grove, {}}, {"theme", "grove"}},
        {100, {WallpaperStyle::ridge, {}}, {"ridge"}},
        {100, {}, {"theme"}},
    };
    for (const Case& c : cases) {
        GalleryHarness h;
        auto gallery = h.make(true, true, c.current);
        gallery->setAvailableWidth(c.width);
        const QString current = theme::wallpaperStyleName(c.current.style);
        EXPECT_EQ(names(gallery->stripItems()), c.strip) << current.toStdString();
        EXPECT_EQ(selectedNames(gallery->stripItems()), QStringList{current}) << current.toStdString();
        // The grid always holds the eight painted styles; a picture selects none of them.
        EXPECT_EQ(names(gallery->gridItems()),
                  (QStringList{"theme", "plain", "dunes", "tide", "ridge", "grove", "constellation", "arches"}));
        EXPECT_EQ(selectedNames(gallery->gridItems()),
                  c.current.style == WallpaperStyle::image ? QStringList{} : QStringList{current});
    }
    GalleryHarness h;
    auto gallery = h.make(true, true, picture);
    gallery->setAvailableWidth(472);
    EXPECT_EQ(gallery->stripItems().back().imageFile, QStringLiteral("/w/image-1.png"));
    EXPECT_EQ(gallery->imageButtonText(), QStringLiteral("Trocar imagem"));
    // The width set earlier still holds, so this one call is enough to change both the button and
    // the last slot.
    gallery->update(true, {WallpaperStyle::arches, {}});
    EXPECT_EQ(gallery->imageButtonText(), QStringLiteral("Escolher uma imagem"));
    EXPECT_EQ(names(gallery->stripItems()).back(), QStringLiteral("arches"));
}

TEST(ChatWallpaperGalleryModel, AnAccountThatDoesNotOwnTheHistoryGetsAnEmptyGalleryThatTakesNoTaps) {
    GalleryHarness h;
    // A wallpaper is passed although the account does not own the history, to show that it is not
    // displayed.
    auto gallery = h.make(true, false, {WallpaperStyle::dunes, {}});
    gallery->setAvailableWidth(472);
    EXPECT_FALSE(gallery->ownsPreference());
    EXPECT_TRUE(gallery->stripItems().empty());
    EXPECT_TRUE(gallery->gridItems().empty());
    // Tries both paths: "ridge" would go straight to select, "image" to the picker first.
    for (const char* name : {"ridge", "image"}) gallery->choose(QString::fromUtf8(name));
    gallery->openGallery();
    EXPECT_FALSE(gallery->busy());
    EXPECT_TRUE(h.selections.empty());
    EXPECT_TRUE(h.picker.pending.empty());
    EXPECT_EQ(h.galleriesOpened, 0);

    // Ownership that arrives later shows the account's wallpaper.
    gallery->update(true, {WallpaperStyle::dunes, {}});
    EXPECT_EQ(names(gallery->stripItems()).back(), QStringLiteral("dunes"));
}

TEST(ChatWallpaperGalleryModel, ADoubleTapAppliesOneChoiceAndEverythingWaitsForIt) {
    GalleryHarness h;
    auto gallery = h.make();
    gallery->choose(QStringLiteral("ridge"));
    EXPECT_TRUE(gallery->busy());
    // These taps are dropped, not queued: once the first choice ends below, the gallery is idle
    // and no pick follows.
    gallery->choose(QStringLiteral("ridge"));
    gallery->choose(QStringLiteral("image"));
    gallery->openGallery();
    ASSERT_EQ(h.selections.size(), 1u);
    EXPECT_EQ(h.selections[0].style, WallpaperStyle::ridge);
    // A painted style has no file, so select gets an empty optional.
    EXPECT_EQ(h.selections[0].imagePath, std::nullopt);
    EXPECT_TRUE(h.picker.pending.empty());
    EXPECT_EQ(h.galleriesOpened, 0);

    h.selections[0].done.complete();
    h.clock.pump();
    EXPECT_FALSE(gallery->busy());
    EXPECT_TRUE(h.notices.isEmpty());
    // The same call that did nothing during the choice now opens the gallery.
    gallery->openGallery();
    EXPECT_EQ(h.galleriesOpened, 1);
    // Unknown names are no choice at all.
    gallery->choose(QStringLiteral("neon"));
    EXPECT_FALSE(gallery->busy());
}

TEST(ChatWallpaperGalleryModel, APictureIsAskedForFirstAndACancelledPickerChangesNothing) {
    GalleryHarness h;
    auto gallery = h.make(false);
    gallery->choose(QStringLiteral("image"));
    ASSERT_EQ(h.picker.pending.size(), 1u);
    EXPECT_TRUE(gallery->busy());
    // An empty optional means the user cancelled. An empty path is something else: an entry that
    // cannot be opened, which gets a notice in the test of failures.
    h.picker.pending[0].complete(std::nullopt);
    h.clock.pump();
    EXPECT_FALSE(gallery->busy());
    EXPECT_TRUE(h.selections.empty());
    EXPECT_TRUE(h.notices.isEmpty());

    gallery->choose(QStringLiteral("image"));
    h.picker.pending[1].complete(QStringLiteral("/home/ana/mar.jpg"));
    h.clock.pump();
    ASSERT_EQ(h.selections.size(), 1u);
    EXPECT_EQ(h.selections[0].style, WallpaperStyle::image);
    EXPECT_EQ(h.selections[0].imagePath, QStringLiteral("/home/ana/mar.jpg"));
    // The gallery stays busy over both waits, first for the picker and then for select.
    EXPECT_TRUE(gallery->busy());
    h.selections[0].done.complete();
    h.clock.pump();
    EXPECT_FALSE(gallery->busy());
}

TEST(ChatWallpaperGalleryModel, FailuresShowOneSnackBarPictureProblemsInTheirOwnWords) {
    struct Case {
        const char* what;
        bool english;
        std::optional<QString> picked;  // none: a painted style is chosen
        std::exception_ptr failure;
        QString notice;
    };
    const auto format = std::make_exception_ptr(theme::WallpaperFormatException(QStringLiteral("Escolha uma imagem de até 32 MB.")));
    const auto storage = std::make_exception_ptr(theme::WallpaperStorageException(QStringLiteral("Falha ao salvar preferência.")));
    // The text of a WallpaperFormatException is shown as it stands, so it stays Portuguese with
    // English on. A WallpaperStorageException and other errors get the fixed text in the interface
    // language, and their own message is not shown.
    const Case cases[] = {
        {"entry without a path", false, QString(), nullptr, QStringLiteral("Não foi possível abrir esta imagem.")},
        {"entry without a path, English", true, QString(), nullptr, QStringLiteral("Não foi possível abrir esta imagem.")},
        {"picture too large, English", true, QStringLiteral("/p.png"), format, QStringLiteral("Escolha uma imagem de até 32 MB.")},
        {"store refused", false, std::nullopt, storage, QStringLiteral("Não foi possível aplicar o papel de parede. Tente novamente.")},
        {"store refused, English", true, std::nullopt, storage, QStringLiteral("Could not apply the wallpaper. Try again.")},
        {"decoder error", false, QStringLiteral("/p.png"), std::make_exception_ptr(std::runtime_error("bad")),
         QStringLiteral("Não foi possível aplicar o papel de parede. Tente novamente.")},
    };
    for (const Case& c : cases) {
        // Lives until the case ends, so the notice is put into words while this language is in
        // force.
        testing::InterfaceLanguage language(c.english);
        GalleryHarness h;
        auto gallery = h.make();
        gallery->choose(c.picked ? QStringLiteral("image") : QStringLiteral("plain"));
        // picked holding an empty QString is still an answer; the missing optional means that no
        // picker is involved.
        if (c.picked) {
            h.picker.pending[0].complete(*c.picked);
            h.clock.pump();
        }
        // Cases with an empty path have no failure to deliver: they end before select is called,
        // so there is no selection to complete.
        if (c.failure) {
            ASSERT_EQ(h.selections.size(), 1u) << c.what;
            h.selections[0].done.completeError(c.failure);
            h.clock.pump();
        }
        // The whole list is compared, so a second notice for the same failure would be seen.
        EXPECT_EQ(h.notices, QStringList{c.notice}) << c.what;
        EXPECT_FALSE(gallery->busy()) << c.what;
    }
}

TEST(ChatWallpaperGalleryModel, AChoiceThatEndsAfterTheGalleryOrItsOwnershipWentShowsNothing) {
    const auto storage = std::make_exception_ptr(theme::WallpaperStorageException(QStringLiteral("x")));
    {
        GalleryHarness h;
        auto gallery = h.make();
        gallery->choose(QStringLiteral("dunes"));
        // The gallery goes while select is still unanswered. The harness stays, so a notice shown
        // too late would be recorded.
        gallery.reset();
        h.selections[0].done.completeError(storage);
        h.clock.pump();
        EXPECT_TRUE(h.notices.isEmpty());
    }
    {
        GalleryHarness h;
        auto gallery = h.make();
        gallery->choose(QStringLiteral("dunes"));
        // Ownership is lost while select runs. Its failure is kept quiet, but the gallery must
        // still become idle.
        gallery->update(false, {});
        h.selections[0].done.completeError(storage);
        h.clock.pump();
        EXPECT_TRUE(h.notices.isEmpty());
        EXPECT_FALSE(gallery->busy());
    }
    {
        // The picker answers after the gallery lost its account: no select.
        GalleryHarness h;
        auto gallery = h.make();
        gallery->choose(QStringLiteral("image"));
        gallery->update(false, {});
        // A path that arrives now must be dropped, or a picture would be applied for an account
        // the gallery no longer serves.
        h.picker.pending[0].complete(QStringLiteral("/p.png"));
        h.clock.pump();
        EXPECT_TRUE(h.selections.empty());
        EXPECT_FALSE(gallery->busy());
    }
}

}  // namespace
}  // namespace trivalo::settings
