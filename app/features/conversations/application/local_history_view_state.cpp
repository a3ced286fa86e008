#include "features/conversations/application/local_history_view_state.h"

namespace trivalo::conversations {

QList<ConversationSummary> LocalHistoryViewState::inboxConversations() const {
    QList<ConversationSummary> inbox;
    for (const ConversationSummary& conversation : conversations) {
        if (conversation.inboxEligible()) inbox.append(conversation);
    }
    return inbox;
}

}  // namespace trivalo::conversations
