/*
 * Checks the record that binds an environment's history to one user and session generation, and
 * the store that saves, reads and withdraws it. A save asks the caller's predicate whether the
 * session is still current, writes the record, reads it back and asks again; if a step after the
 * write fails, the record is overwritten with the invalidated text. If that overwrite fails too,
 * the store is poisoned and reads give nothing from then on. The tests pause or fail single
 * operations of a scripted key store to stop a save at a chosen step, and pump a fake clock to let
 * it go on.
 */
#include "core/session/history_binding.h"
#include "core/session/history_binding_store.h"

#include "auth_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

using testing::launch;
using testing::ScriptedSecureStore;
namespace keys = session_keys;

const QString env = QString(64, QChar(u'a'));
const QString user = QStringLiteral("0123456789abcdef01234567");

TEST(HistoryBindingRecordTest, OnlyTheCanonicalTextOfThisEnvironmentIsAccepted) {
    const QString canonical =
        QStringLiteral(R"({"environmentId":"%1","generation":2,"userId":"%2","version":1})").arg(env, user);
    // Ties encode to the literal text, so a change of member order or spacing shows here even if
    // decode changed along with it.
    EXPECT_EQ(history_binding::encode(env, {user, 2}), canonical);
    struct Case {
        QString text;
        QString environment;
        bool accepted;
        const char* why;
    } cases[] = {
        {canonical, env, true, "canonical"},
        {QString(canonical).replace(R"("generation":2)", R"("generation": 2)"), env, false, "space after a colon"},
        {QStringLiteral(R"({"generation":2,"environmentId":"%1","userId":"%2","version":1})").arg(env, user), env, false,
         "other member order"},
        {QString(canonical).replace(R"("version":1})", R"("version":1,"x":0})"), env, false, "extra member"},
        {QString(canonical).replace(R"("version":1)", R"("version":2)"), env, false, "version 2"},
        {QString(canonical).replace(R"("generation":2)", R"("generation":2.0)"), env, false, "fractional generation"},
        {canonical, QString(64, QChar(u'b')), false, "another environment"},
        {history_binding::invalidatedText, env, false, "withdrawn"},
        {canonical + QString(600, QChar(u' ')), env, false, "longer than 512"},
    };
    // Most rejected texts are one edit away from the accepted one. Some would mean the same to a
    // JSON parser, such as a space after a colon or 2.0 for 2, so decoding has to compare the text
    // and not just the values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(history_binding::decode(c.text, c.environment).has_value(), c.accepted);
    }
}

class HistoryBindingStoreTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedSecureStore> secure = std::make_shared<ScriptedSecureStore>();
    SessionMutationLock lock;
    // The binding store is built over this same session store, which is how a later sign-in makes
    // an earlier binding stale.
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(secure, lock);
    HistoryBindingStore bindings{sessions};

    // For tasks that can finish in one pump. A test that pauses the key store uses launch
    // directly, because its task is still open after the first pump.
    template <class T>
    std::shared_ptr<testing::Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = launch(std::move(task));
        clock.pump();
        EXPECT_TRUE(outcome->done);
        return outcome;
    }

    // Each sign-in moves the generation on by one, even for the same user. The two stars unwrap
    // the outcome's value and then the optional that the session store returned.
    StoredAuthenticatedSession signIn(const QString& userId) {
        return **run(sessions->persistNewAuthenticatedSession("a", [] { return true; }, "r", userId))->value;
    }

    // A stored failure is thrown again, so false means only that the save was refused.
    bool save(const StoredAuthenticatedSession& session) {
        auto outcome = run(bindings.saveHistoryBinding(env, session, [] { return true; }));
        if (outcome->error) std::rethrow_exception(outcome->error);
        return *outcome->value;
    }
    std::optional<StoredAuthenticatedSession> read() { return *run(bindings.readHistoryBinding(env))->value; }
};

TEST_F(HistoryBindingStoreTest, BindsTheActiveSessionAndNoLaterGeneration) {
    const auto first = signIn(user);
    ASSERT_TRUE(save(first));
    EXPECT_EQ(read(), first);
    signIn(user);  // same user, generation 2
    // The record on disk still names generation 1 while the active session is generation 2, so it
    // is ignored. Saving the old session again is refused with false rather than an error.
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_FALSE(save(first));
    EXPECT_FALSE(save({QStringLiteral("not-hex"), 2}));
}

TEST_F(HistoryBindingStoreTest, AFailedWriteIsReportedAndLeavesOthersValuesAlone) {
    const auto session = signIn(user);
    // A value the store did not write itself, to show that a failed write neither replaces nor
    // invalidates it. With nothing written there is nothing to withdraw, hence no poisoning.
    secure->entries().insert(keys::historyBinding, QStringLiteral("old"));
    secure->failWritesOf(keys::historyBinding);
    auto outcome = run(bindings.saveHistoryBinding(env, session, [] { return true; }));
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->errorMessage(), history_binding_errors::saveFailed);
    EXPECT_EQ(secure->entries().value(keys::historyBinding), "old");
    EXPECT_FALSE(bindings.isPoisoned());
}

TEST_F(HistoryBindingStoreTest, AWriteThatCannotBeReadBackIsWithdrawn) {
    const auto session = signIn(user);
    // The first read of this key during a save is the check that follows the write, so the pause
    // leaves the new record already stored.
    secure->pauseNext(ScriptedSecureStore::Op::read, keys::historyBinding);
    auto outcome = launch(bindings.saveHistoryBinding(env, session, [] { return true; }));
    clock.pump();
    ASSERT_TRUE(secure->isPaused(ScriptedSecureStore::Op::read, keys::historyBinding));
    // Armed only while the save is held at that point, so the failure hits the read-back and no
    // earlier read.
    secure->inner().failNextRead();
    secure->resume(ScriptedSecureStore::Op::read, keys::historyBinding);
    clock.pump();
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->errorMessage(), history_binding_errors::saveFailed);
    // The record may well have been stored correctly, but an unconfirmed one is not left readable.
    EXPECT_EQ(secure->entries().value(keys::historyBinding), history_binding::invalidatedText);
    EXPECT_FALSE(bindings.isPoisoned());
}

TEST_F(HistoryBindingStoreTest, AFailedReadBackWhoseWithdrawalFailsTooReportsTheWithdrawal) {
    const auto session = signIn(user);
    secure->pauseNext(ScriptedSecureStore::Op::read, keys::historyBinding);
    auto outcome = launch(bindings.saveHistoryBinding(env, session, [] { return true; }));
    clock.pump();
    ASSERT_TRUE(secure->isPaused(ScriptedSecureStore::Op::read, keys::historyBinding));
    secure->inner().failNextRead();
    // Armed after the record's own write has gone through, so the only write left to fail is the
    // withdrawal.
    secure->failWritesOf(keys::historyBinding);
    secure->resume(ScriptedSecureStore::Op::read, keys::historyBinding);
    clock.pump();
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->errorMessage(), history_binding_errors::invalidationFailed);
    EXPECT_TRUE(bindings.isPoisoned());
}

TEST_F(HistoryBindingStoreTest, ASaveWhoseSessionStopsBeingCurrentLeavesInvalidated) {
    const auto session = signIn(user);
    // Calls 1 and 2 come before the write and answer true; call 3 comes after it and answers
    // false.
    int checks = 0;
    // Current while checked before the write, not any more after it.
    auto outcome = run(bindings.saveHistoryBinding(env, session, [&checks] { return ++checks <= 2; }));
    ASSERT_TRUE(outcome->succeeded());
    // Losing the session midway is a normal result of false, not an error, but the record already
    // written still has to be withdrawn.
    EXPECT_FALSE(*outcome->value);
    EXPECT_EQ(secure->entries().value(keys::historyBinding), history_binding::invalidatedText);
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(HistoryBindingStoreTest, WhenTheWithdrawalItselfFailsNothingIsReadAgain) {
    const auto session = signIn(user);
    int checks = 0;
    secure->inner().entries().insert(keys::historyBinding, QStringLiteral("old"));
    // After the write the session is no longer current; the withdrawal's write then fails.
    auto task = bindings.saveHistoryBinding(env, session, [&checks, this] {
        // The third check is the first one after the write. Breaking writes at that moment lets
        // the record through and stops only its withdrawal.
        if (++checks == 3) secure->failWritesOf(keys::historyBinding);
        return checks <= 2;
    });
    auto outcome = run(std::move(task));
    ASSERT_TRUE(outcome->failed());
    // The text is saveFailed here, while a failed read-back whose withdrawal fails reports
    // invalidationFailed. The store is poisoned in both cases.
    EXPECT_EQ(outcome->errorMessage(), history_binding_errors::saveFailed);
    EXPECT_TRUE(bindings.isPoisoned());
    secure->healAll();
    // A working key store and a valid record for the active session would normally be readable.
    // The read still gives nothing because the poisoning is kept by the store object, not by the
    // stored value.
    secure->entries().insert(keys::historyBinding, history_binding::encode(env, session));
    EXPECT_EQ(read(), std::nullopt);
}

// The app may let go of the store (closing, signing out) while the key store has not answered: the
// read and the save still end, over a store they keep alive.
TEST_F(HistoryBindingStoreTest, OperationsOutliveTheLastOtherHolderOfTheStore) {
    const auto session = signIn(user);
    // Gives the reading pass a record to find.
    ASSERT_TRUE(save(session));
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "save");
        // A separate store for each pass, held by this pointer alone, so the reset below lets go
        // of the last outside reference.
        auto store = std::make_shared<HistoryBindingStore>(sessions);
        secure->pauseNext(reading ? ScriptedSecureStore::Op::read : ScriptedSecureStore::Op::write, keys::historyBinding);
        std::shared_ptr<testing::Outcome<bool>> saved;
        std::shared_ptr<testing::Outcome<std::optional<StoredAuthenticatedSession>>> read;
        if (reading) {
            read = launch(store->readHistoryBinding(env));
        } else {
            saved = launch(store->saveHistoryBinding(env, session, [] { return true; }));
        }
        clock.pump();
        // Confirms that the operation is really suspended inside the key store; had it already
        // ended, the reset would prove nothing.
        ASSERT_TRUE(secure->isPaused(reading ? ScriptedSecureStore::Op::read : ScriptedSecureStore::Op::write,
                                     keys::historyBinding));
        store.reset();
        secure->resume(reading ? ScriptedSecureStore::Op::read : ScriptedSecureStore::Op::write, keys::historyBinding);
        clock.pump();
        if (reading) {
            ASSERT_TRUE(read->done);
            // The full session comes back, so the resumed read still had its session store to
            // compare the record with.
            EXPECT_EQ(*read->value, session);
        } else {
            ASSERT_TRUE(saved->done);
            EXPECT_EQ(saved->value, true);
        }
    }
}

}  // namespace
}  // namespace trivalo::auth
