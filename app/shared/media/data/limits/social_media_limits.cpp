/*
 * Fetches the four upload limits, parses them strictly and offers them as a future bound to the
 * session identity. The provider starts `fetchLimits`, which has the answer parsed by `fromJson`;
 * one bad size fails the whole result, so readers get four valid limits or an error.
 */
#include "shared/media/data/limits/social_media_limits.h"

#include "core/network/api_client.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "shared/media/data/limits/media_limits_texts.h"

namespace trivalo::media {

namespace {

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr std::int64_t gibibyte = 1024 * mebibyte;

std::int64_t readLimit(const formatting::Json& data, std::string_view key) {
    const formatting::Json* field = formatting::findField(data, key);
    const std::optional<std::int64_t> value = field ? formatting::integerValue(*field) : std::nullopt;
    // The missing value is tested first, so the later comparisons never read an empty optional.
    // 10485760 (10 MiB) passes, while 10000000 lies in range but leaves a remainder of 562816 and
    // throws.
    if (!value || *value < mebibyte || *value > gibibyte || *value % mebibyte != 0) {
        throw formatting::FormatException(texts::invalidMediaLimit);
    }
    return *value;
}

// Takes the client by value, so the coroutine keeps it alive while the request is pending.
QCoro::Task<SocialMediaLimits> fetchLimits(std::shared_ptr<network::ApiClient> api) {
    auto answer = co_await api->get(QStringLiteral("/api/v1/media/limits"), &SocialMediaLimits::fromJson);
    co_return answer.data;
}

}  // namespace

SocialMediaLimits SocialMediaLimits::fromJson(const formatting::Json& answer) {
    const formatting::Json* data = answer.is_object() ? formatting::findField(answer, "data") : nullptr;
    if (!data || !data->is_object()) throw formatting::FormatException(texts::invalidMediaLimit);
    return SocialMediaLimits{readLimit(*data, "statusPhotoBytes"), readLimit(*data, "statusVideoBytes"),
                             readLimit(*data, "communityPhotoBytes"), readLimit(*data, "communityVideoBytes")};
}

const state::Provider<async::Future<SocialMediaLimits>> socialMediaLimitsProvider{
    [](state::Ref& ref) {
        // Bound to the identity: a new session opens a new scope, and with it a new fetch.
        ref.watch(auth::sessionIdentityProvider);
        return async::toFuture(fetchLimits(ref.watch(auth::authApiClientProvider)));
    },
    {.name = QStringLiteral("socialMediaLimits"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::media
