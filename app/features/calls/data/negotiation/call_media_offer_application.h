#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The callee's first step of a voice/video switch: the caller's media offer, once the server's
// state calls for exactly that renegotiation, becomes the remote description of the running peer
// connection. Everything the callee does afterwards answers the record this step produces.
namespace trivalo::calls {

class CallPeerConnectionEngine;

// What the step needs of the peer connection: nothing but the remote description.
class CallMediaRemoteDescriptionPeer {
public:
    virtual ~CallMediaRemoteDescriptionPeer() = default;
    virtual async::Future<void> setRemoteDescription(CallSessionDescription description) = 0;
};

class CallPeerMediaRemoteDescriptionPeer final : public CallMediaRemoteDescriptionPeer {
public:
    explicit CallPeerMediaRemoteDescriptionPeer(std::shared_ptr<CallPeerConnectionEngine> engine)
        : _engine(std::move(engine)) {}

    async::Future<void> setRemoteDescription(CallSessionDescription description) override;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

enum class CallMediaRemoteDescriptionDisposition { applied, notMediaOffer, stale, conflict, notReady, duplicate, busy };
QString toName(CallMediaRemoteDescriptionDisposition disposition);

// The offer as it was applied, with what the server's state said of it at that moment.
struct CallMediaRemoteDescriptionApplied {
    CallMediaRemoteDescriptionIdentity identity;
    std::int64_t callRevision = 0;
    QString eventId;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    CallSessionDescription description{CallSessionDescriptionType::offer, QString()};

    friend bool operator==(const CallMediaRemoteDescriptionApplied&, const CallMediaRemoteDescriptionApplied&) = default;
};

// `identity` and `eventId` are none only for `notMediaOffer`; `applied` is set only for `applied`.
// The applied record is shared so that the later steps can tell the very record they were given.
struct CallMediaRemoteDescriptionResult {
    CallMediaRemoteDescriptionDisposition disposition = CallMediaRemoteDescriptionDisposition::notMediaOffer;
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> eventId;
    std::shared_ptr<const CallMediaRemoteDescriptionApplied> applied;
};

// The later callee steps take a result only when it is an applied offer that speaks of itself:
// disposition applied, a record with the result's identity and event id, and an offer with an SDP.
bool isAppliedMediaOffer(const CallMediaRemoteDescriptionResult& result);

class CallMediaHighestRevisionGuard;

// Whether the server still calls for a callee step on this applied offer: the shared authority
// check with the offer's identity, call revision and mode, and the callee's role.
bool isAppliedMediaOfferAuthorised(const CallMediaNegotiationContextReaders& readers,
                                   const CallMediaRemoteDescriptionApplied& applied);
// What a callee step on this applied offer re-checks after every wait: still authorised, the
// readiness token it was admitted under still current, and no newer revision of its call and
// peer generation seen since.
bool isAppliedMediaOfferStepCurrent(const CallMediaNegotiationContextReaders& readers,
                                    const CallMediaRemoteDescriptionApplied& applied, std::int64_t readyToken,
                                    const CallMediaHighestRevisionGuard& highest);

namespace detail {
struct CallMediaRemoteDescriptionMemory;
}

// One per call, on the callee's side. One application at a time; the same event delivered again
// while it runs shares its result. Refusals are dispositions; the future fails only with the
// engine's error, and only while the offer is still the current one.
class CallMediaRemoteDescriptionCoordinator
    : public std::enable_shared_from_this<CallMediaRemoteDescriptionCoordinator> {
public:
    CallMediaRemoteDescriptionCoordinator(CallMediaNegotiationContextReaders readers,
                                          std::shared_ptr<CallMediaRemoteDescriptionPeer> peer);
    ~CallMediaRemoteDescriptionCoordinator();
    CallMediaRemoteDescriptionCoordinator(const CallMediaRemoteDescriptionCoordinator&) = delete;
    CallMediaRemoteDescriptionCoordinator& operator=(const CallMediaRemoteDescriptionCoordinator&) = delete;

    async::Future<CallMediaRemoteDescriptionResult> apply(const CallSignalEvent& event);
    // Forgets everything; a running application ends stale at its next check.
    void dispose();

private:
    std::unique_ptr<detail::CallMediaRemoteDescriptionMemory> _memory;
};

}  // namespace trivalo::calls
