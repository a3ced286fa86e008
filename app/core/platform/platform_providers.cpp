/*
 * Supplies the platform services through state providers whose factories ignore their Ref, so none
 * depends on another provider. The preferences factory differs from those that build a new object:
 * it hands out the instance that processPreferences() keeps, so code running with or without a
 * scope shares one store.
 */
#include "core/platform/platform_providers.h"

#include "core/platform/dialog_file_picker.h"
#include "core/platform/json_file_preferences.h"

#include <QDir>

namespace trivalo::platform {

using state::Ref;

const state::Provider<async::Clock*> clockProvider{[](Ref&) { return &async::systemClock(); },
                                                   {.name = QStringLiteral("clock")}};

const state::Provider<std::shared_ptr<FileLocations>> fileLocationsProvider{
    [](Ref&) { return std::make_shared<FileLocations>(); }, {.name = QStringLiteral("fileLocations")}};

std::shared_ptr<Preferences> processPreferences() {
    // A function-local static is built on the first call, and C++ makes concurrent first callers
    // wait for that one construction. The static keeps its own reference, so the store survives
    // when every provider has dropped its pointer.
    static const std::shared_ptr<Preferences> preferences = [] {
        const QDir folder(FileLocations().applicationSupport());
        return std::make_shared<JsonFilePreferences>(folder.filePath(QStringLiteral("preferences.json")));
    }();
    return preferences;
}

const state::Provider<std::shared_ptr<Preferences>> preferencesProvider{
    [](Ref&) { return processPreferences(); }, {.name = QStringLiteral("preferences")}};

const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider{
    [](Ref&) -> std::shared_ptr<AppLifecycle> { return std::make_shared<GuiAppLifecycle>(); },
    {.name = QStringLiteral("appLifecycle")}};

const state::Provider<std::shared_ptr<FilePicker>> filePickerProvider{
    [](Ref&) -> std::shared_ptr<FilePicker> { return std::make_shared<DialogFilePicker>(); },
    {.name = QStringLiteral("filePicker")}};

}  // namespace trivalo::platform
