#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/quorvel_call_local_video_track.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace trivalo::calls {

class CallPeerHandleLifetimeToken;

// The text form of every enumeration here is "<enumeration>.<member>" (toString); toName gives
// the member alone.
enum class CallPeerLocalVideoSenderMutationOrigin { initialVideoSender, ordinaryVideoBinding };
enum class CallPeerLocalVideoSenderMutationPhase { attached, detached, mutating, failedOrUnknown, disposed };
enum class CallPeerLocalVideoSenderTrackState { attached, detached, unknown, unavailable };
enum class CallPeerLocalVideoSenderMutationTarget { attached, detached };
enum class CallPeerLocalVideoSenderMutationDisposition {
    attached,
    detached,
    noOp,
    busy,
    invalidTrack,
    staleHandle,
    disposed,
    failure,
    unknownAfterFailure,
};
enum class CallPeerLocalVideoSenderMutationFailure {
    conflictingTarget,
    disposed,
    explicitRecoveryRequired,
    invalidTrack,
    nativeOutcomeUncertain,
    staleHandle,
    unknownAtAcquisition,
};
enum class CallPeerLocalVideoSenderMutationSelectionKind { ready, notReady, conflict };

QString toName(CallPeerLocalVideoSenderMutationOrigin value);
QString toName(CallPeerLocalVideoSenderMutationPhase value);
QString toName(CallPeerLocalVideoSenderTrackState value);
QString toName(CallPeerLocalVideoSenderMutationTarget value);
QString toName(CallPeerLocalVideoSenderMutationDisposition value);
QString toName(CallPeerLocalVideoSenderMutationFailure value);
QString toName(CallPeerLocalVideoSenderMutationSelectionKind value);
QString toString(CallPeerLocalVideoSenderMutationOrigin value);
QString toString(CallPeerLocalVideoSenderMutationPhase value);
QString toString(CallPeerLocalVideoSenderTrackState value);
QString toString(CallPeerLocalVideoSenderMutationTarget value);
QString toString(CallPeerLocalVideoSenderMutationDisposition value);
QString toString(CallPeerLocalVideoSenderMutationFailure value);
QString toString(CallPeerLocalVideoSenderMutationSelectionKind value);

// Which sender owner a capability belongs to; equal only to itself (compare the pointers).
class CallPeerLocalVideoSenderMutationIdentity {};
using CallPeerLocalVideoSenderMutationIdentityPtr = std::shared_ptr<const CallPeerLocalVideoSenderMutationIdentity>;

struct CallPeerLocalVideoSenderMutationSnapshot {
    std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken;
    CallPeerLocalVideoSenderMutationOrigin origin = CallPeerLocalVideoSenderMutationOrigin::initialVideoSender;
    CallPeerLocalVideoSenderMutationIdentityPtr identity;
    CallPeerLocalVideoSenderMutationPhase phase = CallPeerLocalVideoSenderMutationPhase::disposed;
    CallPeerLocalVideoSenderTrackState trackState = CallPeerLocalVideoSenderTrackState::unavailable;
    QuorvelCallLocalVideoTrackPtr localTrack;
    bool ownerLive = false;
    bool valid = false;
    int64_t revision = 0;
};

// What one sender change did. Its fields are checked against each other at construction: a
// result that contradicts itself is never handed out.
class CallPeerLocalVideoSenderMutationResult {
public:
    // `requestedTrack` is the track the change asked for (none: detach); it is checked, not kept
    // (the target says which it was). A state error "Invalid physical video sender result." when
    // the fields contradict each other.
    CallPeerLocalVideoSenderMutationResult(CallPeerLocalVideoSenderMutationDisposition disposition,
                                           const QuorvelCallLocalVideoTrackPtr& requestedTrack, bool attempted,
                                           bool nativeSucceeded, bool current,
                                           CallPeerLocalVideoSenderMutationSnapshot snapshot,
                                           std::optional<CallPeerLocalVideoSenderMutationFailure> failure);

    CallPeerLocalVideoSenderMutationDisposition disposition() const { return _disposition; }
    int64_t revision() const { return _revision; }
    CallPeerLocalVideoSenderMutationTarget target() const { return _target; }
    bool attempted() const { return _attempted; }
    bool nativeSucceeded() const { return _nativeSucceeded; }
    bool current() const { return _current; }
    const CallPeerLocalVideoSenderMutationSnapshot& snapshot() const { return _snapshot; }
    std::optional<CallPeerLocalVideoSenderMutationFailure> failure() const { return _failure; }

private:
    CallPeerLocalVideoSenderMutationDisposition _disposition;
    int64_t _revision;
    CallPeerLocalVideoSenderMutationTarget _target;
    bool _attempted;
    bool _nativeSucceeded;
    bool _current;
    CallPeerLocalVideoSenderMutationSnapshot _snapshot;
    std::optional<CallPeerLocalVideoSenderMutationFailure> _failure;
};

using CallPeerLocalVideoSenderMutationResultPtr = std::shared_ptr<const CallPeerLocalVideoSenderMutationResult>;

namespace detail {
class ExactVideoSenderMutationOwner;
}

// The only way outside code changes the track of one exact video sender. It is bound to the
// engine lifetime token its owner had when it was made and dies with it.
class CallPeerLocalVideoSenderMutationCapability
    : public std::enable_shared_from_this<CallPeerLocalVideoSenderMutationCapability> {
public:
    CallPeerLocalVideoSenderMutationCapability(std::shared_ptr<detail::ExactVideoSenderMutationOwner> owner,
                                               std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken);

    // The token is valid and the owner active.
    bool isValid() const;
    // Lets the owner check its lifetime first (which may dispose it).
    CallPeerLocalVideoSenderMutationSnapshot snapshot() const;
    // Asks for `track` on the sender (none: no track). Refusals come back as dispositions, never
    // as failures; callers that join one change get the same result object. After
    // `unknownAfterFailure` only a request with `recovery` starts a change.
    async::Future<CallPeerLocalVideoSenderMutationResultPtr> replaceLocalVideoTrack(QuorvelCallLocalVideoTrackPtr track,
                                                                                    bool recovery = false);
    // None when the direction cannot be told for sure (also when a change started meanwhile);
    // never fails.
    async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection();
    // Completes when the owner is disposed.
    async::Future<void> invalidated() const;

    const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken() const { return _lifetimeToken; }
    CallPeerLocalVideoSenderMutationOrigin origin() const;
    CallPeerLocalVideoSenderMutationIdentityPtr identity() const;
    // The binding whose sender this is (ordinary video binding owners, until disposal).
    std::shared_ptr<CallPeerVideoMediaBinding> videoMediaBinding() const;
    const std::shared_ptr<detail::ExactVideoSenderMutationOwner>& owner() const { return _owner; }

private:
    static QCoro::Task<std::optional<CallPeerVideoMediaDirection>> readDirection(
        std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> self);
    CallPeerLocalVideoSenderMutationSnapshot describe(bool valid) const;

    std::shared_ptr<detail::ExactVideoSenderMutationOwner> _owner;
    std::shared_ptr<CallPeerHandleLifetimeToken> _lifetimeToken;
    // Keyed by the owner's request (a flight while it runs): joiners find the same result.
    std::map<std::weak_ptr<const void>, async::Future<CallPeerLocalVideoSenderMutationResultPtr>,
             std::owner_less<std::weak_ptr<const void>>>
        _resultCache;
};

using CallPeerLocalVideoSenderMutationCapabilityPtr = std::shared_ptr<CallPeerLocalVideoSenderMutationCapability>;

// Which sender owner media switching may use now: `ready` with its capability, `notReady`, or
// `conflict` when two live owners could both claim the call's video.
class CallPeerLocalVideoSenderMutationSelection {
public:
    static const CallPeerLocalVideoSenderMutationSelection& notReady();
    static const CallPeerLocalVideoSenderMutationSelection& conflict();
    static CallPeerLocalVideoSenderMutationSelection ready(CallPeerLocalVideoSenderMutationCapabilityPtr capability);
    // Different owners → conflict; else the binding's, else the initial one; none → notReady.
    static CallPeerLocalVideoSenderMutationSelection fromCandidates(
        const CallPeerLocalVideoSenderMutationCapabilityPtr& initial,
        const CallPeerLocalVideoSenderMutationCapabilityPtr& binding);

    CallPeerLocalVideoSenderMutationSelectionKind kind() const { return _kind; }
    const CallPeerLocalVideoSenderMutationCapabilityPtr& capability() const { return _capability; }

private:
    CallPeerLocalVideoSenderMutationSelection(CallPeerLocalVideoSenderMutationSelectionKind kind,
                                              CallPeerLocalVideoSenderMutationCapabilityPtr capability)
        : _kind(kind), _capability(std::move(capability)) {}

    CallPeerLocalVideoSenderMutationSelectionKind _kind;
    CallPeerLocalVideoSenderMutationCapabilityPtr _capability;
};

}  // namespace trivalo::calls
