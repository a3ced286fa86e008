/*
 * Reads the automatic download choices from a JSON text in the preferences store. The text passes
 * through a strict parser that yields either a complete set of choices or none, and load() turns
 * none into the defaults, so a partly readable value is never mixed with default ones. The parser
 * works inwards: version, then the networks object, then each list, then each name.
 */
#include "features/conversations/application/attachments/media_auto_download_repository.h"

#include "core/platform/platform_providers.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace trivalo::conversations {

MediaAutoDownloadPreferences defaultMediaAutoDownloadPreferences() {
    using T = AutoDownloadMediaType;
    return {{T::photo}, {T::photo, T::video, T::audio, T::document}, {}};
}

namespace {

// Names match exactly, including case: "photo" is known, "Photo" is not.
std::optional<AutoDownloadMediaType> mediaTypeNamed(const std::string& name) {
    using T = AutoDownloadMediaType;
    static const std::array<std::pair<const char*, T>, 4> names{
        {{"photo", T::photo}, {"video", T::video}, {"audio", T::audio}, {"document", T::document}}};
    for (const auto& [text, type] : names) {
        if (name == text) {
            return type;
        }
    }
    return std::nullopt;
}

// An empty list is valid and gives an empty set, meaning no type for that network;
// ["photo","photo"] or ["photo",7] gives none for the whole list.
std::optional<QSet<AutoDownloadMediaType>> typesOf(const nlohmann::json& list) {
    if (!list.is_array()) {
        return std::nullopt;
    }
    QSet<AutoDownloadMediaType> types;
    for (const nlohmann::json& element : list) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        const std::optional<AutoDownloadMediaType> type = mediaTypeNamed(element.get<std::string>());
        if (!type || types.contains(*type)) {
            return std::nullopt;
        }
        types.insert(*type);
    }
    return types;
}

}  // namespace

std::optional<MediaAutoDownloadPreferences> mediaAutoDownloadPreferencesFromJson(const QString& text) {
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and so fails the next check.
    const nlohmann::json root = nlohmann::json::parse(text.toStdString(), nullptr, false);
    // The order matters: operator[] on a const object needs an existing key, and the type test
    // comes before get(), so 1.0 and "1" are refused rather than converted or thrown on.
    if (!root.is_object() || !root.contains("version") || !root["version"].is_number_integer() ||
        root["version"].get<std::int64_t>() != 1) {
        return std::nullopt;
    }
    const auto networks = root.find("networks");
    // Exactly three entries, together with the three lookups below, leave no room for an unknown
    // network name.
    if (networks == root.end() || !networks->is_object() || networks->size() != 3) {
        return std::nullopt;
    }
    std::array<QSet<AutoDownloadMediaType>, 3> sets;
    // This order must stay that of the constructor arguments below: mobile data, Wi-Fi, roaming.
    const std::array<const char*, 3> names{"mobileData", "wifi", "roaming"};
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto entry = networks->find(names[index]);
        if (entry == networks->end()) {
            return std::nullopt;
        }
        std::optional<QSet<AutoDownloadMediaType>> types = typesOf(*entry);
        if (!types) {
            return std::nullopt;
        }
        sets[index] = std::move(*types);
    }
    return MediaAutoDownloadPreferences(std::move(sets[0]), std::move(sets[1]), std::move(sets[2]));
}

SharedPreferencesMediaAutoDownloadRepository::SharedPreferencesMediaAutoDownloadRepository(
    std::function<std::shared_ptr<platform::Preferences>()> store)
    : _store(std::move(store)) {}

QCoro::Task<MediaAutoDownloadPreferences> SharedPreferencesMediaAutoDownloadRepository::load() {
    std::optional<MediaAutoDownloadPreferences> stored;
    // Covers both asking for the store and reading from it, so a standard exception from either
    // ends in the defaults.
    try {
        if (const std::shared_ptr<platform::Preferences> store = _store ? _store() : nullptr) {
            if (const std::optional<QString> text = store->getString(QLatin1String(mediaAutoDownloadPreferencesKey))) {
                stored = mediaAutoDownloadPreferencesFromJson(*text);
            }
        }
    } catch (const std::exception&) {
        stored.reset();
    }
    co_return stored.value_or(defaultMediaAutoDownloadPreferences());
}

const state::Provider<std::shared_ptr<MediaAutoDownloadPreferencesRepository>> mediaAutoDownloadRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<MediaAutoDownloadPreferencesRepository> {
        std::shared_ptr<platform::Preferences> store = ref.watch(platform::preferencesProvider);
        return std::make_shared<SharedPreferencesMediaAutoDownloadRepository>([store] { return store; });
    },
    {.name = QStringLiteral("mediaAutoDownloadRepository")}};

}  // namespace trivalo::conversations
