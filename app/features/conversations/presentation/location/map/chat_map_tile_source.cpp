/*
 * Loads map tiles over HTTP and hands each back as a decoded image, or as none on failure. A load
 * and its request's callbacks share one LoadState; whichever comes first, the answer or the
 * dropping of the load, ends it, so the caller hears at most once. The providers at the end build
 * a client with a cookie jar of its own and a factory whose sources share that client.
 */
#include "features/conversations/presentation/location/map/chat_map_tile_source.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/config/map_tile_settings.h"
#include "core/network/http_client.h"
#include "core/network/network_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <stdexcept>

namespace trivalo::conversations {

ChatMapTileLoad::~ChatMapTileLoad() = default;
ChatMapTileSource::~ChatMapTileSource() = default;

namespace {

constexpr const char* productToken = "TrivaloTileMap/1.0";

class RefusingCookieJar final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

struct TileHttpClient {
    // The manager takes ownership of the jar, so nothing else deletes it.
    TileHttpClient() { manager.setCookieJar(new RefusingCookieJar); }
    // Declared before the client, which is built on it: members are made in this order and
    // destroyed in reverse.
    QNetworkAccessManager manager;
    network::NetworkHttpClient client{manager};
};

// Shared with the callbacks of the request, which may outlive the load that started it.
struct LoadState {
    bool live = true;
    QByteArray body;
    ChatMapTileSource::Done done;
};

class HttpTileLoad final : public ChatMapTileLoad {
public:
    HttpTileLoad(std::shared_ptr<LoadState> state, std::shared_ptr<network::HttpCall> call)
        : _state(std::move(state)), _call(std::move(call)) {}
    ~HttpTileLoad() override {
        // The state is closed before the abort, so a callback that the abort sets off finds
        // nothing to call.
        _state->live = false;
        _state->done = nullptr;
        if (_call) _call->abort();
    }

private:
    std::shared_ptr<LoadState> _state;
    std::shared_ptr<network::HttpCall> _call;
};

void finish(const std::shared_ptr<LoadState>& state, std::optional<QImage> image) {
    // Lets only the first outcome through; later ones, and those of a dropped load, end here.
    if (!state->live || !state->done) return;
    state->live = false;
    // Taken out first: the callback may drop the load, and with it this state's last holder.
    ChatMapTileSource::Done done = std::move(state->done);
    done(std::move(image));
}

}  // namespace

QByteArray chatMapUserAgent(const QString& applicationName) {
    QByteArray identifier;
    for (const QChar character : applicationName) {
        const char16_t c = character.unicode();
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        // Works on UTF-16 units: "My App 2.0" becomes "My-App-2.0", and a character outside the
        // basic plane becomes two dashes.
        identifier.append(kept ? char(c) : '-');
    }
    return QByteArray(productToken) + " (" + identifier + ")";
}

NetworkChatMapTileSource::NetworkChatMapTileSource(std::shared_ptr<network::HttpClient> http, QString urlTemplate,
                                                   ChatMapTileHeaders headers)
    : _http(std::move(http)), _urlTemplate(std::move(urlTemplate)), _headers(std::move(headers)) {
    if (_headers.isEmpty()) _headers.append({QByteArrayLiteral("User-Agent"), chatMapUserAgent(QStringLiteral("Trivalo"))});
}

std::unique_ptr<ChatMapTileLoad> NetworkChatMapTileSource::load(const map::TileKey& tile, Done done) {
    auto state = std::make_shared<LoadState>();
    state->done = std::move(done);
    const QUrl url = config::tileUrl(_urlTemplate, tile.z, tile.x, tile.y);
    if (!url.isValid() || !_http) {
        // Posted rather than called, since the caller does not hold its load yet and is promised
        // no answer inside this call.
        async::postToNextTurn([state] { finish(state, std::nullopt); });
        return std::make_unique<HttpTileLoad>(state, nullptr);
    }
    network::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = _headers;
    // A redirect comes back as its own status, which is not 200, and so counts as a failed tile.
    request.redirects = network::RedirectHandling::returnToCaller;
    // The body sink holds the state weakly, so it does not by itself keep the collected bytes
    // alive.
    std::weak_ptr<LoadState> weak = state;
    request.bodySink = [weak](QByteArrayView chunk) {
        auto held = weak.lock();
        if (!held || !held->live) throw std::runtime_error("The tile is no longer wanted.");
        // Checked before appending, so the body never grows past 4,194,304 bytes; one of exactly
        // that size is accepted.
        if (held->body.size() + chunk.size() > kMaxTileBytes) throw std::runtime_error("The tile is too large.");
        held->body.append(chunk.data(), chunk.size());
    };
    std::shared_ptr<network::HttpCall> call = _http->send(std::move(request));
    call->finished().then(
        [state](const network::HttpReply& reply) {
            if (reply.statusCode != 200) return finish(state, std::nullopt);
            QImage image = QImage::fromData(state->body);
            // The encoded bytes are no longer needed once decoded, while the state may live on
            // with the load.
            state->body.clear();
            if (image.isNull()) return finish(state, std::nullopt);
            finish(state, std::move(image));
        },
        [state](std::exception_ptr) { finish(state, std::nullopt); });
    return std::make_unique<HttpTileLoad>(state, std::move(call));
}

const state::Provider<std::shared_ptr<network::HttpClient>> chatMapTileHttpClientProvider{
    [](state::Ref&) -> std::shared_ptr<network::HttpClient> {
        auto owner = std::make_shared<TileHttpClient>();
        // This pointer leads to the client but shares ownership of the whole TileHttpClient, so
        // the manager lives as long as anyone holds the client.
        return std::shared_ptr<network::HttpClient>(owner, &owner->client);
    },
    {.name = QStringLiteral("chatMapTileHttpClient")}};

const state::Provider<ChatMapTileSourceFactory> chatMapTileProvider{
    [](state::Ref& ref) -> ChatMapTileSourceFactory {
        std::shared_ptr<network::HttpClient> http = ref.watch(chatMapTileHttpClientProvider);
        const QString urlTemplate = ref.watch(config::mapTileSettingsProvider).urlTemplate;
        return [http, urlTemplate] { return std::make_unique<NetworkChatMapTileSource>(http, urlTemplate); };
    },
    {.name = QStringLiteral("chatMapTile")}};

}  // namespace trivalo::conversations
