#include "features/auth/data/auth_repository.h"

#include "base/json_reading.h"
#include "core/session/auth_exception.h"

namespace trivalo::auth {

namespace {

using Json = nlohmann::ordered_json;

QUrl addressOf(const QUrl& base, const QString& path) {
    return base.resolved(QUrl(path.startsWith(u'/') ? path.mid(1) : path, QUrl::StrictMode));
}

Json readAnswer(const QByteArray& body) {
    if (body.trimmed().isEmpty()) {
        return Json::object();
    }
    std::optional<Json> parsed = formatting::parseJson(body);
    if (!parsed) {
        throw AuthException(auth_texts::operationFailed);
    }
    return parsed->is_object() ? std::move(*parsed) : Json::object();
}

Json answerOrThrow(const network::HttpReply& reply) {
    Json answer = readAnswer(reply.body);
    if (reply.statusCode >= 400) {
        auto error = answer.find("error");
        if (error != answer.end() && error->is_object()) {
            auto message = error->find("message");
            if (message != error->end() && !message->is_null()) {
                throw AuthException(QString::fromStdString(
                    message->is_string() ? message->get<std::string>() : message->dump()));
            }
        }
        throw AuthException(auth_texts::operationFailed);
    }
    return answer;
}

QCoro::Task<Json> exchange(std::shared_ptr<network::HttpClient> http, network::HttpRequest request) {
    auto call = http->send(std::move(request));
    const auto finished = call->finished();
    const network::HttpReply reply = co_await finished;
    co_return answerOrThrow(reply);
}

QCoro::Task<Json> postJson(std::shared_ptr<network::HttpClient> http, QUrl base, QString path,
                           Json body) {
    network::HttpRequest request;
    request.method = "POST";
    request.url = addressOf(base, path);
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = QByteArray::fromStdString(body.dump());
    co_return co_await exchange(std::move(http), std::move(request));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

AuthRepository::AuthRepository(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl)
    : _http(std::move(http)), _apiBaseUrl(std::move(apiBaseUrl)) {}

QCoro::Task<AuthResponse> AuthRepository::login(QString email, QString password) {
    Json body = Json{{"email", utf8(email)}, {"password", utf8(password)}};
    const Json answer = co_await postJson(_http, _apiBaseUrl, QStringLiteral("/api/v1/auth/login"),
                                          body);
    co_return AuthResponse::fromJson(answer);
}

QCoro::Task<RegistrationResponse> AuthRepository::registerAccount(QString name, QString email,
                                                                  QString password) {
    Json body = Json{{"name", utf8(name)}, {"email", utf8(email)}, {"password", utf8(password)}};
    const Json answer = co_await postJson(
        _http, _apiBaseUrl, QStringLiteral("/api/v1/auth/register"),
        body);
    co_return RegistrationResponse::fromJson(answer);
}

QCoro::Task<AuthUser> AuthRepository::me(QString accessToken, network::IsCurrent /*stillCurrent*/) {
    network::HttpRequest request;
    request.method = "GET";
    request.url = addressOf(_apiBaseUrl, QStringLiteral("/api/v1/auth/me"));
    request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + accessToken.toUtf8()));
    const Json answer = co_await exchange(_http, std::move(request));
    auto user = answer.find("user");
    if (user == answer.end() || !user->is_object()) {
        throw AuthException(auth_texts::invalidAuthResponse);
    }
    co_return AuthUser::fromJson(*user);
}

QCoro::Task<AuthResponse> AuthRepository::refresh(QString refreshToken) {
    Json body = Json{{"refreshToken", utf8(refreshToken)}};
    const Json answer = co_await postJson(_http, _apiBaseUrl, QStringLiteral("/api/v1/auth/refresh"),
                                          body);
    co_return AuthResponse::fromJson(answer);
}

QCoro::Task<void> AuthRepository::logout(QString refreshToken) {
    Json body = Json{{"refreshToken", utf8(refreshToken)}};
    co_await postJson(_http, _apiBaseUrl, QStringLiteral("/api/v1/auth/logout"),
                      body);
}

QCoro::Task<void> AuthRepository::verifyEmail(QString verificationToken) {
    Json body = Json{{"token", utf8(verificationToken)}};
    co_await postJson(_http, _apiBaseUrl, QStringLiteral("/api/v1/auth/verify-email"),
                      body);
}

QCoro::Task<void> AuthRepository::requestPasswordReset(QString email) {
    Json body = Json{{"email", utf8(email)}};
    co_await postJson(_http, _apiBaseUrl, QStringLiteral("/api/v1/auth/forgot-password"),
                      body);
}

}  // namespace trivalo::auth
