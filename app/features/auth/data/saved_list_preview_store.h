#pragma once

#include "core/session/session_store.h"
#include "features/auth/data/saved_list_preview.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::auth {

// The saved conversation-list preview in the secure store, bound to the stored session. Every
// operation runs under the session store's mutation lock and gives up when a sign-in, sign-out,
// invalidation or clear happened since it was called (the store's epoch), so a list can never
// surface in a session other than the one that saved it.
//
// "local_list_preview_pending_v1" is written before and removed after every change: a write cut
// short leaves the marker, and a marked preview is never read.
class SavedListPreviewStore {
public:
    using StillCurrent = std::function<bool()>;

    static inline const QString pendingMarker = QStringLiteral("pending");
    static inline const QString invalidatedMarker = QStringLiteral("invalidated");

    explicit SavedListPreviewStore(std::shared_ptr<SessionStore> sessions);

    // The stored preview for `scope` and the active session when valid at `now`, rewritten as
    // observed at `now`. A preview of another scope is deleted; an expired one is withdrawn.
    // Store and decoding failures reach the caller.
    QCoro::Task<std::optional<LocalListSnapshot>> readListPreview(QString scope, QDateTime now);
    // True when written for the still-active session of the snapshot. While a withdrawal is in
    // force only an authoritative save is accepted, and it lifts the withdrawal.
    QCoro::Task<bool> saveListPreview(LocalListSnapshot snapshot, StillCurrent isCurrent, bool authoritativeRead);
    // Deletes the stored preview when it is this snapshot and withdraws previews (in this process
    // and, by the marker, across restarts) until the next authoritative save.
    QCoro::Task<void> invalidateListPreview(LocalListSnapshot snapshot);

    bool isInvalidated() const { return _invalidated; }

private:
    bool stillWanted(int64_t epoch, const StillCurrent& isCurrent) const;
    QCoro::Task<std::optional<LocalListSnapshot>> readLocked(QString scope, QDateTime now, int64_t epoch,
                                                             SessionMutation mutation);
    QCoro::Task<bool> saveLocked(LocalListSnapshot snapshot, StillCurrent isCurrent, bool authoritativeRead,
                                 int64_t epoch);
    QCoro::Task<void> invalidateLocked(LocalListSnapshot snapshot);

    std::shared_ptr<SessionStore> _sessions;
    bool _invalidated = false;
};

}  // namespace trivalo::auth
