#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/call_signaling_outbound_bridge.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// The caller's last step of a voice/video switch: apply the callee's media answer as the remote
// description, but only while the server still calls for exactly the renegotiation it answers.
namespace trivalo::calls {

// All the step may do to the peer connection.
class CallMediaAnswerRemoteDescriptionPeer {
public:
    virtual ~CallMediaAnswerRemoteDescriptionPeer() = default;
    virtual async::Future<void> setRemoteDescription(CallSessionDescription description) = 0;
};

// The product's peer: straight to the call's engine.
class CallPeerMediaAnswerRemoteDescriptionPeerAdapter final : public CallMediaAnswerRemoteDescriptionPeer {
public:
    explicit CallPeerMediaAnswerRemoteDescriptionPeerAdapter(CallPeerMediaAnswerRemoteDescriptionPeer peer)
        : _peer(std::move(peer)) {}

    async::Future<void> setRemoteDescription(CallSessionDescription description) override;

private:
    CallPeerMediaAnswerRemoteDescriptionPeer _peer;
};

enum class CallMediaAnswerRemoteDescriptionDisposition { applied, notMediaAnswer, stale, conflict, notReady, duplicate, busy };
QString toName(CallMediaAnswerRemoteDescriptionDisposition disposition);

// What the caller's completion evidence is built from.
struct CallMediaAnswerRemoteDescriptionApplied {
    CallMediaRemoteDescriptionIdentity identity;
    std::int64_t callRevision = 0;
    QString answerEventId;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;

    friend bool operator==(const CallMediaAnswerRemoteDescriptionApplied&,
                           const CallMediaAnswerRemoteDescriptionApplied&) = default;
};

struct CallMediaAnswerRemoteDescriptionResult {
    CallMediaAnswerRemoteDescriptionDisposition disposition = CallMediaAnswerRemoteDescriptionDisposition::stale;
    // Both absent only for notMediaAnswer.
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> answerEventId;
    // Present only for applied.
    std::optional<CallMediaAnswerRemoteDescriptionApplied> applied;

    friend bool operator==(const CallMediaAnswerRemoteDescriptionResult&,
                           const CallMediaAnswerRemoteDescriptionResult&) = default;
};

namespace detail {
struct AcceptedMediaAnswer;
}

// Create with std::make_shared. Refusals are results; the future fails only with the peer's error,
// and only while the answer is still current.
class CallMediaAnswerRemoteDescriptionCoordinator
    : public std::enable_shared_from_this<CallMediaAnswerRemoteDescriptionCoordinator> {
public:
    static std::shared_ptr<CallMediaAnswerRemoteDescriptionCoordinator> create(
        CallMediaNegotiationContextReaders readers, std::shared_ptr<CallMediaAnswerRemoteDescriptionPeer> peer);

    CallMediaAnswerRemoteDescriptionCoordinator(CallMediaNegotiationContextReaders readers,
                                                std::shared_ptr<CallMediaAnswerRemoteDescriptionPeer> peer);

    // `isCurrent` answers whether the caller may still apply an answer (the caller runtime's hold on
    // the renegotiation); it is asked at every check, before anything else but disposal.
    async::Future<CallMediaAnswerRemoteDescriptionResult> apply(const CallSignalEvent& event,
                                                                std::function<bool()> isCurrent);
    // Forgets every answer seen and empties the flight; a running application ends stale at its
    // next check.
    void dispose();

    bool isDisposed() const { return _disposed; }

private:
    using Result = CallMediaAnswerRemoteDescriptionResult;
    using Slot = CallMediaNegotiationFlightSlot<CallMediaRemoteDescriptionIdentity, Result>;

    static QCoro::Task<Result> run(std::shared_ptr<CallMediaAnswerRemoteDescriptionCoordinator> self,
                                   std::shared_ptr<const detail::AcceptedMediaAnswer> answer, std::int64_t readyToken);
    bool isAuthorised(const detail::AcceptedMediaAnswer& answer) const;
    bool isOperationCurrent(const detail::AcceptedMediaAnswer& answer, std::int64_t readyToken) const;

    CallMediaNegotiationContextReaders _readers;
    std::shared_ptr<CallMediaAnswerRemoteDescriptionPeer> _peer;
    std::map<CallMediaRemoteDescriptionIdentity, QString> _answerEventIds;
    std::map<CallMediaRemoteDescriptionIdentity, QString> _answerSdps;
    std::set<CallMediaRemoteDescriptionIdentity> _done;
    CallMediaHighestRevisionGuard _highest;
    Slot _flight;
    bool _disposed = false;
};

}  // namespace trivalo::calls
