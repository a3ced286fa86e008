/*
 * Closes a player and its source as one task, started by the first close and shared through a
 * stored future.
 */
#include "shared/media/presentation/player/video_session.h"

#include <exception>

namespace trivalo::media {

VideoSession::VideoSession(std::shared_ptr<PlaybackSource> source, std::unique_ptr<VideoPlayerController> player)
    : _source(std::move(source)), _player(std::move(player)) {}

VideoSession::~VideoSession() = default;

async::Future<void> VideoSession::close() {
    // Never reset, so a failed close is not retried.
    if (!_closing) {
        _closing = async::toFuture(closeBoth(_source, _player));
    }
    return *_closing;
}

// Holds both by value: the session may be gone before the source has finished closing.
QCoro::Task<void> VideoSession::closeBoth(std::shared_ptr<PlaybackSource> source,
                                          std::shared_ptr<VideoPlayerController> player) {
    // C++ forbids co_await inside a catch handler, so the error waits here until the source has
    // closed.
    std::exception_ptr disposeError;
    try {
        co_await player->dispose();
    } catch (...) {
        disposeError = std::current_exception();
    }
    // An exception from this await replaces any kept dispose error.
    co_await source->close();
    if (disposeError) {
        std::rethrow_exception(disposeError);
    }
}

}  // namespace trivalo::media
