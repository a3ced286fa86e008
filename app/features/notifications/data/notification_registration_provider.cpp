// Placeholder until the registration lands.
#include "features/notifications/data/notification_registration.h"

namespace trivalo::notifications {

const state::Provider<std::shared_ptr<NotificationRegistration>> notificationRegistrationProvider{
    [](state::Ref&) -> std::shared_ptr<NotificationRegistration> {
        return std::make_shared<NotificationRegistration>(nullptr, nullptr, NoticeChatOpenerFunction{});
    },
    {.name = QStringLiteral("notificationRegistration")}};

}  // namespace trivalo::notifications
