/*
 * Drives the real conversation list actions against a real list state and lifecycle repository,
 * with recorded fakes in place of the server, the history and the dialogs. Each test fills the
 * fields of a Page, calls open() with the rows it wants, performs an action and pumps the fake
 * clock so the queued work runs. What happened is then read from the recorded calls, the rows, the
 * busy ids and the snack bars. The action sources read the Page's fields when they are called, so
 * a test can switch account, environment or controller halfway through an action. Held completers
 * stop an action at the server, at a setting write or at the history pass until the test lets it
 * go.
 */
#include "features/conversations/presentation/list/conversation_list_actions.h"

#include "core/navigation/messenger.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_initials.h"
#include "features/conversations/presentation/conversation_list_rules.h"
#include "features/conversations/presentation/list/group_preview_dialog_model.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;
using Overlay = ConversationListState::Overlay;
using Summaries = QList<ConversationSummary>;

const QString me = QStringLiteral("user-me");
// The account and session number must equal those in Page::auth, or the gate takes the history for
// another session's. With `other` and 9 signed in against this identity, the gate test expects a
// refusal.
const StoredAuthenticatedSession identity{me, 3};

// Minutes after midnight UTC on one fixed day, so at(30) is 00:30. The result is dereferenced
// unchecked, so the minute must make a valid time.
formatting::Instant at(int minute) { return *formatting::Instant::utc(2024, 1, 1, 0, minute); }

// Tests fill this aggregate by position: {"g", true, true} is a pinned group, {"d", false, true,
// false, true} a pinned and muted direct. The flags are all bools, so a field inserted between
// them would shift the meaning of every such list and still compile.
struct Row {
    QString id;
    bool group = false;
    bool pinned = false;
    bool archived = false;
    bool muted = false;
    bool favorite = false;
    int minute = 1;
    bool withMessage = true;

    // Texts are derived from the id, so a test can predict them: the row `g` is titled "Grupo g"
    // and its message `m-g` reads "olá de g". Direct rows get the same title prefix.
    ConversationSummary make() const {
        ConversationSummary::Fields f;
        f.id = id;
        f.title = QStringLiteral("Grupo ") + id;
        if (withMessage) {
            ChatMessage::Fields m;
            m.id = QStringLiteral("m-") + id;
            m.clientId = QStringLiteral("c-") + id;
            m.conversationId = id;
            m.senderId = QStringLiteral("peer");
            m.content = QStringLiteral("olá de ") + id;
            m.createdAt = at(minute);
            f.lastMessage = std::make_shared<const ChatMessage>(m);
        }
        // Set outside the message block, so a row made without a message still has a time to be
        // sorted by.
        f.lastMessageAt = at(minute);
        f.type = group ? ConversationType::group : ConversationType::direct;
        f.isPinned = pinned;
        f.isArchived = archived;
        f.isMuted = muted;
        f.isFavorite = favorite;
        // Rows both archived and pinned are made here for groups only, as with `p` and `pa`. A
        // direct row with both flags is refused as an invalid state.
        return ConversationSummary(f);
    }
};

Summaries rows(std::initializer_list<Row> list) {
    Summaries out;
    for (const Row& r : list) out.append(r.make());
    return out;
}

// The server side of the direct-conversation lifecycle: every call is recorded, refused when
// `refusal` is set, and held open while `hold` until the test lets it go.
class LifecycleServer final : public DirectConversationLifecycleDataSource {
public:
    // One text for each call in order of arrival, such as "archive d" or "mute d forever". A call
    // is recorded before it is refused or held, so a refused one shows here too.
    std::vector<std::string> calls;
    std::optional<DirectConversationException> refusal;
    bool hold = false;
    // One completer for each call now waiting in step(), oldest first.
    std::deque<async::Completer<void>> held;

    QCoro::Task<void> archive(QString id) override { return step("archive " + id.toStdString()); }
    QCoro::Task<void> unarchive(QString id) override { return step("unarchive " + id.toStdString()); }
    QCoro::Task<void> mute(QString id, DirectConversationMuteDuration d) override {
        return step("mute " + id.toStdString() + " " + toWire(d).toStdString());
    }
    QCoro::Task<void> unmute(QString id) override { return step("unmute " + id.toStdString()); }
    QCoro::Task<void> pin(QString id) override { return step("pin " + id.toStdString()); }
    QCoro::Task<void> unpin(QString id) override { return step("unpin " + id.toStdString()); }
    QCoro::Task<void> removeFromList(QString id) override { return step("remove " + id.toStdString()); }
    QCoro::Task<void> clearHistory(QString id) override { return step("clear " + id.toStdString()); }
    // Blocking leaves no trace in `calls`, so a test that expects an empty list learns nothing
    // about block requests.
    QCoro::Task<void> blockUser(QString) override { co_return; }
    QCoro::Task<void> unblockUser(QString) override { co_return; }
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString) override {
        co_return DirectBlockStatus{DirectConnectionAvailability::available};
    }

    // Each completer is taken out of the deque before it completes, because the coroutine it wakes
    // may hold another call and change the deque. The loop looks again on each round, so calls
    // added that way are let go as well.
    void release() {
        while (!held.empty()) {
            async::Completer<void> next = held.front();
            held.pop_front();
            next.complete();
        }
    }

private:
    // The text is taken by value so that it belongs to the coroutine's own frame. A refusal is
    // checked before the hold, so with both set the call fails at once and leaves nothing to
    // release.
    QCoro::Task<void> step(std::string call) {
        calls.push_back(std::move(call));
        if (refusal) throw *refusal;
        if (hold) {
            held.emplace_back();
            // The future is kept in the coroutine's frame because release() removes the completer
            // from the deque before completing it.
            const async::Future<void> go = held.back().future();
            co_await go;
        }
    }
};

// A list page over plain values: the list state, the actions with fakes of every source, a real
// lifecycle repository over LifecycleServer, and the messenger whose snack bars the test reads.
struct Page {
    // Declared first because the messenger is built from it, and so destroyed last, after
    // everything that holds its address.
    async::FakeClock clock;
    navigation::Messenger messenger{clock};

    // Read through the sources at each call, so a change after open() counts at once.
    // DeletingTakesOnlyListedIdleDirectConversations relies on this when it turns the API off at
    // the end.
    bool api = true;
    // Also decides in open() whether the rows go into the history view or into `loaded`, so it has
    // to be set before opening.
    bool historyEnabled = true;
    // Handed to the list state's constructor, unlike the switches read through sources, so set it
    // before open().
    bool signedOut = false;
    AuthState auth = AuthState::signedIn(me, 3);
    LocalHistoryViewState view;
    Summaries loaded;  // the repository source's rows
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    QObject historyController;
    // Only the identity of the object matters. Setting this to null stands for a history
    // controller that is no longer the one an action started with.
    QObject* currentController = &historyController;

    // Archive-setting writes: "archive g1 1", "pin g1 0".
    std::vector<std::string> writes;
    bool holdWrites = false;
    // Checked after the hold, so with both switches on a write is recorded, waits for
    // releaseWrites() and then fails. That leaves a test room to change the session in between.
    bool failWrites = false;
    std::deque<async::Completer<void>> heldWrites;
    // Counts requests to read the archive settings again. Nothing is read back here, so a group
    // row keeps its old flags after a successful write.
    int invalidations = 0;

    // Counts passes when they start, so held and failing ones are included.
    int syncs = 0;
    bool failSync = false;
    bool holdSync = false;
    std::deque<async::Completer<void>> heldSyncs;

    // Shared with the repository, while the Page keeps its own share to read the calls and to
    // release those held.
    std::shared_ptr<LifecycleServer> server = std::make_shared<LifecycleServer>();
    // Fails the repository's reading of the lists, not the command itself. With it on, the server
    // has accepted a change that the repository could not read back.
    bool failReads = false;
    // Held by pointer so a test can drop it in mid-session. The directLifecycle source then hands
    // out null.
    std::unique_ptr<DirectConversationLifecycleRepository> repository;

    std::vector<QStringList> deletes;
    // The ids the fake confirmation reports as removed, whichever ids it was asked about. Empty by
    // default, which means that nothing was deleted.
    QSet<QString> deleted;
    bool clearOffered = false;
    std::vector<QString> clears;
    // The dialog the last clear would ask in.
    QPointer<ClearGroupHistoryDialogModel> clearAskedIn;
    std::vector<QString> detailsOpened;

    // The actions keep working on this state by reference, so it has to outlive them, as the
    // destructor sees to.
    std::unique_ptr<ConversationListState> state;
    std::unique_ptr<ConversationListActions> actions;

    // The defaults add up to a confirmed session in API mode: `auth` and the history's identity
    // name the same user and session number. Tests then break one of these at a time.
    Page() {
        environment.mode = config::AppRuntimeMode::api;
        view.identity = identity;
    }

    // Held coroutines carry a raw pointer to this Page, so they must finish while its members
    // still exist. The actions and the state go first, then every hold is released and the clock
    // pumped to run what was woken.
    ~Page() {
        actions.reset();
        state.reset();
        server->release();
        releaseWrites();
        releaseSyncs();
        clock.pump();
        // Kept until the released commands have run, since they may resume inside it. The last
        // pump runs anything its end leaves queued, while the clock is still there.
        repository.reset();
        clock.pump();
    }

    // The fakes are static coroutines taking the Page as a parameter, with plain lambdas in open()
    // that forward to them. Parameters are copied into the coroutine frame, whereas the captures
    // of a coroutine lambda stay in the lambda object and dangle if it goes before the coroutine
    // resumes.
    static QCoro::Task<Summaries> readScope(Page* page, ConversationListScope) {
        if (page->failReads) throw DirectConversationException(DirectConversationErrorKind::network);
        co_return Summaries{};
    }
    static QCoro::Task<Summaries> listed(Summaries summaries) { co_return summaries; }
    // The order is record, wait, fail. A test can therefore see the write while it is in flight
    // and decide its outcome as late as the release.
    static QCoro::Task<void> write(Page* page, std::string call) {
        page->writes.push_back(std::move(call));
        if (page->holdWrites) {
            page->heldWrites.emplace_back();
            const async::Future<void> go = page->heldWrites.back().future();
            co_await go;
        }
        if (page->failWrites) throw Exception(QStringLiteral("offline"));
    }
    static QCoro::Task<void> synchronize(Page* page) {
        ++page->syncs;
        if (page->holdSync) {
            page->heldSyncs.emplace_back();
            const async::Future<void> go = page->heldSyncs.back().future();
            co_await go;
        }
        // This text is not what the user reads: after an accepted change the tests expect the
        // `sent` notice instead.
        if (page->failSync) throw Exception(QStringLiteral("history_reconciliation_unavailable"));
    }
    // The answer does not depend on the ids asked for, which lets a test play a deletion that
    // succeeded only in part.
    static QCoro::Task<QSet<QString>> confirmDelete(Page* page, QStringList ids) {
        page->deletes.push_back(ids);
        co_return QSet<QString>(page->deleted);
    }
    static QCoro::Task<bool> confirmClear(Page* page, Conversation group) {
        page->clears.push_back(group.id);
        co_return true;
    }
    static QCoro::Task<void> openDetails(Page* page, Conversation group) {
        page->detailsOpened.push_back(group.id);
        co_return;
    }

    // Works like LifecycleServer::release(): pop first, then complete, until none is left.
    void releaseWrites() {
        while (!heldWrites.empty()) {
            async::Completer<void> next = heldWrites.front();
            heldWrites.pop_front();
            next.complete();
        }
    }
    void releaseSyncs() {
        while (!heldSyncs.empty()) {
            async::Completer<void> next = heldSyncs.front();
            heldSyncs.pop_front();
            next.complete();
        }
    }

    // Builds the repository, the state and the actions in that order, since the later ones use the
    // earlier. Fields read during opening must be set before this, and the rows passed in are the
    // first ones the list shows.
    ConversationListActions& open(Summaries list) {
        // The rows go to one source only. The other stays empty, so a list that read the wrong
        // source would have no rows and row() would fail the test.
        if (historyEnabled) {
            view.conversations = list;
        } else {
            loaded = list;
        }
        DirectConversationLifecycleRepository::Collaborators c;
        c.dataSource = server;
        c.scopeLoader = [this](ConversationListScope scope) { return readScope(this, scope); };
        c.clock = &clock;
        repository = std::make_unique<DirectConversationLifecycleRepository>(std::move(c));
        // The session is that of `me` even when a test sets `auth` to another account or to none.
        repository->startSession(me);

        ConversationListState::Sources s;
        s.localHistoryEnabled = [this] { return historyEnabled; };
        s.apiServices = [this] { return api; };
        s.auth = [this] { return auth; };
        // With the history off this is an empty view, with neither identity nor conversations,
        // whatever `view` holds.
        s.history = [this] { return historyEnabled ? view : LocalHistoryViewState{}; };
        s.environment = [this] { return environment; };
        // Copies `loaded` at the time of the call. The currency check is ignored, as the answer is
        // ready at once.
        s.listSummaries = [this](network::IsCurrent) { return listed(loaded); };
        s.clock = &clock;
        state = std::make_unique<ConversationListState>(std::move(s), signedOut);

        // The actions have sources of their own but read the same Page fields as the state, so
        // both see the same session, environment and history at any moment.
        auto a = std::make_shared<ConversationListActionSources>();
        a->apiServices = [this] { return api; };
        a->auth = [this] { return auth; };
        a->environment = [this] { return environment; };
        a->history = [this] { return historyEnabled ? view : LocalHistoryViewState{}; };
        a->historyController = [this] { return QPointer<QObject>(currentController); };
        a->requestSynchronization = [this] { return synchronize(this); };
        // The wanted value ends the recorded text: archiving `g1` gives "archive g1 1" and
        // unarchiving it "archive g1 0".
        a->setGroupArchived = [this](QString id, bool archived, network::IsCurrent) {
            return write(this, "archive " + id.toStdString() + (archived ? " 1" : " 0"));
        };
        a->setGroupPinned = [this](QString id, bool pinned, network::IsCurrent) {
            return write(this, "pin " + id.toStdString() + (pinned ? " 1" : " 0"));
        };
        a->invalidateArchivePreferences = [this] { ++invalidations; };
        // The pointer is fetched anew for each action, which is why dropping the repository after
        // open() has an effect.
        a->directLifecycle = [this] { return DirectConversationLifecycleAccess{repository.get(), {}}; };
        a->confirmDelete = [this](ConversationScreenContext, QStringList ids) { return confirmDelete(this, ids); };
        a->confirmClearGroup = [this](ConversationScreenContext context, Conversation group) {
            // Kept so that a test can compare it with the dialog the actions expose to the page.
            clearAskedIn = context.clearDialog;
            return confirmClear(this, group);
        };
        a->clearGroupHistoryAvailable = [this] { return clearOffered; };
        a->clock = &clock;
        a->hooks.openGroupDetails = [this](Conversation group) { return openDetails(this, group); };
        // Of the context only the messenger is filled in, so notices land where notices() reads
        // them. The dialog for clearing reaches confirmClearGroup from the actions.
        actions = std::make_unique<ConversationListActions>(*state, ConversationScreenContext{nullptr, {}, &messenger, {}, {}},
                                                            std::move(a));
        // Loading the rows is asynchronous, so without this pump the first toggle of a test could
        // meet an empty list.
        clock.pump();
        return *actions;
    }

    // The history moved on (a synchronisation, a realtime event): the list reads it again.
    void historyShows(Summaries list) {
        view.conversations = std::move(list);
        // `view` is a plain value that announces nothing, so the state has to be told to read it
        // again.
        state->refresh();
        clock.pump();
    }

    // Returns a copy, so a row taken before an action can be compared with the one after it. An
    // unknown id records a failure and gives a default row with every flag off, so the test runs
    // on but cannot pass.
    ConversationSummary row(const QString& id) {
        for (const ConversationSummary& s : state->items()) {
            if (s.id() == id) return s;
        }
        ADD_FAILURE() << "no row " << id.toStdString();
        return Row{id}.make();
    }

    // A snapshot of the rows as they are now. Take a new one after a change instead of keeping it.
    ConversationListIndex index() {
        return ConversationListIndex(state->items(), ConversationSort::recentActivity, ConversationListSources{});
    }

    // Every snack bar shown since the last call, oldest first.
    QStringList notices() {
        QStringList out;
        while (messenger.visible()) {
            out.append(messenger.text());
            // Hiding the current bar brings up the next in the queue, so the messenger is empty
            // afterwards and a second call reports only newer notices.
            messenger.hideCurrent();
        }
        return out;
    }
};

// The expected notices are in Portuguese, the language these tests run in unless an
// InterfaceLanguage object switches it.
const QString waitForSession = QStringLiteral("Aguarde a confirmação da sessão para esta ação.");
const QString sent = QStringLiteral("A alteração foi enviada. Aguardando sincronizar o histórico.");
const QString directFailed = QStringLiteral("Não foi possível alterar a conversa. Tente novamente.");

// ---- the four toggles ---------------------------------------------------------------------------

TEST(ConversationListActions, EachToggleTakesThePathOfItsConversationAndSource) {
    enum class Path { local, groupArchive, groupPin, lifecycle, nothing };
    struct Case {
        const char* name;
        bool group;
        bool api;
        bool history;
        const char* action;
        Path path;
    };
    const Case cases[] = {
        {"group archive with the API goes to the server", true, true, true, "archive", Path::groupArchive},
        {"group pin with the API goes to the server", true, true, true, "pin", Path::groupPin},
        {"group mute with the API stays on the page", true, true, true, "mute", Path::local},
        {"group favourite stays on the page", true, true, true, "favorite", Path::local},
        {"direct archive with the history goes through the lifecycle", false, true, true, "archive", Path::lifecycle},
        {"direct mute with the history goes through the lifecycle", false, true, true, "mute", Path::lifecycle},
        {"direct pin with the history goes through the lifecycle", false, true, true, "pin", Path::lifecycle},
        {"direct favourite is never sent", false, true, true, "favorite", Path::local},
        {"group archive without the API stays on the page", true, false, true, "archive", Path::local},
        {"group pin without the API stays on the page", true, false, true, "pin", Path::local},
        {"direct archive of loaded rows stays on the page", false, false, false, "archive", Path::local},
        {"direct pin of loaded rows stays on the page", false, false, false, "pin", Path::local},
        {"direct mute of loaded rows stays on the page", false, false, false, "mute", Path::local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Page for each case, so the recorded calls and notices start empty.
        Page page;
        page.api = c.api;
        page.historyEnabled = c.history;
        ConversationListActions& actions = page.open(rows({{"x", c.group}}));
        const ConversationSummary before = page.row("x");
        actions.performRowAction(QStringLiteral("x"), QString::fromLatin1(c.action));
        page.clock.pump();

        const std::string action = c.action;
        const ConversationSummary after = page.row("x");
        // The row starts with every flag off. Anything that is not archive, pin or mute is
        // compared by the favourite flag.
        const bool flipped = action == "archive"    ? after.isArchived() != before.isArchived()
                             : action == "pin"      ? after.isPinned() != before.isPinned()
                             : action == "mute"     ? after.isMuted() != before.isMuted()
                                                    : after.isFavorite() != before.isFavorite();
        const std::vector<std::string> none;
        switch (c.path) {
        case Path::local:
            EXPECT_TRUE(flipped);
            EXPECT_EQ(page.writes, none);
            EXPECT_EQ(page.server->calls, none);
            break;
        case Path::groupArchive:
        case Path::groupPin:
            EXPECT_FALSE(flipped) << "nothing is shown before the server has it";
            // The written value is the opposite of the row's present flag, and as `x` starts
            // unpinned and unarchived it ends in 1.
            EXPECT_EQ(page.writes, (std::vector<std::string>{c.path == Path::groupPin ? "pin x 1" : "archive x 1"}));
            EXPECT_EQ(page.invalidations, 1);
            EXPECT_EQ(page.server->calls, none);
            break;
        case Path::lifecycle:
            // Only the number of calls is checked here, not their text. The exact texts are
            // compared in ADirectChangeRunsOnceAndEndsWithTheHistorysSynchronisation.
            EXPECT_EQ(page.server->calls.size(), 1u);
            EXPECT_EQ(page.writes, none);
            EXPECT_EQ(page.syncs, 1) << "the row follows the history once it has synchronised";
            break;
        case Path::nothing: break;
        }
        EXPECT_TRUE(page.notices().isEmpty());
        EXPECT_TRUE(page.state->pendingActionIds().isEmpty());
    }
}

TEST(ConversationListActions, LocalChangesKeepEveryRowValid) {
    // A loaded direct row that is muted until a moment and pinned: unmuting drops the expiry and
    // archiving drops the pin, else the row would be refused as a direct conversation's state.
    Page page;
    page.api = false;
    page.historyEnabled = false;
    // Row has no field for a mute expiry, so the fields are taken back out of a finished row,
    // completed and made into a summary again.
    ConversationSummary::Fields f = Row{QStringLiteral("d"), false, true, false, true}.make().fields();
    f.muteExpiresAt = at(30);
    ConversationListActions& actions = page.open({ConversationSummary(f)});

    actions.toggleMuted(QStringLiteral("d"));
    EXPECT_FALSE(page.row("d").isMuted());
    EXPECT_FALSE(page.row("d").fields().muteExpiresAt);

    actions.toggleArchived(QStringLiteral("d"));
    EXPECT_TRUE(page.row("d").isArchived());
    EXPECT_FALSE(page.row("d").isPinned());
    actions.toggleArchived(QStringLiteral("d"));
    EXPECT_FALSE(page.row("d").isArchived());
    EXPECT_FALSE(page.row("d").isPinned()) << "unarchiving does not bring the pin back";

    // An id that is not in the list is ignored and adds no row.
    actions.toggleFavorite(QStringLiteral("not-listed"));
    EXPECT_EQ(page.state->items().size(), 1);
}

// Archived rows refuse only the change that would pin them. The row `a`, archived and unpinned,
// stays as it is on every route, while `p`, archived and pinned, can still lose its pin.
TEST(ConversationListActions, AnArchivedRowIsNeverPinnedButAPinnedOneCanBeUnpinned) {
    struct Case {
        const char* name;
        bool group;
        bool api;
        bool history;
    };
    const Case cases[] = {
        {"group on the server", true, true, true},
        {"direct through the lifecycle", false, true, true},
        {"group on the page", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.api = c.api;
        page.historyEnabled = c.history;
        // `p` is a group in every case, also in the one for directs, because a direct row cannot
        // be both archived and pinned. With the API its unpinning is therefore a setting write,
        // not a lifecycle call.
        ConversationListActions& actions = page.open(rows({{"a", c.group, false, true}, {"p", true, true, true}}));
        actions.togglePinned(QStringLiteral("a"));
        page.clock.pump();
        EXPECT_FALSE(page.row("a").isPinned());
        EXPECT_TRUE(page.writes.empty());
        EXPECT_TRUE(page.server->calls.empty());

        actions.togglePinned(QStringLiteral("p"));
        page.clock.pump();
        const bool sentToServer = c.api;
        EXPECT_EQ(!page.writes.empty(), sentToServer);
        // The flag is checked only without the API. With it the row would follow settings that
        // this fake does not read back.
        if (!sentToServer) {
            EXPECT_FALSE(page.row("p").isPinned());
        }
    }
}

TEST(ConversationListActions, ArchivingOnThePageUnpinsTheHistoryRow) {
    Page page;
    page.api = false;
    ConversationListActions& actions = page.open(rows({{"g", true, true}}));
    actions.toggleArchived(QStringLiteral("g"));
    EXPECT_TRUE(page.row("g").isArchived());
    EXPECT_FALSE(page.row("g").isPinned());
    // The default of true tells the two outcomes apart: only an entry that really says false gives
    // false, while a missing entry would give true and fail.
    EXPECT_EQ(page.state->overlay(Overlay::pinned).value(QStringLiteral("g"), true), false);
    // The history reads again (a sync): the overlays still hold.
    page.historyShows(rows({{"g", true, true}}));
    EXPECT_TRUE(page.row("g").isArchived());
    EXPECT_FALSE(page.row("g").isPinned());
}

// ---- the gate -----------------------------------------------------------------------------------

TEST(ConversationListActions, TheGateRefusesQuietlyOnlyInReadOnlyMode) {
    struct Case {
        const char* name;
        bool signedOut;
        bool history;
        AuthState auth;
        bool readableView;
        bool allowed;
        bool notice;
    };
    const Case cases[] = {
        {"read-only", true, true, AuthState::signedIn(me, 3), true, false, false},
        {"loaded rows", false, false, AuthState::reconnecting(), false, true, false},
        {"history of the confirmed session", false, true, AuthState::signedIn(me, 3), true, true, false},
        {"history while the session restores", false, true, AuthState::initial(), true, false, true},
        {"another account's history", false, true, AuthState::signedIn(QStringLiteral("other"), 9), true, false, true},
        {"no history open", false, true, AuthState::signedIn(me, 3), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.signedOut = c.signedOut;
        page.historyEnabled = c.history;
        page.auth = c.auth;
        // Without an identity the history counts as not open, whatever conversations it holds.
        if (!c.readableView) page.view.identity.reset();
        ConversationListActions& actions = page.open(rows({{"d"}}));
        EXPECT_EQ(actions.authenticatedActionAllowed(), c.allowed);
        EXPECT_EQ(page.notices(), c.notice ? QStringList{waitForSession} : QStringList{});
    }
}

TEST(ConversationListActions, ReadOnlyKeepsFavouritesButChangesNothingElsewhere) {
    Page page;
    page.signedOut = true;
    page.auth = AuthState::initial();
    ConversationListActions& actions = page.open(rows({{"d"}, {"g", true}}));
    // Called directly, the favourite toggle does not pass the gate, as it changes only the page.
    actions.toggleFavorite(QStringLiteral("d"));
    EXPECT_TRUE(page.row("d").isFavorite());

    actions.toggleArchived(QStringLiteral("d"));
    actions.toggleArchived(QStringLiteral("g"));
    actions.togglePinned(QStringLiteral("g"));
    actions.deleteConversations({QStringLiteral("d")});
    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    EXPECT_TRUE(page.server->calls.empty());
    EXPECT_TRUE(page.writes.empty());
    EXPECT_TRUE(page.deletes.empty());
    EXPECT_FALSE(actions.groupPreview()->open());
    EXPECT_TRUE(page.notices().isEmpty());

    // Menu choices do nothing at all in read-only mode, not even the favourite.
    actions.performRowAction(QStringLiteral("d"), QStringLiteral("favorite"));
    // Still set by the direct toggle earlier in this test. Had the menu choice been carried out,
    // it would have flipped the flag back to off.
    EXPECT_TRUE(page.row("d").isFavorite());
}

// ---- direct conversations -----------------------------------------------------------------------

TEST(ConversationListActions, ADirectChangeRunsOnceAndEndsWithTheHistorysSynchronisation) {
    Page page;
    page.server->hold = true;
    page.holdSync = true;
    ConversationListActions& actions = page.open(rows({{"d"}}));

    actions.toggleArchived(QStringLiteral("d"));
    page.clock.pump();
    EXPECT_TRUE(page.state->pendingActionIds().contains(QStringLiteral("d")));
    // Both toggles meet an id that is already busy, so neither the same action nor a different one
    // gets through.
    actions.toggleArchived(QStringLiteral("d"));
    actions.toggleMuted(QStringLiteral("d"));
    page.clock.pump();
    EXPECT_EQ(page.server->calls, (std::vector<std::string>{"archive d"})) << "a second tap while the first runs is ignored";

    page.server->release();
    page.clock.pump();
    EXPECT_EQ(page.syncs, 1);
    EXPECT_TRUE(page.state->pendingActionIds().contains(QStringLiteral("d"))) << "busy until the history has it";
    EXPECT_FALSE(page.row("d").isArchived()) << "the row waits for the history";

    // The new row has to arrive before the pass is released, as in a real pass, so that the change
    // is visible by the time the row stops being busy.
    page.historyShows(rows({{"d", false, false, true}}));
    page.releaseSyncs();
    page.clock.pump();
    EXPECT_TRUE(page.state->pendingActionIds().isEmpty());
    EXPECT_TRUE(page.row("d").isArchived());
    EXPECT_TRUE(page.notices().isEmpty());

    // Only the server's hold is lifted. The history passes are still held, so the one that follows
    // this mute stays open until the Page's destructor releases it.
    page.server->hold = false;
    actions.toggleMuted(QStringLiteral("d"));
    actions.togglePinned(QStringLiteral("d"));  // archived and unpinned: ignored
    page.clock.pump();
    EXPECT_EQ(page.server->calls, (std::vector<std::string>{"archive d", "mute d forever"}));
}

// The message depends on how far the change got. A refusal shows the server's own reason, whereas
// after an acceptance the notice only speaks of waiting for the history.
TEST(ConversationListActions, ADirectChangeThatFailedSaysWhatTheServerHas) {
    struct Case {
        const char* name;
        bool refuse;
        bool failReads;
        bool failSync;
        QString notice;
        // A refused change asks for no pass. An accepted one whose re-read failed asks for one.
        // When the awaited pass itself fails, another is asked for, which makes two.
        int syncs;
    };
    // Taken from the exception itself, so the test compares which error is shown and does not pin
    // down its wording.
    const QString refusedText = DirectConversationException(DirectConversationErrorKind::conflict).message();
    const Case cases[] = {
        {"refused with the lifecycle's own error", true, false, false, refusedText, 0},
        {"accepted, its re-read failed: a pass is asked for", false, true, false, sent, 1},
        // Saying "try again" here would invite the user to undo a change the server has.
        {"accepted, the history pass failed", false, false, true, sent, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        if (c.refuse) page.server->refusal = DirectConversationException(DirectConversationErrorKind::conflict);
        page.failReads = c.failReads;
        page.failSync = c.failSync;
        ConversationListActions& actions = page.open(rows({{"d"}}));
        actions.togglePinned(QStringLiteral("d"));
        page.clock.pump();
        EXPECT_EQ(page.notices(), QStringList{c.notice});
        EXPECT_EQ(page.syncs, c.syncs);
        EXPECT_TRUE(page.state->pendingActionIds().isEmpty()) << "a failure never leaves the row busy";
    }

    Page page;
    page.open(rows({{"d"}}));
    page.repository.reset();  // the session's repository is gone
    page.actions->toggleMuted(QStringLiteral("d"));
    page.clock.pump();
    // Without a repository nothing was sent, so here the user is told to try again.
    EXPECT_EQ(page.notices(), QStringList{directFailed});
    EXPECT_TRUE(page.state->pendingActionIds().isEmpty());
}

// The command is already with the server when the surroundings change, and it is not taken back.
// Only what would follow on the page, the notice and the history pass, is dropped.
TEST(ConversationListActions, ADirectChangeThatEndsUnderAnotherListChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Page&)> move;
    };
    const Case cases[] = {
        {"another account's history", [](Page& p) {
             // Account and history change together, so the gate would be open for the new session.
             // The action has to notice that this is no longer the session it began in.
             p.auth = AuthState::signedIn(QStringLiteral("other"), 4);
             p.view.identity = StoredAuthenticatedSession{QStringLiteral("other"), 4};
         }},
        {"another environment", [](Page& p) { p.environment.apiBaseUrl = QUrl(QStringLiteral("https://elsewhere.test")); }},
        {"another history controller", [](Page& p) { p.currentController = nullptr; }},
        {"the session is restoring", [](Page& p) { p.auth = AuthState::reconnecting(); }},
        {"the page left the screen", [](Page& p) { p.actions->setMounted(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.server->hold = true;
        // Under an unchanged list a failed re-read gives the `sent` notice and one pass, as the
        // previous test shows. Silence here therefore comes from the check of the surroundings and
        // not from having nothing to say.
        page.failReads = true;
        ConversationListActions& actions = page.open(rows({{"d"}}));
        actions.toggleArchived(QStringLiteral("d"));
        page.clock.pump();
        ASSERT_EQ(page.server->calls.size(), 1u);
        c.move(page);
        page.server->release();
        page.clock.pump();
        EXPECT_EQ(page.syncs, 0);
        EXPECT_TRUE(page.notices().isEmpty());
    }
}

// ---- groups on the server -----------------------------------------------------------------------

TEST(ConversationListActions, GroupSettingFailuresAreToldOnlyToTheSessionThatAsked) {
    struct Case {
        const char* name;
        const char* action;
        bool switchAccount;
        QStringList notices;
    };
    const Case cases[] = {
        {"archive", "archive", false, {QStringLiteral("Não foi possível atualizar o grupo.")}},
        {"pin", "pin", false, {QStringLiteral("Não foi possível alterar a fixação. Tente novamente.")}},
        {"archive after switching accounts", "archive", true, {}},
        {"pin after switching accounts", "pin", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.holdWrites = true;
        page.failWrites = true;
        ConversationListActions& actions = page.open(rows({{"g", true}}));
        actions.performRowAction(QStringLiteral("g"), QString::fromLatin1(c.action));
        page.clock.pump();
        const bool pin = std::string(c.action) == "pin";
        // A pin marks the group as busy while its write runs, an archive does not. Both have to
        // leave no busy id behind once the write has failed.
        EXPECT_EQ(page.state->pendingActionIds().contains(QStringLiteral("g")), pin)
            << "only the pin keeps the group busy";
        if (c.switchAccount) page.auth = AuthState::signedIn(QStringLiteral("other"), 4);
        page.releaseWrites();
        page.clock.pump();
        EXPECT_EQ(page.notices(), c.notices);
        // The settings are read again only after a write that succeeded.
        EXPECT_EQ(page.invalidations, 0);
        if (!c.switchAccount) {
            EXPECT_TRUE(page.state->pendingActionIds().isEmpty());
        }
    }
}

// A session that is still starting has no account to write for, so the toggle ends without a
// write. The notice known from direct conversations is not shown either.
TEST(ConversationListActions, GroupArchiveNeedsASessionAndAWritableList) {
    Page page;
    page.auth = AuthState::initial();
    ConversationListActions& actions = page.open(rows({{"g", true}}));
    actions.toggleArchived(QStringLiteral("g"));
    page.clock.pump();
    EXPECT_TRUE(page.writes.empty());
    EXPECT_TRUE(page.notices().isEmpty()) << "the archive setting is not behind the gate";
}

// ---- deleting -----------------------------------------------------------------------------------

TEST(ConversationListActions, DeletingTakesOnlyListedIdleDirectConversations) {
    Page page;
    ConversationListActions& actions = page.open(rows({{"d1"}, {"d2"}, {"g", true}}));
    page.state->select(QStringLiteral("d1"));
    page.state->select(QStringLiteral("g"));
    EXPECT_FALSE(actions.canDeleteSelection(page.index()));
    actions.deleteConversations(page.state->selectedIds());
    // `d1` alone could be deleted, but `gone` is not in the list, so nobody is asked to confirm.
    actions.deleteConversations({QStringLiteral("d1"), QStringLiteral("gone")});
    page.clock.pump();
    EXPECT_TRUE(page.deletes.empty());

    page.state->deselect({QStringLiteral("g")});
    page.state->select(QStringLiteral("d2"));
    EXPECT_TRUE(actions.canDeleteSelection(page.index()));
    // The confirmation is about to cover `d1` and `d2` but reports only `d2` as removed, so `d1`
    // has to stay selected.
    page.deleted = {QStringLiteral("d2")};
    ConversationFolders folders;
    // The set of visible rows is empty and both conversations are deleted all the same: deleting
    // goes by the selection, unlike the other batch actions, which keep to visible rows.
    actions.applyBatch(QStringLiteral("delete"), {}, page.index(), folders);
    page.clock.pump();
    ASSERT_EQ(page.deletes.size(), 1u);
    // Compared as sets, because the ids come from a QSet and have no fixed order.
    EXPECT_EQ(QSet<QString>(page.deletes[0].cbegin(), page.deletes[0].cend()),
              (QSet<QString>{QStringLiteral("d1"), QStringLiteral("d2")}));
    EXPECT_EQ(page.state->selectedIds(), QSet<QString>{QStringLiteral("d1")}) << "only the removed ids leave the selection";
    EXPECT_TRUE(page.state->pendingActionIds().isEmpty());

    page.api = false;
    EXPECT_FALSE(actions.canDeleteSelection(page.index())) << "deleting needs the remote services";
}

// ---- batch actions ------------------------------------------------------------------------------

TEST(ConversationListActions, BatchArchiveSendsDirectsThroughTheLifecycleAndGroupsToTheServer) {
    Page page;
    ConversationListActions& actions = page.open(rows({{"d1"}, {"d2"}, {"g", true, true}, {"hidden"}}));
    for (const char* id : {"d1", "d2", "g", "hidden"}) page.state->select(QString::fromLatin1(id));
    const QSet<QString> visible{QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("g")};
    ConversationFolders folders;
    actions.applyBatch(QStringLiteral("archive"), visible, page.index(), folders);
    page.clock.pump();
    std::vector<std::string> calls = page.server->calls;
    // The order of the calls follows a hash set of ids, so they are sorted before comparing.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"archive d1", "archive d2"}));
    EXPECT_EQ(page.writes, (std::vector<std::string>{"archive g 1"}));
    // The pin of `g` is dropped on the page at once, while its archived flag waits for the server.
    // Without this the group could show as archived and pinned when the settings are read back.
    EXPECT_EQ(page.state->overlay(Overlay::pinned).value(QStringLiteral("g"), true), false);
    EXPECT_TRUE(page.state->selectedIds().isEmpty());

    // Without a confirmed session the directs stop the whole action, and the selection stays.
    page.state->select(QStringLiteral("d1"));
    page.auth = AuthState::reconnecting();
    actions.applyBatch(QStringLiteral("mute"), visible, page.index(), folders);
    page.clock.pump();
    EXPECT_EQ(page.notices(), QStringList{waitForSession});
    EXPECT_EQ(page.state->selectedIds(), QSet<QString>{QStringLiteral("d1")});
}

// Every case runs without the API, so the changes stay on the page. `v1` is the only row both
// visible and selected, and so the only one that may change.
TEST(ConversationListActions, BatchChangesTouchOnlyVisibleSelectedRows) {
    struct Case {
        const char* name;
        bool history;
        const char* value;
        // What a flag of v1 (visible, selected), v2 (visible, not selected) and h (hidden, selected) is after.
        std::function<bool(const ConversationSummary&)> flag;
        bool v1, v2, h;
    };
    const auto muted = [](const ConversationSummary& s) { return s.isMuted(); };
    const auto favorite = [](const ConversationSummary& s) { return s.isFavorite(); };
    const auto pinned = [](const ConversationSummary& s) { return s.isPinned(); };
    const auto archived = [](const ConversationSummary& s) { return s.isArchived(); };
    const Case cases[] = {
        {"mute of groups stays on the page", true, "mute", muted, true, false, false},
        {"favourite", true, "favorite", favorite, true, false, false},
        {"pin", false, "pin", pinned, true, false, false},
        {"archive of loaded rows", false, "archive", archived, true, false, false},
        // Nothing is written to archive settings the server does not keep without its services.
        {"archive of history groups without the API", true, "archive", archived, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.historyEnabled = c.history;
        page.api = false;
        ConversationListActions& actions = page.open(rows({{"v1", true}, {"v2", true}, {"h", true}}));
        page.state->select(QStringLiteral("v1"));
        page.state->select(QStringLiteral("h"));
        int changes = 0;
        // Connected after the two selections, so their own signals are not counted. The single
        // change expected later covers both the row's flag and the cleared selection.
        QObject::connect(page.state.get(), &ConversationListState::changed, [&changes] { ++changes; });
        ConversationFolders folders;
        actions.applyBatch(QString::fromLatin1(c.value), {QStringLiteral("v1"), QStringLiteral("v2")}, page.index(),
                           folders);
        page.clock.pump();
        EXPECT_EQ(c.flag(page.row("v1")), c.v1);
        EXPECT_EQ(c.flag(page.row("v2")), c.v2);
        EXPECT_EQ(c.flag(page.row("h")), c.h);
        // `h` leaves the selection as well, although its row was not touched.
        EXPECT_TRUE(page.state->selectedIds().isEmpty());
        EXPECT_TRUE(page.writes.empty());
        // The number of signals is left open for the pin only.
        if (std::string(c.value) != "pin") {
            EXPECT_EQ(changes, 1) << "one change of the state";
        }
    }
}

// Pinning takes just `u`: `a` is archived and `p` has its pin already. Unpinning has no such limit
// and also reaches `pa`, which is archived and pinned.
TEST(ConversationListActions, BatchPinSkipsArchivedAndAlreadyPinnedRows) {
    Page page;
    page.api = false;
    ConversationListActions& actions =
        page.open(rows({{"a", true, false, true}, {"p", true, true}, {"u", true}, {"pa", true, true, true}}));
    const QSet<QString> all{QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("u"), QStringLiteral("pa")};
    for (const QString& id : all) page.state->select(id);
    ConversationFolders folders;
    actions.applyBatch(QStringLiteral("pin"), all, page.index(), folders);
    EXPECT_FALSE(page.row("a").isPinned());
    EXPECT_TRUE(page.row("p").isPinned());
    EXPECT_TRUE(page.row("u").isPinned());

    // The first batch emptied the selection, so the rows have to be selected again.
    for (const QString& id : all) page.state->select(id);
    actions.applyBatch(QStringLiteral("unpin"), all, page.index(), folders);
    for (const QString& id : all) EXPECT_FALSE(page.row(id).isPinned()) << id.toStdString();
}

TEST(ConversationListActions, BatchFolderItemsChangeTheVisibleSelectedRowsMemberships) {
    Page page;
    ConversationListActions& actions = page.open(rows({{"a"}, {"b"}, {"hidden"}}));
    ConversationFolders folders;
    const Folder work = *folders.create(QStringLiteral("Trabalho"));
    folders.select(std::nullopt);
    for (const char* id : {"a", "b", "hidden"}) page.state->select(QString::fromLatin1(id));
    const QSet<QString> visible{QStringLiteral("a"), QStringLiteral("b")};
    // The folder is named in the action's value itself: a prefix for adding or removing, followed
    // by the folder's id.
    actions.applyBatch(QStringLiteral("folder:add:") + work.id, visible, page.index(), folders);
    EXPECT_TRUE(folders.isMember(QStringLiteral("a"), work.id));
    EXPECT_TRUE(folders.isMember(QStringLiteral("b"), work.id));
    EXPECT_FALSE(folders.isMember(QStringLiteral("hidden"), work.id));
    EXPECT_TRUE(page.state->selectedIds().isEmpty());

    page.state->select(QStringLiteral("a"));
    actions.applyBatch(QStringLiteral("folder:remove:") + work.id, visible, page.index(), folders);
    EXPECT_FALSE(folders.memberships().contains(QStringLiteral("a"))) << "an empty set is dropped";
    EXPECT_TRUE(folders.isMember(QStringLiteral("b"), work.id));
}

TEST(ConversationListActions, SeveralLocalChangesApplyTogetherOrNotAtAll) {
    Page page;
    page.api = false;
    page.historyEnabled = false;
    page.open(rows({{"d1"}, {"d2"}}));
    // A change names its flag twice, as an overlay entry and as a field of the row. Both are set
    // by hand here because applyLocalChanges() is called directly, without the actions.
    ConversationListState::LocalChange fine{QStringLiteral("d1"), {{Overlay::favorite, true}}, {}};
    fine.changes.isFavorite = true;
    // A direct row cannot be archived and pinned at once.
    ConversationListState::LocalChange invalid{QStringLiteral("d2"), {{Overlay::archived, true}}, {}};
    invalid.changes.isArchived = true;
    invalid.changes.isPinned = true;
    page.state->select(QStringLiteral("d1"));
    // The valid change comes first on purpose of the check: applied one by one, `d1` would already
    // be a favourite when `d2` throws. Rows, overlays and selection must all be as before.
    EXPECT_ANY_THROW(page.state->applyLocalChanges({fine, invalid}, true));
    EXPECT_FALSE(page.row("d1").isFavorite());
    EXPECT_TRUE(page.state->overlay(Overlay::favorite).isEmpty());
    EXPECT_TRUE(page.state->overlay(Overlay::archived).isEmpty());
    EXPECT_FALSE(page.state->selectedIds().isEmpty());

    // The second argument clears the selection, but only when the changes have gone through.
    page.state->applyLocalChanges({fine}, true);
    EXPECT_TRUE(page.row("d1").isFavorite());
    EXPECT_TRUE(page.state->selectedIds().isEmpty());
}

// ---- the group preview --------------------------------------------------------------------------

TEST(ConversationListActions, ThePreviewFollowsTheGroupAndCarriesOutTheChoice) {
    Page page;
    page.api = false;  // page-local toggles, so the change shows at once
    ConversationListActions& actions = page.open(rows({{"g", true, true}, {"d"}}));
    // The same model is reused each time the preview opens, so this reference holds for the whole
    // test.
    GroupPreviewDialogModel& preview = *actions.groupPreview();

    actions.showGroupPreview(QStringLiteral("d"));
    page.clock.pump();
    EXPECT_FALSE(preview.open()) << "direct rows have no preview";

    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    ASSERT_TRUE(preview.open());
    EXPECT_FALSE(preview.empty());
    EXPECT_EQ(preview.name(), QStringLiteral("Grupo g"));
    // From "Grupo g": the first letters of the first and last words, in capitals.
    EXPECT_EQ(preview.initials(), QStringLiteral("GG"));
    EXPECT_TRUE(preview.hasMessage());
    EXPECT_EQ(preview.previewText(), QStringLiteral("olá de g"));
    EXPECT_FALSE(preview.timeText().isEmpty());
    // The labels name what a choice would do, not the present state, so a pinned group offers to
    // unpin.
    EXPECT_EQ(preview.pinLabel(), QStringLiteral("Desafixar"));
    EXPECT_EQ(preview.muteLabel(), QStringLiteral("Silenciar"));

    // Unpinned elsewhere while the preview is open (a realtime event, another device).
    page.state->applyLocalChange({QStringLiteral("g"), {{Overlay::pinned, false}}, {}});
    EXPECT_EQ(preview.pinLabel(), QStringLiteral("Fixar"));
    {
        // The language applies while this object lives, and the block ends it before the later
        // labels are compared in Portuguese.
        const testing::InterfaceLanguage english;
        EXPECT_EQ(preview.pinLabel(), QStringLiteral("Pin"));
    }

    // Choosing closes the dialog first, and the action runs once it has closed, which is why the
    // row is read only after the pump.
    preview.choose(QStringLiteral("mute"));
    page.clock.pump();
    EXPECT_FALSE(preview.open());
    EXPECT_TRUE(page.row("g").isMuted());

    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    EXPECT_EQ(preview.muteLabel(), QStringLiteral("Ativar som"));
    preview.choose(QStringLiteral("select"));
    page.clock.pump();
    EXPECT_EQ(page.state->selectedIds(), QSet<QString>{QStringLiteral("g")});

    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    // Choosing to leave does not leave the group from here: it opens the group's details.
    preview.choose(QStringLiteral("leave"));
    page.clock.pump();
    EXPECT_EQ(page.detailsOpened, std::vector<QString>{QStringLiteral("g")});
}

// The preview belongs to the session, environment and list it was opened in. When one of these no
// longer matches, the dialog stays open without content, offers no entry and can only be
// dismissed.
TEST(ConversationListActions, APreviewThatIsNoLongerCurrentShowsOnlyItsBarrier) {
    struct Case {
        const char* name;
        std::function<void(Page&)> move;
    };
    const Case cases[] = {
        {"signed out", [](Page& p) { p.auth = AuthState::signedOut(); }},
        {"another sign-in of the same user", [](Page& p) { p.auth = AuthState::signedIn(me, 4); }},
        {"another environment", [](Page& p) { p.environment.mode = config::AppRuntimeMode::local; }},
        {"the group left the list", [](Page& p) { p.view.conversations = rows({{"d"}}); }},
        {"the page left the screen", [](Page& p) { p.actions->setMounted(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.api = false;
        ConversationListActions& actions = page.open(rows({{"g", true}, {"d"}}));
        GroupPreviewDialogModel& preview = *actions.groupPreview();
        actions.showGroupPreview(QStringLiteral("g"));
        page.clock.pump();
        ASSERT_FALSE(preview.empty());

        c.move(page);
        // The change was made to plain fields, so the preview learns of it through the state's
        // refresh.
        page.state->refresh();
        EXPECT_TRUE(preview.open());
        EXPECT_TRUE(preview.empty());
        EXPECT_TRUE(preview.name().isEmpty());
        preview.choose(QStringLiteral("favorite"));
        EXPECT_TRUE(preview.open()) << "an entry that is not shown cannot be chosen";
        preview.dismiss();
        page.clock.pump();
        EXPECT_FALSE(preview.open());
        for (const ConversationSummary& s : page.state->items()) EXPECT_FALSE(s.isFavorite());
    }

    // A choice made just before the configuration was replaced is dropped once the dialog has closed.
    Page page;
    page.api = false;
    ConversationListActions& actions = page.open(rows({{"g", true}}));
    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    // The clock is not pumped between the choice and the new address, so the choice is still
    // waiting for the dialog to close when the environment changes, and it is checked again at
    // that point.
    actions.groupPreview()->choose(QStringLiteral("favorite"));
    page.environment.apiBaseUrl = QUrl(QStringLiteral("https://elsewhere.test"));
    page.clock.pump();
    EXPECT_FALSE(page.row("g").isFavorite());
}

TEST(ConversationListActions, ClearingIsOfferedOnlyWhereItCanRun) {
    Page page;
    page.api = false;
    // By position this is a group with all flags off, at minute 1 and without a message.
    ConversationListActions& actions = page.open(rows({{"g", true, false, false, false, false, 1, false}}));
    GroupPreviewDialogModel& preview = *actions.groupPreview();
    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    EXPECT_FALSE(preview.hasMessage());
    EXPECT_FALSE(preview.clearEnabled());
    preview.choose(QStringLiteral("clear"));
    page.clock.pump();
    EXPECT_TRUE(preview.open()) << "a greyed entry does nothing";
    preview.dismiss();
    // The row menu reaches the same action by another way, so the check has to be in the action
    // and not only in the greyed entry.
    actions.performRowAction(QStringLiteral("g"), QStringLiteral("clear-group"));
    page.clock.pump();
    EXPECT_TRUE(page.clears.empty());

    page.clearOffered = true;
    actions.showGroupPreview(QStringLiteral("g"));
    page.clock.pump();
    EXPECT_TRUE(preview.clearEnabled());
    // Marks the group busy by hand, and the open preview follows at once without being opened
    // again.
    page.state->addPending(QStringLiteral("g"));
    EXPECT_FALSE(preview.clearEnabled()) << "not while the group has an action in flight";
    page.state->removePending(QStringLiteral("g"));
    preview.choose(QStringLiteral("clear"));
    page.clock.pump();
    EXPECT_EQ(page.clears, std::vector<QString>{QStringLiteral("g")});
    EXPECT_EQ(page.clearAskedIn.data(), actions.clearDialog()) << "it asks in the dialog the page shows";
    // A finished clear gives the group back, so it can take the next action.
    EXPECT_TRUE(page.state->pendingActionIds().isEmpty());
}

// The direct row is turned away without a notice, and the menu's leave entry leads to the details.
// The one recorded opening therefore comes from the second call.
TEST(ConversationListActions, GroupDetailsOpenOnlyForGroupsBehindTheGate) {
    Page page;
    ConversationListActions& actions = page.open(rows({{"g", true}, {"d"}}));
    actions.openGroupDetails(QStringLiteral("d"));
    actions.performRowAction(QStringLiteral("g"), QStringLiteral("leave-group"));
    page.clock.pump();
    EXPECT_EQ(page.detailsOpened, std::vector<QString>{QStringLiteral("g")});

    page.auth = AuthState::reconnecting();
    actions.openGroupDetails(QStringLiteral("g"));
    page.clock.pump();
    // Still the single opening from before, as the reconnecting session was stopped at the gate.
    EXPECT_EQ(page.detailsOpened.size(), 1u);
    EXPECT_EQ(page.notices(), QStringList{waitForSession});
}

// ---- initials -----------------------------------------------------------------------------------

TEST(ProfileInitials, TakesTheFirstAndLastWords) {
    const struct {
        QString name;
        QString initials;
    } cases[] = {
        {QString(), QStringLiteral("?")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QString::fromUtf8("\u00a0\u3000"), QStringLiteral("?")},
        {QStringLiteral("ana"), QStringLiteral("A")},
        {QStringLiteral("  ana   maria  souza "), QStringLiteral("AS")},
        {QStringLiteral("ana\tbeatriz\n"), QStringLiteral("AB")},
        {QString::fromUtf8("élio ñandu"), QString::fromUtf8("ÉÑ")},
        {QString::fromUtf8("😀 bia"), QString::fromUtf8("😀").left(1) + QStringLiteral("B")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profileInitials(c.name), c.initials) << c.name.toStdString();
    }
}

}  // namespace
}  // namespace trivalo::conversations
