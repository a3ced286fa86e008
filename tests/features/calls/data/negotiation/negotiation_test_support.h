#pragma once

// The world a renegotiation coordinator sees, as plain fields a test sets, and builders of the
// accepted calls it is asked about.

#include "core/async/completer.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/calls/domain/direct_call_state.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <type_traits>

namespace trivalo::calls {

// Readable failures: GoogleTest finds these beside the types.
inline void PrintTo(const CallMediaNegotiationIntentIdentity& identity, std::ostream* out) {
    *out << "{" << identity.callId.toStdString() << ", generation " << identity.peerGeneration << ", revision "
         << identity.mediaRevision << "}";
}
inline void PrintTo(const CallMediaRemoteDescriptionIdentity& identity, std::ostream* out) {
    PrintTo(identity.toIntentIdentity(), out);
}
inline void PrintTo(const CallMediaNegotiationIntent& intent, std::ostream* out) {
    *out << "{";
    PrintTo(intent.identity, out);
    *out << ", call revision " << intent.callRevision << ", " << toWire(intent.targetMode).toStdString() << ", "
         << toName(intent.role).toStdString() << "}";
}

}  // namespace trivalo::calls

namespace trivalo::calls::testing {

inline const QString negotiationCallId = QStringLiteral("0123456789abcdef01234567");
inline const QString negotiationCallerId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString negotiationCalleeId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
inline const QString negotiationStrangerId = QStringLiteral("cccccccccccccccccccccccc");

inline formatting::Instant negotiationInstant() { return *formatting::Instant::utc(2026, 1, 1, 12); }

// The call between the caller and the callee, accepted, at `callRevision`.
inline DirectCallSession acceptedNegotiationCall(std::int64_t callRevision = 4) {
    DirectCallSession call;
    call.callId = negotiationCallId;
    call.callerUserId = negotiationCallerId;
    call.calleeUserId = negotiationCalleeId;
    call.kind = DirectCallKind::voice;
    call.status = DirectCallStatus::accepted;
    call.revision = callRevision;
    call.createdAt = negotiationInstant();
    call.ringingAt = negotiationInstant();
    call.ringExpiresAt = negotiationInstant().addMilliseconds(30000);
    call.acceptedAt = negotiationInstant().addMilliseconds(2000);
    return call;
}

// Media revision `mediaRevision`, applied one below, with a transition accepted towards `mode`.
inline DirectCallMediaState acceptedTransitionMedia(std::int64_t mediaRevision, DirectCallMediaMode mode,
                                                    const QString& requester = negotiationCallerId) {
    DirectCallMediaTransition transition;
    transition.revision = mediaRevision;
    transition.requesterUserId = requester;
    transition.targetUserId = requester == negotiationCallerId ? negotiationCalleeId : negotiationCallerId;
    transition.targetMode = mode;
    transition.status = DirectCallMediaTransitionStatus::accepted;
    transition.requestedAt = negotiationInstant().addMilliseconds(5000);
    transition.resolvedAt = negotiationInstant().addMilliseconds(6000);
    return DirectCallMediaState{negotiationCallId, mode, mediaRevision, mediaRevision - 1, transition};
}

// The accepted call at `callRevision` asking to switch to `mode` at `mediaRevision`.
inline DirectCallState acceptedSwitchState(std::int64_t mediaRevision = 3,
                                           DirectCallMediaMode mode = DirectCallMediaMode::video,
                                           std::int64_t callRevision = 4,
                                           const QString& requester = negotiationCallerId) {
    DirectCallState state;
    state.call = acceptedNegotiationCall(callRevision);
    state.media = acceptedTransitionMedia(mediaRevision, mode, requester);
    return state;
}

// ---- Moving a state on ------------------------------------------------------------------------

// Both devices applied the switch: nothing outstanding, no transition.
inline DirectCallState appliedSwitch(DirectCallState state) {
    state.media->appliedMediaRevision = state.media->mediaRevision;
    state.media->transition.reset();
    return state;
}

// The switch was declined: answered and nothing to apply.
inline DirectCallState declinedSwitch(DirectCallState state) {
    state.media->appliedMediaRevision = state.media->mediaRevision;
    state.media->transition->status = DirectCallMediaTransitionStatus::declined;
    return state;
}

// Still waiting for the other participant's answer.
inline DirectCallState pendingSwitch(DirectCallState state) {
    state.media->transition->status = DirectCallMediaTransitionStatus::pending;
    state.media->transition->resolvedAt.reset();
    return state;
}

// The call ended: no current call, the ended one as the last terminal call.
inline DirectCallState endedCall(DirectCallState state) {
    DirectCallSession ended = *state.call;
    ended.status = DirectCallStatus::ended;
    ended.revision += 1;
    ended.endedAt = negotiationInstant().addMilliseconds(60000);
    ended.endedByUserId = ended.callerUserId;
    state.call.reset();
    state.media.reset();
    state.lastTerminalCall = ended;
    return state;
}

// A newer accepted switch on the same call (the call's revision moves with it).
inline DirectCallState newerSwitch(DirectCallState state, std::int64_t mediaRevision, DirectCallMediaMode mode) {
    const QString requester = state.media && state.media->transition ? state.media->transition->requesterUserId
                                                                      : negotiationCallerId;
    state.call->revision += 1;
    state.media = acceptedTransitionMedia(mediaRevision, mode, requester);
    return state;
}

inline DirectCallState withCallRevision(DirectCallState state, std::int64_t callRevision) {
    state.call->revision = callRevision;
    return state;
}

// ---- The readers ------------------------------------------------------------------------------

// Everything the readers answer, as fields. The readers read the fields at every call, so a test
// changes the world between two waits by assigning. Must outlive the readers it hands out.
struct FakeNegotiationWorld {
    DirectCallState state = acceptedSwitchState();
    std::int64_t peerGeneration = 1;
    QString currentUserId = negotiationCallerId;
    std::optional<std::int64_t> readyToken = 11;
    // The ready token is current exactly while this holds and the token asked about is readyToken.
    bool readyTokenCurrent = true;
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken = std::make_shared<CallPeerHandleLifetimeToken>();

    CallMediaNegotiationContextReaders readers() {
        return CallMediaNegotiationContextReaders{
            [this] { return state; },
            [this] { return peerGeneration; },
            [this] { return currentUserId; },
            [this] { return readyToken; },
            [this](std::int64_t token) { return readyTokenCurrent && readyToken == token; },
            [this] { return handleToken; },
        };
    }

    // The intent this device would hold for the current state.
    CallMediaNegotiationIntent intent() const {
        return CallMediaNegotiationIntent{
            CallMediaNegotiationIntentIdentity{state.call->callId, peerGeneration, state.media->mediaRevision},
            state.call->revision,
            state.media->transition->targetMode,
            state.call->isCaller(currentUserId) ? CallMediaNegotiationIntentRole::callerInitiator
                                                : CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer,
        };
    }

    CallMediaRemoteDescriptionIdentity remoteDescriptionIdentity() const {
        return CallMediaRemoteDescriptionIdentity::fromIntentIdentity(intent().identity);
    }

    // Readiness moves to a new epoch: the old token is no longer current.
    void renewReadyToken() { readyToken = readyToken.value_or(0) + 1; }
};

// ---- Futures ----------------------------------------------------------------------------------

// What a future came to, filled in as its callbacks run (drain the microtasks first).
template<class T>
struct FutureOutcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    // The error as E, or none.
    template<class E>
    std::optional<E> errorAs() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& failure) {
            return failure;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// calls_binding_test_support.h has a trivalo::calls::watch of the same form, which argument-dependent
// lookup also finds for futures of calls types: a test that includes both calls testing::watch.
template<class T>
std::shared_ptr<FutureOutcome<T>> watch(const async::Future<T>& future) {
    auto outcome = std::make_shared<FutureOutcome<T>>();
    auto onError = [outcome](std::exception_ptr error) {
        outcome->done = true;
        outcome->error = error;
    };
    if constexpr (std::is_void_v<T>) {
        future.then([outcome] { outcome->done = outcome->value = true; }, onError);
    } else {
        future.then(
            [outcome](const T& value) {
                outcome->done = true;
                outcome->value = value;
            },
            onError);
    }
    return outcome;
}

}  // namespace trivalo::calls::testing
