/*
 * Reads the whole local history page by page, after it has settled and synchronised, and keeps
 * only the conversations of one list scope. The loader notes the view before the first page and
 * compares it after each one, so the returned list comes from one owner and one revision or the
 * read fails. The adapter in front of the controller checks on each call that the controller still
 * exists.
 */
#include "features/conversations/application/local_history_scope_loader.h"

#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/data/local_history/local_history_session.h"

#include <QPointer>

namespace trivalo::conversations {
namespace {

const QString kLookupChanged = QStringLiteral("history_lookup_changed");

class ControllerConversationPages final : public LocalHistoryConversationPages {
public:
    explicit ControllerConversationPages(LocalHistoryController& controller) : _controller(&controller) {}

    QCoro::Task<void> settled() override { return alive().settled(); }
    QCoro::Task<void> requestSynchronization() override { return alive().requestSynchronization(); }
    View view() const override {
        const LocalHistoryViewState& state = alive().state();
        return View{state.identity, state.localRevision, state.issue};
    }
    QCoro::Task<Page> conversationPage(std::optional<QString> cursor) override {
        // The controller is asked before the coroutine starts, so a vanished controller throws
        // from the call itself and not from the awaited task.
        return pageOf(alive().conversationPage(std::move(cursor)));
    }

private:
    LocalHistoryController& alive() const {
        if (!_controller) throw LocalHistorySessionException(kLookupChanged);
        return *_controller;
    }
    // Static and given the read by value, so waiting for a page does not depend on the adapter
    // staying alive.
    static QCoro::Task<Page> pageOf(QCoro::Task<LocalHistoryPage<ConversationSummary>> read) {
        LocalHistoryPage<ConversationSummary> page = co_await std::move(read);
        co_return Page{QList<ConversationSummary>(page.items.begin(), page.items.end()), std::move(page.nextPageToken)};
    }

    QPointer<LocalHistoryController> _controller;
};

}  // namespace

std::shared_ptr<LocalHistoryConversationPages> conversationPagesOf(LocalHistoryController& controller) {
    return std::make_shared<ControllerConversationPages>(controller);
}

QCoro::Task<QList<ConversationSummary>> loadLocalHistoryScope(std::shared_ptr<LocalHistoryConversationPages> history,
                                                              std::function<bool()> isSameController,
                                                              ConversationListScope scope) {
    QCoro::Task<void> settled = history->settled();
    co_await std::move(settled);
    QCoro::Task<void> synchronized = history->requestSynchronization();
    co_await std::move(synchronized);
    // Taken after the synchronisation, whose own changes could otherwise move the revision and
    // fail the first page.
    const LocalHistoryConversationPages::View remembered = history->view();
    if (remembered.issue) throw LocalHistorySessionException(QStringLiteral("history_reconciliation_unavailable"));

    QList<ConversationSummary> all;
    std::optional<QString> cursor;
    do {
        QCoro::Task<LocalHistoryConversationPages::Page> read = history->conversationPage(cursor);
        LocalHistoryConversationPages::Page page = co_await std::move(read);
        const LocalHistoryConversationPages::View now = history->view();
        // Tested after the last page too: a revision going from 7 to 8 while a page was read
        // discards all pages gathered so far.
        if (!isSameController() || now.identity != remembered.identity
            || now.localRevision != remembered.localRevision) {
            throw LocalHistorySessionException(kLookupChanged);
        }
        all.append(page.summaries);
        cursor = page.nextCursor;
        // Conversations of both scopes count, since the scope is applied afterwards. Exactly
        // 10,000 without a cursor passes; 10,000 with a cursor, or 10,001, fails.
        if (all.size() > localHistoryScopeBudget || (all.size() == localHistoryScopeBudget && cursor)) {
            throw LocalHistorySessionException(QStringLiteral("history_lookup_budget_exhausted"));
        }
    } while (cursor);

    const bool archived = scope == ConversationListScope::archived;
    all.removeIf([archived](const ConversationSummary& summary) { return summary.isArchived() != archived; });
    co_return all;
}

}  // namespace trivalo::conversations
