/*
 * Checks how the attachment upload queue keeps unfinished batches as one JSON text under a key
 * built from environment and owner. Tests launch a read or write, pump the fake clock until the
 * work settles, then inspect the outcome and the text held by the preferences. The fixture's queue
 * and its recording preferences share that store, so a test can seed a document beneath the queue
 * or look at what it saved. Overlapping calls are produced by a hook that runs inside a write,
 * before its value lands, and this makes the ordering tests deterministic.
 */
#include "features/conversations/data/attachments/attachment_upload_queue.h"

#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::testing::launch;
using formatting::Json;
using Queue = SharedPreferencesAttachmentUploadQueue;

// Preferences that log every stored text and can run something while a write is in flight, as a
// store that answers later (or a listener woken by the write) would.
class RecordingPreferences final : public platform::Preferences {
public:
    std::optional<platform::PreferenceValue> value(const QString& key) const override { return inner.value(key); }
    bool setValue(const QString& key, const platform::PreferenceValue& value) override {
        // The hook is moved out before it runs, so a write started from inside it does not trigger
        // it again, and the hook may install a successor without destroying the closure being
        // executed.
        if (auto during = std::exchange(duringNextWrite, {})) during();
        // The inner write comes after the hook, so anything the hook manages to store at once
        // lands ahead of this value.
        const bool saved = inner.setValue(key, value);
        if (saved) {
            // Refused writes and values that are not text stay out of the log.
            if (const QString* text = std::get_if<QString>(&value)) stored.append(*text);
        }
        return saved;
    }
    bool remove(const QString& key) override { return inner.remove(key); }
    QStringList keys() const override { return inner.keys(); }

    // Tests reach this directly to seed values, inspect them or arm a failure, bypassing both the
    // hook and the log.
    platform::FakePreferences inner;
    std::function<void()> duringNextWrite;
    QStringList stored;  // every text that reached the store, in order
};

// Everything but the status derives from the id, so two calls with the same arguments give equal
// batches and a test can rebuild its expected value instead of keeping it. For "a" the item is
// "a-item" and the client id "client-a".
AttachmentUploadBatch batch(const QString& id, AttachmentBatchStatus status = AttachmentBatchStatus::pending) {
    AttachmentUploadItem item;
    item.id = id + QStringLiteral("-item");
    item.file = {QStringLiteral("/home/ana/foto.jpg"), QStringLiteral("foto.jpg"), QStringLiteral("image/jpeg"),
                 AttachmentKind::image, 1024, false, std::nullopt};
    AttachmentUploadBatch value;
    value.id = id;
    value.conversationId = QStringLiteral("c1");
    value.clientId = QStringLiteral("client-") + id;
    value.items = {item};
    value.status = status;
    return value;
}

QStringList idsOf(const QList<AttachmentUploadBatch>& batches) {
    QStringList ids;
    for (const AttachmentUploadBatch& value : batches) ids.append(value.id);
    return ids;
}

// Expected texts are compared character by character with what the queue saved, so this envelope
// must match the queue's own. It does not filter by status: pass only unfinished batches when
// describing the result of a write.
QString document(const QList<AttachmentUploadBatch>& batches) {
    Json list = Json::array();
    for (const AttachmentUploadBatch& value : batches) list.push_back(value.toJson());
    return QString::fromStdString(Json{{"version", 1}, {"batches", list}}.dump());
}

class AttachmentUploadQueueTest : public ::testing::Test {
protected:
    // The launched read is finished only after the pump. If it fails, the expectation is recorded
    // and a default state is returned, so the calling test carries on.
    AttachmentUploadQueueState read(Queue& from) {
        auto outcome = launch(from.read());
        clock.pump();
        EXPECT_TRUE(outcome->succeeded());
        return outcome->value.value_or(AttachmentUploadQueueState{});
    }
    AttachmentUploadQueueState read() { return read(queue); }

    // Writes beneath the recorder, so seeding neither consumes an armed hook nor shows up in the
    // stored list.
    void store(const platform::PreferenceValue& value) { ASSERT_TRUE(preferences->inner.setValue(queue.storageKey(), value)); }

    async::FakeClock clock;
    std::shared_ptr<RecordingPreferences> preferences = std::make_shared<RecordingPreferences>();
    // Must stay declared after the preferences, because members are initialised in declaration
    // order and this one is built from them.
    Queue queue{preferences, QStringLiteral("prod-eu"), QStringLiteral("user-1")};
};

TEST_F(AttachmentUploadQueueTest, KeyIsPerEnvironmentAndEncodedOwner) {
    struct Case {
        QString environment;
        QString owner;
        QString key;
    };
    // Encoding the owner keeps its own colons apart from the separators: "a:b/c" becomes
    // "a%3Ab%2Fc". Non-ASCII letters are encoded per UTF-8 byte, so "ã" gives %C3%A3, while ~ ( )
    // ! * ' stay as they are.
    const std::vector<Case> cases = {
        {QStringLiteral("prod-eu"), QStringLiteral("user-1"), QStringLiteral("attachment_upload_batches_v2:prod-eu:user-1")},
        {QStringLiteral("dev"), QStringLiteral("a:b/c"), QStringLiteral("attachment_upload_batches_v2:dev:a%3Ab%2Fc")},
        {QStringLiteral("dev"), QStringLiteral("ana maria?x=1&y"),
         QStringLiteral("attachment_upload_batches_v2:dev:ana%20maria%3Fx%3D1%26y")},
        {QStringLiteral("dev"), QStringLiteral("joão~(1)!*'"), QStringLiteral("attachment_upload_batches_v2:dev:jo%C3%A3o~(1)!*'")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Queue(preferences, c.environment, c.owner).storageKey(), c.key) << c.owner.toStdString();
    }
    // An owner made only of whitespace counts as missing, just like an empty environment.
    for (const auto& [environment, owner] : {std::pair{QString(), QStringLiteral("user-1")},
                                             std::pair{QStringLiteral("dev"), QStringLiteral(" \t")}}) {
        try {
            const Queue rejected(preferences, environment, owner);
            ADD_FAILURE() << "accepted " << owner.toStdString();
        } catch (const formatting::ArgumentError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("An attachment queue requires an environment and an owner."));
        }
    }
}

TEST_F(AttachmentUploadQueueTest, UnreadableDocumentsReadAsEmptyAndAskForARewrite) {
    struct Case {
        const char* name;
        platform::PreferenceValue stored;
        bool rewrite;
    };
    // A rewrite is requested for text that cannot be used, but not for a value of another type or
    // for a valid empty queue. The version must be the integer 1: both "1" as text and 1.0 are
    // rejected.
    const std::vector<Case> cases = {
        {"not JSON", QStringLiteral("{\"version\":1,"), true},
        {"empty text", QString(), true},
        {"an array", QStringLiteral("[]"), true},
        {"version 2", QStringLiteral("{\"version\":2,\"batches\":[]}"), true},
        {"version as text", QStringLiteral("{\"version\":\"1\",\"batches\":[]}"), true},
        {"version with fraction", QStringLiteral("{\"version\":1.0,\"batches\":[]}"), true},
        {"batches an object", QStringLiteral("{\"version\":1,\"batches\":{}}"), true},
        {"nested beyond reason", QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']')), true},
        {"not a text at all", platform::PreferenceValue(std::int64_t(3)), false},
        {"an empty queue", QStringLiteral("{\"version\":1,\"batches\":[]}"), false},
    };
    for (const Case& c : cases) {
        store(c.stored);
        const AttachmentUploadQueueState state = read();
        EXPECT_TRUE(state.batches.isEmpty()) << c.name;
        EXPECT_EQ(state.rewrite, c.rewrite) << c.name;
    }
    // With no stored value at all, the result must equal a default state.
    ASSERT_TRUE(preferences->inner.remove(queue.storageKey()));
    EXPECT_EQ(read(), AttachmentUploadQueueState{});
}

TEST_F(AttachmentUploadQueueTest, ReadingKeepsTheGoodBatchesInOrderAndAsksForARewrite) {
    using S = AttachmentBatchStatus;
    // A batch without items is invalid, although its other fields are intact.
    Json broken = batch(QStringLiteral("broken")).toJson();
    broken["items"] = Json::array();
    // Of seven entries, three survive: the broken batch, the plain string, and the completed and
    // cancelled batches are dropped without disturbing the order of a, b and c.
    Json list = Json::array({batch(QStringLiteral("a"), S::uploading).toJson(), broken, "not a batch",
                             batch(QStringLiteral("done"), S::completed).toJson(),
                             batch(QStringLiteral("b"), S::failed).toJson(),
                             batch(QStringLiteral("gone"), S::cancelled).toJson(),
                             batch(QStringLiteral("c"), S::creatingMessage).toJson()});
    store(QString::fromStdString(Json{{"version", 1}, {"batches", list}}.dump()));
    const AttachmentUploadQueueState state = read();
    EXPECT_EQ(idsOf(state.batches), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The whole batch is compared, which shows that an interrupted upload keeps its uploading
    // status when read.
    EXPECT_EQ(state.batches[0], batch(QStringLiteral("a"), S::uploading));
    EXPECT_TRUE(state.rewrite);

    // Nothing is dropped from this document, so no rewrite is due.
    store(document({batch(QStringLiteral("a")), batch(QStringLiteral("b"), S::failed)}));
    EXPECT_FALSE(read().rewrite);
}

TEST_F(AttachmentUploadQueueTest, WriteStoresOnlyUnfinishedBatchesAsOneText) {
    using S = AttachmentBatchStatus;
    // The state is passed with its rewrite flag set; the flag is not part of the stored text, and
    // the read below returns it as false.
    auto written = launch(queue.write({{batch(QStringLiteral("a")), batch(QStringLiteral("done"), S::completed),
                                        batch(QStringLiteral("gone"), S::cancelled), batch(QStringLiteral("b"), S::failed)},
                                       true}));
    clock.pump();
    ASSERT_TRUE(written->succeeded());
    EXPECT_EQ(preferences->inner.getString(queue.storageKey()),
              document({batch(QStringLiteral("a")), batch(QStringLiteral("b"), S::failed)}));
    EXPECT_EQ(read(), (AttachmentUploadQueueState{{batch(QStringLiteral("a")), batch(QStringLiteral("b"), S::failed)}, false}));
}

// A write issued while another of the same key is still in flight lands after it, whichever queue
// object it comes from; otherwise the older document would overwrite the newer one.
TEST_F(AttachmentUploadQueueTest, WritesOfOneKeyReachTheStoreInCallOrder) {
    // A separate object with the same key, so the ordering cannot depend on state held by one
    // queue instance.
    Queue sameUser{preferences, QStringLiteral("prod-eu"), QStringLiteral("user-1")};
    Queue otherUser{preferences, QStringLiteral("prod-eu"), QStringLiteral("user-2")};
    std::shared_ptr<auth::testing::Outcome<void>> second, third, other;
    // Runs while the write of "a" is in flight: "b" and "c" have to queue behind it, in that
    // order.
    preferences->duringNextWrite = [&] {
        second = launch(sameUser.write({{batch(QStringLiteral("b"))}, false}));
        third = launch(queue.write({{batch(QStringLiteral("c"))}, false}));
        // Another key has nothing to wait for.
        other = launch(otherUser.write({{batch(QStringLiteral("x"))}, false}));
    };
    auto first = launch(queue.write({{batch(QStringLiteral("a"))}, false}));
    clock.pump();
    ASSERT_TRUE(first->succeeded() && second->succeeded() && third->succeeded() && other->succeeded());
    // "x" comes first because it is stored from within the hook, before the write of "a" reaches
    // the inner store.
    EXPECT_EQ(preferences->stored, (QStringList{document({batch(QStringLiteral("x"))}), document({batch(QStringLiteral("a"))}),
                                                document({batch(QStringLiteral("b"))}), document({batch(QStringLiteral("c"))})}));
    EXPECT_EQ(preferences->inner.getString(queue.storageKey()), document({batch(QStringLiteral("c"))}));
}

TEST_F(AttachmentUploadQueueTest, RefusedWriteFailsItsCallerOnlyAndTheNextStillLands) {
    std::shared_ptr<auth::testing::Outcome<void>> second;
    // The failure hits the first value to reach the inner store. That is "a" only because "b",
    // launched from the hook, waits its turn; without the wait "b" would be refused instead.
    preferences->inner.failNextWrite();
    preferences->duringNextWrite = [&] { second = launch(queue.write({{batch(QStringLiteral("b"))}, false})); };
    auto first = launch(queue.write({{batch(QStringLiteral("a"))}, false}));
    clock.pump();
    ASSERT_TRUE(first->failed());
    EXPECT_EQ(first->errorMessage(), QStringLiteral("Failed to save the attachment queue."));
    ASSERT_TRUE(second->succeeded());
    EXPECT_EQ(idsOf(read().batches), QStringList{QStringLiteral("b")});

    // Nothing is left pending after a refusal: the next write goes straight through.
    preferences->inner.failNextWrite();
    auto refused = launch(queue.write({{batch(QStringLiteral("c"))}, false}));
    // Issued before the clock is pumped; the armed failure is used up by "c", so "d" is saved.
    auto after = launch(queue.write({{batch(QStringLiteral("d"))}, false}));
    clock.pump();
    EXPECT_TRUE(refused->failed());
    EXPECT_TRUE(after->succeeded());
    EXPECT_EQ(idsOf(read().batches), QStringList{QStringLiteral("d")});
}

TEST_F(AttachmentUploadQueueTest, ReadWaitsForTheWritesIssuedBeforeIt) {
    std::shared_ptr<auth::testing::Outcome<AttachmentUploadQueueState>> duringFirst, afterRefused;
    std::shared_ptr<auth::testing::Outcome<void>> refused;
    preferences->duringNextWrite = [&] {
        duringFirst = launch(queue.read());
        // Installed from inside the running hook, so it fires on the following write, that of "b".
        preferences->duringNextWrite = [&] {
            // Armed only once "b" is being written. Arming it in the outer hook would refuse "a",
            // which has not reached the inner store at that point.
            preferences->inner.failNextWrite();
            afterRefused = launch(queue.read());
        };
        refused = launch(queue.write({{batch(QStringLiteral("b"))}, false}));
    };
    // Seeds a recognisable older document: a read that did not wait for "a" would return "old".
    store(document({batch(QStringLiteral("old"))}));
    auto first = launch(queue.write({{batch(QStringLiteral("a"))}, false}));
    clock.pump();
    ASSERT_TRUE(first->succeeded());
    ASSERT_TRUE(duringFirst->succeeded());
    EXPECT_EQ(idsOf(duringFirst->value->batches), QStringList{QStringLiteral("a")});
    // A read never fails, not even after the refused write it waited for.
    EXPECT_TRUE(refused->failed());
    ASSERT_TRUE(afterRefused->succeeded());
    // The refused "b" left the store untouched, so the last successful write is what the read
    // finds.
    EXPECT_EQ(idsOf(afterRefused->value->batches), QStringList{QStringLiteral("a")});
}

}  // namespace
}  // namespace trivalo::conversations
