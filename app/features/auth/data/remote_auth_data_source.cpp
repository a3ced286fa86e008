/*
 * Sends the account operations to the REST client and turns the JSON answers into session types.
 * All but the user lookup go through one helper that posts unauthenticated, requires an object as
 * the answer and translates ApiException into AuthException. The lookup applies the same two rules
 * to a GET that it also drains. E-mail addresses are normalised before sending, while passwords go
 * exactly as typed.
 */
#include "features/auth/data/remote_auth_data_source.h"

#include "core/session/auth_exception.h"

#include <exception>

namespace trivalo::auth {

namespace {

using network::ApiException;
using network::Json;

// Login, registration and password reset share this form, so stray spaces or capitals typed in one
// still match the address given in another.
QString normalizedEmail(const QString& email) {
    return email.trimmed().toLower();
}

// Every account answer must be a JSON object; anything else is unusable, not a transport fault.
Json requireObjectAnswer(const Json& body) {
    if (!body.is_object()) {
        throw AuthException(auth_texts::invalidAuthResponse);
    }
    return body;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

// The status is tested before the error kind, so 401, 403, 409 and 429 keep their own texts
// whatever the kind. Timeouts and network errors come next, and whatever is left gets the general
// text. The operation plays no part in the choice.
AuthException authExceptionFor(const ApiException& failure) {
    const auto status = failure.statusCode();
    const bool definitive = status == 401;
    if (status == 401) {
        return AuthException(auth_texts::invalidCredentials, definitive);
    }
    if (status == 403) {
        return AuthException(auth_texts::operationUnavailable);
    }
    if (status == 409) {
        return AuthException(auth_texts::emailTaken);
    }
    if (status == 429) {
        return AuthException(auth_texts::tooManyAttempts);
    }
    if (failure.kind() == network::ApiErrorKind::timeout ||
        failure.kind() == network::ApiErrorKind::network) {
        return AuthException(auth_texts::cannotConnect);
    }
    return AuthException(auth_texts::operationFailed);
}

RemoteAuthDataSource::RemoteAuthDataSource(std::shared_ptr<network::ApiClient> client,
                                           LoginDeviceKeyFunction loginDeviceKey)
    : _client(std::move(client)), _loginDeviceKey(std::move(loginDeviceKey)) {}

// One unauthenticated account POST; its answer decoded as an object.
static QCoro::Task<Json> postAccount(std::shared_ptr<network::ApiClient> client, QString path,
                                     Json body) {
    // Declared outside the try block so that the answer is still in scope for the return after it.
    network::ApiResponse<Json> response;
    try {
        network::PostOptions options{false, std::move(body)};
        auto posting = client->post(std::move(path), requireObjectAnswer, std::move(options));
        response = co_await posting;
    } catch (const ApiException& failure) {
        throw authExceptionFor(failure);
    }
    co_return response.data;
}

QCoro::Task<AuthResponse> RemoteAuthDataSource::login(QString email, QString password) {
    // The key is read before anything is sent: a store failure fails the sign-in as it is.
    std::optional<QString> deviceKey;
    // An empty function is accepted: the request then carries no deviceKey member at all.
    if (_loginDeviceKey) {
        deviceKey = co_await _loginDeviceKey();
    }
    Json body = Json::object();
    body["email"] = utf8(normalizedEmail(email));
    body["password"] = utf8(password);
    body["clientPlatform"] = "windows";
    if (deviceKey) {
        body["deviceKey"] = utf8(*deviceKey);
    }
    const Json answer = co_await postAccount(_client, QStringLiteral("/api/v1/auth/login"), body);
    co_return AuthResponse::fromJson(answer);
}

QCoro::Task<RegistrationResponse> RemoteAuthDataSource::registerAccount(QString name,
                                                                        QString email,
                                                                        QString password) {
    Json body = Json::object();
    body["name"] = utf8(name.trimmed());
    body["email"] = utf8(normalizedEmail(email));
    body["password"] = utf8(password);
    const Json answer =
        co_await postAccount(_client, QStringLiteral("/api/v1/auth/register"), body);
    co_return RegistrationResponse::fromJson(answer);
}

QCoro::Task<AuthResponse> RemoteAuthDataSource::refresh(QString refreshToken) {
    // The double braces matter: an inner pair that starts with a string becomes an object member,
    // while a single pair of braces would build a two-element array.
    Json body = Json{{"refreshToken", utf8(refreshToken)}};
    const Json answer = co_await postAccount(_client, QStringLiteral("/api/v1/auth/refresh"),
                                             body);
    co_return AuthResponse::fromJson(answer);
}

QCoro::Task<void> RemoteAuthDataSource::logout(QString refreshToken) {
    Json body = Json{{"refreshToken", utf8(refreshToken)}};
    // The content of the answer is dropped, but the helper still requires a JSON object, so any
    // other body fails the call. The same holds for the two operations below.
    co_await postAccount(_client, QStringLiteral("/api/v1/auth/logout"),
                         body);
}

QCoro::Task<void> RemoteAuthDataSource::verifyEmail(QString verificationToken) {
    Json body = Json{{"token", utf8(verificationToken)}};
    co_await postAccount(_client, QStringLiteral("/api/v1/auth/verify-email"),
                         body);
}

QCoro::Task<void> RemoteAuthDataSource::requestPasswordReset(QString email) {
    Json body = Json{{"email", utf8(normalizedEmail(email))}};
    co_await postAccount(_client, QStringLiteral("/api/v1/auth/forgot-password"),
                         body);
}

QCoro::Task<AuthUser> RemoteAuthDataSource::me(QString /*accessToken*/, network::IsCurrent stillCurrent) {
    auto operation = _client->getWithDrain(QStringLiteral("/api/v1/auth/me"), std::move(stillCurrent),
                                           requireObjectAnswer);
    // C++ forbids co_await inside a catch handler, so the failure is parked here, the drain is
    // awaited after the try block, and only then is the error raised.
    std::exception_ptr failure;
    Json data;
    try {
        data = (co_await operation.response).data;
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing of the lookup (a repeated request after a refresh included) may still arrive once
    // the caller moves on, success or not.
    co_await operation.drained;
    // Rethrowing inside a new try block lets only ApiException be translated; any other exception
    // leaves with its own type.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& apiFailure) {
            throw authExceptionFor(apiFailure);
        }
    }
    // A missing, null or non-object "user" gives the same error as a body that is not an object.
    auto user = data.find("user");
    if (user == data.end() || !user->is_object()) {
        throw AuthException(auth_texts::invalidAuthResponse);
    }
    co_return AuthUser::fromJson(*user);
}

}  // namespace trivalo::auth
