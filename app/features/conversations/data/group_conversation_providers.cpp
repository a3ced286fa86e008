#include "features/conversations/data/group_conversation_providers.h"

#include "features/auth/application/auth_providers.h"

#include <QPointer>

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<GroupConversationRepository>> groupConversationRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<GroupConversationRepository> {
        std::shared_ptr<network::ApiClient> client = ref.watch(auth::authApiClientProvider);
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            ref.watch(auth::authControllerProvider).sessionIdentity();
        QPointer<auth::AuthController> controller = &ref.watch(auth::authControllerProvider.controller);
        auto alive = std::make_shared<bool>(true);
        ref.onDispose([alive] { *alive = false; });
        network::IsCurrent isCurrent = [alive, identity, controller] {
            return *alive && identity.has_value() && !controller.isNull()
                && controller->currentIdentity() == identity;
        };
        return std::make_shared<RemoteGroupConversationRepository>(std::move(client), std::move(isCurrent));
    },
    {.name = QStringLiteral("groupConversationRepository")}};

}  // namespace trivalo::conversations
