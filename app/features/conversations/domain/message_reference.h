#pragma once

#include <QString>

namespace trivalo::conversations {

class ChatMessage;

// A stable local handle of a message: the queued copy ("local:" id) and the copy the server
// confirmed match through their client id.
struct MessageReference {
    QString conversationId;
    QString senderId;
    QString id;
    QString clientId;

    static MessageReference fromMessage(const ChatMessage& message);

    bool matches(const MessageReference& other) const;
    bool matchesMessage(const ChatMessage& message) const { return matches(fromMessage(message)); }

    friend bool operator==(const MessageReference&, const MessageReference&) = default;
};

}  // namespace trivalo::conversations
