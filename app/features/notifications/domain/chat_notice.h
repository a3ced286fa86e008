#pragma once

#include "core/platform/encodable_value.h"

#include <QString>

#include <optional>

namespace trivalo::notifications {

// What a chat notice points at: the account it was sent to, the conversation and the message.
// Each is a server id of 24 lower-case hexadecimal digits.
struct ChatNotice {
    QString recipientId;
    QString conversationId;
    QString messageId;

    // A map of exactly four entries: "type" "chat.message" and the three ids. Anything else gives
    // none; it never throws.
    static std::optional<ChatNotice> parse(const platform::EncodableValue& value);

    friend bool operator==(const ChatNotice&, const ChatNotice&) = default;
};

// 24 lower-case hexadecimal digits.
bool isNoticeId(const QString& value);

// What the host hands over with its "registration" call.
struct NotificationTokenUpdate {
    QString lease;
    std::optional<QString> token;
    std::optional<QString> apnsEnvironment;
};

}  // namespace trivalo::notifications
