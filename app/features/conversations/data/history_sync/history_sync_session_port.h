#pragma once

#include "features/conversations/data/history_sync/history_sync_projection.h"
#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/history_records.h"
#include "trivalo_local_history/projection_import.h"
#include "trivalo_local_history/reconciliation_plan.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// What a synchronisation pass needs of the open local history session: exactly the session's
// feed, plan and import operations, so the coordinator can be driven without a worker. The
// local history session implements it (the controller adapts it); each operation fails the way
// the session does.
class HistorySyncSessionPort {
public:
    virtual ~HistorySyncSessionPort() = default;

    // The user of the session's key scope.
    virtual QString userId() const = 0;

    virtual QCoro::Task<std::optional<history::HistoryFeedCheckpoint>> feedCheckpoint() = 0;
    virtual QCoro::Task<std::optional<QString>> serverEpoch() = 0;
    virtual QCoro::Task<std::optional<history::HistoryReconciliationPlan>> reconciliationPlan() = 0;
    // Stream "history-sync-v2" and at most 10,000 conversations are the session's own to add.
    virtual QCoro::Task<history::HistoryReconciliationPlan> beginReconciliation(
        QString planId,
        std::optional<history::HistoryFeedCheckpoint> previous,
        history::HistoryFeedCheckpoint next,
        bool feedHasMore,
        std::optional<std::int64_t> broadRevision,
        std::map<QString, std::int64_t> requiredProjections) = 0;
    virtual QCoro::Task<history::HistoryReconciliationPlan> appendReconciliationCatalog(
        QString planId,
        std::int64_t catalogStep,
        std::optional<QString> requestCursor,
        std::optional<QString> nextCursor,
        bool hasMore,
        QStringList conversationIds) = 0;
    virtual QCoro::Task<std::optional<history::HistoryReconciliationWork>> nextReconciliationWork(QString planId) = 0;
    virtual QCoro::Task<std::optional<QString>> cursorForProjection(QString conversationId, QString streamId) = 0;
    // Up to `limit` incomplete works after conversation `after` (from the first when none), in
    // ascending conversation id order, each with its stored projection cursor: one store visit
    // for what would otherwise be two per conversation. A port without it answers with at most
    // the first incomplete work, when it lies after `after`.
    virtual QCoro::Task<std::vector<history::ReconciliationWorkItem>> reconciliationWorks(QString planId,
                                                                                        QString streamId,
                                                                                        std::optional<QString> after,
                                                                                        int limit) {
        std::vector<history::ReconciliationWorkItem> items;
        std::optional<history::HistoryReconciliationWork> work = co_await nextReconciliationWork(std::move(planId));
        if (!work || limit < 1 || (after && work->conversationId <= *after)) co_return items;
        std::optional<QString> cursor = co_await cursorForProjection(work->conversationId, std::move(streamId));
        items.push_back({std::move(*work), std::move(cursor)});
        co_return items;
    }
    // The conversations among `requiredProjections` the store already holds proven at their
    // revision under `epoch` (a port without the proof answers none).
    virtual QCoro::Task<QStringList> provenProjections(std::map<QString, std::int64_t> /*requiredProjections*/,
                                                       QString /*epoch*/) {
        co_return QStringList();
    }
    virtual QCoro::Task<history::ProjectionImportReceipt> importProjection(HistorySyncProjection projection,
                                                                           std::optional<QString> projectionCursor,
                                                                           history::ReconciliationPage page,
                                                                           QString streamId) = 0;
    virtual QCoro::Task<void> restartReconciliationConversation(QString conversationId,
                                                                std::optional<QString> nextCursor,
                                                                std::int64_t step,
                                                                bool stagingUpgrade,
                                                                QString planId) = 0;
    virtual QCoro::Task<history::HistoryFeedCheckpoint> completeReconciliation(QString planId) = 0;
    // Drops a plan that can never complete, with its work and staging.
    virtual QCoro::Task<void> abandonReconciliation(QString planId) = 0;
    // Takes one conversation, and its staging, out of the plan so the others can complete.
    virtual QCoro::Task<void> skipReconciliationConversation(QString conversationId, QString planId) = 0;

    // The code a session or store failure carries, or none for a failure of another kind. The
    // store's HistoryException is known here; an adapter adds the session's own exception type.
    virtual std::optional<QString> failureCode(std::exception_ptr failure) const {
        try {
            std::rethrow_exception(failure);
        } catch (const history::HistoryException& error) {
            return error.code();
        } catch (...) {
            return std::nullopt;
        }
    }
};

}  // namespace trivalo::conversations
