/*
 * Plays a tone through a QSoundEffect and tells its natural end from a stop. The effect reports
 * both through the same signal, so _started is true only from a start in play() until the next
 * stop(), play() or end, and followPlaying() emits finished() only while it is set.
 */
#include "features/notifications/presentation/tone_picker/sound_effect_tone_player.h"

#include "base/exception.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSoundEffect>

#include <chrono>

namespace trivalo::notifications {

QUrl callToneAsset(const QString& toneId) {
    return QUrl(QStringLiteral("qrc:/audio/call_tones/") + toneId + QStringLiteral(".wav"));
}

SoundEffectTonePlayer::SoundEffectTonePlayer(QObject* parent) : TonePreviewPlayer(parent), _effect(new QSoundEffect(this)) {
    connect(_effect, &QSoundEffect::playingChanged, this, &SoundEffectTonePlayer::followPlaying);
}

SoundEffectTonePlayer::~SoundEffectTonePlayer() { _effect->stop(); }

void SoundEffectTonePlayer::followPlaying() {
    if (_effect->isPlaying() || !_started) return;
    _started = false;
    emit finished();
}

QCoro::Task<void> SoundEffectTonePlayer::stop() {
    // Cleared before the effect stops, because playingChanged may fire inside that call and would
    // pass for a natural end.
    _started = false;
    _effect->stop();
    co_return;
}

QCoro::Task<void> SoundEffectTonePlayer::play(QUrl source) {
    // The coroutine can outlast the player, whose destruction deletes the effect, so the effect is
    // tested after a wait.
    QPointer<QSoundEffect> effect = _effect;
    _started = false;
    effect->setLoopCount(1);
    if (effect->source() != source) effect->setSource(source);
    // A new source loads first; playing before it is ready is queued by the effect.
    while (effect && effect->status() != QSoundEffect::Ready) {
        if (effect->status() == QSoundEffect::Error) throw Exception(QStringLiteral("tone unreadable"));
        // The five seconds run anew for each status change, not for the load as a whole.
        const auto changed = co_await qCoro(effect.data(), &QSoundEffect::statusChanged, std::chrono::seconds(5));
        if (!changed) throw Exception(QStringLiteral("tone load timed out"));
    }
    if (!effect) co_return;
    _started = true;
    effect->play();
    if (!effect->isPlaying()) {
        const auto playing = co_await qCoro(effect.data(), &QSoundEffect::playingChanged, std::chrono::seconds(5));
        if (!playing || !effect || !effect->isPlaying()) {
            if (effect) _started = false;
            throw Exception(QStringLiteral("tone did not start"));
        }
    }
}

}  // namespace trivalo::notifications
