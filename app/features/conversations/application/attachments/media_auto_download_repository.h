#pragma once

#include "core/platform/preferences.h"
#include "core/state/provider.h"
#include "features/conversations/application/attachments/attachment_download_manager.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Where the choices live: a JSON text, {"version":1,"networks":{"mobileData":[…],"wifi":[…],
// "roaming":[…]}} with media type names.
inline constexpr auto mediaAutoDownloadPreferencesKey = "trivalo.storage_data.auto_download.v1";

// Photos on mobile data; everything on Wi-Fi; nothing while roaming.
MediaAutoDownloadPreferences defaultMediaAutoDownloadPreferences();

// The stored text read strictly (version 1, the three networks and nothing else, known types
// each once); none for anything else.
std::optional<MediaAutoDownloadPreferences> mediaAutoDownloadPreferencesFromJson(const QString& text);

// The choices in the preferences store. Never fails: a missing, damaged or foreign value, or a
// store that cannot be reached, loads as the defaults (and is left as it is).
class SharedPreferencesMediaAutoDownloadRepository final : public MediaAutoDownloadPreferencesRepository {
public:
    // The store is asked for at every load.
    explicit SharedPreferencesMediaAutoDownloadRepository(std::function<std::shared_ptr<platform::Preferences>()> store);

    QCoro::Task<MediaAutoDownloadPreferences> load() override;

private:
    std::function<std::shared_ptr<platform::Preferences>()> _store;
};

// Process scope: the choices are the device's, not the account's.
extern const state::Provider<std::shared_ptr<MediaAutoDownloadPreferencesRepository>> mediaAutoDownloadRepositoryProvider;

}  // namespace trivalo::conversations
