/*
 * Fits a stored relay opener to the interface the player uses to open a media path, so the player
 * itself need not know the relay.
 */
#pragma once

#include "shared/media/data/relay/trivalo_video_source.h"
#include "shared/media/presentation/player/playback_source.h"

namespace trivalo::media {

// Plays through the session's loopback relay.
class RelayPlaybackOpener final : public PlaybackOpener {
public:
    explicit RelayPlaybackOpener(TrivaloVideoOpener opener) : _opener(std::move(opener)) {}

    QCoro::Task<std::shared_ptr<PlaybackSource>> open(QString path) override;

private:
    TrivaloVideoOpener _opener;
};

}  // namespace trivalo::media
