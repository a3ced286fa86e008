#include "features/conversations/application/conversation_action_providers.h"

namespace trivalo::conversations {

const state::Provider<std::optional<ClearGroupHistoryAction>> clearGroupHistoryActionProvider{
    [](state::Ref&) { return std::optional<ClearGroupHistoryAction>(); },
    {.name = QStringLiteral("clearGroupHistoryAction")}};

}  // namespace trivalo::conversations
