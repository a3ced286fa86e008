#pragma once

#include "core/async/completer.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Whether a physical change of the call's media (attaching or detaching the local video sender,
// arming or releasing remote video) may run now. Such changes must never overlap each other, nor
// a generation change, a renegotiation or a recovery on the same peer connection, and they stop
// counting as soon as the eligibility they were admitted for is no longer the current one. The gate
// admits one at a time, only for the very eligibility object the lifecycle reports now, and only
// under the negotiation coordinator's own physical media mutation lease. It has no timers.
namespace trivalo::calls {

class CallPeerHandleLifetimeToken;
class CallPeerNegotiationCoordinator;
class CallPeerPhysicalMediaMutationLease;
class CallMediaPhysicalMutationAdmissionGate;

using CallMediaPhysicalApplyEligibilityListener =
    std::function<void(const CallMediaNegotiationPhysicalApplyEligibilityPtr&)>;

// Where the current eligibility comes from (null = none); compared by object identity.
class CallPeerSessionPhysicalApplyEligibilitySource {
public:
    virtual ~CallPeerSessionPhysicalApplyEligibilitySource() = default;
    virtual CallMediaNegotiationPhysicalApplyEligibilityPtr currentPhysicalApplyEligibility() const = 0;
    // The listener runs with the new eligibility on every change; answers the removal action.
    virtual std::function<void()> listenPhysicalApplyEligibility(CallMediaPhysicalApplyEligibilityListener listener) = 0;
};

enum class CallMediaPhysicalMutationAdmissionDisposition {
    acquired,
    busy,
    // For callers that map dispositions of their own; the gate never answers it.
    conflict,
    duplicateActive,
    staleEligibility,
    notEligible,
    disposed,
    internalFailure,
};
QString toName(CallMediaPhysicalMutationAdmissionDisposition disposition);

// What one admission was granted for, taken from the admitted eligibility's evidence.
struct CallMediaPhysicalMutationAdmissionIdentity {
    QString callId;
    QString offerEventId;
    QString answerEventId;
    std::int64_t callRevision = 0;
    std::int64_t peerGeneration = 0;
    std::int64_t mediaRevision = 0;
    // 1 for the gate's first admission; never reused, also across refusals.
    std::int64_t admissionSequence = 0;
    CallMediaNegotiationEndpointRole endpointRole = CallMediaNegotiationEndpointRole::caller;
    CallMediaNegotiationCompletionKind completionKind = CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    // Compared by identity.
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;

    friend bool operator==(const CallMediaPhysicalMutationAdmissionIdentity&,
                           const CallMediaPhysicalMutationAdmissionIdentity&) = default;
};

// The right to run one physical mutation. Its holder asks isCurrent() before every step and calls
// release() at the end; an invalidated lease stays held (the gate admits nothing else and its
// disposal does not finish) until it is released.
class CallMediaPhysicalMutationAdmissionLease
    : public std::enable_shared_from_this<CallMediaPhysicalMutationAdmissionLease> {
public:
    CallMediaPhysicalMutationAdmissionLease(std::weak_ptr<CallMediaPhysicalMutationAdmissionGate> gate,
                                            CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility,
                                            std::shared_ptr<CallPeerPhysicalMediaMutationLease> peerLease,
                                            CallMediaPhysicalMutationAdmissionIdentity identity);
    CallMediaPhysicalMutationAdmissionLease(const CallMediaPhysicalMutationAdmissionLease&) = delete;
    CallMediaPhysicalMutationAdmissionLease& operator=(const CallMediaPhysicalMutationAdmissionLease&) = delete;

    const CallMediaPhysicalMutationAdmissionIdentity& identity() const { return _identity; }
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility() const { return _eligibility; }
    const std::shared_ptr<CallPeerPhysicalMediaMutationLease>& peerLease() const { return _peerLease; }
    bool isReleased() const { return _released; }

    // Re-tests the gate's view first; true while neither released nor invalidated.
    bool isCurrent();
    // Completes once the lease stopped being current; re-tests first.
    async::Future<void> invalidated();
    // Once: invalidates the lease and gives it and its peer lease back. An error of the peer
    // lease's release is passed on after the gate forgot the lease.
    void release();

private:
    friend class CallMediaPhysicalMutationAdmissionGate;
    void invalidate();
    bool isInvalidated() const { return _invalidation.isCompleted(); }

    std::weak_ptr<CallMediaPhysicalMutationAdmissionGate> _gate;
    CallMediaNegotiationPhysicalApplyEligibilityPtr _eligibility;
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> _peerLease;
    CallMediaPhysicalMutationAdmissionIdentity _identity;
    async::Completer<void> _invalidation;
    bool _released = false;
};

// A disposition and, only for `acquired`, the lease. `acquired`, `duplicateActive` and a `busy`
// caused by a held lease carry an identity (the held lease's for the latter two).
struct CallMediaPhysicalMutationAdmissionResult {
    CallMediaPhysicalMutationAdmissionDisposition disposition = CallMediaPhysicalMutationAdmissionDisposition::notEligible;
    std::optional<CallMediaPhysicalMutationAdmissionIdentity> identity;
    std::shared_ptr<CallMediaPhysicalMutationAdmissionLease> lease;

    static CallMediaPhysicalMutationAdmissionResult of(CallMediaPhysicalMutationAdmissionDisposition disposition) {
        return {disposition, std::nullopt, nullptr};
    }
    static CallMediaPhysicalMutationAdmissionResult notEligible() {
        return of(CallMediaPhysicalMutationAdmissionDisposition::notEligible);
    }
    static CallMediaPhysicalMutationAdmissionResult disposed() {
        return of(CallMediaPhysicalMutationAdmissionDisposition::disposed);
    }

    // The lease compares by identity.
    friend bool operator==(const CallMediaPhysicalMutationAdmissionResult&,
                           const CallMediaPhysicalMutationAdmissionResult&) = default;
};

enum class CallMediaPhysicalMutationAdmissionState { idle, acquiring, heldCurrent, heldStale, draining, disposed };
QString toName(CallMediaPhysicalMutationAdmissionState state);

struct CallMediaPhysicalMutationAdmissionSnapshot {
    CallMediaPhysicalMutationAdmissionState state = CallMediaPhysicalMutationAdmissionState::idle;
    bool held = false;
    bool disposed = false;
    bool releasePending = false;

    // What a peer session without a negotiation lifecycle reports: `disposed` once the session has
    // failed or was disposed, `idle` before that.
    static CallMediaPhysicalMutationAdmissionSnapshot withoutLifecycle(bool sessionTerminal);

    // Whether teardown must wait for the lifecycle's disposal before it lets video go: a lease is
    // held, or one is being acquired or drained.
    bool holdsOrAcquiresLease() const;

    friend bool operator==(const CallMediaPhysicalMutationAdmissionSnapshot&,
                           const CallMediaPhysicalMutationAdmissionSnapshot&) = default;
};

// "state=idle held=false disposed=false releasePending=false"
QString toString(const CallMediaPhysicalMutationAdmissionSnapshot& snapshot);

// What the physical application asks admission of: the peer session, which answers from its
// negotiation lifecycle while it has one and is active.
class CallPeerSessionPhysicalMutationAdmissionSource {
public:
    virtual ~CallPeerSessionPhysicalMutationAdmissionSource() = default;
    virtual CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) = 0;
    virtual CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const = 0;
};

class CallMediaPhysicalMutationAdmissionGate final
    : public CallPeerSessionPhysicalMutationAdmissionSource,
      public std::enable_shared_from_this<CallMediaPhysicalMutationAdmissionGate> {
public:
    // Subscribes to both at once. `eligibilitySource` (the lifecycle that owns the gate) must
    // outlive it.
    static std::shared_ptr<CallMediaPhysicalMutationAdmissionGate> create(
        std::shared_ptr<CallPeerNegotiationCoordinator> coordinator,
        CallPeerSessionPhysicalApplyEligibilitySource& eligibilitySource);
    ~CallMediaPhysicalMutationAdmissionGate() override;

    CallMediaPhysicalMutationAdmissionGate(const CallMediaPhysicalMutationAdmissionGate&) = delete;
    CallMediaPhysicalMutationAdmissionGate& operator=(const CallMediaPhysicalMutationAdmissionGate&) = delete;

    // Synchronous, never throws: every refusal is a disposition.
    CallMediaPhysicalMutationAdmissionResult tryAcquirePhysicalMutation(
        const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) override;
    CallMediaPhysicalMutationAdmissionSnapshot physicalMutationAdmissionSnapshot() const override;
    bool isDisposed() const { return _disposed; }

    // Completes once no lease is held any more (its holder released it) and no acquisition runs;
    // fails with "Physical admission observer cleanup failed." when a subscription's removal
    // threw. The same future on every call.
    async::Future<void> dispose();

    struct Token;
    CallMediaPhysicalMutationAdmissionGate(Token, std::shared_ptr<CallPeerNegotiationCoordinator> coordinator,
                                           CallPeerSessionPhysicalApplyEligibilitySource& eligibilitySource);

private:
    friend class CallMediaPhysicalMutationAdmissionLease;

    CallMediaPhysicalMutationAdmissionResult acquire(const CallMediaNegotiationPhysicalApplyEligibilityPtr& requested,
                                                     std::shared_ptr<CallPeerPhysicalMediaMutationLease>& peerLease);
    void onEligibilityChanged(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility);
    void refresh();
    void refreshLease(const std::shared_ptr<CallMediaPhysicalMutationAdmissionLease>& lease);
    void releaseLease(const CallMediaPhysicalMutationAdmissionLease& lease);
    void invalidateExact(const std::shared_ptr<CallMediaPhysicalMutationAdmissionLease>& lease);
    void completeDrain();

    std::shared_ptr<CallPeerNegotiationCoordinator> _coordinator;
    CallPeerSessionPhysicalApplyEligibilitySource& _eligibilitySource;
    std::function<void()> _removeEligibilityListener;
    std::function<void()> _removeStateListener;
    std::shared_ptr<CallMediaPhysicalMutationAdmissionLease> _lease;
    CallMediaNegotiationPhysicalApplyEligibilityPtr _underAcquisition;
    // The peer lease granted to the acquisition that runs now, for the snapshot.
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> _acquisitionPeerLease;
    bool _eligibilityChanged = false;
    bool _acquiring = false;
    bool _refreshing = false;
    bool _unsubscribing = false;
    bool _disposed = false;
    std::int64_t _admissionSequence = 0;
    std::optional<async::Completer<void>> _drain;
    std::exception_ptr _cleanupError;
};

}  // namespace trivalo::calls
