#include "features/conversations/application/group_chat_header_controller.h"

#include <QDebug>
#include <QPointer>

namespace trivalo::conversations {

GroupChatHeaderController::GroupChatHeaderController(Conversation conversation, Sources sources)
    : state::Controller<GroupChatHeaderState>(GroupChatHeaderState{std::move(conversation), false, false}),
      _sources(std::move(sources)) {
    setState(fromCaches(state()));
}

GroupChatHeaderController::~GroupChatHeaderController() = default;

GroupChatHeaderState GroupChatHeaderController::fromCaches(GroupChatHeaderState base) const {
    const QString& id = base.conversation.id;
    if (_sources.cachedDetails) {
        if (const std::optional<GroupConversationDetails> details = _sources.cachedDetails(id)) {
            base.conversation = details->toConversation(base.conversation);
        }
    }
    base.removed = _sources.isRemoved && _sources.isRemoved(id);
    return base;
}

void GroupChatHeaderController::sync() { setState(fromCaches(state())); }

QCoro::Task<void> GroupChatHeaderController::load() {
    const std::int64_t generation = ++_generation;
    const QString id = state().conversation.id;
    const auth::SessionGuard session = _sources.session;
    QPointer<GroupChatHeaderController> self(this);
    if (!_sources.loadDetails || !session.isCurrent()) co_return;
    GroupChatHeaderState loading = state();
    loading.loading = true;
    setState(std::move(loading));

    std::optional<GroupConversationDetails> details;
    try {
        QCoro::Task<GroupConversationDetails> read = _sources.loadDetails(id);
        details = co_await read;
    } catch (const std::exception& failure) {
        // The header keeps what it showed; the next load or list change tries again.
        qWarning() << "reading the group's details failed:" << failure.what();
    } catch (...) {
        qWarning() << "reading the group's details failed";
    }
    if (!self || !session.isCurrent() || self->_generation != generation) co_return;
    GroupChatHeaderState next = self->state();
    next.loading = false;
    if (details) next.conversation = details->toConversation(next.conversation);
    self->setState(self->fromCaches(std::move(next)));
}

}  // namespace trivalo::conversations
