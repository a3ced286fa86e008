/*
 * Checks the saved list preview from its JSON record up to the store that keeps it. The first
 * tests cover decoding, encoding, validity in time and the scope text. The fixture then puts
 * SavedListPreviewStore on a SessionStore over a scripted secure store, so raw entries can be
 * inspected after each call. A preview belongs to one scope, user and session generation, so the
 * tests sign in first, build a snapshot from that session, save it and then read.
 */
#include "features/auth/data/saved_list_preview.h"
#include "features/auth/data/saved_list_preview_store.h"

#include "auth_test_support.h"
#include "core/config/app_environment.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

using testing::launch;
using testing::ScriptedSecureStore;
using Op = ScriptedSecureStore::Op;
namespace keys = session_keys;

const QDateTime t0 = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

// Writes the keys in the order and form that encode() uses, since an accepted text must come back
// from it unchanged. The tail lands just before the closing brace, where it can add a key. Passing
// both values to one arg() call fills them in a single pass, so a percent sign in the entries is
// not taken for a placeholder.
QString snapshotJson(const QString& tail = {}, const QString& entries = QStringLiteral("[]")) {
    return QStringLiteral(R"({"schema":1,"scope":"s","user":"ana","generation":3,"verifiedAt":1000,"seenAt":2000,)"
                          R"("truncated":false,"entries":%1%2})")
        .arg(entries, tail);
}

TEST(SavedListPreviewRecordTest, DecodingRefusesEveryBrokenRuleWithItsText) {
    // The é is one UTF-16 unit but two UTF-8 bytes. The text is not JSON either, so getting
    // tooLarge shows that the size is judged in bytes and before parsing.
    const QString tooBigButShortInUnits = QString(65'535, QChar(u'a')) + QString::fromUtf8("é");
    // The refused rows built from snapshotJson break one rule each. The out-of-range time is put
    // in both fields, for example, so that seenAt is still not before verifiedAt. Schema 1.0
    // equals 1 in value but is refused for the way it is written.
    struct Case {
        QString text;
        QString error;  // empty: accepted
        const char* why;
    } cases[] = {
        {snapshotJson(), {}, "well-formed"},
        {snapshotJson(QStringLiteral(R"(,"extra":1)")), local_list_errors::invalidSnapshot, "ninth key"},
        {QString(snapshotJson()).replace(R"("schema":1)", R"("schema":2)"), local_list_errors::invalidSnapshot, "schema 2"},
        {QString(snapshotJson()).replace(R"("schema":1)", R"("schema":1.0)"), local_list_errors::invalidSnapshot,
         "schema as a fraction"},
        {QString(snapshotJson()).replace(R"("user":"ana")", R"("user":"  ")"), local_list_errors::invalidSnapshot,
         "blank user"},
        {QString(snapshotJson()).replace(R"("generation":3)", R"("generation":0)"), local_list_errors::invalidSnapshot,
         "generation 0"},
        {QString(snapshotJson()).replace(R"("seenAt":2000)", R"("seenAt":999)"), local_list_errors::invalidSnapshot,
         "seen before verified"},
        {QString(snapshotJson()).replace(R"("verifiedAt":1000,"seenAt":2000)",
                                         R"("verifiedAt":9000000000000000,"seenAt":9000000000000000)"),
         local_list_errors::invalidSnapshot, "time out of range"},
        {snapshotJson({}, QStringLiteral(R"([{"id":"a","title":"A","group":false,"x":1}])")),
         local_list_errors::invalidEntry, "entry with a fourth key"},
        {snapshotJson({}, QStringLiteral(R"([{"id":"a","title":"","group":false}])")), local_list_errors::invalidEntry,
         "empty title"},
        {snapshotJson({}, QStringLiteral(R"([{"id":"a","title":"A","group":false},{"id":"a","title":"B","group":true}])")),
         local_list_errors::duplicateEntry, "duplicate id"},
        {QStringLiteral("[1]"), local_list_errors::invalidSnapshot, "not an object"},
        {QStringLiteral("{"), local_list_errors::invalidSnapshot, "not JSON"},
        {tooBigButShortInUnits, local_list_errors::tooLarge, "65,536 units that are 65,537 UTF-8 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            const LocalListSnapshot snapshot = LocalListSnapshot::decode(c.text);
            // Both paths check the row: a text that should have been refused fails here, and one
            // that should have been accepted fails in the catch block, where its message does not
            // match.
            EXPECT_TRUE(c.error.isEmpty());
            EXPECT_EQ(snapshot.encode(), c.text);
        } catch (const formatting::FormatException& error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
}

TEST(SavedListPreviewRecordTest, ValidityIsBoundedBySeenVerifiedAndADay) {
    LocalListSnapshot snapshot;
    snapshot.verifiedAt = t0;
    snapshot.seenAt = t0.addSecs(3600);
    // Valid from seenAt, inclusive, up to verifiedAt plus lifetimeMs, exclusive. At 1800 s the
    // list is already verified but was last seen at 3600 s, so a clock that went back makes it
    // invalid. Age counts from verifiedAt: the last row is a full lifetime after t0 but an hour
    // less than that after seenAt, and is refused.
    struct Case {
        QDateTime at;
        bool valid;
    } cases[] = {
        {t0.addSecs(3600), true},
        {t0.addSecs(1800), false},  // before the last observation
        {t0.addSecs(-1), false},
        {t0.addMSecs(LocalListSnapshot::lifetimeMs - 1), true},
        {t0.addMSecs(LocalListSnapshot::lifetimeMs), false},
    };
    for (const Case& c : cases) EXPECT_EQ(snapshot.validAt(c.at), c.valid) << c.at.toString(Qt::ISODateWithMs).toStdString();
}

TEST(SavedListPreviewRecordTest, AnEntryThatBreaksARuleMakesEncodingFail) {
    // The 257-character title is what breaks a rule. Encoding applies the entry rules too, so a
    // snapshot built in memory cannot be stored in a form that is against them.
    LocalListSnapshot snapshot{"s", "ana", 1, t0, t0, false, {{"a", QString(257, QChar(u'x')), false}}};
    EXPECT_THROW(snapshot.encode(), formatting::FormatException);
}

TEST(SavedListPreviewRecordTest, ScopeNamesModeFlagAndNormalisedAddresses) {
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.useRemoteApi = true;
    // Dot segments are resolved, so /v/../api/./x becomes /api/x and two spellings of one address
    // share a scope.
    environment.apiBaseUrl = QUrl(QStringLiteral("https://a.example/v/../api/./x"));
    environment.wsUrl = QUrl(QStringLiteral("wss://a.example"));
    EXPECT_EQ(localListScope(environment), R"(["api",true,"https://a.example/api/x","wss://a.example"])");
}

class SavedListPreviewStoreTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedSecureStore> secure = std::make_shared<ScriptedSecureStore>();
    SessionMutationLock lock;
    // Built from secure and lock above, and previews from it in turn, so the declaration order has
    // to stay.
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(secure, lock);
    SavedListPreviewStore previews{sessions};

    // Runs one task to its end with a single pump and hands back its value or rethrows its error.
    // A task held up by a paused store would not be done by then, so such a test uses launch
    // itself.
    template <class T>
    T await(QCoro::Task<T> task) {
        auto outcome = launch(std::move(task));
        clock.pump();
        EXPECT_TRUE(outcome->done);
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
    }

    // Signing in again, even as the same user, starts a new generation and makes it the active
    // one. That is how a test outdates an earlier snapshot.
    StoredAuthenticatedSession signIn(const QString& userId) {
        return *await(sessions->persistNewAuthenticatedSession("a", [] { return true; }, "r", userId));
    }

    // User and generation come from the session, so the snapshot matches it. One time serves as
    // both verifiedAt and seenAt, so it is valid from that moment on.
    LocalListSnapshot snapshotFor(const StoredAuthenticatedSession& session, QDateTime verifiedAt = t0) {
        return {"scope", session.userId, session.generation, verifiedAt, verifiedAt, false, {{"c1", "Ana", false}}};
    }

    bool save(const LocalListSnapshot& snapshot, bool authoritative = true) {
        return await(previews.saveListPreview(snapshot, [] { return true; }, authoritative));
    }
};

TEST_F(SavedListPreviewStoreTest, AReadHandsBackTheSessionsListObservedNow) {
    const auto session = signIn("ana");
    ASSERT_TRUE(save(snapshotFor(session)));
    const auto read = await(previews.readListPreview("scope", t0.addSecs(60)));
    ASSERT_TRUE(read.has_value());
    // Reading also writes: seenAt moves to the time of the read in the returned snapshot and in
    // the stored record. A later read with an earlier time would then be refused.
    EXPECT_EQ(read->seenAt, t0.addSecs(60));
    EXPECT_EQ(LocalListSnapshot::decode(secure->entries().value(keys::listPreview)).seenAt, t0.addSecs(60));
    // The pending entry must be gone after the write, or the next read would hide the list.
    EXPECT_FALSE(secure->entries().contains(keys::listPreviewPending));
}

TEST_F(SavedListPreviewStoreTest, ForeignScopeIsDeletedAndAnotherGenerationIsKept) {
    const auto session = signIn("ana");
    ASSERT_TRUE(save(snapshotFor(session)));
    // The read removes a record of another scope, so the list has to be saved again for the second
    // half.
    EXPECT_EQ(await(previews.readListPreview("other-scope", t0)), std::nullopt);
    EXPECT_FALSE(secure->entries().contains(keys::listPreview));

    ASSERT_TRUE(save(snapshotFor(session)));
    signIn("ana");  // generation 2 is active now
    // The stored record still names generation 1. It is withheld from the new session, but this
    // read must not delete it.
    EXPECT_EQ(await(previews.readListPreview("scope", t0)), std::nullopt);
    EXPECT_TRUE(secure->entries().contains(keys::listPreview));
}

TEST_F(SavedListPreviewStoreTest, AnExpiredListIsWithdrawnUntilAnAuthoritativeSave) {
    const auto session = signIn("ana");
    ASSERT_TRUE(save(snapshotFor(session)));
    // Two days exceed the lifetime. The record goes and a marker takes its place in the pending
    // entry, so the withdrawal is itself stored.
    EXPECT_EQ(await(previews.readListPreview("scope", t0.addDays(2))), std::nullopt);
    EXPECT_EQ(secure->entries().value(keys::listPreviewPending), SavedListPreviewStore::invalidatedMarker);
    EXPECT_FALSE(secure->entries().contains(keys::listPreview));
    EXPECT_TRUE(previews.isInvalidated());

    // This snapshot is freshly verified and would otherwise be accepted; it is refused only
    // because the withdrawal stands and the save is not authoritative.
    EXPECT_FALSE(save(snapshotFor(session, t0.addDays(2)), false));
    EXPECT_TRUE(save(snapshotFor(session, t0.addDays(2)), true));
    EXPECT_FALSE(previews.isInvalidated());
    EXPECT_TRUE(await(previews.readListPreview("scope", t0.addDays(2))).has_value());
}

TEST_F(SavedListPreviewStoreTest, AReadOvertakenByABlockWhileWaitingAnswersNone) {
    const auto session = signIn("ana");
    ASSERT_TRUE(save(snapshotFor(session)));
    secure->pauseNext(Op::read, keys::listPreview);
    auto read = launch(previews.readListPreview("scope", t0));
    clock.pump();
    // Makes sure the read is really waiting at the store. Otherwise the block would not fall in
    // the middle of it and the test would prove nothing.
    ASSERT_TRUE(secure->isPaused(Op::read, keys::listPreview));
    // The block comes after the read has begun, so a check made only at its start would still hand
    // out the list. The state has to be checked again after the wait.
    sessions->blockListPreview();
    secure->resume(Op::read, keys::listPreview);
    clock.pump();
    ASSERT_TRUE(read->succeeded());
    EXPECT_EQ(*read->value, std::nullopt);
}

TEST_F(SavedListPreviewStoreTest, ASaveForAnotherSessionOrAfterABlockIsRefused) {
    const auto session = signIn("ana");
    // Each refusal has a single cause: here the user differs while the generation matches, next
    // the callback answers false, and last the list is blocked.
    EXPECT_FALSE(save(snapshotFor({"bia", session.generation})));
    EXPECT_FALSE(await(previews.saveListPreview(snapshotFor(session), [] { return false; }, true)));
    sessions->blockListPreview();
    EXPECT_FALSE(save(snapshotFor(session)));
    EXPECT_FALSE(secure->entries().contains(keys::listPreview));
}

TEST_F(SavedListPreviewStoreTest, APendingMarkerLeftByACutShortWriteHidesTheList) {
    const auto session = signIn("ana");
    ASSERT_TRUE(save(snapshotFor(session)));
    // Imitates a write that stopped midway. The list itself is intact and valid at t0, so the
    // marker alone must hide it.
    secure->entries().insert(keys::listPreviewPending, SavedListPreviewStore::pendingMarker);
    EXPECT_EQ(await(previews.readListPreview("scope", t0)), std::nullopt);
}

}  // namespace
}  // namespace trivalo::auth
