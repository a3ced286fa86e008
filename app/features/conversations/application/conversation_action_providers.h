#pragma once

#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// Clears one group's history for the signed-in user (a conversation id in, done when cleared).
using ClearGroupHistoryAction = std::function<QCoro::Task<void>(QString conversationId)>;

// Session scope. The clear action the screens offer: the session's history mutations clear the
// group (one request per group at a time, done once the local history caught up). None while
// those are absent (no API services or no local history); the screens then disable their
// "Limpar conversa" entries.
extern const state::Provider<std::optional<ClearGroupHistoryAction>> clearGroupHistoryActionProvider;

}  // namespace trivalo::conversations
