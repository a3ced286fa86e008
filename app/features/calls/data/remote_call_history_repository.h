#pragma once

#include "base/json_reading.h"
#include "core/network/api_client.h"
#include "core/session/auth_state.h"
#include "features/calls/domain/call_history.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace trivalo::calls {

// An argument a caller passed to the history is unusable; `parameter()` names it.
class CallHistoryArgumentError : public formatting::ArgumentError {
public:
    CallHistoryArgumentError(QString parameter, QString message)
        : formatting::ArgumentError(std::move(message)), _parameter(std::move(parameter)) {}
    const QString& parameter() const { return _parameter; }

private:
    QString _parameter;
};

// One page of the signed-in user's call history for the bound session. A page read for a session
// that was unbound or bound again meanwhile is never handed out: its caller belongs to a session
// that is over, even when the identity is the same.
class CallHistoryRepository {
public:
    virtual ~CallHistoryRepository() = default;

    // The first page without `after`, else the page after that cursor. Fails with
    // CallHistoryArgumentError for an empty cursor (nothing sent), CallHistorySessionChangedException
    // when no session is bound or the binding changed before the answer, ApiException otherwise
    // (invalidResponse for a reply that breaks the wire format).
    virtual QCoro::Task<CallHistoryPage> getCallHistory(std::optional<QString> after = std::nullopt) = 0;
    // Binds the repository to `identity`; every earlier binding counts as ended.
    virtual void activateSession(const auth::AuthenticatedSessionIdentity& identity) = 0;
    virtual void clearSession() = 0;
};

class RemoteCallHistoryRepository final : public CallHistoryRepository {
public:
    inline static const QString path = QStringLiteral("/api/v1/calls/history");

    explicit RemoteCallHistoryRepository(std::shared_ptr<network::ApiClient> client);

    QCoro::Task<CallHistoryPage> getCallHistory(std::optional<QString> after = std::nullopt) override;
    void activateSession(const auth::AuthenticatedSessionIdentity& identity) override;
    void clearSession() override;

    // The bound identity and the generation (starts at 0, one more per bind or unbind).
    std::optional<auth::AuthenticatedSessionIdentity> boundSession() const;
    std::int64_t sessionGeneration() const;

    struct Binding;

private:
    std::shared_ptr<network::ApiClient> _client;
    // Shared with the requests in flight, which may outlive the repository.
    std::shared_ptr<Binding> _binding;
};

}  // namespace trivalo::calls
