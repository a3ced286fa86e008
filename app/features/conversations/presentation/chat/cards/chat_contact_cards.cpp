/*
 * Keeps the state that the contact cards of a chat share: counted previews, one pending call
 * question and one open sheet. A card acquires a preview by key, the read runs in the background,
 * and `changed` tells the cards to look again. The question and the sheet each pair visible state
 * with a completer, so the coroutine that opened them waits until they are answered, closed,
 * replaced or destroyed with this object.
 */
#include "features/conversations/presentation/chat/cards/chat_contact_cards.h"

#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "features/conversations/presentation/chat/cards/contact_card_texts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(contactCardsLog, "trivalo.chat.contact_cards")

namespace trivalo::conversations {

ChatContactCards::ChatContactCards(ChatContactCardSources sources, QObject* parent)
    : QObject(parent), _src(std::move(sources)) {
    _changes.start();
}

ChatContactCards::~ChatContactCards() {
    // Whoever waits for a question or the sheet must not wait for ones that are gone.
    if (_callAnswer && !_callAnswer->isCompleted()) _callAnswer->complete(false);
    if (_sheetClosed && !_sheetClosed->isCompleted()) _sheetClosed->complete();
}

void ChatContactCards::refresh() {
    // A preview read for another session is not this session's: read it again. With nobody
    // signed in the cards let their previews go on the `changed` below.
    const std::optional<auth::AuthenticatedSessionIdentity> identity = _src.identity ? _src.identity() : std::nullopt;
    for (auto& [key, entry] : _previews) {
        // A read started with nobody signed in has no identity, so it also differs from the first
        // session that appears and is repeated. Entries of the same session are left alone, so a
        // page build costs no request.
        if (identity && entry.identity != identity) startRead(key, entry);
    }
    // The sheet puts off its own closing to a later frame, so it is not released in the middle of
    // this call.
    if (_sheet) _sheet->refresh();
    _changes.publish();
    emit changed();
}

void ChatContactCards::acquirePreview(const SharedContactKey& key) {
    Entry& entry = _previews[key];
    // Two cards with the same key take the count from 0 to 1 to 2, and only the first step starts
    // a read.
    if (entry.holders++ == 0) startRead(key, entry);
}

void ChatContactCards::releasePreview(const SharedContactKey& key) {
    auto found = _previews.find(key);
    if (found == _previews.end()) return;
    // The last card that showed it lets it go; a read still out lands nowhere.
    if (--found->second.holders <= 0) _previews.erase(found);
}

void ChatContactCards::invalidatePreview(const SharedContactKey& key) {
    auto found = _previews.find(key);
    if (found == _previews.end()) return;
    // The holders stay as they are; only the read is replaced, and the older answer no longer
    // matches the entry's generation.
    startRead(key, found->second);
    emit changed();
}

std::optional<SharedContactPreview> ChatContactCards::preview(const SharedContactKey& key) const {
    auto found = _previews.find(key);
    if (found == _previews.end()) return std::nullopt;
    return found->second.preview;
}

void ChatContactCards::startRead(const SharedContactKey& key, Entry& entry) {
    // The counter is shared by all entries and never restarts. If a key is released during read 4
    // and acquired again as read 5, the late answer of 4 finds an entry but not its number, and is
    // dropped.
    entry.generation = ++_nextGeneration;
    entry.identity = _src.identity ? _src.identity() : std::nullopt;
    // Back to loading at once, so a contact read for an earlier session is not shown while the new
    // read is out.
    entry.preview = SharedContactPreview{};
    async::toFuture(read(QPointer(this), key, entry.generation));
}

QCoro::Task<void> ChatContactCards::read(QPointer<ChatContactCards> self, SharedContactKey key,
                                         std::uint64_t generation) {
    SharedContactPreview result;
    try {
        if (!self->_src.sharedContact) throw network::ApiException(network::ApiErrorKind::network, QString());
        QCoro::Task<contacts::SharedContactCard> reading = self->_src.sharedContact(key.messageId, key.userId, false);
        result.card = co_await std::move(reading);
        result.kind = SharedContactPreview::Kind::value;
    } catch (const network::ApiException& failure) {
        result.kind = SharedContactPreview::Kind::failed;
        // The status decides `unavailable()`: a 404 marks the person as out of reach, while a 500
        // is just a failed read.
        result.status = failure.statusCode();
    } catch (const std::exception& failure) {
        qCInfo(contactCardsLog) << "contact card preview not read:" << failure.what();
        result.kind = SharedContactPreview::Kind::failed;
    } catch (...) {
        result.kind = SharedContactPreview::Kind::failed;
    }
    // The object may have been destroyed during the await, so `self` is checked before the map is
    // touched.
    if (!self) co_return;
    auto found = self->_previews.find(key);
    // Released, or invalidated since: a newer read answers.
    if (found == self->_previews.end() || found->second.generation != generation) co_return;
    found->second.preview = std::move(result);
    emit self->changed();
}

QCoro::Task<bool> ChatContactCards::askCall(QString name) {
    if (_callAnswer) answerCall(false);
    async::Completer<bool> answer;
    _callAnswer = answer;
    _callQuestion = localization::UiLanguage::instance().english()
                        ? QStringLiteral("Call %1?").arg(name)
                        : QStringLiteral("Ligar para %1?").arg(name);
    _changes.publish();
    // The local completer keeps the result reachable after answerCall() empties the member. Use no
    // members after this await: the destructor also completes the answer, and the object may be
    // gone by then.
    const bool call = co_await answer.future();
    co_return call;
}

void ChatContactCards::answerCall(bool call) {
    std::optional<async::Completer<bool>> answer = std::move(_callAnswer);
    // Moving from an optional leaves it engaged, so without this reset `callQuestionOpen()` would
    // stay true.
    _callAnswer.reset();
    _callQuestion.clear();
    _changes.publish();
    // Completed last, so a waiter that goes on to ask another question finds this one already
    // cleared.
    if (answer && !answer->isCompleted()) answer->complete(call);
}

QString ChatContactCards::callText() const {
    return localization::translate(QString::fromUtf8(contact_card_texts::call));
}

QString ChatContactCards::cancelText() const {
    return localization::translate(QString::fromUtf8(contact_card_texts::cancel));
}

QCoro::Task<void> ChatContactCards::openSheet(ChatMessage message, auth::AuthenticatedSessionIdentity identity) {
    closeSheet();
    SharedContactSheetModel::Sources sources{_src.identity, _src.sharedContact, _src.frequentContactsChanged};
    _sheet = std::make_unique<SharedContactSheetModel>(std::move(message), std::move(identity), std::move(sources));
    async::Completer<void> closed;
    _sheetClosed = closed;
    QObject::connect(_sheet.get(), &SharedContactSheetModel::closeRequested, this, [this] { closeSheet(); });
    _changes.publish();
    co_await closed.future();
}

void ChatContactCards::closeSheet() {
    // Makes a second close harmless, and lets openSheet() call this when no sheet is open.
    if (!_sheet) return;
    // The view may still read the sheet while it goes: delete it on the loop.
    _sheet.release()->deleteLater();
    _changes.publish();
    std::optional<async::Completer<void>> closed = std::move(_sheetClosed);
    _sheetClosed.reset();
    if (closed && !closed->isCompleted()) closed->complete();
}

}  // namespace trivalo::conversations
