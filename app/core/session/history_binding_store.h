#pragma once

#include "core/session/session_store.h"
#include "core/session/history_binding.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::auth {

// The local-history binding ("local_history_binding_v1") kept beside the stored session. A save
// is verified by reading it back; a write that cannot be confirmed is turned into "invalidated",
// and when even that fails this store is poisoned for the rest of the process and neither reads
// nor writes bindings, so a stale binding can never open the wrong history.
// Its operations keep it (and the session store) alive until they end: the app may let go of it
// while the system key store has not answered yet.
class HistoryBindingStore : public std::enable_shared_from_this<HistoryBindingStore> {
public:
    using StillCurrent = std::function<bool()>;

    explicit HistoryBindingStore(std::shared_ptr<SessionStore> sessions);

    // True when written, read back and still bound to the active session. Store failures end in
    // SessionStoreException "History binding save failed." (or "History binding invalidation
    // failed." when the written value could not be withdrawn).
    QCoro::Task<bool> saveHistoryBinding(QString environmentId, StoredAuthenticatedSession session,
                                         StillCurrent isCurrent);
    // The bound session when it is the active one; none for absent or malformed records.
    QCoro::Task<std::optional<StoredAuthenticatedSession>> readHistoryBinding(QString environmentId);

    bool isPoisoned() const { return _poisoned; }

private:
    bool stillWanted(int64_t epoch, const StillCurrent& isCurrent) const;
    QCoro::Task<bool> saveLocked(QString environmentId, StoredAuthenticatedSession session, StillCurrent isCurrent,
                                 int64_t epoch);
    QCoro::Task<bool> writeAndVerify(QString environmentId, StoredAuthenticatedSession session, StillCurrent isCurrent,
                                     int64_t epoch);
    QCoro::Task<std::optional<StoredAuthenticatedSession>> readLocked(QString environmentId, int64_t epoch);
    QCoro::Task<void> reject(QString written);

    std::shared_ptr<SessionStore> _sessions;
    bool _poisoned = false;
};

namespace history_binding_errors {
inline const QString saveFailed = QStringLiteral("History binding save failed.");
inline const QString invalidationFailed = QStringLiteral("History binding invalidation failed.");
}  // namespace history_binding_errors

}  // namespace trivalo::auth
