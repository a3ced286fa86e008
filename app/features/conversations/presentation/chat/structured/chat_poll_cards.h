#pragma once

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "features/conversations/presentation/chat/structured/poll_card_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace trivalo::conversations {

// The poll cards of one open chat, one per message identity, kept by the page rather than by the
// list's delegates: a card's vote in flight and its failure line follow the message while its row
// scrolls out of view and back.
class ChatPollCards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat page")

public:
    // The vote for one poll message (by server id), or none when the row cannot vote.
    using VoteFor = std::function<PollCardModel::VoteAction(const ChatMessage& message)>;

    explicit ChatPollCards(QObject* parent = nullptr);

    // Matches the cards to a new build: every poll row gets its message's record and, when the row
    // may vote, its action; cards of messages no longer shown go, unless a vote is in flight on
    // them or its failure still has to show.
    void sync(const std::vector<ChatMessageRow>& rows, const QList<ChatMessage>& messages, const VoteFor& voteFor);

    // The card of the poll row with this chat identity, or null.
    Q_INVOKABLE trivalo::conversations::PollCardModel* card(const QString& identity) const;
    int count() const { return int(_cards.size()); }

private:
    QHash<QString, PollCardModel*> _cards;
};

}  // namespace trivalo::conversations
