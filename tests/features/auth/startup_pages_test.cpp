/*
 * Checks what the app shows before a session is confirmed: a saved list of conversations read back
 * from the secure store, and a home page built over retained history. The preview tests write an
 * encoded snapshot into a scripted store, hydrate a controller and pump the fake clock so its
 * asynchronous work ends before the result is read. Time reaches that controller by two routes, a
 * wall clock that can be skewed and a separate stopwatch value, so each can be wrong on its own.
 * The history tests change the auth state, the lifecycle and the history's owner behind one live
 * page model, then read its answers or a shared log of calls.
 */
#include "features/auth/presentation/gate/local_list_preview_controller.h"
#include "features/auth/presentation/gate/local_list_startup_page_model.h"
#include "features/auth/presentation/gate/retained_history_page_model.h"

#include "auth_test_support.h"
#include "core/async/clock.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;
using testing::launch;
namespace keys = session_keys;

// The fake clock as a wall clock that a test can set back.
class SkewedClock final : public async::Clock {
public:
    // Keeps only a reference, so the inner clock has to outlive this one; the fixture ensures that
    // by declaring fake before clock.
    explicit SkewedClock(async::FakeClock& inner) : _inner(inner) {}
    // The skew changes only the time that is read. Timers go straight to the inner clock, so a
    // test can move the wall clock without making a timer fire sooner or later.
    QDateTime now() const override { return _inner.now().addMSecs(skewMs); }
    std::unique_ptr<async::Timer> createTimer(std::chrono::milliseconds delay, std::function<void()> callback) override {
        return _inner.createTimer(delay, std::move(callback));
    }
    std::unique_ptr<async::Timer> createPeriodicTimer(std::chrono::milliseconds period,
                                                      std::function<void()> callback) override {
        return _inner.createPeriodicTimer(period, std::move(callback));
    }
    qint64 skewMs = 0;

private:
    async::FakeClock& _inner;
};

class StartupPreviewTest : public ::testing::Test {
protected:
    async::FakeClock fake;
    SkewedClock clock{fake};
    // The stopwatch reading handed to the controller. It is moved only by advance(), so a skewed
    // wall clock leaves it untouched.
    std::chrono::milliseconds steady{0};
    std::shared_ptr<testing::ScriptedSecureStore> secure = std::make_shared<testing::ScriptedSecureStore>();
    SessionMutationLock lock;
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(secure, lock);
    std::shared_ptr<SavedListPreviewStore> store = std::make_shared<SavedListPreviewStore>(sessions);
    AuthState auth = AuthState::initial();
    StoredAuthenticatedSession session;
    std::unique_ptr<LocalListPreviewController> controller;

    void SetUp() override {
        // Stores a real session first, because a saved list has to carry that session's user and
        // generation. The pump lets the launched task finish; reading created->value before it
        // would find no result.
        auto created = launch(sessions->persistNewAuthenticatedSession("a", [] { return true; }, "r", "ana"));
        fake.pump();
        session = **created->value;
        // The two lambdas read auth and steady each time they are called, so a test changes what
        // the controller sees just by assigning the fixture's fields.
        controller = std::make_unique<LocalListPreviewController>(
            store, QStringLiteral("scope"), clock, true, [this] { return auth; }, [this] { return steady; });
    }

    void advance(std::chrono::milliseconds by) {
        // The stopwatch moves before the fake clock, because timers fire inside fake.advance() and
        // a callback that reads the stopwatch has to see the new value.
        steady += by;
        fake.advance(by);
    }

    // A list saved by an earlier run, last confirmed `age` ago.
    void storeSaved(std::chrono::milliseconds age, int rows = 1) {
        // Both times are set to the same moment, taken from the unskewed clock: with an age of 1h
        // the list was saved and confirmed one hour before fake.now(). User and generation come
        // from the stored session, so the list belongs to it.
        LocalListSnapshot snapshot{"scope", session.userId, session.generation, fake.now().addMSecs(-age.count()),
                                   fake.now().addMSecs(-age.count()), false, {}};
        for (int i = 0; i < rows; ++i) snapshot.entries.push_back({QString::number(i), QStringLiteral("Ana %1").arg(i), i % 2 == 1});
        // Written straight into the store's entries, past SavedListPreviewStore, as if it had been
        // there before the controller existed.
        secure->entries().insert(keys::listPreview, snapshot.encode());
    }

    std::vector<LocalListEntry> rows(int count) {
        std::vector<LocalListEntry> entries;
        for (int i = 0; i < count; ++i) entries.push_back({QString::number(i), QStringLiteral("Conversa %1").arg(i), false});
        return entries;
    }
};

TEST_F(StartupPreviewTest, AWallClockSetBackDropsTheListAtTheNextCheck) {
    storeSaved(1h);
    controller->hydrate();
    fake.pump();
    ASSERT_TRUE(controller->snapshot().has_value());
    advance(10s);
    controller->validateVisibility();
    ASSERT_TRUE(controller->snapshot().has_value());
    // With hydration at T, the last check saw T+10s and the next one reads T+5s. That is still
    // later than T, so a comparison with the moment of hydration alone would miss the step back.
    clock.skewMs = -5'000;  // the wall clock is set back behind the last check
    controller->validateVisibility();
    EXPECT_FALSE(controller->snapshot().has_value()) << "the wall clock went back between checks";
}

TEST_F(StartupPreviewTest, TheStopwatchEndsTheDisplayAtTheEndOfTheBudgetEvenIfTheWallClockLags) {
    // Leaves exactly one minute of a 24 hour limit, which becomes the display budget.
    storeSaved(23h + 59min);
    controller->hydrate();
    fake.pump();
    ASSERT_TRUE(controller->snapshot().has_value());
    // The wall clock falls 59 s behind over the next minute without ever going back: by the wall
    // clock the list is still valid, so only the budget can end it.
    clock.skewMs = -59'000;
    // After 59 s the skewed wall clock reads the hydration time again; after 60 s it reads one
    // second more, which makes the list 23 h 59 min 1 s old and still valid. The stopwatch has
    // then used up its 60 s. No check is called here, so a timer has to end the display.
    advance(59s);
    EXPECT_TRUE(controller->snapshot().has_value());
    advance(1s);
    EXPECT_FALSE(controller->snapshot().has_value());
    fake.pump();
    // The list disappears from the screen before the pump, while the marker in the store is looked
    // for only after it.
    EXPECT_EQ(secure->entries().value(keys::listPreviewPending), SavedListPreviewStore::invalidatedMarker);
    // By the wall clock the list has still not reached 24 hours, so its age alone would not keep
    // this second hydration from showing it.
    controller->hydrate();
    fake.pump();
    EXPECT_FALSE(controller->snapshot().has_value()) << "a refused list is not offered again";
}

TEST_F(StartupPreviewTest, SessionChangesHideTheListAtOnce) {
    struct Case {
        AuthState next;
        bool stays;
        const char* why;
    } cases[] = {
        {AuthState::reconnecting(), true, "still restoring"},
        {AuthState::signedIn("ana", 1), true, "restored the same session"},
        {AuthState::signedIn("ana", 2), false, "a new generation"},
        {AuthState::explicitOperation(), false, "explicit sign-in or sign-out"},
        {AuthState::signedOut(), false, "signed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts with a fresh saved list and a new controller, since an earlier case may
        // have dropped its own. The auth state returns to initial first, so that hydration happens
        // during a restore.
        storeSaved(1h);
        auth = AuthState::initial();
        controller = std::make_unique<LocalListPreviewController>(
            store, QStringLiteral("scope"), clock, true, [this] { return auth; }, [this] { return steady; });
        controller->hydrate();
        fake.pump();
        ASSERT_TRUE(controller->snapshot().has_value());
        // The field changes before the call, so the controller gets the same state from its
        // callback as from the argument.
        auth = c.next;
        controller->authChanged(auth);
        // Nothing is pumped after authChanged(), so the list must be hidden within the call
        // itself; a later task would leave another session's rows visible for a moment.
        EXPECT_EQ(controller->snapshot().has_value(), c.stays);
    }
}

TEST_F(StartupPreviewTest, RememberKeepsTheFirstHundredAndABadTitleClearsTheList) {
    auth = AuthState::signedIn("ana", 1);
    // The last argument marks the list as authoritative, which lets it be shown and stored
    // although nothing was showing before. Of 150 rows the first 100 stay, and truncated records
    // that some were cut. The limit holds for the copy in memory and for the stored one.
    controller->remember(rows(150), {"ana", 1}, [] { return true; }, true);
    fake.pump();
    ASSERT_TRUE(controller->snapshot().has_value());
    EXPECT_TRUE(controller->snapshot()->truncated);
    EXPECT_EQ(controller->snapshot()->entries.size(), 100u);
    EXPECT_EQ(LocalListSnapshot::decode(secure->entries().value(keys::listPreview)).entries.size(), 100u);

    auto broken = rows(2);
    // One row without a title is enough to drop the whole list; the good row beside it is not
    // kept. The call is not authoritative, but a list is already showing, so it is still taken
    // into account.
    broken[1].title = QString();
    controller->remember(broken, {"ana", 1}, [] { return true; }, false);
    fake.pump();
    EXPECT_FALSE(controller->snapshot().has_value());
}

TEST_F(StartupPreviewTest, ANonAuthoritativeListOnlyRefreshesOneAlreadyShowing) {
    auth = AuthState::signedIn("ana", 1);
    // Nothing was hydrated, so there is no list to refresh. The rows are neither shown nor written
    // to the store, even though the session matches.
    controller->remember(rows(3), {"ana", 1}, [] { return true; }, false);
    fake.pump();
    EXPECT_FALSE(controller->snapshot().has_value());
    EXPECT_FALSE(secure->entries().contains(keys::listPreview));
}

TEST_F(StartupPreviewTest, ThePageShowsTheListOnlyInTheForegroundAndFiltersIgnoringCase) {
    storeSaved(1h, 0);
    // Decoding an empty saved list gives a snapshot with a valid session and times, so only the
    // rows and the truncated mark need replacing before it is stored again.
    LocalListSnapshot snapshot = LocalListSnapshot::decode(secure->entries().value(keys::listPreview));
    snapshot.entries = {{"1", "MARIANA", false}, {"2", "Bruno", true}};
    snapshot.truncated = true;
    secure->entries().insert(keys::listPreview, snapshot.encode());
    controller->hydrate();
    fake.pump();
    platform::FakeAppLifecycle lifecycle;
    int restores = 0;
    LocalListStartupPageModel page(*controller, true, lifecycle, [&restores] { ++restores; });
    ASSERT_TRUE(page.hasList());
    EXPECT_TRUE(page.truncated());
    EXPECT_EQ(page.statusTitle(), startup_texts::savedListConnecting);
    // Lower case "ana" matches inside "MARIANA" and not in "Bruno", so one row of two is left. An
    // empty search brings both back.
    page.setSearchText(QStringLiteral("ana"));
    ASSERT_EQ(page.shownRows().size(), 1u);
    EXPECT_EQ(page.shownRows().front().title, "MARIANA");
    EXPECT_EQ(page.rows()->count(), 1);
    page.setSearchText(QString());
    EXPECT_EQ(page.shownRows().size(), 2u);

    // Inactive is already enough to empty this page, and the row model must be emptied too, not
    // just hasList(). The controller keeps its snapshot, which is why the list returns on resume
    // without another hydration.
    lifecycle.setState(AppLifecycleState::inactive);
    EXPECT_FALSE(page.hasList());
    EXPECT_EQ(page.rows()->count(), 0) << "no saved row stays on screen in the background";
    EXPECT_EQ(page.statusTitle(), startup_texts::connecting);
    EXPECT_EQ(page.statusSubtitle(), startup_texts::listWhenConnected);
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_TRUE(page.hasList());
    EXPECT_EQ(restores, 1);

    // Same controller and same resumed lifecycle as the page above, so only the false flag can be
    // what withholds the list.
    LocalListStartupPageModel notAllowed(*controller, false, lifecycle, {});
    EXPECT_FALSE(notAllowed.hasList());
}

// Writes its calls to a log that a test's restore callback can also write to, so one comparison
// checks which calls were made and in what order.
class FakeHistory final : public LocalHistoryHandle {
public:
    std::optional<StoredAuthenticatedSession> identity() const override { return owner; }
    // The coroutine never suspends, so its work is done by the time the caller holds the task.
    QCoro::Task<void> retry() override {
        log.push_back("retry");
        co_return;
    }
    void requestSynchronization() override { log.push_back("sync"); }
    // Empty means that nothing is retained. Assigning it announces nothing; a test that needs the
    // page to notice has to emit identityChanged() itself.
    std::optional<StoredAuthenticatedSession> owner;
    std::vector<std::string> log;
};

TEST(RetainedHistoryPageTest, TheHomeHidesPrivateHistoryAndKeysOnItsOwner) {
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    FakeHistory history;
    history.owner = StoredAuthenticatedSession{"ana", 1};
    AuthState auth = AuthState::initial();
    RetainedHistoryPageModel page([&auth] { return auth; }, &history, lifecycle, {});

    struct Case {
        AuthState state;
        AppLifecycleState lifecycle;
        bool hidden;
        bool hasView;
        const char* why;
    } cases[] = {
        {AuthState::initial(), AppLifecycleState::resumed, false, true, "retained history while restoring"},
        {AuthState::initial(), AppLifecycleState::inactive, false, true, "inactive still shows"},
        {AuthState::initial(), AppLifecycleState::hidden, true, true, "switched away while signed out"},
        {AuthState::initial(), AppLifecycleState::paused, true, true, "paused while signed out"},
        {AuthState::signedIn("ana", 1), AppLifecycleState::hidden, false, true, "signed in never hides"},
        {AuthState::explicitOperation(), AppLifecycleState::resumed, true, false, "explicit operation"},
        {AuthState::signedIn("ana", 2), AppLifecycleState::resumed, false, false, "history of another generation"},
    };
    // One page goes through all rows in order, so every answer has to follow the present state and
    // not one left from the row before. Hiding and having a view are separate: when paused during
    // a restore the page is hidden but keeps its view, while with another generation it is not
    // hidden but has no view.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auth = c.state;
        lifecycle.setState(c.lifecycle);
        EXPECT_EQ(page.hidden(), c.hidden);
        EXPECT_EQ(page.hasHistoryView(), c.hasView);
    }

    auth = AuthState::initial();
    // During the restore the key comes from the history's owner, ana with generation 1. Signing in
    // as that same session gives an equal key, and generation 2 gives a different one, so a home
    // is never carried over to another session.
    const QString restoring = page.homeKey();
    auth = AuthState::signedIn("ana", 1);
    EXPECT_EQ(page.homeKey(), restoring) << "a restore of the same session keeps the home";
    auth = AuthState::signedIn("ana", 2);
    EXPECT_NE(page.homeKey(), restoring);
}

// Only the first restore with nothing retained, and the way out to the sign-in page, leave the
// home unbuilt. Any later loading state is about a stored session, whose home shows that work.
TEST(RetainedHistoryPageTest, TheHomeWaitsOnlyForTheFirstRestoreOfAnInstallationWithoutHistory) {
    platform::FakeAppLifecycle lifecycle;
    FakeHistory history;
    AuthState auth = AuthState::initial();
    RetainedHistoryPageModel page([&auth] { return auth; }, &history, lifecycle, {});
    const std::optional<StoredAuthenticatedSession> ana = StoredAuthenticatedSession{"ana", 1};

    struct Case {
        AuthState state;
        std::optional<StoredAuthenticatedSession> retained;
        bool buildsHome;
        const char* why;
    } cases[] = {
        {AuthState::initial(), std::nullopt, false, "fresh start, the key store has not answered"},
        {AuthState::initial(), ana, true, "retained history while restoring"},
        {AuthState::reconnecting(), std::nullopt, true, "a stored session waits for the network"},
        {AuthState::explicitOperation(), ana, true, "an explicit sign-in or sign-out hides the home"},
        {AuthState::signedIn("ana", 1), std::nullopt, true, "signed in without history"},
        {AuthState::signedOut(), std::nullopt, false, "signed out: the sign-in page replaces this one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auth = c.state;
        history.owner = c.retained;
        EXPECT_EQ(page.buildsHome(), c.buildsHome);
    }

    // The history's owner arriving during the first restore is announced to the view.
    auth = AuthState::initial();
    history.owner.reset();
    // Lets the model take in the reset state before the counter is connected, so the single
    // announcement counted below can only come from the new owner.
    page.refresh();
    int announced = 0;
    QObject::connect(&page, &RetainedHistoryPageModel::buildsHomeChanged, [&] { ++announced; });
    history.owner = ana;
    emit history.identityChanged();
    EXPECT_EQ(announced, 1);
}

TEST(RetainedHistoryPageTest, ReturnsAndNetworkComebacksNudgeOnlyWhatTheStatusNeeds) {
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    FakeHistory history;
    AuthState auth = AuthState::initial();
    int restores = 0;
    RetainedHistoryPageModel page([&auth] { return auth; }, &history, lifecycle,
                                  [&] { history.log.push_back("restore"), ++restores; });

    lifecycle.setState(AppLifecycleState::hidden);
    // While the session is still being restored, coming back retries the history first and then
    // asks for a restore. The comparison is exact, so another order or an extra call fails.
    lifecycle.setState(AppLifecycleState::resumed);
    clock.pump();
    EXPECT_EQ(history.log, (std::vector<std::string>{"retry", "restore"}));

    history.log.clear();
    auth = AuthState::signedIn("ana", 1);
    lifecycle.setState(AppLifecycleState::hidden);
    lifecycle.setState(AppLifecycleState::resumed);
    page.setNetworkAvailable(true);   // a first value does nothing
    page.setNetworkAvailable(false);
    page.setNetworkAvailable(true);   // back: one synchronisation
    page.setNetworkAvailable(true);   // a repeat does nothing
    clock.pump();
    // A single entry also shows that the return from hidden, made while signed in, asked for
    // neither a retry nor a restore.
    EXPECT_EQ(history.log, (std::vector<std::string>{"sync"}));

    history.log.clear();
    auth = AuthState::reconnecting();
    // The last value given was true, so it has to go to false first; otherwise the next true would
    // be a repeat and do nothing. While reconnecting, the returning network asks for a restore
    // instead of a synchronisation.
    page.setNetworkAvailable(false);
    page.setNetworkAvailable(true);
    EXPECT_EQ(history.log, (std::vector<std::string>{"restore"}));
}

}  // namespace
}  // namespace trivalo::auth
