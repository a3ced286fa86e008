/*
 * Opens the composing page for a poll, a contact or a point and carries what that page sends back
 * into the chat through the host's callbacks. create() captures a context, raises the host's
 * uploading mark, awaits the page and lowers the mark again. The page meanwhile holds closures
 * over that context and a QPointer to this object, and they lead to submitPoll(), sendPoint() and
 * liveShare(), which test the context again before they touch the controller. A co_await may
 * outlast this object, so members used after one are reached through the guarded pointer.
 */
#include "features/conversations/presentation/chat/structured/chat_structured_messages.h"

#include "core/async/async_errors.h"

#include <QScopeGuard>

namespace trivalo::conversations {

namespace {

using Self = QPointer<ChatStructuredMessages>;

// Thrown inside a coroutine, the error reaches whoever awaits the task, so a composing page sees a
// failed send rather than a quiet return.
[[noreturn]] void unavailable() { throw async::StateError(structured_texts::conversationUnavailable); }

// The operations the composing pages hold may outlive the chat: once it is gone they refuse.
QCoro::Task<void> submitPollFor(Self self, ChatStructuredContext context, QString question, QStringList options,
                                QString clientId) {
    if (!self) unavailable();
    co_await self->submitPoll(std::move(context), std::move(question), std::move(options), std::move(clientId));
}

// The parameters are taken by value because the coroutine frame keeps its own copies: the closure
// that started the send may be destroyed while this is suspended, and a reference into it would
// dangle.
QCoro::Task<void> sendPointFor(Self self, ChatStructuredContext context, ChatMapPoint point, QString clientId) {
    if (!self) unavailable();
    co_await self->sendPoint(std::move(context), std::move(point), std::move(clientId));
}

}  // namespace

ChatStructuredMessages::ChatStructuredMessages(Host host, QObject* parent) : QObject(parent), _host(std::move(host)) {}

// The controller is a QPointer, so it reads as null once the object behind it is destroyed, and
// the host is then not asked. A host without isCurrent makes each context stale, which blocks
// create() and the sends alike.
bool ChatStructuredMessages::current(const ChatStructuredContext& context) const {
    return context.controller && _host.isCurrent && _host.isCurrent(context);
}

bool ChatStructuredMessages::offers(ChatAttachmentAction action) const {
    switch (action) {
    case ChatAttachmentAction::poll:
        return bool(_host.openPollEditor);
    case ChatAttachmentAction::contact:
        return bool(_host.openContactShare);
    case ChatAttachmentAction::location:
        return bool(_host.openLocationEditor);
    }
    return false;
}

QCoro::Task<void> ChatStructuredMessages::create(ChatAttachmentAction action) {
    // These exits come before the mark is raised and the focus released, so a refused call leaves
    // the host's state as it was.
    if (!offers(action)) co_return;
    if (_host.uploading && _host.uploading()) co_return;
    // Without a capture callback the context has a null controller, so the next test ends the
    // call.
    const ChatStructuredContext context = _host.capture ? _host.capture() : ChatStructuredContext{};
    if (!current(context)) co_return;
    if (_host.routeIsCurrent && !_host.routeIsCurrent()) co_return;

    if (_host.releaseComposerFocus) _host.releaseComposerFocus();
    // Raised before the first co_await: once control returns to the event loop, another create()
    // finds the mark set and leaves.
    if (_host.setUploading) _host.setUploading(true);
    Self self(this);
    // An exception that escaped here would skip the line that lowers the mark, and later calls to
    // create() would find it still raised.
    try {
        switch (action) {
        case ChatAttachmentAction::poll:
            co_await runPollEditor(self, context);
            break;
        case ChatAttachmentAction::contact:
            co_await runContactShare(self, context);
            break;
        case ChatAttachmentAction::location:
            co_await runLocationEditor(self, context);
            break;
        }
    } catch (...) {
        // A page that failed to open or close ends the same way as one that was left.
    }
    if (self && self->_host.setUploading) self->_host.setUploading(false);
}

QCoro::Task<void> ChatStructuredMessages::runPollEditor(Self self, ChatStructuredContext context) {
    // The closure copies the context into each call instead of moving it out, so the page can
    // submit again after a failure with the same context.
    PollEditorSubmit submit = [self, context](QString question, QStringList options, QString clientId) {
        return submitPollFor(self, context, std::move(question), std::move(options), std::move(clientId));
    };
    co_await self->_host.openPollEditor(std::move(submit));
}

QCoro::Task<void> ChatStructuredMessages::runContactShare(Self self, ChatStructuredContext context) {
    ChatContactShareInput input;
    input.conversation = self->_host.conversation ? self->_host.conversation() : Conversation{};
    input.isCurrent = [self, context] { return self && self->current(context); };
    // The wait lasts as long as the page is open, so the object and the context are both tested
    // again before the chat is scrolled.
    const bool shared = co_await self->_host.openContactShare(std::move(input));
    if (shared && self && self->current(context) && self->_host.scrollToLatest) self->_host.scrollToLatest(true);
}

QCoro::Task<void> ChatStructuredMessages::runLocationEditor(Self self, ChatStructuredContext context) {
    ChatLocationEditorInput input;
    const Conversation conversation = self->_host.conversation ? self->_host.conversation() : Conversation{};
    input.conversationTitle = conversation.title;
    input.conversationId = context.conversationId;
    input.isCurrent = [self, context] { return self && self->current(context); };
    input.sendPoint = [self, context](ChatMapPoint point, QString clientId) {
        return sendPointFor(self, context, std::move(point), std::move(clientId));
    };
    // A live share arriving after this object is gone is dropped quietly, unlike the sends, which
    // throw.
    input.liveShare = [self, context](ChatMessage message) {
        if (self) self->liveShare(context, message);
    };
    co_await self->_host.openLocationEditor(std::move(input));
}

QCoro::Task<void> ChatStructuredMessages::submitPoll(ChatStructuredContext context, QString question,
                                                     QStringList options, QString clientId) {
    if (!current(context) || !_host.createPoll) unavailable();
    Self self(this);
    // The host takes the options before the question, the reverse of this method's own order.
    co_await _host.createPoll(context.controller.data(), std::move(clientId), std::move(options), std::move(question));
    if (self && self->_host.scrollToLatest) self->_host.scrollToLatest(true);
}

QCoro::Task<void> ChatStructuredMessages::sendPoint(ChatStructuredContext context, ChatMapPoint point, QString clientId) {
    if (!current(context)) unavailable();
    Self self(this);
    const QString content = point.content();
    // The route is chosen once per call. With the history in use, an outbox that is not ready
    // makes the send fail; it does not fall back to the direct route.
    if (_host.historyInUse && _host.historyInUse()) {
        if (!_host.outboxReady || !_host.outboxReady() || !_host.enqueue) {
            throw async::StateError(structured_texts::historyUnavailable);
        }
        // The outbox makes its own client id; the editor's is only for the direct send below.
        co_await _host.enqueue(context.conversationId, content);
    } else {
        QObject* controller = context.controller.data();
        const std::optional<QString> sender = _host.controllerUserId ? _host.controllerUserId(controller) : std::nullopt;
        // A controller without a user id is refused before anything is sent, because the direct
        // send needs the sender.
        if (!_host.sendDirect || !sender) throw async::StateError(structured_texts::sendPending);
        const bool accepted = co_await _host.sendDirect(controller, std::move(clientId), content, *sender);
        // A false answer becomes an exception, so the caller meets one kind of failure and the
        // scroll below is skipped.
        if (!accepted) throw async::StateError(structured_texts::sendPending);
    }
    if (self && self->_host.scrollToLatest) self->_host.scrollToLatest(true);
}

void ChatStructuredMessages::liveShare(const ChatStructuredContext& context, const ChatMessage& message) {
    if (!current(context) || !_host.received) return;
    _host.received(context.controller.data(), message);
    if (_host.scrollToLatest) _host.scrollToLatest(true);
}

}  // namespace trivalo::conversations
