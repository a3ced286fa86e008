#pragma once

#include "core/network/api_client.h"
#include "core/session/auth_exception.h"
#include "features/auth/data/auth_repository_contract.h"
#include "features/auth/data/installation_login_key.h"

#include <memory>

namespace trivalo::auth {

// The account operations over the process's account client, identifying the installation with
// its login key on sign-in.
class RemoteAuthDataSource final : public AuthRepositoryContract {
public:
    RemoteAuthDataSource(std::shared_ptr<network::ApiClient> client,
                         LoginDeviceKeyFunction loginDeviceKey);

    QCoro::Task<AuthResponse> login(QString email, QString password) override;
    QCoro::Task<RegistrationResponse> registerAccount(QString name, QString email,
                                                      QString password) override;
    QCoro::Task<AuthUser> me(QString accessToken, network::IsCurrent stillCurrent) override;
    QCoro::Task<AuthResponse> refresh(QString refreshToken) override;
    QCoro::Task<void> logout(QString refreshToken) override;
    QCoro::Task<void> verifyEmail(QString verificationToken) override;
    QCoro::Task<void> requestPasswordReset(QString email) override;

private:
    std::shared_ptr<network::ApiClient> _client;
    LoginDeviceKeyFunction _loginDeviceKey;
};

// The user text for a transport failure of an account operation; definitive only for HTTP 401.
AuthException authExceptionFor(const network::ApiException& failure);

}  // namespace trivalo::auth
