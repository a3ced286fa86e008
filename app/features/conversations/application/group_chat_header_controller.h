#pragma once

#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

// What an open group chat's header shows of the group.
struct GroupChatHeaderState {
    // The group with its name, picture and member count as last known.
    Conversation conversation;
    // A read of the group's details is under way.
    bool loading = false;
    // The signed-in user left the group or was removed from it.
    bool removed = false;

    friend bool operator==(const GroupChatHeaderState&, const GroupChatHeaderState&) = default;
};

// Follows one group for the chat header. It starts from what the conversation list already holds
// for the group, reads the details again on load(), and takes up every later change of the list's
// group cache (realtime updates, the removal the history confirmed) through sync().
class GroupChatHeaderController final : public state::Controller<GroupChatHeaderState> {
    Q_OBJECT
public:
    struct Sources {
        // The conversation list's cached details of a group, if any.
        std::function<std::optional<GroupConversationDetails>(const QString& groupId)> cachedDetails;
        // Reads the details from the server (the list caches what it answers).
        std::function<QCoro::Task<GroupConversationDetails>(QString groupId)> loadDetails;
        // Whether the list counts the group as lost to the user.
        std::function<bool(const QString& groupId)> isRemoved;
        auth::SessionGuard session;
    };

    GroupChatHeaderController(Conversation conversation, Sources sources);
    ~GroupChatHeaderController() override;

    // Reads the group's details again; a later load overtakes an earlier one still running.
    QCoro::Task<void> load();
    // Takes up what the list's caches hold now.
    void sync();

private:
    GroupChatHeaderState fromCaches(GroupChatHeaderState base) const;

    Sources _sources;
    std::int64_t _generation = 0;
};

}  // namespace trivalo::conversations
