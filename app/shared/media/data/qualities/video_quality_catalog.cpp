/*
 * Asks the backend which lower qualities one video has and publishes the answer as state that
 * watchers follow. The entry provider turns a media path into a catalogue address, or into an
 * entry that has already failed; a live entry then runs fetchVideoQualityCatalog(), which sends
 * through requestOnce() and reads the JSON with decodeCatalog(). Two small providers derive the
 * heights and the preparing flag from that one entry, so both share its request. The session can
 * end during any wait, so its guard is asked again before a result is used or published.
 */
#include "shared/media/data/qualities/video_quality_catalog.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/api_exception.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "shared/media/data/relay/trivalo_video_source.h"

#include <QPointer>

#include <set>

namespace trivalo::media {

namespace {

using formatting::FormatException;
using formatting::Json;
namespace texts = quality_texts;

// What one request brought back: its status and, for a 200, its body.
struct Answer {
    int status = 0;
    QByteArray body;
};

// One request's bookkeeping, shared with the callbacks the transport holds, which may outlive
// the wait.
struct Exchange {
    // The chunks are gathered here by the body sink; the transport's final reply is read only for
    // its status.
    QByteArray body;
    bool refused = false;  // too long, or the session moved on while it arrived
    bool timedOut = false;
    // Owned here, so dropping the exchange also drops the timer. The timer's callback refers back
    // only weakly, since a strong reference would form a cycle.
    std::unique_ptr<async::Timer> limit;
};

// Sends one GET and waits for its head, then its body. The arguments are taken by value so that
// the coroutine frame keeps them across each wait; `clock` is a bare pointer and has to outlive
// the call.
QCoro::Task<Answer> requestOnce(std::shared_ptr<network::HttpClient> http, async::Clock* clock, QUrl url,
                                QString token, network::IsCurrent isCurrent) {
    auto exchange = std::make_shared<Exchange>();
    std::weak_ptr<Exchange> weakExchange = exchange;
    network::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    // The bearer goes to the catalogue's own address only.
    request.redirects = network::RedirectHandling::returnToCaller;
    // The size is tested before the chunk is appended: with 4000 bytes held, a chunk of 96 fills
    // the 4096 exactly and is kept, while one of 97 is refused whole.
    request.bodySink = [weakExchange, isCurrent](QByteArrayView chunk) {
        const auto held = weakExchange.lock();
        if (!held) return;
        // Reading stops here: nothing past the limit is kept, however long the server goes on.
        if (!isCurrent() || held->body.size() + chunk.size() > maxVideoQualityAnswerBytes) {
            held->refused = true;
            throw async::StateError(QString::fromUtf8(texts::invalidAnswer));
        }
        held->body.append(chunk.data(), chunk.size());
    };
    const std::shared_ptr<network::HttpCall> call = http->send(std::move(request));
    std::weak_ptr<network::HttpCall> weakCall = call;
    // Gives the next step a fresh 15 s by replacing the running timer. It measures silence and not
    // the whole transfer: a head after 14 s and a first chunk 14 s later both pass. The captures
    // are weak because the call and the exchange's own timer hold these callbacks.
    const auto restartLimit = [weakExchange, weakCall, clock] {
        const auto held = weakExchange.lock();
        if (!held) return;
        held->limit = clock->createTimer(videoQualityAnswerLimit, [weakExchange, weakCall] {
            if (const auto stalled = weakExchange.lock()) stalled->timedOut = true;
            if (const auto running = weakCall.lock()) running->abort();
        });
    };
    restartLimit();
    Answer answer;
    std::exception_ptr failure;
    try {
        auto head = call->headersReceived();
        co_await head;
        answer.status = call->statusCode();
        // A status of 0 decides nothing here, so the code reads on and takes the status from the
        // finished reply. When the session has ended, even a 200 leaves here with an empty body,
        // which the caller must not decode.
        if (answer.status != 0 && (answer.status != 200 || !isCurrent())) {
            // Only a 200 is read; any other answer is told by its status alone.
            call->finished().then([](const network::HttpReply&) {}, [](std::exception_ptr) {});
            call->abort();
            exchange->limit.reset();
            co_return answer;
        }
        restartLimit();
        call->setBodyProgressHandler(restartLimit);
        auto finished = call->finished();
        const network::HttpReply reply = co_await finished;
        answer.status = reply.statusCode;
        answer.body = exchange->body;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler goes before the timer, because a late progress call would otherwise arm a new
    // one.
    call->setBodyProgressHandler({});
    exchange->limit.reset();
    // The cause noted in the exchange comes before the caught exception: aborting a stalled call
    // or throwing from the sink can also surface as a transport failure, which would hide the real
    // reason.
    if (exchange->timedOut) {
        throw network::ApiException(network::ApiErrorKind::timeout, QString::fromLatin1(network::api_texts::timedOut));
    }
    if (exchange->refused) throw async::StateError(QString::fromUtf8(texts::invalidAnswer));
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

// Strict about the envelope but lenient about the list: a missing or mistyped field fails the
// whole answer, while an unusable height is merely skipped.
VideoQualityCatalog decodeCatalog(const QByteArray& body) {
    const std::optional<Json> decoded = formatting::parseJson(body);
    // Malformed UTF-8 inside a string fails the JSON reader too.
    if (!decoded) throw FormatException(QStringLiteral("Invalid JSON."));
    const auto wrongShape = [] { return FormatException(QString::fromUtf8(texts::invalidQualities)); };
    if (!decoded->is_object() || !formatting::readTrueOnly(*decoded, "success")) throw wrongShape();
    const Json* data = formatting::findField(*decoded, "data");
    if (!data || !data->is_object()) throw wrongShape();
    const Json* heights = formatting::findField(*data, "heights");
    const Json* preparing = formatting::findField(*data, "preparing");
    if (!heights || !heights->is_array() || !preparing || !preparing->is_boolean()) throw wrongShape();
    // The set sorts and removes duplicates, which gives `heights` its promised order: [720, 480,
    // "x", 360, 720] becomes [360, 720].
    std::set<int> kept;
    for (const Json& each : *heights) {
        const std::optional<std::int64_t> height = formatting::integerValue(each);
        if (height && (*height == 360 || *height == 720)) kept.insert(int(*height));
    }
    return VideoQualityCatalog{QList<int>(kept.begin(), kept.end()), preparing->get<bool>()};
}

}  // namespace

QCoro::Task<VideoQualityCatalog> fetchVideoQualityCatalog(std::shared_ptr<network::HttpClient> http,
                                                          async::Clock* clock, QUrl url,
                                                          std::function<std::optional<QString>()> accessToken,
                                                          std::shared_ptr<network::TokenRefresher> refresher,
                                                          network::IsCurrent isCurrent) {
    const auto sessionEnded = [] { return async::StateError(QString::fromUtf8(texts::sessionEnded)); };
    const auto unavailable = [] { return async::StateError(QString::fromUtf8(texts::unavailable)); };
    // Runs twice at most. A first 401 leads to a refresh and a second round with `refreshed` set,
    // in which another 401 ends in the unavailable error.
    for (bool refreshed = false;; refreshed = true) {
        // Read anew in each round, so the second request carries the token that the refresh
        // stored.
        const std::optional<QString> token = accessToken();
        if (!isCurrent() || !token || token->isEmpty()) throw sessionEnded();
        auto asking = requestOnce(http, clock, url, *token, isCurrent);
        const Answer answer = co_await std::move(asking);
        // Asked before the status is looked at, since a 200 from an ended session may have an
        // empty body and would be reported as invalid JSON.
        if (!isCurrent()) throw sessionEnded();
        if (answer.status == 200) co_return decodeCatalog(answer.body);
        if (answer.status != 401 || refreshed || !refresher) throw unavailable();
        auto renewing = refresher->refresh(isCurrent);
        const std::optional<QString> renewed = co_await std::move(renewing);
        // The renewed token is only tested for presence; the next round takes its value from
        // `accessToken`.
        if (!renewed) throw unavailable();
    }
}

// The context must be in place before fetch() starts, as fetch() reads it before its first wait.
VideoQualityCatalogEntry::VideoQualityCatalogEntry(Context context) : _context(std::move(context)) { fetch(); }

// Starts no fetch and arms no timer, so this entry keeps its error until the provider makes a new
// one.
VideoQualityCatalogEntry::VideoQualityCatalogEntry(QString error)
    : state::Controller<VideoQualityCatalogState>(VideoQualityCatalogState{std::nullopt, std::move(error)}) {}

VideoQualityCatalogEntry::~VideoQualityCatalogEntry() = default;

QCoro::Task<void> VideoQualityCatalogEntry::fetch() {
    QPointer<VideoQualityCatalogEntry> self(this);
    // A fetch that outlives the entry fails its own check and publishes nothing.
    const auth::SessionGuard guard = _context.guard.boundTo(this);
    // Copied to locals because the entry may be destroyed during the wait, and its members with
    // it.
    const std::shared_ptr<auth::TokenStore> tokens = _context.tokens;
    async::Clock* clock = _context.clock;
    // Starts empty and ends with either a value or an error, then replaces the old state whole. A
    // failed repoll therefore also clears the last good value.
    VideoQualityCatalogState next;
    try {
        auto fetching = fetchVideoQualityCatalog(
            _context.http, clock, _context.url, [tokens] { return tokens->accessToken(); }, _context.refresher,
            guard.predicate());
        next.value = co_await std::move(fetching);
    } catch (const Exception& failure) {
        next.error = failure.message();
    } catch (const std::exception& failure) {
        next.error = QString::fromUtf8(failure.what());
    }
    // `self` comes first: once the entry is gone, no member may be touched.
    if (!self || !guard.isCurrent()) co_return;
    setState(std::move(next));
    // The timer is armed only after an answer, so fetches of one entry do not overlap and the gap
    // is 3 s plus the request's own time. A failure leaves no value and so ends the polling.
    if (state().value && state().value->preparing) {
        // The timer dies with the entry, so the repoll stops once nobody watches any more.
        _repoll = clock->createTimer(videoQualityRepollDelay, [this, guard] {
            if (guard.isCurrent()) fetch();
        });
    }
}

const state::ControllerFamily<VideoQualityCatalogEntry, QString> videoQualityCatalogProvider{
    [](state::Ref& ref, const QString& mediaPath) -> std::unique_ptr<VideoQualityCatalogEntry> {
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        if (!guard.isCurrent()) {
            return std::make_unique<VideoQualityCatalogEntry>(QString::fromUtf8(texts::sessionEnded));
        }
        // A refused path or base address becomes an entry with the error's text, so watchers read
        // it like any other failure.
        QUrl origin;
        try {
            origin = videoOrigin(ref.watch(config::appEnvironmentProvider).apiBaseUrl, mediaPath);
        } catch (const Exception& refused) {
            return std::make_unique<VideoQualityCatalogEntry>(refused.message());
        }
        // Status videos, and a path that already names a quality, have no menu.
        if (origin.hasQuery() || mediaPath.startsWith(QStringLiteral("/api/v1/statuses/")) ||
            origin.path().startsWith(QStringLiteral("/api/v1/statuses/"))) {
            return std::make_unique<VideoQualityCatalogEntry>(QString::fromUtf8(texts::noQualityMenu));
        }
        // Only the path is extended, from ".../media" to ".../media/qualities"; scheme, host and
        // port stay those of the checked origin.
        QUrl catalogue = origin;
        catalogue.setPath(origin.path() + QStringLiteral("/qualities"));
        return std::make_unique<VideoQualityCatalogEntry>(VideoQualityCatalogEntry::Context{
            ref.watch(config::httpClientProvider), ref.watch(auth::sessionClockProvider),
            ref.watch(config::apiTokenStoreProvider), ref.watch(auth::authTokenRefresherProvider), guard,
            std::move(catalogue)});
    },
    {.name = QStringLiteral("videoQualityCatalog"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ProviderFamily<VideoQualities, QString> trivaloVideoQualitiesProvider{
    [](state::Ref& ref, const QString& mediaPath) {
        // Watching the entry also keeps it, and its repoll, alive for as long as this provider is
        // watched.
        const VideoQualityCatalogState& catalogue = ref.watch(videoQualityCatalogProvider(mediaPath));
        return VideoQualities{catalogue.value ? std::optional(catalogue.value->heights) : std::nullopt,
                              catalogue.error};
    },
    {.name = QStringLiteral("trivaloVideoQualities"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ProviderFamily<bool, QString> trivaloVideoQualitiesPreparingProvider{
    [](state::Ref& ref, const QString& mediaPath) {
        const VideoQualityCatalogState& catalogue = ref.watch(videoQualityCatalogProvider(mediaPath));
        return catalogue.value && catalogue.value->preparing;
    },
    {.name = QStringLiteral("trivaloVideoQualitiesPreparing"), .scope = state::ScopeKind::Identity,
     .autoDispose = true}};

// Also restarts an entry that failed, since making the entry again runs all the provider's checks
// and a new fetch.
void retryTrivaloVideoQualities(state::ProviderContainer& session, const QString& mediaPath) {
    session.invalidate(videoQualityCatalogProvider(mediaPath));
}

}  // namespace trivalo::media
