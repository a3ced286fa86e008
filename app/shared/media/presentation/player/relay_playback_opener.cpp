/*
 * Adapts the relay's video source to the interface the player reads from. Opening waits for the
 * relay and wraps it in a source that shares its ownership, forwards its reads and repeats its
 * buffer signal.
 */
#include "shared/media/presentation/player/relay_playback_opener.h"

namespace trivalo::media {

namespace {

class RelaySource final : public PlaybackSource {
public:
    explicit RelaySource(std::shared_ptr<TrivaloVideoSource> relay) : _relay(std::move(relay)) {
        connect(_relay.get(), &TrivaloVideoSource::bufferedChanged, this, &PlaybackSource::bufferedChanged);
    }

    QUrl uri() const override { return _relay->uri(); }
    QVariantMap httpHeaders() const override { return _relay->httpHeaders(); }
    double buffered() const override { return _relay->buffered(); }
    QCoro::Task<void> close() override { return closeRelay(_relay); }

private:
    // By value: the adapter may go before the relay has closed.
    static QCoro::Task<void> closeRelay(std::shared_ptr<TrivaloVideoSource> relay) { co_await relay->close(); }

    std::shared_ptr<TrivaloVideoSource> _relay;
};

QCoro::Task<std::shared_ptr<PlaybackSource>> openThrough(TrivaloVideoOpener opener, QString path) {
    // The task is named before it is awaited, not created inside the co_await expression.
    QCoro::Task<std::shared_ptr<TrivaloVideoSource>> opening = opener(std::move(path));
    std::shared_ptr<TrivaloVideoSource> relay = co_await std::move(opening);
    co_return std::make_shared<RelaySource>(std::move(relay));
}

}  // namespace

QCoro::Task<std::shared_ptr<PlaybackSource>> RelayPlaybackOpener::open(QString path) {
    // The opener is passed as a copy into the coroutine, so a pending open does not depend on this
    // object staying alive.
    return openThrough(_opener, std::move(path));
}

}  // namespace trivalo::media
