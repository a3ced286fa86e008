#pragma once

#include "base/json_reading.h"

#include <QString>

#include <optional>

namespace trivalo::conversations {

// The kind of the status story a message answers.
enum class StatusReplyKind { text, photo, video, audio };

QString toWire(StatusReplyKind kind);
std::optional<StatusReplyKind> statusReplyKindFromWire(const QString& wire);

// A message that answers a status story.
struct MessageStatusReply {
    QString statusId;  // a lower-case UUID v4
    QString authorId;  // 24 lower-case hex digits
    StatusReplyKind kind = StatusReplyKind::text;

    // The reply, or none when the value is not an object or any rule fails. Never throws.
    static std::optional<MessageStatusReply> tryParse(const formatting::Json& json) noexcept;
    formatting::Json toJson() const;

    friend bool operator==(const MessageStatusReply&, const MessageStatusReply&) = default;
};

}  // namespace trivalo::conversations
