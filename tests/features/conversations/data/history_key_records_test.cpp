/*
 * Checks how history keys and the installation id are scoped, validated, created and reopened. The
 * record readers are static and run on handwritten texts, and each outcome is compared as a code
 * string, empty for success. The fixture tests run the two stores over one FakeSecureStore, which
 * they use to inject failures, plant records and count writes. Steps within a fixture test build
 * on each other: a later step often relies on an earlier one having stored a record or having left
 * none.
 */
#include "features/conversations/data/local_history/history_key_records.h"

#include "local_history_test_support.h"
#include "support/fake_secure_store.h"

#include <QByteArray>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace trivalo::conversations {
namespace {

using testing::failureCode;
using testing::failureCodeOf;
using trivalo::testing::waitForTask;
using Json = nlohmann::ordered_json;

const QString kEnvironment = QString(64, u'a');

// Device and environment stay fixed, so two scopes from here differ only by user. That is how the
// tests get a well-formed record that belongs to another scope.
HistoryKeyScope testScope(const QString& user = QStringLiteral("user-1")) {
    return HistoryKeyScope(QStringLiteral("0b7c1e3a-5d2f-4c1a-9e8b-7f6a5d4c3b2a"), kEnvironment, user);
}

// The bytes differ from each other, so a shifted or truncated decode shows up: byte 0 is 7, byte 1
// is 60, and byte 5 wraps to 272 % 256 = 16.
QByteArray keyBytes(int size = 32) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((i * 53 + 7) % 256));
    return bytes;
}

// The version is taken as a JSON value so that callers can write 1, 1.0 or "1", which print
// differently. The ordered JSON type keeps version, scopeId, key in insertion order, the order the
// store itself writes.
QString keyRecord(const Json& version, const QString& scopeId, const QString& key) {
    Json record = Json::object();
    record["version"] = version;
    record["scopeId"] = scopeId.toStdString();
    record["key"] = key.toStdString();
    return QString::fromStdString(record.dump());
}

TEST(HistoryKeyScopeTest, ComponentsAreCheckedByTheirRules) {
    struct Case {
        QString component;
        bool valid;
    };
    // The limit counts UTF-8 bytes, not characters: U+00E9 takes two, so 128 of them make exactly
    // 256 and pass, while 129 make 258 and fail. Inner spaces are allowed, but a leading space,
    // control characters and an empty text are not.
    const std::vector<Case> cases = {
        {QString(256, u'x'), true},
        {QString(257, u'x'), false},
        {QString(128, QChar(0xE9)), true},  // 256 UTF-8 bytes
        {QString(129, QChar(0xE9)), false},
        {QStringLiteral(" user"), false},
        {QStringLiteral("user\n"), false},
        {QStringLiteral("us\x01er"), false},
        {QStringLiteral("us") + QChar(127) + QStringLiteral("er"), false},
        {QString(), false},
        {QStringLiteral("a user"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureCodeOf([&] { HistoryKeyScope::validateComponent(c.component); }),
                  c.valid ? QString() : QStringLiteral("invalid_scope"))
            << c.component.toStdString();
    }
    // The constructor applies the same check and throws, so a scope with a bad component is never
    // built.
    EXPECT_EQ(failureCodeOf([] { HistoryKeyScope("device", kEnvironment, QStringLiteral(" u")); }), "invalid_scope");
}

// The id is written into every key record and compared on reading, so equal components must give
// the same id and another user a different one.
TEST(HistoryKeyScopeTest, ScopeIdIsTheDigestOfTheThreeComponentsInOrder) {
    const HistoryKeyScope scope = testScope();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(scope.scopeId()).hasMatch());
    EXPECT_EQ(scope.scopeId(), testScope().scopeId());
    EXPECT_NE(scope.scopeId(), testScope("user-2").scopeId());
}

TEST(HistoryEnvironmentIdTest, IgnoresDotSegmentsAndTellsConfigurationsApart) {
    config::AppEnvironment base = config::AppEnvironment::localDefaults();
    base.apiBaseUrl = QUrl("http://127.0.0.1:8787/api/v1");
    config::AppEnvironment dotted = base;
    // Both this path and the one with x/.. resolve to /api/v1, so a different spelling of the same
    // address must not lead to a different id.
    dotted.apiBaseUrl = QUrl("http://127.0.0.1:8787/api/./v1");
    config::AppEnvironment dotDot = base;
    dotDot.apiBaseUrl = QUrl("http://127.0.0.1:8787/api/x/../v1");
    config::AppEnvironment otherMode = base;
    // Picks whichever mode the defaults do not use, so the comparison below holds even if the
    // default mode changes.
    otherMode.mode = base.mode == config::AppRuntimeMode::api ? config::AppRuntimeMode::local : config::AppRuntimeMode::api;
    config::AppEnvironment otherSocket = base;
    otherSocket.wsUrl = QUrl("ws://127.0.0.1:9999");

    const QString id = historyEnvironmentId(base);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(id).hasMatch());
    EXPECT_EQ(historyEnvironmentId(dotted), id);
    EXPECT_EQ(historyEnvironmentId(dotDot), id);
    EXPECT_NE(historyEnvironmentId(otherMode), id);
    EXPECT_NE(historyEnvironmentId(otherSocket), id);
}

TEST(HistoryKeyRecordTest, StoredRecordsAreValidatedStrictly) {
    const HistoryKeyScope scope = testScope();
    const QString good = QString::fromLatin1(keyBytes().toBase64());
    // 32 bytes leave two over after ten groups of three, so the base64 text has 44 characters and
    // ends in one equals sign. The assertion below makes sure that chop removes padding and not
    // key data.
    QString unpadded = good;
    unpadded.chop(1);
    ASSERT_TRUE(good.endsWith(u'='));
    Json fourKeys = Json::parse(keyRecord(1, scope.scopeId(), good).toStdString());
    fourKeys["extra"] = true;

    struct Case {
        const char* name;
        QString text;
        const char* code;
    };
    // Length alone cannot decide these cases: 31 bytes also encode to 44 characters, as long as
    // the 44 asterisks, so the text has to be decoded and its bytes counted. A well-formed record
    // of another user gets a code of its own, which keeps a wrong scope apart from damage.
    const std::vector<Case> cases = {
        {"valid", keyRecord(1, scope.scopeId(), good), ""},
        {"version as a fraction", keyRecord(1.0, scope.scopeId(), good), "invalid_key_record"},
        {"version 2", keyRecord(2, scope.scopeId(), good), "invalid_key_record"},
        {"version as text", keyRecord("1", scope.scopeId(), good), "invalid_key_record"},
        {"a fourth key", QString::fromStdString(fourKeys.dump()), "invalid_key_record"},
        {"key without padding", keyRecord(1, scope.scopeId(), unpadded), "invalid_key_record"},
        {"key of 31 bytes", keyRecord(1, scope.scopeId(), QString::fromLatin1(keyBytes(31).toBase64())),
         "invalid_key_record"},
        {"key not base64", keyRecord(1, scope.scopeId(), QString(44, u'*')), "invalid_key_record"},
        {"not JSON", QStringLiteral("{\"version\":1,"), "invalid_key_record"},
        {"an array", QStringLiteral("[1,2,3]"), "invalid_key_record"},
        {"513 characters", QString(513, u' '), "invalid_key_record"},
        {"another scope", keyRecord(1, testScope("user-2").scopeId(), good), "key_scope_mismatch"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureCodeOf([&] { HistoryKeyStore::readRecord(c.text, scope); }), QString(c.code)) << c.name;
    }
    const HistoryKey key = HistoryKeyStore::readRecord(keyRecord(1, scope.scopeId(), good), scope);
    ASSERT_EQ(key.bytes().size(), 32u);
    // Byte 1 of keyBytes is (1 * 53 + 7) % 256 = 60, which shows that the key holds the decoded
    // bytes and not the base64 text.
    EXPECT_EQ(key.bytes()[1], 60);
}

TEST(HistoryInstallationRecordTest, StoredRecordsAreValidatedStrictly) {
    const QString id = QStringLiteral("0b7c1e3a-5d2f-4c1a-9e8b-7f6a5d4c3b2a");
    struct Case {
        const char* name;
        QString text;
        const char* code;
    };
    // The two altered ids each change one digit: the third group starts with 1 instead of 4, or
    // the fourth with 7 instead of 8, 9, a or b. Upper case is refused too, so an id has a single
    // accepted spelling.
    const std::vector<Case> cases = {
        {"valid", QStringLiteral("{\"version\":1,\"id\":\"%1\"}").arg(id), ""},
        {"upper-case id", QStringLiteral("{\"version\":1,\"id\":\"%1\"}").arg(id.toUpper()),
         "invalid_installation_record"},
        {"UUID version 1", QStringLiteral("{\"version\":1,\"id\":\"0b7c1e3a-5d2f-1c1a-9e8b-7f6a5d4c3b2a\"}"),
         "invalid_installation_record"},
        {"wrong variant", QStringLiteral("{\"version\":1,\"id\":\"0b7c1e3a-5d2f-4c1a-7e8b-7f6a5d4c3b2a\"}"),
         "invalid_installation_record"},
        {"version as a fraction", QStringLiteral("{\"version\":1.0,\"id\":\"%1\"}").arg(id),
         "invalid_installation_record"},
        {"a third key", QStringLiteral("{\"version\":1,\"id\":\"%1\",\"x\":0}").arg(id), "invalid_installation_record"},
        {"129 characters", QString(129, u' '), "invalid_installation_record"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureCodeOf([&] { HistoryInstallationStore::readRecord(c.text); }), QString(c.code)) << c.name;
    }
}

// Members are initialised in declaration order, so _secrets must stay above _access, which is
// built from it. GoogleTest makes a new fixture for each test, so entries and write counts start
// afresh.
class HistoryKeyStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::FakeSecureStore> _secrets = std::make_shared<platform::FakeSecureStore>();
    HistorySecretAccess _access = HistorySecretAccess::over(_secrets);
};

TEST_F(HistoryKeyStoreTest, ProvisionsOnceAndReopensTheSameKey) {
    HistoryKeyStore keys(_access);
    const HistoryKeyScope scope = testScope();
    // Reopening must fail while nothing is stored; it never creates a key in passing.
    EXPECT_EQ(failureCode(keys.reopenExisting(scope)), "missing_existing_key");

    const HistoryKey first = waitForTask(keys.provisionNew(scope));
    const HistoryKey second = waitForTask(keys.provisionNew(scope));
    const HistoryKey reopened = waitForTask(keys.reopenExisting(scope));
    // Three calls after the first failure, yet one write: the second provisionNew finds the record
    // and returns its key instead of replacing it.
    EXPECT_EQ(_secrets->writeCount(), 1);
    EXPECT_EQ(first.bytes().size(), 32u);
    EXPECT_EQ(second.bytes(), first.bytes());
    EXPECT_EQ(reopened.bytes(), first.bytes());

    const QString stored = _secrets->entries().value(HistoryKeyStore::recordName(scope));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("{\"version\":1,\"scopeId\":\"%1\",\"key\":\"").arg(scope.scopeId())));
    EXPECT_TRUE(HistoryKeyStore::recordName(scope).startsWith("trivalo_history_key_v1_"));
}

TEST_F(HistoryKeyStoreTest, FailuresOfTheStoreAndTheRandomSourceHaveTheirCodes) {
    const HistoryKeyScope scope = testScope();
    HistoryKeyStore keys(_access);
    _secrets->failNextRead();
    EXPECT_EQ(failureCode(keys.provisionNew(scope)), "secure_read_failed");
    _secrets->failNextWrite();
    EXPECT_EQ(failureCode(keys.provisionNew(scope)), "secure_write_failed");

    // This step reaches the random source only because the failed write above left no record. With
    // a key already stored, provisionNew would return that key.
    HistoryKeyStore noRandom(_access, [](std::uint8_t*, std::size_t) { return false; });
    EXPECT_EQ(failureCode(noRandom.provisionNew(scope)), "secure_random_unavailable");

    // A store that keeps something else than what was written.
    HistorySecretAccess lossy = _access;
    // Only write is replaced, and only on this copy. Reads still go to _secrets, which has no
    // record, so provisionNew cannot confirm the key it has just written.
    lossy.write = [](QString, QString) -> QCoro::Task<void> { return []() -> QCoro::Task<void> { co_return; }(); };
    EXPECT_EQ(failureCode(HistoryKeyStore(lossy).provisionNew(scope)), "key_write_unverified");

    // Planted directly in the entries, past the write path. The text is valid JSON without the
    // required keys, and a damaged record must be reported, not taken for an absent one.
    _secrets->entries().insert(HistoryKeyStore::recordName(scope), QStringLiteral("{}"));
    EXPECT_EQ(failureCode(keys.reopenExisting(scope)), "invalid_key_record");
    EXPECT_EQ(failureCode(keys.provisionNew(scope)), "invalid_key_record");
    EXPECT_EQ(_secrets->entries().value(HistoryKeyStore::recordName(scope)), "{}");  // never rewritten
}

TEST_F(HistoryKeyStoreTest, InstallationIsCreatedOnlyWhileNoHistoryExists) {
    HistoryInstallationStore installation(_access);
    auto filesExist = [](bool exist) {
        return std::function<QCoro::Task<bool>()>([exist] {
            // The flag is passed as a parameter because a coroutine copies its parameters into its
            // frame. Captured values live in the closure object, which may be gone when the
            // coroutine resumes.
            return [](bool value) -> QCoro::Task<bool> { co_return value; }(exist);
        });
    };
    EXPECT_EQ(waitForTask(installation.readExisting()), std::nullopt);
    // Files without a stored id mean that the id was lost, so a new one must not be made up, and
    // the write count below confirms that nothing was stored.
    EXPECT_EQ(failureCode(installation.provisionForNewHistory(filesExist(true))), "missing_existing_installation");
    EXPECT_EQ(_secrets->writeCount(), 0);

    const QString id = waitForTask(installation.provisionForNewHistory(filesExist(false)));
    EXPECT_TRUE(QRegularExpression("^[a-f0-9]{8}-[a-f0-9]{4}-4[a-f0-9]{3}-[89ab][a-f0-9]{3}-[a-f0-9]{12}$")
                    .match(id)
                    .hasMatch());
    EXPECT_EQ(_secrets->entries().value("trivalo_history_installation_v1"),
              QStringLiteral("{\"version\":1,\"id\":\"%1\"}").arg(id));
    // Once the id is stored, it is returned even though files now exist. The file check matters
    // only while there is no record.
    EXPECT_EQ(waitForTask(installation.provisionForNewHistory(filesExist(true))), id);
    EXPECT_EQ(_secrets->writeCount(), 1);
}

}  // namespace
}  // namespace trivalo::conversations
