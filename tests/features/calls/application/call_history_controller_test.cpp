/*
 * Drives a CallHistoryController through first loads, reloads and next pages against a repository
 * the test answers by hand, then checks the providers that build the controller inside a signed-in
 * session. A call on the controller appends a request to the fake repository; the test completes
 * or fails that request by index, and pumping the fake clock lets the waiting work run before the
 * state is compared. Indexes count over a whole test, even when the controller is replaced midway.
 * Both fixtures answer the requests still open in their teardown and pump once more, so no
 * coroutine is left waiting when the members go.
 */
#include "features/calls/application/call_history_controller.h"

#include "core/network/api_exception.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::calls {

// gtest finds this printer through the namespace of the state's type, so it has to stay outside
// the unnamed namespace below, where that lookup would not see it. Two items a and b with cursor
// c1 and a running next page print as "[ab], cursor c1, loading more" after the phase.
void PrintTo(const CallHistoryState& state, std::ostream* out) {
    *out << "{" << toName(state.phase).toStdString() << ", [";
    // One letter stands for the whole id, because call() builds ids by repeating a single letter.
    for (const CallHistoryItem& item : state.items) *out << item.callId.left(1).toStdString();
    *out << "], cursor " << (state.nextCursor ? state.nextCursor->toStdString() : "-")
         << (state.isRefreshing ? ", refreshing" : "") << (state.isLoadingMore ? ", loading more" : "")
         << (state.refreshError ? ", refreshError" : "") << (state.loadMoreError ? ", loadMoreError" : "") << "}";
}

namespace {

using formatting::Instant;
using network::ApiErrorKind;
using network::ApiException;
using Phase = CallHistoryLoadPhase;

// A user id together with a generation. The provider tests sign the same user in again at
// generation 4 to get an identity that differs from this one in the generation alone.
const auth::AuthenticatedSessionIdentity ana{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), 3};
const auth::AuthenticatedSessionIdentity bia{QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), 1};

// A missed call; `id` is one letter, repeated to a call id.
CallHistoryItem call(char id, int minute = 0) {
    CallHistoryItem item;
    // 'a' gives an id of 24 times "a", so the first letter is enough to tell two test calls apart.
    item.callId = QString(24, QLatin1Char(id));
    item.peerUserId = QStringLiteral("cccccccccccccccccccccccc");
    item.status = CallHistoryTerminalStatus::missed;
    // The result is dereferenced unchecked, so the minute has to form a valid time. page() passes
    // none, which gives its calls the same createdAt: the orders the tests expect come from the
    // pages, not from the times.
    item.createdAt = *Instant::utc(2024, 5, 1, 9, minute);
    item.missedAt = item.createdAt.addMilliseconds(45'000);
    return item;
}

// Builds one item per letter, in the order of the string. "aba" holds two equal items for a, ""
// gives an empty page, and leaving the cursor out makes it the last page.
CallHistoryPage page(const std::string& ids, std::optional<QString> cursor = std::nullopt) {
    CallHistoryPage value;
    for (const char id : ids) value.items.append(call(id));
    value.nextCursor = std::move(cursor);
    return value;
}

// Every page request waits until the test answers it.
class FakeCallHistoryRepository final : public CallHistoryRepository {
public:
    // One page request as the controller made it: the cursor it passed, empty for a first page,
    // and the completer through which the test answers.
    struct Request {
        std::optional<QString> after;
        async::Completer<CallHistoryPage> answer;
    };

    QCoro::Task<CallHistoryPage> getCallHistory(std::optional<QString> after) override {
        // Requests are held by pointer, so a reallocation of the vector when a later request
        // arrives does not move a completer that is still being waited on.
        requests.push_back(std::make_shared<Request>(Request{std::move(after), {}}));
        return awaited(requests.back()->answer.future());
    }
    // Activations and clearings go into one list, an empty entry standing for clearSession(), so a
    // test can compare their order as well as their number.
    void activateSession(const auth::AuthenticatedSessionIdentity& identity) override { bindings.push_back(identity); }
    void clearSession() override { bindings.push_back(std::nullopt); }

    // at() throws for an index without a request, so a test that answers a request the controller
    // did not send fails there instead of reading past the vector.
    void answer(std::size_t index, CallHistoryPage value) { requests.at(index)->answer.complete(std::move(value)); }
    template <class E>
    void fail(std::size_t index, E error) {
        // The exception is stored under its static type E, which is the type holds<E>() and the
        // catch clauses further down look for.
        requests.at(index)->answer.completeError(std::make_exception_ptr(std::move(error)));
    }

    std::vector<std::shared_ptr<Request>> requests;
    std::vector<std::optional<auth::AuthenticatedSessionIdentity>> bindings;

private:
    // The future is taken by value so that it lives in the coroutine's own frame. A reference
    // would point to the caller's temporary, which is gone by the time the coroutine resumes.
    // Being static, it keeps no pointer to the repository either.
    static QCoro::Task<CallHistoryPage> awaited(async::Future<CallHistoryPage> future) { co_return co_await future; }
};

// Whether a future completed (never with an error: the controller keeps errors in its state).
struct Watched {
    // The flags are shared with the callbacks, which capture copies of the pointers and not the
    // Watched itself. A Watched may therefore go out of scope, as at the end of a loop round,
    // before its future completes.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::shared_ptr<bool> failed = std::make_shared<bool>(false);
    explicit Watched(const async::Future<void>& future) {
        future.then([done = done] { *done = true; }, [failed = failed](std::exception_ptr) { *failed = true; });
    }
};

// Tells the type of a stored error by rethrowing it and seeing which handler takes it. The handler
// catches by reference, so a class derived from E counts as well.
template <class E>
bool holds(std::exception_ptr error) {
    // std::rethrow_exception must not be given a null pointer, so a state without an error answers
    // false here.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    // Reached when the error was of another type: the empty handler above swallows it and falls
    // through.
    return false;
}

// Turns the list into the notation page() takes, so a state holding calls a and b reads as "ab".
// Items need a non-empty id, since at(0) is not checked.
std::string idsOf(const CallHistoryState& state) {
    std::string ids;
    for (const CallHistoryItem& item : state.items) ids += char(item.callId.at(0).toLatin1());
    return ids;
}

class CallHistoryControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing may stay suspended: every request the test left open is answered.
        for (const auto& request : repository->requests) {
            // A completer the test has already used is skipped, so none is completed twice.
            if (!request->answer.isCompleted()) request->answer.complete(CallHistoryPage{});
        }
        // The controller goes before the last pump: continuations queued by the answers above then
        // run without a controller to write to, and the clock is still there to run them.
        controller.reset();
        clock.pump();
    }

    // The controller's state once every pending callback has run.
    const CallHistoryState& settled() {
        // Answers and futures take effect when the clock is pumped, so a state read without it
        // could be the one before the answer. The result is a reference; a test that compares with
        // a later state keeps a copy.
        clock.pump();
        return controller->state();
    }

    // Declared first and so destroyed last, after the repository and the controller whose
    // callbacks it runs.
    async::FakeClock clock;
    std::shared_ptr<FakeCallHistoryRepository> repository = std::make_shared<FakeCallHistoryRepository>();
    std::unique_ptr<CallHistoryController> controller = std::make_unique<CallHistoryController>(repository, ana);
};

// A state as the table writes it: phase, item ids, cursor, the two flags and which errors are set.
struct Expected {
    Phase phase;
    std::string ids;
    std::optional<QString> cursor;
    // The flags default to false, and a row spells them out up to the last one it needs. {loaded,
    // "ab", c1, false, true} means loading more, and two further values set the reload's error and
    // then the next page's error.
    bool refreshing = false;
    bool loadingMore = false;
    bool refreshError = false;
    bool loadMoreError = false;
};

// EXPECT and not ASSERT, so one wrong step reports the fields that differ and the following steps
// still run.
void expectState(const CallHistoryState& state, const Expected& expected, const std::string& step) {
    EXPECT_EQ(state.phase, expected.phase) << step;
    EXPECT_EQ(idsOf(state), expected.ids) << step;
    EXPECT_EQ(state.nextCursor, expected.cursor) << step;
    EXPECT_EQ(state.isRefreshing, expected.refreshing) << step;
    EXPECT_EQ(state.isLoadingMore, expected.loadingMore) << step;
    // Errors are compared here by presence alone; their types are checked with holds<>() where
    // they matter.
    EXPECT_EQ(bool(state.refreshError), expected.refreshError) << step;
    EXPECT_EQ(bool(state.loadMoreError), expected.loadMoreError) << step;
}

// One controller goes through the whole table, and each row starts from the state the row before
// it left. Rows cannot be moved or dropped without adapting those that follow.
TEST_F(CallHistoryControllerTest, WalksThroughLoadsReloadsAndNextPages) {
    const QString c1 = QStringLiteral("c1");
    const QString c2 = QStringLiteral("c2");
    const ApiException offline(ApiErrorKind::network, QStringLiteral("Unable to reach the API."));
    struct Step {
        const char* name;
        std::function<void()> act;
        Expected expected;
        // Left empty for a first page. The value is looked at when the row sent a request, so rows
        // that send none leave it out.
        std::optional<QString> requestedAfter = std::nullopt;  // the last request's cursor, when one was made
    };
    std::size_t requestCount = 0;
    // Index of the latest request, worked out when a row runs and not when the table is built.
    // With no request yet the subtraction would wrap round and at() would throw, so an answering
    // row has to follow one that sends.
    auto r = [&] { return repository->requests.size() - 1; };
    // The two errors have different lifetimes. A failed next page is forgotten as soon as loadMore
    // starts again, with the same cursor c1. A failed reload stays through a later loadMore and
    // its page, until the next refresh starts.
    const std::vector<Step> steps = {
        {"created", [] {}, {Phase::idle, "", std::nullopt}},
        {"loadInitial", [&] { controller->loadInitial(); }, {Phase::loading, "", std::nullopt}},
        {"first page", [&] { repository->answer(r(), page("ab", c1)); }, {Phase::loaded, "ab", c1}},
        {"loadInitial over a loaded list does nothing", [&] { controller->loadInitial(); }, {Phase::loaded, "ab", c1}},
        {"loadMore", [&] { controller->loadMore(); }, {Phase::loaded, "ab", c1, false, true}, c1},
        {"next page fails", [&] { repository->fail(r(), offline); }, {Phase::loaded, "ab", c1, false, false, false, true}},
        {"retry asks for the same page", [&] { controller->loadMore(); }, {Phase::loaded, "ab", c1, false, true}, c1},
        // b repeats unchanged: it is not shown twice.
        {"next page", [&] { repository->answer(r(), page("bcd", c2)); }, {Phase::loaded, "abcd", c2}},
        {"refresh keeps the list", [&] { controller->refresh(); }, {Phase::loaded, "abcd", c2, true}},
        {"loadMore while refreshing does nothing", [&] { controller->loadMore(); }, {Phase::loaded, "abcd", c2, true}},
        {"reload fails", [&] { repository->fail(r(), offline); }, {Phase::loaded, "abcd", c2, false, false, true}},
        {"loadMore keeps the reload's error", [&] { controller->loadMore(); },
         {Phase::loaded, "abcd", c2, false, true, true}, c2},
        {"the last page", [&] { repository->answer(r(), page("e")); }, {Phase::loaded, "abcde", std::nullopt, false, false, true}},
        {"loadMore on the last page does nothing", [&] { controller->loadMore(); },
         {Phase::loaded, "abcde", std::nullopt, false, false, true}},
        {"refresh clears the reload's error", [&] { controller->refresh(); }, {Phase::loaded, "abcde", std::nullopt, true}},
        // Items of earlier next pages are dropped: the reload starts the list over.
        {"reload", [&] { repository->answer(r(), page("fa", c1)); }, {Phase::loaded, "fa", c1}},
    };
    for (const Step& step : steps) {
        const std::size_t before = repository->requests.size();
        step.act();
        expectState(settled(), step.expected, step.name);
        // Looked at after settled() has pumped, so a request sent from a queued callback is
        // counted too.
        if (repository->requests.size() > before) {
            ++requestCount;
            EXPECT_EQ(repository->requests.size(), before + 1) << step.name;
            EXPECT_EQ(repository->requests.back()->after, step.requestedAfter) << step.name;
        }
    }
    // The six are loadInitial, loadMore, its retry, refresh, the loadMore after the failed reload,
    // and the last refresh. The total also catches a needless first-page request, whose empty
    // cursor would pass the check inside the loop.
    EXPECT_EQ(requestCount, 6u);
}

TEST_F(CallHistoryControllerTest, AFailedFirstLoadKeepsNoErrorAndCanBeRetried) {
    controller->loadInitial();
    repository->fail(0, ApiException(ApiErrorKind::server, QStringLiteral("Boom."), 500));
    expectState(settled(), {Phase::failed, "", std::nullopt}, "failed");

    // The failed phase does not block loadInitial, as the loaded phase does: it sends a second
    // request.
    controller->loadInitial();
    expectState(settled(), {Phase::loading, "", std::nullopt}, "retry");
    repository->answer(1, page(""));
    expectState(settled(), {Phase::loaded, "", std::nullopt}, "an empty history");
    // Read without a pump: with no cursor to go on from, loadMore hands back a future that is
    // already complete.
    EXPECT_EQ(controller->loadMore().isCompleted(), true);
    EXPECT_EQ(repository->requests.size(), 2u);
}

TEST_F(CallHistoryControllerTest, ErrorsReachTheStateAsTheRepositoryRaisedThem) {
    controller->loadInitial();
    repository->answer(0, page("ab", QStringLiteral("c1")));
    clock.pump();
    controller->refresh();
    repository->fail(1, ApiException(ApiErrorKind::timeout, QStringLiteral("The request timed out.")));
    // A copy of the pointer, which keeps the exception alive whatever the state does afterwards.
    const std::exception_ptr refreshError = settled().refreshError;
    // ASSERT, because the rethrow below must not run on a null pointer.
    ASSERT_TRUE(holds<ApiException>(refreshError));
    try {
        std::rethrow_exception(refreshError);
    } catch (const ApiException& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::timeout);
    }

    // A next page that changes a shown call fails as a conflict and merges nothing of its page.
    controller->loadMore();
    CallHistoryPage changed = page("cb");
    // b is already shown, and one millisecond is enough to make it a different call. c, which
    // comes before it in the page, is not shown either, so the page is taken whole or not at all.
    changed.items[1].missedAt = changed.items[1].missedAt->addMilliseconds(1);
    repository->answer(2, changed);
    // The cursor stays at c1, and both errors are set: the timeout of the earlier reload is still
    // there beside the conflict.
    expectState(settled(), {Phase::loaded, "ab", QStringLiteral("c1"), false, false, true, true}, "conflict");
    EXPECT_TRUE(holds<CallHistoryPageConflictException>(controller->state().loadMoreError));
}

TEST_F(CallHistoryControllerTest, AConflictingFirstPageShowsNothingOfIt) {
    struct Case {
        const char* name;
        bool reload;
        Expected expected;
    };
    const Case cases[] = {
        {"first load", false, {Phase::failed, "", std::nullopt}},
        {"reload", true, {Phase::loaded, "z", std::nullopt, false, false, true}},
    };
    // The cases share the repository, so the index of the current request is taken from its size
    // each time.
    for (const Case& c : cases) {
        controller = std::make_unique<CallHistoryController>(repository, ana);
        if (c.reload) {
            controller->loadInitial();
            repository->answer(repository->requests.size() - 1, page("z"));
            clock.pump();
        }
        // The same call serves both cases: without a list it acts as the first load and ends in
        // failed, with the list "z" it is a reload that leaves z in place.
        controller->refresh();
        CallHistoryPage conflicting = page("aba");
        // The page now holds a twice with different kinds, so it contradicts itself before it is
        // compared with what is shown.
        conflicting.items[2].kind = DirectCallKind::video;
        repository->answer(repository->requests.size() - 1, conflicting);
        expectState(settled(), c.expected, c.name);
        // A failed first load keeps no error in the state, so there is one to look at after a
        // reload alone.
        if (c.reload) {
            EXPECT_TRUE(holds<CallHistoryPageConflictException>(controller->state().refreshError)) << c.name;
        }
    }
}

TEST_F(CallHistoryControllerTest, ACallWhileARequestRunsJoinsIt) {
    const Watched first(controller->loadInitial());
    const Watched joined(controller->refresh());
    const Watched again(controller->loadInitial());
    // Checked before the clock is pumped: the request goes out within the first call, which is
    // what lets the two later calls find it running.
    EXPECT_EQ(repository->requests.size(), 1u);
    repository->answer(0, page("ab", QStringLiteral("c1")));
    clock.pump();
    EXPECT_TRUE(*first.done && *joined.done && *again.done);

    const Watched more(controller->loadMore());
    const Watched moreJoined(controller->loadMore());
    EXPECT_EQ(repository->requests.size(), 2u);
    // A pump without an answer: a joined call that completed on its own, without waiting for the
    // request, would show up here.
    clock.pump();
    EXPECT_FALSE(*more.done || *moreJoined.done) << "complete only when the work has ended";
    repository->fail(1, ApiException(ApiErrorKind::network, QStringLiteral("Unable to reach the API.")));
    clock.pump();
    EXPECT_TRUE(*more.done && *moreJoined.done);
    EXPECT_FALSE(*more.failed || *moreJoined.failed) << "errors stay in the state";
}

TEST_F(CallHistoryControllerTest, AListenerAskingAgainWhileARequestIsPublishedJoinsIt) {
    // The tab reacts to the loading state it is shown; asking again from there must not send a
    // second request.
    int published = 0;
    // Sender and receiver live in the same thread, so the slot runs inside the controller's own
    // publishing. The calls below re-enter the controller before loadInitial, refresh or loadMore
    // has returned to the test.
    QObject::connect(controller.get(), &state::ControllerBase::stateChanged, controller.get(), [&] {
        ++published;
        const CallHistoryState& shown = controller->state();
        if (shown.phase == Phase::loading || shown.isRefreshing) {
            controller->loadInitial();
            controller->refresh();
        }
        if (shown.isLoadingMore) controller->loadMore();
    });
    controller->loadInitial();
    EXPECT_EQ(repository->requests.size(), 1u);
    repository->answer(0, page("ab", QStringLiteral("c1")));
    clock.pump();
    controller->loadMore();
    EXPECT_EQ(repository->requests.size(), 2u);
    repository->answer(1, page("c"));
    clock.pump();
    EXPECT_EQ(idsOf(controller->state()), "abc");
    controller->refresh();
    repository->answer(2, page("d"));
    clock.pump();
    EXPECT_EQ(idsOf(controller->state()), "d");
    // Three operations publish twice each, once when they start and once with their result. The
    // calls made from the listener join the running work and publish nothing, otherwise the count
    // would exceed six.
    EXPECT_EQ(published, 6);
    EXPECT_EQ(repository->requests.size(), 3u);
}

// Each round makes four requests counted from base: the first page, the next page that gets
// dropped, the reload, and a next page after the reload.
TEST_F(CallHistoryControllerTest, ARefreshDropsTheNextPageInFlightWhicheverAnswersFirst) {
    for (const bool nextPageFirst : {true, false}) {
        controller = std::make_unique<CallHistoryController>(repository, ana);
        const std::size_t base = repository->requests.size();
        controller->loadInitial();
        repository->answer(base, page("ab", QStringLiteral("c1")));
        clock.pump();
        const Watched more(controller->loadMore());
        // Sent while the next page is still open. The refresh takes over at once: isLoadingMore
        // goes off and isRefreshing comes on before either request is answered.
        controller->refresh();
        const std::string name = nextPageFirst ? "next page first" : "reload first";
        expectState(settled(), {Phase::loaded, "ab", QStringLiteral("c1"), true, false}, name);

        const std::size_t nextPage = base + 1;
        const std::size_t reload = base + 2;
        if (nextPageFirst) {
            // The answer of the dropped page arrives while the reload runs. Neither its items nor
            // its cursor c2 may appear, and the reload must still count as running.
            repository->answer(nextPage, page("cd", QStringLiteral("c2")));
            expectState(settled(), {Phase::loaded, "ab", QStringLiteral("c1"), true, false}, name);
            repository->answer(reload, page("xa", QStringLiteral("c3")));
        } else {
            // Both answers are given before the clock is pumped, so the late page meets the
            // reload's result in the same pump.
            repository->answer(reload, page("xa", QStringLiteral("c3")));
            repository->answer(nextPage, page("cd", QStringLiteral("c2")));
        }
        expectState(settled(), {Phase::loaded, "xa", QStringLiteral("c3")}, name);
        // The dropped loadMore still completes, so a caller waiting for it does not hang.
        EXPECT_TRUE(*more.done) << name;

        // The dropped next page no longer counts as running: a new one starts from the new cursor.
        controller->loadMore();
        EXPECT_EQ(repository->requests.size(), base + 4) << name;
        EXPECT_EQ(repository->requests.back()->after, QStringLiteral("c3")) << name;
        // Answers the last request of the round before the next round replaces the controller.
        repository->answer(base + 3, page(""));
        clock.pump();
    }
}

TEST_F(CallHistoryControllerTest, OperationsThatHaveNothingToDoCompleteWithoutARequest) {
    struct Case {
        const char* name;
        std::function<void(CallHistoryController&)> arrange;
        // Holds a pointer to a member function, called with the controller as its argument, so a
        // row can name the operation directly.
        std::function<async::Future<void>(CallHistoryController&)> operation;
        bool signedOut = false;
    };
    const auto load = [this](const char* ids, std::optional<QString> cursor) {
        // ids and cursor are captured by value, because the parameters of load are gone by the
        // time a case runs its arrange step.
        return [this, ids, cursor](CallHistoryController& c) {
            c.loadInitial();
            repository->answer(repository->requests.size() - 1, page(ids, cursor));
            clock.pump();
        };
    };
    const auto none = [](CallHistoryController&) {};
    const Case cases[] = {
        {"loadMore before the first page", none, &CallHistoryController::loadMore},
        {"loadMore on the last page", load("ab", std::nullopt), &CallHistoryController::loadMore},
        {"loadMore after a failed first load",
         [this](CallHistoryController& c) {
             c.loadInitial();
             repository->fail(repository->requests.size() - 1, CallHistoryPageConflictException());
             clock.pump();
         },
         &CallHistoryController::loadMore},
        {"loadInitial over a loaded list", load("ab", QStringLiteral("c1")), &CallHistoryController::loadInitial},
        {"loadInitial signed out", none, &CallHistoryController::loadInitial, true},
        {"refresh signed out", none, &CallHistoryController::refresh, true},
        {"loadMore signed out", none, &CallHistoryController::loadMore, true},
        {"loadInitial after dispose", [](CallHistoryController& c) { c.dispose(); }, &CallHistoryController::loadInitial},
        {"refresh after dispose", [](CallHistoryController& c) { c.dispose(); }, &CallHistoryController::refresh},
    };
    for (const Case& c : cases) {
        // A controller built without an identity stands for the signed-out cases; the others
        // belong to ana.
        controller = std::make_unique<CallHistoryController>(
            repository, c.signedOut ? std::nullopt : std::optional<auth::AuthenticatedSessionIdentity>(ana));
        c.arrange(*controller);
        // Copied after the arrange step, so the comparison is with the arranged state, be it
        // failed, loaded or disposed.
        const CallHistoryState before = controller->state();
        const std::size_t requests = repository->requests.size();
        const Watched watched(c.operation(*controller));
        clock.pump();
        EXPECT_TRUE(*watched.done) << c.name;
        EXPECT_EQ(repository->requests.size(), requests) << c.name;
        EXPECT_EQ(controller->state(), before) << c.name;
    }
}

TEST_F(CallHistoryControllerTest, DisposeDropsResultsStillInFlight) {
    controller->loadInitial();
    repository->answer(0, page("ab", QStringLiteral("c1")));
    clock.pump();
    const Watched more(controller->loadMore());
    // This copy still has isLoadingMore set. Disposal does not tidy the state: it stays as it was
    // last shown, flag included.
    const CallHistoryState before = settled();
    controller->dispose();
    repository->answer(1, page("cd", QStringLiteral("c2")));
    EXPECT_EQ(settled(), before);
    EXPECT_TRUE(*more.done);
    EXPECT_TRUE(controller->loadMore().isCompleted()) << "nothing is pending after dispose";

    // A controller deleted while its first page runs: the late answer finds nobody.
    controller = std::make_unique<CallHistoryController>(repository, ana);
    controller->loadInitial();
    // From here on controller is null, so the test pumps the clock itself and does not call
    // settled().
    controller.reset();
    repository->answer(2, page("ef"));
    clock.pump();
}

// ---- the providers -------------------------------------------------------------------------------

// The process scope with the authentication state and the repository replaced; the session scope
// is opened and closed as the root does it.
class CallHistoryProvidersTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& request : repository->requests) {
            if (!request->answer.isCompleted()) request->answer.complete(CallHistoryPage{});
        }
        // The container is disposed before the pump, so the late answers given above run into
        // disposed controllers.
        process->dispose();
        clock.pump();
    }

    // Plays a change of the authentication state. The new value is stored first, then the provider
    // is invalidated so that its override reads the field again, and then the scope is told which
    // identity to follow.
    void follow(auth::AuthState next) {
        auth = std::move(next);
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
        clock.pump();
    }

    // The scope's container is dereferenced unchecked, so call this after follow() has been given
    // a signed-in state.
    state::ProviderContainer& session() { return *process->read(auth::sessionScopeProvider)->container(); }

    async::FakeClock clock;
    auth::AuthState auth = auth::AuthState::signedOut();
    std::shared_ptr<FakeCallHistoryRepository> repository = std::make_shared<FakeCallHistoryRepository>();
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                // Shared between the provider's value and the dispose callback,
                                // which closes the scope when the process container is disposed.
                                // The fake repository is put in at the level of the session, where
                                // the controller looks it up.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(
                                        callHistoryRepositoryProvider, std::shared_ptr<CallHistoryRepository>(repository))});
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });
};

TEST_F(CallHistoryProvidersTest, EachIdentityGetsANewIdleControllerBoundToIt) {
    using Bindings = std::vector<std::optional<auth::AuthenticatedSessionIdentity>>;
    follow(auth::AuthState::signedIn(ana.userId, ana.generation));
    // The subscription keeps the controller in use; once it is closed and the clock pumped,
    // listening again builds another one.
    state::Subscription watching = session().listen(callHistoryControllerProvider, [](const auto&, const auto&) {});
    // Turns null if the controller is deleted, which lets the test ask about it after the session
    // has changed.
    QPointer<CallHistoryController> first = &session().read(callHistoryControllerProvider.controller);
    EXPECT_EQ(first->identity(), ana);
    EXPECT_EQ(repository->bindings, Bindings{ana});
    first->loadInitial();
    repository->answer(0, page("ab"));
    clock.pump();
    // Left unanswered on purpose: request 1 is the late answer given further down, when another
    // controller is in place.
    first->refresh();
    EXPECT_EQ(session().read(callHistoryControllerProvider).phase, Phase::loaded);

    watching.close();
    const auth::AuthenticatedSessionIdentity renewed{ana.userId, ana.generation + 1};
    follow(auth::AuthState::signedIn(renewed.userId, renewed.generation));
    // Both outcomes are accepted, deleted or merely disposed, as either stops the old controller
    // from acting.
    EXPECT_TRUE(first.isNull() || first->isDisposed());
    watching = session().listen(callHistoryControllerProvider, [](const auto&, const auto&) {});
    QPointer<CallHistoryController> second = &session().read(callHistoryControllerProvider.controller);
    EXPECT_EQ(second->identity(), renewed);
    EXPECT_EQ(second->state(), CallHistoryState::initial());
    EXPECT_EQ(repository->bindings, (Bindings{ana, renewed}));
    // The old reload's late answer changes nothing.
    repository->answer(1, page("zz"));
    clock.pump();
    EXPECT_EQ(second->state(), CallHistoryState::initial());

    // Watched again after nobody watched it: a new controller, and the repository bound again to
    // the same identity, which ends the earlier binding.
    watching.close();
    // Pumped between close and listen, so that the container has dealt with the loss of its last
    // listener.
    clock.pump();
    watching = session().listen(callHistoryControllerProvider, [](const auto&, const auto&) {});
    EXPECT_EQ(repository->bindings, (Bindings{ana, renewed, renewed}));
    watching.close();
}

TEST_F(CallHistoryProvidersTest, AScopeTheAuthenticationStateNoLongerNamesServesNobody) {
    follow(auth::AuthState::signedIn(ana.userId, ana.generation));
    state::ProviderContainer& open = session();
    auth = auth::AuthState::signedIn(bia.userId, bia.generation);
    // Invalidated without telling the scope to follow, unlike follow(): ana's container is still
    // open while the authentication state already names bia.
    process->invalidate(auth::sessionAuthStateProvider);
    const state::Subscription watching = open.listen(callHistoryControllerProvider, [](const auto&, const auto&) {});
    CallHistoryController& stale = open.read(callHistoryControllerProvider.controller);
    // The controller takes neither ana nor bia. It is built without an identity, the repository is
    // cleared, and its operations complete without a request.
    EXPECT_EQ(stale.identity(), std::nullopt);
    EXPECT_EQ(repository->bindings.back(), std::nullopt);
    EXPECT_TRUE(stale.loadInitial().isCompleted());
    EXPECT_TRUE(repository->requests.empty());
}

}  // namespace
}  // namespace trivalo::calls
