/*
 * Answers for push from the process's registration and passes its change signal on; without a
 * registration, push is unavailable and off.
 */
#include "features/notifications/presentation/preferences/notice_push_status.h"

namespace trivalo::notifications {

RegistrationPushStatus::RegistrationPushStatus(std::shared_ptr<NotificationRegistration> registration, QObject* parent)
    : NoticePushStatus(parent), _registration(std::move(registration)) {
    // Signal to signal: listeners of this object hear the registration's changes directly.
    if (_registration) connect(_registration.get(), &NotificationRegistration::changed, this, &NoticePushStatus::changed);
}

bool RegistrationPushStatus::available() const { return _registration && _registration->available(); }

NoticeStatus RegistrationPushStatus::status() const {
    return _registration ? _registration->status() : NoticeStatus::off;
}

}  // namespace trivalo::notifications
