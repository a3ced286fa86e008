// Placeholder until the settings store lands.
#include "features/notifications/data/system_notice_settings_store.h"

namespace trivalo::notifications {

SystemNoticeSettingsStore::SystemNoticeSettingsStore(std::shared_ptr<platform::Preferences> preferences,
                                                     std::shared_ptr<MobileNotificationChannel> channel,
                                                     std::shared_ptr<LocalNoticePreferences> pushWishes)
    : _preferences(std::move(preferences)), _channel(std::move(channel)), _pushWishes(std::move(pushWishes)) {}
QCoro::Task<SystemNoticeSettings> SystemNoticeSettingsStore::read(QString) const { co_return SystemNoticeSettings(); }
void SystemNoticeSettingsStore::write(const QString&, const SystemNoticeSettings&) const {}

}  // namespace trivalo::notifications
