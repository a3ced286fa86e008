#include "core/session/history_binding.h"

#include "base/json_reading.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace trivalo::auth::history_binding {
namespace {

using Json = nlohmann::ordered_json;

constexpr int64_t maxGeneration = (int64_t{1} << 53) - 1;

bool matchesWhole(const QString& text, const QRegularExpression& pattern) {
    return pattern.match(text).hasMatch();
}

bool isUserId(const QString& userId) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{24}$"));
    return matchesWhole(userId, pattern);
}

}  // namespace

bool isEnvironmentId(const QString& environmentId) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    return matchesWhole(environmentId, pattern);
}

bool isBindable(const StoredAuthenticatedSession& session) {
    return isUserId(session.userId) && session.generation > 0 && session.generation <= maxGeneration;
}

QString encode(const QString& environmentId, const StoredAuthenticatedSession& session) {
    Json json = Json::object();
    json["environmentId"] = environmentId.toStdString();
    json["generation"] = session.generation;
    json["userId"] = session.userId.toStdString();
    json["version"] = 1;
    return QString::fromStdString(json.dump());
}

std::optional<StoredAuthenticatedSession> decode(const QString& text, const QString& environmentId) {
    if (text.size() > maxTextLength || text.toUtf8().size() > maxTextLength) return std::nullopt;
    const std::optional<Json> parsed = formatting::parseJson(text.toStdString());
    if (!parsed) return std::nullopt;
    const Json& json = *parsed;
    if (!json.is_object() || json.size() != 4) return std::nullopt;
    const auto environment = json.find("environmentId");
    const auto generation = json.find("generation");
    const auto user = json.find("userId");
    const auto version = json.find("version");
    if (environment == json.end() || generation == json.end() || user == json.end() || version == json.end()) {
        return std::nullopt;
    }
    if (!environment->is_string() || !user->is_string()) return std::nullopt;
    const std::optional<int64_t> generationValue = formatting::integerValue(*generation);
    if (!generationValue || formatting::integerValue(*version) != 1) return std::nullopt;
    const StoredAuthenticatedSession session{QString::fromStdString(user->get<std::string>()), *generationValue};
    const QString boundEnvironment = QString::fromStdString(environment->get<std::string>());
    if (!isEnvironmentId(boundEnvironment) || !isBindable(session) || boundEnvironment != environmentId) {
        return std::nullopt;
    }
    // Same meaning in another spelling (order, spaces) is still refused: only our own writes count.
    if (encode(boundEnvironment, session) != text) return std::nullopt;
    return session;
}

}  // namespace trivalo::auth::history_binding
