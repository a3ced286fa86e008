#include "quorvel/local_audio_control.h"

#include "quorvel/quorvel_errors.h"

namespace trivalo::quorvel::detail {

LocalAudioControlState::LocalAudioControlState(QString token, QString trackId, bool enabled)
    : _token(std::move(token)), _trackId(std::move(trackId)), _confirmedEnabled(enabled) {}

std::shared_ptr<LocalAudioControlState> LocalAudioControlState::obtain(const QString& token, const QString& trackId,
                                                                       bool enabled) {
    return std::make_shared<LocalAudioControlState>(token, trackId, enabled);
}

std::size_t LocalAudioControlState::registeredCount() {
    return 0;
}

async::Future<void> LocalAudioControlState::setEnabled(bool) {
    return async::Future<void>::failed(
        std::make_exception_ptr(QuorvelStateError(QStringLiteral("Local audio control unavailable."))));
}

async::Future<void> LocalAudioControlState::stop() {
    _active = false;
    return async::Future<void>::ready();
}

}  // namespace trivalo::quorvel::detail
