#pragma once

#include "core/async/completer.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The callee's second step of a voice/video switch, between the applied offer and the local
// answer: it makes the callee's side able to answer the target mode. On a connection built for
// voice, a switch to video needs the incoming video transceiver to send too, or the answer would
// never carry the callee's camera; on a connection built for video, the initial video sender must
// still be the one the run captured; a switch to voice changes nothing here.
namespace trivalo::calls {

class CallMediaCalleeInitialVideoGraph;
class CallMediaCalleeInitialVideoGraphPreparationEvidence;
class CallPeerConnectionEngine;
class CallPeerVideoMediaBinding;

// What the callee's chain needs of the peer connection before it answers.
class CallMediaNegotiationPreAnswerPeer {
public:
    virtual ~CallMediaNegotiationPreAnswerPeer() = default;

    virtual std::shared_ptr<CallPeerVideoMediaBinding> currentVideoMediaBinding() const = 0;
    // A fresh capture every time; none when the connection holds no initial video graph now.
    virtual std::shared_ptr<const CallMediaCalleeInitialVideoGraph> currentInitialVideoGraph() const = 0;
    // The binding the caller's incoming video track will create; refused unless the connection is
    // ready and voice-based.
    virtual async::Future<std::shared_ptr<CallPeerVideoMediaBinding>> armIncomingVideoMediaBindingExpectation() const = 0;
    virtual void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() const = 0;
    // The engine the peer stands on: a peer over another engine is another connection.
    virtual std::shared_ptr<CallPeerConnectionEngine> engine() const = 0;
};

enum class CallMediaNegotiationPreAnswerPreparationKind { none, ensureCalleeVideoSendDirection, existingInitialVideoGraph };
QString toName(CallMediaNegotiationPreAnswerPreparationKind kind);

enum class CallMediaNegotiationPreAnswerPreparationDisposition {
    prepared,
    noRemoteDescription,
    notCallee,
    stale,
    conflict,
    notReady,
    duplicate,
};
QString toName(CallMediaNegotiationPreAnswerPreparationDisposition disposition);

struct CallMediaNegotiationPreAnswerPrepared {
    CallMediaRemoteDescriptionIdentity identity;
    std::int64_t callRevision = 0;
    QString offerEventId;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    CallMediaNegotiationPreAnswerPreparationKind kind = CallMediaNegotiationPreAnswerPreparationKind::none;
    // Only for kind existingInitialVideoGraph.
    std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence> initialGraphEvidence;

    // Kind ensureCalleeVideoSendDirection for a video target, none for an audio one.
    static CallMediaNegotiationPreAnswerPrepared fromRemoteDescription(const CallMediaRemoteDescriptionApplied& applied);
    // Copies the evidence's identity, call revision and offer event id; target video.
    static CallMediaNegotiationPreAnswerPrepared initialGraph(
        std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence> evidence);

    friend bool operator==(const CallMediaNegotiationPreAnswerPrepared&,
                           const CallMediaNegotiationPreAnswerPrepared&) = default;
};

// `identity` and `offerEventId` are none only for `noRemoteDescription`.
struct CallMediaNegotiationPreAnswerPreparationResult {
    CallMediaNegotiationPreAnswerPreparationDisposition disposition =
        CallMediaNegotiationPreAnswerPreparationDisposition::noRemoteDescription;
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> offerEventId;
    std::optional<CallMediaNegotiationPreAnswerPrepared> prepared;
};

// What the callee runtime hands over beside the applied offer: the incoming binding it awaited on
// a voice-built connection, or the initial graph it captured on a video-built one.
struct CallMediaNegotiationPreAnswerPreparationOptions {
    std::shared_ptr<CallPeerVideoMediaBinding> videoBinding;
    std::shared_ptr<const CallMediaCalleeInitialVideoGraph> initialVideoGraph;
};

namespace detail {
struct CallMediaPreAnswerPreparationMemory;
}

// One per call, on the callee's side. Preparations of different identities may overlap; one
// identity has one preparation, shared by every caller. The work starts in a later microtask,
// never inside `prepare`.
class CallMediaNegotiationPreAnswerPreparationCoordinator
    : public std::enable_shared_from_this<CallMediaNegotiationPreAnswerPreparationCoordinator> {
public:
    CallMediaNegotiationPreAnswerPreparationCoordinator(CallMediaNegotiationContextReaders readers,
                                                        CallMediaNegotiationPreAnswerPeerReader readPreAnswerPeer,
                                                        CallMediaNegotiationBootstrapGraphKindReader readBootstrapGraphKind);
    ~CallMediaNegotiationPreAnswerPreparationCoordinator();
    CallMediaNegotiationPreAnswerPreparationCoordinator(const CallMediaNegotiationPreAnswerPreparationCoordinator&) = delete;
    CallMediaNegotiationPreAnswerPreparationCoordinator& operator=(
        const CallMediaNegotiationPreAnswerPreparationCoordinator&) = delete;

    async::Future<CallMediaNegotiationPreAnswerPreparationResult> prepare(
        const CallMediaRemoteDescriptionResult& remoteDescription,
        CallMediaNegotiationPreAnswerPreparationOptions options = {});
    void dispose();

private:
    std::unique_ptr<detail::CallMediaPreAnswerPreparationMemory> _memory;
};

}  // namespace trivalo::calls
