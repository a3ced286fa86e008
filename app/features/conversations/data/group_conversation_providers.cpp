/*
 * Supplies the group repository for one identity scope, wiring the REST client and the session
 * guard's predicate into it; both are obtained with watch, and the predicate tells whether that
 * session still counts.
 */
#include "features/conversations/data/group_conversation_providers.h"

#include "core/session/session_providers.h"

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<GroupConversationRepository>> groupConversationRepositoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<GroupConversationRepository> {
        return std::make_shared<RemoteGroupConversationRepository>(ref.watch(auth::authApiClientProvider),
                                                                   ref.watch(auth::sessionGuardProvider).predicate());
    },
    {.name = QStringLiteral("groupConversationRepository"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
