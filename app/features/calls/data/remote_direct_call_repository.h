#pragma once

#include "core/async/clock.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "features/calls/data/direct_call_repository.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

class ActiveCallReadQueue;

// The calls of the session's REST client. Answers and failures are read strictly: a record that
// breaks a rule is an invalidResponse, a refusal is mapped from the server's code.
class RemoteDirectCallRepository final : public DirectCallRepository {
public:
    // How long a queued active read may take, from enqueueing to its answer.
    static constexpr std::chrono::milliseconds activeReadLimit{15000};

    // `clock` must outlive the repository (it runs the active reads' limits).
    RemoteDirectCallRepository(std::shared_ptr<network::ApiClient> client, async::Clock* clock);
    ~RemoteDirectCallRepository() override;

    RemoteDirectCallRepository(const RemoteDirectCallRepository&) = delete;
    RemoteDirectCallRepository& operator=(const RemoteDirectCallRepository&) = delete;

    QCoro::Task<DirectCallSession> createCall(QString calleeUserId, QString clientCallId,
                                              QString currentUserId, DirectCallKind kind) override;
    QCoro::Task<DirectCallSession> acceptCall(QString callId, QString currentUserId) override;
    QCoro::Task<DirectCallSession> declineCall(QString callId, QString currentUserId) override;
    QCoro::Task<DirectCallSession> cancelCall(QString callId, QString currentUserId) override;
    QCoro::Task<DirectCallSession> endCall(QString callId, QString currentUserId) override;
    QCoro::Task<std::optional<DirectCallSession>> getActiveCall(QString currentUserId) override;
    QCoro::Task<std::optional<DirectCallSession>> enqueueActiveCall(QString currentUserId,
                                                                    std::function<bool()> isCurrent) override;

    // ---- the rules, public so that tests can table them --------------------------------------

    // The body of "/api/v1/calls/active" read for `currentUserId`: the active call with its
    // media-ownership flag, or none. Throws DirectCallFormatException.
    static std::optional<DirectCallSession> decodeActiveCall(const network::Json& body, const QString& currentUserId);
    // A transport failure as the call code sees it: the server's code first, then 401, then
    // whether any answer came at all.
    static DirectCallException map(const network::ApiException& failure);
    // The failure guard every operation runs inside: format failures become invalidResponse,
    // ApiException goes through `map`, anything else (DirectCallReadSuperseded included) is kept.
    static std::exception_ptr guard(std::exception_ptr error);

private:
    QCoro::Task<DirectCallSession> changeCall(QString callId, QString action, QString currentUserId);
    QCoro::Task<DirectCallSession> postCall(QString path, std::optional<network::Json> body, QString currentUserId);

    std::shared_ptr<network::ApiClient> _client;
    std::unique_ptr<ActiveCallReadQueue> _reads;
};

}  // namespace trivalo::calls
