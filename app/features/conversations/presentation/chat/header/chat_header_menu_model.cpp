/*
 * Runs the chat header's menu and the actions behind it. show() builds the entries from what the
 * page's callbacks report, choose() closes the menu and turns the chosen value into an action, and
 * tapTitle() opens the details pages from the title. Most actions are coroutines handed to
 * start(), which logs what they throw. The page or the session can go away while one waits, so
 * they test the model again after a co_await before touching it. _clearing, _openingInfo and
 * _savingContacts keep a running action from being started twice.
 */
#include "features/conversations/presentation/chat/header/chat_header_menu_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/contacts/data/contact_directory.h"
#include "features/conversations/presentation/chat/header/chat_header_rules.h"

#include <QDebug>

#include <exception>

namespace trivalo::conversations {

namespace {

using auth::AuthenticatedSessionIdentity;

// These values tie buildEntries, which writes them, to choose, which compares against them; a
// value unknown to choose makes a row that closes the menu and does nothing else.
const QString infoValue = QStringLiteral("info");
const QString addContactValue = QStringLiteral("add-contact");
const QString searchValue = QStringLiteral("search");
const QString favoritesValue = QStringLiteral("favorites");
const QString deleteValue = QStringLiteral("delete");
const QString clearGroupValue = QStringLiteral("clear-group");

// The peer of a direct conversation for the menu and the info page: a member with an id that is
// not the user's. A member without an id names nobody the info page could load.
std::optional<Contact> infoPeer(const Conversation& conversation, const QString& userId) {
    for (const Contact& member : conversation.members) {
        // For members with the ids "", "u1" and "u2" and the user "u1", the first two are passed
        // over and "u2" is returned.
        if (!member.id.isEmpty() && member.id != userId) return member;
    }
    return std::nullopt;
}

QCoro::Task<void> nothing() { co_return; }

}  // namespace

// Callbacks in `page` and `sources` may be left empty: the code tests one before calling it and
// has a default for a missing one. The entry key is the list's identity, so keys must differ
// within one menu, as those from buildEntries do.
ChatHeaderMenuModel::ChatHeaderMenuModel(ChatHeaderMenuPage page, ChatHeaderMenuSources sources, QObject* parent)
    : QObject(parent),
      _page(std::move(page)),
      _src(std::move(sources)),
      _entries(std::make_unique<models::IdListModelOf<ChatHeaderMenuEntry>>(
          [](const ChatHeaderMenuEntry& entry) { return entry.key; },
          std::vector<models::IdListModelOf<ChatHeaderMenuEntry>::Role>{
              {"entryKey", [](const ChatHeaderMenuEntry& e) { return QVariant(e.key); }},
              {"value", [](const ChatHeaderMenuEntry& e) { return QVariant(e.value); }},
              {"text", [](const ChatHeaderMenuEntry& e) { return QVariant(e.text); }},
              {"entryEnabled", [](const ChatHeaderMenuEntry& e) { return QVariant(e.enabled); }},
              {"danger", [](const ChatHeaderMenuEntry& e) { return QVariant(e.danger); }},
              {"contactItem", [](const ChatHeaderMenuEntry& e) { return QVariant(e.contactItem); }}})),
      _deleteDialog(std::make_unique<DeleteDirectConversationsDialogModel>()),
      _clearDialog(std::make_unique<ClearGroupHistoryDialogModel>()) {
    // The entries' texts follow the interface language while the menu is open.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] {
        if (_open) rebuildEntries();
    });
    _changes.start();
}

ChatHeaderMenuModel::~ChatHeaderMenuModel() = default;

models::IdListModel* ChatHeaderMenuModel::entries() const { return _entries.get(); }

const std::vector<ChatHeaderMenuEntry>& ChatHeaderMenuModel::entryList() const { return _entries->items(); }

bool ChatHeaderMenuModel::mounted() const { return !_page.mounted || _page.mounted(); }

// A missing callback means no session, which withholds the info row and disables deleting and
// clearing; mounted() goes the other way and takes a missing callback as yes.
std::optional<AuthenticatedSessionIdentity> ChatHeaderMenuModel::session() const {
    return _page.sessionIdentity ? _page.sessionIdentity() : std::nullopt;
}

std::optional<QString> ChatHeaderMenuModel::userId() const {
    const std::optional<AuthenticatedSessionIdentity> identity = session();
    return identity ? std::optional(identity->userId) : std::nullopt;
}

bool ChatHeaderMenuModel::directoryReachable() const {
    return !(_src.historyNetworkOffline && _src.historyNetworkOffline());
}

// Null as soon as one condition fails. refresh() calls this again and compares the result by
// pointer with the directory taken at show(), so contactDirectory() has to return the same object
// while nothing has changed; a new object each time would take the contact entry away at the first
// refresh.
std::shared_ptr<contacts::ContactDirectory> ChatHeaderMenuModel::watchedDirectory() const {
    // The page asks the directory only for a direct conversation with someone else, under a live
    // session that can reach the server, and only when its opener said nothing about the contact.
    const Conversation displayed = _page.displayed ? _page.displayed() : Conversation{};
    if (displayed.isGroup() || (_page.personal && _page.personal())) return nullptr;
    if (!(_page.apiMode && _page.apiMode())) return nullptr;
    if (_page.connectionAvailable && !_page.connectionAvailable()) return nullptr;
    if (!session() || (_page.placeholder && _page.placeholder())) return nullptr;
    // contactSaved() gives an optional, so this asks whether there is an answer at all: `false`, a
    // contact still being added, stops the directory just as `true` does.
    if ((_page.hasAddToContacts && _page.hasAddToContacts()) || (_page.contactSaved && _page.contactSaved())) return nullptr;
    if (!directoryReachable() || !_src.contactDirectory) return nullptr;
    return _src.contactDirectory();
}

// At most one contact row is added, chosen in this order: the opener's add action, its saved
// state, the directory's item. The starred row is there for any conversation, and the last row is
// clearing for a group, deleting otherwise.
std::vector<ChatHeaderMenuEntry> ChatHeaderMenuModel::buildEntries() const {
    using localization::translate;
    std::vector<ChatHeaderMenuEntry> entries;
    const Conversation displayed = _page.displayed ? _page.displayed() : Conversation{};
    const bool group = displayed.isGroup();
    const bool personal = _page.personal && _page.personal();
    const std::optional<QString> user = userId();

    if (!group && user && infoPeer(displayed, *user)) {
        entries.push_back({QStringLiteral("chat-contact-details"), infoValue, translate(QStringLiteral("Dados do contato"))});
    }
    const std::optional<bool> saved = _page.contactSaved ? _page.contactSaved() : std::nullopt;
    if (_page.hasAddToContacts && _page.hasAddToContacts()) {
        entries.push_back({QStringLiteral("chat-add-contact"), addContactValue,
                           translate(QStringLiteral("Adicionar aos contatos"))});
    } else if (saved) {
        // A status line, not a choice: its value is empty and the closing `false` disables it.
        entries.push_back({QStringLiteral("chat-contact-saved-state"), QString(),
                           translate(*saved ? QStringLiteral("Contato salvo") : QStringLiteral("Adicionando contato…")),
                           false});
    } else if (_contactItem) {
        ChatHeaderMenuEntry item{QStringLiteral("conversation-contact-menu-item"),
                                 contacts::ConversationContactMenuItemModel::saveValue, QString()};
        item.contactItem = true;
        entries.push_back(item);
    }
    if (personal) {
        entries.push_back({QStringLiteral("open-search"), searchValue, translate(QStringLiteral("Pesquisar na conversa"))});
    }
    entries.push_back(
        {QStringLiteral("open-starred-messages"), favoritesValue, translate(QStringLiteral("Mensagens favoritas"))});
    // Removing changes the user's lists: only a live session may, whatever the opener allowed.
    const bool live = session().has_value();
    if (group) {
        const bool configured = _src.clearGroupHistoryConfigured && _src.clearGroupHistoryConfigured();
        // Disabled while a confirmation is running: _clearing is shared by runDelete and runClear,
        // and either refuses to start while it is set.
        entries.push_back({QStringLiteral("chat-clear-group-conversation"), clearGroupValue,
                           translate(QStringLiteral("Limpar conversa")), !_clearing && configured && live, true});
    } else {
        const bool api = _page.apiMode && _page.apiMode();
        entries.push_back({QStringLiteral("chat-delete-conversation"), deleteValue,
                           translate(QStringLiteral("Apagar conversa")), !_clearing && api && live, true});
    }
    return entries;
}

void ChatHeaderMenuModel::rebuildEntries() { _entries->setItems(buildEntries()); }

// Replacing item A with B signals twice, with the item null at the first signal and B at the
// second. Going from or to null signals once, and the same item again does nothing.
void ChatHeaderMenuModel::setContactItem(contacts::ConversationContactMenuItemModel* item) {
    if (_contactItem.data() == item) return;
    // The view may still read the old entry while the menu closes.
    if (_contactItem) {
        _contactItem->deleteLater();
        // The view asks when it makes its entry: taking the old one away first makes it anew.
        if (item) {
            _contactItem.clear();
            emit contactItemChanged();
        }
    }
    _contactItem = item;
    emit contactItemChanged();
}

// The entries are built after the contact item is set, because buildEntries looks at _contactItem.
// _open is raised before publishing, so whoever is told finds the menu open.
void ChatHeaderMenuModel::show() {
    if (!mounted()) return;
    // Every opening asks the directory again: the answer is not kept between openings.
    _contactDirectory = watchedDirectory();
    const Conversation displayed = _page.displayed ? _page.displayed() : Conversation{};
    setContactItem(_contactDirectory ? new contacts::ConversationContactMenuItemModel(displayed.id, _contactDirectory, this)
                                     : nullptr);
    rebuildEntries();
    _open = true;
    _changes.publish();
}

// Leaves the directory and the contact item in place: choose() dismisses first and then still
// needs the directory to save the contact.
void ChatHeaderMenuModel::dismiss() {
    if (!_open) return;
    _open = false;
    _changes.publish();
}

// Does nothing while the menu is closed, as the next show() builds the entries anew anyway.
void ChatHeaderMenuModel::refresh() {
    if (!_open) return;
    // A watched directory that no longer applies (another session, lost connection) takes its
    // entry away at once; the contact item itself renders nothing for an ended session.
    if (_contactDirectory && watchedDirectory() != _contactDirectory) {
        _contactDirectory.reset();
        setContactItem(nullptr);
    }
    if (_contactItem) _contactItem->sessionMayHaveChanged();
    rebuildEntries();
}

void ChatHeaderMenuModel::sessionChanged() {
    // Cuts off an opening still in progress. Say it runs as generation 3: the count goes to 4
    // here, and a new opening takes 5 and sets the flag. When the first one ends, 3 differs from
    // 5, so it neither opens the search nor clears the flag of the second.
    ++_infoGeneration;
    _openingInfo = false;
    refresh();
}

bool ChatHeaderMenuModel::savingContact(const std::shared_ptr<contacts::ContactDirectory>& directory,
                                        const QString& conversationId) const {
    return _savingContacts.count({directory.get(), conversationId}) > 0;
}

// Lets the action run on its own; nothing waits for it. `what` is kept as a bare pointer until the
// action ends, so pass a string literal.
void ChatHeaderMenuModel::start(QCoro::Task<void> action, const char* what) {
    async::toFuture(std::move(action)).then([] {}, [what](std::exception_ptr error) {
        // Nothing may leave a menu choice; the confirmations reported to the user themselves.
        qWarning() << what << exceptionText(error);
    });
}

void ChatHeaderMenuModel::choose(const QString& value) {
    if (!mounted()) return;
    // Comes first so that the menu is closed before a page or dialog opens. A value that no branch
    // knows does no more than this.
    dismiss();
    const Conversation displayed = _page.displayed ? _page.displayed() : Conversation{};
    if (value == infoValue) {
        start(openDirectConversationInfo(displayed, userId()), "chat: the info page did not open:");
    } else if (value == addContactValue) {
        if (_page.addToContacts) _page.addToContacts();
    } else if (contacts::ConversationContactMenuItemModel::represents(value)) {
        // Null when refresh() took the directory away after the menu was shown; the choice then
        // does nothing.
        if (_contactDirectory) {
            start(saveConversationContact(_contactDirectory, _page.displayed ? _page.displayed().id : QString()),
                  "chat: the contact was not saved:");
        }
    } else if (value == searchValue) {
        if (_page.openSearch) _page.openSearch();
    } else if (value == favoritesValue) {
        start(openStarredMessages(), "chat: the starred messages did not open:");
    } else if (value == deleteValue) {
        start(deleteConversation(), "chat: the conversation was not deleted:");
    } else if (value == clearGroupValue) {
        start(clearGroupHistory(), "chat: the group's history was not cleared:");
    }
}

void ChatHeaderMenuModel::tapTitle(const QString& key) {
    if (!mounted()) return;
    const Conversation displayed = _page.displayed ? _page.displayed() : Conversation{};
    if (_page.personal && _page.personal()) return;
    // The key must fit the kind of conversation displayed now, so a tap meant for the other kind
    // is ignored.
    if (displayed.isGroup() && key == QStringLiteral("open-group-details")) {
        start(openGroupDetails(), "chat: the group's details did not open:");
    } else if (!displayed.isGroup() && key == QStringLiteral("open-direct-conversation-info")) {
        start(openDirectConversationInfo(displayed, userId()), "chat: the info page did not open:");
    }
}

// ---- the info page ---------------------------------------------------------------------------------

QCoro::Task<void> ChatHeaderMenuModel::openDirectConversationInfo(Conversation conversation,
                                                                  std::optional<QString> currentUserId) {
    // A second tap is refused because runInfo sets _openingInfo before its first co_await. The
    // same quiet refusal covers a group and a missing or empty user id.
    if (_openingInfo || conversation.isGroup() || !currentUserId || currentUserId->isEmpty()) return nothing();
    return runInfo(Self(this), std::move(conversation), *currentUserId);
}

// Opens one of two pages, retained or direct, and acts on what it returns. It works through
// `self`, not `this`, because the model may be destroyed while the page is open.
QCoro::Task<void> ChatHeaderMenuModel::runInfo(Self self, Conversation conversation, QString userId) {
    const std::optional<Contact> peer = infoPeer(conversation, userId);
    // Left before the flag is set, so a conversation without a peer does not block later openings.
    if (!peer) co_return;
    const std::optional<AuthenticatedSessionIdentity> identity = self->session();
    const std::int64_t generation = ++self->_infoGeneration;
    self->_openingInfo = true;
    const QString conversationId = conversation.id;
    const DirectConversationInfoRouteArgs args{conversationId, peer->id,
                                               DirectConversationIdentityFallback{peer->name, peer->avatarUrl}};
    // True while the model exists, the page is mounted and the session is the one this opening
    // began in; `self` has to be tested before the rest.
    const auto current = [&self, &identity] { return self && self->mounted() && self->session() == identity; };
    try {
        // Offline, the history this session owns still knows the conversation: its page stands in.
        bool retained = false;
        std::optional<auth::StoredAuthenticatedSession> owner;
        if (self->_page.localHistoryInUse && self->_page.localHistoryInUse() && !self->directoryReachable() &&
            identity && self->_page.history && self->_src.openRetainedInfo) {
            const LocalHistoryViewState history = self->_page.history();
            // Both parts must match: with equal user ids, a history of generation 4 is still not
            // taken for a session of generation 5.
            if (history.identity && history.identity->userId == userId &&
                history.identity->generation == identity->generation) {
                for (const ConversationSummary& summary : history.conversations) {
                    if (summary.id() == conversationId) retained = true;
                }
                owner = history.identity;
            }
        }
        // `retained` turns true in the same block that sets `owner`, so `owner` holds a value
        // here. A conversation absent from the history takes the direct route, even offline.
        if (retained) {
            auto opening = self->_src.openRetainedInfo(args, *owner);
            const std::optional<DirectConversationInfoResult> result = co_await std::move(opening);
            if (self) self->handleInfoResult(result, identity, conversationId, generation);
        } else if (self->_src.openDirectInfo) {
            auto opening = self->_src.openDirectInfo(args);
            const std::optional<DirectConversationInfoResult> result = co_await std::move(opening);
            if (self) {
                self->handleInfoResult(result, identity, conversationId, generation);
                // Tested again because handleInfoResult may have called into the page, which can
                // end the model. An empty result equals no enumerator, so simply leaving the page
                // does not close the chat.
                if (current() && result == DirectConversationInfoResult::removed && self->_page.closeChat) {
                    self->_page.closeChat();
                }
            }
        }
    } catch (const std::exception& e) {
        qWarning() << "chat: the info page failed:" << e.what();
        if (current() && self->_page.showNotice) {
            self->_page.showNotice(localization::translate(QStringLiteral("Não foi possível abrir as informações.")));
        }
    }
    // A session change raised the generation and cleared the flag itself.
    if (self && self->_infoGeneration == generation) self->_openingInfo = false;
}

// Acts on `search` alone, and after checking that the session, the opening and the displayed
// conversation are still those it began with, so a late answer does not open the search in another
// chat.
void ChatHeaderMenuModel::handleInfoResult(std::optional<DirectConversationInfoResult> result,
                                           std::optional<AuthenticatedSessionIdentity> identity, QString conversationId,
                                           std::int64_t generation) {
    if (result != DirectConversationInfoResult::search) return;
    if (!mounted() || session() != identity || _infoGeneration != generation) return;
    if (!_page.displayed || _page.displayed().id != conversationId) return;
    if (_page.openSearch) _page.openSearch();
}

// ---- the contact ------------------------------------------------------------------------------------

QCoro::Task<void> ChatHeaderMenuModel::saveConversationContact(std::shared_ptr<contacts::ContactDirectory> directory,
                                                               QString conversationId) {
    return runSave(Self(this), std::move(directory), std::move(conversationId));
}

QCoro::Task<void> ChatHeaderMenuModel::runSave(Self self, std::shared_ptr<contacts::ContactDirectory> directory,
                                               QString conversationId) {
    if (!self || !directory || !directory->isCurrent()) co_return;
    if (self->_page.isDirectConnectionAvailable && !self->_page.isDirectConnectionAvailable()) co_return;
    if (!self->directoryReachable()) co_return;
    // This coroutine holds `directory` until the key is erased, so the address in the key cannot
    // pass to another directory meanwhile.
    const std::pair<const contacts::ContactDirectory*, QString> key{directory.get(), conversationId};
    // insert() reports false for a key already there: a second choice during the save ends here,
    // without another request or notice.
    if (!self->_savingContacts.insert(key).second) co_return;
    QString text = QStringLiteral("Contato adicionado.");
    try {
        auto saving = directory->saveConversationContact(conversationId);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        qWarning() << "chat: the contact was not saved:" << e.what();
        text = QStringLiteral("Não foi possível adicionar o contato. Tente novamente.");
    }
    if (!self) co_return;
    // Erased before the returns below; otherwise a save whose page has moved on would leave its
    // key behind and block later saves of this contact.
    self->_savingContacts.erase(key);
    if (!self->mounted() || !directory->isCurrent()) co_return;
    if (!self->_page.displayed || self->_page.displayed().id != conversationId) co_return;
    if (self->_page.showNotice) self->_page.showNotice(localization::translate(text));
}

// ---- the starred messages ----------------------------------------------------------------------------

QCoro::Task<void> ChatHeaderMenuModel::openStarredMessages() { return runStarred(Self(this)); }

QCoro::Task<void> ChatHeaderMenuModel::runStarred(Self self) {
    if (!self->_src.openStarredMessages || !self->_page.displayed) co_return;
    auto opening = self->_src.openStarredMessages(self->_page.displayed());
    const std::optional<QString> chosen = co_await std::move(opening);
    if (!chosen || chosen->isEmpty() || !self || !self->mounted()) co_return;
    if (self->_page.scrollToMessage) self->_page.scrollToMessage(*chosen);
}

// ---- deleting and clearing ---------------------------------------------------------------------------

QCoro::Task<void> ChatHeaderMenuModel::deleteConversation() { return runDelete(Self(this)); }

// Asks for confirmation and closes the chat if this conversation is among the removed ids and the
// session has not changed. An exception is kept until the flag is cleared and then rethrown for
// start() to log; thrown on at once, it would leave deleting and clearing refused.
QCoro::Task<void> ChatHeaderMenuModel::runDelete(Self self) {
    const Conversation conversation = self->_page.displayed ? self->_page.displayed() : Conversation{};
    if (self->_clearing || conversation.isGroup() || !self->_src.confirmDelete) co_return;
    const std::optional<AuthenticatedSessionIdentity> identity = self->session();
    self->_clearing = true;
    self->refresh();
    std::exception_ptr failure;
    QSet<QString> removed;
    try {
        auto asking = self->_src.confirmDelete(self.data(), self->_deleteDialog.get(), conversation.id);
        removed = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->mounted() && self->session() == identity && removed.contains(conversation.id) &&
        self->_page.closeChat) {
        self->_page.closeChat();
    }
    // Tested anew, since closeChat() may have unmounted the page or destroyed the model.
    if (self && self->mounted()) {
        self->_clearing = false;
        self->refresh();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ChatHeaderMenuModel::clearGroupHistory() { return runClear(Self(this)); }

// Keeps runDelete's order around the flag and the exception, but has no result to act on: the chat
// stays open after clearing.
QCoro::Task<void> ChatHeaderMenuModel::runClear(Self self) {
    const Conversation conversation = self->_page.displayed ? self->_page.displayed() : Conversation{};
    if (self->_clearing || !conversation.isGroup() || !self->_src.confirmClearGroupHistory) co_return;
    self->_clearing = true;
    self->refresh();
    std::exception_ptr failure;
    try {
        auto asking = self->_src.confirmClearGroupHistory(self.data(), self->_clearDialog.get(), conversation);
        co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->mounted()) {
        self->_clearing = false;
        self->refresh();
    }
    if (failure) std::rethrow_exception(failure);
}

// ---- the group's details -----------------------------------------------------------------------------

QCoro::Task<void> ChatHeaderMenuModel::openGroupDetails() { return runGroupDetails(Self(this)); }

QCoro::Task<void> ChatHeaderMenuModel::runGroupDetails(Self self) {
    const Conversation conversation = self->_page.displayed ? self->_page.displayed() : Conversation{};
    if (!conversation.isGroup() || !self->_src.openGroupDetails) co_return;
    auto shown = self->_src.openGroupDetails(conversation);
    co_await std::move(shown);
    // What the details page changed (name, picture, members) shows in the header when it closes.
    if (!self || !self->mounted() || !self->_src.loadGroupHeader) co_return;
    // The steps wait for one another: a throw while the header loads skips the members and ends in
    // start()'s log.
    auto header = self->_src.loadGroupHeader();
    co_await std::move(header);
    if (!self || !self->mounted() || !self->_src.refreshGroupMembers) co_return;
    auto members = self->_src.refreshGroupMembers();
    co_await std::move(members);
}

}  // namespace trivalo::conversations
