#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_session_description.h"
#include "features/calls/data/call_signal.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

// The one way out for everything this device says about its peer connection. The connection is
// relay-only, and the signals must not undo that: a description leaves without any candidate line
// (candidates are trickled one by one) and only relay candidates leave at all, so the peer never
// learns a host, reflexive or mDNS address of this device. What breaks the rule is refused before
// anything is sent, never quietly repaired; the one exception is the trickle projection of an
// applied local description, which drops the relay candidate lines the engine may have written
// into it and the end-of-candidates line.
namespace trivalo::calls {

class CallPeerConnectionEngine;
class CallSignalingRealtimeClient;

enum class CallPeerSignalingOutboundFailureKind { descriptionPrivacy, localIcePrivacy };
QString toName(CallPeerSignalingOutboundFailureKind kind);

namespace callPeerSignalingOutboundTexts {
inline const QString descriptionPrivacy = QStringLiteral("Description outbound recusada pela politica de privacidade.");
inline const QString localIcePrivacy = QStringLiteral("ICE candidate local recusado pela política de privacidade.");
inline const QString invalidPeerGeneration = QStringLiteral("Geração de peer inválida.");
inline const QString mediaOfferRequired = QStringLiteral("Media renegotiation exige uma offer.");
inline const QString mediaAnswerRequired = QStringLiteral("Media renegotiation exige uma answer.");
}  // namespace callPeerSignalingOutboundTexts

class CallPeerSignalingOutboundFailure : public Exception {
public:
    explicit CallPeerSignalingOutboundFailure(CallPeerSignalingOutboundFailureKind kind);

    CallPeerSignalingOutboundFailureKind kind() const { return _kind; }
    // "CallPeerSignalingOutboundFailure: " + the message. Neither names the refused text: it
    // carries addresses.
    QString toString() const;

private:
    CallPeerSignalingOutboundFailureKind _kind;
};

// The privacy rules themselves, for the bridge and for whoever needs to ask before building.
namespace callIcePrivacy {
// Every line walks cleanly (CR only before LF, no control character but tab, one line ending
// style) and none is a candidate or end-of-candidates attribute in any spelling.
bool isSafeDescription(QStringView sdp);
// A candidate line's text ("candidate:…", without "a=") of type relay, in the strict single-space
// form the engine writes.
bool isRelayCandidate(QStringView candidate);
}  // namespace callIcePrivacy

// Stamps every outgoing signal with its peer generation. Immutable: one unbound bridge (generation
// 0) per signed-in session, and a generation-bound copy for each use. Sends are not serialised
// here; each caller sends one item at a time. The signaling client's failures pass unchanged.
class CallPeerSignalingOutboundBridge {
public:
    explicit CallPeerSignalingOutboundBridge(std::shared_ptr<CallSignalingRealtimeClient> client);

    const std::shared_ptr<CallSignalingRealtimeClient>& client() const { return _client; }
    std::int64_t peerGeneration() const { return _peerGeneration; }

    // The same client bound to `peerGeneration`; CallSignalFormatException "Geração de peer
    // inválida." outside 0..2^53 - 1.
    CallPeerSignalingOutboundBridge forPeerGeneration(std::int64_t peerGeneration) const;

    // The ordinary offer or answer of this generation (no media revision): the backend's event id.
    // `descriptionPrivacy` when the text is not a safe description; project it first.
    QCoro::Task<QString> sendDescription(QString callId, CallSessionDescription description) const;
    // One relay candidate, or the end of gathering: the backend's event id. `localIcePrivacy` for
    // any other candidate.
    QCoro::Task<QString> sendLocalIceEvent(QString callId, CallLocalIceEventPtr event) const;

    // The description to send for an applied local one: the same value when nothing had to go,
    // else one of the same type without its relay candidate lines and its "a=end-of-candidates"
    // line, every other line byte for byte with its own ending. `descriptionPrivacy` when a
    // candidate line is not relay or any line is unsafe.
    static CallSessionDescription projectAppliedLocalDescriptionForTrickle(const CallSessionDescription& description);

    // A voice/video renegotiation's offer or answer with the client's event id and media
    // revision: the event id the backend echoed. The type is checked first ("Media renegotiation
    // exige uma offer." / "… answer."), then the privacy.
    QCoro::Task<QString> sendMediaOffer(QString callId, CallSessionDescription description, QString eventId,
                                        std::int64_t mediaRevision) const;
    QCoro::Task<QString> sendMediaAnswer(QString callId, CallSessionDescription description, QString eventId,
                                         std::int64_t mediaRevision) const;

private:
    CallPeerSignalingOutboundBridge(std::shared_ptr<CallSignalingRealtimeClient> client, std::int64_t peerGeneration)
        : _client(std::move(client)), _peerGeneration(peerGeneration) {}

    std::shared_ptr<CallSignalingRealtimeClient> _client;
    std::int64_t _peerGeneration = 0;
};

// The voice/video switching's way to send its applied local offer (caller side) or answer
// (callee side): bind, project, send, in that order. Each holds the unbound bridge.
class CallPeerMediaOfferSender {
public:
    explicit CallPeerMediaOfferSender(CallPeerSignalingOutboundBridge bridge) : _bridge(std::move(bridge)) {}
    QCoro::Task<QString> sendMediaOffer(QString callId, CallSessionDescription localOffer, QString eventId,
                                        std::int64_t mediaRevision, std::int64_t peerGeneration) const;

private:
    CallPeerSignalingOutboundBridge _bridge;
};

class CallPeerMediaAnswerSender {
public:
    explicit CallPeerMediaAnswerSender(CallPeerSignalingOutboundBridge bridge) : _bridge(std::move(bridge)) {}
    QCoro::Task<QString> sendMediaAnswer(QString callId, CallSessionDescription localAnswer, QString eventId,
                                         std::int64_t mediaRevision, std::int64_t peerGeneration) const;

private:
    CallPeerSignalingOutboundBridge _bridge;
};

// The caller side's way to apply the peer's media answer: straight to the engine.
class CallPeerMediaAnswerRemoteDescriptionPeer {
public:
    explicit CallPeerMediaAnswerRemoteDescriptionPeer(std::shared_ptr<CallPeerConnectionEngine> engine)
        : _engine(std::move(engine)) {}
    async::Future<void> setRemoteDescription(CallSessionDescription description) const;

private:
    std::shared_ptr<CallPeerConnectionEngine> _engine;
};

}  // namespace trivalo::calls
