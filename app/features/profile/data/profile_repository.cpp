/*
 * Reads and saves the signed-in user's profile over one REST path. Both methods have the client
 * pass the body through decodeProfile, send a failed call through rethrowMapped with their own
 * fallback text, and build the Profile after the try block, so a ProfileException from parsing
 * never enters the mapping.
 */
#include "features/profile/data/profile_repository.h"

#include "core/session/session_providers.h"

namespace trivalo::profile {

namespace {

const QString mePath = QStringLiteral("/api/v1/profile/me");

network::Json decodeProfile(const network::Json& body) {
    if (!body.is_object()) throw ProfileException(profile_texts::invalidResponse);
    return body;
}

// `otherFailure` differs between reading and saving: a failed read must not tell the user that
// something was not updated.
[[noreturn]] void rethrowMapped(const QString& otherFailure) {
    // The bare throw raises again the exception being handled, so this must be called from inside
    // a catch block; without an active exception the program terminates. Whatever is not an
    // ApiException matches no handler here and goes on unchanged.
    try {
        throw;
    } catch (const network::ApiException& error) {
        if (error.statusCode() == 401) throw ProfileException(profile_texts::sessionExpired);
        if (error.kind() == network::ApiErrorKind::network || error.kind() == network::ApiErrorKind::timeout) {
            throw ProfileException(profile_texts::cannotConnect);
        }
        throw ProfileException(otherFailure);
    }
}

}  // namespace

QCoro::Task<Profile> RemoteProfileRepository::getMyProfile() {
    network::Json body;
    try {
        auto reading = _client->get(mePath, decodeProfile);
        body = (co_await reading).data;
    } catch (...) {
        rethrowMapped(profile_texts::loadFailed);
    }
    co_return Profile::fromJson(body);
}

QCoro::Task<Profile> RemoteProfileRepository::updateMyProfile(QString displayName, QString about) {
    network::Json request = network::Json::object();
    // toStdString gives UTF-8, the encoding nlohmann::json needs for its strings.
    request["displayName"] = displayName.toStdString();
    request["about"] = about.toStdString();
    network::Json body;
    try {
        auto saving = _client->patch(mePath, std::move(request), decodeProfile);
        body = (co_await saving).data;
    } catch (...) {
        rethrowMapped(profile_texts::updateFailed);
    }
    co_return Profile::fromJson(body);
}

const state::Provider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<ProfileRepository> {
        return std::make_shared<RemoteProfileRepository>(ref.watch(auth::authApiClientProvider));
    },
    {.name = QStringLiteral("profileRepository"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::profile
