#include "features/conversations/presentation/chat/structured/chat_poll_cards.h"

#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QSet>

namespace trivalo::conversations {

ChatPollCards::ChatPollCards(QObject* parent) : QObject(parent) {}

void ChatPollCards::sync(const std::vector<ChatMessageRow>& rows, const QList<ChatMessage>& messages,
                         const VoteFor& voteFor) {
    QHash<QString, const ChatMessage*> byIdentity;
    for (const ChatMessage& message : messages) {
        if (message.poll()) byIdentity.insert(chatMessageIdentity(message), &message);
    }
    QSet<QString> shown;
    for (const ChatMessageRow& row : rows) {
        if (row.mainBlock != ChatMainBlock::poll || shown.contains(row.identity)) continue;
        const ChatMessage* message = byIdentity.value(row.identity);
        if (!message) continue;
        shown.insert(row.identity);
        PollCardModel*& card = _cards[row.identity];
        if (!card) card = new PollCardModel(this);
        card->setPoll(*message->poll());
        card->setVoteAction(row.pollVotable && voteFor ? voteFor(*message) : PollCardModel::VoteAction{});
    }
    for (auto it = _cards.begin(); it != _cards.end();) {
        // A list read again from the history is empty for a moment: a card with a vote in flight
        // or a failure to show keeps them for when its message is back.
        if (shown.contains(it.key()) || it.value()->pending() || it.value()->voteFailed()) {
            ++it;
            continue;
        }
        // A delegate may still hold it until its row is gone.
        it.value()->deleteLater();
        it = _cards.erase(it);
    }
}

PollCardModel* ChatPollCards::card(const QString& identity) const { return _cards.value(identity); }

}  // namespace trivalo::conversations
