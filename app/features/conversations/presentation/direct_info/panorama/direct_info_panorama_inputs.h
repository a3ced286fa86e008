#pragma once

#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <QString>

#include <optional>
#include <set>

namespace trivalo::conversations {

// What the direct info page knows on one rebuild, as the panorama layout needs it. The page
// fills one on every change and hands it over whole, so the layout never holds a value the page
// has moved on from.
struct DirectInfoPanoramaInputs {
    // The progress of the page's own read of the peer's block status.
    enum class BlockPhase { idle, loading, loaded, failure };

    bool apiMode = false;
    // The signed-in identity is still the one the page started with.
    bool sameSession = false;
    // The connection with the peer is available (no block status counts as available).
    bool available = true;
    // The user paused the connection (only read while not available).
    bool pausedByCurrentUser = false;
    // None while no block status is known for the peer.
    std::optional<bool> blockedByMe;
    BlockPhase blockPhase = BlockPhase::idle;
    bool hasSummary = false;
    bool pinned = false;
    bool archived = false;
    bool muted = false;
    // Shown under the mute row while muted.
    QString muteDescription;
    // The operations that run, from this page or elsewhere.
    std::set<DirectConversationOperation> busy;

    QString conversationId;
    QString peerUserId;
    QString signedInUserId;
    QString displayName;
    // Empty: no photo.
    QString avatarUrl;
    // Empty: no status ring.
    QString statusUserId;
    // The phone of the user's private contact card; empty: none.
    QString phone;
    bool hasPersonalDetails = false;
    // The navigator can close the page (back to the chat).
    bool canPop = false;

    friend bool operator==(const DirectInfoPanoramaInputs&, const DirectInfoPanoramaInputs&) = default;
};

}  // namespace trivalo::conversations
