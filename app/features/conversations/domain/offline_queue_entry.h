#pragma once

#include "base/instant.h"
#include "base/json_reading.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

class ChatMessage;

enum class OfflineMessageStatus { pending, sending, failed };

QString toWire(OfflineMessageStatus status);
std::optional<OfflineMessageStatus> offlineMessageStatusFromWire(const QString& wire);

// One text waiting in the older offline text queue (kept in the preferences store).
struct OfflineMessage {
    QString clientId;
    QString conversationId;
    QString senderId;
    QString content;
    formatting::Instant createdAt;  // held in local time
    std::int64_t retryCount = 0;
    OfflineMessageStatus status = OfflineMessageStatus::pending;

    // Texts of the wrong type and a non-numeric retryCount are type errors; a createdAt that does
    // not parse fails with "Invalid createdAt.".
    static OfflineMessage fromJson(const formatting::Json& json);
    // Always all seven keys; createdAt in UTC.
    formatting::Json toJson() const;

    OfflineMessage copyWith(OfflineMessageStatus newStatus, std::optional<std::int64_t> newRetryCount = std::nullopt) const;

    friend bool operator==(const OfflineMessage&, const OfflineMessage&) = default;
};

// The message the chat shows for a queued text: id "local:" + client id, pending or failed.
ChatMessage chatMessageFromOfflineMessage(const OfflineMessage& entry);
// The entry stored for a text being sent: failed stays failed, everything else is pending.
OfflineMessage offlineMessageFromChatMessage(const ChatMessage& message);

}  // namespace trivalo::conversations
