/*
 * Keeps a reconciliation plan and its work items in plain public fields, so a test can set them up
 * and read them back. beginReconciliation opens a plan with its first work items,
 * appendReconciliationCatalog adds more, importProjection moves an item on page by page until it
 * is done, and completeReconciliation makes the plan's target the stored checkpoint. Appending,
 * skipping, abandoning and completing read the open plan without testing for it, so a plan has to
 * be there first. Wrong arguments are reported through EXPECT checks, which fail the test but let
 * the call run on.
 */
#pragma once

// An in-memory stand-in for the local history session as the history-sync coordinator uses it.

#include "features/conversations/data/history_sync/history_sync_session_port.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

#include <gtest/gtest.h>

#include <map>

namespace trivalo::conversations::testing {

using history::HistoryFeedCheckpoint;
using history::HistoryReconciliationPlan;
using history::HistoryReconciliationWork;

// The last three values are where the catalogue walk starts: no cursor, step 0, and already
// complete when there is no broad revision. A plan with a broad revision starts incomplete, and
// appendReconciliationCatalog has to finish it.
inline HistoryReconciliationPlan makePlan(const QString& planId, const std::optional<HistoryFeedCheckpoint>& previous,
                                   const HistoryFeedCheckpoint& next, bool feedHasMore,
                                   std::optional<std::int64_t> broad) {
    return HistoryReconciliationPlan{planId, history_sync::streamId, previous, next, feedHasMore, broad, 10000,
                                     std::nullopt, 0, !broad.has_value()};
}

template<class T>
inline T copy(const T& value) {
    return value;
}

inline HistoryReconciliationWork makeWork(const QString& id, std::int64_t revision) {
    return HistoryReconciliationWork{id, revision, 0, std::nullopt};
}

// An in-memory stand-in for the history session: one plan, its catalogue and work items.
class FakeSession final : public HistorySyncSessionPort {
public:
    std::optional<HistoryFeedCheckpoint> checkpoint;
    std::optional<QString> epoch;
    std::optional<HistoryReconciliationPlan> plan;
    std::map<QString, HistoryReconciliationWork> work;
    // An id that is missing here counts as not done, because the lookups use operator[], which
    // inserts false.
    std::map<QString, bool> done;
    std::map<QString, QString> importFailures;  // conversation id → store code, once
    std::map<QString, QString> lastingImportFailures;  // conversation id → store code, every time
    // Conversation id → the change revision its stored import has seen (a final page records it).
    std::map<QString, std::int64_t> provenAt;
    // Answer work lists as the store does, several at a time; otherwise one by one.
    bool listsWorks = false;
    std::map<QString, std::int64_t> lastRequired;
    // Counts accepted pages, not conversations: one imported in two pages adds 2. A failed import
    // adds nothing, and neither beginning nor abandoning a plan sets it back.
    int imports = 0;
    QStringList restarts;
    QStringList abandoned;  // plan ids
    QStringList skipped;    // conversation ids

    QString user = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");

    QString userId() const override { return user; }

    // Every answer is a copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which
    // would empty the fake's own state.
    QCoro::Task<std::optional<HistoryFeedCheckpoint>> feedCheckpoint() override { co_return copy(checkpoint); }
    QCoro::Task<std::optional<QString>> serverEpoch() override { co_return copy(epoch); }
    QCoro::Task<std::optional<HistoryReconciliationPlan>> reconciliationPlan() override { co_return copy(plan); }

    QCoro::Task<HistoryReconciliationPlan> beginReconciliation(QString planId,
                                                               std::optional<HistoryFeedCheckpoint> previous,
                                                               HistoryFeedCheckpoint next, bool feedHasMore,
                                                               std::optional<std::int64_t> broad,
                                                               std::map<QString, std::int64_t> required) override {
        EXPECT_EQ(planId.size(), 64);
        HistoryReconciliationPlan begun = makePlan(planId, previous, next, feedHasMore, broad);
        plan = begun;
        epoch = next.epoch();
        lastRequired = required;
        // Marks of an earlier plan must go before the new items are filled in; a leftover done
        // mark would hide a conversation that this plan requires again.
        work.clear();
        done.clear();
        for (const auto& [id, revision] : required) work[id] = makeWork(id, revision);
        co_return begun;
    }
    QCoro::Task<HistoryReconciliationPlan> appendReconciliationCatalog(QString planId, std::int64_t step,
                                                                       std::optional<QString> requestCursor,
                                                                       std::optional<QString> nextCursor, bool hasMore,
                                                                       QStringList ids) override {
        EXPECT_EQ(planId, plan->planId);
        // Pages must chain. The first comes with step 0 and no cursor; if it hands over cursor X,
        // the next call must bring step 1 and X.
        EXPECT_EQ(step, plan->catalogStep);
        EXPECT_EQ(requestCursor, plan->catalogCursor);
        for (const QString& id : ids) {
            // A conversation already in the plan keeps its own revision; only new ids take the
            // broad one. That value is read unchecked, so a plan that lists new ids must have it.
            if (!work.count(id)) work[id] = makeWork(id, *plan->broadRevision);
        }
        plan->catalogStep += 1;
        plan->catalogCursor = nextCursor;
        plan->catalogComplete = !hasMore;
        co_return copy(*plan);
    }
    // The map is sorted, so work comes out in ascending id order. An unfinished item is offered
    // again on each call until it is imported to the end or skipped.
    QCoro::Task<std::optional<HistoryReconciliationWork>> nextReconciliationWork(QString) override {
        for (const auto& [id, item] : work) {
            if (!done[id]) co_return item;
        }
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<history::ReconciliationWorkItem>> reconciliationWorks(QString planId, QString streamId,
                                                                                std::optional<QString> after,
                                                                                int limit) override {
        if (!listsWorks) {
            return HistorySyncSessionPort::reconciliationWorks(std::move(planId), std::move(streamId),
                                                               std::move(after), limit);
        }
        return listWorks(std::move(after), limit);
    }
    QCoro::Task<QStringList> provenProjections(std::map<QString, std::int64_t> required, QString) override {
        QStringList proven;
        for (const auto& [id, revision] : required) {
            // An import proves any revision up to the one it saw: seen at 7, it covers a required
            // 5 or 7 but not 8. An id with no finished import is left out.
            if (provenAt.count(id) && provenAt.at(id) >= revision) proven.append(id);
        }
        co_return proven;
    }
    QCoro::Task<std::optional<QString>> cursorForProjection(QString conversationId, QString streamId) override {
        EXPECT_EQ(streamId, QStringLiteral("history-sync-v2"));
        co_return copy(work[conversationId].nextCursor);
    }
    QCoro::Task<history::ProjectionImportReceipt> importProjection(HistorySyncProjection projection,
                                                                   std::optional<QString>,
                                                                   history::ReconciliationPage page,
                                                                   QString) override {
        const QString id = projection.conversationId;
        // Both failure checks come before the import changes step, cursor or count, so a failed
        // page can be tried again from the same place.
        if (auto failure = importFailures.find(id); failure != importFailures.end()) {
            const QString code = failure->second;
            importFailures.erase(failure);
            throw history::HistoryException(code);
        }
        if (auto failure = lastingImportFailures.find(id); failure != lastingImportFailures.end()) {
            throw history::HistoryException(failure->second);
        }
        if (!projection.hasMore) provenAt[id] = projection.observedChangeRevision;
        EXPECT_EQ(page.expectedStep(), work[id].step);
        imports += 1;
        // With two pages, the first takes the item from step 0 to 1 and stores its cursor; the
        // second must expect step 1 and marks the item done.
        if (projection.hasMore) {
            work[id].step += 1;
            work[id].nextCursor = projection.nextCursor;
        } else {
            done[id] = true;
        }
        history::ProjectionImportReceipt receipt;
        receipt.applied = !projection.hasMore;
        co_return receipt;
    }
    QCoro::Task<void> restartReconciliationConversation(QString conversationId, std::optional<QString>, std::int64_t,
                                                        bool stagingUpgrade, QString) override {
        // Only records the request, as the id followed by " staging" or " snapshot"; the step,
        // cursor and done mark stay as they are.
        restarts.append(conversationId + (stagingUpgrade ? QStringLiteral(" staging") : QStringLiteral(" snapshot")));
        co_return;
    }
    QCoro::Task<void> abandonReconciliation(QString planId) override {
        EXPECT_EQ(planId, plan->planId);
        abandoned.append(planId);
        plan.reset();
        work.clear();
        done.clear();
        // As the store does: with nothing from the server kept, it is unbound again.
        if (!checkpoint && imports == 0) epoch.reset();
        co_return;
    }
    QCoro::Task<void> skipReconciliationConversation(QString conversationId, QString planId) override {
        EXPECT_EQ(planId, plan->planId);
        // Only unfinished work may be skipped. The item is erased, not marked done, so it leaves
        // the work lists without counting as imported.
        EXPECT_TRUE(work.count(conversationId) && !done[conversationId]);
        skipped.append(conversationId);
        work.erase(conversationId);
        done.erase(conversationId);
        co_return;
    }
    QCoro::Task<std::vector<history::ReconciliationWorkItem>> listWorks(std::optional<QString> after, int limit) {
        std::vector<history::ReconciliationWorkItem> items;
        for (const auto& [id, item] : work) {
            // The starting id is exclusive: with a, b and c open, asking after a with a limit of 1
            // gives b. Finished items are passed over before the limit is tested, so they use up
            // none of it.
            if (done[id] || (after && id <= *after)) continue;
            if (static_cast<int>(items.size()) == limit) break;
            items.push_back({item, item.nextCursor});
        }
        co_return items;
    }
    QCoro::Task<HistoryFeedCheckpoint> completeReconciliation(QString planId) override {
        EXPECT_EQ(planId, plan->planId);
        // The target lives inside the plan, so it is saved before the plan is dropped. Work and
        // done marks stay until the next plan begins.
        checkpoint = plan->next;
        plan.reset();
        co_return copy(*checkpoint);
    }
};

}  // namespace trivalo::conversations::testing
