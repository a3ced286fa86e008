#pragma once

#include "core/localization/assistant_brand.h"
#include "core/theme/trivalo_ui_layout.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace trivalo::theme {

// The interface publication the backend chooses: the default layout and, optionally, the names
// the app and its assistant go by. The same JSON form travels on the wire and sits in the store.
struct UiCatalogSelection {
    // JSON numbers are only exact up to here; a larger revision could not be compared safely.
    static constexpr int64_t maxRevision = 9007199254740991;  // 2^53 - 1
    // Publications are small by contract; anything larger is refused unparsed.
    static constexpr qsizetype maxPublicationSize = 4096;

    int64_t revision = 0;
    TrivaloUiLayout layoutId = TrivaloUiLayout::panoramaDark;
    std::optional<localization::AssistantBrand> assistantBrand;

    // Revision 0, panorama_dark, no brand: what the app uses when nothing valid is cached.
    static UiCatalogSelection defaults() { return {}; }

    // A valid publication, or none. Strict: exactly the known keys, integers without fraction,
    // both versions 1, a revision within range, a layout other than neon (the catalogue never
    // imposes that one), and a brand the brand reader accepts when the key is present.
    static std::optional<UiCatalogSelection> parse(const nlohmann::ordered_json& value);

    // A cached or received text: none when absent, longer than the publication limit, not JSON
    // or not a valid publication.
    static std::optional<UiCatalogSelection> parseText(const std::optional<QString>& text);

    // "schemaVersion", "catalogVersion", "revision", "layoutId", then "assistantBrand" when set.
    nlohmann::ordered_json toJson(bool includeBrand = true) const;

    // A later revision, or the same revision and layout now carrying a brand that `known` lacks.
    bool isNewerThan(const UiCatalogSelection& known) const;

    friend bool operator==(const UiCatalogSelection&, const UiCatalogSelection&) = default;
};

}  // namespace trivalo::theme
