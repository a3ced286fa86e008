#include "features/conversations/application/conversation_action_providers.h"

#include "features/conversations/application/message_deletion_providers.h"

#include <memory>

namespace trivalo::conversations {

const state::Provider<std::optional<ClearGroupHistoryAction>> clearGroupHistoryActionProvider{
    [](state::Ref& ref) -> std::optional<ClearGroupHistoryAction> {
        std::shared_ptr<HistoryMutationRepository> mutations = ref.watch(historyMutationRepositoryProvider);
        if (!mutations) return std::nullopt;
        // The action holds the repository: a clear that is running outlives a rebuild of this one.
        return ClearGroupHistoryAction(
            [mutations](QString conversationId) { return mutations->clearGroupHistory(std::move(conversationId)); });
    },
    {.name = QStringLiteral("clearGroupHistoryAction"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
