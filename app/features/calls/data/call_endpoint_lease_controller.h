#pragma once

#include "base/instant.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/state/controller.h"
#include "features/calls/data/call_endpoint_realtime_client.h"
#include "features/calls/data/call_signaling_endpoint_ownership.h"

#include <qcoro/qcorotask.h>

#include <QMetaType>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls {

enum class CallEndpointLeasePhase { idle, claiming, claimed, renewing, releasing, lost, error };
QString toName(CallEndpointLeasePhase phase);

// The request in flight.
enum class CallEndpointLeaseOperation { claim, renew, release };
QString toName(CallEndpointLeaseOperation operation);

struct CallEndpointLeaseState {
    CallEndpointLeasePhase phase = CallEndpointLeasePhase::idle;
    // Set while claiming, claimed, renewing and releasing.
    std::optional<QString> callId;
    // Set once claimed; kept while renewing.
    std::optional<Instant> leaseExpiresAt;
    std::optional<CallEndpointLeaseOperation> operation;
    // Set when lost and on error.
    std::optional<CallEndpointFailure> failure;
    // Only in the `lost` state a disconnect left while working for a call: the next connect
    // claims again.
    bool reconnectPending = false;

    friend bool operator==(const CallEndpointLeaseState&, const CallEndpointLeaseState&) = default;
};

// Holds back the re-claim after a reconnect while blocked. Never blocked nor allowed counts as
// open.
class CallEndpointReconnectGate {
public:
    void block() { setOpen(false); }
    void allow() { setOpen(true); }
    bool isOpen() const { return _open.value_or(true); }
    // `onChange` runs each time the gate opens or closes; the answer removes it (removing twice
    // does nothing). The removal may outlive the gate.
    std::function<void()> listen(std::function<void()> onChange);

private:
    struct Entry {
        std::function<void()> callback;
        bool active = true;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;

    void setOpen(bool open);

    std::optional<bool> _open;
    std::shared_ptr<Entries> _listeners = std::make_shared<Entries>();
};

// The pending renewal of a lease.
class CallEndpointRenewTimer {
public:
    virtual ~CallEndpointRenewTimer() = default;
    virtual void cancel() = 0;
};

// Makes the renewal timer: once, after the duration, the callback runs (unless cancelled).
// Destroying the timer cancels it, and doing so from inside its own callback is safe.
using CallEndpointRenewTimerFactory =
    std::function<std::unique_ptr<CallEndpointRenewTimer>(std::chrono::milliseconds, std::function<void()>)>;

// The lease of one call's endpoint on this device: claim, renewal every 20 s (sooner for a short
// lease), loss on a disconnect with a re-claim on the next connect, release, and the signaling
// ownership that readiness, negotiation and screen sharing follow.
//
// Every wait is followed by a check that the controller is alive, not disposed and that the
// operation generation is the one its step started under; anything that supersedes earlier
// work raises the generation so late results are dropped.
class CallEndpointLeaseController final : public state::Controller<CallEndpointLeaseState>,
                                          public CallSignalingEndpointOwnershipSource {
public:
    static constexpr std::chrono::milliseconds renewInterval{20000};
    // A short lease is renewed at half its remaining time, but never sooner than this after the
    // acknowledgement, so that skew or an expiry in the past cannot make renewals spin.
    static constexpr std::chrono::milliseconds minimumRenewDelay{1000};

    // `clock` must outlive the controller; it gives the renewal timer (without a factory) and
    // the time a lease has left. Without a gate a re-claim runs as soon as the socket is back.
    CallEndpointLeaseController(std::shared_ptr<CallEndpointRealtimeClient> client, async::Clock* clock,
                                std::shared_ptr<CallEndpointReconnectGate> reconnectGate = nullptr,
                                CallEndpointRenewTimerFactory renewTimerFactory = {}, QObject* parent = nullptr);
    ~CallEndpointLeaseController() override;

    // Joins a running claim (whatever call it is for); does nothing while already holding this call.
    async::Future<void> claim(const QString& callId);
    // Joins a running renewal; does nothing unless holding a call.
    async::Future<void> renew();
    // Joins a running release. Emits only while holding the lease and connected; otherwise gives
    // the call up locally.
    async::Future<void> release();

    CallSignalingEndpointOwnershipSnapshot currentSnapshot() const override;
    std::function<void()> listen(std::function<void()> onChange) override;

    // No release is emitted: the teardown releases first. Ownership listeners hear a last change
    // when ownership was held.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // The delay before renewing a lease acknowledged at `acknowledgedAt`.
    static std::chrono::milliseconds renewDelay(Instant acknowledgedAt, Instant leaseExpiresAt);

private:
    struct Flight {
        std::uint64_t token = 0;
        async::Future<void> future;
    };
    struct OwnershipListener {
        std::function<void()> callback;
        bool active = true;
    };
    using OwnershipListeners = std::vector<std::shared_ptr<OwnershipListener>>;

    QCoro::Task<void> claimBody(QString callId, std::uint64_t token);
    QCoro::Task<void> renewBody(QString callId, std::uint64_t token);
    QCoro::Task<void> releaseBody(QString callId, std::uint64_t token);

    void onDisconnected();
    void attemptReconnectClaim();
    void scheduleRenewal();
    void cancelRenewTimer();
    void setOwnership(bool owned);
    void clearFlight(std::optional<Flight>& flight, std::uint64_t token);
    void releaseLocally();

    std::shared_ptr<CallEndpointRealtimeClient> _client;
    async::Clock* _clock;
    std::shared_ptr<CallEndpointReconnectGate> _gate;
    CallEndpointRenewTimerFactory _timerFactory;
    std::function<void()> _removeGateListener;
    std::unique_ptr<CallEndpointRenewTimer> _renewTimer;
    std::optional<Flight> _claimFlight;
    std::optional<Flight> _renewFlight;
    std::optional<Flight> _releaseFlight;
    std::uint64_t _flightSequence = 0;
    std::optional<QString> _callId;
    std::uint64_t _generation = 0;
    bool _reconnectPending = false;
    bool _disposed = false;
    bool _ownership = false;
    std::int64_t _ownershipEpoch = 0;
    std::shared_ptr<OwnershipListeners> _ownershipListeners = std::make_shared<OwnershipListeners>();
    async::ScopedSubscription _connectedSubscription;
    async::ScopedSubscription _disconnectedSubscription;
};

// The renewal timer on `clock`, which must outlive it.
std::unique_ptr<CallEndpointRenewTimer> makeClockCallEndpointRenewTimer(async::Clock& clock,
                                                                        std::chrono::milliseconds delay,
                                                                        std::function<void()> callback);

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallEndpointLeaseState)
