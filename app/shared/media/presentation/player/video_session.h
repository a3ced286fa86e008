#pragma once

#include "core/async/completer.h"
#include "shared/media/presentation/player/playback_source.h"
#include "shared/media/presentation/player/video_player_controller.h"

#include <memory>
#include <optional>

namespace trivalo::media {

// One source and the player made for its address. Closing is done once and shared by every
// caller: the player is disposed, then the source closed even when disposing failed, and that
// failure is passed on.
class VideoSession {
public:
    VideoSession(std::shared_ptr<PlaybackSource> source, std::unique_ptr<VideoPlayerController> player);
    ~VideoSession();

    PlaybackSource& source() const { return *_source; }
    VideoPlayerController& player() const { return *_player; }

    async::Future<void> close();

private:
    static QCoro::Task<void> closeBoth(std::shared_ptr<PlaybackSource> source,
                                       std::shared_ptr<VideoPlayerController> player);

    std::shared_ptr<PlaybackSource> _source;
    std::shared_ptr<VideoPlayerController> _player;
    std::optional<async::Future<void>> _closing;
};

}  // namespace trivalo::media
