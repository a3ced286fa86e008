/*
 * Builds the upload manager for the signed-in identity and wires its inputs to the session's
 * services. The providers it is built from are watched, while the two callbacks it hands over, one
 * keeping voice notes and one creating messages, share a session check with the manager. That
 * check reads a flag that the dispose hook clears, so work still waiting after the provider has
 * gone sees an ended session. A created message travels from the remote source into the
 * conversation list and back to the manager.
 */
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"
#include "features/conversations/data/attachment_upload_providers.h"
#include "features/conversations/data/local_history/history_key_records.h"
#include "features/conversations/data/messages_remote_data_source.h"

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<AttachmentUploadManager>> attachmentUploadManagerProvider{
    [](state::Ref& ref) -> std::shared_ptr<AttachmentUploadManager> {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        const bool useApi = ref.watch(config::useApiServicesProvider);
        // Watched, so another environment or API mode makes a new manager and ends this one.
        const config::AppEnvironment environment = ref.watch(config::appEnvironmentProvider);
        // Shared with every copy of the check, so one write in the dispose hook turns them all
        // off, even in callbacks that outlive this provider.
        auto alive = std::make_shared<bool>(true);
        const std::function<bool()> sessionCheck = [alive, guard, useApi] {
            return *alive && useApi && guard.isCurrent();
        };

        AttachmentUploadManager::Inputs inputs;
        inputs.sessionCheck = sessionCheck;
        inputs.clock = ref.watch(platform::clockProvider);
        inputs.uploads = ref.watch(attachmentUploadServiceProvider);
        inputs.applicationSupport = ref.watch(platform::fileLocationsProvider)->applicationSupport();
        // Without the API, or with a user id that is blank after trimming, queue and captureKey
        // stay empty, so the manager stores nothing and refuses staging.
        if (useApi && !identity.userId.trimmed().isEmpty()) {
            auto queue = std::make_shared<SharedPreferencesAttachmentUploadQueue>(
                ref.watch(platform::preferencesProvider), historyEnvironmentId(environment), identity.userId);
            // Read before the move below, which leaves the local pointer null.
            inputs.captureKey = queue->storageKey();
            inputs.queue = std::move(queue);
        }
        std::shared_ptr<HttpAttachmentDownloadService> cache = ref.watch(attachmentDownloadServiceProvider);
        inputs.voiceKeeper = [cache, sessionCheck](QString attachmentId, QString file, std::int64_t size,
                                                   QString checksum) -> QCoro::Task<void> {
            if (!sessionCheck() || !cache) co_return;
            co_await cache->retainUploadedVoice(std::move(attachmentId), std::move(file), size, std::move(checksum));
        };
        auto messages = std::make_shared<RemoteMessagesDataSource>(ref.watch(auth::authApiClientProvider), sessionCheck);
        inputs.messageCreator = [messages, sessionCheck, &session = ref.container()](
                                    QString conversationId, QString clientId, QString content,
                                    QStringList attachmentIds) -> QCoro::Task<ChatMessage> {
            OutgoingMessageParts parts;
            parts.attachmentIds = std::move(attachmentIds);
            // The conversation id is copied, not moved, because it is compared with the message's
            // own after the wait.
            auto sending = messages->sendText(conversationId, std::move(clientId), std::move(content), std::move(parts));
            ChatMessage message = co_await sending;
            // The container outlives the manager's session: the check holds only while this
            // provider is alive in it.
            if (sessionCheck() && message.conversationId() == conversationId) {
                session.read(conversationsProvider.controller).upsert(message);
            }
            // The caller gets the message even when the list was not updated.
            co_return message;
        };

        auto manager = std::make_shared<AttachmentUploadManager>(std::move(inputs));
        // The flag falls first, so that whatever dispose() sets off already finds the check false.
        // The captured pointer also keeps the manager alive until this hook runs.
        ref.onDispose([manager, alive] {
            *alive = false;
            manager->dispose();
        });
        return manager;
    },
    {.name = QStringLiteral("attachmentUploadManager"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
