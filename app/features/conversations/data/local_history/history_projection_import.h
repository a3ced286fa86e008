#pragma once

#include "features/conversations/data/history_sync/history_sync_projection.h"
#include "trivalo_local_history/projection_import.h"

#include <QString>

#include <optional>

namespace trivalo::conversations {

// The app's half of a projection import: turning a validated projection page into the store's
// import record, and checking, inside the import's transaction, that what the store now holds
// reads back as that projection.
class HistoryProjectionImport {
public:
    // Fails with HistoryException "wrong_owner" (a page of another user), "reconciliation_page_mismatch"
    // (the page answers another plan position), "invalid_terminal_direct_membership" (a direct
    // conversation whose two members are not the owner and one other), a HistoryModelCodecException
    // for a model the history cannot store, or the import's own construction codes.
    static history::ProjectionImport encode(const HistorySyncProjection& projection,
                                            const std::optional<QString>& previousCursor,
                                            const history::ReconciliationPage& page, const QString& streamId,
                                            const history::OwnerScope& owner);

    // Throws HistoryException "inconsistent_conversation_projection" on any disagreement; the store
    // then rolls the import back.
    static void validate(const history::HistoryTransactionReader& reader, const history::ProjectionImport& projection);
};

}  // namespace trivalo::conversations
