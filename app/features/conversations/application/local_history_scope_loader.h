#pragma once

#include "core/session/stored_authenticated_session.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class LocalHistoryController;

// What the list loader needs of the local history controller: its settling, a synchronisation
// pass, the mark of the history it shows and its conversation pages. The controller's adapter is
// the one implementation; tests give a fake.
class LocalHistoryConversationPages {
public:
    // Which history the controller shows and how far its content has moved.
    struct View {
        std::optional<auth::StoredAuthenticatedSession> identity;
        std::int64_t localRevision = 0;
        std::optional<QString> issue;
    };
    struct Page {
        QList<ConversationSummary> summaries;
        std::optional<QString> nextCursor;
    };

    virtual ~LocalHistoryConversationPages() = default;
    virtual QCoro::Task<void> settled() = 0;
    virtual QCoro::Task<void> requestSynchronization() = 0;
    virtual View view() const = 0;
    virtual QCoro::Task<Page> conversationPage(std::optional<QString> cursor) = 0;
};

// The history controller seen through that seam. It holds the controller weakly: once the
// controller is gone every call fails with "history_lookup_changed".
std::shared_ptr<LocalHistoryConversationPages> conversationPagesOf(LocalHistoryController& controller);

// More conversations than this and the history is not read as a list at all: it would only be
// an unbounded read on every change.
inline constexpr int localHistoryScopeBudget = 10'000;

// Reads one list scope from the local history, once it has settled and synchronised. Fails with
// LocalHistorySessionException "history_reconciliation_unavailable" when the history shows an
// issue, "history_lookup_changed" when the controller (`isSameController` false), the history or
// its content changed between pages, and "history_lookup_budget_exhausted" beyond the budget.
QCoro::Task<QList<ConversationSummary>> loadLocalHistoryScope(std::shared_ptr<LocalHistoryConversationPages> history,
                                                              std::function<bool()> isSameController,
                                                              ConversationListScope scope);

}  // namespace trivalo::conversations
