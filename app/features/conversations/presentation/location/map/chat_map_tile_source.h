#pragma once

#include "core/state/provider.h"
#include "features/conversations/presentation/location/map/chat_map_geometry.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::network {
class HttpClient;
}

namespace trivalo::conversations {

// One tile being loaded. Dropping it stops the load: a running request is aborted and its answer
// never arrives.
class ChatMapTileLoad {
public:
    virtual ~ChatMapTileLoad();
};

// Where a map view gets its tiles. One per map view.
class ChatMapTileSource {
public:
    // The decoded tile, or none when it could not be had.
    using Done = std::function<void(std::optional<QImage> image)>;

    virtual ~ChatMapTileSource();

    // Starts loading `tile`; `done` runs once, later (never inside this call), unless the load was
    // dropped first.
    virtual std::unique_ptr<ChatMapTileLoad> load(const map::TileKey& tile, Done done) = 0;
};

using ChatMapTileHeaders = QList<QPair<QByteArray, QByteArray>>;

// "<product token> (<application identifier>)", the identifier being `applicationName` with every
// character other than an ASCII letter, digit, "." or "-" replaced by "-".
QByteArray chatMapUserAgent(const QString& applicationName);

// Tiles over HTTP from an XYZ address template. Requests carry `headers` and nothing else (no
// token, no cookie); a source given no headers sends the map's User-Agent alone. Only an answer
// of 200 with a decodable image of at most a few MiB counts.
class NetworkChatMapTileSource final : public ChatMapTileSource {
public:
    static constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;

    NetworkChatMapTileSource(std::shared_ptr<network::HttpClient> http, QString urlTemplate,
                             ChatMapTileHeaders headers = {});

    const ChatMapTileHeaders& headers() const { return _headers; }
    std::unique_ptr<ChatMapTileLoad> load(const map::TileKey& tile, Done done) override;

private:
    std::shared_ptr<network::HttpClient> _http;
    QString _urlTemplate;
    ChatMapTileHeaders _headers;
};

using ChatMapTileSourceFactory = std::function<std::unique_ptr<ChatMapTileSource>()>;

// An HTTP client for tiles alone: its own connection manager, whose cookie jar keeps and gives
// nothing, so a tile server can neither set a cookie nor see one of the app's.
extern const state::Provider<std::shared_ptr<network::HttpClient>> chatMapTileHttpClientProvider;

// The factory every map view calls once for its tile source: the network source over the
// configured template. Tests replace it with one of fake sources.
extern const state::Provider<ChatMapTileSourceFactory> chatMapTileProvider;

}  // namespace trivalo::conversations
