#pragma once

#include "base/instant.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The last message cleared for the user: it and everything before it by (createdAt, id).
struct HistorySyncMessageBoundary {
    formatting::Instant createdAt;
    QString messageId;

    friend bool operator==(const HistorySyncMessageBoundary&, const HistorySyncMessageBoundary&) = default;
};

// The user's own list state of one conversation, as the server sent it.
class HistorySyncVisibility {
public:
    // Validates a visibility object (also a stored one read back); throws
    // HistorySyncProtocolException("invalid_payload") on any breach.
    static HistorySyncVisibility parse(const nlohmann::ordered_json& value);

    std::int64_t revision() const noexcept { return _revision; }
    const std::optional<formatting::Instant>& removedAt() const noexcept { return _removedAt; }
    const std::optional<formatting::Instant>& archivedAt() const noexcept { return _archivedAt; }
    const std::optional<formatting::Instant>& pinnedAt() const noexcept { return _pinnedAt; }
    const std::optional<formatting::Instant>& mutedAt() const noexcept { return _mutedAt; }
    const std::optional<formatting::Instant>& muteExpiresAt() const noexcept { return _muteExpiresAt; }
    const std::optional<HistorySyncMessageBoundary>& clearedThrough() const noexcept { return _clearedThrough; }
    // The optional "inboxEligible" flag of the payload; none when the server did not send it.
    std::optional<bool> inboxEligible() const;
    // The visibility object exactly as received.
    const nlohmann::ordered_json& payload() const noexcept { return *_payload; }

private:
    HistorySyncVisibility() = default;

    std::int64_t _revision = 0;
    std::optional<formatting::Instant> _removedAt;
    std::optional<formatting::Instant> _archivedAt;
    std::optional<formatting::Instant> _pinnedAt;
    std::optional<formatting::Instant> _mutedAt;
    std::optional<formatting::Instant> _muteExpiresAt;
    std::optional<HistorySyncMessageBoundary> _clearedThrough;
    std::shared_ptr<const nlohmann::ordered_json> _payload;
};

}  // namespace trivalo::conversations
