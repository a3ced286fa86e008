/*
 * Picks the inbox rows out of the published conversations and checks that a described list change
 * agrees with the lengths of both lists.
 */
#include "features/conversations/application/local_history_view_state.h"

namespace trivalo::conversations {

QList<ConversationSummary> LocalHistoryViewState::inboxConversations() const {
    QList<ConversationSummary> inbox;
    for (const ConversationSummary& conversation : conversations) {
        if (conversation.inboxEligible()) inbox.append(conversation);
    }
    return inbox;
}

namespace {

bool ascendingWithin(const std::vector<int>& positions, qsizetype size) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0 || positions[i] >= size) return false;
        // Equal neighbours fail too, so no row is named twice.
        if (i > 0 && positions[i - 1] >= positions[i]) return false;
    }
    return true;
}

}  // namespace

bool LocalHistoryViewState::ConversationsChange::fits(const QList<ConversationSummary>& to) const {
    // The rows not named must be equally many on both sides: 5 rows with 2 named and 4 rows with 1
    // named both leave 3. The rows themselves are not compared.
    return ascendingWithin(before, from.size()) && ascendingWithin(after, to.size()) &&
           from.size() - qsizetype(before.size()) == to.size() - qsizetype(after.size());
}

}  // namespace trivalo::conversations
