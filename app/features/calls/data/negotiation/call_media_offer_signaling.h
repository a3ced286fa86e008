#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/data/negotiation/call_media_offer_creation.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

// The caller's third step of a voice/video switch: send the applied local offer to the callee as a
// media offer under an event id of our choosing. The offer counts as sent only when the server's
// acknowledgement echoes that id, and a renegotiation keeps its id for every later attempt, so
// the server recognises a repeat.
namespace trivalo::calls {

// All the step may do on the signalling: send one media offer and answer the acknowledged event id.
class CallMediaOfferSender {
public:
    virtual ~CallMediaOfferSender() = default;
    virtual async::Future<QString> sendMediaOffer(QString callId, CallSessionDescription description, QString eventId,
                                                  std::int64_t mediaRevision, std::int64_t peerGeneration) = 0;
};

// The product's sender: the call's outbound bridge, bound to the peer generation and projected for
// trickle ICE before it reaches the wire.
class CallPeerMediaOfferSenderAdapter final : public CallMediaOfferSender {
public:
    explicit CallPeerMediaOfferSenderAdapter(CallPeerMediaOfferSender sender) : _sender(std::move(sender)) {}

    async::Future<QString> sendMediaOffer(QString callId, CallSessionDescription description, QString eventId,
                                          std::int64_t mediaRevision, std::int64_t peerGeneration) override;

private:
    CallPeerMediaOfferSender _sender;
};

enum class CallMediaOfferSignalingDisposition { sent, noLocalOffer, stale, conflict, notReady, duplicate, busy };
QString toName(CallMediaOfferSignalingDisposition disposition);

struct CallMediaOfferSignalingResult {
    CallMediaOfferSignalingDisposition disposition = CallMediaOfferSignalingDisposition::stale;
    CallMediaNegotiationIntentIdentity identity;
    // For sent and duplicate, and for a stale that ended a send after its event id was chosen.
    std::optional<QString> eventId;

    friend bool operator==(const CallMediaOfferSignalingResult&, const CallMediaOfferSignalingResult&) = default;
};

// Create with std::make_shared. Refusals are results; the future fails only with the sender's
// error, "Media offer ACK eventId mismatch." or "Media offer eventId generator returned invalid
// UUID.", and only while the intent is still current.
class CallMediaOfferSignalingCoordinator : public std::enable_shared_from_this<CallMediaOfferSignalingCoordinator> {
public:
    static std::shared_ptr<CallMediaOfferSignalingCoordinator> create(
        CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaOfferSender> sender,
        CallMediaEventIdGenerator generateEventId = defaultMediaEventIdGenerator());

    CallMediaOfferSignalingCoordinator(CallMediaNegotiationContextReaders readers,
                                       std::shared_ptr<CallMediaOfferSender> sender,
                                       CallMediaEventIdGenerator generateEventId = defaultMediaEventIdGenerator());

    async::Future<CallMediaOfferSignalingResult> send(const CallMediaNegotiationExecutionResult& executionResult);
    // Forgets every offer, event id and sent identity; a running send ends stale at its next check.
    // Every later request answers noLocalOffer.
    void dispose();

    bool isDisposed() const { return _disposed; }

private:
    using Result = CallMediaOfferSignalingResult;
    using Slot = CallMediaNegotiationFlightSlot<CallMediaNegotiationIntentIdentity, Result>;
    struct Transmission;

    static QCoro::Task<Result> transmit(std::shared_ptr<CallMediaOfferSignalingCoordinator> self,
                                        std::shared_ptr<Transmission> transmission);
    bool isAuthorised(const CallMediaNegotiationIntent& intent) const;
    bool isTransmissionCurrent(const CallMediaNegotiationIntent& intent, std::int64_t readyToken) const;

    CallMediaNegotiationContextReaders _readers;
    std::shared_ptr<CallMediaOfferSender> _sender;
    CallMediaEventIdGenerator _generateEventId;
    std::map<CallMediaNegotiationIntentIdentity, QString> _eventIds;
    std::map<CallMediaNegotiationIntentIdentity, CallMediaNegotiationLocalOffer> _localOffers;
    std::set<CallMediaNegotiationIntentIdentity> _done;
    CallMediaHighestRevisionGuard _highest;
    Slot _flight;
    bool _disposed = false;
};

}  // namespace trivalo::calls
