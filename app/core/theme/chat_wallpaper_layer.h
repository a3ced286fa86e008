#pragma once

#include "core/theme/chat_wallpaper.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace trivalo::theme {

class ThemeBridge;

// The app's own picture behind the `theme` style of the neon layout.
inline constexpr char neonWallpaperPicture[] = ":/assets/wallpapers/neon.webp";

// What a wallpaper takes from the theme it is drawn in.
struct ChatWallpaperLook {
    QColor background;  // the chat background
    QColor mutedText;
    bool dark = false;
    bool neon = false;
    bool roundedStyle = false;

    bool operator==(const ChatWallpaperLook&) const = default;
};

// Decoded pictures by path, read again when the file's size or time changes and dropped when it
// is gone, so a deleted picture stops showing without the layer being told.
class WallpaperPictureCache {
public:
    // The picture at `path`; a null image when it is missing or cannot be read.
    const QImage& picture(const QString& path);

private:
    QString _path;
    qint64 _bytes = -1;
    QDateTime _modified;
    QImage _image;
};

// Draws `wallpaper` into (0, 0, size). `neonPicture` is the picture the neon layout's theme style
// shows (a path the cache can read; the bundled one in the app).
void paintChatWallpaper(QPainter& painter, const QSizeF& size, const ChatWallpaper& wallpaper,
                        const ChatWallpaperLook& look, WallpaperPictureCache& pictures,
                        const QString& neonPicture = QString::fromLatin1(neonWallpaperPicture));

// Whether going from one wallpaper and look to another changes any pixel: the painted scenes
// only follow the brightness, so a colour step of a theme change does not redraw them.
bool chatWallpaperNeedsRepaint(const ChatWallpaper& before, const ChatWallpaperLook& lookBefore,
                               const ChatWallpaper& after, const ChatWallpaperLook& lookAfter);

// The account's wallpaper behind a chat, filling the item. By default it draws in the theme on
// screen (the `Theme` singleton); with `followsTheme: false` it draws with the colours and flags
// given, so a preview can show another theme. Carries no accessible text.
class ChatWallpaperLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The stored name of the style ("theme", "plain", "dunes", … ) or "image"; anything else
    // draws the theme style.
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    // The picture of the `image` style: a local path or a file URL.
    Q_PROPERTY(QString imageFile READ imageFile WRITE setImageFile NOTIFY imageFileChanged)
    Q_PROPERTY(bool followsTheme READ followsTheme WRITE setFollowsTheme NOTIFY followsThemeChanged)
    // Used only when followsTheme is false.
    Q_PROPERTY(QColor chatBackground READ chatBackground WRITE setChatBackground NOTIFY chatBackgroundChanged)
    Q_PROPERTY(QColor mutedText READ mutedText WRITE setMutedText NOTIFY mutedTextChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool neon READ neon WRITE setNeon NOTIFY neonChanged)
    Q_PROPERTY(bool roundedStyle READ roundedStyle WRITE setRoundedStyle NOTIFY roundedStyleChanged)

public:
    explicit ChatWallpaperLayer(QQuickItem* parent = nullptr);

    QString style() const { return _style; }
    void setStyle(const QString& style);
    QString imageFile() const { return _imageFile; }
    void setImageFile(const QString& file);
    bool followsTheme() const { return _followsTheme; }
    void setFollowsTheme(bool follows);
    QColor chatBackground() const { return _given.background; }
    void setChatBackground(const QColor& color);
    QColor mutedText() const { return _given.mutedText; }
    void setMutedText(const QColor& color);
    bool dark() const { return _given.dark; }
    void setDark(bool dark);
    bool neon() const { return _given.neon; }
    void setNeon(bool neon);
    bool roundedStyle() const { return _given.roundedStyle; }
    void setRoundedStyle(bool rounded);

    // What is drawn now: the parsed wallpaper and the look in use.
    const ChatWallpaper& wallpaper() const { return _wallpaper; }
    const ChatWallpaperLook& look() const { return _look; }

    void paint(QPainter* painter) override;

signals:
    void styleChanged();
    void imageFileChanged();
    void followsThemeChanged();
    void chatBackgroundChanged();
    void mutedTextChanged();
    void darkChanged();
    void neonChanged();
    void roundedStyleChanged();

private:
    void changeGiven(ChatWallpaperLook given);
    void refresh();
    ChatWallpaperLook currentLook() const;
    void bindTheme();

    QString _style = QStringLiteral("theme");
    QString _imageFile;
    bool _followsTheme = true;
    ChatWallpaperLook _given;
    ChatWallpaper _wallpaper;
    ChatWallpaperLook _look;
    QPointer<ThemeBridge> _theme;
    QMetaObject::Connection _themeConnection;
    WallpaperPictureCache _pictures;
};

}  // namespace trivalo::theme
