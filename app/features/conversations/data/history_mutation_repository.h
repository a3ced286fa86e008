#pragma once

#include "core/async/completer.h"
#include "core/network/api_client.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace trivalo::conversations {

// The two server changes that alter only the signed-in user's own view of the history: clearing a
// group's history for the user (who stays a member) and hiding one message for the user. Each
// completes only once the after-mutation step has brought the local history up to date, so the
// change is already visible locally when the caller's operation ends.
//
// The server is asked once per change: concurrent calls for the same group or message share one
// operation, and a change the server accepted whose after-mutation step failed is remembered, so
// repeating it only runs the step again.
class HistoryMutationRepository {
public:
    using IsCurrent = std::function<bool()>;
    using AfterMutation = std::function<QCoro::Task<void>()>;

    HistoryMutationRepository(std::shared_ptr<network::ApiClient> client, IsCurrent isCurrent,
                              AfterMutation afterMutation);

    // Fail with async::StateError "history_mutation_session_changed" once the session moved on,
    // FormatException "Invalid history mutation response" for anything but an empty 204, the
    // client's ApiException unchanged, or the after-mutation step's own error.
    QCoro::Task<void> clearGroupHistory(QString conversationId);
    QCoro::Task<void> hideMessage(QString messageId);

    // Server changes accepted whose local follow-up has not yet succeeded ("group:<id>",
    // "message:<id>").
    QSet<QString> acceptedKeys() const;

    struct Shared;

private:
    async::Future<void> start(const QString& key, const QString& path);

    std::shared_ptr<Shared> _shared;
};

}  // namespace trivalo::conversations
