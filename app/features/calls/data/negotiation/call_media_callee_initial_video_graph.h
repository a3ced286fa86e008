#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"

#include <QString>

#include <cstdint>
#include <memory>

// How the callee proves that its side of the peer connection can answer a switch to video. A
// connection built for a video call already has its initial video sender: the callee must answer
// with exactly that sender (the initial video graph). A connection built for a voice call gets its
// video transceiver from the caller's offer, as an incoming video binding. Each way leaves its own
// preparation evidence, which the completion evidence carries and the eligibility and the physical
// application test again before they act.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallPeerHandleLifetimeToken;
class CallPeerVideoMediaBinding;

// The initial video sender of a connection built for a video call, as captured from the engine. It
// never changes; it only stops being current. It reads the engine again on every test and never
// keeps the engine alive.
class CallMediaCalleeInitialVideoGraph {
public:
    // The engine's initial video graph now, or null: the engine must be ready under a live handle
    // token, its sender selection must be ready with a valid capability of that token whose owner is
    // the initial video sender outside every binding, the engine must have no video media binding,
    // and the graph must be ready for preparation.
    static std::shared_ptr<const CallMediaCalleeInitialVideoGraph> tryCapture(
        const std::shared_ptr<CallPeerConnectionEngine>& engine);

    CallMediaCalleeInitialVideoGraph(const CallMediaCalleeInitialVideoGraph&) = delete;
    CallMediaCalleeInitialVideoGraph& operator=(const CallMediaCalleeInitialVideoGraph&) = delete;

    // The handle and the exact sender are still the ones captured, and no binding appeared.
    bool isCurrent() const;
    // Current, and the sender sits between changes (attached or detached).
    bool isReadyForPreparation() const;
    // The very same handle token and the very same sender identity.
    bool matches(const CallMediaCalleeInitialVideoGraph& other) const;

    std::shared_ptr<CallPeerConnectionEngine> engine() const { return _engine.lock(); }
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken() const { return _handleToken; }
    const CallPeerLocalVideoSenderMutationIdentityPtr& senderIdentity() const { return _senderIdentity; }
    // Completes when the sender's owner is disposed (the capability is then gone for good).
    const async::Future<void>& invalidated() const { return _invalidated; }

private:
    CallMediaCalleeInitialVideoGraph(std::weak_ptr<CallPeerConnectionEngine> engine,
                                     std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
                                     CallPeerLocalVideoSenderMutationIdentityPtr senderIdentity,
                                     async::Future<void> invalidated);

    std::weak_ptr<CallPeerConnectionEngine> _engine;
    std::shared_ptr<CallPeerHandleLifetimeToken> _handleToken;
    CallPeerLocalVideoSenderMutationIdentityPtr _senderIdentity;
    async::Future<void> _invalidated;
};

using CallMediaCalleeInitialVideoGraphPtr = std::shared_ptr<const CallMediaCalleeInitialVideoGraph>;

enum class CallMediaCalleeVideoPreparationOrigin { initialVideoGraph, ordinaryIncomingBinding };
QString toName(CallMediaCalleeVideoPreparationOrigin origin);

// What both kinds of callee video preparation evidence state: which offer of which renegotiation
// was prepared, on which peer handle.
class CallMediaCalleeVideoPreparationEvidence {
public:
    virtual ~CallMediaCalleeVideoPreparationEvidence();
    CallMediaCalleeVideoPreparationEvidence(const CallMediaCalleeVideoPreparationEvidence&) = delete;
    CallMediaCalleeVideoPreparationEvidence& operator=(const CallMediaCalleeVideoPreparationEvidence&) = delete;

    virtual CallMediaCalleeVideoPreparationOrigin origin() const = 0;

    const CallMediaRemoteDescriptionIdentity& identity() const { return _identity; }
    std::int64_t callRevision() const { return _callRevision; }
    const QString& offerEventId() const { return _offerEventId; }
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken() const { return _handleToken; }

    // Equal identity, call revision and offer event id, the very same handle token, and that token
    // still alive.
    bool matchesOperation(const CallMediaRemoteDescriptionIdentity& identity, std::int64_t callRevision,
                          const QString& offerEventId,
                          const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken) const;

protected:
    CallMediaCalleeVideoPreparationEvidence(CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision,
                                            QString offerEventId,
                                            std::shared_ptr<CallPeerHandleLifetimeToken> handleToken);

private:
    CallMediaRemoteDescriptionIdentity _identity;
    std::int64_t _callRevision;
    QString _offerEventId;
    std::shared_ptr<CallPeerHandleLifetimeToken> _handleToken;
};

using CallMediaCalleeVideoPreparationEvidencePtr = std::shared_ptr<const CallMediaCalleeVideoPreparationEvidence>;

// The callee answers with the initial video graph; the evidence's handle token is the graph's.
class CallMediaCalleeInitialVideoGraphPreparationEvidence final : public CallMediaCalleeVideoPreparationEvidence {
public:
    // Null unless the operation's fields are valid (the call id a backend object id, the call
    // revision and peer generation in 0..2^53-1, the media revision in 1..2^53-1, the offer event id
    // a UUID) and the graph is ready for preparation.
    static std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence> tryCreate(
        std::int64_t callRevision, const CallMediaCalleeInitialVideoGraphPtr& graph,
        const CallMediaRemoteDescriptionIdentity& identity, const QString& offerEventId);

    CallMediaCalleeVideoPreparationOrigin origin() const override {
        return CallMediaCalleeVideoPreparationOrigin::initialVideoGraph;
    }
    const CallMediaCalleeInitialVideoGraphPtr& graph() const { return _graph; }
    // The graph's currency.
    bool isCurrent() const;
    // The same handle token and the same sender identity as `graph`.
    bool matchesGraph(const CallMediaCalleeInitialVideoGraph& graph) const;

private:
    CallMediaCalleeInitialVideoGraphPreparationEvidence(CallMediaRemoteDescriptionIdentity identity,
                                                        std::int64_t callRevision, QString offerEventId,
                                                        CallMediaCalleeInitialVideoGraphPtr graph);

    CallMediaCalleeInitialVideoGraphPtr _graph;
};

using CallMediaCalleeInitialVideoGraphPreparationEvidencePtr =
    std::shared_ptr<const CallMediaCalleeInitialVideoGraphPreparationEvidence>;

// The callee answers with the incoming video binding that the caller's offer created; the
// evidence's handle token is the one of the run that produced it.
class CallMediaCalleeOrdinaryVideoPreparationEvidence final : public CallMediaCalleeVideoPreparationEvidence {
public:
    // Null unless the operation's fields are valid, the token is alive, and the observed binding is
    // the very binding the engine reports now, came from the caller's remote track, holds a valid
    // remote media reference and is set to send and receive.
    static std::shared_ptr<const CallMediaCalleeOrdinaryVideoPreparationEvidence> tryCreate(
        const std::shared_ptr<CallPeerVideoMediaBinding>& observedBinding, std::int64_t callRevision,
        const std::shared_ptr<CallPeerVideoMediaBinding>& currentBinding,
        const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken,
        const CallMediaRemoteDescriptionIdentity& identity, const QString& offerEventId);

    CallMediaCalleeVideoPreparationOrigin origin() const override {
        return CallMediaCalleeVideoPreparationOrigin::ordinaryIncomingBinding;
    }

private:
    CallMediaCalleeOrdinaryVideoPreparationEvidence(CallMediaRemoteDescriptionIdentity identity,
                                                    std::int64_t callRevision, QString offerEventId,
                                                    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken);
};

using CallMediaCalleeOrdinaryVideoPreparationEvidencePtr =
    std::shared_ptr<const CallMediaCalleeOrdinaryVideoPreparationEvidence>;

namespace detail {

// The operation fields both evidence factories demand: the call id a backend object id, the call
// revision and peer generation in 0..2^53-1, the media revision in 1..2^53-1, the offer event id a
// UUID.
bool isValidCalleeVideoPreparationOperation(const CallMediaRemoteDescriptionIdentity& identity,
                                            std::int64_t callRevision, const QString& offerEventId);

// What the callee runtime saw of the incoming video binding it armed: the binding that arrived, or
// a failure (arming failed, or the expected binding failed).
class CallMediaCalleeVideoBindingObservation {
public:
    static CallMediaCalleeVideoBindingObservation available(std::shared_ptr<CallPeerVideoMediaBinding> binding);
    static CallMediaCalleeVideoBindingObservation failed();

    bool isAvailable() const { return _available; }
    bool isFailed() const { return !_available; }
    // Null when failed.
    const std::shared_ptr<CallPeerVideoMediaBinding>& binding() const { return _binding; }

private:
    CallMediaCalleeVideoBindingObservation(bool available, std::shared_ptr<CallPeerVideoMediaBinding> binding)
        : _available(available), _binding(std::move(binding)) {}

    bool _available;
    std::shared_ptr<CallPeerVideoMediaBinding> _binding;
};

}  // namespace detail

}  // namespace trivalo::calls
