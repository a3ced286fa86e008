#include "features/calls/data/remote_direct_call_repository.h"

#include "core/async/completer.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <utility>

namespace trivalo::calls {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

namespace {

const QString callsPath = QStringLiteral("/api/v1/calls");
const QString activeCallPath = QStringLiteral("/api/v1/calls/active");

struct CodeKind {
    const char* code;
    DirectCallErrorKind kind;
};

constexpr CodeKind serverCodes[] = {
    {"CALL_INVALID_KIND", DirectCallErrorKind::invalidKind},
    {"CALL_SELF_NOT_ALLOWED", DirectCallErrorKind::selfNotAllowed},
    {"CALL_USER_BUSY", DirectCallErrorKind::busy},
    {"CALL_NOT_FOUND", DirectCallErrorKind::notFound},
    {"CALL_FORBIDDEN", DirectCallErrorKind::forbidden},
    {"CALL_INVALID_STATE", DirectCallErrorKind::invalidState},
    {"CALL_ENDPOINT_ALREADY_CLAIMED", DirectCallErrorKind::invalidState},
    {"CALL_REVISION_CONFLICT", DirectCallErrorKind::revisionConflict},
    {"CALL_IDEMPOTENCY_CONFLICT", DirectCallErrorKind::idempotencyConflict},
    {"DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER", DirectCallErrorKind::pausedByCurrentUser},
    {"DIRECT_CONNECTION_UNAVAILABLE", DirectCallErrorKind::unavailable},
    {"INVITATION_UNAVAILABLE", DirectCallErrorKind::unavailable},
};

std::exception_ptr activeReadTimedOut() {
    return std::make_exception_ptr(
        DirectCallException(DirectCallErrorKind::network, QStringLiteral("The active call request timed out.")));
}

}  // namespace

// ---- the active-read queue -------------------------------------------------------------------

// One queued active read. Its completer completes at most once: the limit, a refusal by the
// owner's check and the HTTP answer all race for it, and whoever comes second finds it completed.
struct PendingActiveCallRead {
    QString userId;
    std::function<bool()> isCurrent;
    async::Completer<std::optional<DirectCallSession>> completer;
    std::unique_ptr<async::Timer> limit;

    bool isCompleted() const { return completer.isCompleted(); }
    bool stillWanted() const { return !isCurrent || isCurrent(); }

    void complete(std::optional<DirectCallSession> call) {
        if (isCompleted()) return;
        if (limit) limit->cancel();
        completer.complete(std::move(call));
    }
    void fail(std::exception_ptr error) {
        if (isCompleted()) return;
        if (limit) limit->cancel();
        completer.completeError(std::move(error));
    }
};

// Admits one active read at a time, and the next only once the previous request has really
// finished (a token refresh and its repeated request included): a slow read can then never
// answer after a newer one, and at most one such GET is on the wire.
class ActiveCallReadQueue final : public QObject {
public:
    ActiveCallReadQueue(std::shared_ptr<network::ApiClient> client, async::Clock* clock)
        : _client(std::move(client)), _clock(clock) {}

    // Whoever still waits when the repository goes (its session ended) is told the read is no
    // longer wanted rather than left waiting forever; the running request is left to its client.
    ~ActiveCallReadQueue() override {
        auto waiting = std::move(_queue);
        if (_running) waiting.push_back(_running);
        for (const auto& read : waiting) {
            read->fail(std::make_exception_ptr(DirectCallReadSuperseded()));
        }
    }

    async::Future<std::optional<DirectCallSession>> enqueue(QString userId, std::function<bool()> isCurrent) {
        auto read = std::make_shared<PendingActiveCallRead>();
        read->userId = std::move(userId);
        read->isCurrent = std::move(isCurrent);
        // The limit runs from enqueueing, so time spent waiting behind other reads counts.
        PendingActiveCallRead* key = read.get();
        read->limit = _clock->createTimer(RemoteDirectCallRepository::activeReadLimit, [this, key] { expire(key); });
        _queue.push_back(read);
        auto future = read->completer.future();
        drain();
        return future;
    }

private:
    void expire(PendingActiveCallRead* key) {
        std::shared_ptr<PendingActiveCallRead> read;
        if (_running.get() == key) {
            // Still on the wire: its late answer is dropped, and the next read waits for it to drain.
            read = _running;
        } else {
            const auto found = std::find_if(_queue.begin(), _queue.end(),
                                            [key](const auto& queued) { return queued.get() == key; });
            if (found == _queue.end()) return;
            read = *found;
            _queue.erase(found);
        }
        read->fail(activeReadTimedOut());
    }

    void drain() {
        // Re-entered from an owner's check that enqueues again, or from a request that ended at
        // once (refused before it was sent): the loop below carries on with the queue either way.
        if (_draining) return;
        _draining = true;
        while (!_reading && !_queue.empty()) {
            auto read = _queue.front();
            _queue.pop_front();
            if (read->isCompleted()) continue;
            bool wanted = false;
            try {
                wanted = read->stillWanted();
            } catch (...) {
                read->fail(std::current_exception());
                continue;
            }
            if (!wanted) {
                read->fail(std::make_exception_ptr(DirectCallReadSuperseded()));
                continue;
            }
            _reading = true;
            _running = read;
            run(read);
        }
        _draining = false;
    }

    QCoro::Task<void> run(std::shared_ptr<PendingActiveCallRead> read) {
        QPointer<ActiveCallReadQueue> self(this);
        const std::shared_ptr<network::ApiClient> client = _client;
        std::optional<async::Future<network::ApiResponse<std::optional<DirectCallSession>>>> response;
        std::optional<async::Future<void>> drained;
        try {
            // The client asks this before sending and around a token refresh: once the read has
            // timed out or its owner moved on, nothing more is sent for it.
            network::IsCurrent check = [read]() -> bool {
                if (read->isCompleted()) return false;
                try {
                    return read->stillWanted();
                } catch (...) {
                    read->fail(std::current_exception());
                    return false;
                }
            };
            const QString userId = read->userId;
            auto decode = [userId](const Json& body) { return RemoteDirectCallRepository::decodeActiveCall(body, userId); };
            auto operation = client->getWithDrain(activeCallPath, std::move(check), std::move(decode));
            response = operation.response;
            drained = operation.drained;
        } catch (...) {
            read->fail(RemoteDirectCallRepository::guard(std::current_exception()));
        }

        if (response) {
            try {
                auto answer = co_await *response;
                if (!read->isCompleted()) {
                    if (read->stillWanted()) {
                        read->complete(std::move(answer.data));
                    } else {
                        read->fail(std::make_exception_ptr(DirectCallReadSuperseded()));
                    }
                }
            } catch (...) {
                read->fail(RemoteDirectCallRepository::guard(std::current_exception()));
            }
        }
        if (drained) {
            try {
                co_await *drained;
            } catch (...) {
                // Only that nothing of the request still arrives matters here.
            }
        }
        if (!self) co_return;
        _running.reset();
        _reading = false;
        drain();
    }

    std::shared_ptr<network::ApiClient> _client;
    async::Clock* _clock;
    std::deque<std::shared_ptr<PendingActiveCallRead>> _queue;
    std::shared_ptr<PendingActiveCallRead> _running;
    bool _reading = false;
    bool _draining = false;
};

// ---- the repository ---------------------------------------------------------------------------

RemoteDirectCallRepository::RemoteDirectCallRepository(std::shared_ptr<network::ApiClient> client, async::Clock* clock)
    : _client(std::move(client)), _reads(std::make_unique<ActiveCallReadQueue>(_client, clock)) {}

RemoteDirectCallRepository::~RemoteDirectCallRepository() = default;

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::createCall(QString calleeUserId, QString clientCallId,
                                                                      QString currentUserId, DirectCallKind kind) {
    Json body = Json::object();
    body["clientCallId"] = clientCallId.toStdString();
    body["calleeUserId"] = calleeUserId.toStdString();
    body["kind"] = toWire(kind).toStdString();
    return postCall(callsPath, std::move(body), std::move(currentUserId));
}

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::acceptCall(QString callId, QString currentUserId) {
    return changeCall(std::move(callId), QStringLiteral("accept"), std::move(currentUserId));
}

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::declineCall(QString callId, QString currentUserId) {
    return changeCall(std::move(callId), QStringLiteral("decline"), std::move(currentUserId));
}

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::cancelCall(QString callId, QString currentUserId) {
    return changeCall(std::move(callId), QStringLiteral("cancel"), std::move(currentUserId));
}

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::endCall(QString callId, QString currentUserId) {
    return changeCall(std::move(callId), QStringLiteral("end"), std::move(currentUserId));
}

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::changeCall(QString callId, QString action,
                                                                      QString currentUserId) {
    // Percent-encoding keeps "/", "?" and "#" inside the segment, but an empty id, "." or ".."
    // would name the collection or its parent whatever the encoding. The id comes from a call
    // record the controller holds, so this is a picture the server should correct: invalidState
    // lets the controller re-read the active call.
    if (!network::isPathSegmentId(callId)) {
        throw DirectCallException(DirectCallErrorKind::invalidState,
                                  QStringLiteral("The call id cannot be used in a request path."));
    }
    QString path = callsPath + u'/' + network::pathSegment(callId) + u'/' + action;
    auto call = co_await postCall(std::move(path), std::nullopt, std::move(currentUserId));
    co_return call;
}

QCoro::Task<DirectCallSession> RemoteDirectCallRepository::postCall(QString path, std::optional<Json> body,
                                                                    QString currentUserId) {
    const std::shared_ptr<network::ApiClient> client = _client;
    std::exception_ptr failure;
    try {
        network::PostOptions options;
        options.body = std::move(body);
        auto request = client->post(std::move(path), std::move(options));
        const network::ApiResponse<Json> response = co_await std::move(request);
        try {
            co_return DirectCallSession::fromJson(response.data, currentUserId);
        } catch (...) {
            // A POST's answer is read as part of its request: an unreadable one is reported as
            // the request failing, which the controller then recovers from by re-reading.
            failure = std::make_exception_ptr(
                ApiException(ApiErrorKind::network, QString::fromLatin1(network::api_texts::unreachable)));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(guard(failure));
}

QCoro::Task<std::optional<DirectCallSession>> RemoteDirectCallRepository::getActiveCall(QString currentUserId) {
    return enqueueActiveCall(std::move(currentUserId), [] { return true; });
}

QCoro::Task<std::optional<DirectCallSession>> RemoteDirectCallRepository::enqueueActiveCall(
    QString currentUserId, std::function<bool()> isCurrent) {
    auto answer = _reads->enqueue(std::move(currentUserId), std::move(isCurrent));
    co_return co_await answer;
}

std::optional<DirectCallSession> RemoteDirectCallRepository::decodeActiveCall(const Json& body,
                                                                              const QString& currentUserId) {
    if (!body.is_object() || !body.contains("call")) {
        throw DirectCallFormatException(QStringLiteral("Active call envelope is invalid."));
    }
    std::optional<bool> mediaOnThisDevice;
    if (const auto flag = body.find("mediaOnThisDevice"); flag != body.end() && !flag->is_null()) {
        if (!flag->is_boolean()) throw DirectCallFormatException(QStringLiteral("Invalid media ownership."));
        mediaOnThisDevice = flag->get<bool>();
    }
    const Json& record = body.at("call");
    if (record.is_null()) return std::nullopt;
    DirectCallSession call = DirectCallSession::fromJson(record, currentUserId, mediaOnThisDevice);
    // A device-scoped call this user can no longer merely answer runs on one of their devices;
    // without the flag the runtime could not tell whether that is this one.
    if (call.deviceScoped && !call.isTerminal() && !call.canAccept(currentUserId) && !mediaOnThisDevice) {
        throw DirectCallFormatException(QStringLiteral("Missing media ownership."));
    }
    return call;
}

DirectCallException RemoteDirectCallRepository::map(const ApiException& failure) {
    if (failure.code()) {
        for (const CodeKind& entry : serverCodes) {
            if (*failure.code() == QLatin1String(entry.code)) {
                return DirectCallException(entry.kind, failure.message(), failure.statusCode());
            }
        }
    }
    if (failure.statusCode() == 401) {
        return DirectCallException(DirectCallErrorKind::authentication, failure.message(), failure.statusCode());
    }
    if (failure.kind() == ApiErrorKind::network || failure.kind() == ApiErrorKind::timeout) {
        return DirectCallException(DirectCallErrorKind::network, failure.message(), failure.statusCode());
    }
    return DirectCallException(DirectCallErrorKind::unknown, failure.message(), failure.statusCode());
}

std::exception_ptr RemoteDirectCallRepository::guard(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DirectCallFormatException& format) {
        return std::make_exception_ptr(DirectCallException(DirectCallErrorKind::invalidResponse, format.message()));
    } catch (const ApiException& failure) {
        return std::make_exception_ptr(map(failure));
    } catch (...) {
        return error;
    }
}

}  // namespace trivalo::calls
