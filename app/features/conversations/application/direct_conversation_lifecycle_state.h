#pragma once

#include "features/conversations/data/direct_conversation_lifecycle_data_source.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

// What the conversation list pages show of the signed-in user's direct conversations.
namespace trivalo::conversations {

// The failures the lifecycle repository raises itself (the data source raises the others).
namespace lifecycle_errors {
DirectConversationException directOnly();
DirectConversationException archivedPin();
DirectConversationException busy();
DirectConversationException sessionChanged();
DirectConversationException unavailable();
inline const QString noPendingReconciliation = QStringLiteral("No reconciliation is pending.");
}  // namespace lifecycle_errors

// The name an operation has in its mutation key ("<conversation id>:<name>").
QString toWire(DirectConversationOperation operation);

// One list (active or archived) as last read or patched.
struct ConversationScopeState {
    QList<ConversationSummary> items;
    // A re-read is under way and there were no items when it began.
    bool isLoading = false;
    // A re-read is under way over items already shown.
    bool isRefreshing = false;
    // The items may be behind the server.
    bool isStale = true;
    // Why the last re-read failed.
    std::optional<DirectConversationException> error;

    const ConversationSummary* find(const QString& conversationId) const;
};

// Where one change of one conversation is. Unarchive, unmute, unpin and unblock share the state
// of their opposite, so a conversation has at most one state per pair.
struct DirectConversationMutationState {
    DirectConversationMutationStatus status = DirectConversationMutationStatus::running;
    std::optional<DirectConversationException> error;
    // Set with a failure only: `refresh` when the server had accepted the change.
    std::optional<DirectConversationMutationFailurePhase> failurePhase;
    bool remoteCommitted = false;

    static DirectConversationMutationState running() { return {}; }
    static DirectConversationMutationState refreshing() { return {DirectConversationMutationStatus::refreshing, std::nullopt, std::nullopt, false}; }
    static DirectConversationMutationState success() { return {DirectConversationMutationStatus::success, std::nullopt, std::nullopt, false}; }
    static DirectConversationMutationState failure(DirectConversationException error, bool remoteCommitted);
};

struct DirectConversationLifecycleState {
    ConversationScopeState active;
    ConversationScopeState archived;
    // Conversation id → the operations running on it now (an id leaves when its set empties).
    std::map<QString, std::set<DirectConversationOperation>> mutating;
    // Conversation id → the last known state of each operation; kept until the session ends.
    std::map<QString, std::map<DirectConversationOperation, DirectConversationMutationState>> mutations;
    // Peer user id → whether a direct conversation with them can exchange messages.
    std::map<QString, DirectConnectionAvailability> blockStatuses;
    // Raised each time a timed mute runs out; screens re-ask isEffectivelyMuted on a change.
    std::int64_t muteEpoch = 0;

    const ConversationScopeState& scope(ConversationListScope which) const {
        return which == ConversationListScope::active ? active : archived;
    }
    ConversationScopeState& scope(ConversationListScope which) {
        return which == ConversationListScope::active ? active : archived;
    }
};

// One conversation as its info page asks for it.
struct DirectConversationLookupState {
    DirectConversationLookupPhase phase = DirectConversationLookupPhase::loading;
    std::optional<ConversationSummary> conversation;
    std::optional<DirectConversationException> error;
};

}  // namespace trivalo::conversations
