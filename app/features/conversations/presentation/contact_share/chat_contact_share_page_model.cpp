/*
 * Pairs one contact with one conversation and sends the contact there as a card: the page lists
 * contacts when its conversation is given, and conversations otherwise. Loading fills `_contacts`
 * page by page, and publish() rebuilds the rows from those contacts, the watched conversations,
 * the search text and the selection. A selection that resolves on both sides can open the review
 * dialog, which does the sending and whose answer decides whether the page finishes. Loading and
 * the dialog run as coroutines that test after their waits whether the page still exists. Once
 * current() turns false the rows are emptied and nothing more can be sent.
 */
#include "features/conversations/presentation/contact_share/chat_contact_share_page_model.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/localization/ui_language.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/contact_share/contact_share_texts.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <map>

Q_LOGGING_CATEGORY(contactShareLog, "trivalo.chat.contact_share")

namespace trivalo::conversations {

namespace {

using contacts::ShareableContact;

QString tr(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

bool english() { return localization::UiLanguage::instance().english(); }

// Keeps ASCII digits only: "(11) 9-8" gives "1198".
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    return digits;
}

// True for an empty query as well, but matches() has returned before that case can reach it.
bool phoneQuery(const QString& query) {
    return std::all_of(query.cbegin(), query.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'(' || c == u')' || c == u' ' || c == u'.' || c == u'-';
    });
}

ShareRow contactRow(const ShareableContact& contact, const std::optional<QString>& selected) {
    ShareRow row;
    row.id = contact.id;
    row.key = QStringLiteral("share-row-") + contact.id;
    row.title = contact.name;
    // The phone goes first; without one, the public name appears only if it adds something. A
    // contact saved as "Mom" with the public name "Ana" and no phone shows "Ana" below.
    if (contact.phone) {
        row.subtitle = *contact.phone;
    } else if (contact.publicName != contact.name) {
        row.subtitle = contact.publicName;
    }
    row.avatarUrl = contact.avatarUrl.value_or(QString());
    // An empty selection equals no ID, so no row is marked then.
    row.selected = selected == contact.id;
    return row;
}

}  // namespace

// ---- the review ----------------------------------------------------------------------------------

ShareContactReviewModel::ShareContactReviewModel(ShareableContact contact, QString targetTitle, SendAction send,
                                                 QString clientId, QObject* parent)
    : QObject(parent),
      _contact(std::move(contact)),
      _targetTitle(std::move(targetTitle)),
      _send(std::move(send)),
      _clientId(std::move(clientId)) {
    _changes.start();
}

ShareContactReviewModel::~ShareContactReviewModel() {
    // Whoever awaits the result gets "not sent" if the dialog goes without an answer.
    if (!_result.isCompleted()) _result.complete(false);
}

QString ShareContactReviewModel::title() const { return tr(contact_share_texts::reviewTitle); }
QString ShareContactReviewModel::cardText() const { return tr(contact_share_texts::publicNameCard); }

QString ShareContactReviewModel::targetText() const {
    return (english() ? QStringLiteral("To ") : QStringLiteral("Para ")) + _targetTitle;
}

QString ShareContactReviewModel::failureText() const {
    return _failed ? tr(contact_share_texts::sendFailed) : QString();
}

QString ShareContactReviewModel::sendText() const {
    return tr(_sending ? contact_share_texts::sending : contact_share_texts::send);
}

QString ShareContactReviewModel::cancelText() const { return tr(contact_share_texts::cancel); }

void ShareContactReviewModel::send() {
    // One attempt at a time, and none after the dialog has answered.
    if (_sending || _result.isCompleted()) return;
    _sending = true;
    // Cleared before publishing, so a retry takes the old failure text away while it runs.
    _failed = false;
    _changes.publish();
    async::toFuture(run(QPointer(this)));
}

void ShareContactReviewModel::cancel() {
    // A send under way cannot be cancelled; its outcome decides the answer.
    if (_sending || _result.isCompleted()) return;
    _result.complete(false);
}

// `self` needs no test before the first wait, because send() starts this on a living dialog and
// the task runs at once up to there. After the wait the dialog may have gone.
QCoro::Task<void> ShareContactReviewModel::run(QPointer<ShareContactReviewModel> self) {
    bool sent = false;
    try {
        // Thrown inside the try, so a missing send action ends like any failed attempt: logged,
        // with the failure text shown.
        if (!self->_send) throw async::StateError(tr(contact_share_texts::conversationUnavailable));
        // Each attempt passes the same `_clientId`, so a retry goes out under the ID of the first
        // try.
        QCoro::Task<void> sending = self->_send(self->_clientId);
        co_await std::move(sending);
        sent = true;
    } catch (const std::exception& error) {
        qCInfo(contactShareLog) << "contact card not sent:" << error.what();
    } catch (...) {
    }
    if (!self) co_return;
    if (sent) {
        // "Enviando…" stays until the dialog has gone.
        if (!self->_result.isCompleted()) self->_result.complete(true);
        co_return;
    }
    // The dialog stays open without an answer, which leaves both another attempt and cancel()
    // possible.
    self->_sending = false;
    self->_failed = true;
    self->_changes.publish();
}

// ---- the page ------------------------------------------------------------------------------------

ChatContactSharePageModel::ChatContactSharePageModel(std::optional<Conversation> conversation,
                                                     std::optional<QString> contactId, std::function<bool()> isCurrent,
                                                     Sources sources, QObject* parent)
    : QObject(parent),
      _conversation(std::move(conversation)),
      _contactId(_conversation ? std::nullopt : std::move(contactId)),
      _isCurrent(std::move(isCurrent)),
      _src(std::move(sources)) {
    std::vector<models::IdListModelOf<ShareRow>::Role> roles{
        {"rowKey", [](const ShareRow& r) { return QVariant(r.key); }},
        {"rowId", [](const ShareRow& r) { return QVariant(r.id); }},
        {"title", [](const ShareRow& r) { return QVariant(r.title); }},
        {"subtitle", [](const ShareRow& r) { return QVariant(r.subtitle); }},
        {"avatarUrl", [](const ShareRow& r) { return QVariant(r.avatarUrl); }},
        {"group", [](const ShareRow& r) { return QVariant(r.group); }},
        {"selected", [](const ShareRow& r) { return QVariant(r.selected); }},
    };
    // Rows are told apart by their key. The list must exist before load(), which publishes into it
    // at once.
    _rows = std::make_unique<models::IdListModelOf<ShareRow>>([](const ShareRow& r) { return r.key; },
                                                             std::move(roles));
    _changes.start();
    load();
}

ChatContactSharePageModel::~ChatContactSharePageModel() = default;

// A missing callback counts as "no", so both must be supplied for the page to show anything.
bool ChatContactSharePageModel::current() const {
    return _src.directoryCurrent && _src.directoryCurrent() && _isCurrent && _isCurrent();
}

void ChatContactSharePageModel::refresh() { publish(); }

void ChatContactSharePageModel::publish() {
    // The rows are replaced before the change is announced, because emptyText() reads them.
    _rows->setItems(current() ? buildRows() : std::vector<ShareRow>{});
    _changes.publish();
}

models::IdListModel* ChatContactSharePageModel::rows() const { return _rows.get(); }
const std::vector<ShareRow>& ChatContactSharePageModel::rowItems() const { return _rows->items(); }
QList<ShareableContact> ChatContactSharePageModel::loadedContacts() const { return _contacts; }

// ---- loading ----

void ChatContactSharePageModel::load() {
    // Set before the coroutine starts, as it may run some way, or fail, before load() returns.
    _loading = true;
    _loadFailed = false;
    publish();
    // Each run gets the next generation. A run that finds a different number after a wait stops
    // without touching the page.
    async::toFuture(runLoad(Self(this), ++_loadGeneration));
}

// `_nextCursor` and the contacts read so far are kept, so a retry after a failure on the third
// page asks for the third page again. The new run starts with an empty record of cursors, so that
// one does not count as repeated.
void ChatContactSharePageModel::retryLoad() {
    if (_loading) return;
    load();
}

QCoro::Task<void> ChatContactSharePageModel::runLoad(Self self, std::uint64_t generation) {
    // Each run keeps its own record of the cursors it asked for: a server that hands one out twice
    // would otherwise keep the page loading for ever.
    QSet<QString> requested;
    bool askedFirst = false;
    bool failed = false;
    try {
        while (true) {
            const std::optional<QString> cursor = self->_nextCursor;
            // The first page has no cursor and is recorded apart. If the pages hand out "a", "b"
            // and "a" again, the second "a" is found in the record and the load fails instead of
            // going round.
            const bool repeated = cursor ? requested.contains(*cursor) : askedFirst;
            if (repeated) throw formatting::FormatException(QString::fromUtf8(contact_share_texts::invalidPaging));
            if (cursor) {
                requested.insert(*cursor);
            } else {
                askedFirst = true;
            }
            if (!self->_src.listShareable) throw async::StateError(tr(contact_share_texts::conversationUnavailable));
            QCoro::Task<contacts::ShareablePage> reading = self->_src.listShareable(cursor);
            contacts::ShareablePage page = co_await std::move(reading);
            // The wait may have outlived the page or the run, so both are tested before a member
            // is touched.
            if (!self || self->_loadGeneration != generation) co_return;
            // The page just read is discarded once the session is no longer current; the end of
            // the run still clears the progress.
            if (!self->current()) break;
            for (ShareableContact& contact : page.items) {
                // Merged by ID: a contact that comes twice, in two pages or in a later run, is
                // updated in its place and does not become a second row.
                const auto at = std::find_if(self->_contacts.begin(), self->_contacts.end(),
                                             [&contact](const ShareableContact& known) { return known.id == contact.id; });
                if (at != self->_contacts.end()) {
                    *at = std::move(contact);
                } else {
                    self->_contacts.append(std::move(contact));
                }
            }
            self->_nextCursor = page.nextCursor;
            // Published page by page, so the list can be used while the rest loads.
            self->publish();
            if (!self->_nextCursor) break;
            // With a fixed contact, only that one is needed, so reading stops at the page that
            // holds it. Otherwise every page is read.
            if (self->_contactId) {
                const QString wanted = *self->_contactId;
                if (std::any_of(self->_contacts.cbegin(), self->_contacts.cend(),
                                [&wanted](const ShareableContact& known) { return known.id == wanted; })) {
                    break;
                }
            }
        }
    } catch (const std::exception& error) {
        qCInfo(contactShareLog) << "shareable contacts not loaded:" << error.what();
        failed = true;
    } catch (...) {
        failed = true;
    }
    // Repeated here because a reading that throws skips the test inside the loop.
    if (!self || self->_loadGeneration != generation) co_return;
    // A failure after the session ended is not reported as a load failure, since the body then
    // tells that the session ended.
    if (failed && self->current()) self->_loadFailed = true;
    self->_loading = false;
    self->publish();
}

// ---- what the body shows ----

ShareConversations ChatContactSharePageModel::watchedConversations() const {
    // The source is read anew on each call and only if the page uses conversations, so callers get
    // its present state.
    if (!watchesConversations() || !_src.conversations) return {};
    return _src.conversations();
}

QString ChatContactSharePageModel::chatTitle(const Conversation& conversation) const {
    const std::optional<QString> userId = _src.userId ? _src.userId() : std::nullopt;
    // The chat with oneself goes by a fixed label instead of its title. The search uses this label
    // too.
    if (conversation.isSelfFor(userId)) return tr(contact_share_texts::you);
    return conversation.title;
}

// The ID comes from the selection when contacts are listed, else from the constructor. It is
// looked up among the loaded contacts, so the answer stays empty until the page that holds it has
// arrived.
std::optional<ShareableContact> ChatContactSharePageModel::contactToSend() const {
    const std::optional<QString> id = choosingContact() ? _selectedId : _contactId;
    if (!id) return std::nullopt;
    for (const ShareableContact& contact : _contacts) {
        if (contact.id == *id) return contact;
    }
    return std::nullopt;
}

std::optional<Conversation> ChatContactSharePageModel::receivingConversation() const {
    if (choosingContact()) return _conversation;
    if (!_selectedId) return std::nullopt;
    // Looked up in the present list, so a selected conversation that has since left it resolves to
    // nothing and turns the review button off.
    const ShareConversations watched = watchedConversations();
    for (const Conversation& conversation : watched.list) {
        if (conversation.id == *_selectedId) return conversation;
    }
    return std::nullopt;
}

ChatContactSharePageModel::Body ChatContactSharePageModel::body() const {
    if (!current()) return Body::Ended;
    // "Not saved" is claimed only after a load that ended without failure. While loading, or after
    // a failure, the contact may still turn up, so the list stays.
    if (!choosingContact() && !_loading && !_loadFailed && !contactToSend()) return Body::NotSaved;
    return Body::List;
}

QString ChatContactSharePageModel::bodyText() const {
    switch (body()) {
    case Body::Ended: return tr(contact_share_texts::sessionEnded);
    case Body::NotSaved: return tr(contact_share_texts::notSaved);
    case Body::List: break;
    }
    return {};
}

QString ChatContactSharePageModel::title() const {
    return tr(choosingContact() ? contact_share_texts::sendContact : contact_share_texts::chooseConversation);
}

QString ChatContactSharePageModel::searchHint() const {
    return tr(choosingContact() ? contact_share_texts::searchContact : contact_share_texts::searchConversation);
}

QString ChatContactSharePageModel::closeSearchText() const { return tr(contact_share_texts::closeSearch); }
QString ChatContactSharePageModel::contactsSegmentText() const { return tr(contact_share_texts::contacts); }
QString ChatContactSharePageModel::recentSegmentText() const { return tr(contact_share_texts::recent); }

bool ChatContactSharePageModel::progressShown() const {
    if (_loading) return true;
    const ShareConversations watched = watchedConversations();
    // A reload that still has earlier conversations to show counts as no progress.
    return watchesConversations() && watched.kind == ShareConversations::Kind::loading && !watched.hasValue;
}

QString ChatContactSharePageModel::loadRetryText() const { return tr(contact_share_texts::loadRetry); }

bool ChatContactSharePageModel::conversationsRetryShown() const {
    if (!watchesConversations()) return false;
    const ShareConversations watched = watchedConversations();
    // An error with an earlier value keeps the list on screen without a retry button.
    return watched.kind == ShareConversations::Kind::error && !watched.hasValue;
}

QString ChatContactSharePageModel::conversationsRetryText() const {
    return tr(contact_share_texts::conversationsRetry);
}

QString ChatContactSharePageModel::emptyText() const {
    // Says nothing until the lists have settled, so "empty" is never shown for something still
    // loading or failed.
    if (body() != Body::List || !_rows->items().empty() || _loading || _loadFailed) return {};
    if (watchesConversations() && !watchedConversations().hasValue) return {};
    if (!choosingContact()) return tr(contact_share_texts::noConversation);
    // Tested before the segment, so a search without hits reads the same in both segments.
    if (!_query.isEmpty()) return tr(contact_share_texts::noContact);
    return tr(_showRecent ? contact_share_texts::noRecent : contact_share_texts::noSavedContacts);
}

bool ChatContactSharePageModel::reviewEnabled() const {
    return body() == Body::List && contactToSend().has_value() && receivingConversation().has_value();
}

QString ChatContactSharePageModel::reviewButtonText() const { return tr(contact_share_texts::sendContact); }

// Expects `query` trimmed and in lower case, as setSearchText() leaves it. An empty query is
// contained in every name, so it matches all contacts. For a phone search, "(11) 98" is reduced to
// "1198" and looked up in the phone as stored.
bool ChatContactSharePageModel::matches(const ShareableContact& contact, const QString& query) {
    if (contact.name.toLower().contains(query) || contact.publicName.toLower().contains(query)) return true;
    const QString digits = digitsOf(query);
    if (digits.isEmpty()) return false;
    // Letters with the digits ("Ana 11") look for a name, never a number.
    return phoneQuery(query) && contact.phone && contact.phone->contains(digits);
}

// Keeps the contacts that share a direct chat with a last message, newest first. Groups and the
// chat with oneself do not count.
QList<ShareableContact> ChatContactSharePageModel::recent(const QList<Conversation>& conversations,
                                                          const QList<ShareableContact>& contacts,
                                                          const std::optional<QString>& userId) {
    std::map<QString, qint64> latest;
    for (const Conversation& conversation : conversations) {
        if (conversation.isGroup() || conversation.isSelfFor(userId) || !conversation.lastMessage) continue;
        const ChatMessage& last = *conversation.lastMessage;
        // A conversation whose last message is a tombstone is passed over whole; no earlier
        // message is looked up.
        if (last.isTombstone()) continue;
        const qint64 at = last.createdAt().microsecondsSinceEpoch();
        for (const Contact& member : conversation.members) {
            const bool saved = std::any_of(contacts.cbegin(), contacts.cend(),
                                           [&member](const ShareableContact& c) { return c.id == member.id; });
            if (!saved) continue;
            // emplace() leaves an existing entry alone, so the later time is kept by hand: chats
            // at 50 and 80 give 80 in either order.
            auto [at_, inserted] = latest.emplace(member.id, at);
            if (!inserted && at > at_->second) at_->second = at;
        }
    }
    QList<ShareableContact> found;
    // Goes over the contacts and not the map, so each contact comes out once even if it is in
    // several chats.
    for (const ShareableContact& contact : contacts) {
        if (latest.count(contact.id)) found.append(contact);
    }
    std::stable_sort(found.begin(), found.end(), [&latest](const ShareableContact& a, const ShareableContact& b) {
        const qint64 left = latest.at(a.id);
        const qint64 right = latest.at(b.id);
        if (left != right) return left > right;
        // Equal times fall back to the ID, so the order does not change from one rebuild to the
        // next.
        return a.id < b.id;
    });
    return found;
}

std::vector<ShareRow> ChatContactSharePageModel::buildRows() const {
    std::vector<ShareRow> rows;
    if (choosingContact()) {
        QList<ShareableContact> listed;
        if (_showRecent) {
            const std::optional<QString> userId = _src.userId ? _src.userId() : std::nullopt;
            listed = recent(watchedConversations().list, _contacts, userId);
        } else {
            // Sorts a copy, so `_contacts` keeps its loading order. Names that differ only in case
            // stay in that order.
            listed = _contacts;
            std::stable_sort(listed.begin(), listed.end(), [](const ShareableContact& a, const ShareableContact& b) {
                return a.name.toLower() < b.name.toLower();
            });
        }
        for (const ShareableContact& contact : listed) {
            if (matches(contact, _query)) rows.push_back(contactRow(contact, _selectedId));
        }
        return rows;
    }
    // Conversations keep the order of their source.
    for (const Conversation& conversation : watchedConversations().list) {
        const QString title = chatTitle(conversation);
        if (!title.toLower().contains(_query)) continue;
        ShareRow row;
        row.id = conversation.id;
        // The prefix is the same as for contacts; the two cannot clash because a page lists only
        // one kind.
        row.key = QStringLiteral("share-row-") + conversation.id;
        row.title = title;
        row.group = conversation.isGroup();
        if (row.group) row.subtitle = tr(contact_share_texts::group);
        row.selected = _selectedId == conversation.id;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- choices ----

void ChatContactSharePageModel::retryConversations() {
    if (_src.reloadConversations) _src.reloadConversations();
    publish();
}

void ChatContactSharePageModel::toggleSearch() {
    // The search text is cleared on opening and on closing, so closing brings the full list back.
    // The selection is kept, unlike in setSearchText().
    _searchOpen = !_searchOpen;
    _query.clear();
    publish();
}

void ChatContactSharePageModel::setSearchText(const QString& text) {
    _query = text.trimmed().toLower();
    // The new text may hide the selected row, and the button would then act on something out of
    // sight.
    _selectedId.reset();
    publish();
}

void ChatContactSharePageModel::setShowRecent(bool recent) {
    // The segments exist only for contacts. Changing them drops the selection, as the other
    // segment may not hold it.
    if (!choosingContact()) return;
    _showRecent = recent;
    _selectedId.reset();
    publish();
}

void ChatContactSharePageModel::select(const QString& id) {
    // The ID is not checked here; one that matches nothing leaves reviewEnabled() false.
    _selectedId = id;
    publish();
}

void ChatContactSharePageModel::openReview() {
    // One review dialog at a time: `_review` stays set until its answer has been handled.
    if (!current() || _review || !reviewEnabled()) return;
    const std::optional<ShareableContact> contact = contactToSend();
    const std::optional<Conversation> conversation = receivingConversation();
    if (!contact || !conversation) return;
    // Contact and conversation are passed as copies, so a selection or list that changes later
    // does not alter what the open dialog sends.
    async::toFuture(runReview(Self(this), *contact, *conversation));
}

QCoro::Task<void> ChatContactSharePageModel::sendCard(Self self, Conversation conversation, QString contactId,
                                                      QString clientId) {
    if (!self || !self->current() || !self->_src.shareContact) {
        // The exception reaches the dialog's run(), which shows it as a failed attempt and lets
        // the user try again.
        throw async::StateError(tr(contact_share_texts::conversationUnavailable));
    }
    // Lets the sharing call ask again later whether the page still stands; it answers false once
    // the page has gone.
    std::function<bool()> stillCurrent = [self] { return self && self->current(); };
    QCoro::Task<void> sharing =
        self->_src.shareContact(std::move(conversation), std::move(clientId), stillCurrent, std::move(contactId));
    co_await std::move(sharing);
}

QCoro::Task<void> ChatContactSharePageModel::runReview(Self self, ShareableContact contact, Conversation conversation) {
    // Made once per dialog, so its retries share the ID while a newly opened dialog gets another.
    const QString clientId = self->_src.newClientId ? self->_src.newClientId()
                                                    : QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Called anew for each attempt, so it keeps its own copies and hands out further copies each
    // time.
    ShareContactReviewModel::SendAction action = [self, conversation, contactId = contact.id](QString id) {
        return sendCard(self, conversation, contactId, std::move(id));
    };
    self->_review = std::make_unique<ShareContactReviewModel>(contact, self->chatTitle(conversation), std::move(action),
                                                              clientId);
    self->_changes.publish();
    const async::Future<bool> answer = self->_review->result();
    // Resumes on a finished send, a cancellation or the dialog's destruction; the last two give
    // false.
    const bool shared = co_await answer;
    if (!self) co_return;
    // The view may still read the dialog while it goes.
    if (self->_review) self->_review.release()->deleteLater();
    self->_changes.publish();
    // Without a `routeIsCurrent` callback the page counts as being on top. A cancelled dialog
    // leaves the page open with its selection, and a page that is covered does not finish even
    // after a successful send.
    const bool onTop = !self->_src.routeIsCurrent || self->_src.routeIsCurrent();
    if (shared && onTop && self->_src.finish) self->_src.finish(true);
}

}  // namespace trivalo::conversations
