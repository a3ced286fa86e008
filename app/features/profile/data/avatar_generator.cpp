/*
 * Requests a generated avatar from the server by description, and asks whether that feature is
 * switched on. A generation runs as a free coroutine on a shared context: it checks the
 * description and the session, sends the request, renews the token at most once and accepts only a
 * complete PNG. The context carries the closed flag and the running calls, so closing the
 * generator stops work already under way. The providers at the end tie both parts to the current
 * identity.
 */
#include "features/profile/data/avatar_generator.h"

#include "base/json_reading.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/http_api_client.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/profile/data/avatar_exception.h"
#include "features/profile/data/avatar_photo.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace trivalo::profile {

using Json = nlohmann::ordered_json;

// Shared by the generator and each running generation, whose coroutine holds its own reference, so
// the state stays valid even when the generator goes first. The clock is a plain pointer and has
// to outlive them all.
struct AvatarGenerator::Context {
    std::shared_ptr<network::HttpClient> http;
    QUrl apiBaseUrl;
    async::Clock* clock = nullptr;
    std::shared_ptr<auth::TokenStore> tokens;
    std::shared_ptr<network::TokenRefresher> refresher;
    network::IsCurrent sessionIsCurrent;
    bool closed = false;
    // Weak, so a finished call is not kept alive by this list; the coroutine in `send` holds the
    // strong reference while it waits.
    std::vector<std::weak_ptr<network::HttpCall>> calls;

    // An empty `sessionIsCurrent` counts as current; once closed, the answer is false for good.
    bool isCurrent() const { return !closed && (!sessionIsCurrent || sessionIsCurrent()); }
};

namespace {

using Context = AvatarGenerator::Context;

// One path serves two requests: POST creates a picture, GET reads the switch.
const QString generationPath = QStringLiteral("/api/v1/profile/me/avatar-generation");
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

network::ApiException superseded() {
    return network::ApiException(network::ApiErrorKind::network, QString::fromLatin1(network::api_texts::sessionNotCurrent),
                                 std::nullopt, QString::fromLatin1(network::api_codes::mutationSuperseded));
}

// What one request brought in, and why it stopped when it did.
struct Exchange {
    QByteArray body;  // a 2xx body, kept only up to the size limit
    bool headersTimedOut = false;
    bool stalled = false;
    bool tooLarge = false;
    // One slot for both limits: it holds the header timer first, then the idle timer that each
    // chunk replaces.
    std::unique_ptr<async::Timer> timer;
};

// Absent and unreadable are kept apart: no header gives nothing, which is allowed, while a value
// such as "abc" gives -1, which fails the range check in `isPictureAnswer`.
std::optional<qint64> declaredLength(const network::HttpReply& reply) {
    if (!reply.headers.contains(QStringLiteral("content-length"))) return std::nullopt;
    bool ok = false;
    const qint64 length = reply.headers.value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
    return ok ? std::optional(length) : std::optional<qint64>(-1);
}

// A 200 PNG whose declared length, when given, is one the picture may have.
bool isPictureAnswer(const network::HttpReply& head) {
    // Parameters and case are ignored, so "Image/PNG; q=1" counts as image/png.
    const QString type = head.headers.value(QStringLiteral("content-type")).section(u';', 0, 0).trimmed().toLower();
    const std::optional<qint64> length = declaredLength(head);
    return head.statusCode == 200 && type == u"image/png" && (!length || (*length >= 1 && *length <= maxAvatarBytes));
}

// Sends one POST and collects the picture in `exchange`. Both time limits and the size limit
// record their reason there as a flag before they stop the call, because the failure that then
// arrives need not say why.
QCoro::Task<network::HttpReply> send(std::shared_ptr<Context> context, QString token, QByteArray body,
                                     std::shared_ptr<Exchange> exchange) {
    network::HttpRequest request;
    request.method = "POST";
    request.url = network::resolveApiUrl(context->apiBaseUrl, generationPath);
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"Content-Type", "application/json"},
                       {"Accept", "image/png"}};
    request.body = std::move(body);
    // A redirect comes back as its own status, fails the check for 200 and ends as `createFailed`.
    request.redirects = network::RedirectHandling::returnToCaller;
    // The callbacks hold the exchange weakly. It owns the timer, so a strong reference in the
    // timer's callback would make it keep itself alive.
    std::weak_ptr<Exchange> weakExchange = exchange;
    request.bodySink = [weakExchange](QByteArrayView chunk) {
        const auto held = weakExchange.lock();
        if (!held) return;
        // Reading stops here: nothing past the limit is kept, however long the server goes on.
        if (held->body.size() + chunk.size() > maxAvatarBytes) {
            held->tooLarge = true;
            throw AvatarException(generation_texts::tooLarge);
        }
        held->body.append(chunk.data(), chunk.size());
    };

    const std::shared_ptr<network::HttpCall> call = context->http->send(std::move(request));
    // Calls that are gone are dropped before each new one is added, which keeps the list from
    // growing with every generation.
    std::erase_if(context->calls, [](const std::weak_ptr<network::HttpCall>& each) { return each.expired(); });
    context->calls.push_back(call);
    std::weak_ptr<network::HttpCall> weakCall = call;
    exchange->timer = context->clock->createTimer(AvatarGenerator::headersLimit, [weakExchange, weakCall] {
        if (const auto held = weakExchange.lock()) held->headersTimedOut = true;
        if (const auto running = weakCall.lock()) running->abort();
    });
    network::HttpReply reply;
    // The failure is kept rather than rethrown at once, so that the cleanup below runs on both
    // paths and the flags are looked at first.
    std::exception_ptr failure;
    try {
        auto headers = call->headersReceived();
        co_await headers;
        exchange->timer.reset();
        const network::HttpReply head{call->statusCode(), call->responseHeaders(), {}};
        // Status 0 is not treated as an answer; it goes on to `finished`, which brings the reply
        // or the failure.
        if (head.statusCode != 0 && !isPictureAnswer(head)) {
            // Only the picture is read: any other answer is told by its status alone, so its body,
            // whatever its size, is left unread.
            call->finished().then([](const network::HttpReply&) {}, [](std::exception_ptr) {});
            call->abort();
            // Leaving early skips the cleanup below, but the header timer is already gone and no
            // progress handler has been set.
            co_return head;
        }
        async::Clock* clock = context->clock;
        // Starts the idle limit anew with every piece of the body. It bounds the silence between
        // pieces, not the whole download, so a slow but steady answer is not cut off.
        const auto restartIdleLimit = [weakExchange, weakCall, clock] {
            const auto held = weakExchange.lock();
            if (!held) return;
            held->timer = clock->createTimer(AvatarGenerator::chunkLimit, [weakExchange, weakCall] {
                if (const auto stalled = weakExchange.lock()) stalled->stalled = true;
                if (const auto running = weakCall.lock()) running->abort();
            });
        };
        restartIdleLimit();
        call->setBodyProgressHandler(restartIdleLimit);
        auto finished = call->finished();
        reply = co_await finished;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler goes before the timer, since a late progress report would otherwise start a new
    // one.
    call->setBodyProgressHandler({});
    exchange->timer.reset();
    // The flags come before the stored failure: an abort by a timer also surfaces as an exception,
    // which would hide the timeout.
    if (exchange->headersTimedOut || exchange->stalled) {
        throw network::ApiException(network::ApiErrorKind::timeout, QString::fromLatin1(network::api_texts::timedOut));
    }
    if (exchange->tooLarge) throw AvatarException(generation_texts::tooLarge);
    if (failure) std::rethrow_exception(failure);
    co_return reply;
}

// Maps each refused status to its user text and checks the body of an accepted one. A 200 with
// another content type or an impossible length falls to the default, `createFailed`.
QByteArray acceptedImage(const network::HttpReply& reply, const QByteArray& body) {
    const std::optional<qint64> length = declaredLength(reply);
    if (!isPictureAnswer(reply)) {
        switch (reply.statusCode) {
        case 401:
        case 403: throw AvatarException(generation_texts::signInAgain);
        case 422: throw AvatarException(generation_texts::refusedDescription);
        case 429: throw AvatarException(generation_texts::limitReached);
        case 503: throw AvatarException(generation_texts::unavailable);
        default: throw AvatarException(generation_texts::createFailed);
        }
    }
    // A declared length has to match exactly: 5000 announced and 4096 received is an invalid
    // image. Beyond that only the eight signature bytes are checked; the picture itself is not
    // decoded here.
    if ((length && *length != body.size()) || body.size() < pngSignature.size() || !body.startsWith(pngSignature)) {
        throw AvatarException(generation_texts::invalidImage);
    }
    return body;
}

QCoro::Task<QByteArray> generateWith(std::shared_ptr<Context> context, QString description) {
    const QString prompt = formatting::trimText(description);
    // The length is that of the trimmed text in UTF-16 units, so many emoji count as two.
    if (prompt.isEmpty() || prompt.size() > AvatarGenerator::maxDescriptionLength) {
        throw AvatarException(generation_texts::describe);
    }
    if (!context->isCurrent()) throw superseded();
    const std::optional<QString> stored = context->tokens ? context->tokens->accessToken() : std::nullopt;
    if (!stored || stored->isEmpty()) throw AvatarException(generation_texts::signInAgain);
    QString token = *stored;
    const QByteArray body = QByteArray::fromStdString(Json{{"prompt", formatting::toUtf8(prompt)}}.dump());
    bool renewed = false;
    // Runs at most twice: only a 401 with `renewed` still false comes round again, and a second
    // 401 becomes `signInAgain` in `acceptedImage`.
    for (;;) {
        // Each attempt gets a fresh exchange, so no bytes or flags of the first one reach the
        // second.
        auto exchange = std::make_shared<Exchange>();
        auto sending = send(context, token, body, exchange);
        const network::HttpReply reply = co_await std::move(sending);
        // The session can change during any wait, so currency is checked again after each one; a
        // picture that arrives for an earlier session is dropped.
        if (!context->isCurrent()) throw superseded();
        if (reply.statusCode == 401 && !renewed && context->refresher) {
            // As the session's REST client does: one renewal, one repeat, and only for this session.
            const std::weak_ptr<Context> weak = context;
            auto refreshing = context->refresher->refresh([weak] {
                const auto held = weak.lock();
                return held && held->isCurrent();
            });
            const std::optional<QString> fresh = co_await std::move(refreshing);
            if (!context->isCurrent()) throw superseded();
            if (!fresh || fresh->isEmpty()) throw AvatarException(generation_texts::signInAgain);
            token = *fresh;
            renewed = true;
            continue;
        }
        co_return acceptedImage(reply, exchange->body);
    }
}

}  // namespace

AvatarGenerator::AvatarGenerator(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl, async::Clock& clock,
                                 std::shared_ptr<auth::TokenStore> tokens,
                                 std::shared_ptr<network::TokenRefresher> refresher,
                                 network::IsCurrent sessionIsCurrent)
    : _context(std::make_shared<Context>()) {
    _context->http = std::move(http);
    _context->apiBaseUrl = std::move(apiBaseUrl);
    _context->clock = &clock;
    _context->tokens = std::move(tokens);
    _context->refresher = std::move(refresher);
    _context->sessionIsCurrent = std::move(sessionIsCurrent);
}

AvatarGenerator::~AvatarGenerator() {
    close();
}

QCoro::Task<QByteArray> AvatarGenerator::generate(QString description) {
    return generateWith(_context, std::move(description));
}

void AvatarGenerator::close() {
    if (_context->closed) return;
    // Set before the aborts, so a generation that resumes during one already sees itself as no
    // longer current.
    _context->closed = true;
    // The list is taken out first, because an abort may resume code that touches `calls` while
    // this loop is running.
    for (const auto& weak : std::exchange(_context->calls, {})) {
        if (const auto call = weak.lock()) call->abort();
    }
}

AvatarGenerationSwitch::AvatarGenerationSwitch(std::shared_ptr<network::ApiClient> api) {
    if (!api) {
        setState(AvatarGenerationAvailability{false, false, false});
        return;
    }
    // The task is not kept; the coroutine runs on by itself and reports through `setState`.
    ask(std::move(api));
}

QCoro::Task<void> AvatarGenerationSwitch::ask(std::shared_ptr<network::ApiClient> api) {
    // The switch may be destroyed while the request is out. The pointer is then null and the
    // answer is dropped, so no member may be used after the wait without this check.
    QPointer<AvatarGenerationSwitch> self(this);
    AvatarGenerationAvailability next{false, false, false};
    try {
        auto asking = api->get(generationPath);
        const auto answer = co_await std::move(asking);
        // An answer that is not a JSON object leaves the feature off without counting as a
        // failure; only an exception sets `failed`.
        next.enabled = answer.data.is_object() && formatting::readTrueOnly(answer.data, "enabled");
    } catch (...) {
        next.failed = true;
    }
    if (self) self->setState(next);
}

const state::Provider<std::shared_ptr<network::HttpClient>> avatarGenerationHttpClientProvider{
    [](state::Ref&) { return config::makePlatformHttpClient(); },
    {.name = QStringLiteral("avatarGenerationHttpClient"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<std::shared_ptr<AvatarGenerator>> avatarGeneratorProvider{
    [](state::Ref& ref) {
        auto generator = std::make_shared<AvatarGenerator>(
            ref.watch(avatarGenerationHttpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            *ref.watch(auth::sessionClockProvider), ref.watch(config::apiTokenStoreProvider),
            ref.watch(auth::authTokenRefresherProvider), ref.watch(auth::sessionGuardProvider).predicate());
        // Closes explicitly instead of relying on the destructor, since a view may still hold the
        // shared pointer after the provider is disposed.
        ref.onDispose([generator] { generator->close(); });
        return generator;
    },
    {.name = QStringLiteral("avatarGenerator"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerFamily<AvatarGenerationSwitch, QString> avatarGenerationEnabledProvider{
    [](state::Ref& ref, const QString& userId) {
        const bool signedInUser = ref.watch(auth::sessionIdentityProvider).userId == userId;
        if (!signedInUser || !ref.watch(config::useApiServicesProvider)) {
            // Another user's id, or a build without API services, gives a switch that is off from
            // the start and sends no request.
            return std::make_unique<AvatarGenerationSwitch>(nullptr);
        }
        return std::make_unique<AvatarGenerationSwitch>(ref.watch(auth::authApiClientProvider));
    },
    {.name = QStringLiteral("avatarGenerationEnabled"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::profile
