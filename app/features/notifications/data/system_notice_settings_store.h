#pragma once

#include "core/platform/preferences.h"
#include "features/notifications/data/notification_devices.h"
#include "features/notifications/domain/system_notice_settings.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace trivalo::notifications {

// Where each account's notice preferences are kept: the JSON text of toMap() under
// systemNoticeSettingsKey(account key), read back at sign-in.
class SystemNoticeSettingsStore {
public:
    // `channel` and `pushWishes` may be null (no push carry-over is then tried).
    SystemNoticeSettingsStore(std::shared_ptr<platform::Preferences> preferences,
                              std::shared_ptr<MobileNotificationChannel> channel,
                              std::shared_ptr<LocalNoticePreferences> pushWishes);

    // The stored value; the defaults (with the push wish carried over when push exists) when
    // nothing is stored. Throws trivalo::Exception for a stored value that is not a JSON object.
    QCoro::Task<SystemNoticeSettings> read(QString accountKey) const;
    // Throws trivalo::Exception when the store refuses the write.
    void write(const QString& accountKey, const SystemNoticeSettings& settings) const;

private:
    std::shared_ptr<platform::Preferences> _preferences;
    std::shared_ptr<MobileNotificationChannel> _channel;
    std::shared_ptr<LocalNoticePreferences> _pushWishes;
};

}  // namespace trivalo::notifications
