#include "core/network/api_exception.h"

#include <QRegularExpression>

namespace trivalo::network {

namespace {

QString textForm(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

const Json& errorObjectOf(const Json& body) {
    static const Json empty = Json::object();
    if (body.is_object()) {
        auto found = body.find("error");
        if (found != body.end() && found->is_object()) {
            return *found;
        }
        return body;
    }
    return empty;
}

}  // namespace

QString toName(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::network:
        return QStringLiteral("network");
    case ApiErrorKind::timeout:
        return QStringLiteral("timeout");
    case ApiErrorKind::server:
        return QStringLiteral("server");
    case ApiErrorKind::invalidResponse:
        return QStringLiteral("invalidResponse");
    }
    return {};
}

ApiException::ApiException(ApiErrorKind kind,
                           QString message,
                           std::optional<int> statusCode,
                           std::optional<QString> code,
                           std::optional<Json> details,
                           std::optional<QString> cause,
                           std::optional<int> retryAfterSeconds)
    : Exception(std::move(message)),
      _kind(kind),
      _statusCode(statusCode),
      _code(std::move(code)),
      _details(std::move(details)),
      _cause(std::move(cause)),
      _retryAfterSeconds(retryAfterSeconds) {}

std::optional<QString> ApiException::errorCodeOf(const Json& decodedBody) {
    const Json& error = errorObjectOf(decodedBody);
    auto found = error.find("code");
    if (found == error.end()) {
        return std::nullopt;
    }
    return textForm(*found);
}

ApiException ApiException::fromHttp(int statusCode,
                                    const Json& decodedBody,
                                    const std::optional<QString>& retryAfter) {
    const Json& error = errorObjectOf(decodedBody);
    QString message = QString::fromLatin1(api_texts::requestFailed);
    if (auto found = error.find("message"); found != error.end() && !found->is_null()) {
        message = textForm(*found);
    }
    std::optional<Json> details;
    if (auto found = error.find("details"); found != error.end()) {
        details = *found;
    }
    std::optional<int> retryAfterSeconds;
    if (statusCode == 429 && retryAfter) {
        retryAfterSeconds = parseRetryAfterSeconds(*retryAfter);
    }
    return ApiException(ApiErrorKind::server, std::move(message), statusCode,
                        errorCodeOf(decodedBody), std::move(details), std::nullopt,
                        retryAfterSeconds);
}

QString ApiException::toString() const {
    return QStringLiteral("ApiException(ApiErrorKind.%1, %2): %3")
        .arg(toName(_kind),
             _statusCode ? QString::number(*_statusCode) : QStringLiteral("null"), message());
}

Json ApiException::toJson() const {
    Json json = Json::object();
    json["kind"] = toName(_kind).toStdString();
    json["message"] = message().toStdString();
    if (_statusCode) {
        json["statusCode"] = *_statusCode;
    }
    if (_code) {
        json["code"] = _code->toStdString();
    }
    if (_details) {
        json["details"] = *_details;
    }
    if (_cause) {
        json["cause"] = _cause->toStdString();
    }
    if (_retryAfterSeconds) {
        json["retryAfterSeconds"] = *_retryAfterSeconds;
    }
    return json;
}

std::optional<int> parseRetryAfterSeconds(const QString& value) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    const QString trimmed = value.trimmed();
    if (!digits.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    const int seconds = trimmed.toInt();
    if (seconds < 1 || seconds > 3600) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace trivalo::network
