#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

// The caller's second step of a voice/video switch: create a new offer on the running peer
// connection and apply it locally, once per renegotiation and one renegotiation at a time.
namespace trivalo::calls {

class CallPeerConnectionEngine;

// All the step may do to the peer connection.
class CallMediaNegotiationPeer {
public:
    virtual ~CallMediaNegotiationPeer() = default;
    virtual async::Future<CallSessionDescription> createOffer() = 0;
    virtual async::Future<void> setLocalDescription(CallSessionDescription description) = 0;
};

// The product's peer: the engine, which runs one WebRTC operation at a time.
class CallPeerConnectionMediaNegotiationPeer final : public CallMediaNegotiationPeer {
public:
    explicit CallPeerConnectionMediaNegotiationPeer(std::shared_ptr<CallPeerConnectionEngine> engine);

    async::Future<CallSessionDescription> createOffer() override;
    async::Future<void> setLocalDescription(CallSessionDescription description) override;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

enum class CallMediaNegotiationExecutionDisposition {
    localOfferApplied,
    waitingForRemoteOffer,
    stale,
    notReady,
    duplicate,
    busy,
};
QString toName(CallMediaNegotiationExecutionDisposition disposition);

// The offer as it was applied locally, with the intent it was made for.
struct CallMediaNegotiationLocalOffer {
    CallMediaNegotiationIntent intent;
    CallSessionDescription description;

    friend bool operator==(const CallMediaNegotiationLocalOffer&, const CallMediaNegotiationLocalOffer&) = default;
};

struct CallMediaNegotiationExecutionResult {
    CallMediaNegotiationExecutionDisposition disposition = CallMediaNegotiationExecutionDisposition::stale;
    CallMediaNegotiationIntentIdentity identity;
    // Present only for localOfferApplied.
    std::optional<CallMediaNegotiationLocalOffer> localOffer;

    friend bool operator==(const CallMediaNegotiationExecutionResult&,
                           const CallMediaNegotiationExecutionResult&) = default;
};

// Create with std::make_shared. Refusals are results; the future fails only with the peer's error
// or "Media renegotiation produced a non-offer SDP.", and only while the intent is still current.
class CallMediaNegotiationExecutor : public std::enable_shared_from_this<CallMediaNegotiationExecutor> {
public:
    static std::shared_ptr<CallMediaNegotiationExecutor> create(CallMediaNegotiationContextReaders readers,
                                                                std::shared_ptr<CallMediaNegotiationPeer> peer);

    CallMediaNegotiationExecutor(CallMediaNegotiationContextReaders readers,
                                 std::shared_ptr<CallMediaNegotiationPeer> peer);

    async::Future<CallMediaNegotiationExecutionResult> execute(const CallMediaNegotiationIntent& intent);
    // Every later request answers stale and a running execution ends stale at its next check. What
    // was admitted stays admitted: a disposed executor never runs an identity a second time.
    void dispose();

    bool isDisposed() const { return _disposed; }

private:
    using Result = CallMediaNegotiationExecutionResult;
    using Slot = CallMediaNegotiationFlightSlot<CallMediaNegotiationIntentIdentity, Result>;

    static QCoro::Task<Result> run(std::shared_ptr<CallMediaNegotiationExecutor> self,
                                   CallMediaNegotiationIntent intent, std::int64_t readyToken);
    bool isAuthorised(const CallMediaNegotiationIntent& intent) const;
    bool isOperationCurrent(const CallMediaNegotiationIntent& intent, std::int64_t readyToken) const;
    static async::Future<Result> refuse(const CallMediaNegotiationIntent& intent,
                                        CallMediaNegotiationExecutionDisposition disposition);

    CallMediaNegotiationContextReaders _readers;
    std::shared_ptr<CallMediaNegotiationPeer> _peer;
    std::set<CallMediaNegotiationIntentIdentity> _done;
    CallMediaHighestRevisionGuard _highest;
    Slot _flight;
    bool _disposed = false;
};

}  // namespace trivalo::calls
