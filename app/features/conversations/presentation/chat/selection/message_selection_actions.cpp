/*
 * Copies or forwards the selected messages, reaching the rest of the page through the callbacks in
 * _src, each of which is tested before it is called. A forward records a Context, waits for the
 * destination sheet, then sends in a loop and compares that Context with the present through
 * current before each message. sessionChanged and dispose raise _generation, which makes a running
 * forward stale. Since the object can be destroyed while a forward is suspended, the coroutine
 * holds it by QPointer and tests that after each wait.
 */
#include "features/conversations/presentation/chat/selection/message_selection_actions.h"

#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/selection/message_selection_rules.h"

#include <QScopeGuard>

#include <exception>

namespace trivalo::conversations {

MessageSelectionActions::MessageSelectionActions(Sources sources, QObject* parent)
    : QObject(parent), _src(std::move(sources)), _destinations(std::make_unique<ForwardDestinationsModel>()) {}

MessageSelectionActions::~MessageSelectionActions() { dispose(); }

void MessageSelectionActions::sessionChanged() {
    // Raised before the sheet is dismissed, so a forward that resumes on the dismissal already
    // finds itself stale. Unlike dispose, this leaves the object usable for a later forward.
    ++_generation;
    if (_destinations->open()) _destinations->dismiss();
}

void MessageSelectionActions::dispose() {
    if (_disposed) return;
    // Set before the dismissal for the same reason, and it makes a second call, such as the one
    // from the destructor, do nothing.
    _disposed = true;
    ++_generation;
    if (_destinations->open()) _destinations->dismiss();
}

// The controller is held by QPointer, so one destroyed meanwhile reads as null and the context is
// stale even if the page has no controller now. Two absent identities compare equal, so a missing
// session alone does not stop a forward.
bool MessageSelectionActions::current(const Context& context) const {
    if (_disposed || context.generation != _generation) return false;
    QObject* controller = _src.controller ? _src.controller() : nullptr;
    if (!context.controller || controller != context.controller.data()) return false;
    const std::optional<auth::AuthenticatedSessionIdentity> identity =
        _src.sessionIdentity ? _src.sessionIdentity() : std::nullopt;
    const config::AppEnvironment environment = _src.environment ? _src.environment() : config::AppEnvironment{};
    return identity == context.identity && environment == context.environment;
}

// Selection mode ends even when nothing was selected, but the clipboard is then left untouched.
void MessageSelectionActions::copySelectedMessages() {
    if (_disposed) return;
    const QList<ChatMessage> selected = _src.selectedMessages ? _src.selectedMessages() : QList<ChatMessage>{};
    if (!selected.isEmpty() && _src.setClipboardText) {
        _src.setClipboardText(selectionCopyText(selected, _src.localCopyText));
    }
    if (_src.cancelSelection) _src.cancelSelection();
}

QCoro::Task<void> MessageSelectionActions::chooseForwardDestinations() {
    if (_disposed || _forwarding) co_return;
    Self self(this);
    // Set before the first suspension, so a second call made while the sheet is open returns at
    // once.
    _forwarding = true;
    // Frees the flag on every way out, an exception included. It goes through the guarded pointer
    // because the object may be gone by then.
    const auto freed = qScopeGuard([self] {
        if (self) self->_forwarding = false;
    });
    co_await run(self);
}

// Static and given the pointer by value, so the coroutine frame does not rely on this after a
// wait.
QCoro::Task<void> MessageSelectionActions::run(Self self) {
    Context context;
    context.controller = self->_src.controller ? self->_src.controller() : nullptr;
    context.identity = self->_src.sessionIdentity ? self->_src.sessionIdentity() : std::nullopt;
    context.environment = self->_src.environment ? self->_src.environment() : config::AppEnvironment{};
    context.generation = self->_generation;

    // Only identities are kept; the messages are looked up again before each send because they can
    // change while the sheet is open or another send is running.
    QStringList items;
    for (const ChatMessage& message : self->_src.selectedMessages ? self->_src.selectedMessages() : QList<ChatMessage>{}) {
        if (self->_src.forwardable && self->_src.forwardable(message)) items.append(inChatSearchIdentity(message));
    }
    // With nothing to forward no sheet is shown, and the selection simply ends.
    if (items.isEmpty()) {
        if (self->_src.cancelSelection) self->_src.cancelSelection();
        co_return;
    }
    // The open conversation is fixed for the whole run, while offeredNow reads the list afresh at
    // each call. The lambda uses self unchecked, so it may be called only after self was tested.
    const Conversation open = self->_src.openConversation ? self->_src.openConversation() : Conversation{};
    const auto offeredNow = [&self, &open] {
        return offeredForwardDestinations(
            self->_src.listedConversations ? self->_src.listedConversations() : QList<Conversation>{}, open);
    };

    async::Future<std::optional<QStringList>> asked = self->_destinations->ask(offeredNow());
    const std::optional<QStringList> chosen = co_await asked;
    // self is tested first, since the object may have died during the wait. Leaving here keeps the
    // selection, so a cancelled sheet returns the user to the same selected messages.
    if (!self || !self->current(context) || !chosen || chosen->isEmpty()) co_return;

    const bool apiMode = self->_src.apiMode && self->_src.apiMode();
    bool failed = false;
    // Destinations D1, D2 with messages m1, m2 go out as D1 m1, D1 m2, D2 m1, D2 m2.
    for (const QString& destinationId : *chosen) {
        for (const QString& item : items) {
            if (!self || !self->current(context)) co_return;
            std::optional<ChatMessage> message;
            for (const ChatMessage& m : self->_src.selectedMessages ? self->_src.selectedMessages() : QList<ChatMessage>{}) {
                if (inChatSearchIdentity(m) == item && self->_src.forwardable && self->_src.forwardable(m)) {
                    message = m;
                    break;
                }
            }
            // A message that left the selection or is no longer forwardable is passed over without
            // counting as a failure; the cases below do count.
            if (!message) continue;
            if (!apiMode || !isServerMessageId(message->id())) {
                failed = true;
                continue;
            }
            // The list is read again for every message: a conversation that left it meanwhile
            // counts as failed rather than sending into the open chat.
            const std::optional<Conversation> destination = forwardDestination(destinationId, open, offeredNow());
            // For the open conversation the recorded controller is used, which current has just
            // found equal to the page's own.
            QObject* controller = !destination                 ? nullptr
                                  : destination->id == open.id ? context.controller.data()
                                  : self->_src.controllerFor   ? self->_src.controllerFor(*destination)
                                                               : nullptr;
            if (!controller || !self->_src.sendForwarded) {
                failed = true;
                continue;
            }
            QStringList attachmentIds;
            for (const Attachment& attachment : message->attachments()) attachmentIds.append(attachment.id);
            // Asked for anew for each message and destination, so sends do not share one.
            const QString clientId = self->_src.newClientId ? self->_src.newClientId() : QString();
            bool sent = false;
            try {
                auto sending = self->_src.sendForwarded(controller, std::move(attachmentIds), clientId,
                                                        message->content(), MessageForwardReference{message->id()});
                sent = co_await sending;
            } catch (const std::exception&) {
                sent = false;
            }
            if (!sent) failed = true;
        }
    }
    // The last send was a wait too, so the object is tested once more. The selection ends even
    // after failures, and however many there were, one notice is shown.
    if (!self || !self->current(context)) co_return;
    if (self->_src.cancelSelection) self->_src.cancelSelection();
    if (failed && self->_src.showNotice) {
        self->_src.showNotice(localization::translate(message_selection_texts::forwardFailed));
    }
}

}  // namespace trivalo::conversations
