#pragma once

#include "core/async/completer.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"

#include <QString>

#include <memory>
#include <optional>

// The callee's third step of a voice/video switch: the local answer to the applied media offer,
// created and applied on the running peer connection exactly as the engine produced it.
namespace trivalo::calls {

class CallPeerConnectionEngine;

class CallMediaAnswerNegotiationPeer {
public:
    virtual ~CallMediaAnswerNegotiationPeer() = default;
    virtual async::Future<CallSessionDescription> createAnswer() = 0;
    virtual async::Future<void> setLocalDescription(CallSessionDescription description) = 0;
};

// The engine runs one operation at a time; a second one fails at once as busy.
class CallPeerMediaAnswerNegotiationPeer final : public CallMediaAnswerNegotiationPeer {
public:
    explicit CallPeerMediaAnswerNegotiationPeer(std::shared_ptr<CallPeerConnectionEngine> engine)
        : _engine(std::move(engine)) {}

    async::Future<CallSessionDescription> createAnswer() override;
    async::Future<void> setLocalDescription(CallSessionDescription description) override;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

enum class CallMediaAnswerNegotiationDisposition {
    localAnswerApplied,
    noRemoteDescription,
    stale,
    conflict,
    notReady,
    duplicate,
    busy,
};
QString toName(CallMediaAnswerNegotiationDisposition disposition);

// The answer and the very applied offer record it answers.
struct CallMediaNegotiationLocalAnswer {
    std::shared_ptr<const CallMediaRemoteDescriptionApplied> remoteDescription;
    CallSessionDescription description{CallSessionDescriptionType::answer, QString()};
};

// `identity` and `offerEventId` are none only for `noRemoteDescription`.
struct CallMediaAnswerNegotiationResult {
    CallMediaAnswerNegotiationDisposition disposition = CallMediaAnswerNegotiationDisposition::noRemoteDescription;
    std::optional<CallMediaRemoteDescriptionIdentity> identity;
    std::optional<QString> offerEventId;
    std::optional<CallMediaNegotiationLocalAnswer> localAnswer;
};

// The engine's answer was not an answer; fails the execution while the offer is current.
class CallMediaAnswerNegotiationStateError : public Exception {
public:
    using Exception::Exception;
};

namespace detail {
struct CallMediaAnswerNegotiationMemory;
}

// One per call, on the callee's side; one execution at a time. An identity counts as answered
// only once its answer was applied, so a failed or stale execution can be repeated.
class CallMediaAnswerNegotiationExecutor : public std::enable_shared_from_this<CallMediaAnswerNegotiationExecutor> {
public:
    CallMediaAnswerNegotiationExecutor(CallMediaNegotiationContextReaders readers,
                                       std::shared_ptr<CallMediaAnswerNegotiationPeer> peer);
    ~CallMediaAnswerNegotiationExecutor();
    CallMediaAnswerNegotiationExecutor(const CallMediaAnswerNegotiationExecutor&) = delete;
    CallMediaAnswerNegotiationExecutor& operator=(const CallMediaAnswerNegotiationExecutor&) = delete;

    // Takes the same remote description result that was given to the pre-answer step.
    async::Future<CallMediaAnswerNegotiationResult> execute(const CallMediaRemoteDescriptionResult& remoteDescription);
    // Forgets everything; a running execution ends stale at its next check.
    void dispose();

private:
    std::unique_ptr<detail::CallMediaAnswerNegotiationMemory> _memory;
};

}  // namespace trivalo::calls
