#pragma once

#include "base/instant.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/contacts/data/contact_personal_details.h"
#include "features/conversations/application/direct_conversation_lifecycle_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"

#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// Who and which conversation the page last saw in the local list: once seen, its absence means
// the conversation is gone, not that the list is still on its way.
struct DirectInfoPresentKey {
    auth::AuthenticatedSessionIdentity session;
    QString conversationId;
    QString peerUserId;
    friend bool operator==(const DirectInfoPresentKey&, const DirectInfoPresentKey&) = default;
};

// Everything the info page reads, as plain values, at one rebuild.
struct DirectInfoInputs {
    DirectConversationInfoRouteArgs args;
    bool apiMode = false;
    // Read once when the page started.
    std::optional<auth::AuthenticatedSessionIdentity> capturedIdentity;
    // The session state now.
    std::optional<auth::AuthenticatedSessionIdentity> currentIdentity;
    bool hasRepository = false;
    DirectConversationLookupState lookup;
    std::optional<DirectConversationLifecycleState> lifecycle;
    bool localHistoryEnabled = false;
    // The history's conversation when the history is enabled, else the list's direct one.
    std::optional<Conversation> localConversation;
    bool historyReading = false;
    bool historyIssue = false;
    std::optional<auth::StoredAuthenticatedSession> historyIdentity;
    // The current session state's user and generation, for the history owner.
    std::optional<QString> currentUserId;
    std::int64_t currentGeneration = 0;
    // The repository's answer; only read with a repository.
    bool effectivelyMuted = false;
    formatting::Instant now;
};

// The values the page is drawn from, each derived in a fixed order from DirectInfoInputs.
struct DirectInfoView {
    bool apiMode = false;
    DirectConversationLookupPhase lookupPhase = DirectConversationLookupPhase::loading;
    std::optional<ConversationSummary> summary;
    std::optional<Contact> remoteContact;
    std::optional<Conversation> localConversation;
    bool historyNotReady = false;
    bool historyOwnerMatches = true;
    bool sameSession = false;
    bool hidden = false;
    std::optional<Contact> peerMember;
    std::optional<DirectConnectionAvailability> blockStatus;
    DirectConnectionAvailability availability = DirectConnectionAvailability::available;
    std::optional<bool> blockedByMe;
    bool available = true;
    std::optional<contacts::ContactPersonalDetails> personalDetails;
    QString displayName;
    std::optional<QString> avatarUrl;
    bool muted = false;
    bool pinned = false;
    bool archived = false;
    std::optional<QString> statusUserId;
};

// Derives the page's values. `presentKey` is the page's own memory of the conversation seen in
// the local list: recorded here, compared here. `readDetails` is asked for the contact card only
// when the page may show it (API mode, shown, connection available, same session, a peer).
DirectInfoView deriveDirectInfoView(const DirectInfoInputs& in, std::optional<DirectInfoPresentKey>& presentKey,
                                    const std::function<std::optional<contacts::ContactPersonalDetails>()>& readDetails);

// The line under the mute tile: whether notifications are on, muted for good, or until when
// (local time, day first in Portuguese and month first in English).
QString directInfoMuteDescription(bool hasRepository, bool effectivelyMuted,
                                  const std::optional<ConversationSummary>& summary, bool english);

}  // namespace trivalo::conversations
