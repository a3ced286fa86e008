/*
 * Builds the shared-content controller and its repository within the identity scope. The family is
 * keyed by conversation id; it watches the session identity and the repository and hands both to a
 * new controller, which starts loading in its own constructor.
 */
#include "features/conversations/application/shared_content/shared_content_providers.h"

#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<RemoteSharedContentRepository>> sharedContentRepositoryProvider{
    [](state::Ref& ref) {
        auto source = std::make_shared<RemoteSharedContentDataSource>(ref.watch(auth::authApiClientProvider));
        return std::make_shared<RemoteSharedContentRepository>(std::move(source));
    },
    {.name = QStringLiteral("sharedContentRepository"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerFamily<SharedContentController, QString> sharedContentControllerProvider{
    [](state::Ref& ref, const QString& conversationId) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        std::shared_ptr<RemoteSharedContentRepository> repository = ref.watch(sharedContentRepositoryProvider);
        auto controller = std::make_unique<SharedContentController>(std::move(repository), conversationId, identity);
        // The callback keeps a QPointer because ownership of the controller passes to the caller:
        // if the controller is destroyed first, the callback finds null and does nothing.
        QPointer<SharedContentController> held(controller.get());
        ref.onDispose([held] {
            if (held) held->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("sharedContentController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
