#pragma once

#include "features/notifications/presentation/tone_picker/tone_preview_player.h"

class QSoundEffect;

namespace trivalo::notifications {

// Previews a tone through Qt Multimedia. The files are short WAVs, which a sound effect plays
// without a media pipeline of its own.
class SoundEffectTonePlayer final : public TonePreviewPlayer {
    Q_OBJECT
public:
    explicit SoundEffectTonePlayer(QObject* parent = nullptr);
    ~SoundEffectTonePlayer() override;

    QCoro::Task<void> stop() override;
    QCoro::Task<void> play(QUrl source) override;

private:
    void followPlaying();

    QSoundEffect* _effect = nullptr;
    // Playing stops by itself only after a start of ours and without a stop since.
    bool _started = false;
};

}  // namespace trivalo::notifications
