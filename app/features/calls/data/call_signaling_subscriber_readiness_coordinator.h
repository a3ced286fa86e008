#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/call_signaling_endpoint_ownership.h"
#include "features/calls/data/call_signaling_realtime_client.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

enum class CallSignalingSubscriberReadinessFailureKind { disposed, alreadyStarted, invalidCallId, source };
QString toName(CallSignalingSubscriberReadinessFailureKind kind);

// The message follows from the kind; the text form (what()) is the type name and the message.
class CallSignalingSubscriberReadinessFailure : public Exception {
public:
    explicit CallSignalingSubscriberReadinessFailure(CallSignalingSubscriberReadinessFailureKind kind);

    CallSignalingSubscriberReadinessFailureKind kind() const { return _kind; }
    // "CallSignalingSubscriberReadinessFailure: " + message.
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallSignalingSubscriberReadinessFailureKind _kind;
    QByteArray _text;
};

// Neither device of a call may send its offer or answer before the other one listens for it.
// Each time this device gains (or regains) signaling ownership of its call endpoint, the
// coordinator announces it as a subscriber and waits for the server's pair-ready, which says both
// endpoints are subscribed; only both together, for the same ownership epoch, make it ready. The
// ready token names that state: it is raised at every change (new epoch, withdrawal, failure,
// disposal), so a token that went stale never becomes current again and media work that captured
// it can tell after each of its waits whether it still applies.
//
// One per call session. Callbacks reach the coordinator's state only while it exists; destroying
// it disposes it.
class CallSignalingSubscriberReadinessCoordinator {
public:
    CallSignalingSubscriberReadinessCoordinator(std::shared_ptr<CallSignalingEndpointOwnershipSource> ownership,
                                                std::shared_ptr<CallSignalingRealtimeClient> client);
    ~CallSignalingSubscriberReadinessCoordinator();

    CallSignalingSubscriberReadinessCoordinator(const CallSignalingSubscriberReadinessCoordinator&) = delete;
    CallSignalingSubscriberReadinessCoordinator& operator=(const CallSignalingSubscriberReadinessCoordinator&) = delete;

    // Once. Pending while the coordinator lives; completes on a disposal without earlier failure,
    // fails with `source` when readiness became unavailable (`disposed`, `alreadyStarted` and
    // `invalidCallId` when refused).
    async::Future<void> start(QString callId);
    // The ready token once the current generation is ready (at once when it is). Fails with
    // `source` when not started, failed or disposed, and with what ended readiness while waiting.
    QCoro::Task<std::int64_t> waitUntilCurrentGenerationReady();
    // The token while ready; none otherwise.
    std::optional<std::int64_t> currentReadyToken() const;
    bool isReadyTokenCurrent(std::int64_t token) const;
    // `onChange` runs at every change (generation begun, ready, withdrawn, failed, disposed); the
    // answer removes it. After disposal nothing is registered.
    std::function<void()> listen(std::function<void()> onChange);
    // Idempotent: every call answers the same result.
    async::Future<void> dispose();

private:
    class Core;
    std::shared_ptr<Core> _core;
};

}  // namespace trivalo::calls
