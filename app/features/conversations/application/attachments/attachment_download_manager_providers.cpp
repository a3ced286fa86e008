/*
 * Builds the file opener and the download manager for one signed-in identity and ties their
 * disposal to the provider scope. The manager's provider watches the opener, the cache service,
 * the network source and the preferences, and hands them over as its inputs.
 */
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"

#include "core/network/download_network_context.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/application/attachments/media_auto_download_repository.h"
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"

#include <QDir>

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<SystemAttachmentFileOpener>> attachmentFileOpenerProvider{
    [](state::Ref& ref) -> std::shared_ptr<SystemAttachmentFileOpener> {
        auto opener = std::make_shared<SystemAttachmentFileOpener>(
            std::make_shared<DesktopFileLauncher>(),
            QDir(ref.watch(platform::fileLocationsProvider)->applicationSupport())
                .filePath(QStringLiteral("attachment-open-v1")));
        // The hook holds its own shared pointer, so the opener still exists when it is disposed.
        ref.onDispose([opener] { opener->dispose(); });
        return opener;
    },
    {.name = QStringLiteral("attachmentFileOpener"), .scope = state::ScopeKind::Identity}};

const state::ControllerProvider<AttachmentDownloadManager> attachmentDownloadManagerProvider{
    [](state::Ref& ref) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        AttachmentDownloadManager::Inputs inputs;
        inputs.service = std::make_shared<HttpAttachmentDownloadSource>(ref.watch(attachmentDownloadServiceProvider));
        inputs.opener = ref.watch(attachmentFileOpenerProvider);
        inputs.network = ref.watch(network::downloadNetworkContextSourceProvider);
        inputs.preferences = ref.watch(mediaAutoDownloadRepositoryProvider);
        // Joins user and session generation, for example "u7:3", so a new generation of the same
        // user gives a new key and the cache policy is applied for it again.
        inputs.sessionKey = identity.userId + u':' + QString::number(identity.generation);
        auto manager = std::make_unique<AttachmentDownloadManager>(std::move(inputs));
        // Taken before ownership moves out with the return. The hook does not own the manager, so
        // it must run while the provider still keeps it.
        AttachmentDownloadManager* raw = manager.get();
        ref.onDispose([raw] { raw->dispose(); });
        return manager;
    },
    {.name = QStringLiteral("attachmentDownloadManager"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
