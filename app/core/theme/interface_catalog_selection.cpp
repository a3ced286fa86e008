/*
 * Turns publication text into a checked UiCatalogSelection and back. Text passes through parseText
 * to parse, which gives a complete selection or none, so a half-filled one never gets out. toJson
 * writes the same keys that parse reads, and isNewerThan decides whether one selection may replace
 * another.
 */
#include "core/theme/interface_catalog_selection.h"

#include "base/json_reading.h"

namespace trivalo::theme {

namespace {

using Json = nlohmann::ordered_json;

// A missing field, a value that is not an integer and an integer that integerValue cannot deliver
// (an empty optional) all count as unequal.
bool isIntegerEqualTo(const Json* value, int64_t expected) {
    if (value == nullptr || !formatting::isInteger(*value)) return false;
    return formatting::integerValue(*value) == expected;
}

}  // namespace

std::optional<UiCatalogSelection> UiCatalogSelection::parse(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const bool hasBrand = value.contains("assistantBrand");
    // The count closes the key set: each required field is looked up below, so the right size
    // leaves no room for an unknown key. An object with "extra" in place of "layoutId" has size 4
    // but fails at the layoutId lookup.
    if (value.size() != (hasBrand ? 5u : 4u)) return std::nullopt;

    if (!isIntegerEqualTo(formatting::findField(value, "schemaVersion"), 1)) return std::nullopt;
    if (!isIntegerEqualTo(formatting::findField(value, "catalogVersion"), 1)) return std::nullopt;

    const Json* revision = formatting::findField(value, "revision");
    if (revision == nullptr || !formatting::isInteger(*revision)) return std::nullopt;
    const std::optional<int64_t> revisionValue = formatting::integerValue(*revision);
    if (!revisionValue || *revisionValue < 0 || *revisionValue > maxRevision) return std::nullopt;

    const Json* layoutId = formatting::findField(value, "layoutId");
    if (layoutId == nullptr || !layoutId->is_string()) return std::nullopt;
    const std::optional<TrivaloUiLayout> layout =
        uiLayoutFromWire(formatting::toQString(*layoutId));
    if (!layout || *layout == TrivaloUiLayout::neon) return std::nullopt;

    UiCatalogSelection selection;
    selection.revision = *revisionValue;
    selection.layoutId = *layout;
    if (hasBrand) {
        selection.assistantBrand = localization::AssistantBrand::parse(value.at("assistantBrand"));
        if (!selection.assistantBrand) return std::nullopt;
    }
    return selection;
}

std::optional<UiCatalogSelection> UiCatalogSelection::parseText(const std::optional<QString>& text) {
    // The size counts UTF-16 units and is tested before the costlier conversion and parsing.
    if (!text || text->size() > maxPublicationSize) return std::nullopt;
    const std::optional<Json> decoded = formatting::parseJson(text->toStdString());
    if (!decoded) return std::nullopt;
    return parse(*decoded);
}

Json UiCatalogSelection::toJson(bool includeBrand) const {
    Json json = Json::object();
    json["schemaVersion"] = 1;
    json["catalogVersion"] = 1;
    json["revision"] = revision;
    json["layoutId"] = toWire(layoutId).toStdString();
    if (includeBrand && assistantBrand) {
        json["assistantBrand"] = assistantBrand->toJson();
    }
    return json;
}

// At an equal revision a different layout is not newer in either direction, and neither is a
// changed brand.
bool UiCatalogSelection::isNewerThan(const UiCatalogSelection& known) const {
    if (revision != known.revision) return revision > known.revision;
    return layoutId == known.layoutId && !known.assistantBrand && assistantBrand.has_value();
}

}  // namespace trivalo::theme
