/*
 * Reads a profile from JSON and writes it back, where input of the wrong shape ends in one
 * ProfileException text through invalid().
 */
#include "features/profile/data/profile.h"

#include "base/json_reading.h"

namespace trivalo::profile {

namespace {

using formatting::Json;

// Being noreturn tells the compiler that code after a call, such as the dereference in field(),
// runs only for valid input.
[[noreturn]] void invalid() { throw ProfileException(profile_texts::invalidResponse); }

const Json& field(const Json& object, const char* key) {
    const Json* value = formatting::findField(object, key);
    if (!value) invalid();
    return *value;
}

QString text(const Json& value) {
    if (!value.is_string()) invalid();
    return formatting::toQString(value);
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = formatting::findField(object, key);
    // A missing key and null both mean no value, but a number or object still throws.
    if (!value || value->is_null()) return std::nullopt;
    return text(*value);
}

QString nonEmptyText(const Json& object, const char* key) {
    // The raw length: a name of one blank is the server's business, not the reader's.
    QString value = text(field(object, key));
    if (value.isEmpty()) invalid();
    return value;
}

}  // namespace

Profile Profile::fromJson(const Json& json) {
    if (!json.is_object()) invalid();
    Profile profile;
    profile.id = nonEmptyText(json, "id");
    profile.displayName = nonEmptyText(json, "displayName");
    profile.username = optionalText(json, "username");
    // Must be present as a string but, unlike the id and display name, may be empty.
    profile.about = text(field(json, "about"));
    profile.avatarUrl = optionalText(json, "avatarUrl");
    const auto updatedAt = formatting::Instant::parseIso8601(text(field(json, "updatedAt")));
    if (!updatedAt) invalid();
    profile.updatedAt = updatedAt->toUtc();
    return profile;
}

Json Profile::toJson() const {
    Json json = Json::object();
    json["id"] = formatting::toUtf8(id);
    json["displayName"] = formatting::toUtf8(displayName);
    // An unset username is left out while an unset avatarUrl is written as null; fromJson reads
    // both back as no value, so the round trip holds.
    if (username) json["username"] = formatting::toUtf8(*username);
    json["about"] = formatting::toUtf8(about);
    json["avatarUrl"] = avatarUrl ? Json(formatting::toUtf8(*avatarUrl)) : Json(nullptr);
    json["updatedAt"] = formatting::toUtf8(updatedAt.toUtcIso8601());
    return json;
}

}  // namespace trivalo::profile
