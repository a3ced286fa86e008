#pragma once

#include "core/session/stored_authenticated_session.h"
#include "features/conversations/domain/conversation_summary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// What the screens know of the one open local history. Every publication replaces the whole value;
// a field a publication does not name takes its default.
struct LocalHistoryViewState {
    // Whose history is shown (user id and sign-in generation), or none.
    std::optional<auth::StoredAuthenticatedSession> identity;
    QList<ConversationSummary> conversations;
    // The store's token after the last conversation loaded.
    std::optional<QString> nextPageToken;
    // Rises whenever the local content may have changed.
    std::int64_t localRevision = 0;
    // A read of the conversation list is expected.
    bool reading = false;
    bool synchronizing = false;
    // The code of the last problem ("history_unavailable", "history_read_unavailable", …).
    std::optional<QString> issue;

    // The conversations that belong in the inbox, in list order.
    QList<ConversationSummary> inboxConversations() const;
};

}  // namespace trivalo::conversations
