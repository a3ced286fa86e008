/*
 * Decides whether a message may be deleted, asks for the scope in a dialog and runs the deletion
 * through the messages controller. The coroutine captures controller, session, environment and a
 * generation number at the start, and checks them again after the dialog and after the deletion. A
 * session change or disposal raises the generation, which makes a deletion under way stale. The
 * deleting flag admits one deletion at a time and is released only by the generation that set it
 * or by a session change.
 */
#include "features/conversations/presentation/chat/actions/message_deletion.h"

#include "core/localization/ui_language.h"
#include "features/conversations/application/messages_controller.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {

namespace {

bool pendingOrFailed(const ChatMessage& message) {
    return message.localStatus() == LocalMessageStatus::pending || message.localStatus() == LocalMessageStatus::failed;
}

}  // namespace

bool canDeleteChatMessage(const ChatMessage& message, const std::optional<QList<ChatMessage>>& loaded,
                          const MessageDeletionSupport& support, bool deleting, const QDateTime& now) {
    // A message without a server-side outcome, or without an id to name it by, is refused before
    // the loaded list is searched.
    if (deleting || pendingOrFailed(message) || message.id().isEmpty()) return false;
    // No list at all means the history is not loaded, which refuses just as a list without this
    // message does.
    if (!loaded) return false;
    const bool held = std::any_of(loaded->cbegin(), loaded->cend(),
                                  [&](const ChatMessage& m) { return m.id() == message.id(); });
    if (!held) return false;
    if (!support.authenticated || !support.userId) return false;
    // Deleting for oneself has no further condition on the message; only the scope for everyone
    // depends on the message, the user and the time.
    if (support.forMe) return true;
    return support.forEveryone && canDeleteMessageForEveryone(message, support.userId, now);
}

MessageDeletionScopes offeredMessageDeletionScopes(const ChatMessage& target, const MessageDeletionSupport& support,
                                                   const QDateTime& now) {
    MessageDeletionScopes scopes;
    scopes.forMe = support.forMe;
    // Judged anew when the dialog is about to open, since the time has moved on since the row was
    // offered. Both scopes can come out false.
    scopes.forEveryone = support.forEveryone && canDeleteMessageForEveryone(target, support.userId, now);
    return scopes;
}

// ---- the dialog ------------------------------------------------------------------------------------

MessageDeletionDialogModel::MessageDeletionDialogModel(QObject* parent) : QObject(parent) { _changes.start(); }

MessageDeletionDialogModel::~MessageDeletionDialogModel() {
    // Whoever waits hears "no scope" rather than waiting forever.
    if (_pending && !_pending->isCompleted()) _pending->complete(std::nullopt);
}

async::Future<std::optional<MessageDeletionScope>> MessageDeletionDialogModel::ask(MessageDeletionScopes scopes) {
    // A question still open is answered with no scope first, so its waiter is released before the
    // completer is replaced.
    if (_pending) answer(std::nullopt);
    _scopes = scopes;
    _pending.emplace();
    // The future is taken before publishing: a listener may answer at once, which resets
    // `_pending`.
    async::Future<std::optional<MessageDeletionScope>> answered = _pending->future();
    _changes.publish();
    return answered;
}

void MessageDeletionDialogModel::chooseForMe() {
    // A scope that was not offered is ignored and the dialog stays open.
    if (_pending && _scopes.forMe) answer(MessageDeletionScope::forMe);
}

void MessageDeletionDialogModel::chooseForEveryone() {
    if (_pending && _scopes.forEveryone) answer(MessageDeletionScope::forEveryone);
}

void MessageDeletionDialogModel::dismiss() {
    if (_pending) answer(std::nullopt);
}

// Needs a pending question, which its callers check. The completer is copied and the member reset
// before completion, so code resumed by the answer finds the dialog closed and may ask again.
void MessageDeletionDialogModel::answer(std::optional<MessageDeletionScope> scope) {
    async::Completer<std::optional<MessageDeletionScope>> pending = *_pending;
    _pending.reset();
    _changes.publish();
    pending.complete(scope);
}

// ---- the deletion ----------------------------------------------------------------------------------

MessageDeletion::MessageDeletion(Sources sources, QObject* parent)
    : QObject(parent), _src(std::move(sources)), _dialog(std::make_unique<MessageDeletionDialogModel>()) {}

MessageDeletion::~MessageDeletion() { dispose(); }

QDateTime MessageDeletion::now() const {
    return (_src.clock ? *_src.clock : async::systemClock()).now();
}

bool MessageDeletion::canDeleteMessage(const ChatMessage& message) const {
    if (_disposed) return false;
    QObject* controller = _src.controller ? _src.controller() : nullptr;
    if (!controller) return false;
    const std::optional<QList<ChatMessage>> loaded =
        _src.loadedMessages ? _src.loadedMessages(controller) : std::nullopt;
    const MessageDeletionSupport support = _src.support ? _src.support(controller) : MessageDeletionSupport{};
    return canDeleteChatMessage(message, loaded, support, _deleting, now());
}

// True only while the captured generation, controller, session identity and environment are all
// still in force and the controller is authenticated. The generation also catches a change of
// session that ends with equal values.
bool MessageDeletion::current(const Context& context) const {
    if (_disposed || context.generation != _generation) return false;
    QObject* controller = _src.controller ? _src.controller() : nullptr;
    if (!context.controller || controller != context.controller.data()) return false;
    if (!_src.support || !_src.support(controller).authenticated) return false;
    const std::optional<auth::AuthenticatedSessionIdentity> identity =
        _src.sessionIdentity ? _src.sessionIdentity() : std::nullopt;
    const config::AppEnvironment environment = _src.environment ? _src.environment() : config::AppEnvironment{};
    return identity == context.identity && environment == context.environment;
}

void MessageDeletion::setDeleting(bool deleting) {
    if (_deleting == deleting) return;
    _deleting = deleting;
    if (!_disposed && _src.changed) _src.changed();
}

// Leaves the flag alone when the generation moved on. If a deletion began under generation 3 and
// the session change made it 4, the flag may by now belong to a newer deletion, which the old one
// must not unlock.
void MessageDeletion::release(const Context& context) {
    if (!_disposed && context.generation == _generation) setDeleting(false);
}

void MessageDeletion::sessionChanged() {
    // Raised before the dialog is dismissed, so a coroutine resumed by the dismissal already finds
    // its context stale.
    ++_generation;
    if (_dialog->open()) _dialog->dismiss();
    setDeleting(false);
}

void MessageDeletion::dispose() {
    if (_disposed) return;
    // Set before the dismissal, so the resumed coroutine sends no more change notices to the page.
    // A second call returns early, which lets the destructor call this after an explicit disposal.
    _disposed = true;
    ++_generation;
    if (_dialog->open()) _dialog->dismiss();
}

QCoro::Task<void> MessageDeletion::confirmDeleteMessage(ChatMessage message) {
    if (_disposed || _deleting) co_return;
    co_await run(Self(this), std::move(message));
}

QCoro::Task<void> MessageDeletion::run(Self self, ChatMessage message) {
    Context context;
    context.controller = self->_src.controller ? self->_src.controller() : nullptr;
    context.identity = self->_src.sessionIdentity ? self->_src.sessionIdentity() : std::nullopt;
    context.environment = self->_src.environment ? self->_src.environment() : config::AppEnvironment{};
    context.generation = self->_generation;
    QObject* controller = context.controller.data();
    if (!controller) co_return;

    // Choosing the message ends an edit at once, even if the dialog is then cancelled: the
    // controller dropped the edit target, so the composer must not keep the edit's text.
    const bool wasEditing = self->_src.hasEditTarget && self->_src.hasEditTarget(controller);
    // The client id is preferred, with the message id standing in when it is empty.
    const QString identity = message.clientId().isEmpty() ? message.id() : message.clientId();
    if (self->_src.startDelete) self->_src.startDelete(controller, identity);
    const std::optional<ChatMessage> target = self->_src.deleteTarget ? self->_src.deleteTarget(controller) : std::nullopt;
    // The ids are compared because the lookup above may go by client id; an empty id never counts
    // as chosen.
    const bool chosen = target && !message.id().isEmpty() && target->id() == message.id();
    if (chosen && wasEditing && self->_src.endEdit) self->_src.endEdit();
    // The controller may have picked another copy by the same client id: the dialog and the
    // deletion only ever concern the message the user chose.
    if (!chosen || !self->current(context)) co_return;

    const MessageDeletionSupport support = self->_src.support(controller);
    const MessageDeletionScopes scopes = offeredMessageDeletionScopes(*target, support, self->now());
    if (!scopes.any()) {
        // The controller already holds the target from `startDelete`, so leaving without a dialog
        // has to give it back.
        if (self->_src.cancelDelete) self->_src.cancelDelete(controller);
        co_return;
    }

    // Set before the question, so a second request is refused while the dialog is open, not just
    // while the deletion runs.
    self->setDeleting(true);
    async::Future<std::optional<MessageDeletionScope>> asked = self->_dialog->ask(scopes);
    const std::optional<MessageDeletionScope> scope = co_await asked;
    if (!self) co_return;
    if (!scope || !self->current(context)) {
        // The controller may have gone during the wait, so the captured pointer is tested again
        // instead of using the local one.
        if (context.controller && self->_src.cancelDelete) self->_src.cancelDelete(context.controller.data());
        self->release(context);
        co_return;
    }

    // Captured before the deletion starts, so it can still run after this object is gone.
    const std::function<void()> cleanup = self->_src.captureCleanup ? self->_src.captureCleanup(*target) : nullptr;
    bool deleted = false;
    std::exception_ptr failure;
    try {
        if (self->_src.deletePending) {
            auto deletion = self->_src.deletePending(controller, *scope);
            deleted = co_await deletion;
        }
    } catch (...) {
        // The exception is held rather than let out at once, so the flag is released first; it is
        // rethrown at the end to the caller.
        failure = std::current_exception();
    }
    // The star, pin, reactions and reply links stay until the server or the history confirmed:
    // a refused deletion must leave the message as it was.
    if (deleted && cleanup) cleanup();
    if (!self) {
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    // The notice is for a deletion that returned false under the same context. An exception gets
    // none here and goes to the caller instead.
    if (!failure && self->current(context)) {
        if (deleted) {
            if (self->_src.changed) self->_src.changed();
        } else if (self->_src.showNotice) {
            self->_src.showNotice(localization::translate(message_deletion_texts::failed));
        }
    }
    self->release(context);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace trivalo::conversations
