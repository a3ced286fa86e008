/*
 * Passes each call on to the shared engine and stores no answers, so a getter shows the engine's
 * state at that moment and has to be called again after a wait. Peers built on the same engine see
 * each other's effects. Only the initial video graph takes another path: it is captured from the
 * engine on request.
 */
#include "features/calls/data/call_peer_connection_media_peers.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"

namespace trivalo::calls {

std::shared_ptr<CallPeerConnectionSenderReference> CallPeerConnectionMediaPreOfferPeer::currentVideoSender() const {
    return _engine->currentVideoSender();
}

std::shared_ptr<CallPeerConnectionTransceiverReference>
CallPeerConnectionMediaPreOfferPeer::currentVideoTransceiver() const {
    return _engine->currentVideoTransceiver();
}

// May be called again: the engine keeps a success and completes at once, while a failure can be
// retried.
async::Future<void> CallPeerConnectionMediaPreOfferPeer::prepareVideoTransceiverCapability() const {
    return _engine->prepareVideoTransceiverCapability();
}

std::shared_ptr<CallPeerVideoMediaBinding> CallPeerConnectionMediaPreAnswerPeer::currentVideoMediaBinding() const {
    return _engine->currentVideoMediaBinding();
}

std::shared_ptr<const CallMediaCalleeInitialVideoGraph> CallPeerConnectionMediaPreAnswerPeer::currentInitialVideoGraph()
    const {
    return CallMediaCalleeInitialVideoGraph::tryCapture(_engine);
}

async::Future<std::shared_ptr<CallPeerVideoMediaBinding>>
CallPeerConnectionMediaPreAnswerPeer::armIncomingVideoMediaBindingExpectation() const {
    return _engine->armIncomingVideoMediaBindingExpectation();
}

void CallPeerConnectionMediaPreAnswerPeer::invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() const {
    _engine->invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
}

}  // namespace trivalo::calls
