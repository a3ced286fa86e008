#pragma once

#include "base/json_reading.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

struct MessagePollOption {
    QString id;
    QString label;  // as received, not trimmed
    std::int64_t votes = 0;

    formatting::Json toJson() const;

    friend bool operator==(const MessagePollOption&, const MessagePollOption&) = default;
};

// A poll carried by a message.
struct MessagePoll {
    QString question;  // as received, not trimmed
    QList<MessagePollOption> options;
    std::int64_t totalVotes = 0;
    std::int64_t revision = 0;
    std::optional<QString> myOptionId;
    // The source stated the current user's choice (the key myOptionId was present, even as null),
    // which may be that no option was chosen.
    bool hasPersonalChoice = false;

    // Fails with "Invalid poll.", "Invalid poll option." or "Invalid poll result.".
    static MessagePoll fromJson(const formatting::Json& json);
    formatting::Json toJson() const;

    // This poll meeting an incoming copy: an older revision is ignored, and an anonymous copy of the
    // same or a newer revision never erases the user's own choice.
    MessagePoll merge(const MessagePoll& incoming) const;

    friend bool operator==(const MessagePoll&, const MessagePoll&) = default;
};

// The payload of the realtime poll update.
struct PollUpdate {
    QString conversationId;
    QString messageId;
    MessagePoll poll;

    // None when the payload is not usable, including a poll that carries a personal choice: a
    // broadcast update must not carry one user's vote.
    static std::optional<PollUpdate> tryParse(const formatting::Json& json);
};

}  // namespace trivalo::conversations
