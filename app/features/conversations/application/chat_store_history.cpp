/*
 * Hands the drafts' and stars' store calls on to the history controller and keeps a reduced copy
 * of its state, so listeners wake only when the identity, the revision or the issue differs. The
 * controller is held weakly: each store call checks that it still exists and otherwise returns a
 * task that fails with "session_changed".
 */
#include "features/conversations/application/chat_store_history.h"

namespace trivalo::conversations {

namespace {

ChatStoreHistory::View viewOf(const LocalHistoryViewState& state) {
    return {state.identity, state.localRevision, state.issue};
}

template <class T>
QCoro::Task<T> historyGone() {
    throw LocalHistorySessionException(QStringLiteral("session_changed"));
    // Not reached, but the keyword makes this a coroutine: the exception is kept in the task and
    // surfaces at the caller's co_await instead of leaving the call itself.
    co_return T();
}

template <>
QCoro::Task<void> historyGone<void>() {
    throw LocalHistorySessionException(QStringLiteral("session_changed"));
    co_return;
}

}  // namespace

ControllerChatStoreHistory::ControllerChatStoreHistory(LocalHistoryController& controller)
    : _controller(&controller), _view(viewOf(controller.state())) {
    connect(&controller, &LocalHistoryController::stateChanged, this, [this] {
        if (!_controller) return;
        const View next = viewOf(_controller->state());
        if (next == _view) return;
        // Stored before the signal, so a slot that calls view() reads the new value.
        _view = next;
        emit viewChanged();
    });
}

// With the controller gone the answer is the empty view, not the last copy, so no former owner is
// reported.
ChatStoreHistory::View ControllerChatStoreHistory::view() const { return _controller ? _view : View{}; }

QCoro::Task<std::map<QString, QString>> ControllerChatStoreHistory::readConversationDrafts(Owner owner) {
    if (!_controller) return historyGone<std::map<QString, QString>>();
    return _controller->readConversationDrafts(std::move(owner));
}

QCoro::Task<void> ControllerChatStoreHistory::writeConversationDraft(Owner owner, QString conversationId, QString text) {
    if (!_controller) return historyGone<void>();
    return _controller->writeConversationDraft(std::move(owner), std::move(conversationId), std::move(text));
}

QCoro::Task<std::vector<history::StarReference>> ControllerChatStoreHistory::readStars(Owner owner) {
    if (!_controller) return historyGone<std::vector<history::StarReference>>();
    return _controller->readStars(std::move(owner));
}

QCoro::Task<void> ControllerChatStoreHistory::setStar(Owner owner, history::StarReference star, bool starred) {
    if (!_controller) return historyGone<void>();
    return _controller->setStar(std::move(owner), std::move(star), starred);
}

QCoro::Task<void> ControllerChatStoreHistory::clearStars(Owner owner, QString conversationId) {
    if (!_controller) return historyGone<void>();
    return _controller->clearStars(std::move(owner), std::move(conversationId));
}

}  // namespace trivalo::conversations
