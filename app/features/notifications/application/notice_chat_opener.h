#pragma once

#include "core/state/provider.h"
#include "features/conversations/domain/conversation.h"
#include "features/notifications/data/notification_registration.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::notifications {

// Whether a caller's currency check holds; a missing or throwing check does not.
bool noticeCheckHolds(const std::function<bool()>& isCurrent);

// The conversation a notice points at, when it belongs to the session's account and the server
// still serves it to this user; none otherwise. A failed read throws to the caller.
QCoro::Task<std::optional<conversations::Conversation>>
authorizedNoticeConversation(NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent);

// Where the chat opener lives: the screens put theirs in once the root navigator exists (the
// opener pushes the chat there); until then, and after they take it out, a notice opens nothing.
class NoticeChatOpenerSlot {
public:
    NoticeChatOpenerSlot();

    void set(NoticeChatOpenerFunction opener);
    void clear();
    bool isSet() const;

    // Calls the opener that is set at the time of each call; completes at once without one.
    NoticeChatOpenerFunction function() const;

private:
    std::shared_ptr<NoticeChatOpenerFunction> _opener;
};

// Process-wide.
extern const state::Provider<std::shared_ptr<NoticeChatOpenerSlot>> notificationChatOpenerProvider;

}  // namespace trivalo::notifications
