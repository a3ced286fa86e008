#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/subscription.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

// What is drawn behind the messages of every chat of an account.
enum class WallpaperStyle { theme, plain, dunes, tide, ridge, grove, constellation, arches, image };

// Every style in declaration order; `image` last.
inline constexpr std::array<WallpaperStyle, 9> allWallpaperStyles{
    WallpaperStyle::theme, WallpaperStyle::plain, WallpaperStyle::dunes,         WallpaperStyle::tide,
    WallpaperStyle::ridge, WallpaperStyle::grove, WallpaperStyle::constellation, WallpaperStyle::arches,
    WallpaperStyle::image};

// The name a style is stored under; `image` is never stored by name and gives "image" (the
// suffix of its gallery tile's key).
QString wallpaperStyleName(WallpaperStyle style);
// The style stored under `name`, `image` excluded; none for any other text.
std::optional<WallpaperStyle> wallpaperStyleNamed(const QString& name);
// The gallery's Portuguese label of a style, for translate()/qsTr.
QString wallpaperStyleLabel(WallpaperStyle style);

// The account's wallpaper: a painted style, or a stored picture (`imageFile`, an absolute path,
// present only with `image`).
struct ChatWallpaper {
    WallpaperStyle style = WallpaperStyle::theme;
    std::optional<QString> imageFile;

    friend bool operator==(const ChatWallpaper&, const ChatWallpaper&) = default;
};

// A picture the user chose could not be used; the message is shown as it stands.
class WallpaperFormatException : public Exception {
public:
    explicit WallpaperFormatException(QString message) : Exception(std::move(message)) {}
};

// A file or the preferences store failed; the gallery shows a fixed text for it.
class WallpaperStorageException : public Exception {
public:
    explicit WallpaperStorageException(QString message) : Exception(std::move(message)) {}
};

// The wallpaper of one account (an API base and a user id) on this computer: the choice in the
// preferences store under "chat-wallpaper-v1:<account hash>", a chosen picture as a normalised PNG
// under "<application support>/wallpapers/<account hash>/". Starts as the default and restores the
// stored choice; a selection overtakes a slower restore.
class ChatWallpaperPreference : public state::Controller<ChatWallpaper> {
    Q_OBJECT
public:
    // `keepAlive` holds the owner of this preference (its provider instance) while a selection
    // runs, so a screen that goes away mid-selection does not drop the choice; none when nothing
    // owns it.
    ChatWallpaperPreference(std::shared_ptr<platform::Preferences> preferences, QString apiBaseUrl, QString userId,
                            QString applicationSupportFolder,
                            std::function<state::KeepAliveLink()> keepAlive = {}, QObject* parent = nullptr);
    ~ChatWallpaperPreference() override;

    // Stores and publishes a choice; `imagePath` is the picture for `image`. Fails with
    // WallpaperFormatException or WallpaperStorageException (or the decoder's own error); a call
    // while another runs, or after the holder was disposed, completes at once and changes nothing.
    async::Future<void> select(WallpaperStyle style, std::optional<QString> imagePath = std::nullopt);

    bool busy() const { return _busy; }
    const QString& keyHash() const { return _keyHash; }
    // The preferences key and the account's picture folder.
    QString preferenceKey() const;
    QString pictureFolder() const;

    // Marks the holder as gone: nothing is published or stored afterwards. The provider calls it
    // when the account's member is released.
    void dispose();
    bool disposed() const { return _disposed; }

    // The stored picture a stored value names: only "image-" and a lower-case UUID make a path,
    // so a value can never point outside the account's folder. Whether it exists is not checked.
    std::optional<QString> resolve(const std::optional<QString>& stored) const;

signals:
    void busyChanged();

private:
    static QCoro::Task<void> restore(QPointer<ChatWallpaperPreference> self);
    static QCoro::Task<void> run(QPointer<ChatWallpaperPreference> self, state::KeepAliveLink hold,
                                 WallpaperStyle style, std::optional<QString> imagePath);
    static bool alive(const QPointer<ChatWallpaperPreference>& self);
    void setBusy(bool busy);

    std::shared_ptr<platform::Preferences> _preferences;
    QString _keyHash;
    QString _applicationSupportFolder;
    std::function<state::KeepAliveLink()> _keepAlive;
    int _generation = 0;
    bool _busy = false;
    bool _disposed = false;
};

// The account hash: SHA-256, in lower-case hex, of the compact JSON array [normalised API base
// URL, user id].
QString wallpaperAccountHash(const QString& apiBaseUrl, const QString& userId);

// A chosen picture as the PNG to store: at most 32 MiB of file and 64,000,000 pixels, decoded
// with its longer side at most 2048 pixels. Throws WallpaperFormatException with the user's text,
// WallpaperStorageException when the file cannot be read, and Exception with the decoder's text
// when it cannot be decoded.
QByteArray normalizeWallpaperImage(const QString& path);

// The application-support folder the pictures live under; tests point it elsewhere.
extern const state::Provider<std::function<QString()>> wallpaperDirectoryProvider;

// The account's wallpaper, keyed by user id; released once nothing watches it. A member restores
// the stored choice when created.
extern const state::ControllerFamily<ChatWallpaperPreference, QString> chatWallpaperProvider;

}  // namespace trivalo::theme
