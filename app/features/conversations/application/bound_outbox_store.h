#pragma once

#include "features/conversations/application/local_history_outbox_access.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The outbox of one history session: the history controller, the identity it was bound to, and a
// test that stays true while that controller is still the app's one and still shows that identity.
// Every operation checks the test and the controller's storage before the store is reached and
// again once it answered ("session_changed"), so nothing read or written for a history that was
// closed or replaced meanwhile is ever used.
class BoundOutboxStore {
public:
    BoundOutboxStore(std::shared_ptr<LocalHistoryOutboxAccess> history, auth::StoredAuthenticatedSession identity,
                     std::function<bool()> isCurrent);

    const auth::StoredAuthenticatedSession& identity() const noexcept { return _identity; }
    const std::shared_ptr<LocalHistoryOutboxAccess>& history() const noexcept { return _history; }

    QCoro::Task<std::vector<history::OutboxRecord>> outgoing();
    QCoro::Task<history::OutboxRecord> enqueue(history::OutboxRecord record, std::optional<QString> sentDraft);
    // None when the history holds no visibility record for the conversation.
    QCoro::Task<std::optional<bool>> available(QString conversationId);
    QCoro::Task<std::optional<history::OutboxRecord>> dispatch(QString clientId);
    QCoro::Task<void> confirm(QString clientId, history::VersionedPayload confirmation);
    QCoro::Task<void> fail(QString clientId);
    QCoro::Task<bool> cancel(QString clientId);

private:
    void check() const;

    std::shared_ptr<LocalHistoryOutboxAccess> _history;
    auth::StoredAuthenticatedSession _identity;
    std::function<bool()> _isCurrent;
};

}  // namespace trivalo::conversations
