#pragma once

#include "core/network/api_client.h"
#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"
#include "core/platform/method_channel.h"
#include "core/platform/preferences.h"
#include "features/notifications/domain/chat_notice.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::notifications {

// "windows" in this build; the same code serves "android" and "ios".
inline const QString noticePlatform = QStringLiteral("windows");

// The device service of one signed-in session: its own REST client and the platform.
class NotificationDevices {
public:
    NotificationDevices(std::shared_ptr<network::ApiClient> client, QString platform = noticePlatform);

    const std::shared_ptr<network::ApiClient>& client() const { return _client; }
    const QString& platform() const { return _platform; }

    // "wns", "fcm" or "apns"; any other platform throws "Plataforma sem suporte a notificações.".
    QString channel() const;
    bool acceptsPermission(const QString& answer) const;

    // The device record id the server confirmed.
    QCoro::Task<QString> registerDevice(QString installationId, QString token, QString permission,
                                        std::optional<QString> apnsEnvironment, std::function<bool()> isCurrent,
                                        std::optional<QString> languageCode, std::optional<nlohmann::ordered_json> options);
    QCoro::Task<std::optional<QString>> findActive(QString installationId);
    QCoro::Task<void> revoke(QString recordId);

private:
    std::shared_ptr<network::ApiClient> _client;
    QString _platform;
};

// One signed-in session as the notice code sees it.
struct NoticeSession {
    QString accountKey;  // noticeAccountKey(API base URL, user id)
    QString accountId;   // the user id
    int64_t generation = 0;
    std::shared_ptr<NotificationDevices> devices;
};

// The stored push wish of one installation and account.
struct NoticePreference {
    bool wanted = false;
    bool pending = false;
    std::optional<QString> id;

    friend bool operator==(const NoticePreference&, const NoticePreference&) = default;
};

// "trivalo.notificationDevices.v1." + key → {"wanted", "pending", "id"}.
class LocalNoticePreferences {
public:
    explicit LocalNoticePreferences(std::shared_ptr<platform::Preferences> preferences);

    // Throws for a stored value that is not a JSON object or whose "id" is not a text.
    NoticePreference read(const QString& key) const;
    // Removes the key when nothing is wanted, pending or known; throws when the store refuses.
    void save(const QString& key, const NoticePreference& preference);

private:
    std::shared_ptr<platform::Preferences> _preferences;
};

// The app's side of "trivalo/notification_devices".
class MobileNotificationChannel {
public:
    static inline const QString channelName = QStringLiteral("trivalo/notification_devices");

    explicit MobileNotificationChannel(platform::BinaryMessenger& host);

    // True only when the host answers exactly true.
    QCoro::Task<bool> configured() const;
    QCoro::Task<QString> installation() const;
    QCoro::Task<QString> begin(QString lease, QString accountId, bool ask) const;
    QCoro::Task<void> stop(std::optional<QString> lease) const;
    QCoro::Task<platform::EncodableValue> takeForeground(QString lease) const;
    QCoro::Task<platform::EncodableValue> takePending(QString lease) const;

    // Installs the one handler of the host's calls; without `registration` it removes it.
    void listen(std::function<void(NotificationTokenUpdate)> registration, std::function<void()> opened = {},
                std::function<void()> received = {});

private:
    platform::MethodChannel _channel;
};

}  // namespace trivalo::notifications
