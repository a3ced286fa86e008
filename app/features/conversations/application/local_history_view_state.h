#pragma once

#include "core/session/stored_authenticated_session.h"
#include "features/conversations/domain/conversation_summary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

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

    // How `conversations` differs from the list an earlier publication handed, when only a few
    // conversations were read again. Every row not named stands in both lists, equal and in the
    // same order among the others. A reader that made what it shows from that very list may
    // apply these rows alone; any other reader takes the list whole.
    struct ConversationsChange {
        // The earlier list itself: a reader compares it with its own by isSharedWith.
        QList<ConversationSummary> from;
        // Positions in `from` of the conversations that changed or left, ascending.
        std::vector<int> before;
        // Positions in `conversations` of the ones that changed or arrived, ascending.
        std::vector<int> after;

        // Whether the positions can describe a change from `from` to `to`.
        bool fits(const QList<ConversationSummary>& to) const;
    };
    // None for a publication that may have changed any conversation, or none at all.
    std::optional<ConversationsChange> change;

    // The conversations that belong in the inbox, in list order.
    QList<ConversationSummary> inboxConversations() const;
};

}  // namespace trivalo::conversations
