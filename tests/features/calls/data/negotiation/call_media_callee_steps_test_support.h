#pragma once

// What the callee's four renegotiation steps are tested with: a callee's world, the inbound media
// offer and the step results that feed the next step, and peers whose every call the test answers
// when it chooses.

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "negotiation_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace trivalo::calls::testing {

inline const QString offerEventId = QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f");
inline const QString otherOfferEventId = QStringLiteral("7a2b3c4d-5e6f-4a7b-9c8d-1e2f3a4b5c6d");
inline const QString offerSdp = QStringLiteral("v=0\r\no=caller 3 offer\r\n");
inline const QString answerSdp = QStringLiteral("v=0\r\no=callee 3 answer\r\n");

// The peer connection's own failure, as a step must pass it on.
class PeerFailure : public Exception {
public:
    PeerFailure() : Exception(QStringLiteral("peer failed")) {}
};

inline QString failureText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    return {};
}

// One asynchronous operation of a fake peer or sender: answered at once (with `value`, or with
// `failure` when one is set), or held until the test settles the oldest held call.
template<class T>
class ScriptedOperation {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool hold = false;
    std::exception_ptr failure;
    std::optional<Value> value;
    int calls = 0;

    async::Future<T> operator()() {
        ++calls;
        if (hold) {
            _held.emplace_back();
            return _held.back().future();
        }
        if (failure) return async::Future<T>::failed(failure);
        return ready();
    }

    int heldCount() const { return int(_held.size()); }

    void succeedHeld() {
        auto completer = takeHeld();
        if constexpr (std::is_void_v<T>) {
            completer.complete();
        } else {
            completer.complete(*value);
        }
    }
    void failHeld(std::exception_ptr error = std::make_exception_ptr(PeerFailure())) {
        takeHeld().completeError(error);
    }
    // Leaves nothing suspended at the end of a test.
    void settleAll() {
        while (!_held.empty()) failHeld();
    }

private:
    async::Future<T> ready() const {
        if constexpr (std::is_void_v<T>) {
            return async::Future<T>::ready();
        } else {
            return async::Future<T>::ready(*value);
        }
    }
    async::Completer<T> takeHeld() {
        EXPECT_FALSE(_held.empty()) << "no held call";
        auto completer = _held.front();
        _held.pop_front();
        return completer;
    }

    std::deque<async::Completer<T>> _held;
};

// A callee's device: the accepted call at revision 4 switching to video at media revision 3, peer
// generation 1, ready token 11.
inline FakeNegotiationWorld calleeWorld(DirectCallMediaMode mode = DirectCallMediaMode::video) {
    FakeNegotiationWorld world;
    world.state = acceptedSwitchState(3, mode, 4);
    world.currentUserId = negotiationCalleeId;
    return world;
}

// The caller's media offer for what the world asks now.
inline CallSignalEvent mediaOfferFor(const FakeNegotiationWorld& world, const QString& eventId = offerEventId,
                                     const QString& sdp = offerSdp) {
    return CallSignalEvent{eventId, world.state.call->callId, world.state.call->revision,
                           CallOfferSignal(world.peerGeneration, world.state.media->mediaRevision, sdp)};
}

// The first step's applied result for what the world asks now.
inline CallMediaRemoteDescriptionResult appliedOfferFor(const FakeNegotiationWorld& world,
                                                        const QString& eventId = offerEventId,
                                                        const QString& sdp = offerSdp) {
    auto applied = std::make_shared<const CallMediaRemoteDescriptionApplied>(CallMediaRemoteDescriptionApplied{
        world.remoteDescriptionIdentity(), world.state.call->revision, eventId, world.state.media->mediaMode,
        CallSessionDescription(CallSessionDescriptionType::offer, sdp)});
    return CallMediaRemoteDescriptionResult{CallMediaRemoteDescriptionDisposition::applied, applied->identity,
                                            applied->eventId, applied};
}

// The third step's result answering `remote` with `sdp`.
inline CallMediaAnswerNegotiationResult localAnswerFor(const CallMediaRemoteDescriptionResult& remote,
                                                       const QString& sdp = answerSdp) {
    return CallMediaAnswerNegotiationResult{
        CallMediaAnswerNegotiationDisposition::localAnswerApplied, remote.identity, remote.eventId,
        CallMediaNegotiationLocalAnswer{remote.applied, CallSessionDescription(CallSessionDescriptionType::answer, sdp)}};
}

// Ways the world moves on while a step waits; each makes the waiting step's work stale.
struct WorldMove {
    const char* name;
    void (*apply)(FakeNegotiationWorld&);
};

inline const WorldMove worldMovesThatRetireAStep[] = {
    {"the call ends", [](FakeNegotiationWorld& w) { w.state = endedCall(w.state); }},
    {"the peer generation moves on", [](FakeNegotiationWorld& w) { w.peerGeneration += 1; }},
    {"readiness moves to a new epoch", [](FakeNegotiationWorld& w) { w.renewReadyToken(); }},
    {"the switch is applied meanwhile", [](FakeNegotiationWorld& w) { w.state = appliedSwitch(w.state); }},
    {"the call's revision moves on", [](FakeNegotiationWorld& w) { w.state.call->revision += 1; }},
};

}  // namespace trivalo::calls::testing
