#pragma once

#include "trivalo_local_history/history_records.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::history {

inline constexpr std::int64_t kMaxReconciliationConversations = 10000;
inline constexpr int kMaxCatalogPageIds = 1000;

// The stored state of one reconciliation pass: where the feed stood, where it will stand when the
// pass completes, and how far the conversation catalogue has been walked.
struct HistoryReconciliationPlan {
    QString planId;
    QString streamId;
    std::optional<HistoryFeedCheckpoint> previous;
    HistoryFeedCheckpoint next;
    bool feedHasMore = false;
    std::optional<std::int64_t> broadRevision;
    std::int64_t maxConversations = 0;
    std::optional<QString> catalogCursor;
    std::int64_t catalogStep = 0;
    bool catalogComplete = false;

    friend bool operator==(const HistoryReconciliationPlan&, const HistoryReconciliationPlan&) = default;
};

// One conversation still to be re-read under a plan: the feed revision its projection must have
// observed and the page the next import must answer.
struct HistoryReconciliationWork {
    QString conversationId;
    std::int64_t requiredRevision = 0;
    std::int64_t step = 0;
    std::optional<QString> nextCursor;

    friend bool operator==(const HistoryReconciliationWork&, const HistoryReconciliationWork&) = default;
};

// A work item together with the projection cursor the store holds for its conversation, so one
// read answers both questions an import needs before it can be asked for.
struct ReconciliationWorkItem {
    HistoryReconciliationWork work;
    std::optional<QString> projectionCursor;

    friend bool operator==(const ReconciliationWorkItem&, const ReconciliationWorkItem&) = default;
};

}  // namespace trivalo::history
