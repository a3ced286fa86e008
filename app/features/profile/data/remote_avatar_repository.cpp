/*
 * Fetches avatar images with the user's bearer token and changes the user's own photo. A download
 * runs its own loop over redirects and one token refresh, while uploads and deletions build a
 * request and share sendProfile, which turns the reply into a Profile or an exception. The session
 * guard is asked before a token is read and again after each wait, because the session can end
 * while a reply is on its way.
 */
#include "features/profile/data/remote_avatar_repository.h"

#include "base/json_reading.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/state/provider_container.h"
#include "core/session/session_providers.h"
#include "features/profile/data/avatar_exception.h"
#include "features/profile/data/avatar_photo.h"

#include <QUuid>

namespace trivalo::profile {

namespace {

const QString avatarPath = QStringLiteral("/api/v1/profile/me/avatar");

// QUrl::port() is -1 when the address names no port, so the scheme's default stands in: an https
// address without a port and one with :443 both give 443. Any scheme other than https counts as
// port 80.
int effectivePort(const QUrl& url) {
    if (url.port() >= 0) return url.port();
    return url.scheme() == u"https" ? 443 : 80;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

// Trailing slashes are cut so that the join has just one: a base path "/base/" gives
// "/base/api/v1/profile/me/avatar". The base's path prefix stays in front here, whereas in
// resolveAvatarUri an address that starts with "/" replaces it.
QUrl endpoint(const QUrl& base) {
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + avatarPath);
    return url;
}

// A blank body gives nullopt and never reaches the parser. sendProfile takes that as an invalid
// answer on a 2xx status and ignores it on the others.
std::optional<nlohmann::ordered_json> decode(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return std::nullopt;
    return formatting::parseJson(body);
}

const QByteArray acceptedImageTypes = "image/png, image/jpeg, image/gif, image/webp";

bool isAcceptedImageType(const QString& type) {
    return type == u"image/png" || type == u"image/jpeg" || type == u"image/gif" || type == u"image/webp";
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

RemoteAvatarRepository::RemoteAvatarRepository(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl,
                                               std::shared_ptr<auth::TokenStore> tokens,
                                               std::shared_ptr<network::TokenRefresher> refresher,
                                               network::IsCurrent sessionIsCurrent)
    : _http(std::move(http)),
      _apiBaseUrl(std::move(apiBaseUrl)),
      _tokens(std::move(tokens)),
      _refresher(std::move(refresher)),
      _isCurrent(std::move(sessionIsCurrent)) {}

// Each round of the loop sends one request and ends in an image, an exception or another round.
// Both budgets cover the whole download, so it sends at most five requests: the first, three
// redirects and one repeat after a refresh.
QCoro::Task<AvatarImageData> RemoteAvatarRepository::downloadAvatar(QString avatarUrl) {
    // The repository goes with its session; the download keeps what it needs.
    const auto http = _http;
    const auto refresher = _refresher;
    const QUrl apiBaseUrl = _apiBaseUrl;
    const network::IsCurrent isCurrent = _isCurrent;
    const auto requireSession = [&isCurrent] {
        if (isCurrent && !isCurrent()) throw AvatarException(avatar_texts::sessionExpired);
    };
    // The address is resolved before the token is read, so an address of another origin fails
    // without touching the token store. The session check also comes first, or the token read
    // could be that of the next session.
    QUrl current = resolveAvatarUri(avatarUrl, apiBaseUrl);
    requireSession();
    const auto stored = _tokens ? _tokens->accessToken() : std::nullopt;
    if (!stored || stored->isEmpty()) throw AvatarException(avatar_texts::sessionExpired);
    QString token = *stored;
    int redirectsLeft = maxRedirects;
    bool retried = false;
    for (;;) {
        network::HttpRequest request;
        request.method = "GET";
        request.url = current;
        request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Accept", acceptedImageTypes}};
        // Redirects are checked here (same origin, at most three), so the transport returns them.
        request.redirects = network::RedirectHandling::returnToCaller;
        network::HttpReply reply;
        try {
            auto call = http->send(std::move(request));
            auto finished = call->finished();
            reply = co_await finished;
        } catch (const std::exception&) {
            throw AvatarException(avatar_texts::loadFailed);
        }
        requireSession();
        const int status = reply.statusCode;
        // The refresh is tried once per download. The next round repeats the current address,
        // which may already be a redirect target, with the new token and keeps the remaining
        // redirects. A second 401, or one without a refresher, falls through to the sessionExpired
        // case below.
        if (status == 401 && !retried && refresher) {
            std::optional<QString> fresh;
            try {
                auto refreshed = refresher->refresh(isCurrent);
                fresh = co_await std::move(refreshed);
            } catch (const AvatarException&) {
                throw;
            } catch (const std::exception&) {
                throw AvatarException(avatar_texts::loadFailed);
            }
            requireSession();
            if (!fresh || fresh->isEmpty()) throw AvatarException(avatar_texts::sessionExpired);
            token = *fresh;
            retried = true;
            continue;
        }
        if (status >= 200 && status <= 299) {
            // Parameters, spaces and case are dropped before the comparison: "Image/PNG;
            // charset=x" becomes "image/png". A missing header gives an empty type, which is
            // refused.
            const QString type = reply.headers.value(QStringLiteral("content-type")).section(u';', 0, 0).trimmed().toLower();
            if (!isAcceptedImageType(type)) throw AvatarException(avatar_texts::notAnImage);
            // A length that is not a number, or is negative, counts as not declared; then just the
            // size of the received body is checked.
            std::optional<qint64> declared;
            if (reply.headers.contains(QStringLiteral("content-length"))) {
                bool ok = false;
                const qint64 length = reply.headers.value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
                if (ok && length >= 0) declared = length;
            }
            // The declared length is tested before the comparison with the body, so a reply that
            // declares too much is reported as too large even when its body is short. The last of
            // the three tests catches a body cut off on the way.
            if (declared && *declared > maxAvatarBytes) throw AvatarException(avatar_texts::avatarTooLarge);
            if (reply.body.size() > maxAvatarBytes) throw AvatarException(avatar_texts::avatarTooLarge);
            if (declared && *declared != reply.body.size()) throw AvatarException(avatar_texts::downloadIncomplete);
            co_return AvatarImageData{reply.body, type};
        }
        if (isRedirect(status)) {
            const QString location = reply.headers.value(QStringLiteral("location")).trimmed();
            if (location.isEmpty() || redirectsLeft <= 0) throw AvatarException(avatar_texts::loadFailed);
            // A relative location resolves against the address just fetched, but the origin is
            // compared with the API's base. The check has to come before the next round, which
            // attaches the token to whatever `current` holds.
            const QUrl next = current.resolved(QUrl(location));
            // The bearer token goes only to the API's own origin.
            if (!next.isValid() || !sameOrigin(next, apiBaseUrl)) throw AvatarException(avatar_texts::loadFailed);
            current = next;
            --redirectsLeft;
            continue;
        }
        if (status == 401) throw AvatarException(avatar_texts::sessionExpired);
        if (status == 403 || status == 404) throw AvatarException(avatar_texts::unavailable);
        throw AvatarException(avatar_texts::loadFailed);
    }
}

QUrl RemoteAvatarRepository::resolveAvatarUri(const QString& avatarUrl, const QUrl& apiBaseUrl) {
    const QString text = avatarUrl.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    if (text.isEmpty() || !parsed.isValid()) throw AvatarException(avatar_texts::invalidUrl);
    if (!parsed.userInfo().isEmpty()) throw AvatarException(avatar_texts::invalidUrl);
    // The origin is checked on the resolved address because a text such as "//other/x" counts as
    // relative, having no scheme, and still brings its own host.
    const QUrl resolved = parsed.isRelative() ? apiBaseUrl.resolved(parsed) : parsed;
    if (!sameOrigin(resolved, apiBaseUrl)) throw AvatarException(avatar_texts::invalidUrl);
    return resolved;
}

// Gives the header value or throws, so no request is built with an empty token. An unset guard
// means that no session check is made.
QByteArray RemoteAvatarRepository::bearerHeader() const {
    if (_isCurrent && !_isCurrent()) throw AvatarException(avatar_texts::sessionChanged);
    const auto token = _tokens ? _tokens->accessToken() : std::nullopt;
    if (!token || token->isEmpty()) throw AvatarException(avatar_texts::sessionExpired);
    return "Bearer " + token->toUtf8();
}

QCoro::Task<Profile> RemoteAvatarRepository::uploadAvatar(QString path) {
    const QString subtype = avatarFileSubtype(path);
    network::HttpRequest request;
    request.method = "POST";
    request.url = endpoint(_apiBaseUrl);
    // Taken before the file is read and compared afterwards. The comparison is on the header's
    // text, so a token renewed in between ends the upload too.
    const QByteArray authorization = bearerHeader();

    QByteArray bytes;
    try {
        bytes = readAvatarSource(path);
    } catch (const AvatarPhotoException&) {
        throw;
    } catch (const std::exception&) {
        throw AvatarException(avatar_texts::readFailed);
    }
    validateAvatarImage(bytes, subtype);
    // A sign-out or another sign-in while the photo was read must not upload it to the other
    // account.
    if (bearerHeader() != authorization) throw AvatarException(avatar_texts::sessionChanged);

    // A new UUID for each upload makes it practically impossible for the boundary to occur inside
    // the image bytes.
    const QByteArray boundary = "trivalo-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    const QByteArray fileName = subtype == u"jpeg" ? "avatar.jpg" : "avatar." + subtype.toLatin1();
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"avatar\"; filename=\"" + fileName + "\"\r\n";
    body += "Content-Type: image/" + subtype.toLatin1() + "\r\n\r\n";
    body += bytes;
    // The line break in front of the closing boundary belongs to the delimiter, not to the part,
    // so the server gets the image bytes exactly as read.
    body += "\r\n--" + boundary + "--\r\n";
    request.headers = {{"Authorization", authorization},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = std::move(body);
    auto answer = sendProfile(std::move(request), Kind::upload);
    co_return co_await answer;
}

QCoro::Task<Profile> RemoteAvatarRepository::deleteAvatar() {
    network::HttpRequest request;
    request.method = "DELETE";
    request.url = endpoint(_apiBaseUrl);
    request.headers = {{"Authorization", bearerHeader()}};
    auto answer = sendProfile(std::move(request), Kind::deletion);
    co_return co_await answer;
}

QCoro::Task<Profile> RemoteAvatarRepository::sendProfile(network::HttpRequest request, Kind kind) {
    // Copied into the coroutine because the repository may be gone when the reply arrives; nothing
    // after the wait touches a member.
    const network::IsCurrent isCurrent = _isCurrent;
    network::HttpReply reply;
    try {
        auto call = _http->send(std::move(request));
        auto finished = call->finished();
        reply = co_await finished;
    } catch (const std::exception&) {
        throw AvatarException(avatar_texts::updateFailed);
    }
    // The change was made for a session that is over: its answer belongs to nobody now.
    if (isCurrent && !isCurrent()) throw AvatarException(avatar_texts::sessionChanged);
    const auto json = decode(reply.body);
    if (reply.statusCode >= 200 && reply.statusCode <= 299) {
        if (!json || !json->is_object()) throw AvatarException(avatar_texts::invalidResponse);
        Profile profile;
        // Profile's own text speaks of a profile answer, so it is replaced by the avatar text. An
        // object that breaks Profile's rules therefore gives updateFailed, while a body that is no
        // object gives invalidResponse.
        try {
            profile = Profile::fromJson(*json);
        } catch (const ProfileException&) {
            throw AvatarException(avatar_texts::updateFailed);
        }
        co_return profile;
    }
    // These two tests must come before the switch: an upload reports 413 and 422 as photo issues,
    // which leaves the cases of the same numbers below to deletions.
    if (kind == Kind::upload && reply.statusCode == 413) throw AvatarPhotoException(AvatarPhotoIssue::tooLarge);
    if (kind == Kind::upload && reply.statusCode == 422) throw AvatarPhotoException(AvatarPhotoIssue::invalidImage);
    switch (reply.statusCode) {
    case 401: throw AvatarException(avatar_texts::sessionExpired);
    case 413: throw AvatarException(avatar_texts::imageTooLarge);
    case 422: throw AvatarException(avatar_texts::chooseValidImage);
    default: throw AvatarException(avatar_texts::updateFailed);
    }
}

const state::Provider<std::shared_ptr<AvatarRepository>> avatarRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<AvatarRepository> {
        return std::make_shared<RemoteAvatarRepository>(
            ref.watch(config::httpClientProvider), ref.watch(config::appEnvironmentProvider).apiBaseUrl,
            ref.watch(config::apiTokenStoreProvider), ref.watch(auth::authTokenRefresherProvider),
            ref.watch(auth::sessionGuardProvider).predicate());
    },
    {.name = QStringLiteral("avatarRepository"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::profile
