/*
 * Wires the cache management service and controller into the session scope. The controller is
 * built from the session identity, the watched service and a callback that passes deleted file
 * names on to the download manager. It starts its first measurement before it is handed over, and
 * is disposed with its provider.
 */
#include "features/conversations/application/attachments/attachment_cache_management_providers.h"

#include "core/session/session_scope.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"

#include <QPointer>

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<AttachmentCacheManagementService>> attachmentCacheManagementServiceProvider{
    [](state::Ref& ref) -> std::shared_ptr<AttachmentCacheManagementService> {
        return std::make_shared<HttpAttachmentCacheManagementService>(ref.watch(attachmentDownloadServiceProvider));
    },
    {.name = QStringLiteral("attachmentCacheManagementService"), .scope = state::ScopeKind::Identity}};

const state::ControllerProvider<AttachmentCacheManagementController> attachmentCacheManagementControllerProvider{
    [](state::Ref& ref) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        // Watching the manager itself makes a new controller for a new manager, so the callback
        // never reaches one that was replaced.
        QPointer<AttachmentDownloadManager> downloads = &ref.watch(attachmentDownloadManagerProvider.controller);
        auto controller = std::make_unique<AttachmentCacheManagementController>(
            ref.watch(attachmentCacheManagementServiceProvider), identity,
            [downloads](const QSet<QString>& completeNames) {
                // The manager can be destroyed before this callback runs; the QPointer is then
                // null and the names are dropped.
                if (downloads) downloads->invalidateCachedEntries(completeNames);
            });
        // Ownership leaves with the return below, so the dispose hook keeps a plain pointer.
        AttachmentCacheManagementController* raw = controller.get();
        ref.onDispose([raw] { raw->dispose(); });
        // The task is not awaited: the result or a failure arrives through the controller's state.
        raw->refresh();
        return controller;
    },
    {.name = QStringLiteral("attachmentCacheManagementController"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
