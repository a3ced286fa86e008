// Placeholder until the registration lands: it only keeps the bound session.
#include "features/notifications/data/notification_registration.h"

#include "features/notifications/data/windows_foreground_notices.h"

namespace trivalo::notifications {

struct NotificationRegistration::Private {
    std::optional<NoticeSession> session;
};

NotificationRegistration::NotificationRegistration(std::shared_ptr<MobileNotificationChannel>,
                                                   std::shared_ptr<LocalNoticePreferences>, NoticeChatOpenerFunction,
                                                   QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {}
NotificationRegistration::~NotificationRegistration() = default;
QCoro::Task<void> NotificationRegistration::initialize() { co_return; }
void NotificationRegistration::bind(std::optional<NoticeSession> session, bool) {
    _d->session = std::move(session);
    emit changed();
}
QCoro::Task<void> NotificationRegistration::setWanted(bool) { co_return; }
QCoro::Task<void> NotificationRegistration::updateOptions(QString, nlohmann::ordered_json, std::optional<QString>) {
    co_return;
}
QCoro::Task<void> NotificationRegistration::resume() { co_return; }
NoticeStatus NotificationRegistration::status() const { return NoticeStatus::off; }
bool NotificationRegistration::available() const { return false; }
bool NotificationRegistration::wanted() const { return false; }
const std::optional<NoticeSession>& NotificationRegistration::session() const { return _d->session; }
WindowsForegroundNotices* NotificationRegistration::foreground() { return nullptr; }
void NotificationRegistration::dispose() {}

}  // namespace trivalo::notifications
