/*
 * Reads, writes and localises the pair of names for the app and its assistant. Parsing is all or
 * nothing: one bad name rejects the whole object.
 */
#include "core/localization/assistant_brand.h"

namespace trivalo::localization {

namespace {

constexpr qsizetype kMaxNameLength = 60;

// Covers control characters and the Unicode marks that embed, override or isolate text direction,
// which could reorder the text around a name.
bool isForbidden(char16_t unit) {
    return unit <= 0x001F || (unit >= 0x007F && unit <= 0x009F) || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

std::optional<QString> readName(const nlohmann::ordered_json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    const QString name = QString::fromStdString(found->get<std::string>());
    // Counted in UTF-16 units before trimming, so 59 letters with a space at each end make 61 and
    // are refused.
    if (name.size() > kMaxNameLength) {
        return std::nullopt;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Checks the untrimmed name: a trailing newline rejects it instead of being trimmed away.
    for (QChar unit : name) {
        if (isForbidden(unit.unicode())) {
            return std::nullopt;
        }
    }
    return trimmed;
}

}  // namespace

AssistantBrand AssistantBrand::defaultBrand() {
    return AssistantBrand{QStringLiteral("Trivalo"), QStringLiteral("Ondre AI")};
}

std::optional<AssistantBrand> AssistantBrand::parse(const nlohmann::ordered_json& value) {
    // Exactly two members, both required below, leaves no room for unknown keys.
    if (!value.is_object() || value.size() != 2) {
        return std::nullopt;
    }
    std::optional<QString> appName = readName(value, "appName");
    std::optional<QString> assistantName = readName(value, "assistantName");
    if (!appName || !assistantName) {
        return std::nullopt;
    }
    return AssistantBrand{*appName, *assistantName};
}

nlohmann::ordered_json AssistantBrand::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["appName"] = appName.toStdString();
    json["assistantName"] = assistantName.toStdString();
    return json;
}

AssistantBrand localizedAssistantBrand(const AssistantBrand& inForce, bool english, bool usesGenericAssistantName) {
    // Only the default pair is changed; a custom brand keeps its assistant name in English too.
    if (english && usesGenericAssistantName && inForce == AssistantBrand::defaultBrand()) {
        return AssistantBrand{inForce.appName, QStringLiteral("Assistant")};
    }
    return inForce;
}

}  // namespace trivalo::localization
