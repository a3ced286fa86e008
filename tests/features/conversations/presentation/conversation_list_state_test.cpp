/*
 * Drives ConversationListState through a harness of plain values and fakes, and checks which rows
 * it shows, in what order, with which flags, and what it reports. Tests fill the harness, build
 * the state with make(), change a field or call the state, then read it again. Repository loads
 * stay open until a test answers or fails them, and time moves only through the fake clock, so
 * each interleaving is chosen by the test. Several tests compare a long-lived state with one made
 * afresh from the same inputs, which covers the incremental paths.
 */
#include "features/conversations/presentation/list/conversation_list_state.h"

#include "core/async/scheduler.h"
#include "core/async/stream.h"
#include "features/conversations/data/conversations_data_source.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;
using platform::AppLifecycleState;
using State = ConversationListState;
using Summaries = QList<ConversationSummary>;
using namespace std::chrono_literals;

const QString me = QStringLiteral("user-me");
const QString peer = QStringLiteral("user-peer");
// Matches the harness's default sign-in in both user and generation, so a view carrying it is
// readable unless a test changes one side.
const StoredAuthenticatedSession identity{me, 3};

// A larger minute means later activity; the tests set the order of their rows with it.
formatting::Instant at(int minute) { return *formatting::Instant::utc(2024, 1, 1, 0, minute); }

// The default id is shared by all messages that don't pass one, so a test that must recognise its
// own message passes an id, as with "new", whose client id becomes "client-new".
std::shared_ptr<const ChatMessage> message(const QString& conversation, int minute, const QString& sender = peer,
                                           const QString& id = QStringLiteral("m")) {
    ChatMessage::Fields f;
    f.id = id;
    f.clientId = QStringLiteral("client-") + id;
    f.conversationId = conversation;
    f.senderId = sender;
    f.content = QStringLiteral("olá");
    f.createdAt = at(minute);
    return std::make_shared<const ChatMessage>(f);
}

// An aggregate filled by position in the tables below, so the order of these fields is part of
// each test: {"x", 4, 0, false, true} is a direct conversation at minute 4, nothing unread,
// pinned. Moving a field would change the meaning of those rows without a compile error.
struct Row {
    QString id;
    int minute = 0;
    std::int64_t unread = 0;
    bool group = false;
    bool pinned = false;
    bool archived = false;
    bool inbox = true;

    // The last message and the activity time come from the same minute, so the row agrees with
    // itself. The title derives from the id, "a" giving "t-a".
    ConversationSummary make() const {
        ConversationSummary::Fields f;
        f.id = id;
        f.title = QStringLiteral("t-") + id;
        f.lastMessage = message(id, minute);
        f.lastMessageAt = at(minute);
        f.type = group ? ConversationType::group : ConversationType::direct;
        f.unreadCount = unread;
        f.isPinned = pinned;
        f.isArchived = archived;
        f.inboxEligible = inbox;
        return ConversationSummary(f);
    }
};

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

// Returns a reference into the list passed in, so that list must outlive the use of the result. A
// missing id records a test failure and yields a static placeholder row, which lets the test go on
// without reading past the end.
const ConversationSummary& find(const Summaries& list, const QString& id) {
    for (const ConversationSummary& s : list) {
        if (s.id() == id) return s;
    }
    static const ConversationSummary none = Row{QStringLiteral("none")}.make();
    ADD_FAILURE() << "no row " << id.toStdString();
    return none;
}

// Newest activity first: a stand-in for the list order the page hands in.
Summaries newestFirst(const Summaries& in) {
    Summaries out = in;
    // Swapping the operands sorts in descending order, and stability keeps rows of the same minute
    // in their incoming order. Pins play no part here, so the expected orders below don't lift
    // pinned rows to the top.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return b.lastMessageAt() < a.lastMessageAt(); });
    return out;
}

// Everything the state reads, as plain values the test moves. Repository loads wait until the
// test answers them; whatever is left open is answered at the end, so no task stays suspended.
struct Harness {
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    bool historyEnabled = false;
    bool api = false;
    AuthState auth = AuthState::signedIn(me, 3);
    // Starts without an identity, which makes the history unreadable until a test or
    // readableHistory() sets one.
    LocalHistoryViewState view;
    // What the history holds beyond the window it shows.
    Summaries held;
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // Holds the loads still open, oldest first. The counter beside it counts every load ever
    // started, so a test can tell "none running" from "none asked for".
    std::deque<async::Completer<Summaries>> loads;
    int loadsStarted = 0;
    // Empty means the server's group settings are not known, which the state treats differently
    // from known settings that list no group.
    std::optional<State::GroupArchiveSettings> archive;
    int historyRetries = 0;
    int archiveInvalidations = 0;
    std::optional<QString> active;
    std::vector<State::UnreadTotal> reports;
    async::StreamController<formatting::Json> messages;
    std::unique_ptr<State> state;

    ~Harness() {
        // The state goes first, while the fields its callbacks read still exist. The open loads
        // are then completed with empty lists, and the last pump lets their coroutines finish.
        state.reset();
        while (!loads.empty()) answer({});
        clock.pump();
    }

    // The future is taken by value, so the coroutine frame owns it and stays valid after answer()
    // has removed the completer from the queue.
    static QCoro::Task<Summaries> waitFor(async::Future<Summaries> reply) {
        Summaries value = co_await reply;
        co_return value;
    }

    // Most callbacks read the harness at the moment they are called, so a test changes a field and
    // the state sees it at its next read. They capture this harness by pointer, so it must stay in
    // place and outlive every state built from these sources, including the second ones some tests
    // make.
    State::Sources sources() {
        State::Sources s;
        s.ordering = newestFirst;
        s.localHistoryEnabled = [this] { return historyEnabled; };
        s.apiServices = [this] { return api; };
        s.auth = [this] { return auth; };
        s.history = [this] { return view; };
        s.heldConversation = [this](const QString& id) -> std::optional<ConversationSummary> {
            // An id found nowhere yields nullopt, as for a group that the server's settings still
            // name but the history no longer holds.
            for (const ConversationSummary& summary : held) {
                if (summary.id() == id) return summary;
            }
            return std::nullopt;
        };
        s.environment = [this] { return environment; };
        // The currency check passed in is ignored, so a load stays answerable after its reply has
        // gone stale. That lets the tests on late replies see the state itself discard them.
        s.listSummaries = [this](network::IsCurrent) {
            ++loadsStarted;
            loads.emplace_back();
            return waitFor(loads.back().future());
        };
        s.retryHistory = [this] { ++historyRetries; };
        s.archiveSettings = [this] { return archive; };
        s.invalidateArchiveSettings = [this] { ++archiveInvalidations; };
        s.activeConversationId = [this] { return active; };
        s.messages = messages.stream();
        s.onUnreadCountChanged = [this](State::UnreadTotal total) { reports.push_back(total); };
        s.lifecycle = &lifecycle;
        s.clock = &clock;
        return s;
    }

    // The pump after construction lets the first work run, so with the repository source one load
    // is already open when this returns.
    State& make(bool signedOut = false) {
        state = std::make_unique<State>(sources(), signedOut);
        clock.pump();
        return *state;
    }

    // Completes the oldest open load, and needs one to exist, since front() on an empty deque is
    // undefined. The entry is removed before completion because the pump may start another load,
    // and the queue should then hold just that new one.
    void answer(Summaries list) {
        async::Completer<Summaries> next = loads.front();
        loads.pop_front();
        next.complete(std::move(list));
        clock.pump();
    }

    // The failing counterpart of answer(), with the same precondition and the same order of steps.
    void fail(std::exception_ptr error) {
        async::Completer<Summaries> next = loads.front();
        loads.pop_front();
        next.completeError(error);
        clock.pump();
    }

    // Replaces the whole view, so a test's own changes to the view, such as another identity or a
    // page token, must come after this call.
    void readableHistory(Summaries conversations) {
        historyEnabled = true;
        view = {};
        view.identity = identity;
        view.conversations = std::move(conversations);
    }
};

// The flag set to true is what lets the state schedule a reload by itself; the same exception with
// false does not.
std::exception_ptr retryable() { return std::make_exception_ptr(ConversationsException(QStringLiteral("x"), true)); }

// ---- sources ------------------------------------------------------------------------------------

TEST(ConversationListState, ExactlyOneSourceIsInForce) {
    struct Case {
        const char* name;
        bool historyEnabled;
        bool signedOut;
        State::Source source;
    };
    // Either condition alone is enough for the history, and signed out wins even when the history
    // is not enabled.
    const Case cases[] = {
        {"local runtime mode loads through the repository", false, false, State::Source::repository},
        {"history enabled", true, false, State::Source::localHistory},
        {"signed out reads the retained history only", false, true, State::Source::localHistory},
        {"both", true, true, State::Source::localHistory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.historyEnabled = c.historyEnabled;
        // Filled in by hand, since readableHistory() would also enable the history and spoil the
        // repository case. The ids "h1" and "r1" then tell which source produced the rows.
        h.view.identity = identity;
        h.view.conversations = rows({{"h1"}});
        State& state = h.make(c.signedOut);
        EXPECT_EQ(state.source(), c.source);
        const bool repository = c.source == State::Source::repository;
        EXPECT_EQ(h.loadsStarted, repository ? 1 : 0);
        EXPECT_EQ(state.phase(), repository ? State::Phase::waiting : State::Phase::ready);
        // With the history as source no load is open, so there is nothing to answer.
        if (repository) h.answer(rows({{"r1"}}));
        EXPECT_EQ(ids(state.items()), repository ? QStringList{"r1"} : QStringList{"h1"});

        // Only the repository source listens to messages; the history controller moves the other.
        h.messages.add(message("r1", 9)->toJson());
        h.clock.pump();
        // The message comes from the peer and no conversation is on screen, so "r1" goes from 0 to
        // 1 unread. Under the history source the row "h1" stays at 0 and no load starts.
        EXPECT_EQ(state.items().front().unreadCount(), repository ? 1 : 0);
        EXPECT_EQ(h.loadsStarted, repository ? 1 : 0);
    }
}

// A view belongs to one sign-in, so both user id and generation must match the current one. While
// the session is still being restored the rows may already show; signed out or in the middle of a
// sign-in they may not.
TEST(ConversationListState, HistoryRowsOnlyWhileTheViewMayBeRead) {
    struct Case {
        const char* name;
        AuthState auth;
        std::optional<StoredAuthenticatedSession> viewIdentity;
        bool shown;
    };
    const Case cases[] = {
        {"same user and generation", AuthState::signedIn(me, 3), identity, true},
        {"restoring", AuthState::initial(), identity, true},
        {"another generation", AuthState::signedIn(me, 4), identity, false},
        {"another user", AuthState::signedIn(peer, 3), identity, false},
        {"view without identity", AuthState::signedIn(me, 3), std::nullopt, false},
        {"signed out", AuthState::signedOut(), identity, false},
        {"sign-in running", AuthState::explicitOperation(), identity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The middle row is not eligible for the inbox, so it is missing even from the readable
        // cases: "b" at minute 3 comes first, then "a" at minute 1.
        h.readableHistory(rows({{"a", 1}, {"hidden", 2, 0, false, false, false, false}, {"b", 3}}));
        // Set after readableHistory(), which would otherwise put the matching identity back.
        h.view.identity = c.viewIdentity;
        h.auth = c.auth;
        State& state = h.make();
        EXPECT_EQ(ids(state.items()), c.shown ? QStringList({"b", "a"}) : QStringList());
    }
}

// With the API, known settings and a writable page, the server's settings decide a group's pin and
// archive, and the overlays count just for mute and favourite. If one of those conditions fails,
// all four overlays apply. A direct conversation takes no more than the favourite.
TEST(ConversationListState, HistoryRowsApplyOverlaysAndGroupArchiveSettings) {
    // The first set holds archived groups, the second pinned ones. "g-both" is in both to show
    // that archived wins: it comes out archived and not pinned, although its pin overlay is true.
    const auto settings = State::GroupArchiveSettings{{"g-archived", "g-both"}, {"g-pinned", "g-both"}};
    struct Case {
        const char* name;
        bool api;
        bool signedOut;
        std::optional<State::GroupArchiveSettings> archive;
        QString id;
        bool group;
        bool pinned, archived, muted, favorite;
    };
    // Every row gets the pin, archive, mute and favourite overlays set to true first.
    const Case cases[] = {
        {"group, settings known: archived and never pinned", true, false, settings, "g-both", true, false, true, true, true},
        {"group, settings known: pinned from the settings", true, false, settings, "g-pinned", true, true, false, true, true},
        {"group, settings known, listed nowhere", true, false, settings, "g-plain", true, false, false, true, true},
        {"group, settings unknown: the overlays", true, false, std::nullopt, "g-both", true, true, true, true, true},
        {"group, no API: the overlays", false, false, settings, "g-both", true, true, true, true, true},
        {"group, read-only: the overlays", true, true, settings, "g-both", true, true, true, true, true},
        {"direct keeps the history's state but takes the favourite", true, false, settings, "d", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.api = c.api;
        h.archive = c.archive;
        h.readableHistory(rows({{c.id, 1, 0, c.group}}));
        // The restoring session keeps the view readable. A signed-out session would empty the
        // list, and front() below needs a row.
        if (c.signedOut) h.auth = AuthState::initial();
        State& state = h.make(c.signedOut);
        // The overlays a local change leaves; the summary change itself is what any path sets.
        for (auto which : {State::Overlay::pinned, State::Overlay::archived, State::Overlay::muted, State::Overlay::favorite}) {
            // One overlay per call, so the expected results also show that a later call adds to
            // the earlier ones for the same conversation and does not replace them.
            state.applyLocalChange({c.id, {{which, true}}, {}});
        }
        const ConversationSummary row = state.items().front();
        EXPECT_EQ(row.isPinned(), c.pinned);
        EXPECT_EQ(row.isArchived(), c.archived);
        EXPECT_EQ(row.isMuted(), c.muted);
        EXPECT_EQ(row.isFavorite(), c.favorite);
    }
}

// The history shows a window of its newest conversations; a group the server pins or archives lies
// beyond it in a long history, and still has its place among the pinned rows or the archived ones.
TEST(ConversationListState, GroupsTheServerPinsOrArchivesStayListedBeyondTheHistorysWindow) {
    Harness h;
    h.api = true;
    // "g-gone" is pinned by the server but is neither in the window nor held, so it must add no
    // row.
    h.archive = State::GroupArchiveSettings{{"g-archived"}, {"g-pinned", "g-gone"}};
    h.readableHistory(rows({{"d-new", 9}}));
    h.held = rows({{"g-pinned", 1, 0, true}, {"g-archived", 2, 0, true}});
    State& state = h.make();
    QStringList listed;
    for (const ConversationSummary& row : state.items()) {
        listed.append(row.id() + (row.isPinned() ? "+pinned" : "") + (row.isArchived() ? "+archived" : ""));
    }
    // The place in the list is not the subject here, so the texts are sorted to make the
    // comparison independent of it.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"d-new", "g-archived+archived", "g-pinned+pinned"}));
}

// The rows one state keeps across the history's publications are the rows a state made afresh
// from the same inputs would show, whatever moved; a publication that hands the same
// conversations again (a flag of the history) leaves the rows as they were, without a copy.
TEST(ConversationListState, KeptHistoryRowsMatchRowsMadeAfresh) {
    // Turns each row into text such as "g2:p---/1", pinned with one unread. A field left out of
    // the text is not compared, so a new case that moves another field must extend it.
    const auto shown = [](const Summaries& list) {
        QStringList out;
        for (const ConversationSummary& row : list) {
            out.append(QStringLiteral("%1:%2%3%4%5/%6")
                           .arg(row.id(), row.isPinned() ? "p" : "-", row.isArchived() ? "a" : "-",
                                row.isMuted() ? "m" : "-", row.isFavorite() ? "f" : "-")
                           .arg(row.unreadCount()));
        }
        return out;
    };
    // The flag asks for shared storage and not just equal content: the list read after the change
    // must be the very one read before.
    struct Case {
        const char* name;
        std::function<void(Harness&, State&)> change;
        bool sameRows;
    };
    const Case cases[] = {
        {"only the history's flags move", [](Harness& h, State&) { h.view.reading = true; h.view.localRevision++; }, true},
        {"a move to the top", [](Harness& h, State&) { h.view.conversations[3] = Row{"d4", 50, 2}.make(); }, false},
        {"a new conversation", [](Harness& h, State&) { h.view.conversations.prepend(Row{"d-new", 60, 1}.make()); }, false},
        {"a removal", [](Harness& h, State&) { h.view.conversations.removeAt(1); }, false},
        {"a conversation leaving the inbox",
         [](Harness& h, State&) { h.view.conversations[0] = Row{"g1", 40, 0, true, false, false, false}.make(); }, false},
        {"a pin of this page", [](Harness&, State& s) { s.applyLocalChange({"g2", {{State::Overlay::pinned, true}}, {}}); }, false},
        {"an archive of this page",
         [](Harness&, State& s) { s.applyLocalChange({"g1", {{State::Overlay::archived, true}}, {}}); }, false},
        {"a favourite and a mute",
         [](Harness&, State& s) {
             // Two conversations change in a single call, each through a different overlay.
             s.applyLocalChanges({{"d4", {{State::Overlay::favorite, true}}, {}}, {"g2", {{State::Overlay::muted, true}}, {}}}, false);
         },
         false},
        {"the server's archive settings",
         [](Harness& h, State&) { h.api = true; h.archive = State::GroupArchiveSettings{{"g1"}, {"g2"}}; }, false},
        {"a group beyond the window the server pins",
         [](Harness& h, State&) {
             // The held group becomes a row through these settings alone; the window itself does
             // not change.
             h.api = true;
             h.archive = State::GroupArchiveSettings{{}, {"g-held"}};
         },
         false},
        {"another order", [](Harness&, State& s) { s.setOrdering([](const Summaries& in) { return in; }); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.readableHistory(rows({{"g1", 40, 0, true}, {"d2", 30}, {"g2", 20, 1, true}, {"d4", 10}}));
        h.held = rows({{"g-held", 1, 0, true}});
        State& kept = h.make();
        // This copy shares its storage with the state's list. Were the state to write to its rows,
        // they would detach from the copy, which is what the sharing check below detects.
        const Summaries before = kept.items();
        c.change(h, kept);
        const Summaries after = kept.items();
        EXPECT_EQ(after.isSharedWith(before), c.sameRows);
        // A second read with nothing changed keeps what the first made.
        EXPECT_TRUE(kept.items().isSharedWith(after));
        // The same inputs through a fresh state, overlays included.
        State fresh(h.sources(), false);
        // The overlays live in the state and not in the harness, so they are replayed from the
        // kept state one entry at a time.
        for (auto which : {State::Overlay::pinned, State::Overlay::archived, State::Overlay::muted, State::Overlay::favorite}) {
            const QHash<QString, bool>& set = kept.overlay(which);
            for (auto it = set.cbegin(); it != set.cend(); ++it) fresh.applyLocalChange({it.key(), {{which, *it}}, {}});
        }
        // The ordering is also held by the state and must be given to the fresh one by hand. The
        // case is recognised by its name, so renaming it in the table means renaming it here.
        if (QString(c.name) == "another order") fresh.setOrdering([](const Summaries& in) { return in; });
        EXPECT_EQ(shown(after), shown(fresh.items()));
    }
}

// Random runs of what a synchronisation publishes (new messages, pins, archives, reads,
// deletions, renames, arrivals; several at once now and then), each step read through one state
// that puts the changed rows in their places and through a state made afresh that sorts them all:
// the same rows in the same order after every step, under each sort, with and without the
// server's group settings and a group held beyond the window. The change the state tells the
// page must be the one between its two lists, and the page laid out over it must match a layout
// made whole. Minutes and names repeat on purpose: rows equal under a sort keep the history's order.
TEST(ConversationListState, RowsPutInPlaceMatchAWholeSortAfterEveryChange) {
    // The ordering and both layouts share these sources, so they compare the same display names.
    const ConversationListSources names{me, QStringLiteral("Você"), {}, {}};
    const auto shown = [](const Summaries& list) {
        QStringList out;
        for (const ConversationSummary& row : list) {
            // Title, inbox flag and exact time are included so that a row left in the right place
            // with old content fails as well.
            out.append(QStringLiteral("%1:%2:%3%4%5/%6@%7")
                           .arg(row.id(), row.title(), row.isPinned() ? "p" : "-", row.isArchived() ? "a" : "-",
                                row.inboxEligible() ? "i" : "-")
                           .arg(row.unreadCount())
                           .arg(row.lastMessageAt().millisecondsSinceEpoch()));
        }
        return out;
    };
    // The history's own order: newest activity first, then the id, both descending.
    const auto historyOrder = [](Summaries& list) {
        std::stable_sort(list.begin(), list.end(), [](const ConversationSummary& a, const ConversationSummary& b) {
            if (a.lastMessageAt() != b.lastMessageAt()) return b.lastMessageAt() < a.lastMessageAt();
            // Ids break ties in descending order, so "d39" comes before "d07" when both have the
            // same minute.
            return a.id() > b.id();
        });
    };
    // Sixteen titles for forty rows make duplicates certain, and the differences in case and
    // accents exercise the name comparison.
    const QStringList titles = {"Ana", "bruno", "ana", "Édson", "carla", "Zé", "Olga", "Íris", "pedro", "Luna", "Bia",
                                "Caio", "Davi", "Eva", "Fábio", "Gil"};
    // Each minute is 60,000 ms, so minute 600 lies 36,000,000 ms after the fixed base.
    const auto minuteAt = [](int minute) { return formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000 + minute * 60'000LL); };
    // The fixed seed makes a failing step repeatable with the same standard library. One generator
    // serves every run, so an added draw shifts all later ones.
    std::mt19937 random(20261229);
    // Draws from 0 to below - 1, both included. The argument must be at least 1, which is why the
    // change loop stops when the list is empty.
    const auto pick = [&random](int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(random)); };
    int placedInPlace = 0;
    int arrivals = 0;
    for (const ConversationSort sort : {ConversationSort::recentActivity, ConversationSort::name, ConversationSort::unread}) {
        for (const bool serverSettings : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "sort " << int(sort) << (serverSettings ? ", server settings" : ""));
            Harness h;
            Summaries start;
            // Every fifth row is a group, giving g00, g05 and so on up to g35: 8 groups and 32
            // direct conversations. The two-digit ids let the settings below name g05 and g10.
            for (int i = 0; i < 40; ++i) {
                Row row{QStringLiteral("%1%2").arg(i % 5 == 0 ? "g" : "d").arg(i, 2, 10, QChar(u'0')), 0, pick(3), i % 5 == 0};
                ConversationSummary::Fields f = row.make().fields();
                // Start times fall in minutes 0 to 599, before the 600 from which later messages
                // count, so a new message is newer than anything in the starting list.
                f.lastMessageAt = minuteAt(pick(600));
                f.title = titles[pick(int(titles.size()))];
                // Groups start without a pin of their own, and about one direct conversation in
                // eight has one.
                f.isPinned = !row.group && pick(8) == 0;
                start.append(ConversationSummary(f));
            }
            // The window must arrive in the history's own order, because rows that tie under a
            // sort keep the order they came in.
            historyOrder(start);
            h.readableHistory(start);
            if (serverSettings) {
                h.api = true;
                // One group archived, one pinned inside the window, and "g-held" pinned although
                // the window does not contain it.
                h.archive = State::GroupArchiveSettings{{"g05"}, {"g10", "g-held"}};
                ConversationSummary::Fields held = Row{"g-held", 0, 1, true}.make().fields();
                held.lastMessageAt = minuteAt(pick(600));
                h.held = {ConversationSummary(held)};
            }
            State& kept = h.make();
            kept.setOrdering(ConversationOrder(sort, names));
            Summaries before = kept.items();
            const ConversationFolders folders;
            ConversationListRequest request;
            request.sort = sort;
            // Built once and then updated through all steps of the run, so damage done by one
            // update also shows in the steps after it.
            ConversationListLayout layout = layoutConversationList(before, names, request, folders);
            int minute = 600;
            for (int step = 0; step < 150; ++step) {
                SCOPED_TRACE(::testing::Message() << "step " << step);
                // Taken before the edits, because the reference below changes the view directly
                // and the named change needs positions in the old list.
                const Summaries shownBefore = h.view.conversations;
                Summaries& list = h.view.conversations;
                QSet<QString> touched;
                // About one step in four makes three changes and the others make one. Each change
                // picks from the list the previous one left, so a conversation can be touched
                // twice in a step.
                for (int changes = pick(4) == 0 ? 3 : 1; changes > 0 && !list.isEmpty(); --changes) {
                    const qsizetype index = pick(int(list.size()));
                    ConversationSummary::Fields f = list.at(index).fields();
                    touched.insert(f.id);
                    // The row is taken out first and put back after the switch. The sort then
                    // gives it its new place.
                    list.removeAt(index);
                    switch (pick(8)) {
                    case 0:  // a new message, now and then in the same minute as the one before
                        // One new message in three keeps the current minute, producing the equal
                        // times that test how ties are ordered.
                        minute += pick(3) == 0 ? 0 : 1;
                        f.lastMessage = message(f.id, 0, peer, QStringLiteral("m%1").arg(step));
                        f.lastMessageAt = minuteAt(minute);
                        ++f.unreadCount;
                        break;
                    case 1:
                        // Pinning clears the archive flag, and archiving clears the pin in the
                        // next case, so the published rows do not carry both.
                        f.isPinned = !f.isPinned;
                        if (f.isPinned) f.isArchived = false;
                        break;
                    case 2:
                        f.isArchived = !f.isArchived;
                        if (f.isArchived) f.isPinned = false;
                        break;
                    case 3: f.unreadCount = 0; break;
                    case 4: f.title = titles[pick(int(titles.size()))]; break;
                    case 5: f.inboxEligible = !f.inboxEligible; break;
                    // Continues the loop over the changes, so the append below is skipped and the
                    // removed row stays out.
                    case 6: continue;  // deleted
                    default:  // kept, and a new conversation beside it
                        // The untouched original goes back first, then its fields are reused under
                        // a new id and the current minute. The counter runs through the whole
                        // test, so an arrival's id does not come up again in a later run.
                        list.append(ConversationSummary(f));
                        f.id = QStringLiteral("n%1").arg(++arrivals);
                        touched.insert(f.id);
                        f.lastMessageAt = minuteAt(minute);
                        break;
                    }
                    list.append(ConversationSummary(f));
                    historyOrder(list);
                }
                // Most publications name what they changed, as the history does for the
                // conversations it reads again; the others leave the state to compare the lists.
                h.view.change.reset();
                if (pick(4) != 0) {
                    // The first list of positions refers to the old window, the second to the new
                    // one. A row moving from place 7 to the top is named as 7 and 0, a deleted one
                    // appears just in the first list, and an arrival just in the second. Both
                    // loops run upwards, so the positions are ascending.
                    LocalHistoryViewState::ConversationsChange named{shownBefore, {}, {}};
                    for (qsizetype at = 0; at < shownBefore.size(); ++at) {
                        if (touched.contains(shownBefore.at(at).id())) named.before.push_back(int(at));
                    }
                    for (qsizetype at = 0; at < list.size(); ++at) {
                        if (touched.contains(list.at(at).id())) named.after.push_back(int(at));
                    }
                    h.view.change = std::move(named);
                }
                ++h.view.localRevision;
                const Summaries after = kept.items();
                // Built from the same sources but without the kept state's earlier rows, so it has
                // nothing to update and must arrange the whole list.
                State fresh(h.sources(), false);
                fresh.setOrdering(ConversationOrder(sort, names));
                // Stops at the first difference, because later steps would build on a list that is
                // already wrong.
                ASSERT_EQ(shown(after), shown(fresh.items()));

                // Without a value there is no placement to check, and the layout update below gets
                // the empty optional as well. The two lists must be consecutive readings of the
                // kept state.
                const std::optional<ConversationListChange> told = kept.rowsChange(before, after);
                if (told) {
                    ++placedInPlace;
                    ASSERT_TRUE(conversationListKeepsOrder(before, after, *told));
                }
                relayoutConversationList(layout, before, after, names, request, folders, told);
                ASSERT_EQ(shown(layout.index.summaries()), shown(layoutConversationList(after, names, request, folders).index.summaries()));
                // The next step's change starts from the list just laid out; without this, the
                // layout and the change would refer to different rows.
                before = after;
            }
        }
    }
    // Most steps must have taken the way this is about, not the whole sort.
    EXPECT_GT(placedInPlace, 3 * 2 * 150 / 2);
}

// ---- overlay scope ------------------------------------------------------------------------------

TEST(ConversationListState, OverlayScopeChangeDropsEverythingPageLocal) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> change;
        bool reset;
    };
    // The scope consists of the account, whether its history can be read, and the environment. A
    // new revision of the same history is ordinary progress and must keep what the user did on the
    // page.
    const Case cases[] = {
        {"nothing changed", [](Harness&) {}, false},
        {"a new history revision", [](Harness& h) { h.view.localRevision = 7; }, false},
        {"another account", [](Harness& h) {
             h.auth = AuthState::signedIn(peer, 5);
             // The view moves to the new account too, so it stays readable and the reset can be
             // put down to the account change alone.
             h.view.identity = StoredAuthenticatedSession{peer, 5};
         }, true},
        {"signed out: the history is unreadable", [](Harness& h) { h.auth = AuthState::signedOut(); }, true},
        {"another environment", [](Harness& h) { h.environment.apiBaseUrl = QUrl("https://other.example/"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.readableHistory(rows({{"a", 1}, {"g", 2, 0, true}}));
        State& state = h.make();
        int resets = 0;
        QObject::connect(&state, &State::overlayScopeReset, [&] { ++resets; });
        state.applyLocalChange({"a", {{State::Overlay::favorite, true}}, {.isFavorite = true}});
        state.applyLocalChange({"g", {{State::Overlay::muted, true}}, {.isMuted = true}});
        ASSERT_TRUE(state.addPending("g"));
        // A second action on the same conversation is refused while the first is pending.
        EXPECT_FALSE(state.addPending("g"));
        state.toggleSelection("a");
        const auto generation = state.overlayScopeGeneration();

        c.change(h);
        // Changing the harness notifies nobody; the state compares its scope when it is refreshed.
        state.refresh();

        EXPECT_EQ(resets, c.reset ? 1 : 0);
        EXPECT_EQ(state.overlayScopeGeneration() != generation, c.reset);
        EXPECT_EQ(state.overlay(State::Overlay::favorite).isEmpty(), c.reset);
        EXPECT_EQ(state.overlay(State::Overlay::muted).isEmpty(), c.reset);
        EXPECT_EQ(state.pendingActionIds().isEmpty(), c.reset);
        EXPECT_EQ(state.selectedIds().isEmpty(), c.reset);
    }
}

// Setting the value the state already has must leave the selection alone. Only the actual change
// to signed out ends it and makes the page read-only.
TEST(ConversationListState, TurningSignedOutEndsSelectionMode) {
    Harness h;
    h.readableHistory(rows({{"a"}}));
    State& state = h.make();
    state.toggleSelection("a");
    ASSERT_TRUE(state.selectionMode());
    state.setSignedOut(false);
    EXPECT_TRUE(state.selectionMode());
    state.setSignedOut(true);
    EXPECT_FALSE(state.selectionMode());
    EXPECT_TRUE(state.readOnly());
}

// ---- repository loads ---------------------------------------------------------------------------

TEST(ConversationListState, ConcurrentRequestsShareOneLoad) {
    Harness h;
    State& state = h.make();
    // The load that make() started is still open. Both calls join it, so the counter stays at 1
    // and one answer completes both futures.
    auto first = state.summaries();
    auto second = state.loadSummaries();
    EXPECT_EQ(h.loadsStarted, 1);
    h.answer(rows({{"a"}}));
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    EXPECT_EQ(state.phase(), State::Phase::ready);
    // Once a load has finished there is nothing to join, so the next request starts a second one,
    // which the harness answers when it is destroyed.
    state.loadSummaries();
    EXPECT_EQ(h.loadsStarted, 2);
}

// A reload's reply is merged with what changed on the page since it began. Local removals,
// additions, pins and unread counts stay, while for the last activity the newer side wins.
TEST(ConversationListState, ChangesMadeDuringALoadBeatItsReply) {
    Harness h;
    State& state = h.make();
    h.answer(rows({{"moved", 1}, {"removed", 2}, {"pinned-here", 3}, {"unpinned-here", 4, 0, false, true}, {"older", 5}}));
    state.retry();
    // The first load is answered, so the one left in the queue must be the reload that the answer
    // below is meant for.
    ASSERT_EQ(h.loads.size(), 1u);

    // While the reload runs: a message moves "moved" to the top, a row disappears, a row
    // appears, the pins of two rows flip on this page, and "older" gets an older message.
    state.onMessageReceived(*message("moved", 30));
    // The edits are made on a copy and handed back as a whole through setItems(), so the state has
    // to find out by itself what differs.
    Summaries shown = state.items();
    shown.removeIf([](const ConversationSummary& s) { return s.id() == "removed"; });
    shown.append(Row{"appeared", 20}.make());
    for (auto& s : shown) {
        if (s.id() == "pinned-here") s = s.copyWith({.isPinned = true});
        if (s.id() == "unpinned-here") s = s.copyWith({.isPinned = false});
        if (s.id() == "older") s = s.copyWith({.lastMessage = message("older", 6), .lastMessageAt = at(6)});
    }
    state.setItems(shown);

    // The server's copy predates all of it, except that "older" moved on further meanwhile.
    h.answer(rows({{"moved", 1, 4}, {"removed", 2}, {"pinned-here", 3}, {"unpinned-here", 4, 0, false, true},
                   {"older", 40}, {"new-on-server", 10}}));

    const Summaries merged = state.items();
    // Minutes 40, 30, 20, 10, 4 and 3 in that order. "removed" stays away although the server
    // still lists it, and "appeared" stays although the server lacks it.
    EXPECT_EQ(ids(merged), QStringList({"older", "moved", "appeared", "new-on-server", "unpinned-here", "pinned-here"}));
    EXPECT_EQ(find(merged, "moved").lastMessageAt(), at(30));
    // The row had 0 unread and the message during the load made it 1, so that count is kept over
    // the server's 4.
    EXPECT_EQ(find(merged, "moved").unreadCount(), 1) << "the displayed unread count changed during the load";
    EXPECT_TRUE(find(merged, "pinned-here").isPinned());
    EXPECT_FALSE(find(merged, "unpinned-here").isPinned());
    EXPECT_EQ(find(merged, "older").lastMessageAt(), at(40)) << "a newer server activity wins";
}

// Covers both ways a flag can be set: through an overlay, for the favourite and the archive, and
// by editing the rows directly, for the pin. The reply carries none of the three flags.
TEST(ConversationListState, PageLocalStateSurvivesAReload) {
    Harness h;
    State& state = h.make();
    h.answer(rows({{"a", 1}, {"b", 2}}));
    state.applyLocalChange({"a", {{State::Overlay::favorite, true}}, {.isFavorite = true}});
    state.applyLocalChange({"b", {{State::Overlay::archived, true}}, {.isArchived = true}});
    state.setItems([&] {
        Summaries s = state.items();
        for (auto& r : s) {
            if (r.id() == "a") r = r.copyWith({.isPinned = true});
        }
        return s;
    }());
    state.retry();
    h.answer(rows({{"a", 1}, {"b", 2}}));
    EXPECT_TRUE(find(state.items(), "a").isFavorite());
    EXPECT_TRUE(find(state.items(), "a").isPinned()) << "a pin set on this page survives a reload";
    EXPECT_TRUE(find(state.items(), "b").isArchived());
}

// Each case starts a second load, invalidates it in one way and then answers it. The row "kept"
// from the first load must remain.
TEST(ConversationListState, LateRepliesAreDropped) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> meanwhile;
    };
    const Case cases[] = {
        {"disposed", [](Harness& h) { h.state->dispose(); }},
        {"the list scope changed", [](Harness& h) { h.environment.wsUrl = QUrl("ws://elsewhere.example"); }},
        {"the source switched to the history", [](Harness& h) { h.historyEnabled = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        State& state = h.make();
        h.answer(rows({{"kept"}}));
        state.retry();
        c.meanwhile(h);
        h.answer(rows({{"late"}}));
        // In the last case the state would otherwise read the empty history. Switching back shows
        // that the repository rows were left untouched.
        h.historyEnabled = false;
        EXPECT_EQ(ids(state.items()), QStringList{"kept"});
    }
}

// ---- automatic retries and the app lifecycle ----------------------------------------------------

TEST(ConversationListState, RetryableFailuresAreRetriedThreeTimes) {
    Harness h;
    State& state = h.make();
    // The waits are 1, 3 and 8 seconds. Each is checked one millisecond early, when no load may be
    // open, and again at its exact end.
    for (auto wait : {1000ms, 3000ms, 8000ms}) {
        h.fail(retryable());
        EXPECT_EQ(state.phase(), State::Phase::failed);
        ASSERT_TRUE(state.retryPending());
        h.clock.advance(wait - 1ms);
        EXPECT_TRUE(h.loads.empty());
        h.clock.advance(1ms);
        ASSERT_EQ(h.loads.size(), 1u) << "reload after " << wait.count() << " ms";
        EXPECT_EQ(state.phase(), State::Phase::waiting);
    }
    // The fourth failure in a row finds all three retries used, so nothing is scheduled and a
    // whole minute passes without a load.
    h.fail(retryable());
    EXPECT_FALSE(state.retryPending());
    h.clock.advance(60s);
    EXPECT_TRUE(h.loads.empty());

    // The user's retry starts the count afresh; a success resets it too.
    state.retry();
    EXPECT_EQ(state.retryAttempt(), 0);
    h.fail(retryable());
    // One second is enough again because the manual retry set the count back to 0; otherwise this
    // advance would open no load to answer.
    h.clock.advance(1s);
    h.answer(rows({{"a"}}));
    EXPECT_EQ(state.retryAttempt(), 0);
    EXPECT_EQ(state.phase(), State::Phase::ready);
}

// The type and its flag both count: a conversations error marked as not retryable and a plain
// runtime error each leave the list failed with no retry pending.
TEST(ConversationListState, OnlyRetryableFailuresScheduleARetry) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool retried;
    };
    const Case cases[] = {
        {"retryable", retryable(), true},
        {"not retryable", std::make_exception_ptr(ConversationsException(QStringLiteral("x"), false)), false},
        {"another failure", std::make_exception_ptr(std::runtime_error("x")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        State& state = h.make();
        h.fail(c.error);
        EXPECT_EQ(state.retryPending(), c.retried);
        EXPECT_TRUE(state.failure());
    }
}

TEST(ConversationListState, BackgroundCancelsTheRetryAndResumeSchedulesAnother) {
    Harness h;
    State& state = h.make();
    h.fail(retryable());
    // The first delay passes and the second load fails too. The attempt count is now 1, and the
    // pending retry would wait 3 seconds.
    h.clock.advance(1s);
    h.fail(retryable());
    ASSERT_EQ(state.retryAttempt(), 1);
    ASSERT_TRUE(state.retryPending());

    h.lifecycle.setState(AppLifecycleState::paused);
    EXPECT_FALSE(state.retryPending());
    EXPECT_FALSE(state.inForeground());
    h.clock.advance(60s);
    EXPECT_TRUE(h.loads.empty());

    h.lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(state.retryAttempt(), 0);
    ASSERT_TRUE(state.retryPending());
    // One second would not be enough for the 3-second delay that was pending before the pause, so
    // an open load here proves that the count started over.
    h.clock.advance(1s);
    EXPECT_EQ(h.loads.size(), 1u) << "the first delay again, since the count was reset";
}

// Going to the background triggers nothing; the work happens on resume. Archive settings are
// reread just when the API is there, and a read-only page does neither.
TEST(ConversationListState, ResumeRetriesTheHistoryAndRereadsArchiveSettings) {
    struct Case {
        const char* name;
        bool api;
        bool signedOut;
        int historyRetries;
        int invalidations;
    };
    const Case cases[] = {
        {"history with the API", true, false, 1, 1},
        {"history without the API", false, false, 1, 0},
        {"read-only: nothing", true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.api = c.api;
        h.readableHistory({});
        h.make(c.signedOut);
        h.lifecycle.setState(AppLifecycleState::hidden);
        EXPECT_EQ(h.historyRetries, 0);
        h.lifecycle.setState(AppLifecycleState::resumed);
        EXPECT_EQ(h.historyRetries, c.historyRetries);
        EXPECT_EQ(h.archiveInvalidations, c.invalidations);
    }
}

// ---- realtime of the repository source ----------------------------------------------------------

TEST(ConversationListState, MessagesMoveTheirRowAndCountOnlyUnreadOnes) {
    struct Case {
        const char* name;
        QString sender;
        std::optional<QString> active;
        std::int64_t unread;
    };
    const Case cases[] = {
        {"from someone else", peer, std::nullopt, 3},
        {"the user's own", me, std::nullopt, 2},
        {"in the conversation on screen", peer, QStringLiteral("b"), 2},
        {"another conversation on screen", peer, QStringLiteral("a"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.active = c.active;
        State& state = h.make();
        // "b" starts below "a" with 2 unread. The message at minute 9 lifts it above minute 5 in
        // every case, while the count goes to 3 only if someone else wrote it and "b" is not on
        // screen.
        h.answer(rows({{"a", 5}, {"b", 1, 2}}));
        h.messages.add(message("b", 9, c.sender, "new")->toJson());
        // An empty object must neither stop the stream nor start a load, which the count of 1
        // below confirms.
        h.messages.add(formatting::Json::object());  // not a message
        h.clock.pump();
        const Summaries shown = state.items();
        EXPECT_EQ(ids(shown), QStringList({"b", "a"}));
        EXPECT_EQ(shown.front().lastMessage()->id(), "new");
        EXPECT_EQ(shown.front().lastMessageAt(), at(9));
        EXPECT_EQ(shown.front().unreadCount(), c.unread);
        EXPECT_EQ(h.loadsStarted, 1);
    }
}

// A conversation missing from the list is worth a load, but a reply that still lacks it must not
// start an endless series of them.
TEST(ConversationListState, AnUnlistedConversationReloadsAtMostTwice) {
    Harness h;
    State& state = h.make();
    // A message arrives while the first load runs: it joins that load, which lacks the
    // conversation, so exactly one more load follows.
    state.onMessageReceived(*message("new", 9));
    EXPECT_EQ(h.loadsStarted, 1);
    h.answer(rows({{"a"}}));
    EXPECT_EQ(h.loadsStarted, 2);
    h.answer(rows({{"a"}}));
    // This load began after the message, so a reply without the conversation is accepted as final.
    EXPECT_EQ(h.loadsStarted, 2);

    // With no load running, one load; a confirmed activity of a listed conversation loads nothing.
    state.onConfirmedActivity("a");
    EXPECT_EQ(h.loadsStarted, 2);
    state.onConfirmedActivity("new");
    EXPECT_EQ(h.loadsStarted, 3);
    h.answer(rows({{"a"}}));
    EXPECT_EQ(h.loadsStarted, 3);
}

// The controller's groups replace the list's group rows, and direct conversations stay as they
// are. "dropped" vanishes because it is not handed in, and "added" comes first with minute 9.
TEST(ConversationListState, ConversationControllerGroupsReplaceGroupRows) {
    Harness h;
    State& state = h.make();
    h.answer(rows({{"d", 1}, {"kept", 2, 4, true, true}, {"dropped", 3, 0, true}}));
    // The mute is set just in the summary change, without an overlay, so the check below shows
    // that it is carried over from the row itself.
    state.applyLocalChange({"kept", {{State::Overlay::favorite, true}}, {.isMuted = true, .isFavorite = true}});

    Conversation kept = find(state.items(), "kept").toConversation();
    kept.title = QStringLiteral("renamed");
    Conversation added = Row{"added", 9, 0, true}.make().toConversation();
    state.onConversationState({kept, added});

    const Summaries shown = state.items();
    EXPECT_EQ(ids(shown), QStringList({"added", "kept", "d"}));
    const ConversationSummary& k = find(shown, "kept");
    // The title comes from the controller. Unread count, pin, mute and favourite come from the row
    // that was there before.
    EXPECT_EQ(k.title(), "renamed");
    EXPECT_EQ(k.unreadCount(), 4);
    EXPECT_TRUE(k.isPinned());
    EXPECT_TRUE(k.isMuted());
    EXPECT_TRUE(k.isFavorite());
}

// ---- unread total -------------------------------------------------------------------------------

// Every row counts, archived, muted and filtered-out ones too.
TEST(ConversationListState, UnreadTotalAfterEveryChange) {
    Harness h;
    State& state = h.make();
    // The unread counts are 0, 2, 5 and 4, which makes 11, and "d" is archived to show that such
    // rows count too.
    h.answer(rows({{"a", 1, 0}, {"b", 2, 2}, {"c", 3, 5}, {"d", 4, 4, false, false, true}}));
    h.reports.clear();
    // A filter that shows only "a" changes what is on screen, not the total.
    state.setArrangement([](const Summaries& all) {
        Summaries shown;
        for (const auto& s : all) {
            if (s.id() == "a") shown.append(s);
        }
        return shown;
    });
    EXPECT_EQ(ids(state.displayedRows()), QStringList{"a"});
    // With the arrangement above, these are three changes before the next frame, and they must end
    // in a single report.
    state.toggleSelection("a");
    state.toggleSelection("b");
    EXPECT_TRUE(h.reports.empty()) << "sent after the frame";
    async::flushFrameCallbacks();
    ASSERT_EQ(h.reports.size(), 1u) << "once per frame";
    EXPECT_EQ(h.reports.back(), (State::UnreadTotal{true, 11}));
}

// The count and its completeness are separate. A readable history that is still paging, reading or
// reporting an issue gives what it has, 3 + 1 = 4, marked as incomplete; an unreadable one gives
// 0.
TEST(ConversationListState, HistoryUnreadTotalIsCompleteOnlyWhenAllIsRead) {
    struct Case {
        const char* name;
        std::function<void(LocalHistoryViewState&)> change;
        bool complete;
    };
    const Case cases[] = {
        {"everything loaded", [](LocalHistoryViewState&) {}, true},
        {"a next page", [](LocalHistoryViewState& v) { v.nextPageToken = QStringLiteral("p2"); }, false},
        {"reading", [](LocalHistoryViewState& v) { v.reading = true; }, false},
        {"an issue", [](LocalHistoryViewState& v) { v.issue = QStringLiteral("history_unavailable"); }, false},
        {"unreadable", [](LocalHistoryViewState& v) { v.identity = StoredAuthenticatedSession{peer, 1}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.readableHistory(rows({{"a", 1, 3}, {"b", 2, 1}}));
        // Applied before the state exists, so the first report already reflects the change.
        c.change(h.view);
        State& state = h.make();
        async::flushFrameCallbacks();
        ASSERT_FALSE(h.reports.empty());
        EXPECT_EQ(h.reports.back().complete, c.complete);
        EXPECT_EQ(h.reports.back().count, c.complete || h.view.identity == identity ? 4 : 0);
        state.dispose();
    }
}

// A self conversation is shown as "you" only when its member is the signed-in user; otherwise it
// falls back to its title.
TEST(ConversationListState, OwnConversationShowsAsYou) {
    Harness h;
    h.readableHistory({});
    State& state = h.make();
    ConversationSummary::Fields self = Row{"self"}.make().fields();
    self.isSelf = true;
    Contact mine;
    mine.id = me;
    self.members = {mine};
    EXPECT_EQ(state.inboxName(ConversationSummary(self)), "Você");
    EXPECT_EQ(state.inboxName(Row{"other"}.make()), "t-other");
    {
        // Switches the interface language until the end of this block. The same state then answers
        // "You", so the name has to be looked up at each call and not kept.
        const trivalo::testing::InterfaceLanguage english(true);
        EXPECT_EQ(state.inboxName(ConversationSummary(self)), "You");
    }
    h.auth = AuthState::signedIn(peer, 1);
    EXPECT_EQ(state.inboxName(ConversationSummary(self)), "t-self") << "another user's self conversation";
}

}  // namespace
}  // namespace trivalo::conversations
