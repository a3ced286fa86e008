/*
 * Keeps the header of one group chat up to date from two sources, a read of the group's details
 * and a subscription to realtime events. Both pass through withDetails, which compares update
 * times, so it does not matter which of them arrives first. The constructor subscribes at once,
 * while load() runs only when called. Disposal cancels the subscription and raises the generation,
 * which makes a read still waiting drop its answer.
 */
#include "features/conversations/application/group_chat_header_controller.h"

#include <QDebug>
#include <QPointer>

namespace trivalo::conversations {

GroupChatHeaderController::GroupChatHeaderController(Conversation conversation, Collaborators collaborators)
    : state::Controller<GroupChatHeaderState>(GroupChatHeaderState{std::move(conversation), false, false, std::nullopt}),
      _c(std::move(collaborators)) {
    if (_c.events) {
        _events = _c.events->listen([this](const GroupConversationEvent& event) { applyEvent(event); });
    }
}

GroupChatHeaderController::~GroupChatHeaderController() { dispose(); }

// With no time held yet any details are taken. After that, details stamped 10:05 replace ones from
// 10:00, while a late snapshot from 09:58 returns `base` untouched.
GroupChatHeaderState GroupChatHeaderController::withDetails(GroupChatHeaderState base,
                                                            const GroupConversationDetails& details) {
    // An equal time is taken: a change within the server clock's resolution must still show.
    if (base.groupUpdatedAt && details.updatedAt < *base.groupUpdatedAt) return base;
    base.conversation = details.toConversation(base.conversation);
    base.groupUpdatedAt = details.updatedAt;
    return base;
}

QCoro::Task<void> GroupChatHeaderController::load() {
    if (_disposed || state().loading) co_return;
    if (!_c.repository || !_c.session.isCurrent()) co_return;
    const std::int64_t generation = ++_generation;
    GroupChatHeaderState reading = state();
    reading.loading = true;
    setState(std::move(reading));

    // The controller can be destroyed while the read waits, so what is needed afterwards is copied
    // into the coroutine: a guarded pointer, the repository and the session guard.
    QPointer<GroupChatHeaderController> self(this);
    const std::shared_ptr<GroupConversationRepository> repository = _c.repository;
    const auth::SessionGuard session = _c.session;
    std::optional<GroupConversationDetails> details;
    try {
        QCoro::Task<GroupConversationDetails> read = repository->getGroupDetails(state().conversation.id);
        details = co_await read;
    } catch (const std::exception& failure) {
        // The header keeps what it shows; the realtime snapshots or the next load bring it up to date.
        qWarning() << "reading the group's details failed:" << failure.what();
    } catch (...) {
        qWarning() << "reading the group's details failed";
    }
    // `self` has to be tested first, because the other checks read its members. A disposal during
    // the wait shows up as a different generation.
    if (!self || self->_disposed || self->_generation != generation || !session.isCurrent()) co_return;
    // Starts from the state as it is now, not from `reading`: an event applied during the wait may
    // have changed the group or set `removed`.
    GroupChatHeaderState next = details ? withDetails(self->state(), *details) : self->state();
    next.loading = false;
    self->setState(std::move(next));
}

void GroupChatHeaderController::applyEvent(const GroupConversationEvent& event) {
    if (_disposed || event.conversationId != state().conversation.id) return;
    // Asked after the id check, so events of other groups never enter the delivery window. A
    // repeated event id stops here.
    if (!_deliveries.firstDelivery(event.eventId)) return;
    using Type = GroupConversationEventType;
    // Needs the removal flag and both user ids. If any is absent the event counts as someone
    // else's removal, and only its snapshot is used.
    const bool lostByMe = event.type == Type::memberRemoved && event.removed.value_or(false) &&
                          event.removedUserId && _c.currentUserId && *event.removedUserId == *_c.currentUserId;
    if (event.type == Type::deleted || lostByMe) {
        GroupChatHeaderState next = state();
        next.removed = true;
        setState(std::move(next));
        // Returns before the snapshot is looked at: once the group is lost, the header keeps the
        // name and picture it had.
        return;
    }
    if (event.group) setState(withDetails(state(), *event.group));
}

void GroupChatHeaderController::dispose() {
    // The destructor calls this too, so a second call has to do nothing.
    if (_disposed) return;
    _disposed = true;
    ++_generation;
    _events.cancel();
    _deliveries.clear();
}

}  // namespace trivalo::conversations
