/*
 * Turns the separate results of one media renegotiation into a single piece of evidence that both
 * its offer and its answer went through, on the caller's or the callee's side. Each tryCreate
 * cross-checks the step results against one another and against the handle token, and returns null
 * at the first disagreement. Only when everything lines up are the identity, revision, target
 * mode, event ids and a hash of both SDPs stored together. Two pieces of evidence are then
 * compared through matches(), where the callee's version also weighs how its video was prepared.
 */
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"

#include "base/json_reading.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/negotiation/call_media_answer_application.h"
#include "features/calls/data/negotiation/call_media_answer_creation.h"
#include "features/calls/data/negotiation/call_media_answer_signaling.h"
#include "features/calls/data/negotiation/call_media_negotiation_step.h"
#include "features/calls/data/negotiation/call_media_offer_application.h"
#include "features/calls/data/negotiation/call_media_offer_creation.h"
#include "features/calls/data/negotiation/call_media_offer_signaling.h"
#include "features/calls/data/negotiation/call_media_pre_answer_preparation.h"
#include "features/calls/domain/direct_call_records.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <string>

namespace trivalo::calls {

QString toName(CallMediaNegotiationEndpointRole role) {
    switch (role) {
    case CallMediaNegotiationEndpointRole::caller: return QStringLiteral("caller");
    case CallMediaNegotiationEndpointRole::callee: return QStringLiteral("callee");
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer; the
    // result is then a null QString. With no default label in the switch, a compiler can still
    // warn when a new enumerator is left out.
    return {};
}

QString toName(CallMediaNegotiationCompletionKind kind) {
    switch (kind) {
    case CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied:
        return QStringLiteral("callerOfferSentAndAnswerApplied");
    case CallMediaNegotiationCompletionKind::calleeOfferAppliedAndAnswerSent:
        return QStringLiteral("calleeOfferAppliedAndAnswerSent");
    }
    return {};
}

// Hashes the pair as a JSON array with SHA-256 and returns 64 lowercase hex digits. The order
// counts: the offer comes first on both the caller's and the callee's side, so the same two texts
// give the same fingerprint on either. Swapping the arguments in one caller would break that.
QString callMediaNegotiationSdpFingerprint(const QString& offerSdp, const QString& answerSdp) {
    // The JSON text, not a plain concatenation: ("ab", "c") and ("a", "bc") must differ.
    const Json pair = Json::array({offerSdp.toStdString(), answerSdp.toStdString()});
    // Indent -1 keeps the text on one line without added whitespace, so ("ab", "c") is hashed as
    // ["ab","c"]. Any change to these dump options can change the bytes and with them the
    // fingerprint. The replace handler substitutes invalid UTF-8 where the default one would
    // throw.
    const std::string text = pair.dump(-1, ' ', false, Json::error_handler_t::replace);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. The length test keeps a digest of another size from being
    // passed on as a fingerprint; either failure throws, so a tryCreate that gets this far can end
    // in an exception and not only in null.
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        throw Exception(QStringLiteral("SHA-256 is unavailable."));
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// ---- The evidence -------------------------------------------------------------------------------

CallMediaNegotiationCompletionEvidence::CallMediaNegotiationCompletionEvidence(
    CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision, DirectCallMediaMode targetMode,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken, QString offerEventId, QString answerEventId,
    QString sdpFingerprint)
    : _identity(std::move(identity)),
      _callRevision(callRevision),
      _targetMode(targetMode),
      _handleToken(std::move(handleToken)),
      _offerEventId(std::move(offerEventId)),
      _answerEventId(std::move(answerEventId)),
      _sdpFingerprint(std::move(sdpFingerprint)) {}

CallMediaNegotiationCompletionEvidence::~CallMediaNegotiationCompletionEvidence() = default;

// Derived from role() on each call and not stored, so kind and role cannot contradict each other.
// That is also why matches() compares the role and leaves the kind out.
CallMediaNegotiationCompletionKind CallMediaNegotiationCompletionEvidence::kind() const {
    return role() == CallMediaNegotiationEndpointRole::callee
               ? CallMediaNegotiationCompletionKind::calleeOfferAppliedAndAnswerSent
               : CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied;
}

// The handle tokens are compared as pointers: two pieces of evidence match only if they hold the
// very same token object. Whether that token is still valid is not asked here, so evidence from
// handles that have since ended can still match its equal.
bool CallMediaNegotiationCompletionEvidence::matches(const CallMediaNegotiationCompletionEvidence& other) const {
    return role() == other.role() && _identity == other._identity && _callRevision == other._callRevision
           && _targetMode == other._targetMode && _handleToken == other._handleToken
           && _offerEventId == other._offerEventId && _answerEventId == other._answerEventId
           && _sdpFingerprint == other._sdpFingerprint;
}

CallMediaCallerNegotiationCompletionEvidence::CallMediaCallerNegotiationCompletionEvidence(
    CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision, DirectCallMediaMode targetMode,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken, QString offerEventId, QString answerEventId,
    QString sdpFingerprint)
    : CallMediaNegotiationCompletionEvidence(std::move(identity), callRevision, targetMode, std::move(handleToken),
                                             std::move(offerEventId), std::move(answerEventId),
                                             std::move(sdpFingerprint)) {}

CallMediaCalleeNegotiationCompletionEvidence::CallMediaCalleeNegotiationCompletionEvidence(
    CallMediaRemoteDescriptionIdentity identity, std::int64_t callRevision, DirectCallMediaMode targetMode,
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken, QString offerEventId, QString answerEventId,
    QString sdpFingerprint, CallMediaCalleeVideoPreparationEvidencePtr videoPreparation)
    : CallMediaNegotiationCompletionEvidence(std::move(identity), callRevision, targetMode, std::move(handleToken),
                                             std::move(offerEventId), std::move(answerEventId),
                                             std::move(sdpFingerprint)),
      _videoPreparation(std::move(videoPreparation)) {}

// Adds the video preparation to the base comparison. The base check runs first, so evidence with
// another role, identity or fingerprint is turned away before the cast.
bool CallMediaCalleeNegotiationCompletionEvidence::matches(const CallMediaNegotiationCompletionEvidence& other) const {
    if (!CallMediaNegotiationCompletionEvidence::matches(other)) return false;
    const auto* callee = dynamic_cast<const CallMediaCalleeNegotiationCompletionEvidence*>(&other);
    if (!callee) return false;
    const auto& mine = _videoPreparation;
    const auto& theirs = callee->_videoPreparation;
    // Two voice results, both without a preparation, match; one with and one without do not. Past
    // this line both pointers can be dereferenced.
    if (!mine || !theirs) return !mine && !theirs;
    if (mine->origin() != theirs->origin()) return false;
    // For any origin but the initial graph, an equal origin is enough and no binding is compared.
    // This line also has to stay ahead of the static_casts below, which rely on the origin to tell
    // the concrete type.
    if (mine->origin() != CallMediaCalleeVideoPreparationOrigin::initialVideoGraph) return true;
    const auto& a = static_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence&>(*mine);
    const auto& b = static_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence&>(*theirs);
    return a.graph()->senderIdentity() == b.graph()->senderIdentity();
}

// ---- Building --------------------------------------------------------------------------------------

namespace {

// Call revision and peer generation may be 0, but the media revision starts at 1, so a result with
// media revision 0 never becomes evidence. The upper bound keeps each counter within
// maxWireCounter.
bool isValidIdentity(const CallMediaRemoteDescriptionIdentity& identity, std::int64_t callRevision) {
    return isBackendObjectId(identity.callId) && callRevision >= 0 && callRevision <= maxWireCounter
           && identity.peerGeneration >= 0 && identity.peerGeneration <= maxWireCounter
           && identity.mediaRevision >= 1 && identity.mediaRevision <= maxWireCounter;
}

// The operation ran on `a` from start to end, and `a` still lives.
bool sameHandles(const std::shared_ptr<CallPeerHandleLifetimeToken>& a,
                 const std::shared_ptr<CallPeerHandleLifetimeToken>& b,
                 const std::shared_ptr<CallPeerHandleLifetimeToken>& c) {
    // The null test on the first token matters: three null tokens are equal to each other, yet
    // must not count as the same handles.
    return a && a->isValid() && a == b && a == c;
}

bool isValidId(const std::optional<QString>& id) { return id && isValidMediaEventId(*id); }

// Compared field by field because the two sides are different identity types: one comes from the
// applied remote description, the other from the intent that started the offer.
bool sameRenegotiation(const CallMediaRemoteDescriptionIdentity& a, const CallMediaNegotiationIntentIdentity& b) {
    return a.callId == b.callId && a.peerGeneration == b.peerGeneration && a.mediaRevision == b.mediaRevision;
}

}  // namespace

// The caller's evidence joins two halves: the local offer that was created and sent, and the
// remote answer that was received and applied. The checks first prove each half complete, then tie
// them together by identity, revision, mode and event id.
std::shared_ptr<const CallMediaCallerNegotiationCompletionEvidence> CallMediaCallerNegotiationCompletionEvidence::tryCreate(
    const CallSignalEvent& answerEvent, const CallMediaAnswerRemoteDescriptionResult& answerApplication,
    const std::shared_ptr<CallPeerHandleLifetimeToken>& currentHandleToken,
    const CallMediaNegotiationExecutionResult& execution,
    const std::shared_ptr<CallPeerHandleLifetimeToken>& operationHandleToken,
    const CallMediaOfferSignalingResult& offerSignaling) {
    // Must come before the two references below, which dereference what is tested here.
    if (!execution.localOffer || !answerApplication.applied) return nullptr;
    const auto& localOffer = *execution.localOffer;
    const auto& applied = *answerApplication.applied;
    const auto* answer = answerEvent.signal.as<CallAnswerSignal>();
    if (!answer || execution.disposition != CallMediaNegotiationExecutionDisposition::localOfferApplied
        || offerSignaling.disposition != CallMediaOfferSignalingDisposition::sent
        || answerApplication.disposition != CallMediaAnswerRemoteDescriptionDisposition::applied) {
        return nullptr;
    }
    const auto& intent = localOffer.intent;
    if (intent.role != CallMediaNegotiationIntentRole::callerInitiator || execution.identity != intent.identity
        || offerSignaling.identity != execution.identity) {
        return nullptr;
    }
    if (localOffer.description.type() != CallSessionDescriptionType::offer || localOffer.description.sdp().isEmpty()
        || answer->sdp().isEmpty()) {
        return nullptr;
    }
    // The operation's token fills the first two places, so what is asked is that it is present,
    // still valid and the same object as the current token. If the handles were replaced while the
    // answer was under way, the tokens differ and there is no evidence.
    if (!sameHandles(operationHandleToken, operationHandleToken, currentHandleToken)) return nullptr;
    if (!isValidId(offerSignaling.eventId) || !isValidMediaEventId(answerEvent.eventId)) return nullptr;
    if (!isValidIdentity(applied.identity, applied.callRevision)) return nullptr;
    // This is where the halves meet. If the offer was made for media revision 5 and the applied
    // answer belongs to revision 4, the result is null even though each half is consistent in
    // itself.
    if (!sameRenegotiation(applied.identity, execution.identity) || applied.callRevision != intent.callRevision
        || applied.targetMode != intent.targetMode) {
        return nullptr;
    }
    if (answerApplication.identity != applied.identity || answerApplication.answerEventId != applied.answerEventId
        || applied.answerEventId != answerEvent.eventId) {
        return nullptr;
    }
    // The applied record is also held against the event itself, because the answer SDP hashed
    // below is read from the event and not from the record.
    if (answerEvent.callId != applied.identity.callId || answerEvent.callRevision != applied.callRevision
        || answer->peerGeneration() != applied.identity.peerGeneration
        || answer->mediaRevision() != applied.identity.mediaRevision) {
        return nullptr;
    }
    // The event id can be dereferenced because isValidId has already rejected an absent one. The
    // fingerprint takes the local offer first and the received answer second.
    return std::shared_ptr<const CallMediaCallerNegotiationCompletionEvidence>(
        new CallMediaCallerNegotiationCompletionEvidence(
            applied.identity, applied.callRevision, applied.targetMode, operationHandleToken, *offerSignaling.eventId,
            answerEvent.eventId, callMediaNegotiationSdpFingerprint(localOffer.description.sdp(), answer->sdp())));
}

// The mirror of the caller's version: the remote offer was applied, the answer prepared, created
// and sent. The applied offer is the reference that the other three results are measured against.
// For video it must also be shown how the sending side was prepared.
std::shared_ptr<const CallMediaCalleeNegotiationCompletionEvidence> CallMediaCalleeNegotiationCompletionEvidence::tryCreate(
    const CallMediaAnswerNegotiationResult& answerCreation,
    const std::shared_ptr<CallPeerHandleLifetimeToken>& handleToken,
    const std::shared_ptr<CallPeerVideoMediaBinding>& currentVideoBinding,
    const CallMediaNegotiationPreAnswerPreparationResult& preparation,
    const CallMediaRemoteDescriptionResult& offerApplication, const CallMediaAnswerSignalingResult& answerSignaling,
    const std::shared_ptr<CallPeerHandleLifetimeToken>& currentHandleToken,
    const std::shared_ptr<CallPeerVideoMediaBinding>& observedVideoBinding) {
    if (!offerApplication.applied || !preparation.prepared || !answerCreation.localAnswer) return nullptr;
    const auto& applied = *offerApplication.applied;
    const auto& prepared = *preparation.prepared;
    const auto& localAnswer = *answerCreation.localAnswer;
    if (offerApplication.disposition != CallMediaRemoteDescriptionDisposition::applied
        || preparation.disposition != CallMediaNegotiationPreAnswerPreparationDisposition::prepared
        || answerCreation.disposition != CallMediaAnswerNegotiationDisposition::localAnswerApplied
        || answerSignaling.disposition != CallMediaAnswerSignalingDisposition::sent) {
        return nullptr;
    }
    if (!sameHandles(handleToken, handleToken, currentHandleToken)) return nullptr;
    const QString& offerEventId = applied.eventId;
    if (!isValidMediaEventId(offerEventId) || !isValidId(answerSignaling.answerEventId)) return nullptr;
    const auto& identity = applied.identity;
    if (!isValidIdentity(identity, applied.callRevision)) return nullptr;
    if (offerApplication.identity != identity || offerApplication.eventId != offerEventId) return nullptr;
    if (preparation.identity != identity || preparation.offerEventId != offerEventId) return nullptr;
    // The prepared record repeats revision and mode, so both are compared too: an answer prepared
    // for voice cannot complete an offer applied for video.
    if (prepared.identity != identity || prepared.callRevision != applied.callRevision
        || prepared.offerEventId != offerEventId || prepared.targetMode != applied.targetMode) {
        return nullptr;
    }
    // The answer must answer this very offer record, not an equal-looking one of another run.
    if (answerCreation.identity != identity || answerCreation.offerEventId != offerEventId
        || localAnswer.remoteDescription != offerApplication.applied) {
        return nullptr;
    }
    if (answerSignaling.identity != identity) return nullptr;
    if (applied.description.type() != CallSessionDescriptionType::offer || applied.description.sdp().isEmpty()
        || localAnswer.description.type() != CallSessionDescriptionType::answer
        || localAnswer.description.sdp().isEmpty()) {
        return nullptr;
    }

    // Stays null for a target mode other than video, in which case neither the bindings nor the
    // preparation kind are looked at.
    CallMediaCalleeVideoPreparationEvidencePtr videoPreparation;
    if (applied.targetMode == DirectCallMediaMode::video) {
        using Kind = CallMediaNegotiationPreAnswerPreparationKind;
        // Graph evidence decides which of the two video routes applies, and the preparation kind
        // must agree with it. A mismatch ends in null and does not fall back to the other route.
        if (const auto& graphEvidence = prepared.initialGraphEvidence) {
            // On the initial-graph route there must be no video binding, neither the observed nor
            // the current one. The graph must also still be current and belong to this same offer,
            // revision and handle token, so a graph from an earlier operation is refused.
            if (observedVideoBinding || currentVideoBinding || prepared.kind != Kind::existingInitialVideoGraph
                || !graphEvidence->isCurrent()
                || !graphEvidence->matchesOperation(identity, applied.callRevision, offerEventId, handleToken)) {
                return nullptr;
            }
            videoPreparation = graphEvidence;
        } else {
            if (prepared.kind != Kind::ensureCalleeVideoSendDirection) return nullptr;
            // On the ordinary route the bindings are handed on as they are, and this call decides
            // whether they prove the preparation. Its null becomes the null of the whole evidence.
            videoPreparation = CallMediaCalleeOrdinaryVideoPreparationEvidence::tryCreate(
                observedVideoBinding, applied.callRevision, currentVideoBinding, handleToken, identity, offerEventId);
            if (!videoPreparation) return nullptr;
        }
    }
    return std::shared_ptr<const CallMediaCalleeNegotiationCompletionEvidence>(
        new CallMediaCalleeNegotiationCompletionEvidence(
            identity, applied.callRevision, applied.targetMode, handleToken, offerEventId,
            *answerSignaling.answerEventId,
            callMediaNegotiationSdpFingerprint(applied.description.sdp(), localAnswer.description.sdp()),
            std::move(videoPreparation)));
}

}  // namespace trivalo::calls
