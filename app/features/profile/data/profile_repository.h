#pragma once

#include "core/network/api_client.h"
#include "core/state/provider.h"
#include "features/profile/data/profile.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace trivalo::profile {

// Reads and changes the signed-in user's own profile. Failures are ProfileException with the
// user text; anything that is not a REST failure passes unchanged.
class ProfileRepository {
public:
    virtual ~ProfileRepository() = default;
    virtual QCoro::Task<Profile> getMyProfile() = 0;
    // Sends both texts as given (the editor trims them first).
    virtual QCoro::Task<Profile> updateMyProfile(QString displayName, QString about) = 0;
};

class RemoteProfileRepository final : public ProfileRepository {
public:
    explicit RemoteProfileRepository(std::shared_ptr<network::ApiClient> client) : _client(std::move(client)) {}

    QCoro::Task<Profile> getMyProfile() override;
    QCoro::Task<Profile> updateMyProfile(QString displayName, QString about) override;

private:
    std::shared_ptr<network::ApiClient> _client;
};

// The open session's profile client over its authenticated REST client (session scope).
extern const state::Provider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider;

}  // namespace trivalo::profile
