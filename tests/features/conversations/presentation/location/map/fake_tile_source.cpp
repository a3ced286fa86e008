/*
 * Plays the map's tile source: load() records the request and keeps its callback in a Pending
 * entry until answer() is called for that tile. The entry is shared with the returned Load, and
 * its open flag makes a request end once, either answered or aborted.
 */
#include "fake_tile_source.h"

#include "core/async/scheduler.h"

namespace trivalo::conversations::testing {

// Destroying this handle cancels a request that is still open, so an open handle must not outlive
// its source.
class FakeTileSource::Load final : public ChatMapTileLoad {
public:
    Load(FakeTileSource& source, std::shared_ptr<Pending> pending) : _source(source), _pending(std::move(pending)) {}
    ~Load() override {
        if (!_pending->open) return;
        _pending->open = false;
        _source.aborted.append(_pending->tile.id());
        _source._pending.remove(_pending->tile.id());
    }

private:
    FakeTileSource& _source;
    std::shared_ptr<Pending> _pending;
};

std::unique_ptr<ChatMapTileLoad> FakeTileSource::load(const map::TileKey& tile, Done done) {
    requested.append(tile.id());
    auto pending = std::make_shared<Pending>(Pending{tile, std::move(done), true});
    _pending.insert(tile.id(), pending);
    if (responder) {
        std::optional<QImage> image = responder(tile);
        // Answering on the next turn lets the caller store its handle first. The flag is checked
        // before the source is touched, so a load dropped in between does nothing.
        async::postToNextTurn([this, id = tile.id(), pending, image] {
            if (pending->open) answer(id, image);
        });
    }
    return std::make_unique<Load>(*this, pending);
}

QStringList FakeTileSource::waiting() const { return _pending.keys(); }

void FakeTileSource::answer(const QString& id, std::optional<QImage> image) {
    std::shared_ptr<Pending> pending = _pending.take(id);
    if (!pending || !pending->open) return;
    // Closed before the callback runs, because the callback may destroy the handle, which would
    // otherwise count as an abort.
    pending->open = false;
    Done done = std::move(pending->done);
    done(std::move(image));
}

void FakeTileSource::answerAll(const std::function<std::optional<QImage>(const map::TileKey&)>& with) {
    // Walks a copy of the ids, since callbacks may add or remove entries.
    for (const QString& id : waiting()) {
        const std::shared_ptr<Pending> pending = _pending.value(id);
        if (pending) answer(id, with(pending->tile));
    }
}

QImage FakeTileSource::tileImage(const map::TileKey& tile) {
    QImage image(256, 256, QImage::Format_ARGB32);
    // Tile z 1, x 0, y 1 gives red 40 + 11 = 51, green 40 + 60 = 100 and blue 60 + 30 = 90.
    image.fill(QColor(40 + (tile.x * 37 + tile.z * 11) % 180, 40 + (tile.y * 53 + tile.z * 7) % 180,
                      60 + (tile.z * 29 + tile.x + tile.y) % 160));
    return image;
}

ChatMapTileSourceFactory FakeTileSources::factory() {
    return [this] {
        auto source = std::make_unique<FakeTileSource>();
        // Copied once, so a responder set later does not reach this source.
        source->responder = responder;
        made.push_back(source.get());
        return source;
    };
}

}  // namespace trivalo::conversations::testing
