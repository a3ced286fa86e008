/*
 * Builds the upload service from the API client, HTTP client, environment, token store, session
 * guard and clock that other providers supply.
 */
#include "features/conversations/data/attachment_upload_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<AttachmentUploadService>> attachmentUploadServiceProvider{
    [](state::Ref& ref) -> std::shared_ptr<AttachmentUploadService> {
        // The service keeps only the address of the clock, so the clock must outlive it; the time
        // limit is left at the constructor's default.
        return std::make_shared<HttpAttachmentUploadService>(
            ref.watch(auth::authApiClientProvider), ref.watch(config::httpClientProvider),
            ref.watch(config::appEnvironmentProvider), ref.watch(config::apiTokenStoreProvider),
            ref.watch(auth::sessionGuardProvider), *ref.watch(platform::clockProvider));
    },
    {.name = QStringLiteral("attachmentUploadService"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
