/*
 * Turns the account server's JSON answers into typed structs. Each parser first insists on an
 * object, then reads required fields strictly and optional ones leniently, with null counting as
 * absent. An unusable answer or required field raises AuthException, while an optional field of
 * the wrong type raises JsonTypeError.
 */
#include "core/session/auth_response.h"

#include "base/json_reading.h"
#include "core/session/auth_exception.h"

namespace trivalo::auth {

namespace {

using Json = nlohmann::ordered_json;

// The pointer refers into `object` and is valid only while that value lives unchanged.
const Json* present(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

QString requiredToken(const Json& object, const char* key) {
    const Json* value = present(object, key);
    // The type test must precede get_ref, which throws the JSON library's own type error for
    // anything but a string.
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        throw AuthException(auth_texts::invalidAuthResponse);
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw formatting::JsonTypeError();
    }
    return QString::fromStdString(value->get<std::string>());
}

const Json& requireAnswerObject(const Json& json) {
    // find() on an array or a number finds nothing, so without this test such an answer would pass
    // as a registration response with no fields.
    if (!json.is_object()) {
        throw AuthException(auth_texts::invalidAuthResponse);
    }
    return json;
}

}  // namespace

AuthResponse AuthResponse::fromJson(const Json& json) {
    const Json& object = requireAnswerObject(json);
    AuthResponse response;
    response.accessToken = requiredToken(object, "accessToken");
    response.refreshToken = requiredToken(object, "refreshToken");
    if (const Json* user = present(object, "user")) {
        if (!user->is_object()) {
            throw formatting::JsonTypeError();
        }
        response.userId = optionalText(*user, "id");
    }
    return response;
}

AuthUser AuthUser::fromJson(const Json& json) {
    const Json& object = requireAnswerObject(json);
    AuthUser user;
    user.id = requiredToken(object, "id");
    user.name = optionalText(object, "name");
    // The value is not kept, but the call still makes an "email" that is present and not text fail
    // the whole answer.
    optionalText(object, "email");
    return user;
}

RegistrationResponse RegistrationResponse::fromJson(const Json& json) {
    const Json& object = requireAnswerObject(json);
    RegistrationResponse response;
    response.verificationToken = optionalText(object, "verificationToken");
    const Json* access = present(object, "accessToken");
    const Json* refresh = present(object, "refreshToken");
    // A lone token, or one that is not text, leaves `tokens` unset without an error. Two texts go
    // through the strict parser, so an empty one among them still throws AuthException.
    if (access && refresh && access->is_string() && refresh->is_string()) {
        response.tokens = AuthResponse::fromJson(object);
    }
    return response;
}

}  // namespace trivalo::auth
