#pragma once

#include "core/network/api_operations.h"
#include "core/session/auth_response.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace trivalo::auth {

// The server's account operations as the auth controller reaches them. Failures the user should
// read are AuthException; a failure to read the installation key passes as it is.
class AuthRepositoryContract {
public:
    virtual ~AuthRepositoryContract() = default;

    virtual QCoro::Task<AuthResponse> login(QString email, QString password) = 0;
    virtual QCoro::Task<RegistrationResponse> registerAccount(QString name, QString email,
                                                              QString password) = 0;
    // The remote source sends the bearer token of the shared token holder, not `accessToken`.
    // `stillCurrent` is the caller's check: the lookup is not sent, refreshed or repeated once it
    // answers false.
    virtual QCoro::Task<AuthUser> me(QString accessToken, network::IsCurrent stillCurrent) = 0;
    virtual QCoro::Task<AuthResponse> refresh(QString refreshToken) = 0;
    virtual QCoro::Task<void> logout(QString refreshToken) = 0;
    virtual QCoro::Task<void> verifyEmail(QString verificationToken) = 0;
    virtual QCoro::Task<void> requestPasswordReset(QString email) = 0;
};

}  // namespace trivalo::auth
