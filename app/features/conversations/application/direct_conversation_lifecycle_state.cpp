/*
 * Builds the fixed exceptions of the direct conversation lifecycle, the wire name of an operation,
 * the lookup of a conversation in one list, and the failed form of a mutation. The functions keep
 * nothing between calls, so the result depends only on the arguments or on the list being
 * searched.
 */
#include "features/conversations/application/direct_conversation_lifecycle_state.h"

namespace trivalo::conversations {

using Kind = DirectConversationErrorKind;

namespace lifecycle_errors {

DirectConversationException directOnly() { return DirectConversationException(Kind::directOnly); }

DirectConversationException archivedPin() {
    // Raised without a request, yet filled in with the HTTP conflict status and a code, so a
    // handler that reads either finds them set.
    return DirectConversationException(Kind::archived, 409, QStringLiteral("CONVERSATION_ARCHIVED"));
}

DirectConversationException busy() { return DirectConversationException(Kind::reconciliationBusy); }

DirectConversationException sessionChanged() { return DirectConversationException(Kind::sessionChanged); }

// The list pages' own wording: the data source's "unavailable" speaks of the connection.
DirectConversationException unavailable() {
    return DirectConversationException(Kind::unavailable, std::nullopt, std::nullopt,
                                       QStringLiteral("Não foi possível atualizar as conversas."));
}

}  // namespace lifecycle_errors

QString toWire(DirectConversationOperation operation) {
    switch (operation) {
    case DirectConversationOperation::archive: return QStringLiteral("archive");
    case DirectConversationOperation::mute: return QStringLiteral("mute");
    case DirectConversationOperation::pin: return QStringLiteral("pin");
    case DirectConversationOperation::remove: return QStringLiteral("remove");
    case DirectConversationOperation::clearHistory: return QStringLiteral("clearHistory");
    case DirectConversationOperation::block: return QStringLiteral("block");
    }
    // Reached only by a value outside the enumerators above. A new operation needs its own case,
    // or its mutation key would end right after the colon.
    return {};
}

// Scans in list order and returns the first match. The pointer refers into `items`, so it must be
// dropped before the list is changed or replaced.
const ConversationSummary* ConversationScopeState::find(const QString& conversationId) const {
    for (const ConversationSummary& item : items) {
        if (item.id() == conversationId) return &item;
    }
    return nullptr;
}

DirectConversationMutationState DirectConversationMutationState::failure(DirectConversationException error,
                                                                         bool remoteCommitted) {
    // The phase follows from the flag: a change the server had accepted failed in `refresh`, any
    // other in `http`.
    return {DirectConversationMutationStatus::failure, std::move(error),
            remoteCommitted ? DirectConversationMutationFailurePhase::refresh
                            : DirectConversationMutationFailurePhase::http,
            remoteCommitted};
}

}  // namespace trivalo::conversations
