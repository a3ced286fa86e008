#pragma once

#include "base/json_reading.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace trivalo::conversations {

// One emoji and the users who reacted with it. The user ids form a set in first-seen order: the
// constructor drops empty ids and repeats from whatever it is given.
class MessageReaction {
public:
    MessageReaction(QString emoji, const QStringList& userIds);

    const QString& emoji() const noexcept { return _emoji; }
    const QStringList& userIds() const noexcept { return _userIds; }
    qsizetype count() const noexcept { return _userIds.size(); }
    bool isBy(const QString& userId) const { return _userIds.contains(userId); }

    // The same emoji with new user ids (filtered again).
    MessageReaction copyWith(const QStringList& userIds) const { return MessageReaction(_emoji, userIds); }

    formatting::Json toJson() const;

    friend bool operator==(const MessageReaction&, const MessageReaction&) = default;

private:
    QString _emoji;
    QStringList _userIds;
};

// The `reactions` value of a message: a value that is not a list gives none; entries that are not
// objects or have no non-empty emoji are dropped. Equal emojis are not merged.
QList<MessageReaction> readMessageReactions(const formatting::Json& value);

}  // namespace trivalo::conversations
