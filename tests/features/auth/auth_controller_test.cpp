/*
 * Runs AuthController through restore, sign-in, sign-out and invalidation with a fake repository,
 * a scripted key store and a fake clock. Each operation is a coroutine that run() launches and
 * pumps, and its answer comes at once or from a completer that the test fulfils later. The tests
 * then compare the published state, the tokens in memory, the stored entries and the recorded
 * server calls, which have to fit together. Two numbers matter throughout: the generation stored
 * with a session, and the controller's epoch, which tells a late result from a current one.
 */
#include "features/auth/application/auth_controller.h"

#include "auth_fakes.h"
#include "auth_test_support.h"
#include "core/network/api_exception.h"
#include "features/auth/data/installation_login_key.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::answerLater;
using testing::FakeAuthRepository;
using testing::launch;
using testing::ScriptedSecureStore;
namespace keys = session_keys;

// The suffix tells rotations apart: tokensFor(\"ana\", \"2\") gives access-ana-2 and
// refresh-ana-2, so a test can see which answer a stored token came from.
AuthResponse tokensFor(const QString& userId, const QString& suffix = "1") {
    return AuthResponse{"access-" + userId + "-" + suffix, "refresh-" + userId + "-" + suffix, userId};
}

// The co_return is never reached, but it makes this function a coroutine. The exception therefore
// ends up in the returned task and appears when that is awaited, as with a failed request, instead
// of being thrown at the call.
QCoro::Task<AuthUser> unreachable(QString) {
    throw network::ApiException(network::ApiErrorKind::network, "Unable to reach the API.");
    co_return AuthUser{};
}

// Declaration order matters. The store is built from secure and lock, so both come before it, and
// the controller comes last so that it is destroyed before the log, clock and stores it works
// with.
class AuthControllerTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedSecureStore> secure = std::make_shared<ScriptedSecureStore>();
    SessionMutationLock lock;
    std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(secure, lock);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<FakeAuthRepository> repository = std::make_shared<FakeAuthRepository>();
    QStringList log;  // published states and hook calls, in order
    std::unique_ptr<AuthController> controller;

    // Calling this again replaces the controller but keeps the key store, tokens, repository and
    // log, much like restarting the app on the same machine. Tests that loop over cases rely on
    // this and clean up the shared parts themselves.
    void create(bool useRemoteApi = true, SignOutHooks hooks = {}) {
        controller = std::make_unique<AuthController>(repository, store, tokens, useRemoteApi, clock, std::move(hooks));
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, [this] {
            // Builds one entry per published state. mid(11) drops the first eleven characters of
            // the status text; message, history flag, user and generation follow when they apply.
            // Typical results are \"loading(no history)\" and \"authenticated:ana#4\".
            const AuthState& s = controller->state();
            log << toString(s.status()).mid(11) + (s.message() ? ":" + *s.message() : QString()) +
                       (s.retainedHistoryAllowed() ? QString() : QStringLiteral("(no history)")) +
                       (s.userId() ? QStringLiteral(":%1#%2").arg(*s.userId()).arg(s.generation()) : QString());
        });
    }

    // Puts a session straight into the stored entries, without SessionStore. With withAccess false
    // the access token is just not written; one left from earlier stays, so a test that needs it
    // absent has to remove it first.
    void storeSession(const QString& userId, int64_t generation, bool withAccess = true) {
        if (withAccess) {
            secure->entries().insert(keys::accessToken, "stored-access");
        }
        secure->entries().insert(keys::refreshToken, "stored-refresh");
        secure->entries().insert(keys::sessionUserId, userId);
        secure->entries().insert(keys::sessionGeneration, QString::number(generation));
        secure->entries().insert(keys::lastSessionGeneration, QString::number(generation));
    }

    template <class T>
    auto run(QCoro::Task<T> task) {
        // pump() runs the work that is ready without moving the clock. The returned outcome may
        // still be unfinished, for instance when the task waits for a completer, and it fills in
        // once the test completes that and pumps again.
        auto outcome = launch(std::move(task));
        clock.pump();
        return outcome;
    }
};

TEST_F(AuthControllerTest, WithoutStoredTokensTheRestoreSignsOutWithoutAnyRequest) {
    create();
    EXPECT_EQ(controller->state(), AuthState::initial());
    run(controller->restore());
    EXPECT_EQ(controller->state(), AuthState::signedOut());
    EXPECT_TRUE(repository->calls.isEmpty());
}

TEST_F(AuthControllerTest, ARestoreOfTheStoredUserKeepsItsGeneration) {
    storeSession("ana", 3);
    // The lookup returns the same user as the stored identity, so the session continues as
    // generation 3 and no new one is issued.
    repository->onMe = [](QString) { return answer(AuthUser{"ana", std::nullopt}); };
    create();
    run(controller->restore());
    EXPECT_EQ(controller->state(), AuthState::signedIn("ana", 3));
    EXPECT_EQ(tokens->accessToken(), "stored-access");
    EXPECT_EQ(repository->calls, QStringList{"me:stored-access"});
}

TEST_F(AuthControllerTest, ARestoreThroughTheRefreshTokenPersistsTheNewTokens) {
    // Without an access token the restore goes to the refresh token. The answer belongs to the
    // stored user, so the generation stays 3 while the new pair replaces the old one both in the
    // key store and in memory.
    storeSession("ana", 3, /*withAccess=*/false);
    repository->onRefresh = [](QString) { return answer(tokensFor("ana", "2")); };
    create();
    run(controller->restore());
    EXPECT_EQ(controller->state(), AuthState::signedIn("ana", 3));
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "refresh-ana-2");
    EXPECT_EQ(tokens->refreshToken(), "refresh-ana-2");
}

TEST_F(AuthControllerTest, AnUnreachableServerRetriesOnTheLadderUntilItAnswers) {
    storeSession("ana", 3);
    repository->onMe = unreachable;
    create();
    run(controller->restore());
    EXPECT_EQ(controller->state(), AuthState::reconnecting());
    EXPECT_EQ(controller->state().message(), QString("Reconectando à sua conta…"));

    // The wait doubles from 1 s and stops at 30 s, since 16 * 2 = 32 is over the cap. Each step
    // looks at both sides of the due time: no new call one millisecond before it, and exactly one
    // more when it is reached.
    for (const int seconds : {1, 2, 4, 8, 16, 30, 30, 30}) {
        const qsizetype before = repository->calls.size();
        clock.advance(std::chrono::seconds(seconds) - 1ms);
        EXPECT_EQ(repository->calls.size(), before) << "retried before " << seconds << " s";
        clock.advance(1ms);
        EXPECT_EQ(repository->calls.size(), before + 1) << "no retry after " << seconds << " s";
    }
    // The stored session was kept through every attempt.
    EXPECT_EQ(secure->entries().value(keys::sessionUserId), "ana");

    repository->onMe = [](QString) { return answer(AuthUser{"ana", std::nullopt}); };
    clock.advance(30s);
    EXPECT_EQ(controller->state(), AuthState::signedIn("ana", 3));
    EXPECT_FALSE(controller->hasPendingRetry());

    // Signing in reset the count: the next outage starts again at one second.
    repository->onLogout = [](QString) { return testing::done(); };
    run(controller->logout());
    // The sign-out above wiped the key store, so a session has to be put back before there is
    // anything to reconnect to.
    storeSession("ana", 4);
    repository->onMe = unreachable;
    run(controller->restore());
    const qsizetype before = repository->calls.size();
    clock.advance(1s);
    EXPECT_EQ(repository->calls.size(), before + 1);
}

TEST_F(AuthControllerTest, ADefinitiveRejectionWipesTheStoredSession) {
    storeSession("ana", 3);
    // The definitive flag makes the difference. An unreachable server keeps the stored session and
    // retries, while this answer ends the session, clears both stores and leaves no retry behind.
    repository->onMe = [](QString) {
        return testing::fail<AuthUser>(AuthException("E-mail ou senha inválidos.", /*definitive=*/true));
    };
    create();
    run(controller->restore());
    EXPECT_EQ(controller->state(), AuthState::signedOut());
    EXPECT_FALSE(controller->hasPendingRetry());
    EXPECT_FALSE(secure->entries().contains(keys::accessToken));
    EXPECT_FALSE(secure->entries().contains(keys::sessionUserId));
    EXPECT_FALSE(tokens->accessToken().has_value());
}

// The server rotates the refresh token on every use: once it has answered, the tokens in hand are
// the only ones that still work, so a key store that refuses them must cost neither the session
// nor what is stored.
TEST_F(AuthControllerTest, ARefusedWriteOfTheRotatedTokensKeepsTheUserSignedInAndIsRetried) {
    // refuse sets up the key store's fault, meanwhile is the state expected while the write is
    // outstanding, and finally is the state once it has succeeded. stillRefused lists the waits
    // whose retries fail as well.
    struct Case {
        const char* name;
        bool identityStored;
        std::function<void()> refuse;
        std::vector<std::chrono::milliseconds> stillRefused;  // retries that fail before the store heals
        AuthState meanwhile;
        AuthState finally;
    };
    const Case cases[] = {
        {"one refused write", true, [this] { secure->inner().failNextWrite(); }, {}, AuthState::signedIn("ana", 3),
         AuthState::signedIn("ana", 3)},
        // The access token lands, the refresh token does not: the pair is written again, on the ladder.
        {"refused until healed", true, [this] { secure->failWritesOf(keys::refreshToken); }, {1s},
         AuthState::signedIn("ana", 3), AuthState::signedIn("ana", 3)},
        // No stored identity to stay signed in as: the retry creates it from the tokens in memory.
        {"no stored identity", false, [this] { secure->inner().failNextWrite(); }, {}, AuthState::reconnecting(),
         AuthState::signedIn("ana", 1)},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so faults, entries, tokens and recorded calls from the
        // previous case are cleared by hand. The clock isn't reset, so all waits below are
        // relative.
        secure->healAll();
        secure->entries().clear();
        tokens->setAccessToken(std::nullopt);
        tokens->setRefreshToken(std::nullopt);
        repository->calls.clear();
        if (c.identityStored) {
            storeSession("ana", 3, /*withAccess=*/false);
        } else {
            secure->entries().insert(keys::refreshToken, "stored-refresh");
        }
        repository->onRefresh = [](QString) { return answer(tokensFor("ana", "2")); };
        create();
        // The fault is armed right before the restore, so that a fault meant for a single write is
        // used up by the restore's own write.
        c.refuse();
        run(controller->restore());

        EXPECT_EQ(controller->state(), c.meanwhile) << c.name;
        EXPECT_EQ(tokens->accessToken(), "access-ana-2") << c.name;
        EXPECT_EQ(tokens->refreshToken(), "refresh-ana-2") << c.name;
        // Memory already holds the new pair while the key store doesn't. The missing tombstone and
        // the unchanged identity show that the failed write was not treated as a sign-out.
        EXPECT_NE(secure->entries().value(keys::refreshToken), "refresh-ana-2") << c.name;
        EXPECT_FALSE(secure->entries().contains(keys::logoutTombstone)) << c.name;
        EXPECT_EQ(secure->entries().contains(keys::sessionUserId), c.identityStored) << c.name;
        EXPECT_TRUE(controller->hasPendingRetry()) << c.name;

        // Follows the doubling wait. With no further refusals the retry is due after 1 s. With
        // stillRefused = {1s}, the retry at 1 s fails and next becomes 2 s.
        std::chrono::milliseconds next = 1s;
        for (const std::chrono::milliseconds wait : c.stillRefused) {
            clock.advance(wait);
            EXPECT_NE(secure->entries().value(keys::refreshToken), "refresh-ana-2") << c.name;
            EXPECT_EQ(controller->state(), c.meanwhile) << c.name;
            next = 2 * wait;
        }
        clock.advance(next - 1ms);
        EXPECT_NE(secure->entries().value(keys::refreshToken), "refresh-ana-2") << c.name << ": retried early";
        // Healing comes one millisecond before the retry is due, after the check that nothing was
        // written early. The last millisecond then triggers the retry, which finds a working
        // store.
        secure->healAll();
        clock.advance(1ms);

        EXPECT_EQ(secure->entries().value(keys::accessToken), "access-ana-2") << c.name;
        EXPECT_EQ(secure->entries().value(keys::refreshToken), "refresh-ana-2") << c.name;
        EXPECT_EQ(controller->state(), c.finally) << c.name;
        EXPECT_FALSE(controller->hasPendingRetry()) << c.name;
        // Never a second refresh with the token the server has rotated away.
        EXPECT_EQ(repository->calls, QStringList{"refresh:stored-refresh"}) << c.name;
    }
}

TEST_F(AuthControllerTest, RestoringWhileTheRotatedTokensWaitWritesThemAndSignOutDropsThem) {
    storeSession("ana", 3, /*withAccess=*/false);
    repository->onRefresh = [](QString) { return answer(tokensFor("ana", "2")); };
    repository->onLogout = [](QString) { return testing::done(); };
    // Refusing the access token leaves the refreshed pair in memory with a retry pending. The user
    // is signed in all the same, because the stored identity is still there.
    secure->failWritesOf(keys::accessToken);
    create();
    run(controller->restore());
    ASSERT_EQ(controller->state(), AuthState::signedIn("ana", 3));

    // The start-up pages restore on resume: the tokens in hand are written at once.
    secure->healAll();
    run(controller->restore());
    EXPECT_EQ(secure->entries().value(keys::refreshToken), "refresh-ana-2");
    EXPECT_FALSE(controller->hasPendingRetry());
    EXPECT_EQ(repository->calls, QStringList{"refresh:stored-refresh"});

    // Refused again after a second rotation, then signed out before any retry: nothing of the
    // old session is written afterwards, and the server revokes the token in memory.
    controller->markSessionInvalidated();
    // Needed because storeSession() doesn't remove an existing access token; with one present the
    // restore would not have to use the refresh token.
    secure->entries().remove(keys::accessToken);
    storeSession("ana", 4, /*withAccess=*/false);
    repository->onRefresh = [](QString) { return answer(tokensFor("ana", "3")); };
    secure->failWritesOf(keys::accessToken);
    run(controller->restore());
    ASSERT_EQ(controller->state(), AuthState::signedIn("ana", 4));
    // The store works again before the sign-out, so if the old pair were still waiting to be
    // written, it would succeed and show up in the checks below.
    secure->healAll();
    run(controller->logout());
    // 60 s is longer than the largest retry wait of 30 s, so a retry left over from before the
    // sign-out would have run by now.
    clock.advance(60s);
    EXPECT_EQ(controller->state(), AuthState::signedOut());
    EXPECT_FALSE(secure->entries().contains(keys::refreshToken));
    EXPECT_FALSE(tokens->refreshToken().has_value());
    // The key store still held the older token when the sign-out began. The one sent to the server
    // is the rotated token, which existed in memory alone.
    EXPECT_EQ(repository->calls.last(), "logout:refresh-ana-3");
}

// No Secret Service, or a locked keyring: every read fails however often it is retried.
TEST_F(AuthControllerTest, AnUnreadableKeyStoreWithNoSessionKnownShowsTheSignInPageAndWipesNothing) {
    // Both passes must look the same while reads fail: the controller can't tell an empty store
    // from one holding a session, so it reports the store as unavailable and changes nothing.
    for (const bool sessionStored : {false, true}) {
        secure->entries().clear();
        if (sessionStored) {
            storeSession("ana", 3);
        }
        repository->calls.clear();
        secure->inner().failEverything();
        // The counters run on across both passes, so the checks compare with these starting values
        // instead of zero.
        const int writes = secure->inner().writeCount();
        const int removals = secure->inner().removeCount();
        create();
        run(controller->restore());
        EXPECT_EQ(controller->state(), AuthState::keyStoreUnavailable()) << sessionStored;
        EXPECT_FALSE(controller->hasPendingRetry()) << sessionStored;
        EXPECT_TRUE(repository->calls.isEmpty()) << sessionStored;
        EXPECT_EQ(secure->inner().writeCount(), writes) << sessionStored;
        EXPECT_EQ(secure->inner().removeCount(), removals) << sessionStored;

        // Once the keyring runs, a restore finds whatever it held.
        secure->inner().failEverything(std::nullopt);
        repository->onMe = [](QString) { return answer(AuthUser{"ana", std::nullopt}); };
        // The same controller is used again, so an unavailable key store is not a final state: the
        // next restore signs in as ana at generation 3, or signs out if nothing was stored.
        run(controller->restore());
        EXPECT_EQ(controller->state(), sessionStored ? AuthState::signedIn("ana", 3) : AuthState::signedOut())
            << sessionStored;
    }
}

TEST_F(AuthControllerTest, AKeyStoreThatFailsOnceASessionIsKnownKeepsReconnecting) {
    storeSession("ana", 3);
    repository->onMe = unreachable;
    create();
    run(controller->restore());
    ASSERT_EQ(controller->state(), AuthState::reconnecting());
    // The first restore has already read the session, so this failure is treated as passing. The
    // retry at 1 s fails on the store, yet the state stays at reconnecting with another retry
    // planned. Compare the test above, where no session was known yet.
    secure->inner().failEverything();
    clock.advance(1s);
    EXPECT_EQ(controller->state(), AuthState::reconnecting());
    EXPECT_TRUE(controller->hasPendingRetry());
}

TEST_F(AuthControllerTest, SignOutPublishesFirstWipesThenTellsTheServerLast) {
    storeSession("ana", 3);
    repository->onMe = [](QString) { return answer(AuthUser{"ana", std::nullopt}); };
    // Filled in while the server is being told, because the order matters: a check after logout()
    // has returned could not show that the wipe and the signed-out state came first.
    bool storeWipedWhenServerToldAndSignedOut = false;
    repository->onLogout = [this, &storeWipedWhenServerToldAndSignedOut](QString) {
        log << "server logout";
        storeWipedWhenServerToldAndSignedOut = !secure->entries().contains(keys::refreshToken) &&
                                               controller->state() == AuthState::signedOut() &&
                                               !tokens->refreshToken().has_value();
        // The server call fails on purpose. The sign-out must still succeed, as the device has
        // already been signed out by then.
        return testing::failVoid(network::ApiException(network::ApiErrorKind::network, "offline"));
    };
    SignOutHooks hooks;
    hooks.closeLocalHistory = [this] {
        // The 1 in the expected log shows that the history hook ran while the stored identity was
        // still present, so before the wipe.
        log << QStringLiteral("close history (store intact: %1)").arg(secure->entries().contains(keys::sessionUserId));
    };
    hooks.disconnectRealtime = [this] { log << "disconnect realtime"; };
    create(true, hooks);
    run(controller->restore());
    // Drops the entries from the restore, so the comparison below covers the sign-out alone.
    log.clear();

    auto signingOut = run(controller->logout());
    EXPECT_TRUE(signingOut->succeeded());
    EXPECT_EQ(log, QStringList({"loading(no history)", "close history (store intact: 1)", "disconnect realtime",
                                "unauthenticated", "server logout"}));
    EXPECT_TRUE(storeWipedWhenServerToldAndSignedOut);
    // This token had left both the store and memory by the time the server was told, so the
    // controller must have read it before the wipe.
    EXPECT_EQ(repository->calls.last(), "logout:stored-refresh");
    EXPECT_TRUE(store->isListPreviewBlocked());
}

TEST_F(AuthControllerTest, SignOutWithoutAnyRefreshTokenAsksNothingOfTheServer) {
    create();
    run(controller->restore());
    run(controller->logout());
    EXPECT_EQ(controller->state(), AuthState::signedOut());
    // Joins all the calls and searches the text, so a logout call is found whatever token it
    // carried.
    EXPECT_FALSE(repository->calls.join(",").contains("logout"));
}

TEST_F(AuthControllerTest, ARestoreOvertakenBySignOutIsDropped) {
    storeSession("ana", 3);
    async::Completer<AuthUser> meAnswer;
    // The lookup stays open until the test answers it, which leaves room for a sign-out in the
    // middle of the restore.
    repository->onMe = [&meAnswer](QString) { return answerLater(meAnswer.future()); };
    repository->onLogout = [](QString) { return testing::done(); };
    create();
    auto restoring = run(controller->restore());
    // The lookup carries the restore's own check, so it is neither refreshed nor repeated once
    // the restore is stale.
    ASSERT_TRUE(repository->meStillCurrent);
    EXPECT_TRUE(repository->meStillCurrent());
    run(controller->logout());
    EXPECT_FALSE(repository->meStillCurrent());
    // The answer arrives after the sign-out and names a valid user. Applied, it would sign ana
    // back in. The restore ends without an error and leaves state, key store and tokens as the
    // sign-out left them.
    meAnswer.complete(AuthUser{"ana", std::nullopt});
    clock.pump();
    EXPECT_TRUE(restoring->succeeded());
    EXPECT_EQ(controller->state(), AuthState::signedOut());
    EXPECT_FALSE(secure->entries().contains(keys::sessionUserId));
    EXPECT_FALSE(tokens->accessToken().has_value());
}

TEST_F(AuthControllerTest, SignInGetsANewGenerationEvenForTheSameUser) {
    // No restore runs first, so the count comes from the key store: the last generation was 3, and
    // the new sign-in is 4 although the user is the same.
    storeSession("ana", 3);
    repository->onLogin = [](QString, QString) { return answer(tokensFor("ana")); };
    create();
    run(controller->login("ana@example.com", "secret"));
    EXPECT_EQ(log, QStringList({"loading(no history)", "authenticated:ana#4"}));
    EXPECT_EQ(tokens->accessToken(), "access-ana-1");
}

TEST_F(AuthControllerTest, HowASignInEnds) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<AuthResponse>(QString, QString)> answer;
        AuthState expected;
        // True when login() itself must fail for the page that called it. Otherwise the failure is
        // reported through the published state and the call ends normally.
        bool reachesCaller;
    };
    const Case cases[] = {
        {"refused", [](QString, QString) { return testing::fail<AuthResponse>(AuthException("E-mail ou senha inválidos.", true)); },
         AuthState::signInFailed("E-mail ou senha inválidos."), false},
        {"without user", [](QString, QString) { return answer(AuthResponse{"a", "r", std::nullopt}); },
         AuthState::signInFailed("Não foi possível iniciar a sessão."), false},
        // Not an account error: the page hears of it, and the app must not stay in a loading state.
        {"key unreadable", [](QString, QString) { return testing::fail<AuthResponse>(LoginKeyException("no key store")); },
         AuthState::signedOut(), true},
    };
    // Each case gets a new controller over the same stores. The sign-out at the end of a pass
    // clears them for the next one.
    for (const Case& c : cases) {
        repository->onLogin = c.answer;
        create();
        run(controller->restore());
        auto signingIn = run(controller->login("ana@example.com", "secret"));
        EXPECT_EQ(controller->state(), c.expected) << c.name;
        EXPECT_EQ(signingIn->failed(), c.reachesCaller) << c.name;
        // This matters most for the answer without a user: it did carry two tokens, and neither
        // may be stored.
        EXPECT_FALSE(secure->entries().contains(keys::accessToken)) << c.name;
        // Nothing blocks a later restore or sign-in.
        repository->onLogin = [](QString, QString) { return answer(tokensFor("ana")); };
        run(controller->login("ana@example.com", "secret"));
        EXPECT_TRUE(controller->state().isAuthenticated()) << c.name;
        repository->onLogout = [](QString) { return testing::done(); };
        run(controller->logout());
    }
}

TEST_F(AuthControllerTest, OnlyTheLatestOfTwoSignInsPublishes) {
    async::Completer<AuthResponse> first, second;
    int call = 0;
    repository->onLogin = [&](QString, QString) {
        // The first call waits on one completer and the second on the other, whatever the e-mail,
        // so the test decides the order of the answers.
        return answerLater(++call == 1 ? first.future() : second.future());
    };
    create();
    run(controller->restore());
    auto a = run(controller->login("a@example.com", "x"));
    auto b = run(controller->login("b@example.com", "x"));
    // The newer sign-in is answered first and the older one afterwards. The late answer must not
    // replace bia in the state or the key store, and its caller gets no error.
    second.complete(tokensFor("bia"));
    clock.pump();
    first.complete(tokensFor("ana"));
    clock.pump();
    EXPECT_TRUE(a->succeeded() && b->succeeded());
    EXPECT_EQ(controller->state().userId(), QString("bia"));
    EXPECT_EQ(secure->entries().value(keys::sessionUserId), "bia");
}

TEST_F(AuthControllerTest, AVerifiedSignInIsAcceptedOnlyForTheEpochItStartedIn) {
    create();
    run(controller->restore());
    // Taken before the sign-out, which moves the epoch on, so the value is out of date when it is
    // used. The refusal comes back as false and not as an exception.
    const int64_t staleEpoch = controller->epoch();
    run(controller->logout());
    auto stale = run(controller->acceptVerifiedLogin(tokensFor("ana"), staleEpoch));
    EXPECT_FALSE(*stale->value);
    EXPECT_EQ(controller->state(), AuthState::signedOut());

    auto accepted = run(controller->acceptVerifiedLogin(tokensFor("ana"), controller->epoch()));
    EXPECT_TRUE(*accepted->value);
    // Generation 1 shows that the refused attempt used up no number.
    EXPECT_EQ(controller->state(), AuthState::signedIn("ana", 1));
}

TEST_F(AuthControllerTest, AVerifiedSignInIsRefusedWhileTheSessionIsStillLoading) {
    storeSession("ana", 3);
    repository->onMe = unreachable;
    create();
    run(controller->restore());
    ASSERT_EQ(controller->state(), AuthState::reconnecting());
    // The epoch passed here is the current one, so it can't be the reason for the refusal. The
    // session is still reconnecting, and a sign-in for another user must not cut in.
    auto accepted = run(controller->acceptVerifiedLogin(tokensFor("bia"), controller->epoch()));
    EXPECT_FALSE(*accepted->value);
}

TEST_F(AuthControllerTest, AnInvalidatedSessionSignsOutOnceAndStopsRetries) {
    storeSession("ana", 3);
    repository->onMe = unreachable;
    create();
    run(controller->restore());
    ASSERT_TRUE(controller->hasPendingRetry());
    log.clear();
    const int64_t epoch = controller->epoch();
    controller->markSessionInvalidated();
    controller->markSessionInvalidated();
    EXPECT_EQ(log, QStringList{"unauthenticated"});
    // The second call publishes nothing, since the state is signed out already, but it still
    // raises the epoch, so work started between the two calls is out of date as well.
    EXPECT_EQ(controller->epoch(), epoch + 2);
    EXPECT_FALSE(controller->hasPendingRetry());
}

TEST_F(AuthControllerTest, AStepThatResumesAfterTheControllerIsGoneDoesNothing) {
    storeSession("ana", 3);
    async::Completer<AuthUser> meAnswer;
    repository->onMe = [&meAnswer](QString) { return answerLater(meAnswer.future()); };
    create();
    auto restoring = run(controller->restore());
    // Destroys the controller while its restore waits for the lookup. Completing the lookup
    // resumes that coroutine, which must finish without using the destroyed object or starting a
    // wipe; the missing tombstone shows the latter.
    controller.reset();
    meAnswer.complete(AuthUser{"ana", std::nullopt});
    clock.pump();
    EXPECT_TRUE(restoring->done);
    EXPECT_FALSE(secure->entries().contains(keys::logoutTombstone));
}

}  // namespace
}  // namespace trivalo::auth
