/*
 * Tests the conversation list page through its own calls and properties, with the sources under it
 * replaced by plain values held in one fixture. The fixture hands the page lambdas that read its
 * fields when called, so a test sets fields, builds the page, acts on it and compares visible ids,
 * selection, texts or recorded callbacks. The page runs in two modes: over a local history view,
 * and over direct loads that stay pending until the test answers or fails them. Changing a field
 * later tells the page nothing, so such tests call refresh() on the list state.
 */
#include "features/conversations/presentation/list/conversation_list_page_model.h"

#include "core/async/scheduler.h"
#include "core/async/stream.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/conversations_data_source.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <deque>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;
using Page = ConversationListPageModel;
using State = ConversationListState;
using Summaries = QList<ConversationSummary>;

const QString me = QStringLiteral("user-me");
// User and number both equal the harness's default sign-in, which makes the history readable.
// Tests make it unreadable by signing in another user, and turn it into a different history by
// moving both sides from 3 to 4.
const StoredAuthenticatedSession identity{me, 3};

// The result of utc() is dereferenced, so the minute has to form a valid time, 0 to 59. Tests use
// it for order only: a higher minute is a newer conversation.
formatting::Instant at(int minute) { return *formatting::Instant::utc(2024, 1, 1, 0, minute); }

// Ids are built from the conversation, so "a" gives "m-a" and "c-a", and two conversations do not
// share a message id. The sender is a user other than `me`.
std::shared_ptr<const ChatMessage> message(const QString& conversation, int minute, const QString& text) {
    ChatMessage::Fields f;
    f.id = QStringLiteral("m-") + conversation;
    f.clientId = QStringLiteral("c-") + conversation;
    f.conversationId = conversation;
    f.senderId = QStringLiteral("user-peer");
    f.content = text;
    f.createdAt = at(minute);
    return std::make_shared<const ChatMessage>(f);
}

// Rows are written as positional braces, so the order of the fields is part of the test data
// below: {"x", "Xavier", 3, 0, false, true} means minute 3, nothing unread, not a group, archived.
// A new field belongs at the end, where left-out values fall back to their defaults.
struct Row {
    QString id;
    QString title;
    int minute = 0;
    std::int64_t unread = 0;
    bool group = false;
    bool archived = false;
    QString text = QStringLiteral("olá");

    ConversationSummary make() const {
        ConversationSummary::Fields f;
        f.id = id;
        // Without a title the id stands in, so a row given by id alone still has something to
        // show.
        f.title = title.isEmpty() ? id : title;
        // One minute feeds both the message's creation time and lastMessageAt, so the two cannot
        // disagree.
        f.lastMessage = message(id, minute, text);
        f.lastMessageAt = at(minute);
        f.type = group ? ConversationType::group : ConversationType::direct;
        f.unreadCount = unread;
        f.isArchived = archived;
        f.inboxEligible = true;
        return ConversationSummary(f);
    }
};

// Keeps the order written. Several tests list the oldest row first and expect the newest first,
// which shows that the page did the sorting.
Summaries rows(std::initializer_list<Row> list) {
    Summaries out;
    for (const Row& r : list) out.append(r.make());
    return out;
}

QStringList ids(const Summaries& list) {
    QStringList out;
    for (const ConversationSummary& s : list) out.append(s.id());
    return out;
}

// Walks the model by row, so a comparison covers the order of its entries as well as their ids.
QStringList modelIds(const models::IdListModel& model) {
    QStringList out;
    for (int row = 0; row < model.count(); ++row) out.append(model.idAt(row));
    return out;
}

// The page over a list state whose sources are plain values, and over a home the test holds.
// Repository loads wait until the test answers them.
struct Harness {
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    bool historyEnabled = false;
    AuthState auth = AuthState::signedIn(me, 3);
    LocalHistoryViewState view;
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // Unanswered repository loads, oldest first. listSummaries adds at the back while answer() and
    // fail() take from the front, so replies go out in the order the loads were asked for.
    std::deque<async::Completer<Summaries>> loads;
    int historyRetries = 0;
    int moreRequested = 0;
    // What the page is told when it asks whether a signed-in action may go on. It starts open, so
    // a test of another refusal, such as read-only, does not pass because of it.
    bool gate = true;
    int newConversations = 0;
    int groupCreations = 0;
    int profiles = 0;
    // Declared before `page`, which is built over its address: members are destroyed in reverse
    // order, so the home outlives the page.
    ConversationListHome home;
    std::vector<std::pair<bool, qint64>> unreadReports;
    std::vector<QString> opened;
    // Matches `opened` index by index. The count is recorded at the signal because a
    // direct-loading page clears its own count on opening.
    std::vector<std::int64_t> openedUnread;
    std::unique_ptr<Page> page;

    Harness() {
        QObject::connect(&home, &ConversationListHome::unreadReported,
                         [this](bool complete, qint64 count) { unreadReports.emplace_back(complete, count); });
        QObject::connect(&home, &ConversationListHome::conversationOpenRequested, [this](const ConversationSummary& s) {
            opened.push_back(s.id());
            openedUnread.push_back(s.unreadCount());
        });
    }

    ~Harness() {
        // The page goes first, so the replies that follow have no page to update. Every load left
        // over is then answered, which lets its suspended waitFor() coroutine run to its end, and
        // the last pump runs what is still queued.
        page.reset();
        while (!loads.empty()) answer({});
        clock.pump();
    }

    // A static coroutine that takes the future by value: the copy lives in the coroutine's own
    // frame, so while suspended it refers neither to the harness nor to the lambda that started
    // it.
    static QCoro::Task<Summaries> waitFor(async::Future<Summaries> reply) {
        Summaries value = co_await reply;
        co_return value;
    }

    // The lambdas capture `this` and read the fields when called instead of copying them now. A
    // test can therefore change `auth` or `view` under a living page, but the harness must stay at
    // its address and outlive the state.
    State::Sources sources(ConversationListHooks hooks) {
        State::Sources s;
        s.ordering = std::move(hooks.ordering);
        s.localHistoryEnabled = [this] { return historyEnabled; };
        s.apiServices = [] { return false; };
        s.auth = [this] { return auth; };
        s.history = [this] { return view; };
        s.environment = [this] { return environment; };
        // Each call queues a completer before handing out its future, so a load that has started
        // can be found in `loads`, and its caller waits until the test completes it. The currency
        // check passed in is not consulted here.
        s.listSummaries = [this](network::IsCurrent) {
            loads.emplace_back();
            return waitFor(loads.back().future());
        };
        s.retryHistory = [this] { ++historyRetries; };
        s.onUnreadCountChanged = std::move(hooks.onUnreadCountChanged);
        s.lifecycle = &lifecycle;
        s.clock = &clock;
        return s;
    }

    Page::Services services() {
        Page::Services s;
        // The container is ignored because the sources are harness fields. The session test
        // replaces this factory to record which container it was given.
        s.makeState = [this](state::ProviderContainer*, bool signedOut, ConversationListHooks hooks) {
            return std::make_unique<State>(sources(std::move(hooks)), signedOut);
        };
        s.makeReads = [this](state::ProviderContainer*) {
            ConversationListPageReads reads;
            reads.listSources = [this] {
                ConversationListSources sources;
                sources.currentUserId = me;
                sources.selfName = QStringLiteral("Você");
                // The preview is the bare message text, so a search query can be matched against
                // Row::text as written.
                sources.preview = [](const ChatMessage& m) { return m.content(); };
                return sources;
            };
            reads.history = [this] { return view; };
            reads.loadMoreHistory = [this] { ++moreRequested; };
            reads.assistantBrand = [] { return localization::AssistantBrand{"Trivalo", "Lumi"}; };
            return reads;
        };
        s.authenticatedActionAllowed = [this] { return gate; };
        s.openNewConversation = [this] { ++newConversations; };
        s.openGroupCreation = [this] { ++groupCreations; };
        s.openProfile = [this] { ++profiles; };
        return s;
    }

    // The pump runs what construction queued. With historyEnabled false this leaves one load in
    // `loads`, which answer() or fail() needs to find there.
    Page& make() {
        page = std::make_unique<Page>(services(), &home);
        clock.pump();
        return *page;
    }

    // A page over a readable local history holding `list`.
    Page& overHistory(Summaries list) {
        // Set before make(), since the page reads these fields while it is being built. `auth`,
        // view.reading and view.issue are left alone, so a test can set them beforehand and they
        // hold.
        historyEnabled = true;
        view.identity = identity;
        view.conversations = std::move(list);
        return make();
    }

    // A page that loads directly and got `list` as its first answer.
    Page& loaded(Summaries list) {
        make();
        answer(std::move(list));
        return *page;
    }

    // Needs a pending load, as front() on an empty deque is undefined. The completer is copied out
    // and popped before it is completed, so a load started by the reply joins a queue that no
    // longer holds the old one. The pump then carries the value through waitFor() to the page.
    void answer(Summaries list) {
        async::Completer<Summaries> next = loads.front();
        loads.pop_front();
        next.complete(std::move(list));
        clock.pump();
    }

    // Same path and same precondition as answer(), but the waiting coroutine gets an exception
    // instead of a value.
    void fail() {
        async::Completer<Summaries> next = loads.front();
        loads.pop_front();
        next.completeError(std::make_exception_ptr(ConversationsException(QStringLiteral("x"), false)));
        clock.pump();
    }

    // Turns the layout's positions back into ids, in display order. Archived rows come last and
    // are included only while their section is expanded, so an archived "x" is absent from the
    // result when the section is collapsed.
    QStringList visible() const {
        const ConversationListLayout& layout = page->layout();
        QStringList out;
        for (int position : layout.display.rows) out.append(layout.index.summaryAt(position).id());
        if (layout.display.archivedExpanded) {
            for (int position : layout.display.archived) out.append(layout.index.summaryAt(position).id());
        }
        return out;
    }

    QStringList selected() const {
        QStringList out(page->listState()->selectedIds().begin(), page->listState()->selectedIds().end());
        // Sorted so that expectations do not depend on the order in which the ids are held: "b",
        // "a" comes out as "a", "b".
        out.sort();
        return out;
    }
};

// ---- search, filters, sort --------------------------------------------------------------------------

TEST(ConversationListPage, SearchNarrowsTheRowsAndDropsHiddenSelections) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}, {"b", "Bruno", 2, 0, false, false, "até amanhã"}, {"c", "Carla", 3}}));
    page.rowLongPressed("a");
    page.rowLongPressed("c");

    // Spaces are trimmed and case is folded, the accented letter included. The hit is in Bruno's
    // message "até amanhã" and not in a title, so the selected "a" and "c" are both hidden.
    page.setSearchText("  AMANHÃ ");
    EXPECT_EQ(h.visible(), QStringList{"b"});
    EXPECT_EQ(page.visibleCount(), 1);
    // Rows the search hides leave the selection; nothing was left, so selection mode ends.
    EXPECT_FALSE(page.selectionMode());

    page.setSearchText("");
    // Newest first again: minutes 3, 2, 1.
    EXPECT_EQ(h.visible(), (QStringList{"c", "b", "a"}));
}

TEST(ConversationListPage, PanoramaSearchFieldShowsWhileOpenOrQueriedAndClosingEmptiesIt) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}, {"b", "Bruno", 2}}));
    page.setUsesRoundedStyle(true);
    page.setUsesPanoramaLayout(true);
    EXPECT_EQ(page.family(), "panorama");
    EXPECT_FALSE(page.searchFieldShown());
    EXPECT_TRUE(page.showsSearchToggle());
    EXPECT_EQ(page.searchToggleTooltip(), "Buscar conversa");

    page.toggleSearch();
    EXPECT_TRUE(page.searchFieldShown());
    EXPECT_EQ(page.searchToggleTooltip(), "Fechar busca");
    page.setSearchText("ana");
    EXPECT_EQ(h.visible(), QStringList{"a"});

    // Closing does more than hide the field: it also clears "ana". A query left behind would go on
    // filtering and, as the end of this test shows, would keep the field on screen.
    page.toggleSearch();
    EXPECT_FALSE(page.searchOpen());
    EXPECT_EQ(page.searchText(), "");
    EXPECT_FALSE(page.searchFieldShown());
    EXPECT_EQ(h.visible(), (QStringList{"b", "a"}));

    // A query set without the toggle keeps the field on screen.
    page.setSearchText("b");
    EXPECT_TRUE(page.searchFieldShown());
}

TEST(ConversationListPage, FilterChipsChooseAndATapOnTheSelectedChipReturnsToAll) {
    struct Step {
        const char* key;
        bool chosen;
        const char* filter;
    };
    // The steps run on one page, so each starts from the filter the one before it left. The fourth
    // gives "all" only because the third chose "groups"; reordering the rows changes what has to
    // be expected. The unknown key is tried from "all" and the filter stays there.
    const Step steps[] = {
        {"unread", true, "unread"},
        // The checkable chip reports its new state: unchecked.
        {"unread", false, "all"},
        {"groups", true, "groups"},
        // A view that always reports a tap as chosen gets the same answer.
        {"groups", true, "all"},
        {"favorites", false, "all"},
        {"no-such-filter", true, "all"},
        {"archived", true, "archived"},
        {"all", true, "all"},
    };
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1, 2}, {"g", "Grupo", 2, 0, true}, {"x", "Xavier", 3, 0, false, true}}));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        page.chooseFilter(step.key, step.chosen);
        EXPECT_EQ(page.filter(), step.filter);
    }
    page.chooseFilter("groups", true);
    EXPECT_EQ(h.visible(), QStringList{"g"});
    EXPECT_TRUE(page.listNarrowed());
}

TEST(ConversationListPage, FilterChangeDropsSelectionsItHides) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1, 2}, {"b", "Bruno", 2}}));
    page.rowLongPressed("a");
    page.rowLongPressed("b");
    // "a" has 2 unread and "b" has none, so only "a" stays selected, and selection mode goes on
    // because something is left.
    page.chooseFilter("unread", true);
    EXPECT_EQ(h.selected(), QStringList{"a"});
    EXPECT_EQ(page.selectionTitle(), "1 selecionadas");
}

TEST(ConversationListPage, SortReordersTheListItself) {
    Harness h;
    Page& page = h.loaded(rows({{"z", "Zeca", 5}, {"a", "Ana", 1}, {"m", "Mara", 3, 4}}));
    // Sorted on arrival by minute, 5, 3, 1, and not kept in the order of the answer.
    EXPECT_EQ(ids(page.listState()->items()), (QStringList{"z", "m", "a"}));

    page.selectSort("name");
    EXPECT_EQ(page.sort(), "name");
    EXPECT_EQ(ids(page.listState()->items()), (QStringList{"a", "m", "z"}));
    EXPECT_EQ(h.visible(), (QStringList{"a", "m", "z"}));

    // "m" leads with 4 unread. "z" and "a" tie at 0 and come newest first, minute 5 before minute
    // 1, instead of keeping the name order from the sort before.
    page.selectSort("unread");
    EXPECT_EQ(h.visible(), (QStringList{"m", "z", "a"}));
    // An unknown key leaves the current sort in place instead of falling back to a default.
    page.selectSort("bogus");
    EXPECT_EQ(page.sort(), "unread");
}

// ---- folders ----------------------------------------------------------------------------------------

TEST(ConversationListPage, FoldersAreCreatedActiveRenamedInPlaceAndRemovedWithTheirMembers) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}, {"b", "Bruno", 2}, {"c", "Carla", 3}}));
    page.rowLongPressed("a");

    page.createFolder();
    EXPECT_TRUE(page.folderDialogOpen());
    EXPECT_EQ(page.folderDialogTitle(), "Criar pasta");
    EXPECT_EQ(page.folderDialogName(), "");
    // The spaces around the name are dropped; the rename dialog further down opens with
    // "Trabalho".
    page.saveFolderName("  Trabalho ");
    EXPECT_FALSE(page.folderDialogOpen());
    EXPECT_EQ(modelIds(*page.folders()), QStringList{"folder-1"});
    EXPECT_EQ(page.activeFolderId(), "folder-1");
    // The new folder is empty and shows nothing, yet the selection stays.
    EXPECT_TRUE(h.visible().isEmpty());
    // A folder hides rows without taking them out of the selection, unlike a search or a filter.
    EXPECT_EQ(h.selected(), QStringList{"a"});

    // The empty id means no active folder, so the view goes back to all rows.
    page.selectFolder("");
    page.rowFolderToggled("a", "folder-1");
    page.rowFolderToggled("b", "folder-1");
    page.createFolder();
    page.saveFolderName("Casa");
    EXPECT_EQ(modelIds(*page.folders()), (QStringList{"folder-1", "folder-2"}));

    // Saving "Casa" made folder-2 active, so folder-1 has to be chosen again before the rename,
    // which acts on the active folder.
    page.selectFolder("folder-1");
    // A tap on the active chip keeps it active.
    page.selectFolder("folder-1");
    EXPECT_EQ(page.activeFolderId(), "folder-1");
    EXPECT_EQ(h.visible(), (QStringList{"b", "a"}));
    page.folderMenuChosen("rename");
    EXPECT_EQ(page.folderDialogTitle(), "Renomear pasta");
    EXPECT_EQ(page.folderDialogName(), "Trabalho");
    page.saveFolderName("Escritório");
    // A rename keeps the folder's id and its place in the list. The members stay with it, so the
    // same two rows are still shown.
    EXPECT_EQ(modelIds(*page.folders()), (QStringList{"folder-1", "folder-2"}));
    EXPECT_EQ(page.folders()->data(page.folders()->index(0), Qt::UserRole + 2).toString(), "Escritório");
    EXPECT_EQ(h.visible(), (QStringList{"b", "a"}));

    // Deleting drops the folder together with both memberships, and the view returns to all rows
    // instead of moving on to folder-2.
    page.deleteActiveFolder();
    EXPECT_FALSE(page.folderActive());
    EXPECT_EQ(modelIds(*page.folders()), QStringList{"folder-2"});
    EXPECT_TRUE(page.folderState().memberships().isEmpty());
    EXPECT_EQ(h.visible(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(h.selected(), QStringList{"a"});

    // Numbers are not given out twice.
    page.createFolder();
    page.saveFolderName("Outra");
    // The number is counted on and not worked out from the folders that are left: with only
    // folder-2 remaining, the next one is folder-3.
    EXPECT_EQ(page.activeFolderId(), "folder-3");
}

TEST(ConversationListPage, FolderDialogGivesNothingForABlankNameACancelOrAMovedScope) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> meanwhile;
        QString typed;
        bool cancel;
    };
    // `meanwhile` runs between opening the dialog and saving, so the scope moves while the dialog
    // is open. In the third case sign-in and view both go to 4: still readable, but another
    // history. In the fourth only the sign-in changes, so it no longer matches the view's
    // identity.
    const Case cases[] = {
        {"blank name", [](Harness&) {}, "   ", false},
        {"cancelled", [](Harness&) {}, "Pasta", true},
        {"another readable history", [](Harness& h) {
             h.auth = AuthState::signedIn(me, 4);
             h.view.identity = StoredAuthenticatedSession{me, 4};
             h.page->listState()->refresh();
         }, "Pasta", false},
        {"the history no longer readable", [](Harness& h) {
             h.auth = AuthState::signedIn(QStringLiteral("someone-else"), 1);
             h.page->listState()->refresh();
         }, "Pasta", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
        page.createFolder();
        c.meanwhile(h);
        if (c.cancel) {
            page.cancelFolderDialog();
        } else {
            page.saveFolderName(c.typed);
        }
        // A refused save closes the dialog just as a cancel does, and leaves neither a folder nor
        // an active id behind.
        EXPECT_FALSE(page.folderDialogOpen());
        EXPECT_EQ(page.folders()->count(), 0);
        EXPECT_FALSE(page.folderActive());
    }
}

TEST(ConversationListPage, AnOverlayScopeChangeEmptiesTheFolders) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
    page.createFolder();
    page.saveFolderName("Pasta");
    page.rowFolderToggled("a", "folder-1");
    // The same user under another session number is a different scope. Both sides move before
    // refresh(), so the page goes straight from one readable history to the next.
    h.auth = AuthState::signedIn(me, 4);
    h.view.identity = StoredAuthenticatedSession{me, 4};
    page.listState()->refresh();
    EXPECT_EQ(page.folders()->count(), 0);
    EXPECT_TRUE(page.folderState().memberships().isEmpty());
    page.createFolder();
    page.saveFolderName("Nova");
    // Numbering belongs to the scope: it starts again at 1 here, whereas within one scope a
    // deleted folder's number is not reused.
    EXPECT_EQ(page.activeFolderId(), "folder-1");
}

// ---- selection mode ---------------------------------------------------------------------------------

TEST(ConversationListPage, SelectionModeTakesOverTheBarAndTapsToggle) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}, {"b", "Bruno", 2}, {"g", "Grupo", 3, 0, true}}));
    h.home.setShowStatusStrip(true);
    EXPECT_TRUE(page.showsStatusStrip());
    EXPECT_TRUE(page.assistantShortcutShown());

    // A group's long press with nothing selected opens its preview, not selection mode.
    page.rowLongPressed("g");
    EXPECT_FALSE(page.selectionMode());

    page.rowLongPressed("a");
    EXPECT_TRUE(page.selectionMode());
    EXPECT_EQ(page.toolbarHeight(), 56);
    EXPECT_FALSE(page.showsStatusStrip());
    EXPECT_FALSE(page.assistantShortcutShown());
    // In selection mode a tap selects instead of opening, a group too.
    page.rowTapped("b");
    page.rowLongPressed("g");
    EXPECT_TRUE(h.opened.empty());
    EXPECT_EQ(h.selected(), (QStringList{"a", "b", "g"}));
    EXPECT_EQ(page.selectionTitle(), "3 selecionadas");
    {
        // The language is switched only while this object lives. The end of the block restores it,
        // so later checks see the usual texts again.
        testing::InterfaceLanguage english;
        EXPECT_EQ(page.selectionTitle(), "3 selected");
    }
    EXPECT_EQ(page.rowsInput().selectedIds, (QSet<QString>{"a", "b", "g"}));

    // "b" is already selected, so this tap takes it out: 3 becomes 2.
    page.rowTapped("b");
    EXPECT_EQ(page.selectedCount(), 2);
    page.clearSelection();
    EXPECT_FALSE(page.selectionMode());
    EXPECT_TRUE(page.showsStatusStrip());
}

TEST(ConversationListPage, BatchMenuListsEachFolderTwiceAfterTheFixedItems) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
    page.createFolder();
    page.saveFolderName("Pasta");
    const QStringList keys = modelIds(*page.batchMenu());
    // Eight fixed items plus an add and a remove entry for each folder: 8 + 2 * 1 = 10. An ASSERT,
    // because mid(8) below relies on this count.
    ASSERT_EQ(keys.size(), 10);
    EXPECT_EQ(keys.mid(8), (QStringList{"bulk-folder-add-folder-1", "bulk-folder-remove-folder-1"}));
    // Nothing here can delete the selection, so the delete item stays off.
    const int remove = page.batchMenu()->indexOf("bulk-delete");
    EXPECT_FALSE(page.batchMenu()->data(page.batchMenu()->index(remove), Qt::UserRole + 4).toBool());
}

TEST(ConversationListPage, ReadOnlyChangesNothing) {
    Harness h;
    // Set before the page is built, so this covers a page that starts read-only. The next test
    // covers the switch on a living page.
    h.home.setReadOnly(true);
    Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
    page.rowLongPressed("a");
    page.createFolder();
    page.openNewConversation(false);
    page.openNewConversation(true);
    page.openProfile();
    page.emptyAction("new-conversation");
    EXPECT_FALSE(page.selectionMode());
    EXPECT_FALSE(page.folderDialogOpen());
    EXPECT_FALSE(page.assistantShortcutShown());
    // The counters only go up, so a sum of 0 proves that each of them is 0. The gate is open here,
    // which leaves read-only as the reason nothing opened.
    EXPECT_EQ(h.newConversations + h.groupCreations + h.profiles, 0);
}

TEST(ConversationListPage, SwitchingToReadOnlyEndsSelectionMode) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
    page.rowLongPressed("a");
    ASSERT_TRUE(page.selectionMode());
    h.home.setReadOnly(true);
    EXPECT_FALSE(page.selectionMode());
    EXPECT_TRUE(page.readOnly());
    EXPECT_EQ(h.visible(), QStringList{"a"});
}

// ---- body ---------------------------------------------------------------------------------------------

TEST(ConversationListPage, DirectLoadBodyKeepsKnownRowsUnderItsStatusRow) {
    Harness h;
    Page& page = h.make();
    EXPECT_FALSE(page.usesLocalHistory());
    // The load started by make() is still unanswered, and that is what holds the page in
    // "loading".
    EXPECT_EQ(page.bodyState(), "loading");
    EXPECT_FALSE(page.rowsShown());
    EXPECT_EQ(page.statusTitle(), "Atualizando conversas…");
    EXPECT_EQ(page.statusSubtitle(), "A lista aparecerá quando a conexão estiver disponível.");

    h.fail();
    EXPECT_EQ(page.bodyState(), "failed");
    EXPECT_EQ(page.statusTitle(), "Não foi possível atualizar agora.");
    EXPECT_FALSE(page.rowsShown());

    // Puts a new load in the queue; the failed one is already gone, and the answer below needs one
    // to complete.
    page.retry();
    EXPECT_EQ(page.bodyState(), "loading");
    h.answer(rows({{"a", "Ana", 1}}));
    EXPECT_EQ(page.bodyState(), "rows");
    EXPECT_TRUE(page.rowsShown());

    // A reload over known rows: no status row while it runs; after its failure the status row
    // sits over the rows.
    page.retry();
    EXPECT_EQ(page.bodyState(), "rows");
    h.fail();
    EXPECT_EQ(page.bodyState(), "failed");
    EXPECT_TRUE(page.rowsShown());
    EXPECT_EQ(page.statusSubtitle(), "Os dados disponíveis continuam aqui.");
    EXPECT_EQ(h.visible(), QStringList{"a"});
}

TEST(ConversationListPage, LocalHistoryBodyFollowsTheView) {
    struct Case {
        const char* name;
        bool readable;
        bool hasRows;
        bool reading;
        bool issue;
        const char* body;
        bool refreshInMenu;
    };
    // The fifth and sixth cases both have rows and an issue and differ only in whether the history
    // is readable: the readable one keeps its rows, the other shows "history-error". The refresh
    // item is missing from the menu exactly where the body is "history-error".
    const Case cases[] = {
        {"settled and empty: the empty state", true, false, false, false, "rows", true},
        {"reading with nothing yet", true, false, true, false, "reading", true},
        {"reading over rows", true, true, true, false, "rows", true},
        {"an issue with nothing listed", true, false, false, true, "history-error", false},
        {"an issue over rows keeps them", true, true, false, true, "rows", true},
        {"unreadable with an issue", false, true, false, true, "history-error", false},
        {"unreadable without an issue", false, true, false, false, "reading", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.view.reading = c.reading;
        if (c.issue) h.view.issue = QStringLiteral("history_unavailable");
        // overHistory() sets the view's identity but not `auth`, so this sign-in stays and does
        // not match it.
        if (!c.readable) h.auth = AuthState::signedIn(QStringLiteral("someone-else"), 1);
        Page& page = h.overHistory(c.hasRows ? rows({{"a", "Ana", 1}}) : Summaries{});
        EXPECT_EQ(page.bodyState(), c.body);
        EXPECT_EQ(page.showsHistoryRefresh(), c.refreshInMenu);
        // In this mode only the error body has a status title; "reading" leaves it empty.
        EXPECT_EQ(page.statusTitle(), QString(c.body) == "history-error" ? "Não foi possível abrir suas conversas." : "");
    }
}

TEST(ConversationListPage, LoadMoreWhileTheHistoryHasAnotherPage) {
    Harness h;
    h.view.nextPageToken = QStringLiteral("next");
    h.view.reading = true;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
    EXPECT_TRUE(page.showsLoadMore());
    EXPECT_FALSE(page.loadMoreEnabled());
    // Called although the button is disabled, to show that loadMore() itself refuses while a read
    // is running.
    page.loadMore();
    EXPECT_EQ(h.moreRequested, 0);

    h.view.reading = false;
    page.listState()->refresh();
    EXPECT_TRUE(page.loadMoreEnabled());
    page.loadMore();
    EXPECT_EQ(h.moreRequested, 1);

    // Without a token there is no further page, and the entry disappears instead of being shown
    // disabled.
    h.view.nextPageToken.reset();
    page.listState()->refresh();
    EXPECT_FALSE(page.showsLoadMore());
}

TEST(ConversationListPage, ComposeButtonHidesWhereTheEmptyStateOffersItsOwn) {
    struct Case {
        const char* name;
        bool rounded;
        bool hasRows;
        bool reading;
        bool filtered;
        bool selecting;
        bool shown;
    };
    // The second and third cases show that an empty history hides the button only once reading has
    // ended. In the fourth the one row is filtered out and the button still shows: what counts is
    // having no conversations, not having none on screen.
    const Case cases[] = {
        {"rows listed", true, true, false, false, false, true},
        {"settled empty history", true, false, false, false, false, false},
        {"empty while reading", true, false, true, false, false, true},
        {"nothing passes a filter", true, true, false, true, false, true},
        {"selection mode", true, true, false, false, true, false},
        {"the plain look has none", false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.view.reading = c.reading;
        Page& page = h.overHistory(c.hasRows ? rows({{"a", "Ana", 1}}) : Summaries{});
        page.setUsesRoundedStyle(c.rounded);
        // Both look settings are fixed here, so the result does not depend on the page's defaults.
        page.setUsesPanoramaLayout(false);
        if (c.filtered) page.chooseFilter("pinned", true);
        if (c.selecting) page.rowLongPressed("a");
        EXPECT_EQ(page.composeButtonShown(), c.shown);
    }
}

TEST(ConversationListPage, DirectLoadComposeButtonShowsUntilAnEmptyAnswer) {
    Harness h;
    Page& page = h.make();
    page.setUsesRoundedStyle(true);
    page.setUsesPanoramaLayout(false);
    // While the load runs it is not yet known that the list is empty, so the button stays until
    // the answer settles it.
    EXPECT_TRUE(page.composeButtonShown());
    h.answer({});
    EXPECT_FALSE(page.composeButtonShown());
}

TEST(ConversationListPage, VisibleCountAndUnreadChip) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1, 3}, {"b", "Bruno", 2, 1}, {"x", "Xavier", 3, 5, false, true}}));
    page.setHeaderWidth(400);
    // The archived "x" is left out of both numbers. The chip counts conversations with something
    // unread, not messages: "a" has 3 and "b" has 1, which gives 2 and not 4.
    EXPECT_EQ(page.visibleCountText(), "2 conversas");
    EXPECT_EQ(page.unreadChipLabel(), "Não lidas 2");
    page.setSearchText("ana");
    EXPECT_EQ(page.visibleCountText(), "1 conversa");
    // The count needs room: it shows at width 400 and is empty at 200.
    page.setHeaderWidth(200);
    EXPECT_EQ(page.visibleCountText(), "");
}

// ---- opening and the empty state --------------------------------------------------------------------

TEST(ConversationListPage, DirectLoadOpeningClearsTheUnreadCountAtOnce) {
    Harness h;
    Page& page = h.loaded(rows({{"a", "Ana", 1, 3}, {"b", "Bruno", 2}}));
    page.rowTapped("a");
    ASSERT_EQ(h.opened, std::vector<QString>{"a"});
    // The home gets the row as it was tapped.
    EXPECT_EQ(h.openedUnread.front(), 3);
    // Items are sorted newest first, so "a", at minute 1, is the last one.
    EXPECT_EQ(page.listState()->items().back().unreadCount(), 0);
    // The count is cleared in place; opening a conversation starts no new load.
    EXPECT_EQ(h.loads.size(), 0u);
}

TEST(ConversationListPage, LocalHistoryOpeningLeavesTheCountAndNeedsTheRow) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1, 3}}));
    page.rowTapped("a");
    // An id that is not in the list opens nothing, hence the single entry below.
    page.rowTapped("gone");
    EXPECT_EQ(h.opened, std::vector<QString>{"a"});
    // The count comes from the history view here, and the tap does not change that view.
    EXPECT_EQ(page.listState()->items().front().unreadCount(), 3);
}

TEST(ConversationListPage, EmptyStateActionsGoWhereTheirButtonsSay) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1}}));
    page.createFolder();
    page.saveFolderName("Pasta");
    page.chooseFilter("unread", true);
    // Folder, filter and search now narrow the list together. The actions below lift them one at a
    // time, and the checks between them show that lifting one leaves the next in place.
    page.setSearchText("zz");

    page.emptyAction("clear-search");
    EXPECT_EQ(page.searchText(), "");
    EXPECT_EQ(page.filter(), "unread");
    page.emptyAction("clear-filter");
    EXPECT_EQ(page.filter(), "all");
    EXPECT_TRUE(page.folderActive());
    page.emptyAction("show-all");
    EXPECT_FALSE(page.folderActive());
    EXPECT_EQ(h.visible(), QStringList{"a"});

    page.emptyAction("new-conversation");
    page.emptyAction("create-group");
    // An unknown key does nothing, so both counters stay at 1.
    page.emptyAction("whatever");
    EXPECT_EQ(h.newConversations, 1);
    EXPECT_EQ(h.groupCreations, 1);

    // A refused gate opens nothing.
    h.gate = false;
    page.emptyAction("new-conversation");
    page.openProfile();
    EXPECT_EQ(h.newConversations, 1);
    EXPECT_EQ(h.profiles, 0);
}

// ---- the home -----------------------------------------------------------------------------------------

TEST(ConversationListPage, HomeInputsReachTheRowsAndTheUnreadTotalReachesTheHome) {
    Harness h;
    Page& page = h.loaded(rows({{"a", "Ana", 1, 2}, {"b", "Bruno", 2, 5}, {"x", "Xavier", 3, 1, false, true}}));
    EXPECT_TRUE(h.unreadReports.empty()) << "sent after the frame";
    async::flushFrameCallbacks();
    ASSERT_EQ(h.unreadReports.size(), 1u);
    // 2 + 5 + 1 = 8: this total counts messages and includes the archived row, unlike the unread
    // chip.
    EXPECT_EQ(h.unreadReports.back(), (std::pair<bool, qint64>{true, 8}));

    h.home.setSplitView(true);
    h.home.setActiveConversationId("b");
    EXPECT_TRUE(page.splitView());
    EXPECT_TRUE(page.rowsInput().splitView);
    EXPECT_EQ(page.rowsInput().activeConversationId, std::optional<QString>("b"));
    // The home expresses "no active conversation" as an empty string, and the rows receive it as
    // nullopt.
    h.home.setActiveConversationId("");
    EXPECT_EQ(page.rowsInput().activeConversationId, std::nullopt);

    // Each build of the page reports again after the frame, changed or not.
    const std::size_t before = h.unreadReports.size();
    page.setSearchText("ana");
    async::flushFrameCallbacks();
    // The split view, active id and search changes since the last flush come out as one report,
    // not one each. The total stays 8 although the search hides "b".
    EXPECT_EQ(h.unreadReports.size(), before + 1);
    EXPECT_EQ(h.unreadReports.back(), (std::pair<bool, qint64>{true, 8}));

    h.home.setAssistantSelected(true);
    EXPECT_TRUE(page.assistantSelected());
    // Of the two brand strings given by the harness, the second is the assistant's name and the
    // first goes into the subtitle.
    EXPECT_EQ(page.assistantName(), "Lumi");
    EXPECT_EQ(page.assistantSubtitle(), "IA do Trivalo");
    bool asked = false;
    QObject::connect(&h.home, &ConversationListHome::assistantRequested, [&] { asked = true; });
    page.openAssistant();
    EXPECT_TRUE(asked);
}


TEST(ConversationListPage, TextsFollowTheInterfaceLanguage) {
    Harness h;
    Page& page = h.overHistory(rows({{"a", "Ana", 1, 3}}));
    // The look is set before the counter is connected, so these changes are not counted.
    page.setUsesRoundedStyle(false);
    page.setUsesPanoramaLayout(false);
    int announced = 0;
    QObject::connect(&page, &Page::unreadChipLabelChanged, [&] { ++announced; });
    EXPECT_EQ(page.sortMenuTooltip(), "Ordenar por");
    EXPECT_EQ(page.filtersToggleLabel(), "Filtros e pastas");
    {
        testing::InterfaceLanguage english;
        EXPECT_EQ(announced, 1);
        // One conversation has unread messages, so the label says 1 although that conversation
        // holds 3 of them.
        EXPECT_EQ(page.unreadChipLabel(), "Unread 1");
        EXPECT_EQ(page.assistantSubtitle(), "Trivalo AI");
        EXPECT_EQ(page.sortMenuTooltip(), "Sort by");
        page.toggleFiltersPanel();
        EXPECT_EQ(page.filtersToggleLabel(), "Hide filters and folders");
        page.createFolder();
        EXPECT_EQ(page.folderDialogTitle(), "Create folder");
    }
    // One signal for the switch to English and one for the way back when the block ended. Opening
    // the filters panel and the folder dialog in between added none.
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(page.unreadChipLabel(), "Não lidas 1");
}

TEST(ConversationListPage, ALanguageChangeLeavesALoadRunning) {
    Harness h;
    Page& page = h.make();
    {
        testing::InterfaceLanguage english;
        EXPECT_EQ(page.bodyState(), "loading");
        EXPECT_EQ(page.statusTitle(), "Refreshing chats…");
    }
    // Completes the load begun before the language changed. Its rows reaching the page show that
    // the switch did not drop it.
    h.answer(rows({{"a", "Ana", 1}}));
    EXPECT_EQ(page.bodyState(), "rows");
}

// ---- the session ----------------------------------------------------------------------------------------

TEST(ConversationListPage, SessionBoundPartsAreMadeOverTheOpenSessionAndLeaveItBeforeItCloses) {
    Harness h;
    state::ProviderContainer process;
    auth::SessionScope session(process);
    std::vector<state::ProviderContainer*> madeOver;
    // Whether every state made over the session was gone by the time the session said it closes.
    std::vector<QPointer<State>> states;
    bool sessionStateAliveAtClose = false;

    Page::Services services = h.services();
    services.process = &process;
    services.session = &session;
    services.makeState = [&](state::ProviderContainer* container, bool signedOut, ConversationListHooks hooks) {
        madeOver.push_back(container);
        auto state = std::make_unique<State>(h.sources(std::move(hooks)), signedOut);
        // States over the process container are left out, since they may well be alive when the
        // session closes.
        if (container != &process) states.emplace_back(state.get());
        return state;
    };
    // Set by hand because overHistory() would build the page from the plain services, without the
    // session.
    h.historyEnabled = true;
    h.view.identity = identity;
    h.view.conversations = rows({{"a", "Ana", 1}});
    h.page = std::make_unique<Page>(std::move(services), &h.home);
    Page& page = *h.page;
    // No session is open yet, so the first state is made over the process container.
    ASSERT_EQ(madeOver, std::vector<state::ProviderContainer*>{&process});
    // Heard after the page's own handler, still before the session's container closes.
    QObject::connect(&session, &auth::SessionScope::closing, [&] {
        // Qt calls handlers in the order they were connected, so the page has already reacted. A
        // pointer that is still set here marks a session state that outlived the closing signal.
        for (const QPointer<State>& state : states) sessionStateAliveAtClose = sessionStateAliveAtClose || state;
    });

    page.rowLongPressed("a");
    session.follow(auth::AuthenticatedSessionIdentity{me, 3});
    ASSERT_EQ(madeOver.size(), 2u);
    EXPECT_EQ(madeOver.back(), session.container());
    // A new session is a new list: nothing selected for the last one stays.
    EXPECT_FALSE(page.selectionMode());
    EXPECT_EQ(h.visible(), QStringList{"a"});

    // Signed out, the home shows the process's retained history.
    h.home.setReadOnly(true);
    EXPECT_EQ(madeOver.back(), &process);
    h.home.setReadOnly(false);
    EXPECT_EQ(madeOver.back(), session.container());

    session.close();
    EXPECT_EQ(madeOver.back(), &process);
    // One state on the process container made while the scope was closing, before it closed.
    EXPECT_EQ(madeOver.size(), 5u);
    EXPECT_FALSE(sessionStateAliveAtClose);
    // The harness is declared before `process` and `session` and would outlive them. The page uses
    // both, so it has to be destroyed here, while they still exist.
    h.page.reset();
}

}  // namespace
}  // namespace trivalo::conversations
