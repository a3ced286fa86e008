#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace trivalo::auth {

// The token pair (and the user, when the server names one) that a sign-in or refresh answers.
struct AuthResponse {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> userId;

    // Missing, empty or non-text tokens: AuthException "Resposta de autenticação inválida.".
    // A `user` that is not an object or an `id` that is not text: formatting::JsonTypeError.
    static AuthResponse fromJson(const nlohmann::ordered_json& json);
};

// The `user` object of the account lookup.
struct AuthUser {
    QString id;
    std::optional<QString> name;

    static AuthUser fromJson(const nlohmann::ordered_json& json);
};

struct RegistrationResponse {
    std::optional<QString> verificationToken;
    // Present only when the answer carries both tokens as texts.
    std::optional<AuthResponse> tokens;

    static RegistrationResponse fromJson(const nlohmann::ordered_json& json);
};

}  // namespace trivalo::auth
