/*
 * Supplies the failure values, names and local ICE events that code around a WebRTC peer
 * connection passes about. Fixed failures are built once and handed out as shared exception
 * pointers, so they can be stored or delivered to several listeners without a throw at each site.
 * of() goes the other way and recovers the typed failure from such a pointer. The text forms are
 * diagnostic and combine the kind's name with the message.
 */
#include "features/calls/data/call_peer_connection.h"

namespace trivalo::calls {

namespace {

// The messages are decoded as UTF-8 because some hold accented letters, as in "conexão"; new
// literals must use that encoding too.
std::exception_ptr sharedFailure(CallPeerConnectionFailureKind kind, const char* message) {
    return std::make_exception_ptr(CallPeerConnectionFailure(kind, QString::fromUtf8(message)));
}

}  // namespace

QString toName(CallPeerConnectionFailureKind kind) {
    switch (kind) {
    case CallPeerConnectionFailureKind::creation: return QStringLiteral("creation");
    case CallPeerConnectionFailureKind::negotiation: return QStringLiteral("negotiation");
    case CallPeerConnectionFailureKind::media: return QStringLiteral("media");
    case CallPeerConnectionFailureKind::closing: return QStringLiteral("closing");
    case CallPeerConnectionFailureKind::closed: return QStringLiteral("closed");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QString toName(CallPeerConnectionTransportState state) {
    switch (state) {
    case CallPeerConnectionTransportState::newConnection: return QStringLiteral("newConnection");
    case CallPeerConnectionTransportState::connecting: return QStringLiteral("connecting");
    case CallPeerConnectionTransportState::connected: return QStringLiteral("connected");
    case CallPeerConnectionTransportState::disconnected: return QStringLiteral("disconnected");
    case CallPeerConnectionTransportState::failed: return QStringLiteral("failed");
    case CallPeerConnectionTransportState::closed: return QStringLiteral("closed");
    }
    return {};
}

QString CallPeerConnectionFailure::toString() const {
    // All values go into one arg() call, which substitutes in a single pass, so a message that
    // itself contains "%3" is not expanded. With kind negotiation, message m and operation op the
    // text is "CallPeerConnectionFailure(negotiation, m, op)".
    if (_operation) {
        return QStringLiteral("CallPeerConnectionFailure(%1, %2, %3)").arg(toName(_kind), message(), *_operation);
    }
    return QStringLiteral("CallPeerConnectionFailure(%1, %2)").arg(toName(_kind), message());
}

// The local static is initialised once, even with concurrent first calls, and every call returns a
// pointer to the same exception. Holders share that object, so it must not be modified after being
// caught.
std::exception_ptr CallPeerConnectionFailure::closedError() {
    static const auto error = sharedFailure(CallPeerConnectionFailureKind::closed, "Engine WebRTC encerrada.");
    return error;
}

std::exception_ptr CallPeerConnectionFailure::creationError() {
    static const auto error =
        sharedFailure(CallPeerConnectionFailureKind::creation, "Falha ao criar a conexão WebRTC.");
    return error;
}

// This and the other closing failures have the same kind and differ only in message, so a check on
// kind() cannot tell which step failed.
std::exception_ptr CallPeerConnectionFailure::closingAudioObservationError() {
    static const auto error =
        sharedFailure(CallPeerConnectionFailureKind::closing, "Falha ao fechar observacao de audio WebRTC.");
    return error;
}

std::exception_ptr CallPeerConnectionFailure::closingVideoObservationError() {
    static const auto error =
        sharedFailure(CallPeerConnectionFailureKind::closing, "Falha ao fechar observacao de video WebRTC.");
    return error;
}

std::exception_ptr CallPeerConnectionFailure::closingStateObservationError() {
    static const auto error =
        sharedFailure(CallPeerConnectionFailureKind::closing, "Falha ao fechar observacao do estado WebRTC.");
    return error;
}

std::exception_ptr CallPeerConnectionFailure::closingConnectionError() {
    static const auto error =
        sharedFailure(CallPeerConnectionFailureKind::closing, "Falha ao fechar a conexão WebRTC.");
    return error;
}

const CallPeerConnectionFailure* CallPeerConnectionFailure::of(const std::exception_ptr& error) {
    // Needed because rethrowing a null pointer is undefined. Null and foreign exceptions both give
    // nullptr, so a null result does not mean that there was no error.
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerConnectionFailure& failure) {
        // The object lives as long as the exception pointer that holds it.
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

CallLocalIceEvent::~CallLocalIceEvent() = default;

// Prints a fixed marker because ICE candidates can carry network addresses, which would otherwise
// reach any log that prints the event.
QString CallLocalIceCandidateEvent::toString() const {
    return QStringLiteral("CallLocalIceCandidateEvent(<redacted>)");
}

// One immutable event serves all callers. The reference points at a function static, so it stays
// valid after the call, and copying the pointer creates no new event.
const std::shared_ptr<const CallLocalIceGatheringCompleteEvent>& CallLocalIceGatheringCompleteEvent::instance() {
    static const std::shared_ptr<const CallLocalIceGatheringCompleteEvent> event(
        new CallLocalIceGatheringCompleteEvent());
    return event;
}

QString CallLocalIceGatheringCompleteEvent::toString() const {
    return QStringLiteral("CallLocalIceGatheringCompleteEvent()");
}

CallPeerConnectionSenderReference::~CallPeerConnectionSenderReference() = default;
CallPeerConnectionTransceiverReference::~CallPeerConnectionTransceiverReference() = default;
CallPeerConnectionHandle::~CallPeerConnectionHandle() = default;
CallPeerConnectionFactory::~CallPeerConnectionFactory() = default;

}  // namespace trivalo::calls
