#pragma once

#include "base/instant.h"
#include "core/async/stream.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "features/conversations/application/group_event_window.h"
#include "features/conversations/data/group_conversation_repository.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_event.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// What an open group chat's header shows of the group.
struct GroupChatHeaderState {
    // The group with its name, picture and member count as last known.
    Conversation conversation;
    // A read of the group's details is under way.
    bool loading = false;
    // The group was deleted or the signed-in user was removed from it; never turns back.
    bool removed = false;
    // When the newest details shown were made on the server.
    std::optional<formatting::Instant> groupUpdatedAt;

    friend bool operator==(const GroupChatHeaderState&, const GroupChatHeaderState&) = default;
};

// Follows one group for the chat header, straight from the server: its details on load() and the
// group snapshots of the realtime events after that. Snapshots are taken by the group's own
// update time, so one that arrives late never hides a newer one.
class GroupChatHeaderController final : public state::Controller<GroupChatHeaderState> {
    Q_OBJECT
public:
    struct Collaborators {
        std::shared_ptr<GroupConversationRepository> repository;
        // The signed-in user, whose own removal ends the chat's actions.
        std::optional<QString> currentUserId;
        // The realtime group events; none without the server's services.
        std::optional<async::Stream<GroupConversationEvent>> events;
        auth::SessionGuard session;
    };

    GroupChatHeaderController(Conversation conversation, Collaborators collaborators);
    ~GroupChatHeaderController() override;

    // Reads the group's details once; nothing while a read runs. A failure leaves what is shown.
    QCoro::Task<void> load();
    void applyEvent(const GroupConversationEvent& event);
    void dispose();

private:
    // `base` showing `details`, unless it already shows newer ones.
    static GroupChatHeaderState withDetails(GroupChatHeaderState base, const GroupConversationDetails& details);

    Collaborators _c;
    async::ScopedSubscription _events;
    GroupEventWindow _deliveries;
    bool _disposed = false;
    std::int64_t _generation = 0;
};

}  // namespace trivalo::conversations
