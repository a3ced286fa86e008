#pragma once

#include "core/session/stored_authenticated_session.h"
#include "trivalo_local_history/history_worker.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace trivalo::conversations {

using auth::StoredAuthenticatedSession;

// What the outbox needs of the local history controller: the identity of the history it shows,
// whether its storage is ready, the outbox operations (each checked against the owner it is given,
// before and after the store is reached, else "session_changed") and the synchronisation request.
// The controller is the one implementation; tests give a fake.
class LocalHistoryOutboxAccess {
public:
    virtual ~LocalHistoryOutboxAccess() = default;

    // The identity of the history the controller's state shows, or none.
    virtual std::optional<StoredAuthenticatedSession> shownIdentity() const = 0;
    virtual bool localStorageReady() const = 0;

    virtual QCoro::Task<std::vector<history::OutboxRecord>> outgoing(StoredAuthenticatedSession owner) = 0;
    // `sentDraft` leaves the conversation's stored draft in the same commit when it still holds it.
    virtual QCoro::Task<history::OutboxRecord> enqueueOutgoing(StoredAuthenticatedSession owner,
                                                               history::OutboxRecord record,
                                                               std::optional<QString> sentDraft) = 0;
    virtual QCoro::Task<std::optional<bool>> conversationAvailable(StoredAuthenticatedSession owner,
                                                                   QString conversationId) = 0;
    virtual QCoro::Task<std::optional<history::OutboxRecord>> markOutgoingDispatched(
        StoredAuthenticatedSession owner, QString clientId) = 0;
    virtual QCoro::Task<std::optional<history::OutboxRecord>> confirmOutgoing(
        StoredAuthenticatedSession owner, QString clientId, history::VersionedPayload confirmation) = 0;
    virtual QCoro::Task<bool> failOutgoing(StoredAuthenticatedSession owner, QString clientId) = 0;
    virtual QCoro::Task<bool> cancelOutgoing(StoredAuthenticatedSession owner, QString clientId) = 0;

    // One more synchronisation pass after the one running, however many are asked for meanwhile.
    virtual QCoro::Task<void> requestSynchronization() = 0;
};

}  // namespace trivalo::conversations
