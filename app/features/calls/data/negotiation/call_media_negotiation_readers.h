#pragma once

#include "features/calls/domain/direct_call_records.h"
#include "features/calls/domain/direct_call_state.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The only view the voice/video renegotiation has of the call, the peer generation, the signalling
// readiness and the peer handle. Every reader answers the value of this moment: whoever awaited
// something reads again instead of trusting an earlier answer.
namespace trivalo::calls {

class CallPeerHandleLifetimeToken;
class CallMediaNegotiationPreOfferPeer;
class CallMediaNegotiationPreAnswerPeer;

using CallMediaNegotiationStateReader = std::function<DirectCallState()>;
// 0 until the first peer generation is known.
using CallMediaNegotiationPeerGenerationReader = std::function<std::int64_t()>;
using CallMediaNegotiationCurrentUserIdReader = std::function<QString()>;
// None while subscriber readiness is not established for the current ownership epoch.
using CallMediaNegotiationReadyTokenReader = std::function<std::optional<std::int64_t>()>;
using CallMediaNegotiationReadyTokenCurrency = std::function<bool(std::int64_t)>;
// Null unless the engine is ready and not disposed.
using CallMediaNegotiationHandleTokenReader = std::function<std::shared_ptr<CallPeerHandleLifetimeToken>()>;

// Built once per call by the lifecycle and shared by every coordinator of its chain.
struct CallMediaNegotiationContextReaders {
    CallMediaNegotiationStateReader readState;
    CallMediaNegotiationPeerGenerationReader readPeerGeneration;
    CallMediaNegotiationCurrentUserIdReader readCurrentUserId;
    CallMediaNegotiationReadyTokenReader readReadyToken;
    CallMediaNegotiationReadyTokenCurrency isReadyTokenCurrent;
    CallMediaNegotiationHandleTokenReader readHandleToken;
};

// The caller chain's pre-offer peer; a replaced peer is a different pointer.
using CallMediaNegotiationPreOfferPeerReader = std::function<std::shared_ptr<CallMediaNegotiationPreOfferPeer>()>;
// The callee chain's pre-answer peer; a replaced peer is a different pointer.
using CallMediaNegotiationPreAnswerPeerReader =
    std::function<std::shared_ptr<CallMediaNegotiationPreAnswerPeer>()>;
// The kind the call's peer connection was first built for (voice or video).
using CallMediaNegotiationBootstrapGraphKindReader = std::function<DirectCallKind()>;

}  // namespace trivalo::calls
