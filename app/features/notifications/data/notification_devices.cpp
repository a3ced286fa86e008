// Placeholder until the device records land.
#include "features/notifications/data/notification_devices.h"

namespace trivalo::notifications {

NotificationDevices::NotificationDevices(std::shared_ptr<network::ApiClient> client, QString platform)
    : _client(std::move(client)), _platform(std::move(platform)) {}
QString NotificationDevices::channel() const { return QStringLiteral("wns"); }
bool NotificationDevices::acceptsPermission(const QString& answer) const { return answer == QStringLiteral("granted"); }
QCoro::Task<QString> NotificationDevices::registerDevice(QString, QString, QString, std::optional<QString>,
                                                         std::function<bool()>, std::optional<QString>,
                                                         std::optional<nlohmann::ordered_json>) {
    co_return QString();
}
QCoro::Task<std::optional<QString>> NotificationDevices::findActive(QString) { co_return std::nullopt; }
QCoro::Task<void> NotificationDevices::revoke(QString) { co_return; }

LocalNoticePreferences::LocalNoticePreferences(std::shared_ptr<platform::Preferences> preferences)
    : _preferences(std::move(preferences)) {}
NoticePreference LocalNoticePreferences::read(const QString&) const { return {}; }
void LocalNoticePreferences::save(const QString&, const NoticePreference&) {}

MobileNotificationChannel::MobileNotificationChannel(platform::BinaryMessenger& host) : _channel(channelName, host) {}
QCoro::Task<bool> MobileNotificationChannel::configured() const { co_return false; }
QCoro::Task<QString> MobileNotificationChannel::installation() const { co_return QString(); }
QCoro::Task<QString> MobileNotificationChannel::begin(QString, QString, bool) const { co_return QStringLiteral("unknown"); }
QCoro::Task<void> MobileNotificationChannel::stop(std::optional<QString>) const { co_return; }
QCoro::Task<platform::EncodableValue> MobileNotificationChannel::takeForeground(QString) const { co_return {}; }
QCoro::Task<platform::EncodableValue> MobileNotificationChannel::takePending(QString) const { co_return {}; }
void MobileNotificationChannel::listen(std::function<void(NotificationTokenUpdate)>, std::function<void()>,
                                       std::function<void()>) {}

}  // namespace trivalo::notifications
