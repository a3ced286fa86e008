#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

// The caller's first step of a renegotiation: a connection that started as a voice call gets a
// video transceiver (without a sender) before the offer is created, so that the offer can carry
// video. Everything else passes unchanged.
namespace trivalo::calls {

class CallPeerConnectionMediaPreOfferPeer;
class CallPeerConnectionSenderReference;
class CallPeerConnectionTransceiverReference;

// All the step may touch of the peer connection.
class CallMediaNegotiationPreOfferPeer {
public:
    virtual ~CallMediaNegotiationPreOfferPeer();

    virtual std::shared_ptr<CallPeerConnectionSenderReference> currentVideoSender() const = 0;
    virtual std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const = 0;
    virtual async::Future<void> prepareVideoTransceiverCapability() = 0;
};

// Over the engine's own pre-offer view.
class CallPeerConnectionPreOfferPeerAdapter final : public CallMediaNegotiationPreOfferPeer {
public:
    explicit CallPeerConnectionPreOfferPeerAdapter(std::shared_ptr<CallPeerConnectionMediaPreOfferPeer> peer);

    std::shared_ptr<CallPeerConnectionSenderReference> currentVideoSender() const override;
    std::shared_ptr<CallPeerConnectionTransceiverReference> currentVideoTransceiver() const override;
    async::Future<void> prepareVideoTransceiverCapability() override;

private:
    std::shared_ptr<CallPeerConnectionMediaPreOfferPeer> _peer;
};

enum class CallMediaNegotiationPreOfferPreparationDisposition { prepared, stale, notReady, notCaller, duplicate };
QString toName(CallMediaNegotiationPreOfferPreparationDisposition disposition);

struct CallMediaNegotiationPreOfferPrepared {
    CallMediaNegotiationIntentIdentity identity;
    std::int64_t callRevision = 0;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;

    friend bool operator==(const CallMediaNegotiationPreOfferPrepared&,
                           const CallMediaNegotiationPreOfferPrepared&) = default;
};

struct CallMediaNegotiationPreOfferPreparationResult {
    CallMediaNegotiationPreOfferPreparationDisposition disposition =
        CallMediaNegotiationPreOfferPreparationDisposition::stale;
    CallMediaNegotiationIntentIdentity identity;
    // Present exactly for `prepared`.
    std::optional<CallMediaNegotiationPreOfferPrepared> prepared;

    friend bool operator==(const CallMediaNegotiationPreOfferPreparationResult&,
                           const CallMediaNegotiationPreOfferPreparationResult&) = default;
};

enum class CallMediaNegotiationPreOfferPreparationFailureKind { capabilityUnavailable, unexpectedVideoSender };
QString toName(CallMediaNegotiationPreOfferPreparationFailureKind kind);

class CallMediaNegotiationPreOfferPreparationFailure : public Exception {
public:
    CallMediaNegotiationPreOfferPreparationFailure(CallMediaNegotiationPreOfferPreparationFailureKind kind,
                                                   QString message)
        : Exception(std::move(message)), _kind(kind) {}

    CallMediaNegotiationPreOfferPreparationFailureKind kind() const { return _kind; }

private:
    CallMediaNegotiationPreOfferPreparationFailureKind _kind;
};

class CallMediaNegotiationPreOfferPreparationCoordinator
    : public std::enable_shared_from_this<CallMediaNegotiationPreOfferPreparationCoordinator> {
public:
    static std::shared_ptr<CallMediaNegotiationPreOfferPreparationCoordinator> create(
        CallMediaNegotiationContextReaders readers, CallMediaNegotiationPreOfferPeerReader readPreOfferPeer);

    CallMediaNegotiationPreOfferPreparationCoordinator(CallMediaNegotiationContextReaders readers,
                                                       CallMediaNegotiationPreOfferPeerReader readPreOfferPeer);

    // Refusals are results and always arrive after this returns; the future fails only with a
    // CallMediaNegotiationPreOfferPreparationFailure or the peer's own failure, and only while the
    // intent is still current.
    async::Future<CallMediaNegotiationPreOfferPreparationResult> prepare(const CallMediaNegotiationIntent& intent);

    // Forgets everything; a running preparation ends stale at its next check.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    using Flights = CallMediaNegotiationFlightMap<CallMediaNegotiationIntentIdentity,
                                                  CallMediaNegotiationPreOfferPreparationResult>;

    struct Admission {
        CallMediaNegotiationIntent intent;
        std::int64_t readyToken = 0;
        std::shared_ptr<CallMediaNegotiationPreOfferPeer> peer;
        bool structural = false;
    };

    bool isOperationCurrent(const Admission& admission) const;
    static QCoro::Task<CallMediaNegotiationPreOfferPreparationResult> run(
        std::shared_ptr<CallMediaNegotiationPreOfferPreparationCoordinator> self, Admission admission);

    CallMediaNegotiationContextReaders _readers;
    CallMediaNegotiationPreOfferPeerReader _readPreOfferPeer;
    bool _disposed = false;
    std::set<CallMediaNegotiationIntentIdentity> _done;
    CallMediaHighestRevisionGuard _highest;
    Flights _flights;
};

}  // namespace trivalo::calls
