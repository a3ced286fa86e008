/*
 * Keeps what a contact-choosing page shows: the candidate rows, a frequent list, a row for the
 * user and the texts around them, and opens a chat or hands the chosen contact back. Session,
 * conversations, query, directory pages and search answers are stored in members; refresh()
 * rebuilds the lists from them, and _changes.publish() follows. Requests run as static coroutines
 * over a QPointer, since the page may die while they wait. After waiting, each compares the
 * session it started in, and mostly also a generation or token, before it writes anything.
 * Directory and frequent loads wait for the first shown().
 */
#include "features/conversations/presentation/new_conversation_page_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"
#include "features/conversations/presentation/new_conversation_texts.h"

#include <QHash>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using localization::AssistantLanguage;
using localization::AssistantPhrase;

// The run lives on by itself; its failures end inside it.
void start(QCoro::Task<void> run) { async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr) {}); }

// The match is exact, so "en-US" or any unknown code gives Portuguese, like "pt" itself.
AssistantLanguage phraseLanguage(const QString& code) {
    if (code == QLatin1String("en")) return AssistantLanguage::en;
    if (code == QLatin1String("es")) return AssistantLanguage::es;
    return AssistantLanguage::pt;
}

// Asked anew at each call, so texts built on it follow the interface language, while _phrases gets
// its language from the constructor's languageCode.
bool english() { return localization::UiLanguage::instance().english(); }

// Compares lower-cased names by code unit, not by locale: "ana" comes before "Bruno", but "álvaro"
// comes after "zeca".
bool byFoldedName(const Contact& a, const Contact& b) { return a.name.toLower() < b.name.toLower(); }

}  // namespace

NewConversationPageModel::NewConversationPageModel(bool pickRecipient, QString initialQuery, QString languageCode,
                                                   std::optional<auth::AuthenticatedSessionIdentity> identity,
                                                   NewConversationSteps steps, async::Clock& clock, QObject* parent)
    : QObject(parent),
      _pick(pickRecipient),
      _phrases(phraseLanguage(languageCode)),
      _steps(std::move(steps)),
      _clock(clock),
      _identity(std::move(identity)),
      _queryText(std::move(initialQuery)) {
    // Both lists identify a row by its contact id, which is why refresh() drops repeated ids
    // before setItems().
    const auto idOf = [](const NewConversationRow& row) { return row.id; };
    // The role names are the contract with the view's delegates; renaming one here means renaming
    // it there too.
    const std::vector<Rows::Role> roles{
        {"contactId", [](const NewConversationRow& row) { return QVariant(row.id); }},
        {"name", [](const NewConversationRow& row) { return QVariant(row.name); }},
        {"subtitle", [](const NewConversationRow& row) { return QVariant(row.subtitle); }},
        {"avatarUrl", [](const NewConversationRow& row) { return QVariant(row.avatarUrl); }},
    };
    _rows = std::make_unique<Rows>(idOf, roles);
    _frequentList = std::make_unique<Rows>(idOf, roles);
    // An initial query only filters at this point. Its search goes out from shown(), so
    // constructing the model sends no request.
    refresh();
    _changes.start();
}

NewConversationPageModel::~NewConversationPageModel() = default;

// ---- what the page shows ------------------------------------------------------------------------

QString NewConversationPageModel::title() const {
    return _pick ? _phrases.text(AssistantPhrase::chooseRecipient) : localization::translate(new_conversation_texts::title);
}

QString NewConversationPageModel::searchHint() const {
    if (_steps.useApiServices) return _phrases.text(AssistantPhrase::searchContacts);
    return _phrases.nameOrNumber(_steps.appName);
}

void NewConversationPageModel::setPanoramaLayout(bool panorama) {
    if (panorama == _panorama) return;
    _panorama = panorama;
    _changes.publish();
}

bool NewConversationPageModel::showsActions() const {
    // The actions give way as soon as something is typed, and never appear while picking a
    // recipient. Without API services they also need the panorama layout.
    return !_pick && foldedQuery().isEmpty() && (_steps.useApiServices || _panorama);
}

models::IdListModel* NewConversationPageModel::frequent() const { return _frequentList.get(); }
models::IdListModel* NewConversationPageModel::contacts() const { return _rows.get(); }
const std::vector<NewConversationRow>& NewConversationPageModel::rows() const { return _rows->items(); }
const std::vector<NewConversationRow>& NewConversationPageModel::frequentRows() const { return _frequentList->items(); }

bool NewConversationPageModel::showsFrequent() const {
    // Stricter than showsActions(): the panorama layout alone is not enough, because
    // loadFrequent() fills this list only with API services and a session.
    return showsActions() && _steps.useApiServices && _identity && !_frequentList->items().empty();
}

QString NewConversationPageModel::directoryHeading() const {
    return english() ? QStringLiteral("Contacts on Trivalo") : QStringLiteral("Contatos no Trivalo");
}

bool NewConversationPageModel::showsSelfRow() const {
    // While picking a recipient the user can't choose themselves, and without a session there is
    // no user to show.
    if (_pick || !_identity) return false;
    const QString query = foldedQuery();
    if (query.isEmpty()) return true;
    // The query has to be a piece of the label, not the other way round: "mim" finds the row, "mim
    // hoje" does not. "voce" serves those who type without the accent. These labels are Portuguese
    // in every language.
    if (QStringLiteral("mensagem para mim").contains(query) || QStringLiteral("você").contains(query)
        || QStringLiteral("voce").contains(query)) {
        return true;
    }
    // Until setSelf() brings a profile, only the fixed labels above can match.
    if (!_self) return false;
    // The "@" is part of the searched text, so for the username "ana" both "an" and "@an" match.
    return _self->displayName.toLower().contains(query)
           || (QStringLiteral("@") + _self->username.toLower()).contains(query);
}

QString NewConversationPageModel::selfTitle() const {
    const QString username = _self ? _self->username.trimmed() : QString();
    if (username.isEmpty()) return localization::translate(new_conversation_texts::you);
    return (english() ? QStringLiteral("You · @") : QStringLiteral("Você · @")) + username;
}

QString NewConversationPageModel::emptyText() const {
    // A line is given only when the page has settled with nothing to list. A running or failed
    // search returns no text, so the page doesn't claim that nobody was found.
    if (_searchFailed || _searching || !_rows->items().empty() || showsSelfRow()) return QString();
    return canSearchContacts(foldedQuery()) ? _phrases.text(AssistantPhrase::noContactsFound)
                                            : _phrases.text(AssistantPhrase::searchToStart);
}

QString NewConversationPageModel::directoryFooter() const {
    // The results are state words for the view, not texts to display. Their order matters: a
    // reload shows "loading" whatever came before, and after a failed later page the cursor is
    // still set, so "retry" must be tested before "more".
    if (!_steps.useApiServices || !foldedQuery().isEmpty()) return QString();
    if (_directoryLoading) return QStringLiteral("loading");
    if (_directoryFailed) return QStringLiteral("retry");
    if (_directoryCursor) return QStringLiteral("more");
    return QString();
}

QString NewConversationPageModel::directoryButtonText() const {
    return _phrases.text(_directoryFailed ? AssistantPhrase::retryContacts : AssistantPhrase::moreContacts);
}

NewConversationRow NewConversationPageModel::rowOf(const Contact& contact) const {
    NewConversationRow row{contact.id, contact.name, QString(), contact.avatarUrl.value_or(QString())};
    // The user number wins where there is one. The raw id is a stand-by for recipient picking
    // only; elsewhere the subtitle stays empty.
    if (contact.userNumber) {
        row.subtitle = QStringLiteral("#") + QString::number(*contact.userNumber);
    } else if (_pick) {
        row.subtitle = QStringLiteral("ID ") + contact.id;
    }
    return row;
}

// The candidates, rebuilt from the directory, the conversations and the last search whenever
// any of them or the query changes.
void NewConversationPageModel::refresh() {
    const QString query = foldedQuery();
    std::vector<Contact> known = _directoryContacts;
    // Without API services, people from the conversations join the candidates. Seeding `seen` with
    // the directory's ids keeps the directory's record for anyone in both, and the user is left
    // out.
    if (!_steps.useApiServices) {
        QSet<QString> seen;
        for (const Contact& contact : known) seen.insert(contact.id);
        const QString me = _identity ? _identity->userId : QString();
        for (const Conversation& conversation : _conversations) {
            for (const Contact& member : conversation.members) {
                if (member.id == me || seen.contains(member.id)) continue;
                seen.insert(member.id);
                known.push_back(member);
            }
        }
    }
    std::vector<Contact> matching;
    for (const Contact& contact : known) {
        // A name matches on any part, a number only as a whole with its "#": for user 42, "#42"
        // matches while "#4" and "42" do not.
        const bool matches = query.isEmpty() || contact.name.toLower().contains(query)
                             || (contact.userNumber && QStringLiteral("#") + QString::number(*contact.userNumber) == query);
        if (matches) matching.push_back(contact);
    }
    // Stable, so people whose folded names are equal keep their earlier order and don't swap
    // places between refreshes.
    std::stable_sort(matching.begin(), matching.end(), byFoldedName);

    std::vector<Contact> shown;
    if (canSearchContacts(query)) {
        // Search answers come first in the order received, then the local matches they lack. With
        // answers B, C and local matches A, B the list is B, C, A, where B is the directory's
        // record.
        if (_steps.useApiServices) {
            // The map points into `matching`, so that vector must not grow, shrink or be moved
            // from while the map is in use.
            QHash<QString, const Contact*> inDirectory;
            for (const Contact& contact : matching) inDirectory.insert(contact.id, &contact);
            QSet<QString> taken;
            for (const Contact& found : _searchResults) {
                if (taken.contains(found.id)) continue;
                taken.insert(found.id);
                const auto record = inDirectory.constFind(found.id);
                shown.push_back(record != inDirectory.constEnd() ? **record : found);
            }
            for (const Contact& contact : matching) {
                if (!taken.contains(contact.id)) shown.push_back(contact);
            }
        } else {
            // Here the search answer is the whole list. Because search() clears the old answer
            // first, the list is empty until the new one arrives.
            shown.assign(_searchResults.begin(), _searchResults.end());
        }
    } else {
        shown = std::move(matching);
    }
    std::vector<NewConversationRow> rows;
    QSet<QString> ids;
    for (const Contact& contact : shown) {
        // A list model knows each id once; a server that repeats a person shows them once.
        if (ids.contains(contact.id)) continue;
        ids.insert(contact.id);
        rows.push_back(rowOf(contact));
    }
    _rows->setItems(std::move(rows));

    // The query doesn't filter this list; showsFrequent() hides it as a whole while something is
    // typed.
    std::vector<NewConversationRow> frequentRows;
    QSet<QString> frequentIds;
    for (const Contact& contact : _frequentContacts) {
        if (frequentIds.contains(contact.id)) continue;
        frequentIds.insert(contact.id);
        frequentRows.push_back(rowOf(contact));
    }
    _frequentList->setItems(std::move(frequentRows));
}

// ---- inputs -------------------------------------------------------------------------------------

bool NewConversationPageModel::sameSession(const std::optional<auth::AuthenticatedSessionIdentity>& identity) const {
    return identity == _identity;
}

void NewConversationPageModel::setSessionIdentity(std::optional<auth::AuthenticatedSessionIdentity> identity) {
    // Reporting the same session again must change nothing, otherwise the typed query and the
    // loaded lists would be lost.
    if (sameSession(identity)) return;
    // Everything of the old session goes; its late answers find their generation moved on.
    _searchDebounce.reset();
    ++_searchGeneration;
    ++_directoryGeneration;
    ++_frequentGeneration;
    // An empty operation equals no token, so a pending runOpen() stops at its check and opens no
    // chat in the new session.
    _openOperation.reset();
    _directoryContacts.clear();
    _directoryCursor.reset();
    _askedCursors.clear();
    _directoryFailed = false;
    _directoryLoading = false;
    _sharingLink = false;
    _queryText.clear();
    _searchResults.clear();
    _searching = false;
    _opening = false;
    _searchFailed = false;
    _frequentContacts.clear();
    // Set before refresh() and the loads below, which read it: the loads would otherwise stop or
    // tie their requests to the old session.
    _identity = std::move(identity);
    if (_linkDialog) _linkDialog->sessionChanged();
    refresh();
    _changes.publish();
    // Before the first shown() nothing is loaded, as that call will do it. With no identity the
    // page just stays empty.
    if (_identity && _started) {
        loadDirectory(true);
        loadFrequent(false);
    }
}

void NewConversationPageModel::setSelf(std::optional<NewConversationSelf> self) {
    // No refresh() is needed: the profile feeds only the user's own row, whose title and
    // visibility are worked out when read.
    _self = std::move(self);
    _changes.publish();
}

void NewConversationPageModel::setConversations(QList<Conversation> conversations) {
    _conversations = std::move(conversations);
    refresh();
    _changes.publish();
}

void NewConversationPageModel::shown() {
    // Only the first call loads; showing the page again keeps what it has.
    if (_started) return;
    _started = true;
    loadDirectory(true);
    loadFrequent(false);
    // A query given at construction takes the same path as a typed one, delay included.
    if (!_queryText.isEmpty()) search(_queryText);
}

// ---- searching ----------------------------------------------------------------------------------

void NewConversationPageModel::search(const QString& text) {
    // Dropping the timer stops a query still waiting out its delay; raising the generation makes
    // the answer to one already sent count for nothing.
    _searchDebounce.reset();
    const std::uint64_t generation = ++_searchGeneration;
    _queryText = text;
    const QString query = text.trimmed();
    const bool searchable = canSearchContacts(query);
    _searchResults.clear();
    _searchFailed = false;
    // True from the moment of typing, not from the sending, so emptyText() stays silent during the
    // delay as well.
    _searching = searchable;
    refresh();
    _changes.publish();
    if (!searchable) return;
    // Only the last query typed within the delay goes out.
    const QPointer<NewConversationPageModel> self(this);
    _searchDebounce = _clock.createTimer(searchDelay, [self, query, generation] {
        if (self) start(runSearch(self, query, generation));
    });
}

QCoro::Task<void> NewConversationPageModel::runSearch(QPointer<NewConversationPageModel> self, QString query,
                                                      std::uint64_t generation) {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    std::optional<QList<Contact>> found;
    try {
        // An absent search step is turned into an ordinary failure, so the page leaves its
        // searching state by the same path.
        if (!self->_steps.search) throw std::runtime_error("no search");
        QCoro::Task<QList<Contact>> asked = self->_steps.search(query);
        found = co_await std::move(asked);
    } catch (...) {
        found.reset();
    }
    // `self` is tested first because the page may be gone. An outdated run leaves _searching
    // alone: by now it belongs to a newer search or was cleared with the session.
    if (!self || self->_searchGeneration != generation || !self->sameSession(identity)) co_return;
    if (found) {
        QList<Contact> others;
        for (const Contact& contact : *found) {
            // The user has a row of their own, so they are taken out of the answers.
            if (!identity || contact.id != identity->userId) others.append(contact);
        }
        self->_searchResults = std::move(others);
    } else {
        self->_searchFailed = true;
    }
    self->_searching = false;
    self->refresh();
    self->_changes.publish();
}

// ---- the directory ------------------------------------------------------------------------------

void NewConversationPageModel::loadDirectory(bool startOver) {
    if (!_identity || !_steps.useApiServices || !_steps.listDirectory) return;
    // Continuing needs a cursor and no page under way. After a failed first page there is no
    // cursor, so only a call with startOver asks again. Starting over is allowed during a load,
    // whose answer then fails the generation check.
    if (!startOver && (_directoryLoading || !_directoryCursor)) return;
    const std::uint64_t generation = ++_directoryGeneration;
    _directoryLoading = true;
    _directoryFailed = false;
    if (startOver) {
        _directoryCursor.reset();
        _directoryContacts.clear();
        _askedCursors.clear();
        refresh();
    }
    const std::optional<QString> cursor = _directoryCursor;
    // Noted before the request goes out, so that runDirectory() can recognise a server that sends
    // the reader back to it.
    if (cursor) _askedCursors.insert(*cursor);
    _changes.publish();
    start(runDirectory(this, cursor, generation));
}

QCoro::Task<void> NewConversationPageModel::runDirectory(QPointer<NewConversationPageModel> self,
                                                         std::optional<QString> cursor, std::uint64_t generation) {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    std::optional<contacts::DirectoryPage> page;
    try {
        QCoro::Task<contacts::DirectoryPage> asked = self->_steps.listDirectory(cursor);
        page = co_await std::move(asked);
    } catch (...) {
        page.reset();
    }
    if (!self || self->_directoryGeneration != generation || !self->sameSession(identity)) co_return;
    // A next cursor already asked for would lead back to pages already shown, round and round.
    const bool repeated = page && page->nextCursor
                          && (page->nextCursor == cursor || self->_askedCursors.contains(*page->nextCursor));
    // If cursors A and B were asked for and B's page names A as next, the page counts as failed
    // and its items are dropped. _directoryCursor stays at B, so a continuing load asks for B
    // again.
    if (page && !repeated) {
        for (const Contact& contact : page->items) {
            // Pages may overlap. A person already known is updated in place, which keeps their
            // position and avoids a second entry.
            auto at = std::find_if(self->_directoryContacts.begin(), self->_directoryContacts.end(),
                                   [&contact](const Contact& known) { return known.id == contact.id; });
            if (at != self->_directoryContacts.end()) {
                *at = contact;
            } else {
                self->_directoryContacts.push_back(contact);
            }
        }
        // A page without a next cursor empties this, which ends the directory: the footer goes
        // blank and continuing calls return early.
        self->_directoryCursor = page->nextCursor;
    } else {
        self->_directoryFailed = true;
    }
    self->_directoryLoading = false;
    self->refresh();
    self->_changes.publish();
}

void NewConversationPageModel::loadFrequent(bool fresh) {
    if (!_identity || !_steps.useApiServices || !_steps.frequentContacts) return;
    // A new call isn't held back by a running one; the raised generation lets only the latest
    // answer through.
    start(runFrequent(this, fresh, ++_frequentGeneration));
}

QCoro::Task<void> NewConversationPageModel::runFrequent(QPointer<NewConversationPageModel> self, bool fresh,
                                                        std::uint64_t generation) {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    QList<Contact> found;
    try {
        QCoro::Task<QList<Contact>> asked = self->_steps.frequentContacts(fresh);
        found = co_await std::move(asked);
    } catch (...) {
        // Without frequent contacts the block simply has none.
        found.clear();
    }
    if (!self || self->_frequentGeneration != generation || !self->sameSession(identity)) co_return;
    self->_frequentContacts = std::move(found);
    self->refresh();
    self->_changes.publish();
}

// ---- opening ------------------------------------------------------------------------------------

std::optional<Contact> NewConversationPageModel::contactOf(const QString& id) const {
    // Rows carry just an id, so the full contact is looked up again in every source a row can come
    // from. Search results come first, though the directory's record replaces theirs.
    for (const Contact& contact : _searchResults) {
        if (contact.id == id) {
            // The directory's record wins where both know the person.
            for (const Contact& known : _directoryContacts) {
                if (known.id == id) return known;
            }
            return contact;
        }
    }
    for (const Contact& contact : _directoryContacts) {
        if (contact.id == id) return contact;
    }
    for (const Contact& contact : _frequentContacts) {
        if (contact.id == id) return contact;
    }
    for (const Conversation& conversation : _conversations) {
        for (const Contact& member : conversation.members) {
            if (member.id == id) return member;
        }
    }
    return std::nullopt;
}

void NewConversationPageModel::openRow(const QString& contactId) {
    // An id that is no longer known, such as from a row replaced by a refresh, is ignored.
    if (const std::optional<Contact> contact = contactOf(contactId)) openContact(*contact);
}

void NewConversationPageModel::openSelf() {
    if (!showsSelfRow() || !_identity) return;
    // No stored contact stands for the user, so one is made up from the session's id; runOpen()
    // recognises own notes by that id.
    Contact me;
    me.id = _identity->userId;
    me.name = localization::translate(new_conversation_texts::you);
    openContact(me);
}

void NewConversationPageModel::openContact(const Contact& contact) {
    // One opening at a time: further taps are ignored until runOpen() finishes or the session
    // changes.
    if (_opening) return;
    if (_pick) {
        if (_steps.returnContact) _steps.returnContact(contact);
        return;
    }
    if (!_identity || !_steps.createDirect) return;
    // The serial only grows, so a run left over from an earlier session can't mistake a later
    // opening for its own.
    const std::uint64_t token = ++_openSerial;
    _openOperation = token;
    _opening = true;
    _changes.publish();
    start(runOpen(this, contact, token));
}

QCoro::Task<void> NewConversationPageModel::runOpen(QPointer<NewConversationPageModel> self, Contact contact,
                                                    std::uint64_t token) {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    std::optional<Conversation> conversation;
    try {
        QCoro::Task<Conversation> asked = self->_steps.createDirect(contact.id);
        conversation = co_await std::move(asked);
    } catch (...) {
        conversation.reset();
    }
    if (!self || self->_openOperation != token || !self->sameSession(identity)) co_return;
    // The own notes must really be the own notes: any other conversation would show the user
    // somebody else's chat under their own name.
    if (conversation && identity && contact.id == identity->userId && !conversation->isSelfFor(identity->userId)) {
        conversation.reset();
    }
    // The page is released before the callbacks run, and `self` is not used after them, so
    // openChat or showNotice may lead to the page closing.
    self->_opening = false;
    self->_openOperation.reset();
    self->_changes.publish();
    if (conversation) {
        if (self->_steps.openChat) self->_steps.openChat(*conversation);
    } else if (self->_steps.showNotice) {
        self->_steps.showNotice(localization::translate(new_conversation_texts::openFailed));
    }
}

// ---- the action block ---------------------------------------------------------------------------

void NewConversationPageModel::openGroup() {
    if (canOpenGroup()) _steps.openGroupCreation();
}

void NewConversationPageModel::addContact() {
    // The flag picks the step to run: true opens the contact editor, false the contact sync.
    if (canAddContact() && _steps.openContactEditor) start(runDirectoryAction(this, true));
}

void NewConversationPageModel::syncContacts() {
    if (showsSync() && canSync() && _steps.openContactSync) start(runDirectoryAction(this, false));
}

QCoro::Task<void> NewConversationPageModel::runDirectoryAction(QPointer<NewConversationPageModel> self, bool editor) {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    try {
        QCoro::Task<void> shown = editor ? self->_steps.openContactEditor() : self->_steps.openContactSync();
        co_await std::move(shown);
    } catch (...) {
        // The page it opened said what went wrong; a person may have been added all the same.
    }
    if (!self || !self->sameSession(identity)) co_return;
    // Both lists are asked for again whether the step succeeded or threw. The directory starts
    // over from its first page, since a new person may belong on any page.
    self->loadFrequent(true);
    self->loadDirectory(true);
}

void NewConversationPageModel::shareContact() {
    // The flag keeps a second share from starting while the first is still open.
    if (_sharingLink || !showsContactLink() || !_steps.showContactLink) return;
    start(runShare(this));
}

QCoro::Task<void> NewConversationPageModel::runShare(QPointer<NewConversationPageModel> self) {
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    self->_sharingLink = true;
    self->_changes.publish();
    // The failure is held back so that the flag is cleared first; otherwise a failed share would
    // block all later ones in this session.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> shown = self->_steps.showContactLink();
        co_await std::move(shown);
    } catch (...) {
        failure = std::current_exception();
    }
    // After a session change the flag was already cleared and may belong to a new share, so this
    // run leaves it alone.
    if (self && self->sameSession(identity)) {
        self->_sharingLink = false;
        self->_changes.publish();
    }
    // Ends in start(), which swallows it; the page shows nothing for it.
    if (failure) std::rethrow_exception(failure);
}

void NewConversationPageModel::openAssistant() {
    if (showsAssistant()) _steps.openAssistant();
}

void NewConversationPageModel::back() {
    if (_steps.leave) _steps.leave();
}

}  // namespace trivalo::conversations
