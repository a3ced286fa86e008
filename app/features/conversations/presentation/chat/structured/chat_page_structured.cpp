// The chat page's side of polls, contact cards and points: what the structured messages read of
// the page, the still-current test they share, and the poll cards of its rows.
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/application/messages_controller.h"

#include <QDebug>

namespace trivalo::conversations {

// Bundles what the structured messages may ask of the page into callbacks. Those that capture the
// page must not be called once it is destroyed, and those copied straight from _src are empty when
// the page was given none.
ChatStructuredMessages::Host ChatPageModel::structuredHost() {
    ChatStructuredMessages::Host h;
    h.uploading = [this] { return _uploading; };
    h.setUploading = [this](bool uploading) {
        if (_disposed || _uploading == uploading) return;
        _uploading = uploading;
        syncComposer();
        publish();
    };
    h.routeIsCurrent = _src.routeIsCurrent;
    // Records the conversation, controller and session at the start of an action, for
    // structuredContextCurrent to compare later. The controller is held weakly, so the record does
    // not keep it alive.
    h.capture = [this] {
        const auth::AuthState auth = _src.auth ? _src.auth() : auth::AuthState::initial();
        return ChatStructuredContext{_params.conversation.id, QPointer<QObject>(_boundController.data()),
                                     auth.sessionIdentity()};
    };
    h.isCurrent = [this](const ChatStructuredContext& context) { return structuredContextCurrent(context); };
    h.scrollToLatest = [this](bool animate) {
        if (!_disposed) scheduleScrollToLatest(animate);
    };
    h.conversation = [this] { return _displayed; };
    h.openPollEditor = _src.openPollEditor;
    h.openContactShare = _src.openContactShare;
    h.openLocationEditor = _src.openLocationEditor;
    h.createPoll = _src.createPoll;
    h.historyInUse = [this] { return _src.localHistoryEnabled && _src.localHistoryEnabled(); };
    h.outboxReady = [this] {
        if (!_src.outbox || !_src.auth) return false;
        const LocalOutboxView view = _src.outbox();
        return view.ready && draftScopeCurrent() && localOutboxMatchesAuth(view, _src.auth());
    };
    // Wrapped only when present, since a wrapper around an empty function would look callable to a
    // test.
    if (_src.enqueue) {
        h.enqueue = [this](QString conversationId, QString text) {
            return _src.enqueue(std::move(conversationId), std::move(text), std::nullopt, std::nullopt);
        };
    }
    h.sendDirect = _src.sendDirect;
    h.controllerUserId = [this](QObject* controller) -> std::optional<QString> {
        std::optional<QString> id;
        // When this callback is set its answer is final: if it gives no id, the session's user is
        // not tried.
        if (_src.controllerUserId) {
            id = _src.controllerUserId(controller);
        } else if (_src.auth) {
            // The controller is built for the session's user.
            id = _src.auth().userId();
        }
        // An empty id is turned into none, so callers have one case to test.
        if (id && id->isEmpty()) id.reset();
        return id;
    };
    h.received = _src.received;
    return h;
}

// Tells whether an action begun under this context may still act on the page. Every check must
// pass, so a change of conversation, controller or session ends it, as does a search, an open edit
// or reply, or a send in progress.
bool ChatPageModel::structuredContextCurrent(const ChatStructuredContext& context) const {
    if (_disposed || _searching) return false;
    if (context.conversationId != _params.conversation.id) return false;
    QObject* controller = _boundController.data();
    // The null test is needed because a controller destroyed since the capture reads as null,
    // which could otherwise equal a page with none bound.
    if (!controller || controller != context.controller.data()) return false;
    const auth::AuthState auth = _src.auth ? _src.auth() : auth::AuthState::initial();
    // A context captured without a session is never current, even if there is still no session
    // now.
    if (!context.identity || auth.sessionIdentity() != context.identity) return false;
    const std::optional<QString> user = _src.controllerUserId ? _src.controllerUserId(controller) : auth.userId();
    if (!user || user->isEmpty()) return false;
    if (_groupRemovedHandled) return false;
    if (group()) {
        const std::optional<ChatGroupHeaderState> header = _src.groupHeader ? _src.groupHeader() : std::nullopt;
        // A header not known yet does not count as removal; only one that says so does.
        if (header && header->removed) return false;
    }
    if (!readAvailable()) return false;
    const ChatMessagesSnapshot now = currentSnapshot();
    if (now.editTarget || now.replyTarget) return false;
    return !sending();
}

// The enum value serves as an index below, so allChatAttachmentActions must list the actions in
// enum order.
void ChatPageModel::openPollEditor() { createStructuredMessage(int(ChatAttachmentAction::poll)); }

void ChatPageModel::createStructuredMessage(int action) {
    // The bounds are checked before the cast, so a negative or too large index does nothing.
    if (_disposed || action < 0 || action >= int(allChatAttachmentActions.size())) return;
    const ChatAttachmentAction chosen = allChatAttachmentActions[std::size_t(action)];
    // Nobody waits for this future, so its error is handled here. It is rethrown only to reach its
    // text for the log.
    async::toFuture(_structured->create(chosen)).then([] {}, [](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "chat: a structured message's page ended badly:" << e.what();
        } catch (...) {
        }
    });
}

void ChatPageModel::syncPollCards(const std::vector<ChatMessageRow>& rows) {
    _pollCards->sync(rows, _presented, [this](const ChatMessage& message) -> PollCardModel::VoteAction {
        // A message without an id cannot be named in a vote, so its card gets an empty action, as
        // it does when the page cannot vote.
        if (!_src.votePoll || message.id().isEmpty()) return {};
        // The action may run after the page is gone, so it holds a handle that is tested before
        // use, and its own copy of the message id.
        return [self = Self(this), messageId = message.id()](QString optionId) {
            return runPollVote(self, messageId, std::move(optionId));
        };
    });
}

// The parameters are taken by value because the coroutine may outlive its caller's arguments.
QCoro::Task<void> ChatPageModel::runPollVote(Self self, QString messageId, QString optionId) {
    QObject* controller = self && !self->_disposed ? self->_boundController.data() : nullptr;
    // Thrown inside the coroutine, so the error reaches whoever awaits the task. It covers a page
    // that is gone or disposed, a missing controller and a missing vote function.
    if (!controller || !self->_src.votePoll) throw async::StateError(messages_texts::pollUnavailable);
    auto voting = self->_src.votePoll(controller, std::move(messageId), std::move(optionId));
    // The page is not touched after this wait, so it may go away while the vote runs.
    co_await voting;
}

}  // namespace trivalo::conversations
