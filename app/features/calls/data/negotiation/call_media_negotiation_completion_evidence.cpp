#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"

#include "base/json_reading.h"
#include "features/calls/data/call_peer_connection.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <string>

namespace trivalo::calls {

QString toName(CallMediaNegotiationEndpointRole role) {
    switch (role) {
    case CallMediaNegotiationEndpointRole::caller: return QStringLiteral("caller");
    case CallMediaNegotiationEndpointRole::callee: return QStringLiteral("callee");
    }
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

QString callMediaNegotiationSdpFingerprint(const QString& offerSdp, const QString& answerSdp) {
    // The JSON text, not a plain concatenation: ("ab", "c") and ("a", "bc") must differ.
    const Json pair = Json::array({offerSdp.toStdString(), answerSdp.toStdString()});
    const std::string text = pair.dump(-1, ' ', false, Json::error_handler_t::replace);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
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

CallMediaNegotiationCompletionKind CallMediaNegotiationCompletionEvidence::kind() const {
    return role() == CallMediaNegotiationEndpointRole::callee
               ? CallMediaNegotiationCompletionKind::calleeOfferAppliedAndAnswerSent
               : CallMediaNegotiationCompletionKind::callerOfferSentAndAnswerApplied;
}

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

bool CallMediaCalleeNegotiationCompletionEvidence::matches(const CallMediaNegotiationCompletionEvidence& other) const {
    if (!CallMediaNegotiationCompletionEvidence::matches(other)) return false;
    const auto* callee = dynamic_cast<const CallMediaCalleeNegotiationCompletionEvidence*>(&other);
    if (!callee) return false;
    const auto& mine = _videoPreparation;
    const auto& theirs = callee->_videoPreparation;
    if (!mine || !theirs) return !mine && !theirs;
    if (mine->origin() != theirs->origin()) return false;
    if (mine->origin() != CallMediaCalleeVideoPreparationOrigin::initialVideoGraph) return true;
    const auto& a = static_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence&>(*mine);
    const auto& b = static_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence&>(*theirs);
    return a.graph()->senderIdentity() == b.graph()->senderIdentity();
}

}  // namespace trivalo::calls
