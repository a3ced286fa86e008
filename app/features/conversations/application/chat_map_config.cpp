#include "features/conversations/application/chat_map_config.h"

#include "core/state/ref.h"

namespace trivalo::conversations {

// Placeholder until the map lands: no server configuration is read.
ChatMapConfigController::ChatMapConfigController(Fetch fetch)
    : state::Controller<ChatMapConfigState>({ChatMapConfigState::Status::ready, {}}), _fetch(std::move(fetch)) {}

void ChatMapConfigController::reload() {}

QCoro::Task<void> ChatMapConfigController::load(QPointer<ChatMapConfigController>, int) { co_return; }

const state::ControllerProvider<ChatMapConfigController> chatMapConfigProvider{
    [](state::Ref&) { return std::make_unique<ChatMapConfigController>(nullptr); },
    {.name = QStringLiteral("chatMapConfig"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
