#include "shared/media/data/relay/trivalo_video_source.h"

#include "base/json_reading.h"
#include "core/config/app_environment.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

#include <QRegularExpression>

namespace trivalo::media {

namespace {

#define TRIVALO_UUID "[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}"

const QRegularExpression& mediaPathPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^/api/v1/(?:statuses/" TRIVALO_UUID "|channels/" TRIVALO_UUID "/posts/" TRIVALO_UUID
        "|communities/posts/" TRIVALO_UUID ")/media$"));
    return pattern;
}

const QRegularExpression& qualitySuffixPattern() {
    static const QRegularExpression pattern(QStringLiteral("^(.+)/media\\?quality=(360|720)$"));
    return pattern;
}

#undef TRIVALO_UUID

[[noreturn]] void refuseAddress() {
    throw formatting::FormatException(relay_texts::invalidVideoAddress);
}

}  // namespace

QUrl videoOrigin(const QUrl& apiBaseUrl, const QString& mediaPath) {
    QString path = mediaPath;
    const auto quality = qualitySuffixPattern().match(mediaPath);
    if (quality.hasMatch()) path = quality.captured(1) + QStringLiteral("/media");
    if (!mediaPathPattern().match(path).hasMatch()) refuseAddress();
    if (quality.hasMatch() && path.startsWith(QLatin1String("/api/v1/statuses/"))) refuseAddress();
    const QString scheme = apiBaseUrl.scheme();
    const bool secure = scheme == QLatin1String("https");
    const bool plainOnThisMachine = scheme == QLatin1String("http") && config::isLoopbackHost(apiBaseUrl.host());
    if (!apiBaseUrl.isValid() || apiBaseUrl.host().isEmpty() || !(secure || plainOnThisMachine)) refuseAddress();
    return apiBaseUrl.resolved(QUrl(mediaPath, QUrl::StrictMode));
}

class TrivaloVideoSource::Server {};

TrivaloVideoSource::TrivaloVideoSource(QUrl origin, AccessToken accessToken, Refresh refresh, IsCurrent isCurrent,
                                       async::Clock& clock)
    : _origin(std::move(origin)),
      _accessToken(std::move(accessToken)),
      _refresh(std::move(refresh)),
      _isCurrent(std::move(isCurrent)),
      _clock(clock) {}

TrivaloVideoSource::~TrivaloVideoSource() = default;

QUrl TrivaloVideoSource::uri() const {
    return _uri;
}

QCoro::Task<std::shared_ptr<TrivaloVideoSource>> TrivaloVideoSource::relay(QUrl origin, AccessToken accessToken,
                                                                         Refresh refresh, IsCurrent isCurrent,
                                                                         async::Clock& clock) {
    std::shared_ptr<TrivaloVideoSource> source(
        new TrivaloVideoSource(std::move(origin), std::move(accessToken), std::move(refresh), std::move(isCurrent), clock));
    co_return source;
}

QCoro::Task<void> TrivaloVideoSource::close() {
    _closed = true;
    co_return;
}

void TrivaloVideoSource::received(int64_t, int64_t, int64_t) {}

const state::Provider<TrivaloVideoOpener> trivaloVideoSourceProvider{
    [](state::Ref&) -> TrivaloVideoOpener { return {}; },
    {.name = QStringLiteral("trivaloVideoSource"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::media
