/*
 * Draws a chat wallpaper in a Qt Quick item and decides when it must be drawn again. Property
 * setters and theme changes lead to refresh(), which parses the style and file texts, works out
 * the look and asks for a repaint only if the result would differ. Painting then uses the
 * wallpaper and look saved by that step, and takes pictures from a cache that holds one decoded
 * image. The look comes from the shared theme or, when the item does not follow it, from the
 * values set on the item.
 */
#include "core/theme/chat_wallpaper_layer.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_chat_colors.h"
#include "core/theme/trivalo_ui_palette.h"
#include "core/theme/wallpaper_illustrations.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

namespace trivalo::theme {

namespace {

// The rounded layouts' pattern is a faint texture, never a drawing that competes with messages.
constexpr qreal roundedPatternOpacity = 0.055;

// Scaled to cover the whole area, aspect ratio kept, the overflow cropped evenly on both sides.
void drawCovering(QPainter& painter, const QSizeF& size, const QImage& picture) {
    // The larger ratio makes the picture reach both edges. A picture of 2000 x 1000 in an area of
    // 400 x 800 gives max(0.2, 0.8) = 0.8, so the part shown is 500 x 1000 and starts at x = 750,
    // y = 0.
    const qreal scale = std::max(size.width() / picture.width(), size.height() / picture.height());
    const QSizeF shown(size.width() / scale, size.height() / scale);
    const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
                        shown);
    // Keeps the smoothing hint from leaking into whatever the caller draws next.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), picture, source);
    painter.restore();
}

void drawPicture(QPainter& painter, const QSizeF& size, const QString& path, WallpaperPictureCache& pictures) {
    const QImage& picture = pictures.picture(path);
    // A missing or unreadable picture draws nothing, which leaves the background the caller has
    // already filled.
    if (!picture.isNull()) drawCovering(painter, size, picture);
}

QString localPath(const QString& file) {
    if (file.startsWith(QLatin1String("file:"))) return QUrl(file).toLocalFile();
    return file;
}

ChatWallpaper parseWallpaper(const QString& style, const QString& imageFile) {
    ChatWallpaper wallpaper;
    // Compared first because wallpaperStyleNamed() refuses "image". With an empty file text the
    // style stays `image` but has no file, and only the background is drawn.
    if (style == wallpaperStyleName(WallpaperStyle::image)) {
        wallpaper.style = WallpaperStyle::image;
        if (!imageFile.isEmpty()) wallpaper.imageFile = localPath(imageFile);
    } else {
        wallpaper.style = wallpaperStyleNamed(style).value_or(WallpaperStyle::theme);
    }
    return wallpaper;
}

}  // namespace

// The returned reference is to the single cached image, so the next call may change what it shows.
const QImage& WallpaperPictureCache::picture(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *this = {};
        return _image;
    }
    const qint64 bytes = info.size();
    const QDateTime modified = info.lastModified();
    // A failed decode is remembered too: the null image is returned until the path, size or time
    // changes.
    if (path == _path && bytes == _bytes && modified == _modified) return _image;
    _path = path;
    _bytes = bytes;
    _modified = modified;
    QImageReader reader(path);
    // A phone picture may carry its rotation only in its metadata.
    reader.setAutoTransform(true);
    _image = reader.read();
    return _image;
}

void paintChatWallpaper(QPainter& painter, const QSizeF& size, const ChatWallpaper& wallpaper,
                        const ChatWallpaperLook& look, WallpaperPictureCache& pictures, const QString& neonPicture) {
    // Written as negated comparisons so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    const QRectF area(QPointF(0, 0), size);
    if (isIllustratedWallpaper(wallpaper.style)) {
        paintWallpaperIllustration(painter, size, wallpaper.style, look.dark);
        return;
    }
    if (wallpaper.style == WallpaperStyle::plain) {
        painter.fillRect(area, look.dark ? Qt::black : Qt::white);
        return;
    }
    // Illustrations and the plain style returned above without using this colour. Here it lies
    // beneath a picture and shows through its transparent parts.
    painter.fillRect(area, look.background);
    if (wallpaper.style == WallpaperStyle::image) {
        if (wallpaper.imageFile) drawPicture(painter, size, *wallpaper.imageFile, pictures);
        return;
    }
    // The theme style: the neon picture wins over the pattern.
    if (look.neon) {
        drawPicture(painter, size, neonPicture, pictures);
    } else if (look.roundedStyle) {
        QColor ink = look.mutedText;
        // Multiplies the colour's own alpha, so an opaque ink ends at 0.055 and a half-transparent
        // one at 0.0275.
        ink.setAlphaF(ink.alphaF() * roundedPatternOpacity);
        paintRoundedChatPattern(painter, size, ink);
    }
}

// Mirrors paintChatWallpaper(): each branch compares the parts of the look that the style is
// painted with. A style that starts using another field there must compare it here, or the item
// keeps its old pixels.
bool chatWallpaperNeedsRepaint(const ChatWallpaper& before, const ChatWallpaperLook& lookBefore,
                               const ChatWallpaper& after, const ChatWallpaperLook& lookAfter) {
    if (before != after) return true;
    if (isIllustratedWallpaper(after.style) || after.style == WallpaperStyle::plain)
        return lookBefore.dark != lookAfter.dark;
    if (after.style == WallpaperStyle::image) return lookBefore.background != lookAfter.background;
    // The theme style may use the background, the muted text and the flags, so any difference
    // counts.
    return lookBefore != lookAfter;
}

ChatWallpaperLayer::ChatWallpaperLayer(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Fills whatever it is given: any change of geometry draws the wallpaper again.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
    // Must come before currentLook(), which reads the theme pointer set here. The default
    // wallpaper already equals the parsed default style, so no refresh is needed.
    bindTheme();
    _look = currentLook();
}

void ChatWallpaperLayer::bindTheme() {
    // Drops the previous connection first, so switching followsTheme back and forth does not stack
    // up handlers.
    disconnect(_themeConnection);
    _theme = _followsTheme ? ThemeBridge::shared() : nullptr;
    if (_theme) _themeConnection = connect(_theme, &ThemeBridge::themeChanged, this, [this] { refresh(); });
}

ChatWallpaperLook ChatWallpaperLayer::currentLook() const {
    if (!_followsTheme) return _given;
    // The pointer is null when no shared theme was found at binding time or when that theme has
    // since been destroyed.
    if (!_theme) {
        // Without a theme on screen (a bare engine) the light defaults keep the layer drawable.
        const TrivaloChatColors chat = TrivaloChatColors::fallback(false);
        return {QColor::fromRgba(chat.background), QColor::fromRgba(chat.mutedText), false, false, false};
    }
    const TrivaloThemeData& shown = _theme->shown();
    const TrivaloChatColors chat = chatColorsOf(shown);
    const TrivaloUiPalette palette = paletteOf(shown);
    return {QColor::fromRgba(chat.background), QColor::fromRgba(chat.mutedText), shown.dark, palette.neon,
            palette.usesRoundedStyle()};
}

void ChatWallpaperLayer::refresh() {
    const ChatWallpaper wallpaper = parseWallpaper(_style, _imageFile);
    const ChatWallpaperLook look = currentLook();
    // Compared before the saved values are overwritten; they are then updated even without a
    // repaint, so the next comparison starts from the current state.
    const bool repaint = chatWallpaperNeedsRepaint(_wallpaper, _look, wallpaper, look);
    _wallpaper = wallpaper;
    _look = look;
    if (repaint) update();
}

void ChatWallpaperLayer::setStyle(const QString& style) {
    if (_style == style) return;
    _style = style;
    // Runs before the signal, so a handler that reads wallpaper() sees the new value.
    refresh();
    emit styleChanged();
}

void ChatWallpaperLayer::setImageFile(const QString& file) {
    if (_imageFile == file) return;
    _imageFile = file;
    refresh();
    emit imageFileChanged();
}

void ChatWallpaperLayer::setFollowsTheme(bool follows) {
    if (_followsTheme == follows) return;
    _followsTheme = follows;
    // Rebinding comes first because refresh() reads the look through both the flag and the theme
    // pointer.
    bindTheme();
    refresh();
    emit followsThemeChanged();
}

// While the theme is followed, the new values are only stored: currentLook() ignores them until
// followsTheme is turned off.
void ChatWallpaperLayer::changeGiven(ChatWallpaperLook given) {
    _given = std::move(given);
    refresh();
}

void ChatWallpaperLayer::setChatBackground(const QColor& color) {
    if (_given.background == color) return;
    ChatWallpaperLook given = _given;
    given.background = color;
    changeGiven(given);
    emit chatBackgroundChanged();
}

void ChatWallpaperLayer::setMutedText(const QColor& color) {
    if (_given.mutedText == color) return;
    ChatWallpaperLook given = _given;
    given.mutedText = color;
    changeGiven(given);
    emit mutedTextChanged();
}

void ChatWallpaperLayer::setDark(bool dark) {
    if (_given.dark == dark) return;
    ChatWallpaperLook given = _given;
    given.dark = dark;
    changeGiven(given);
    emit darkChanged();
}

void ChatWallpaperLayer::setNeon(bool neon) {
    if (_given.neon == neon) return;
    ChatWallpaperLook given = _given;
    given.neon = neon;
    changeGiven(given);
    emit neonChanged();
}

void ChatWallpaperLayer::setRoundedStyle(bool rounded) {
    if (_given.roundedStyle == rounded) return;
    ChatWallpaperLook given = _given;
    given.roundedStyle = rounded;
    changeGiven(given);
    emit roundedStyleChanged();
}

void ChatWallpaperLayer::paint(QPainter* painter) {
    // Leaves out the last argument, so the neon layout shows the bundled picture.
    paintChatWallpaper(*painter, QSizeF(width(), height()), _wallpaper, _look, _pictures);
}

}  // namespace trivalo::theme
