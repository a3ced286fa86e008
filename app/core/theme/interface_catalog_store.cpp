/*
 * Keeps one backend's publication in the preferences, split over a main and an assistant entry.
 * read and write wrap readNow and writeNow; writing validates the text and splits it, and reading
 * compares both entries to choose which text to return.
 */
#include "core/theme/interface_catalog_store.h"

#include "base/json_reading.h"
#include "core/platform/preferences.h"
#include "core/theme/interface_catalog_selection.h"

namespace trivalo::theme {

namespace {

const QString keyPrefix = QStringLiteral("trivalo-ui-catalog-v1:");

}  // namespace

PreferencesUiCatalogStore::PreferencesUiCatalogStore(std::shared_ptr<platform::Preferences> preferences,
                                                     const QUrl& apiBaseUrl)
    : _preferences(std::move(preferences)), _key(storageKey(apiBaseUrl)) {}

QString PreferencesUiCatalogStore::storageKey(const QUrl& apiBaseUrl) {
    // Base URLs ending in "/api//" and "/api" get the same key.
    QString text = apiBaseUrl.toString();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return keyPrefix + text;
}

// Without a main entry the result is none, even when an assistant entry exists.
std::optional<QString> PreferencesUiCatalogStore::readNow() const {
    const std::optional<QString> main = _preferences->getString(_key);
    const std::optional<QString> assistant = _preferences->getString(assistantKey());
    if (main && assistant && main->size() <= UiCatalogSelection::maxPublicationSize &&
        assistant->size() <= UiCatalogSelection::maxPublicationSize) {
        const auto mainSelection = UiCatalogSelection::parseText(main);
        const auto assistantSelection = UiCatalogSelection::parseText(assistant);
        if (mainSelection && assistantSelection && mainSelection->revision == assistantSelection->revision &&
            mainSelection->layoutId == assistantSelection->layoutId) {
            return assistant;
        }
    }
    return main;
}

void PreferencesUiCatalogStore::writeNow(const QString& text) {
    const std::optional<UiCatalogSelection> selection = UiCatalogSelection::parseText(text);
    if (!selection) throw formatting::FormatException(QStringLiteral("Invalid UI publication"));
    // The assistant entry goes first. If main holds revision 4 and a branded 5 stops after this
    // step, readNow sees 5 against 4 and returns the main text of 4. An unbranded publication
    // leaves the old assistant entry in place; readNow passes over it once revision or layout
    // differs.
    if (selection->assistantBrand && !_preferences->setString(assistantKey(), text)) {
        throw UiCatalogStateError(QStringLiteral("Assistant names were not saved"));
    }
    const QString main = QString::fromStdString(selection->toJson(/*includeBrand=*/false).dump());
    if (!_preferences->setString(_key, main)) {
        throw UiCatalogStateError(QStringLiteral("UI catalogue was not saved"));
    }
}

QCoro::Task<std::optional<QString>> PreferencesUiCatalogStore::read() {
    co_return readNow();
}

QCoro::Task<void> PreferencesUiCatalogStore::write(QString text) {
    // co_return makes this a coroutine, so an exception from writeNow reaches whoever awaits the
    // task.
    writeNow(text);
    co_return;
}

}  // namespace trivalo::theme
