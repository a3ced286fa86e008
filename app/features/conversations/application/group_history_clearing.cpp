/*
 * Runs one clearing as a coroutine that asks, captures, clears and then forgets. An exception from
 * the confirmation or from the action becomes a false answer, and the session is checked again
 * after each wait.
 */
#include "features/conversations/application/group_history_clearing.h"

#include "core/localization/ui_language.h"

#include <utility>

namespace trivalo::conversations {

QCoro::Task<bool> clearGroupHistoryAfterConfirmation(Conversation group, GroupHistoryClearSteps steps) {
    if (!group.isGroup() || !steps.screenShown()) co_return false;
    if (!steps.action || !steps.isCurrent()) co_return false;

    bool confirmed = false;
    try {
        const async::Future<bool> answer = steps.confirm();
        confirmed = co_await answer;
    } catch (...) {
        confirmed = false;
    }
    if (!confirmed || !steps.isCurrent()) co_return false;

    // Taken before the server call: what the clear removes is what the app knew of it then.
    const std::function<void()> forget = steps.capture ? steps.capture(group.id) : std::function<void()>();
    bool cleared = false;
    try {
        QCoro::Task<void> clearing = (*steps.action)(group.id);
        co_await clearing;
        cleared = true;
    } catch (...) {
        cleared = false;
    }
    if (cleared) {
        // Runs even when the session has changed meanwhile, because the action has already
        // succeeded; only the answer depends on isCurrent().
        if (forget) forget();
        co_return steps.isCurrent();
    }
    if (steps.screenShown() && steps.isCurrent() && steps.notice) {
        steps.notice(localization::translate(group_clear_texts::couldNotConfirm));
    }
    co_return false;
}

}  // namespace trivalo::conversations
