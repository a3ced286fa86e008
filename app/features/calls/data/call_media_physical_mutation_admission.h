#pragma once

#include "core/async/completer.h"

#include <QString>

#include <memory>

// Whether a physical change of the call's local media (attaching or detaching the local video
// sender) may run now. Such a change must never overlap a generation change or a renegotiation,
// so it runs only under the physical media mutation lease of the negotiation coordinator; the
// gate is the one place that asks for that lease and says why it was not given.
//
// The voice/video switching that applies such changes has not landed yet: until it does, the
// gate admits nothing. It answers `notEligible` while open and `disposed` once disposed, and
// never asks the coordinator for a lease.
namespace trivalo::calls {

class CallPeerNegotiationCoordinator;
class CallPeerPhysicalMediaMutationLease;
struct CallMediaNegotiationPhysicalApplyEligibility;

enum class CallMediaPhysicalMutationAdmissionDisposition { admitted, notEligible, disposed };
QString toName(CallMediaPhysicalMutationAdmissionDisposition disposition);

// A disposition and, only when admitted, the lease the change runs under.
struct CallMediaPhysicalMutationAdmissionResult {
    CallMediaPhysicalMutationAdmissionDisposition disposition = CallMediaPhysicalMutationAdmissionDisposition::notEligible;
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> lease;

    static CallMediaPhysicalMutationAdmissionResult notEligible();
    static CallMediaPhysicalMutationAdmissionResult disposed();
    static CallMediaPhysicalMutationAdmissionResult admitted(std::shared_ptr<CallPeerPhysicalMediaMutationLease> lease);

    // The lease compares by identity.
    friend bool operator==(const CallMediaPhysicalMutationAdmissionResult&,
                           const CallMediaPhysicalMutationAdmissionResult&) = default;
};

enum class CallMediaPhysicalMutationAdmissionState { idle, acquiring, heldCurrent, heldStale, draining, disposed };
QString toName(CallMediaPhysicalMutationAdmissionState state);

struct CallMediaPhysicalMutationAdmissionSnapshot {
    CallMediaPhysicalMutationAdmissionState state = CallMediaPhysicalMutationAdmissionState::idle;
    bool held = false;
    // The gate admits nothing any more.
    bool closed = false;
    bool releasePending = false;

    // What a peer session without a negotiation lifecycle reports: `disposed` and closed once the
    // session has failed or was disposed, `idle` and open before that.
    static CallMediaPhysicalMutationAdmissionSnapshot withoutLifecycle(bool sessionTerminal);

    // Whether teardown must wait for the lifecycle's disposal before it lets video go: a lease is
    // held, or one is being acquired or drained.
    bool holdsOrAcquiresLease() const;

    friend bool operator==(const CallMediaPhysicalMutationAdmissionSnapshot&,
                           const CallMediaPhysicalMutationAdmissionSnapshot&) = default;
};

// "state=idle held=false closed=false releasePending=false"
QString toString(const CallMediaPhysicalMutationAdmissionSnapshot& snapshot);

// What the physical application asks admission of: the peer session, which answers from its
// negotiation lifecycle while it has one and is active.
class CallPeerSessionPhysicalMutationAdmissionSource {
public:
    virtual ~CallPeerSessionPhysicalMutationAdmissionSource() = default;
    virtual CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibility& eligibility) = 0;
    virtual CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const = 0;
};

class CallMediaPhysicalMutationAdmissionGate {
public:
    // The coordinator is held weakly: the lifecycle owns both and the gate never outlives it.
    explicit CallMediaPhysicalMutationAdmissionGate(std::weak_ptr<CallPeerNegotiationCoordinator> coordinator);

    CallMediaPhysicalMutationAdmissionGate(const CallMediaPhysicalMutationAdmissionGate&) = delete;
    CallMediaPhysicalMutationAdmissionGate& operator=(const CallMediaPhysicalMutationAdmissionGate&) = delete;

    CallMediaPhysicalMutationAdmissionResult tryAcquire(const CallMediaNegotiationPhysicalApplyEligibility& eligibility);
    CallMediaPhysicalMutationAdmissionSnapshot snapshot() const;
    bool isDisposed() const { return _disposed; }

    // Closes the gate; the same completed result on every call (no lease can be held to drain).
    async::Future<void> dispose();

private:
    std::weak_ptr<CallPeerNegotiationCoordinator> _coordinator;
    bool _disposed = false;
    async::Future<void> _disposal = async::Future<void>::ready();
};

}  // namespace trivalo::calls
