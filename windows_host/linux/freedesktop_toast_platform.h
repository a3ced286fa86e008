#pragma once

#include "host_clock.h"
#include "notices/toast_platform.h"
#include "toast_avatar_folder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace trivalo::host {

// Toasts through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Every call to the server is asynchronous: a hung server leaves the window
// responsive, and a toast updated or withdrawn before the server named it is settled once the
// server answers. A notice's expiry is also passed as the notification's timeout.
class FreedesktopToastPlatform final : public QObject, public notices::ToastPlatform {
    Q_OBJECT

public:
    // `identity` names the avatar folder inside the user's runtime folder; without one, toasts
    // show no pictures.
    FreedesktopToastPlatform(QDBusConnection bus, QString identity, const Clock& clock,
                             QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR"));
    ~FreedesktopToastPlatform() override;

    bool start(const std::u16string& appName, notices::ToastActivationSink sink) override;
    notices::ToastSetting setting() override;
    bool show(const notices::ToastContent& content) override;
    void hide(const std::u16string& tag) override;
    void removeFromHistory(const std::u16string& tag, const std::u16string& group) override;
    void removeGroup(const std::u16string& group) override;
    bool prepareAvatarFolder() override;
    std::vector<std::u16string> avatarFolderFiles() override;
    std::optional<notices::AvatarFile> createAvatarFile(const std::u16string& name,
                                                        const std::vector<std::uint8_t>& bytes) override;
    void deleteAvatarFile(const std::u16string& name) override;

private:
    // One toast by its tag: the server's id once known, and what waits for it meanwhile.
    struct Entry {
        QString key;
        uint id = 0;
        bool pending = false;
        std::optional<notices::ToastContent> nextUpdate;
        bool closeWhenKnown = false;
    };

    void serviceAppeared(const QString& owner);
    void serviceVanished();
    void askCapabilities();
    void notify(const QString& tag, Entry& entry, const notices::ToastContent& content);
    void notified(const QString& tag, QDBusPendingCallWatcher* call);
    void close(const QString& tag);
    bool fromServer(const QDBusMessage& message) const;
    Q_SLOT void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    Q_SLOT void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

    QDBusConnection _bus;
    QString _identity;
    const Clock& _clock;
    QString _runtimeDir;
    QString _appName;
    notices::ToastActivationSink _sink;
    bool _started = false;
    QDBusServiceWatcher* _watcher = nullptr;
    // Bumped whenever the server changes hands, so answers of the previous one are ignored.
    int _generation = 0;
    std::optional<bool> _hasOwner;
    QString _owner;  // the server's unique name on the bus
    std::optional<QStringList> _capabilities;
    std::map<QString, Entry> _entries;
    std::map<uint, QString> _tagsById;
    ToastAvatarFolder _avatars;
};

}  // namespace trivalo::host
