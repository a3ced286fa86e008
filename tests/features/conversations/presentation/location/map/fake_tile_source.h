#pragma once

#include "features/conversations/presentation/location/map/chat_map_tile_source.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QStringList>

#include <memory>

namespace trivalo::conversations::testing {

// A tile source whose loads wait until the test answers them; it remembers every tile asked for
// and every load dropped before its answer.
class FakeTileSource final : public ChatMapTileSource {
public:
    struct Pending {
        map::TileKey tile;
        Done done;
        bool open = true;
    };

    // Answers every later load at once (on the next turn) when set.
    std::function<std::optional<QImage>(const map::TileKey&)> responder;

    QStringList requested;
    QStringList aborted;

    std::unique_ptr<ChatMapTileLoad> load(const map::TileKey& tile, Done done) override;

    // The tiles waiting for an answer, by id.
    QStringList waiting() const;
    void answer(const QString& id, std::optional<QImage> image);
    void answerAll(const std::function<std::optional<QImage>(const map::TileKey&)>& with);

    // A plain tile whose colour follows its address, as the development backend draws them.
    static QImage tileImage(const map::TileKey& tile);

private:
    class Load;
    QMap<QString, std::shared_ptr<Pending>> _pending;
};

// A factory handing out one fake source per map, all kept for the test to look at.
struct FakeTileSources {
    std::vector<FakeTileSource*> made;
    std::function<std::optional<QImage>(const map::TileKey&)> responder;
    ChatMapTileSourceFactory factory();
};

}  // namespace trivalo::conversations::testing
