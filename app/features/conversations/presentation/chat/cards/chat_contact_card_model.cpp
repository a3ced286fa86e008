/*
 * Shows the person named in a chat message and runs the card's call, message and view actions. The
 * setters and the cards object's changed signal lead to update(), which takes a snapshot of
 * message and session, swaps the held preview and publishes; the getters build on these. Call and
 * message go through begin(), a coroutine and finish(), and ask stillCurrent() before acting on an
 * awaited answer, so one that belongs to an older card or session is dropped. View has its own
 * path and does not mark the model busy.
 */
#include "features/conversations/presentation/chat/cards/chat_contact_card_model.h"

#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/cards/contact_card_texts.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(contactCardLog, "trivalo.chat.contact_card")

namespace trivalo::conversations {

namespace {

QString tr(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// The conversation a card's "Mensagem" must land in: the direct one of the user and the card's
// person, and nobody else.
bool expectedDirect(const Conversation& conversation, const QString& userId, const QString& contactId) {
    // Two members and both ids leave room for nobody else: u1 and c7 pass for user u1 and contact
    // c7, while u1 and c9, or a third member, fail. This relies on the two ids being different,
    // which begin() ensures by refusing the user's own card.
    if (conversation.isGroup() || conversation.isSelf || conversation.members.size() != 2) return false;
    const auto has = [&conversation](const QString& id) {
        return std::any_of(conversation.members.cbegin(), conversation.members.cend(),
                           [&id](const Contact& member) { return member.id == id; });
    };
    return has(userId) && has(contactId);
}

}  // namespace

ChatContactCardModel::ChatContactCardModel(QObject* parent) : QObject(parent) { _changes.start(); }

// A key acquired in update() is released once: here, in setCards() or by a later update().
ChatContactCardModel::~ChatContactCardModel() {
    if (_held && _cards) _cards->releasePreview(*_held);
}

void ChatContactCardModel::setCards(ChatContactCards* cards) {
    if (_cards == cards) return;
    // The held key was acquired from the old cards object, so it is released there before the
    // pointer changes. Clearing it makes update() acquire afresh from the new object.
    if (_held && _cards) _cards->releasePreview(*_held);
    _held.reset();
    QObject::disconnect(_cardsConnection);
    _cards = cards;
    if (cards) _cardsConnection = connect(cards, &ChatContactCards::changed, this, [this] { update(); });
    emit cardsChanged();
    update();
}

void ChatContactCardModel::setIdentity(const QString& identity) {
    if (_identity == identity) return;
    _identity = identity;
    emit identityChanged();
    update();
}

void ChatContactCardModel::setInteractive(bool interactive) {
    if (_interactive == interactive) return;
    _interactive = interactive;
    emit interactiveChanged();
    update();
}

void ChatContactCardModel::setReadOnly(bool readOnly) {
    if (_readOnly == readOnly) return;
    _readOnly = readOnly;
    emit readOnlyChanged();
    update();
}

void ChatContactCardModel::setAvailableWidth(double width) {
    if (_availableWidth == width) return;
    _availableWidth = width;
    emit availableWidthChanged();
    update();
}

void ChatContactCardModel::setTextScale(double scale) {
    if (_textScale == scale) return;
    _textScale = scale;
    emit textScaleChanged();
    update();
}

std::optional<ChatMessage> ChatContactCardModel::message() const {
    // A message returned from here has a contact card, so callers read contactCard() without
    // testing it. An unset source function, an empty identity or a message of another kind gives
    // no result.
    if (!_cards || !_cards->sources().message || _identity.isEmpty()) return std::nullopt;
    std::optional<ChatMessage> found = _cards->sources().message(_identity);
    if (!found || !found->contactCard()) return std::nullopt;
    return found;
}

std::optional<auth::AuthenticatedSessionIdentity> ChatContactCardModel::sessionIdentity() const {
    if (!_cards || !_cards->sources().identity) return std::nullopt;
    return _cards->sources().identity();
}

void ChatContactCardModel::update() {
    // Both snapshots must be taken before the test below, because canAct() and isSelf() read them
    // and not the sources.
    _shown = message();
    _seen = sessionIdentity();
    // The preview is read only while the card could use it.
    std::optional<SharedContactKey> wanted;
    if (_cards && _shown && _interactive && canAct() && !isSelf() && _cards->sources().useApiServices &&
        _cards->sources().useApiServices()) {
        wanted = SharedContactKey{_shown->id(), _shown->contactCard()->userId};
    }
    if (wanted != _held) {
        // wanted is set only when _cards is, so acquiring needs no further test. When the card
        // turns read-only, wanted is empty: the old key is released and nothing new is acquired.
        if (wanted) _cards->acquirePreview(*wanted);
        if (_held && _cards) _cards->releasePreview(*_held);
        _held = wanted;
    }
    // Published even when the key stayed the same, since the message, the session or the preview's
    // content may have changed.
    _changes.publish();
}

std::optional<SharedContactPreview> ChatContactCardModel::preview() const {
    if (!_held || !_cards) return std::nullopt;
    return _cards->preview(*_held);
}

bool ChatContactCardModel::rendered() const {
    if (!_shown) return false;
    // With nobody signed in, a card is drawn only when it is read-only.
    return _seen.has_value() || _readOnly;
}

QString ChatContactCardModel::shownName() const {
    const std::optional<SharedContactPreview> shown = preview();
    // The name from the preview wins over the one in the message, which stands in until a preview
    // with a card has arrived.
    if (shown && shown->card) return shown->card->name;
    return _shown ? _shown->contactCard()->name : QString();
}

QString ChatContactCardModel::phone() const {
    const std::optional<SharedContactPreview> shown = preview();
    return shown && shown->card && shown->card->phone ? *shown->card->phone : QString();
}

QString ChatContactCardModel::avatarUrl() const {
    const std::optional<SharedContactPreview> shown = preview();
    return shown && shown->card && shown->card->avatarUrl ? *shown->card->avatarUrl : QString();
}

bool ChatContactCardModel::isSelf() const {
    return _seen && _shown && _shown->contactCard()->userId == _seen->userId;
}

// Uses the session seen by the last update(). begin() and stillCurrent() ask the source again
// before anything is done.
bool ChatContactCardModel::canAct() const { return !_readOnly && _seen.has_value(); }

bool ChatContactCardModel::unavailable() const {
    const std::optional<SharedContactPreview> shown = preview();
    return shown && shown->unavailable();
}

QString ChatContactCardModel::linkText() const {
    return tr(canAct() ? contact_card_texts::viewContact : contact_card_texts::sharedContact);
}

bool ChatContactCardModel::saved() const {
    const std::optional<SharedContactPreview> shown = preview();
    return shown && shown->card && shown->card->saved;
}

QString ChatContactCardModel::saveButtonText() const {
    return tr(saved() ? contact_card_texts::viewSavedContact : contact_card_texts::addToContacts);
}

QString ChatContactCardModel::callText() const { return tr(contact_card_texts::call); }
QString ChatContactCardModel::messageText() const { return tr(contact_card_texts::message); }

// Reads message and identity from the sources again, because the snapshots may lag behind. A run
// started for message m1 stops counting once the card shows m2, even if both name the same person.
// With no routeIsCurrent set, the route counts as current.
bool ChatContactCardModel::stillCurrent(const Started& started) const {
    if (!_cards || !_interactive || _readOnly) return false;
    const std::optional<ChatMessage> shown = message();
    if (!shown || shown->id() != started.messageId || shown->contactCard()->userId != started.userId) return false;
    if (sessionIdentity() != started.identity) return false;
    const auto& onTop = _cards->sources().routeIsCurrent;
    return !onTop || onTop();
}

// An empty result means nothing was changed. A returned value means _busy is set, so the run that
// receives it must reach finish() on every path where the model still exists. The values are
// copies, so the run keeps its target if the card is given another message.
std::optional<ChatContactCardModel::Started> ChatContactCardModel::begin() {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = sessionIdentity();
    const std::optional<ChatMessage> shown = message();
    if (!enabled() || !identity || !shown || shown->contactCard()->userId == identity->userId) return std::nullopt;
    Started started{shown->id(), shown->conversationId(), shown->contactCard()->userId, shown->contactCard()->name,
                    *identity};
    // The question names whom the server says the card is, not whatever name the sender wrote.
    if (const std::optional<SharedContactPreview> read = preview(); read && read->card) started.name = read->card->name;
    _busy = true;
    _changes.publish();
    return started;
}

// Does nothing when the card or session has moved on. Passing that test also proves _cards is set,
// so it is used below without another check.
void ChatContactCardModel::failed(const Started& started, const char* notice) {
    if (!stillCurrent(started)) return;
    _cards->invalidatePreview(SharedContactKey{started.messageId, started.userId});
    if (_cards->sources().showNotice) _cards->sources().showNotice(tr(notice));
}

void ChatContactCardModel::finish() {
    _busy = false;
    _changes.publish();
}

void ChatContactCardModel::call() {
    // Self is tested again after each await in the run, because the model can be destroyed while
    // one is pending.
    if (std::optional<Started> started = begin()) async::toFuture(runCall(Self(this), std::move(*started)));
}

void ChatContactCardModel::openChat() {
    if (std::optional<Started> started = begin()) async::toFuture(runMessage(Self(this), std::move(*started)));
}

QCoro::Task<void> ChatContactCardModel::runCall(Self self, Started started) {
    QPointer<ChatContactCards> cards = self->_cards;
    QCoro::Task<bool> asking = cards->askCall(started.name);
    const bool yes = co_await std::move(asking);
    if (!self) co_return;
    // A declined question is not a failure: the busy mark is cleared and no notice is shown.
    if (!yes || !self->stillCurrent(started)) {
        self->finish();
        co_return;
    }
    bool failure = false;
    try {
        const ChatContactCardSources& src = self->_cards->sources();
        // This is caught below in the same method, so the user sees the callFailed notice and not
        // this text.
        if (!src.sharedContact) throw async::StateError(tr(contact_card_texts::callUnavailable));
        // Whether the card still leads to its person; what it says is not used.
        QCoro::Task<contacts::SharedContactCard> reading = src.sharedContact(started.messageId, started.userId, false);
        co_await std::move(reading);
        if (!self || !self->stillCurrent(started)) {
            if (self) self->finish();
            co_return;
        }
        // The sources are fetched again and not kept across the await, since the model may have
        // been given another cards object meanwhile.
        const ChatContactCardSources& now = self->_cards->sources();
        // The order matters: both functions may be unset, and canStartVoiceCall is called only
        // after its presence is known.
        if (!now.canStartVoiceCall || !now.startVoiceCall || !now.canStartVoiceCall()) {
            throw async::StateError(tr(contact_card_texts::callUnavailable));
        }
        QCoro::Task<void> starting = now.startVoiceCall(started.userId);
        co_await std::move(starting);
    } catch (const std::exception& error) {
        qCInfo(contactCardLog) << "call from a contact card not started:" << error.what();
        failure = true;
    } catch (...) {
        failure = true;
    }
    if (!self) co_return;
    // failed() may drop its notice when the card has moved on, but finish() follows in either
    // case, so the card does not stay busy.
    if (failure) self->failed(started, contact_card_texts::callFailed);
    self->finish();
}

// Unlike a call, this asks no question first. A QCoro task starts at once, so up to the first
// await self and _cards are as begin() left them.
QCoro::Task<void> ChatContactCardModel::runMessage(Self self, Started started) {
    bool failure = false;
    try {
        const ChatContactCardSources& src = self->_cards->sources();
        if (!src.openSharedChat) throw async::StateError(tr(contact_card_texts::invalidConversation));
        QCoro::Task<Conversation> opening = src.openSharedChat(started.messageId, started.userId);
        const Conversation conversation = co_await std::move(opening);
        if (!self || !self->stillCurrent(started)) {
            if (self) self->finish();
            co_return;
        }
        // Checked before anything is opened: a group, or a chat with another person, ends in the
        // openFailed notice.
        if (!expectedDirect(conversation, started.identity.userId, started.userId)) {
            throw async::StateError(tr(contact_card_texts::invalidConversation));
        }
        const ChatContactCardSources& now = self->_cards->sources();
        // When the card sits in the direct chat with its own person, both ids are equal, say c1.
        // The user gets a notice and openChat is not called.
        if (conversation.id == started.conversationId) {
            if (now.showNotice) now.showNotice(tr(contact_card_texts::alreadyHere));
        } else {
            if (!now.openChat) throw async::StateError(tr(contact_card_texts::invalidConversation));
            QCoro::Task<void> shown = now.openChat(conversation);
            co_await std::move(shown);
        }
    } catch (const std::exception& error) {
        qCInfo(contactCardLog) << "chat from a contact card not opened:" << error.what();
        failure = true;
    } catch (...) {
        failure = true;
    }
    if (!self) co_return;
    if (failure) self->failed(started, contact_card_texts::openFailed);
    self->finish();
}

// begin() is not used here: viewing is open to the user's own card as well and leaves _busy alone.
void ChatContactCardModel::view() {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = sessionIdentity();
    const std::optional<ChatMessage> shown = message();
    if (!enabled() || !identity || !shown) return;
    async::toFuture(runView(Self(this), *shown, *identity));
}

QCoro::Task<void> ChatContactCardModel::runView(Self self, ChatMessage message,
                                                auth::AuthenticatedSessionIdentity identity) {
    QPointer<ChatContactCards> cards = self->_cards;
    QCoro::Task<void> shown = cards->openSheet(message, identity);
    co_await std::move(shown);
    // The sheet may have saved the person: the card reads again to show it.
    if (!self || !self->_cards || self->sessionIdentity() != identity) co_return;
    // The key comes from the message the sheet was opened for, as the card may show another one by
    // now. If the session changed meanwhile, the run has already ended above.
    self->_cards->invalidatePreview(SharedContactKey{message.id(), message.contactCard()->userId});
}

}  // namespace trivalo::conversations
