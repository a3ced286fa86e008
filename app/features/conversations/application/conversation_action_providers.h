#pragma once

#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// Clears one group's history for the signed-in user (a conversation id in, done when cleared).
using ClearGroupHistoryAction = std::function<QCoro::Task<void>(QString conversationId)>;

// The clear action the screens offer, or none when clearing a group's history is unavailable
// (their "Limpar conversa" entries are then disabled). None for now.
extern const state::Provider<std::optional<ClearGroupHistoryAction>> clearGroupHistoryActionProvider;

}  // namespace trivalo::conversations
