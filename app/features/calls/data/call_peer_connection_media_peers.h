#pragma once

#include "core/async/completer.h"
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"

#include <memory>

// The narrow views through which the voice/video switching reaches the peer connection engine
// before it sends a media offer or a media answer: only the video sender, transceiver and binding
// operations it needs, nothing that could disturb the ordinary negotiation.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallPeerConnectionSenderReference;
class CallPeerConnectionTransceiverReference;
class CallPeerVideoMediaBinding;

class CallPeerConnectionMediaPreOfferPeer {
public:
    explicit CallPeerConnectionMediaPreOfferPeer(std::shared_ptr<CallPeerConnectionEngine> engine)
        : _engine(std::move(engine)) {}

    std::shared_ptr<CallPeerConnectionSenderReference> currentVideoSender() const;
    std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const;
    async::Future<void> prepareVideoTransceiverCapability() const;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

class CallPeerConnectionMediaPreAnswerPeer final : public CallMediaNegotiationPreAnswerPeer {
public:
    explicit CallPeerConnectionMediaPreAnswerPeer(std::shared_ptr<CallPeerConnectionEngine> engine)
        : _engine(std::move(engine)) {}

    std::shared_ptr<CallPeerVideoMediaBinding> currentVideoMediaBinding() const override;
    std::shared_ptr<const CallMediaCalleeInitialVideoGraph> currentInitialVideoGraph() const override;
    async::Future<std::shared_ptr<CallPeerVideoMediaBinding>> armIncomingVideoMediaBindingExpectation() const override;
    void invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() const override;
    std::shared_ptr<CallPeerConnectionEngine> engine() const override { return _engine; }

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

}  // namespace trivalo::calls
