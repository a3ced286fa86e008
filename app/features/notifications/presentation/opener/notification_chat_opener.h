#pragma once

#include "core/navigation/chat_on_route.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/notifications/data/notification_registration.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {
class ActiveConversationId;
}
namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::notifications {

inline const QString notificationChatRouteName = QStringLiteral("notification-chat");
// The route's argument: the conversation its chat shows.
inline const QString notificationChatConversationArgument = QStringLiteral("conversationId");

// Where a notice chat's page lives: its navigator, its route once made, and how it leaves.
struct NotificationChatPlace {
    QPointer<navigation::Navigator> navigator;
    std::function<std::optional<navigation::Route>()> route;
    std::function<void()> close;
};

// The page a notice chat's route shows, and the object it binds to as `model`.
struct NotificationChatPage {
    QUrl component;
    navigation::Navigator::PageModel model;
};

// Opens the chat a notice points at over the root navigator: one notice chat at a time (a newer
// one takes the place of the last one it opened), none for a chat already on screen, and, once
// the person leaves it, the conversation that was active before it active again.
class NotificationChatOpener : public QObject {
    Q_OBJECT
public:
    using AccessCheck = std::function<QCoro::Task<std::optional<conversations::Conversation>>(
        NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent)>;

    struct Services {
        // The root navigator; none while the root view has none yet.
        std::function<navigation::Navigator*()> navigator;
        // The holder of the id of the conversation on screen; none without one.
        std::function<conversations::ActiveConversationId*()> activeConversation;
        std::function<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        AccessCheck authorize;
        std::function<NotificationChatPage(const conversations::Conversation& conversation, NotificationChatPlace place)>
            makePage;
        navigation::ChatOnRoute* routeMarks = nullptr;
    };

    explicit NotificationChatOpener(Services services, QObject* parent = nullptr);
    ~NotificationChatOpener() override;

    // The app's own: the root navigator given by `navigator`, the process's active conversation
    // and session, the real access check and the chat page over `process` (which, like the
    // messenger, must outlive the opener).
    static Services appServices(state::ProviderContainer& process, std::function<navigation::Navigator*()> navigator,
                                QPointer<navigation::Messenger> messenger);

    // Completes once the chat is shown or the notice dropped, never waiting for the chat to close.
    // `isCurrent` is asked again after every wait; a failure of the access check is thrown.
    QCoro::Task<void> open(NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent);

    // `open` as the slot's function; after the opener has gone it opens nothing.
    NoticeChatOpenerFunction function();

private:
    static QCoro::Task<void> run(QPointer<NotificationChatOpener> self, NoticeSession session, ChatNotice notice,
                                 std::function<bool()> isCurrent);
    void show(navigation::Navigator& navigator, const conversations::Conversation& conversation);
    void closed(const navigation::Route& route);

    Services _services;
    // The last route this opener put on the stack, while it is its own.
    std::optional<navigation::Route> _last;
    // The active conversation before the first of a row of notice chats.
    std::optional<QString> _restore;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    QPointer<conversations::ActiveConversationId> _holder;
};

}  // namespace trivalo::notifications
