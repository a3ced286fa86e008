/*
 * Exercises the session store over a scripted key store whose reads, writes and removals can be
 * paused or made to fail. The tests look at both the store's answers and the raw entries, because
 * a session may be hidden from readers while its keys still exist. Three rules run through them:
 * generations keep growing across sign-outs, the logout tombstone hides whatever a wipe has not
 * yet removed, and changes go through the shared mutation lock. A test that pauses an operation
 * must resume it before it expects the task behind it to finish.
 */
#include "core/session/session_store.h"

#include "auth_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

using testing::launch;
using testing::ScriptedSecureStore;
using Op = ScriptedSecureStore::Op;
namespace keys = session_keys;

class SessionStoreTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedSecureStore> secure = std::make_shared<ScriptedSecureStore>();
    SessionMutationLock lock;
    // Built from the two members above, so it has to be declared after them.
    SessionStore store{secure, lock};

    // Starts the task, pumps the clock once and expects it to be done, so it suits only work that
    // no paused operation holds back. A stored error is thrown again in the calling test, and a
    // void task returns nothing.
    template <class T>
    T await(QCoro::Task<T> task) {
        auto outcome = launch(std::move(task));
        clock.pump();
        EXPECT_TRUE(outcome->done);
        if (outcome->error) {
            std::rethrow_exception(outcome->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*outcome->value);
        }
    }

    // Signs in with a caller that always counts as current. For "ana" the tokens are "access-ana"
    // and "refresh-ana", which later tests compare against.
    StoredAuthenticatedSession signIn(const QString& userId) {
        auto session = await(store.persistNewAuthenticatedSession("access-" + userId, [] { return true; },
                                                                  "refresh-" + userId, userId));
        EXPECT_TRUE(session.has_value());
        return session.value_or(StoredAuthenticatedSession{});
    }
};

TEST_F(SessionStoreTest, GenerationsGrowAcrossSignOutsAndNeverRepeat) {
    EXPECT_EQ(signIn("ana"), (StoredAuthenticatedSession{"ana", 1}));
    await(store.clear());
    // The counter must survive the wipe. Without it the next sign-in would start at 1 again and
    // look like the session that just ended.
    EXPECT_EQ(secure->entries().value(keys::lastSessionGeneration), "1");
    EXPECT_EQ(signIn("ana"), (StoredAuthenticatedSession{"ana", 2}));
    // A restore of the same user keeps the generation; another user gets a new one.
    auto restored = await(store.persistRestoredAuthenticatedSession("a2", [] { return true; }, "r2", "ana"));
    EXPECT_EQ(restored, (StoredAuthenticatedSession{"ana", 2}));
    auto ensured = await(store.ensureAuthenticatedSession([] { return true; }, "bia"));
    // The user differs from the stored one, so the counter moves from 2 to 3.
    EXPECT_EQ(ensured, (StoredAuthenticatedSession{"bia", 3}));
}

TEST_F(SessionStoreTest, CreationReadsTheCounterAndTheActiveSession) {
    struct Case {
        std::optional<QString> counter;
        std::optional<int> activeGeneration;
        std::optional<int64_t> expected;  // none: fails with the counter text
    };
    // A new generation is one above what is stored: counter 7 gives 8, and counter 2 with active
    // generation 5 gives 6. Unreadable or negative text fails when no session is active, but with
    // an active generation 4 the result is still 5.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1},
        {"7", std::nullopt, 8},
        {"2", 5, 6},
        {"not a number", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"not a number", 4, 5},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty key store, so a counter written by the previous one
        // cannot affect it.
        secure->entries().clear();
        if (c.counter) {
            secure->entries().insert(keys::lastSessionGeneration, *c.counter);
        }
        if (c.activeGeneration) {
            secure->entries().insert(keys::sessionUserId, "old");
            secure->entries().insert(keys::sessionGeneration, QString::number(*c.activeGeneration));
        }
        auto outcome = launch(store.createAuthenticatedSession("ana"));
        clock.pump();
        if (c.expected) {
            ASSERT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();
            EXPECT_EQ(outcome->value->generation, *c.expected);
            // The counter is brought up to the new generation, even where it was behind or
            // unreadable.
            EXPECT_EQ(secure->entries().value(keys::lastSessionGeneration), QString::number(*c.expected));
        } else {
            EXPECT_EQ(outcome->errorMessage(), "Contador de sessão persistido inválido.");
        }
    }
    EXPECT_EQ(launch(store.createAuthenticatedSession(""))->errorMessage(), "Identidade de sessão inválida.");
}

TEST_F(SessionStoreTest, AFailedIdentityWriteLeavesNoHalfSessionButKeepsTheCounter) {
    // Lets the counter be written but not the generation of the session itself.
    secure->failWritesOf(keys::sessionGeneration);
    auto outcome = launch(store.createAuthenticatedSession("ana"));
    clock.pump();
    EXPECT_TRUE(outcome->failed());
    EXPECT_FALSE(secure->entries().contains(keys::sessionUserId));
    EXPECT_FALSE(secure->entries().contains(keys::sessionGeneration));
    secure->healAll();
    // The failed attempt has used up generation 1, so the next one gets 2. A number once given out
    // is not given again.
    EXPECT_EQ(await(store.createAuthenticatedSession("ana")).generation, 2);
}

TEST_F(SessionStoreTest, OnlyAWellFormedSessionIsRead) {
    struct Case {
        QString userId;
        QString generation;
        bool readable;
    };
    // A readable session needs a user id that is not empty and a whole generation of at least 1.
    const Case cases[] = {
        {"ana", "3", true}, {"ana", "0", false}, {"ana", "-2", false},
        {"ana", "x", false}, {"ana", "", false}, {"", "3", false},
    };
    for (const Case& c : cases) {
        secure->entries().insert(keys::sessionUserId, c.userId);
        secure->entries().insert(keys::sessionGeneration, c.generation);
        EXPECT_EQ(await(store.readAuthenticatedSession()).has_value(), c.readable)
            << c.userId.toStdString() << "/" << c.generation.toStdString();
    }
}

TEST_F(SessionStoreTest, WhileTheTombstoneExistsEveryReadAnswersNoneUntilTokensAreSavedAgain) {
    signIn("ana");
    // The tokens and identity stay in place, so the tombstone alone makes the reads below answer
    // none.
    secure->entries().insert(keys::logoutTombstone, "true");
    EXPECT_EQ(await(store.readAccessToken()), std::nullopt);
    EXPECT_EQ(await(store.readRefreshToken()), std::nullopt);
    EXPECT_EQ(await(store.readAuthenticatedSession()), std::nullopt);

    // Saving tokens also lifts the tombstone, or the new tokens would stay hidden.
    await(store.saveTokens("a2", "r2"));
    EXPECT_EQ(await(store.readAccessToken()), "a2");
    EXPECT_EQ(await(store.readRefreshToken()), "r2");
}

TEST_F(SessionStoreTest, ReadsAnswerWhenTheKeyStoreAnswersLater) {
    signIn("ana");
    secure->pauseNext(Op::read, keys::logoutTombstone);
    auto access = launch(store.readAccessToken());
    clock.pump();
    // A read has to learn about the tombstone before it may answer, so it stays open while that
    // lookup is paused.
    EXPECT_FALSE(access->done);
    secure->resume(Op::read, keys::logoutTombstone);
    clock.pump();
    EXPECT_EQ(*access->value, "access-ana");

    secure->pauseNext(Op::read, keys::logoutTombstone);
    auto session = launch(store.readAuthenticatedSession());
    clock.pump();
    secure->resume(Op::read, keys::logoutTombstone);
    clock.pump();
    EXPECT_EQ(*session->value, (StoredAuthenticatedSession{"ana", 1}));
}

TEST_F(SessionStoreTest, ClearWritesTheTombstoneFirstAndRemovesItLast) {
    signIn("ana");
    // Stops the wipe partway, after the tombstone is written and before the identity is gone.
    secure->pauseNext(Op::remove, keys::sessionUserId);
    auto clearing = launch(store.clear());
    clock.pump();
    ASSERT_TRUE(secure->isPaused(Op::remove, keys::sessionUserId));
    // Half-wiped: the identity keys are still there, but nobody may read a session now.
    EXPECT_TRUE(secure->entries().contains(keys::sessionGeneration));
    // This read finishes while the wipe is still suspended, so readers do not wait for it to end.
    EXPECT_EQ(await(store.readAuthenticatedSession()), std::nullopt);

    secure->resume(Op::remove, keys::sessionUserId);
    clock.pump();
    ASSERT_TRUE(clearing->succeeded());
    EXPECT_FALSE(secure->entries().contains(keys::logoutTombstone));
    // Of all the keys, only the generation counter is left after a full wipe.
    EXPECT_EQ(secure->entries().keys(), QStringList{keys::lastSessionGeneration});
}

TEST_F(SessionStoreTest, AFailedDeletionStillRunsTheOthersAndLeavesTheTombstone) {
    signIn("ana");
    secure->entries().insert(keys::historyBinding, "{}");
    secure->failRemovalOf(keys::refreshToken);
    auto clearing = launch(store.clear());
    clock.pump();
    ASSERT_TRUE(clearing->failed());
    try {
        std::rethrow_exception(clearing->error);
    } catch (const SessionStoreException& error) {
        EXPECT_EQ(error.toString(), "SessionStoreException: Não foi possível limpar completamente a sessão.");
    }
    // The refresh token could not be removed, so the tombstone has to stay and keep it hidden, as
    // the last read confirms.
    EXPECT_TRUE(secure->entries().contains(keys::logoutTombstone));
    EXPECT_TRUE(secure->entries().contains(keys::refreshToken));
    for (const QString& gone : {keys::accessToken, keys::historyBinding, keys::sessionUserId, keys::sessionGeneration}) {
        EXPECT_FALSE(secure->entries().contains(gone)) << gone.toStdString();
    }
    EXPECT_EQ(await(store.readRefreshToken()), std::nullopt);
}

TEST_F(SessionStoreTest, ClearBlocksTheListPreviewBeforeItWaitsForTheLock) {
    signIn("ana");
    EXPECT_FALSE(store.isListPreviewBlocked());
    const int64_t epoch = store.storeEpoch();
    // The save stops in the middle of its mutation and keeps the lock, so the clear that follows
    // has to wait.
    secure->pauseNext(Op::write, keys::accessToken);
    auto saving = launch(store.saveTokens("a", "r"));
    auto clearing = launch(store.clear());
    // The clock has not been pumped since the clear was launched, so the block and the new epoch
    // are set before the clear first suspends.
    EXPECT_TRUE(store.isListPreviewBlocked());
    EXPECT_GT(store.storeEpoch(), epoch);
    EXPECT_FALSE(clearing->done);
    secure->resume(Op::write, keys::accessToken);
    clock.pump();
    EXPECT_TRUE(saving->succeeded());
    EXPECT_TRUE(clearing->succeeded());
    // The save was ahead in the queue and wrote its token, then the clear removed it.
    EXPECT_FALSE(secure->entries().contains(keys::accessToken));
    signIn("ana");
    // A new sign-in lifts the block that the clear had set.
    EXPECT_FALSE(store.isListPreviewBlocked());
}

TEST_F(SessionStoreTest, WithCurrentSessionActsOnlyForTheStoredSession) {
    const StoredAuthenticatedSession session = signIn("ana");
    struct Count {
        int* runs;
        QCoro::Task<int> operator()(SessionMutation) const { return bump(runs); }
        // The result is the updated run count, so the 1 expected at the end shows both that the
        // action ran and that it ran once.
        static QCoro::Task<int> bump(int* runs) { co_return ++*runs; }
    };
    int runs = 0;
    // User and generation must both match: the right user with generation 2 is refused, and so is
    // another user with generation 1.
    EXPECT_EQ(await(store.withCurrentSession({"ana", session.generation + 1}, Count{&runs})), std::nullopt);
    EXPECT_EQ(await(store.withCurrentSession({"bia", session.generation}, Count{&runs})), std::nullopt);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(await(store.withCurrentSession(session, Count{&runs})), 1);
}

TEST_F(SessionStoreTest, ANestedClearInsideWithCurrentSessionRunsWithoutDeadlock) {
    const StoredAuthenticatedSession session = signIn("ana");
    struct ClearNested {
        SessionStore* store;
        // Passes on the running mutation's token. A clear without it would wait for the lock that
        // its own caller holds.
        QCoro::Task<void> operator()(SessionMutation mutation) const { return store->clear(mutation); }
    };
    EXPECT_TRUE(await(store.withCurrentSession(session, ClearNested{&store})));
    EXPECT_EQ(await(store.readAuthenticatedSession()), std::nullopt);
    EXPECT_FALSE(lock.isLocked());
}

TEST_F(SessionStoreTest, AStaleCallerStopsInsideTheMutation) {
    // Current until the tokens are written: the tokens stay, but no session is answered or made.
    bool current = true;
    // Pausing here lets the caller go stale after the mutation has begun but before an identity is
    // written.
    secure->pauseNext(Op::write, keys::refreshToken);
    auto persisting = launch(store.persistNewAuthenticatedSession("a", [&current] { return current; }, "r", "ana"));
    clock.pump();
    current = false;
    secure->resume(Op::write, keys::refreshToken);
    clock.pump();
    ASSERT_TRUE(persisting->succeeded());
    // Going stale is not an error: the task succeeds and answers with no session.
    EXPECT_EQ(*persisting->value, std::nullopt);
    EXPECT_FALSE(secure->entries().contains(keys::sessionUserId));
}

}  // namespace
}  // namespace trivalo::auth
