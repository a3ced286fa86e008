#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The callee's last step of a voice/video switch: the applied local answer goes back to the caller
// as a media answer under an event id this device chose, and counts as sent only when the server
// echoes that id. The id names the answer for the rest of the switch (evidence, the report of the
// applied mode), so one renegotiation keeps it for the coordinator's life and a repeated send is
// recognisable as a repeat.
namespace trivalo::calls {

class CallPeerMediaAnswerSender;

class CallMediaAnswerSender {
public:
    virtual ~CallMediaAnswerSender() = default;
    // Answers the acknowledged event id.
    virtual async::Future<QString> sendMediaAnswer(QString callId, CallSessionDescription answer, QString eventId,
                                                   std::int64_t mediaRevision, std::int64_t peerGeneration) = 0;
};

// Over the call's outbound bridge: bound to the peer generation, projected for trickle ICE, sent.
class CallPeerMediaAnswerSenderAdapter final : public CallMediaAnswerSender {
public:
    explicit CallPeerMediaAnswerSenderAdapter(std::shared_ptr<CallPeerMediaAnswerSender> sender)
        : _sender(std::move(sender)) {}

    async::Future<QString> sendMediaAnswer(QString callId, CallSessionDescription answer, QString eventId,
                                           std::int64_t mediaRevision, std::int64_t peerGeneration) override;

private:
    std::shared_ptr<CallPeerMediaAnswerSender> _sender;
};

enum class CallMediaAnswerSignalingDisposition { sent, noLocalAnswer, stale, conflict, notReady, duplicate, busy };
QString toName(CallMediaAnswerSignalingDisposition disposition);

// `identity` is none only for `noLocalAnswer`. `answerEventId` is set for `sent`, `duplicate`,
// a `busy` whose identity already has an id, and a `stale` that ended a send after the id was
// chosen.
struct CallMediaAnswerSignalingResult {
    CallMediaAnswerSignalingDisposition disposition = CallMediaAnswerSignalingDisposition::noLocalAnswer;
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> answerEventId;

    friend bool operator==(const CallMediaAnswerSignalingResult&, const CallMediaAnswerSignalingResult&) = default;
};

// The generator gave no valid event id, or the acknowledgement echoed another one.
class CallMediaAnswerSignalingStateError : public Exception {
public:
    using Exception::Exception;
};

namespace detail {
struct CallMediaAnswerSignalingMemory;
}

// One per call, on the callee's side; one transmission at a time.
class CallMediaAnswerSignalingCoordinator : public std::enable_shared_from_this<CallMediaAnswerSignalingCoordinator> {
public:
    // Without a generator, fresh version 4 UUIDs.
    CallMediaAnswerSignalingCoordinator(CallMediaNegotiationContextReaders readers,
                                        std::shared_ptr<CallMediaAnswerSender> sender,
                                        CallMediaEventIdGenerator generateEventId = {});
    ~CallMediaAnswerSignalingCoordinator();
    CallMediaAnswerSignalingCoordinator(const CallMediaAnswerSignalingCoordinator&) = delete;
    CallMediaAnswerSignalingCoordinator& operator=(const CallMediaAnswerSignalingCoordinator&) = delete;

    async::Future<CallMediaAnswerSignalingResult> send(const CallMediaAnswerNegotiationResult& answer);
    // Forgets everything; a running send ends stale at its next check.
    void dispose();

private:
    std::unique_ptr<detail::CallMediaAnswerSignalingMemory> _memory;
};

}  // namespace trivalo::calls
