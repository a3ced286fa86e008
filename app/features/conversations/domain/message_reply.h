#pragma once

#include "base/json_reading.h"

#include <QString>

namespace trivalo::conversations {

// The quoted message of a reply. Values are kept exactly as read (no trimming).
struct MessageReply {
    QString messageId;
    QString senderId;
    QString senderName;
    QString previewText;

    // Fails with "Invalid message reply." unless every field is a non-empty text.
    static MessageReply fromJson(const formatting::Json& json);
    formatting::Json toJson() const;

    friend bool operator==(const MessageReply&, const MessageReply&) = default;
};

// The message a forwarded message copies.
struct MessageForwardReference {
    QString messageId;

    // Fails with "Invalid message forward reference." unless messageId is a non-empty text.
    static MessageForwardReference fromJson(const formatting::Json& json);
    formatting::Json toJson() const;

    friend bool operator==(const MessageForwardReference&, const MessageForwardReference&) = default;
};

}  // namespace trivalo::conversations
