#pragma once

#include "features/conversations/data/history_sync/history_sync_catalog_page.h"
#include "features/conversations/data/history_sync/history_sync_changes_page.h"
#include "features/conversations/data/history_sync/history_sync_projection.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace trivalo::conversations {

// The three history-sync reads as the coordinator needs them. HistorySyncRepository is the
// product's source; each read completes with a validated page or fails with
// HistorySyncRepositoryException.
class HistorySyncSource {
public:
    virtual ~HistorySyncSource() = default;

    // The signed-in user the reads are made for.
    virtual QString userId() const = 0;

    // The changes feed from `cursor` (none: from the start). `epoch` only validates the answer;
    // it is never sent.
    virtual QCoro::Task<HistorySyncChangesPage> changes(std::optional<QString> cursor,
                                                        std::optional<QString> epoch) = 0;
    virtual QCoro::Task<HistorySyncCatalogPage> catalog(std::optional<QString> cursor,
                                                        std::optional<QString> epoch) = 0;
    virtual QCoro::Task<HistorySyncProjection> projection(QString conversationId,
                                                          int pageSize,
                                                          std::optional<QString> cursor,
                                                          std::optional<QString> epoch) = 0;
};

}  // namespace trivalo::conversations
