#pragma once

#include "base/instant.h"
#include "base/json_reading.h"

#include <optional>

namespace trivalo::conversations {

// The pin, mute and archive state of one direct conversation. The two invariants hold for every
// value: an archived conversation is not pinned, and only a muted one has an expiry.
class DirectConversationPreferences {
public:
    // Raises ArgumentError when archived and pinned, or when an expiry is given while not muted.
    DirectConversationPreferences(bool isArchived, bool isPinned, bool isMuted,
                                  std::optional<formatting::Instant> muteExpiresAt = std::nullopt);

    static DirectConversationPreferences fromJson(const formatting::Json& json);
    // Always the four keys; "muteExpiresAt" is null when there is no expiry.
    formatting::Json toJson() const;

    bool isArchived() const noexcept { return _isArchived; }
    bool isPinned() const noexcept { return _isPinned; }
    bool isMuted() const noexcept { return _isMuted; }
    const std::optional<formatting::Instant>& muteExpiresAt() const noexcept { return _muteExpiresAt; }

    // Muted with no expiry, or `now` strictly before the expiry: at the expiry itself the mute is over.
    bool isEffectivelyMuted(const formatting::Instant& now) const noexcept;

    friend bool operator==(const DirectConversationPreferences&, const DirectConversationPreferences&) = default;

private:
    bool _isArchived;
    bool _isPinned;
    bool _isMuted;
    std::optional<formatting::Instant> _muteExpiresAt;
};

// A timestamp that must say it is UTC or carry a full "±hh:mm" offset, then read by the lenient
// ISO-8601 reader; returned in UTC. Server-side state times are refused when their zone is vague.
std::optional<formatting::Instant> tryParseUtcTimestamp(const QString& text);

}  // namespace trivalo::conversations
