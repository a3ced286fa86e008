/*
 * Drives the conversation list page, created from QML, over its real models with sources the
 * fixture controls, and checks both what is drawn and what reaches the models. A test picks a
 * look, creates the page with show(), completes the pending load with answer() or fail(), and then
 * reads items by object name or emits their signals. Repository loads queue up in the fixture,
 * while the local history and the profile are plain members read through lambdas, so a change
 * there has to be announced. Every helper that changes something ends in settle(), because
 * bindings, popups and delegates are only up to date after frames have run. The look is set before
 * the page is created, and the page is dropped before the services and the engine it uses.
 */
#include "features/conversations/presentation/list/conversation_list_page_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/data/conversations_data_source.h"
#include "features/conversations/presentation/list/conversation_list_actions.h"
#include "features/conversations/presentation/list/conversation_row_sources.h"
#include "features/home/presentation/home_page_model.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trivalo::conversations {
namespace {

using Summaries = QList<ConversationSummary>;
using theme::TrivaloUiLayout;

const QString me = QStringLiteral("user-me");
// The same id and the same number go into AuthState::signedIn in the sources below, so a history
// view that carries this identity matches the signed-in session.
const auth::StoredAuthenticatedSession identity{me, 3};

// The result of utc() is dereferenced unchecked, so minute must stay within 0 to 59. at(40) is
// 09:40 UTC.
formatting::Instant at(int minute) { return *formatting::Instant::utc(2024, 1, 1, 9, minute); }

// An aggregate with defaults, so a test row spells out only what sets it apart. The two pointers
// are borrowed and must stay valid until make() has copied them into strings.
struct Row {
    const char* id;
    const char* title;
    int minute = 0;
    std::int64_t unread = 0;
    bool group = false;
    bool pinned = false;

    // Builds the summary together with its last message. The message id comes from the
    // conversation id ("c-ana" gives "m-c-ana"), and both carry the same time, so sorting by
    // activity and the time shown in the row agree. The sender differs from me, which makes every
    // last message an incoming one.
    ConversationSummary make() const {
        ChatMessage::Fields m;
        m.id = QStringLiteral("m-") + QString::fromUtf8(id);
        m.clientId = m.id;
        m.conversationId = QString::fromUtf8(id);
        m.senderId = QStringLiteral("user-peer");
        m.content = QStringLiteral("até já");
        m.createdAt = at(minute);
        ConversationSummary::Fields f;
        f.id = QString::fromUtf8(id);
        f.title = QString::fromUtf8(title);
        f.lastMessage = std::make_shared<const ChatMessage>(m);
        f.lastMessageAt = at(minute);
        f.type = group ? ConversationType::group : ConversationType::direct;
        f.unreadCount = unread;
        f.isPinned = pinned;
        f.inboxEligible = true;
        return ConversationSummary(f);
    }
};

// Enough rows to scroll a short window.
Summaries many() {
    Summaries out;
    for (int i = 0; i < 14; ++i) {
        // Named locals keep the bytes alive while make() reads them; constData() of a temporary
        // would dangle once its statement ended.
        const QByteArray id = "c-" + QByteArray::number(i);
        const QByteArray title = "Pessoa " + QByteArray::number(i);
        // Each row is a minute older than the one before, from 50 for c-0 down to 37 for c-13, so
        // no two rows tie on time.
        out.append(Row{id.constData(), title.constData(), 50 - i}.make());
    }
    return out;
}

// Four rows, one of them a group, two with unread messages and none pinned. Tests rely on this:
// entries() is 4, and the pinned filter gives an empty list.
Summaries sample() {
    Summaries out;
    for (const Row& row : {Row{"c-ana", "Ana Lopes", 40, 2}, Row{"c-bruno", "Bruno Reis", 30},
                           Row{"g-trilha", "Trilha de sábado", 20, 5, true}, Row{"c-carla", "Carla Dias", 10}})
        out.append(row.make());
    return out;
}

// The page as the home shows it, made by QML over the shared services, with a list state whose
// sources the test moves: repository loads wait until the test answers them, the local history
// view is a plain value.
class ConversationListPageUiTest : public ::testing::Test {
protected:
    // Declared ahead of stage, which is constructed with it; members are destroyed in reverse
    // order, so the clock also outlives the stage.
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    state::ProviderContainer process;
    ConversationListHome home;
    // Read through a lambda whenever the state asks, so a test sets it before show() to have the
    // new page start on the local history instead of a repository load.
    bool historyEnabled = false;
    // Shared by the list state, the actions and the page reads. Assigning to it notifies nobody:
    // after a change on a live page, call readsChanged and refresh the list state.
    LocalHistoryViewState view;
    // The initials come from the first and last words of the name: "Marta Sousa Lima" gives "ML",
    // with the middle name left out.
    ConversationListProfile profile{true, QStringLiteral("Marta Sousa Lima"), {}, 0};
    // One completer for each load not yet answered, oldest first. Its size therefore tells a test
    // how many requests are waiting.
    std::deque<async::Completer<Summaries>> loads;
    // Empty until a page calls follow, then holds the callback of the page that followed last.
    std::function<void()> readsChanged;
    // Names of the screens the page asked to open, in the order of the requests.
    QStringList opened;
    ::trivalo::testing::ThemedScene stage{clock};
    // Owns the page. Declared after stage, so it is destroyed before the engine and window in
    // there even if TearDown did not reset it.
    std::unique_ptr<QObject> object;
    // Borrowed from object: usable after show() and only until object is reset again.
    QQuickItem* root = nullptr;

    // Adapts the completer's future to the task type the list state expects. The future is taken
    // by value so that the coroutine frame holds it, and nothing refers back to the deque entry,
    // which is popped before completion.
    static QCoro::Task<Summaries> waitFor(async::Future<Summaries> reply) {
        Summaries value = co_await reply;
        co_return value;
    }

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        // QML constructs the model, so nothing can be passed to it directly; it picks its services
        // up from this shared factory. The fixture pointer serves as the key, and TearDown has to
        // clear with the same one.
        ConversationListPageModel::setSharedServices(this, [this] {
            ConversationListPageModel::Services services;
            services.process = &process;
            services.makeState = [this](state::ProviderContainer*, bool signedOut, ConversationListHooks hooks) {
                return std::make_unique<ConversationListState>(stateSources(std::move(hooks)), signedOut);
            };
            services.makeRows = [](state::ProviderContainer*) {
                ConversationRowSources sources;
                sources.currentUserId = [] { return std::optional<QString>(me); };
                sources.authenticated = [] { return true; };
                sources.apiServices = [] { return true; };
                // Formats in UTC, so that the row times, and with them the screenshots, do not
                // depend on the machine's time zone: at(40) reads "09:40".
                sources.messageTime = [](const QDateTime& instant, bool) {
                    return instant.toUTC().toString(QStringLiteral("HH:mm"));
                };
                return std::make_unique<ConversationRows>(std::make_shared<const ConversationRowSources>(sources));
            };
            services.makeReads = [this](state::ProviderContainer*) { return reads(); };
            // These three only note which screen was asked for, which lets a test check navigation
            // without having those screens.
            services.openNewConversation = [this] { opened << QStringLiteral("new-conversation"); };
            services.openGroupCreation = [this] { opened << QStringLiteral("group-creation"); };
            services.openProfile = [this] { opened << QStringLiteral("profile"); };
            services.authenticatedActionAllowed = [] { return true; };
            // Actions over the test's signed-in session, so a group's long press opens its preview.
            services.makeActions = [this](ConversationListState& state, ConversationScreenContext context,
                                          ConversationListActionHooks hooks) {
                auto sources = std::make_shared<ConversationListActionSources>();
                sources->apiServices = [] { return true; };
                // The same session as in stateSources(); the state and the actions have to agree
                // on who is signed in.
                sources->auth = [] { return auth::AuthState::signedIn(me, 3); };
                sources->environment = [] { return config::AppEnvironment::localDefaults(); };
                sources->history = [this] { return view; };
                sources->clearGroupHistoryAvailable = [] { return false; };
                sources->clock = &clock;
                sources->hooks = std::move(hooks);
                return std::make_unique<ConversationListActions>(state, std::move(context), std::move(sources));
            };
            return services;
        });
    }

    // The order matters. The page goes while its engine and services still exist, then leftover
    // loads are completed with an empty list so that the coroutines suspended in waitFor() can
    // finish, and only then are the engine and the shared registrations taken away.
    void TearDown() override {
        object.reset();
        while (!loads.empty()) answer({});
        settle();
        stage.engine.reset();
        ConversationListPageModel::clearSharedServices(this);
        theme::ThemeBridge::setShared(nullptr);
    }

    // Mixes the page's own hooks (ordering, unread count, displayed list) with sources that read
    // the fixture. The lambdas capture this, and the lifecycle and clock are raw pointers, so the
    // fixture must outlive every state built from the result.
    ConversationListState::Sources stateSources(ConversationListHooks hooks) {
        ConversationListState::Sources s;
        s.ordering = hooks.ordering;
        s.localHistoryEnabled = [this] { return historyEnabled; };
        s.apiServices = [] { return true; };
        s.auth = [] { return auth::AuthState::signedIn(me, 3); };
        s.history = [this] { return view; };
        s.environment = [] { return config::AppEnvironment::localDefaults(); };
        // Ignores the currency check it is given and just queues a completer. The returned task
        // stays suspended until answer() or fail() takes that entry from the front.
        s.listSummaries = [this](network::IsCurrent) {
            loads.emplace_back();
            return waitFor(loads.back().future());
        };
        s.retryHistory = [] {};
        // No archive settings are known, so the state gets an empty optional rather than default
        // settings.
        s.archiveSettings = [] { return std::optional<ConversationListState::GroupArchiveSettings>(); };
        s.invalidateArchiveSettings = [] {};
        s.activeConversationId = [this] { return home.activeConversation(); };
        s.onUnreadCountChanged = hooks.onUnreadCountChanged;
        s.rememberDisplayedList = hooks.rememberDisplayedList;
        s.lifecycle = &lifecycle;
        s.clock = &clock;
        return s;
    }

    // What the page reads besides the list state. The previews are the plain message text and
    // drafts are empty, so a row shows exactly the content set in Row::make().
    ConversationListPageReads reads() {
        ConversationListPageReads r;
        r.listSources = [] {
            ConversationListSources sources;
            sources.currentUserId = me;
            sources.selfName = QStringLiteral("Você");
            sources.preview = [](const ChatMessage& message) { return message.content(); };
            sources.draft = [](const QString&) { return QString(); };
            return sources;
        };
        r.history = [this] { return view; };
        r.loadMoreHistory = [] {};
        r.profile = [this] { return profile; };
        r.assistantBrand = [] { return localization::AssistantBrand{QStringLiteral("Trivalo"), QStringLiteral("Ondre")}; };
        // Keeps the page's callback so that a test can announce a change itself. The returned
        // pointer is merely a non-null token for the page to hold.
        r.follow = [this](std::function<void()> changed) -> std::shared_ptr<void> {
            readsChanged = std::move(changed);
            return std::make_shared<int>(0);
        };
        return r;
    }

    // Replaces any page shown before, so a test can call it repeatedly. A failed ASSERT in here
    // leaves only this helper, not the calling test.
    void show(QSize size) {
        // The old page is dropped and its unanswered loads are drained first, so that afterwards
        // loads holds only what the new page requested.
        object.reset();
        while (!loads.empty()) answer({});
        QQmlComponent component(stage.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ConversationListPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The home is passed as an initial property because those are set before the component
        // completes; setting it after creation would be too late for anything the page does on
        // completion.
        object.reset(component.createWithInitialProperties({{"home", QVariant::fromValue<QObject*>(&home)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Sets the visual parent only; object keeps the ownership.
        root->setParentItem(stage.window->contentItem());
        // Nothing ties the page's size to the window's here, so both are set.
        stage.window->resize(size);
        root->setSize(size);
        settle();
    }

    // Work and rendering feed each other: pumped work changes bindings, grabbing the window forces
    // layout and a frame, and the frame callbacks may queue more work. Three turns let such chains
    // play out, and the last pump runs what the final flush queued.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            clock.pump();
            stage.window->grabWindow();
            async::flushFrameCallbacks();
        }
        clock.pump();
    }

    // Completes the oldest pending load. There must be one, since front() on an empty deque is
    // undefined; callers assert that first where it is not evident.
    void answer(Summaries list) {
        // Copied and popped before completing, because completing can start another load that
        // appends to the same deque.
        async::Completer<Summaries> next = loads.front();
        loads.pop_front();
        next.complete(std::move(list));
        settle();
    }
    // The counterpart of answer() for an error, with the same need for a pending load.
    void fail() {
        async::Completer<Summaries> next = loads.front();
        loads.pop_front();
        next.completeError(std::make_exception_ptr(ConversationsException(QStringLiteral("offline"), false)));
        settle();
    }

    ConversationListPageModel* model() const {
        // The model belongs to the page, so a pointer obtained here must not be kept across
        // another show().
        return root->property("model").value<ConversationListPageModel*>();
    }
    // Searches from the window's content item rather than from the page, because open popups and
    // dialogs are placed outside the page's own item tree. Hidden items are not found, so null
    // means absent or invisible.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(stage.window->contentItem(), name); }
    bool shown(const char* name) const { return item(QString::fromUtf8(name)) != nullptr; }
    QString textOf(const char* name) const {
        QQuickItem* found = item(QString::fromUtf8(name));
        // The marker keeps a missing item apart from one whose text is empty when a comparison
        // fails.
        return found ? found->property("text").toString() : QStringLiteral("<not shown>");
    }
    void tap(const char* name) {
        QQuickItem* control = item(QString::fromUtf8(name));
        ASSERT_TRUE(control) << name;
        // Emits the control's signal instead of sending a mouse event. It thus takes effect on a
        // disabled or covered control too, so tests of availability read isEnabled() or the
        // geometry instead.
        QMetaObject::invokeMethod(control, "clicked");
        settle();
    }
    // Menu items live in their popup, which only shows them while it is open.
    void choose(const char* menu, const char* entry) {
        tap(menu);
        QQuickItem* found = item(QString::fromUtf8(entry));
        ASSERT_TRUE(found) << entry;
        QMetaObject::invokeMethod(found, "triggered");
        settle();
    }
    // Looks through the object tree, so unlike item() it does not depend on visibility.
    QQuickItem* list() const { return root->findChild<QQuickItem*>(QStringLiteral("conversation-scroll")); }
    // The count property covers every entry in the view's model, including those scrolled out of
    // sight that have no delegate.
    int entries() const { return list()->property("count").toInt(); }
    // The delegate of the entry with this key ("conversation-tile-" and the id for a row), as the
    // view made it.
    QQuickItem* entry(const QString& key) const {
        // A list view creates delegates only around its visible part, so an entry far from it
        // yields null although it is in the list.
        const QList<QQuickItem*> made = list()->property("contentItem").value<QQuickItem*>()->childItems();
        for (QQuickItem* each : made) {
            if (each->property("key").toString() == key) return each;
        }
        return nullptr;
    }
    void longPress(const char* id) {
        QQuickItem* row = entry(QStringLiteral("conversation-tile-") + QString::fromUtf8(id));
        ASSERT_TRUE(row) << id;
        // invokeMethod matches the signature by name and argument types, so the delegate's signal
        // must take exactly one QString, the conversation id.
        QMetaObject::invokeMethod(row, "longPressed", Q_ARG(QString, QString::fromUtf8(id)));
        settle();
    }

    // The general form of longPress(), for other delegate signals that carry just the id.
    void emitOn(const char* id, const char* signal) {
        QQuickItem* row = entry(QStringLiteral("conversation-tile-") + QString::fromUtf8(id));
        ASSERT_TRUE(row) << id;
        QMetaObject::invokeMethod(row, signal, Q_ARG(QString, QString::fromUtf8(id)));
        settle();
    }

    // The usual start: look, page, then the four sample rows. It needs direct loading, since with
    // the local history on there may be no load to answer.
    void showRows(QSize size, TrivaloUiLayout layout = TrivaloUiLayout::graphiteCopper) {
        stage.look(layout, false);
        show(size);
        ASSERT_FALSE(loads.empty());
        answer(sample());
    }

    void screenshot(const QString& name) { ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("home"), name); }
};

TEST_F(ConversationListPageUiTest, EachFamilyDrawsItsOwnAppBarAndHeader) {
    struct Case {
        TrivaloUiLayout layout;
        std::vector<const char*> shownKeys;
        std::vector<const char*> hiddenKeys;
    };
    // The keys in hiddenKeys matter as much as those shown: they catch a header of one family that
    // leaks into another, such as the panorama search toggle next to the permanent search field.
    const Case cases[] = {
        {TrivaloUiLayout::graphiteCopper,
         {"new-conversation-menu", "open-profile", "conversation-sort-menu", "conversation-search",
          "list-filter-options", "conversation-visible-count", "conversation-assistant-shortcut"},
         {"panorama-search-toggle", "panorama-filters", "new-conversation-fab", "conversation-bottom-spacer"}},
        {TrivaloUiLayout::midnightEmerald,
         {"new-conversation-menu", "open-profile", "conversation-sort-menu", "conversation-search",
          "list-filter-options", "new-conversation-fab"},
         {"panorama-search-toggle", "panorama-filters"}},
        {TrivaloUiLayout::panoramaDark,
         {"panorama-search-toggle", "conversation-sort-menu", "panorama-filters", "panorama-filter-all",
          "panorama-filter-unread", "panorama-filter-favorites", "panorama-filter-groups", "new-conversation-fab"},
         {"new-conversation-menu", "open-profile", "conversation-search", "list-filter-options"}},
    };
    for (const Case& c : cases) {
        // Adds the layout to failure messages, which otherwise name only the key.
        SCOPED_TRACE(theme::toWire(c.layout).toStdString());
        showRows({420, 760}, c.layout);
        for (const char* key : c.shownKeys) EXPECT_TRUE(shown(key)) << key;
        for (const char* key : c.hiddenKeys) EXPECT_FALSE(shown(key)) << key;
    }

    // The panorama search opens from its toggle and closing it empties the query.
    tap("panorama-search-toggle");
    // Relies on the loop having ended with the panorama case, whose page is still on the stage.
    // Reordering the cases would break this part.
    ASSERT_TRUE(shown("conversation-search"));
    // Goes from the model to the field; the next test covers the other direction.
    model()->setSearchText(QStringLiteral("ana"));
    settle();
    EXPECT_EQ(textOf("conversation-search"), QStringLiteral("ana"));
    tap("panorama-search-toggle");
    EXPECT_FALSE(shown("conversation-search"));
    EXPECT_EQ(model()->searchText(), QString());
}

TEST_F(ConversationListPageUiTest, TheHeaderCountsVisibleRowsAndTheProfileShowsInitials) {
    showRows({420, 760});
    EXPECT_EQ(entries(), 4);
    EXPECT_EQ(textOf("conversation-visible-count"), QStringLiteral("4 conversas"));
    EXPECT_TRUE(shown("current-profile-initials"));
    EXPECT_FALSE(shown("current-profile-avatar"));
    EXPECT_EQ(model()->profileInitials(), QStringLiteral("ML"));

    // The search field hands each keystroke to the model; the count follows what is left.
    QQuickItem* search = item(QStringLiteral("conversation-search"));
    ASSERT_TRUE(search);
    // Setting text from code does not emit textEdited, which Qt reserves for user edits, so the
    // test emits it by hand on the next line.
    search->setProperty("text", QStringLiteral("bruno"));
    QMetaObject::invokeMethod(search, "textEdited");
    settle();
    EXPECT_EQ(model()->searchText(), QStringLiteral("bruno"));
    // One match also exercises the singular wording, against "4 conversas" above.
    EXPECT_EQ(textOf("conversation-visible-count"), QStringLiteral("1 conversa"));
}

TEST_F(ConversationListPageUiTest, DirectLoadShowsItsStatusRowUntilRowsArriveAndAboveThemAfterAFailure) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    show({420, 760});
    // The load is still waiting in the queue, which is what keeps the page in its loading state
    // here.
    ASSERT_TRUE(shown("conversation-list-status"));
    EXPECT_EQ(textOf("conversation-list-status-title"), QStringLiteral("Atualizando conversas…"));
    EXPECT_FALSE(shown("conversation-list-retry"));

    fail();
    EXPECT_EQ(textOf("conversation-list-status-title"), QStringLiteral("Não foi possível atualizar agora."));
    tap("conversation-list-retry");
    // fail() has already removed the first request, so a size of 1 means the retry made exactly
    // one new one.
    ASSERT_EQ(loads.size(), 1u) << "the retry loads again";
    answer(sample());
    EXPECT_FALSE(shown("conversation-list-status"));
    EXPECT_EQ(entries(), 4);

    // A reload that fails keeps the known rows below the status row.
    model()->retry();
    settle();
    EXPECT_FALSE(shown("conversation-list-status")) << "no status row while rows are known and a reload runs";
    ASSERT_EQ(loads.size(), 1u);
    fail();
    EXPECT_TRUE(shown("conversation-list-retry"));
    // The failure must not clear the list: the four rows come from the earlier answer.
    EXPECT_EQ(entries(), 4);
}

TEST_F(ConversationListPageUiTest, TheLocalHistoryShowsItsErrorRowOnlyWhenNothingCanBeListed) {
    // Set together with the view before show(), so the page meets the issue on its very first
    // read. No load is answered in this test.
    historyEnabled = true;
    view.identity = identity;
    view.issue = QStringLiteral("history_unavailable");
    stage.look(TrivaloUiLayout::midnightEmerald, false);
    show({420, 760});
    ASSERT_TRUE(shown("local-history-error"));
    EXPECT_TRUE(shown("local-history-refresh"));
    EXPECT_FALSE(shown("local-history-more"));
    screenshot(QStringLiteral("list-midnight_emerald-pt-light-narrow-history-error"));

    // With rows the issue shows no error row, and a next page offers more.
    view.conversations = sample();
    view.nextPageToken = QStringLiteral("page-2");
    // Both calls are needed: the callback tells the page that its reads changed, and refresh()
    // makes the list state read the view again. The issue is still set, so the error row can only
    // go away because rows exist.
    if (readsChanged) readsChanged();
    model()->listState()->refresh();
    settle();
    EXPECT_FALSE(shown("local-history-error"));
    EXPECT_TRUE(shown("local-history-more"));
    EXPECT_EQ(entries(), 4);
    screenshot(QStringLiteral("list-midnight_emerald-pt-light-narrow-history-more"));
}

TEST_F(ConversationListPageUiTest, TheFiltersPanelCreatesAFolderThroughItsDialog) {
    showRows({420, 760});
    EXPECT_FALSE(shown("conversation-filters"));
    tap("list-filter-options");
    for (const char* key : {"conversation-folders", "folder-all", "create-folder", "conversation-filters",
                            "filter-unread", "filter-pinned", "filter-muted", "filter-favorites", "filter-archived"})
        EXPECT_TRUE(shown(key)) << key;
    EXPECT_FALSE(shown("folder-actions")) << "no folder is active";

    tap("create-folder");
    QQuickItem* name = item(QStringLiteral("folder-name-input"));
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->hasActiveFocus());
    EXPECT_EQ(textOf("folder-dialog-title"), QStringLiteral("Criar pasta"));
    // The surrounding spaces are deliberate; the chip below must read "Trabalho", which shows that
    // the name is trimmed on saving.
    name->setProperty("text", QStringLiteral("  Trabalho "));
    tap("save-folder");
    EXPECT_FALSE(shown("folder-name-input"));
    // The object name is the prefix "folder-" followed by the folder's id, and the first folder
    // gets the id "folder-1".
    QQuickItem* chip = item(QStringLiteral("folder-folder-1"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("text").toString(), QStringLiteral("Trabalho"));
    // A new folder becomes the active one at once, which is also why the folder actions appear.
    EXPECT_TRUE(chip->property("selected").toBool());
    EXPECT_TRUE(shown("folder-actions"));

    // A cancelled dialog changes nothing; "Todas" shows every row again.
    tap("create-folder");
    tap("cancel-folder");
    // The second folder would have this name, so its absence shows that cancelling created
    // nothing.
    EXPECT_FALSE(shown("folder-folder-2"));
    EXPECT_FALSE(model()->folderDialogOpen());
    tap("folder-all");
    EXPECT_FALSE(model()->folderActive());
    EXPECT_EQ(entries(), 4);

    // A chip tapped again returns the filter to all.
    tap("filter-pinned");
    EXPECT_EQ(model()->filter(), QStringLiteral("pinned"));
    tap("filter-pinned");
    EXPECT_EQ(model()->filter(), QStringLiteral("all"));
}

TEST_F(ConversationListPageUiTest, SelectionModeSwapsTheAppBarAndOffersTheBatchMenu) {
    showRows({420, 760}, TrivaloUiLayout::midnightEmerald);
    // The folder is needed for the batch menu's add and remove entries. Saving it also selects it,
    // and it is empty, so the selection is reset to all rows; otherwise c-ana would have no
    // delegate to press.
    model()->createFolder();
    settle();
    model()->saveFolderName(QStringLiteral("Casa"));
    model()->selectFolder(QString());
    settle();

    longPress("c-ana");
    ASSERT_TRUE(model()->selectionMode());
    EXPECT_TRUE(shown("conversation-selection-bar"));
    EXPECT_FALSE(shown("conversation-list-app-bar"));
    EXPECT_FALSE(shown("new-conversation-fab"));
    EXPECT_FALSE(shown("conversation-assistant-shortcut"));
    EXPECT_EQ(textOf("selection-title"), QStringLiteral("1 selecionadas"));
    // Compared with the model rather than a fixed value: the button has to follow whatever the
    // model decides.
    EXPECT_EQ(item(QStringLiteral("delete-selected-conversations"))->isEnabled(), model()->canDeleteSelection());

    tap("bulk-actions");
    for (const char* key : {"bulk-archive", "bulk-mute", "bulk-unmute", "bulk-pin", "bulk-unpin", "bulk-favorite",
                            "bulk-unfavorite", "bulk-delete", "bulk-folder-add-folder-1", "bulk-folder-remove-folder-1"})
        EXPECT_TRUE(shown(key)) << key;
    screenshot(QStringLiteral("list-midnight_emerald-pt-light-narrow-selection-menu"));
    // Emitted directly because the menu is already open; choose() would tap the menu button a
    // second time.
    QMetaObject::invokeMethod(item(QStringLiteral("bulk-folder-add-folder-1")), "triggered");
    settle();
    EXPECT_FALSE(shown("bulk-archive")) << "choosing closes the menu";

    // Presses a row that was not selected before, so there is a selection to cancel whatever the
    // batch action left behind.
    longPress("c-bruno");
    tap("cancel-selection");
    EXPECT_FALSE(model()->selectionMode());
    EXPECT_TRUE(shown("conversation-list-app-bar"));
}

TEST_F(ConversationListPageUiTest, RowsAndTheSortMenuReachTheModel) {
    showRows({420, 760});
    QStringList requested;
    QObject::connect(&home, &ConversationListHome::conversationOpenRequested,
                     [&requested](const ConversationSummary& summary) { requested << summary.id(); });
    emitOn("c-bruno", "tapped");
    EXPECT_EQ(requested, QStringList{"c-bruno"}) << "a tap opens the conversation in the home";

    // In selection mode a tap and the checkbox toggle rows instead.
    emitOn("c-ana", "longPressed");
    emitOn("c-bruno", "tapped");
    emitOn("c-carla", "selectionToggled");
    // One row by each route: c-ana by long press, c-bruno by tap and c-carla by its checkbox.
    EXPECT_EQ(model()->selectedCount(), 3);
    // Still the single request from before, so the tap in selection mode opened nothing.
    EXPECT_EQ(requested.size(), 1);
    tap("cancel-selection");

    choose("conversation-sort-menu", "sort-name");
    EXPECT_EQ(model()->sort(), QStringLiteral("name"));
    // The menu closed after the choice, and its entries are only found while it is open, so it is
    // opened again to read the check marks.
    tap("conversation-sort-menu");
    EXPECT_TRUE(item(QStringLiteral("sort-name"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("sort-recent-activity"))->property("checked").toBool());
    EXPECT_FALSE(shown("local-history-refresh")) << "only with the local history";
    EXPECT_FALSE(shown("panorama-filter-options")) << "only in panorama";
}

// The empty state's buttons reach the model through the page, for every reason the list can be
// empty.
TEST_F(ConversationListPageUiTest, TheEmptyStatesButtonsUndoWhatEmptiedTheList) {
    showRows({420, 760});
    // The same primary button is tapped for every reason, and its effect depends on why the list
    // is empty. Each step undoes its reason before the next begins, so only one applies at a time.
    model()->setSearchText(QStringLiteral("zzz"));
    settle();
    tap("empty-primary-action");
    EXPECT_EQ(model()->searchText(), QString()) << "Limpar pesquisa";

    model()->createFolder();
    settle();
    model()->saveFolderName(QStringLiteral("Vazia"));
    settle();
    ASSERT_TRUE(model()->folderActive());
    tap("empty-primary-action");
    EXPECT_FALSE(model()->folderActive()) << "Ver todas";
    EXPECT_EQ(entries(), 4);

    // None of the sample rows is pinned, so this filter alone empties the list.
    model()->chooseFilter(QStringLiteral("pinned"), true);
    settle();
    tap("empty-primary-action");
    EXPECT_EQ(model()->filter(), QStringLiteral("all")) << "Limpar filtro";

    // A fresh page with an empty reply has no search, folder or filter to undo, so the two buttons
    // offer to start something new instead.
    show({420, 760});
    answer({});
    tap("empty-primary-action");
    tap("empty-secondary-action");
    EXPECT_EQ(opened, (QStringList{"new-conversation", "group-creation"})) << "Nova conversa, Criar grupo";

    // The app bar's entries to the same screens.
    choose("new-conversation-menu", "new-group-conversation");
    choose("new-conversation-menu", "new-direct-conversation");
    tap("open-profile");
    // Skips the two entries recorded by the empty state's buttons.
    EXPECT_EQ(opened.mid(2), (QStringList{"group-creation", "new-conversation", "profile"}));
}

TEST_F(ConversationListPageUiTest, TheAssistantShortcutStaysAtTheTopOnlyWhenTheViewHasRoomForIt) {
    struct Case {
        const char* name;
        int height;
        bool pinned;
    };
    const Case cases[] = {
        {"a tall list keeps the shortcut at the top", 760, true},
        {"a list lower than twice the shortcut lets it scroll away", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        show({420, c.height});
        answer(many());
        ASSERT_EQ(model()->assistantPinned(), c.pinned);
        // Taken from the object tree instead of with item(), so that the lookup does not hinge on
        // the shortcut being visible in the low window.
        QQuickItem* shortcut = root->findChild<QQuickItem*>(QStringLiteral("conversation-assistant-shortcut"));
        ASSERT_TRUE(shortcut);
        const qreal before = shortcut->y();
        EXPECT_GT(before, 0) << "below the search and the list header";
        // Scrolls 60 past the point where the shortcut reaches the top edge. With before at 100,
        // for example, the list moves by 160: an unpinned shortcut ends near -60, a pinned one
        // stops at 0. The move is relative because contentY need not start at 0 when a list has a
        // header.
        list()->setProperty("contentY", list()->property("contentY").toReal() + before + 60);
        settle();
        if (c.pinned) {
            EXPECT_EQ(shortcut->y(), 0);
        } else {
            EXPECT_LT(shortcut->y(), 0);
        }
        list()->setProperty("contentY", list()->property("contentY").toReal() - before - 60);
        settle();
        EXPECT_EQ(shortcut->y(), before) << "back in its place";
    }
}

// The compose button floats at the bottom corner, where every row has its time and "⋮" menu:
// the list stops above it, so neither at the top of the list nor at its end is a row under it.
TEST_F(ConversationListPageUiTest, TheComposeButtonNeverCoversARow) {
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::midnightEmerald, TrivaloUiLayout::panoramaDark}) {
        SCOPED_TRACE(theme::toWire(layout).toStdString());
        stage.look(layout, false);
        show({420, 560});
        answer(many());
        QQuickItem* fab = item(QStringLiteral("new-conversation-fab"));
        ASSERT_TRUE(fab);
        // The button and the rows have different parents, so all rectangles are mapped to the page
        // root before they are compared.
        const QRectF button = fab->mapRectToItem(root, QRectF(0, 0, fab->width(), fab->height()));
        const QRectF viewport = list()->mapRectToItem(root, QRectF(0, 0, list()->width(), list()->height()));
        for (const bool atEnd : {false, true}) {
            if (atEnd) {
                QMetaObject::invokeMethod(list(), "positionViewAtEnd");
                settle();
            }
            int rowsSeen = 0;
            for (QQuickItem* row : list()->property("contentItem").value<QQuickItem*>()->childItems()) {
                // The content item also holds children that are not conversation rows, and
                // delegates that are currently hidden; neither can be covered in a way that
                // matters.
                if (!row->isVisible() || !row->property("key").toString().startsWith(u"conversation-tile-")) continue;
                // Only the part of a row inside the list's viewport is drawn.
                const QRectF drawn =
                    row->mapRectToItem(root, QRectF(0, 0, row->width(), row->height())).intersected(viewport);
                // Delegates made just outside the viewport are not drawn, so they neither count
                // nor may fail the check.
                if (drawn.isEmpty()) continue;
                ++rowsSeen;
                EXPECT_FALSE(drawn.intersects(button)) << row->property("key").toString().toStdString()
                                                       << (atEnd ? " at the end" : " at the top");
            }
            // Without this the loop would pass on an empty list, having compared nothing.
            EXPECT_GT(rowsSeen, 3);
        }
        screenshot(QStringLiteral("compose-button-room-") + theme::toWire(layout));
    }
}

// The search field stays above the list while the rows scroll under it, and what is typed there
// reaches the list: in the list's header it scrolled out of sight with the rows.
TEST_F(ConversationListPageUiTest, TheSearchFieldStaysInPlaceWhileTheRowsScroll) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    show({420, 500});
    answer(many());
    QQuickItem* search = item(QStringLiteral("conversation-search"));
    ASSERT_TRUE(search);
    // Scene coordinates, so that movement of any ancestor would show as well as movement of the
    // field itself.
    const QPointF before = search->mapToScene({0, 0});
    list()->setProperty("contentY", list()->property("contentY").toReal() + 600);
    settle();
    // Makes sure the list really moved; had the view sprung back to its start, the unchanged
    // position below would prove nothing.
    ASSERT_GT(list()->property("contentY").toReal(), 300);
    EXPECT_EQ(search->mapToScene({0, 0}), before);
    EXPECT_TRUE(item(QStringLiteral("conversation-search")));

    search->setProperty("text", QStringLiteral("zz-no-such-name"));
    QMetaObject::invokeMethod(search, "textEdited");
    settle();
    EXPECT_EQ(model()->searchText(), QStringLiteral("zz-no-such-name"));
}

TEST_F(ConversationListPageUiTest, SignedOutKeepsTheControlsButRefusesWhatNeedsASession) {
    historyEnabled = true;
    view.identity = identity;
    view.conversations = sample();
    // Set before show(), so the page is created read-only. Its rows come from the local history
    // view, and no load is answered.
    home.setReadOnly(true);
    stage.look(TrivaloUiLayout::midnightEmerald, false);
    show({420, 760});
    ASSERT_TRUE(model()->readOnly());
    // The controls must be present and disabled, not hidden, hence the check for the item before
    // the check of its state.
    for (const char* key : {"new-conversation-menu", "open-profile", "new-conversation-fab"}) {
        QQuickItem* control = item(QString::fromUtf8(key));
        ASSERT_TRUE(control) << key;
        EXPECT_FALSE(control->isEnabled()) << key;
    }
    EXPECT_FALSE(shown("conversation-assistant-shortcut"));
    // The count appears once the header's width is known, and still takes its place after the title.
    QQuickItem* count = item(QStringLiteral("conversation-visible-count"));
    ASSERT_TRUE(count);
    EXPECT_GT(count->x(), 0);
    tap("list-filter-options");
    EXPECT_FALSE(item(QStringLiteral("create-folder"))->isEnabled());
    screenshot(QStringLiteral("list-midnight_emerald-pt-light-narrow-signed-out"));
}

TEST_F(ConversationListPageUiTest, InsideTheHomeTheListFillsItsPane) {
    home::HomePageModel::setSharedServices(this, [] {
        home::HomePageModel::Services services;
        services.assistantName = [] { return QStringLiteral("Ondre"); };
        // The home creates the list page itself from this address, so the list model still gets
        // the services registered in SetUp().
        services.listPage = QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ConversationListPage.qml"));
        return services;
    });
    for (const TrivaloUiLayout layout :
         {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald, TrivaloUiLayout::panoramaDark}) {
        for (const QSize size : {QSize(1100, 720), QSize(420, 780)}) {
            stage.look(layout, layout == TrivaloUiLayout::panoramaDark);
            // Repeats the steps of show(), which cannot be used because here the root is the home
            // page and the list page is made inside it.
            object.reset();
            while (!loads.empty()) answer({});
            QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Home/TrivaloHomePage.qml")));
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            object.reset(component.create());
            root = qobject_cast<QQuickItem*>(object.get());
            ASSERT_TRUE(root);
            root->setParentItem(stage.window->contentItem());
            stage.window->resize(size);
            root->setSize(size);
            settle();
            ASSERT_FALSE(loads.empty()) << "the home made the list page";
            answer(sample());
            QQuickItem* page = item(QStringLiteral("conversation-list-page"));
            ASSERT_TRUE(page);
            QQuickItem* pane = page->parentItem();
            // Compared with the parent instead of fixed numbers, since the pane's width depends on
            // the home's layout: at 1100 wide it need not span the window.
            EXPECT_EQ(page->width(), pane->width());
            EXPECT_EQ(page->height(), pane->height());
            EXPECT_TRUE(shown("conversation-tile-c-ana"));
            // The threshold of 800 separates the two sizes used here, 1100 and 420.
            screenshot(QStringLiteral("home-list-%1-%2").arg(theme::toWire(layout), size.width() > 800 ? "wide" : "narrow"));
        }
    }
    // The home page has to be gone before the services it was built from are cleared.
    object.reset();
    settle();
    home::HomePageModel::clearSharedServices(this);
}

TEST_F(ConversationListPageUiTest, Screenshots) {
    // Every look of the rows.
    for (const TrivaloUiLayout layout :
         {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald, TrivaloUiLayout::panoramaDark}) {
        // Three layouts, two languages, dark or light, and two widths make 24 pictures. The page
        // is created anew for each, inside the scope of the language object.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                for (const bool wide : {false, true}) {
                    stage.look(layout, dark);
                    show(wide ? QSize(420, 720) : QSize(360, 760));
                    home.setSplitView(wide);
                    ASSERT_FALSE(loads.empty());
                    answer(sample());
                    screenshot(QStringLiteral("list-%1-%2-%3-%4")
                                   .arg(theme::toWire(layout), english ? "en" : "pt", dark ? "dark" : "light",
                                        wide ? "wide" : "narrow"));
                }
            }
        }
    }

    // The other states in one look per family, both languages.
    for (const TrivaloUiLayout layout :
         {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald, TrivaloUiLayout::panoramaDark}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            // One brightness per family keeps this part to six runs: dark for panorama, light for
            // the other two.
            const bool dark = layout == TrivaloUiLayout::panoramaDark;
            stage.look(layout, dark);
            const QString name = QStringLiteral("list-%1-%2-%3-narrow-")
                                     .arg(theme::toWire(layout), english ? "en" : "pt", dark ? "dark" : "light");
            show({380, 760});
            // Taken before the load is answered; the failed picture then uses up that same load,
            // and the retry queues the one that answer() completes.
            screenshot(name + QStringLiteral("loading"));
            fail();
            screenshot(name + QStringLiteral("failed"));
            model()->retry();
            settle();
            answer(sample());

            // Every filter is applied in turn, but only the pinned one gets a picture.
            for (const char* filter : {"unread", "pinned", "favorites", "archived"}) {
                model()->chooseFilter(QString::fromLatin1(filter), true);
                settle();
                if (QString::fromLatin1(filter) == QStringLiteral("pinned"))
                    screenshot(name + QStringLiteral("empty-pinned"));
            }
            model()->chooseFilter(QStringLiteral("all"), true);
            model()->setSearchText(QStringLiteral("zzz"));
            settle();
            screenshot(name + QStringLiteral("empty-search"));
            model()->setSearchText(QString());

            model()->toggleFiltersPanel();
            model()->createFolder();
            settle();
            screenshot(name + QStringLiteral("folder-dialog"));
            model()->saveFolderName(QStringLiteral("Trabalho"));
            // The second folder becomes the active one and is as empty as the first, so the
            // picture shows two chips above an empty list.
            model()->createFolder();
            model()->saveFolderName(QStringLiteral("Família"));
            settle();
            screenshot(name + QStringLiteral("filters-and-folders"));
            model()->toggleFiltersPanel();
            // Leaves the empty folder, since the presses below need the rows' delegates.
            model()->selectFolder(QString());
            settle();

            QQuickItem* row = entry(QStringLiteral("conversation-tile-c-ana"));
            if (row) {
                longPress("c-ana");
                // The first press started selection mode, so this one adds a second row to it.
                longPress("c-bruno");
                screenshot(name + QStringLiteral("selection"));
                // Needed before the group's press: while rows are selected, a long press extends
                // the selection instead of opening the preview.
                model()->clearSelection();
                settle();
                // A group's long press with nothing selected opens its preview.
                longPress("g-trilha");
                EXPECT_FALSE(model()->selectionMode());
                ASSERT_TRUE(model()->groupPreview() && model()->groupPreview()->open()) << name.toStdString();
                settle();
                screenshot(name + QStringLiteral("group-preview"));
                // Closes the preview before the next look replaces the page.
                model()->groupPreview()->dismiss();
                settle();
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
