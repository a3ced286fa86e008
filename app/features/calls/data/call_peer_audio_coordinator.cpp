#include "features/calls/data/call_peer_audio_coordinator.h"

namespace trivalo::calls {

using FailureKind = CallPeerAudioFailureKind;

QString toName(CallPeerAudioFailureKind kind) {
    switch (kind) {
    case FailureKind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case FailureKind::disposed: return QStringLiteral("disposed");
    case FailureKind::remoteAudio: return QStringLiteral("remoteAudio");
    case FailureKind::capture: return QStringLiteral("capture");
    case FailureKind::attachment: return QStringLiteral("attachment");
    case FailureKind::cleanup: return QStringLiteral("cleanup");
    case FailureKind::mute: return QStringLiteral("mute");
    case FailureKind::muteUnavailable: return QStringLiteral("muteUnavailable");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::alreadyStarted: return QStringLiteral("Audio da peer session ja iniciado.");
    case FailureKind::disposed: return QStringLiteral("Audio da peer session encerrado.");
    case FailureKind::remoteAudio: return QStringLiteral("Fluxo de audio remoto indisponivel.");
    case FailureKind::capture: return QStringLiteral("Falha ao iniciar o microfone da peer session.");
    case FailureKind::attachment: return QStringLiteral("Falha ao anexar audio local a peer connection.");
    case FailureKind::cleanup: return QStringLiteral("Falha ao liberar audio da peer session.");
    case FailureKind::mute: return QStringLiteral("Falha ao alterar o microfone local.");
    case FailureKind::muteUnavailable: return QStringLiteral("Controle do microfone local indisponivel.");
    }
    return {};
}

}  // namespace

CallPeerAudioFailure::CallPeerAudioFailure(FailureKind kind)
    : Exception(messageOf(kind)), _kind(kind), _text(toString().toUtf8()) {}

QString CallPeerAudioFailure::toString() const {
    return QStringLiteral("CallPeerAudioFailure(") + toName(_kind) + QStringLiteral("): ") + message();
}

bool CallPeerAudioCoordinator::isMuteAvailable() const { return false; }

bool CallPeerAudioCoordinator::isMuted() const { return false; }

async::Future<void> CallPeerAudioCoordinator::setMuted(bool) {
    return async::Future<void>::failed(std::make_exception_ptr(CallPeerAudioFailure(FailureKind::muteUnavailable)));
}

}  // namespace trivalo::calls
