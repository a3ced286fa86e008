/*
 * Names the caller for a call notice shown without the app's interface and hands name, kind and
 * picture to the host over a method channel. A run asks the host for the invite and goes on only
 * if the stored session belongs to the invite's recipient. It then fetches the caller's identity,
 * the picture, and the identity once more before publishing. Around these waits it checks again
 * that the invite is live and the stored session and token are unchanged, since both can change
 * while a request is out. The closing message goes to the host even when no caller was published.
 */
#include "features/notifications/application/cold_call_notice_identity.h"

#include "base/exception.h"
#include "base/instant.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment.h"
#include "core/platform/method_channel.h"
#include "core/session/session_store.h"
#include "features/notifications/application/call_notice_caller.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <memory>
#include <utility>

namespace trivalo::notifications {

namespace {

constexpr qsizetype maxAnswerBytes = 8192;
constexpr qsizetype maxNameLength = 256;
constexpr qsizetype maxAvatarUrlLength = 512;
const QString avatarPrefix = QStringLiteral("/api/v1/profile/avatars/");

// The id must be lowercase hexadecimal: one uppercase digit makes it fail. The invite's call id
// goes into the request path unescaped, so this test has to come before the URL is built.
bool isServerId(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{24}$"));
    return pattern.match(text).hasMatch();
}

// A missing key and a value that is not text both give none, so callers need a single test.
std::optional<QString> textAt(const platform::EncodableMap& map, const char* key) {
    const platform::EncodableValue* value = map.find(platform::EncodableValue(key));
    if (const auto* text = value ? value->getIf<QString>() : nullptr) return *text;
    return std::nullopt;
}

std::int64_t nowMs(async::Clock& clock) { return clock.now().toMSecsSinceEpoch(); }

// The token goes only to the configured API, only over https, never with user information.
bool isSafeApiBase(const QUrl& base) {
    return base.isValid() && base.scheme() == QStringLiteral("https") && !base.host().isEmpty() &&
           base.userInfo().isEmpty();
}

// Accepts one path segment after the prefix. For "/api/v1/profile/avatars/a.png", dropping the
// leading slash and splitting gives api, v1, profile, avatars and a.png, which is five; a further
// slash would give six and fail. The dot segments are refused because resolving the URL would
// climb out of the avatar folder.
bool isAvatarPath(const QString& url) {
    if (!url.startsWith(avatarPrefix) || url.size() > maxAvatarUrlLength) return false;
    if (url.contains(u'?') || url.contains(u'#')) return false;
    const QStringList segments = url.mid(1).split(u'/');
    if (segments.size() != 5) return false;
    for (const QString& segment : segments) {
        if (segment == QStringLiteral(".") || segment == QStringLiteral("..")) return false;
    }
    return true;
}

std::optional<QString> jsonText(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// The identity answer's checks against the invite it was asked for.
std::optional<ColdCaller> callerOf(const nlohmann::ordered_json& answer, const ColdCallInvite& invite,
                                   async::Clock& clock) {
    if (!answer.is_object()) return std::nullopt;
    // An absent field compares unequal to the invite's text, so an answer that lacks either id is
    // refused like one that names another call or recipient.
    if (jsonText(answer, "callId") != invite.callId || jsonText(answer, "recipientId") != invite.recipientId)
        return std::nullopt;
    const std::optional<QString> kind = jsonText(answer, "kind");
    if (kind != QStringLiteral("voice") && kind != QStringLiteral("video")) return std::nullopt;
    const std::optional<QString> expiresText = jsonText(answer, "expiresAt");
    const std::optional<formatting::Instant> expires =
        expiresText ? formatting::Instant::parseIso8601(*expiresText) : std::nullopt;
    // Both expiries are compared to the millisecond: with an invite expiring at 1700000000000, an
    // answer that says 1700000000001 is refused even though the call would still be live.
    if (!expires || expires->millisecondsSinceEpoch() <= nowMs(clock) ||
        expires->millisecondsSinceEpoch() != invite.expiresAt)
        return std::nullopt;
    const std::optional<QString> callerId = jsonText(answer, "callerId");
    if (!callerId || !isServerId(*callerId) || *callerId == invite.recipientId) return std::nullopt;
    const std::optional<QString> name = jsonText(answer, "name");
    // The length is taken before trimming and in UTF-16 units, so 250 letters with 10 trailing
    // spaces count as 260 and are refused.
    if (!name || name->trimmed().isEmpty() || name->size() > maxNameLength) return std::nullopt;
    std::optional<QString> avatarUrl;
    // A missing or null avatar is a valid answer and leaves the address empty. An avatar that is
    // present but not text, or not an avatar path, rejects the whole answer and not just the
    // picture.
    if (const auto avatar = answer.find("avatarUrl"); avatar != answer.end() && !avatar->is_null()) {
        if (!avatar->is_string()) return std::nullopt;
        avatarUrl = QString::fromStdString(avatar->get<std::string>());
        if (!isAvatarPath(*avatarUrl)) return std::nullopt;
    }
    // The values are given by position, in the order the struct declares its fields. The last
    // three are all QString, so swapping them would still compile.
    return ColdCaller{avatarUrl, *callerId, *kind, name->trimmed()};
}

// The map has the same three keys in every case, with an empty value where something is not known.
// The caller's id stays on this side.
platform::EncodableValue identityArguments(const std::optional<ColdCaller>& caller,
                                           const std::optional<QByteArray>& thumbnail) {
    return platform::EncodableMap{
        {"name", caller ? platform::EncodableValue(caller->name) : platform::EncodableValue()},
        {"kind", caller ? platform::EncodableValue(caller->kind) : platform::EncodableValue()},
        {"thumbnail", thumbnail ? platform::EncodableValue(*thumbnail) : platform::EncodableValue()}};
}

// The channel is taken by value so that the coroutine keeps it alive until the host has answered.
QCoro::Task<void> publishOver(std::shared_ptr<platform::MethodChannel> channel, std::optional<ColdCaller> caller,
                              std::optional<QByteArray> thumbnail) {
    QCoro::Task<platform::EncodableValue> sending =
        channel->invokeMethod(QStringLiteral("identity"), identityArguments(caller, thumbnail));
    co_await std::move(sending);
}

// A failed download or an image that cannot be decoded throws out of here; loadColdCaller turns
// that into publishing without a picture.
QCoro::Task<std::optional<QByteArray>> pictureOf(std::shared_ptr<profile::RemoteAvatarRepository> avatars,
                                                 QString avatarUrl) {
    QCoro::Task<profile::AvatarImageData> download = avatars->downloadAvatar(std::move(avatarUrl));
    const profile::AvatarImageData image = co_await std::move(download);
    co_return callNoticeThumbnail(image.bytes);
}

QCoro::Task<bool> sameStoredSession(std::shared_ptr<auth::SessionStore> store,
                                    auth::StoredAuthenticatedSession session, QString token) {
    QCoro::Task<std::optional<auth::StoredAuthenticatedSession>> readingSession = store->readAuthenticatedSession();
    const std::optional<auth::StoredAuthenticatedSession> now = co_await std::move(readingSession);
    QCoro::Task<std::optional<QString>> readingToken = store->readAccessToken();
    const std::optional<QString> nowToken = co_await std::move(readingToken);
    // A session or token that has since been removed reads as none, which is unequal to the
    // remembered value, so signing out counts as a change too.
    co_return now == session && nowToken == token;
}

}  // namespace

std::optional<ColdCallInvite> readColdCallInvite(const platform::EncodableValue& invite) {
    const auto* map = invite.getIf<platform::EncodableMap>();
    if (!map || textAt(*map, "type") != QStringLiteral("call.invite")) return std::nullopt;
    const std::optional<QString> callId = textAt(*map, "callId");
    const std::optional<QString> recipientId = textAt(*map, "recipientId");
    if (!callId || !recipientId || !isServerId(*callId) || !isServerId(*recipientId)) return std::nullopt;
    const platform::EncodableValue expires = map->value("expiresAt");
    std::optional<std::int64_t> expiresAt;
    if (const auto* number = expires.getIf<int64_t>()) expiresAt = *number;
    // Text has to parse as a whole: "1700000000000" is taken, while "12.5" leaves the expiry unset
    // and the invite is refused.
    if (const auto* text = expires.getIf<QString>()) {
        bool ok = false;
        const qlonglong parsed = text->toLongLong(&ok);
        if (ok) expiresAt = parsed;
    }
    if (!expiresAt) return std::nullopt;
    return ColdCallInvite{*callId, *recipientId, *expiresAt};
}

// The bound is exclusive: at the very millisecond of expiry the invite is already dead, which
// agrees with the test on the server's expiry in callerOf.
bool loadColdCallerLive(const ColdCallInvite& invite, async::Clock& clock) { return nowMs(clock) < invite.expiresAt; }

// Both parameters are copies, so they outlive the suspensions below. The clock inside is a plain
// pointer and must outlive the task.
QCoro::Task<std::optional<ColdCaller>> loadColdCallerFetch(ColdCallerLoad load, ColdCallInvite invite) {
    if (!loadColdCallerLive(invite, *load.clock)) co_return std::nullopt;
    QCoro::Task<bool> checking = load.stillValid();
    // Checked right before sending, so that a token which is no longer the stored one is not used
    // for a request.
    if (!co_await std::move(checking)) co_return std::nullopt;
    network::HttpRequest request;
    request.method = "GET";
    request.url = load.apiBaseUrl.resolved(QUrl(QStringLiteral("/api/v1/calls/%1/incoming-identity").arg(invite.callId)));
    request.headers = {{"Authorization", "Bearer " + load.accessToken.toUtf8()}, {"Accept", "application/json"}};
    // A redirect comes back as a reply and then fails the status test below, so the bearer token
    // is not carried on to another address.
    request.redirects = network::RedirectHandling::returnToCaller;
    // The body is counted as it comes, so a long one is cut off instead of read whole.
    auto body = std::make_shared<QByteArray>();
    request.bodySink = [body](QByteArrayView chunk) {
        // Tested before appending, so the buffer stays within the limit: with 8000 bytes held, a
        // chunk of 192 still fits and one of 193 throws.
        if (body->size() + chunk.size() > maxAnswerBytes) throw Exception(QStringLiteral("Answer too long."));
        body->append(chunk);
    };
    network::HttpReply reply;
    try {
        const std::shared_ptr<network::HttpCall> call = load.http->send(std::move(request));
        const async::Future<network::HttpReply> finished = call->finished();
        reply = co_await finished;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (reply.statusCode != 200) co_return std::nullopt;
    // The header may be missing. When it is there, it must be a number within the limit, even if
    // the bytes received were few enough.
    if (const auto length = reply.headers.find(QStringLiteral("content-length")); length != reply.headers.end()) {
        bool ok = false;
        const qlonglong declared = length->toLongLong(&ok);
        if (!ok || declared > maxAnswerBytes) co_return std::nullopt;
    }
    // With exceptions turned off, malformed JSON gives a discarded value, which has to be tested
    // before it is used.
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(body->toStdString(), nullptr, false);
    if (answer.is_discarded()) co_return std::nullopt;
    co_return callerOf(answer, invite, *load.clock);
}

QCoro::Task<void> loadColdCaller(ColdCallerLoad load) {
    const std::optional<ColdCallInvite> invite = readColdCallInvite(load.invite);
    if (!invite || !isSafeApiBase(load.apiBaseUrl)) co_return;
    QCoro::Task<std::optional<ColdCaller>> fetching = loadColdCallerFetch(load, *invite);
    const std::optional<ColdCaller> first = co_await std::move(fetching);
    // Without a first answer nothing is published at all, unlike after the second fetch, where a
    // missing caller is published as none.
    if (!first || !loadColdCallerLive(*invite, *load.clock)) co_return;
    QCoro::Task<bool> checking = load.stillValid();
    if (!co_await std::move(checking)) co_return;
    if (!first->avatarUrl) {
        QCoro::Task<void> publishing = load.publish(first, std::nullopt);
        co_await std::move(publishing);
        co_return;
    }
    std::optional<QByteArray> picture;
    try {
        QCoro::Task<std::optional<QByteArray>> loading = load.loadPicture(*first->avatarUrl);
        picture = co_await std::move(loading);
    } catch (...) {
        // The picture is optional, so its failure must not cost the caller's name.
        picture.reset();
    }
    if (!loadColdCallerLive(*invite, *load.clock)) co_return;
    // The picture may have taken long to load, so the server is asked again whether this caller
    // may still be named.
    QCoro::Task<std::optional<ColdCaller>> refetching = loadColdCallerFetch(load, *invite);
    const std::optional<ColdCaller> second = co_await std::move(refetching);
    if (!loadColdCallerLive(*invite, *load.clock)) co_return;
    QCoro::Task<bool> rechecking = load.stillValid();
    if (!co_await std::move(rechecking)) co_return;
    // The comparison covers every field, so even a changed name alone drops the picture.
    if (!second || *second != *first) picture.reset();
    // If the second fetch gave none, this publishes empty name, kind and thumbnail.
    QCoro::Task<void> publishing = load.publish(second, picture);
    co_await std::move(publishing);
}

// The messenger and the clock are held by reference across suspensions, so the caller must keep
// both alive until the task ends.
QCoro::Task<void> runColdCallNoticeIdentity(platform::BinaryMessenger& messenger,
                                            std::shared_ptr<platform::SecureStore> secureStore,
                                            std::shared_ptr<network::HttpClient> http, async::Clock& clock) {
    auto channel = std::make_shared<platform::MethodChannel>(coldCallIdentityChannel, messenger);
    try {
        QCoro::Task<platform::EncodableValue> asking = channel->invokeMethod(QStringLiteral("request"));
        const platform::EncodableValue invite = co_await std::move(asking);
        const std::optional<ColdCallInvite> read = readColdCallInvite(invite);
        if (read) {
            auto store = std::make_shared<auth::SessionStore>(secureStore);
            QCoro::Task<std::optional<auth::StoredAuthenticatedSession>> readingSession = store->readAuthenticatedSession();
            const std::optional<auth::StoredAuthenticatedSession> session = co_await std::move(readingSession);
            QCoro::Task<std::optional<QString>> readingToken = store->readAccessToken();
            const std::optional<QString> token = co_await std::move(readingToken);
            // The device may by now be signed in to another account than the one being called;
            // then no request is made.
            if (session && session->userId == read->recipientId && token && !token->isEmpty()) {
                const config::AppEnvironment environment = config::AppEnvironment::fromBuildDefines();
                auto tokens = std::make_shared<auth::InMemoryTokenStore>(*token, std::nullopt);
                auto avatars = std::make_shared<profile::RemoteAvatarRepository>(http, environment.apiBaseUrl, tokens);
                ColdCallerLoad load;
                load.accessToken = *token;
                load.apiBaseUrl = environment.apiBaseUrl;
                load.http = http;
                load.clock = &clock;
                // The lambda keeps the values read at the start, and each call passes copies to
                // the coroutine, so a running check does not depend on the lambda's lifetime.
                load.stillValid = [store, session = *session, token = *token] {
                    return sameStoredSession(store, session, token);
                };
                load.invite = invite;
                load.publish = [channel](std::optional<ColdCaller> caller, std::optional<QByteArray> thumbnail) {
                    return publishOver(channel, std::move(caller), std::move(thumbnail));
                };
                load.loadPicture = [avatars](QString url) { return pictureOf(avatars, std::move(url)); };
                QCoro::Task<void> loading = loadColdCaller(std::move(load));
                co_await std::move(loading);
            }
        }
    } catch (...) {
        // Nothing is shown for a caller who cannot be named; the host keeps its own texts.
    }
    // Placed after the first try block because co_await is not allowed inside a catch handler;
    // here both the normal and the failing path reach it.
    try {
        QCoro::Task<platform::EncodableValue> ending = channel->invokeMethod(QStringLiteral("done"));
        co_await std::move(ending);
    } catch (...) {
    }
}

}  // namespace trivalo::notifications
