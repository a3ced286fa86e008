/*
 * Loads the active and the archived scope of a scripted, paged history and checks how the load
 * ends: with the two counts or with a failure code. A table row sets the fake's page sizes, issue
 * and page hook before the loads start, because the fake answers without suspending. Both loads
 * share one fake, whose step log shows that settling and synchronising come before the first page.
 * The hook changes the fake's view while a read is under way.
 */
#include "features/conversations/application/local_history_scope_loader.h"

#include "features/auth/auth_test_support.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::testing::launch;

ConversationSummary summary(int index, bool archived) {
    ConversationSummary::Fields fields;
    fields.id = QString::number(index);
    fields.title = fields.id;
    fields.isArchived = archived;
    return ConversationSummary(fields);
}

// Pages of the given sizes (every third conversation archived); `onPage` runs after each page
// is read, before its answer reaches the loader.
class FakeHistory final : public LocalHistoryConversationPages {
public:
    std::vector<int> pageSizes;
    View current{auth::StoredAuthenticatedSession{QStringLiteral("ana"), 1}, 7, std::nullopt};
    std::function<void(FakeHistory&)> onPage;
    std::vector<std::string> steps;

    QCoro::Task<void> settled() override {
        steps.push_back("settled");
        co_return;
    }
    QCoro::Task<void> requestSynchronization() override {
        steps.push_back("synchronize");
        co_return;
    }
    View view() const override { return current; }
    QCoro::Task<Page> conversationPage(std::optional<QString> cursor) override {
        // The cursor is the page's index as text, and no cursor means page 0. `_served` goes back
        // to zero there, so the second load over the same fake numbers its conversations from 0
        // again.
        const int index = cursor ? cursor->toInt() : 0;
        if (index == 0) _served = 0;
        steps.push_back("page " + std::to_string(index));
        Page page;
        const int first = _served;
        for (int i = 0; i < pageSizes.at(index); ++i) page.summaries.append(summary(first + i, (first + i) % 3 == 0));
        _served += pageSizes.at(index);
        // The last page has no cursor, which ends the read. With sizes {6000, 4000, 0} the second
        // page still hands out cursor "2", though the page behind it is empty.
        if (index + 1 < static_cast<int>(pageSizes.size())) page.nextCursor = QString::number(index + 1);
        if (onPage) onPage(*this);
        co_return page;
    }

private:
    int _served = 0;
};

TEST(LocalHistoryScopeLoaderTest, ReadsEveryPageWithinTheBudget) {
    async::FakeClock clock;
    struct Row {
        const char* name;
        std::vector<int> pages;
        std::optional<QString> issue;
        std::function<void(FakeHistory&)> onPage;
        bool controllerReplaced;
        std::string ending;  // "ok <active> <archived>" or the failure's code
    };
    // Only the revision changes: 7 becomes 8 once the first page is read.
    const auto moved = [](FakeHistory& history) { ++history.current.localRevision; };
    // The revision stays at 7 here, so only a comparison of the identity can notice the change.
    const auto otherUser = [](FakeHistory& history) {
        history.current.identity = auth::StoredAuthenticatedSession{QStringLiteral("rui"), 1};
    };
    // Indexes 0 to 119 hold 40 multiples of three, hence 80 active and 40 archived. The budget is
    // 10,000 conversations: 6,000 + 4,000 fits, one more or a further cursor does not.
    const Row rows[] = {
        {"two pages", {100, 20}, std::nullopt, {}, false, "ok 80 40"},
        {"exactly the budget", {6'000, 4'000}, std::nullopt, {}, false, "ok 6666 3334"},
        {"the budget and another cursor", {6'000, 4'000, 0}, std::nullopt, {}, false, "history_lookup_budget_exhausted"},
        {"one over the budget", {6'000, 4'001}, std::nullopt, {}, false, "history_lookup_budget_exhausted"},
        {"an issue after synchronising", {10}, QStringLiteral("sync_failed"), {}, false,
         "history_reconciliation_unavailable"},
        {"content moved between pages", {10, 10}, std::nullopt, moved, false, "history_lookup_changed"},
        {"another history between pages", {10, 10}, std::nullopt, otherUser, false, "history_lookup_changed"},
        {"controller replaced", {10}, std::nullopt, {}, true, "history_lookup_changed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto history = std::make_shared<FakeHistory>();
        history->pageSizes = row.pages;
        history->current.issue = row.issue;
        history->onPage = row.onPage;
        const bool replaced = row.controllerReplaced;
        const auto active = launch(
            loadLocalHistoryScope(history, [replaced] { return !replaced; }, ConversationListScope::active));
        const auto archived = launch(
            loadLocalHistoryScope(history, [replaced] { return !replaced; }, ConversationListScope::archived));
        clock.pump();
        ASSERT_TRUE(active->done && archived->done);
        std::string ending;
        // The active load alone gives the ending. After `otherUser` has run, the archived load
        // starts with "rui" already shown, so its outcome may differ.
        if (active->error) {
            try {
                std::rethrow_exception(active->error);
            } catch (const LocalHistorySessionException& error) {
                ending = error.code().toStdString();
            }
        } else {
            ending = "ok " + std::to_string(active->value->size()) + " " + std::to_string(archived->value->size());
            for (const ConversationSummary& item : *archived->value) EXPECT_TRUE(item.isArchived());
        }
        EXPECT_EQ(ending, row.ending);
        // An issue ends the active load after two steps, so the third entry is then the archived
        // load's own "settled". The parentheses matter: braces would deduce a vector of iterators.
        EXPECT_EQ(std::vector(history->steps.begin(), history->steps.begin() + 3),
                  (std::vector<std::string>{"settled", "synchronize", row.issue ? "settled" : "page 0"}));
    }
}

}  // namespace
}  // namespace trivalo::conversations
