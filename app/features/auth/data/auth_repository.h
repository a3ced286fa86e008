#pragma once

#include "core/network/http_client.h"
#include "features/auth/data/auth_repository_contract.h"

#include <QUrl>

#include <memory>

namespace trivalo::auth {

// The account operations in local mode: plain JSON requests to the development API host, with
// the server's own error message shown as it stands. Never definitive. Its address is a setting
// (the API base address of the build configuration), not a value built into the program.
class AuthRepository final : public AuthRepositoryContract {
public:
    AuthRepository(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl);

    QCoro::Task<AuthResponse> login(QString email, QString password) override;
    QCoro::Task<RegistrationResponse> registerAccount(QString name, QString email,
                                                      QString password) override;
    QCoro::Task<AuthUser> me(QString accessToken, network::IsCurrent stillCurrent) override;
    QCoro::Task<AuthResponse> refresh(QString refreshToken) override;
    QCoro::Task<void> logout(QString refreshToken) override;
    QCoro::Task<void> verifyEmail(QString verificationToken) override;
    QCoro::Task<void> requestPasswordReset(QString email) override;

private:
    std::shared_ptr<network::HttpClient> _http;
    QUrl _apiBaseUrl;
};

}  // namespace trivalo::auth
