#pragma once

#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <QString>

#include <cstdint>
#include <memory>

// The proof that one complete, self-consistent offer/answer exchange happened for exactly one
// renegotiation on exactly one live peer handle. Only such a proof may lead to a physical change of
// media, so it is built once, at the end of the exchange, from the results of every step, and
// building it only reads: it gives the evidence or nothing.
namespace trivalo::calls {

class CallPeerHandleLifetimeToken;
class CallPeerVideoMediaBinding;
struct CallSignalEvent;
struct CallMediaAnswerRemoteDescriptionResult;
struct CallMediaNegotiationExecutionResult;
struct CallMediaOfferSignalingResult;
struct CallMediaAnswerNegotiationResult;
struct CallMediaNegotiationPreAnswerPreparationResult;
struct CallMediaRemoteDescriptionResult;
struct CallMediaAnswerSignalingResult;

enum class CallMediaNegotiationEndpointRole { caller, callee };
QString toName(CallMediaNegotiationEndpointRole role);

enum class CallMediaNegotiationCompletionKind { callerOfferSentAndAnswerApplied, calleeOfferAppliedAndAnswerSent };
QString toName(CallMediaNegotiationCompletionKind kind);

// The lower-case hexadecimal SHA-256 of the UTF-8 JSON array [offerSdp, answerSdp]: one text that
// changes with either description and with their order.
QString callMediaNegotiationSdpFingerprint(const QString& offerSdp, const QString& answerSdp);

class CallMediaNegotiationCompletionEvidence {
public:
    virtual ~CallMediaNegotiationCompletionEvidence();
    CallMediaNegotiationCompletionEvidence(const CallMediaNegotiationCompletionEvidence&) = delete;
    CallMediaNegotiationCompletionEvidence& operator=(const CallMediaNegotiationCompletionEvidence&) = delete;

    const CallMediaRemoteDescriptionIdentity& identity() const { return _identity; }
    std::int64_t callRevision() const { return _callRevision; }
    DirectCallMediaMode targetMode() const { return _targetMode; }
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken() const { return _handleToken; }
    const QString& offerEventId() const { return _offerEventId; }
    const QString& answerEventId() const { return _answerEventId; }
    const QString& sdpFingerprint() const { return _sdpFingerprint; }

    virtual CallMediaNegotiationEndpointRole role() const = 0;
    CallMediaNegotiationCompletionKind kind() const;

    // The same kind, equal values, the very same handle token; for the callee also the same video
    // preparation origin (and, for two initial video graphs, the same sender).
    virtual bool matches(const CallMediaNegotiationCompletionEvidence& other) const;

protected:
    CallMediaNegotiationCompletionEvidence(CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision,
                                           DirectCallMediaMode targetMode,
                                           std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
                                           QString offerEventId, QString answerEventId, QString sdpFingerprint);

private:
    CallMediaRemoteDescriptionIdentity _identity;
    std::int64_t _callRevision;
    DirectCallMediaMode _targetMode;
    std::shared_ptr<CallPeerHandleLifetimeToken> _handleToken;
    QString _offerEventId;
    QString _answerEventId;
    QString _sdpFingerprint;
};

using CallMediaNegotiationCompletionEvidencePtr = std::shared_ptr<const CallMediaNegotiationCompletionEvidence>;

// The caller sent its offer and applied the callee's answer.
class CallMediaCallerNegotiationCompletionEvidence final : public CallMediaNegotiationCompletionEvidence {
public:
    // The evidence, or null at the first result that does not prove the same exchange: every step
    // finished its own way (offer applied, sent, answer applied) for the same renegotiation and
    // call revision, the answer event names it too, the ids are UUIDs, and the operation's handle
    // token is still alive and is the current one. The caller runtime passes its operation's
    // token and `readHandleToken` read at that moment.
    static std::shared_ptr<const CallMediaCallerNegotiationCompletionEvidence> tryCreate(
        const CallSignalEvent& answerEvent, const CallMediaAnswerRemoteDescriptionResult& answerApplication,
        const std::shared_ptr<CallPeerHandleLifetimeToken>& currentHandleToken,
        const CallMediaNegotiationExecutionResult& execution,
        const std::shared_ptr<CallPeerHandleLifetimeToken>& operationHandleToken,
        const CallMediaOfferSignalingResult& offerSignaling);

    CallMediaNegotiationEndpointRole role() const override { return CallMediaNegotiationEndpointRole::caller; }

private:
    CallMediaCallerNegotiationCompletionEvidence(CallMediaRemoteDescriptionIdentity identity,
                                                 std::int64_t callRevision, DirectCallMediaMode targetMode,
                                                 std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
                                                 QString offerEventId, QString answerEventId, QString sdpFingerprint);
};

using CallMediaCallerNegotiationCompletionEvidencePtr =
    std::shared_ptr<const CallMediaCallerNegotiationCompletionEvidence>;

// The callee applied the caller's offer and sent its answer.
class CallMediaCalleeNegotiationCompletionEvidence final : public CallMediaNegotiationCompletionEvidence {
public:
    // The evidence, or null at the first result that does not prove the same exchange: the offer
    // applied, prepared, answered on that very applied record and sent, all for one renegotiation,
    // on a handle token that is still alive and current; for a video target also the video
    // preparation, either the initial video graph (still current, no binding anywhere) or the
    // engine's own incoming binding set to send and receive.
    static std::shared_ptr<const CallMediaCalleeNegotiationCompletionEvidence> tryCreate(
        const CallMediaAnswerNegotiationResult& answerCreation,
        const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken,
        const std::shared_ptr<CallPeerVideoMediaBinding>& currentVideoBinding,
        const CallMediaNegotiationPreAnswerPreparationResult& preparation,
        const CallMediaRemoteDescriptionResult& offerApplication, const CallMediaAnswerSignalingResult& answerSignaling,
        const std::shared_ptr<CallPeerHandleLifetimeToken>& currentHandleToken,
        const std::shared_ptr<CallPeerVideoMediaBinding>& observedVideoBinding);

    CallMediaNegotiationEndpointRole role() const override { return CallMediaNegotiationEndpointRole::callee; }
    // Null when the target mode is audio.
    const CallMediaCalleeVideoPreparationEvidencePtr& videoPreparation() const { return _videoPreparation; }

    bool matches(const CallMediaNegotiationCompletionEvidence& other) const override;

private:
    CallMediaCalleeNegotiationCompletionEvidence(CallMediaRemoteDescriptionIdentity identity,
                                                 std::int64_t callRevision, DirectCallMediaMode targetMode,
                                                 std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
                                                 QString offerEventId, QString answerEventId, QString sdpFingerprint,
                                                 CallMediaCalleeVideoPreparationEvidencePtr videoPreparation);

    CallMediaCalleeVideoPreparationEvidencePtr _videoPreparation;
};

using CallMediaCalleeNegotiationCompletionEvidencePtr =
    std::shared_ptr<const CallMediaCalleeNegotiationCompletionEvidence>;

}  // namespace trivalo::calls
