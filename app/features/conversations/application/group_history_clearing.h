#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/domain/conversation.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

namespace group_clear_texts {
inline const QString couldNotConfirm = QStringLiteral(
    "Não foi possível confirmar a limpeza da conversa. Tente novamente quando estiver conectado.");
}  // namespace group_clear_texts

// What clearing a group's history for the user needs from the screen that asked.
struct GroupHistoryClearSteps {
    // The screen is still shown.
    std::function<bool()> screenShown;
    // The screen is shown and the environment, the signed-in state and the session identity are
    // still the ones read at the start.
    std::function<bool()> isCurrent;
    // Read once, at the start: none when clearing is not offered.
    std::optional<ClearGroupHistoryAction> action;
    // The confirmation dialog: true only for an explicit yes.
    std::function<async::Future<bool>()> confirm;
    // Shows a notice, already in the language on screen.
    std::function<void(const QString& text)> notice;
    // Before the clear starts; what it returns runs after a success and forgets what the app
    // holds locally of the conversation's messages (the draft stays).
    std::function<std::function<void()>(const QString& id)> capture;
};

// Asks, then clears the group's current messages from the user's own history (the user stays in
// the group). True only when cleared and the routine is still current; a failure seen by the
// same session shows one notice. Never throws.
QCoro::Task<bool> clearGroupHistoryAfterConfirmation(Conversation group, GroupHistoryClearSteps steps);

}  // namespace trivalo::conversations
