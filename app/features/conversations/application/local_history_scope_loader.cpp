#include "features/conversations/application/local_history_scope_loader.h"

#include "features/conversations/data/local_history/local_history_session.h"

namespace trivalo::conversations {

QCoro::Task<QList<ConversationSummary>> loadLocalHistoryScope(std::shared_ptr<LocalHistoryConversationPages> history,
                                                              std::function<bool()> isSameController,
                                                              ConversationListScope scope) {
    QCoro::Task<void> settled = history->settled();
    co_await std::move(settled);
    QCoro::Task<void> synchronized = history->requestSynchronization();
    co_await std::move(synchronized);
    const LocalHistoryConversationPages::View remembered = history->view();
    if (remembered.issue) throw LocalHistorySessionException(QStringLiteral("history_reconciliation_unavailable"));

    QList<ConversationSummary> all;
    std::optional<QString> cursor;
    do {
        QCoro::Task<LocalHistoryConversationPages::Page> read = history->conversationPage(cursor);
        LocalHistoryConversationPages::Page page = co_await std::move(read);
        const LocalHistoryConversationPages::View now = history->view();
        if (!isSameController() || now.identity != remembered.identity
            || now.localRevision != remembered.localRevision) {
            throw LocalHistorySessionException(QStringLiteral("history_lookup_changed"));
        }
        all.append(page.summaries);
        cursor = page.nextCursor;
        if (all.size() > localHistoryScopeBudget || (all.size() == localHistoryScopeBudget && cursor)) {
            throw LocalHistorySessionException(QStringLiteral("history_lookup_budget_exhausted"));
        }
    } while (cursor);

    const bool archived = scope == ConversationListScope::archived;
    all.removeIf([archived](const ConversationSummary& summary) { return summary.isArchived() != archived; });
    co_return all;
}

}  // namespace trivalo::conversations
