/*
 * Assembles the download service of a signed-in identity from the watched environment, session,
 * network and platform providers. Disposal is registered before the service is handed out, so it
 * ends together with the provider's value.
 */
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"

#include "base/json_reading.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"

#include <QDir>

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<HttpAttachmentDownloadService>> attachmentDownloadServiceProvider{
    [](state::Ref& ref) -> std::shared_ptr<HttpAttachmentDownloadService> {
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        HttpAttachmentDownloadService::Inputs inputs;
        inputs.http = ref.watch(config::httpClientProvider);
        inputs.apiBaseUrl = environment.apiBaseUrl;
        inputs.tokenStore = ref.watch(config::apiTokenStoreProvider);
        // Dumped as a JSON array, the two values keep their boundary: "ab" and "c" give
        // ["ab","c"], "a" and "bc" give ["a","bc"], where plain joining would give abc for both.
        inputs.refresher = ref.watch(auth::authTokenRefresherProvider);
        // The backend's address stands for the environment: one user's own notes of one server.
        inputs.ownerKey = QString::fromStdString(
            formatting::Json::array({environment.apiBaseUrl.toString().toStdString(), identity.userId.toStdString()})
                .dump());
        inputs.cacheRoot = QDir(ref.watch(platform::fileLocationsProvider)->applicationSupport())
                               .filePath(QString::fromLatin1(attachment_cache::folderName));
        inputs.clock = ref.watch(platform::clockProvider);
        auto service = std::make_shared<HttpAttachmentDownloadService>(std::move(inputs));
        // The callback holds its own reference, so the service still exists when it is disposed;
        // other holders may keep theirs, but from then on it starts no new downloads.
        ref.onDispose([service] { service->dispose(); });
        return service;
    },
    {.name = QStringLiteral("attachmentDownloadService"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
