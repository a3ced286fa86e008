/*
 * Runs the stored message queue against fake preferences and checks what it reads, what it writes
 * and in which order. Each test launches coroutines, pumps the fake clock so that they finish, and
 * then looks at their results, at the stored text or at the write count. The operations share one
 * stored text under Repository::storageKey, which some tests fill directly to imitate damaged
 * data. A launched result has to be read after the pump, since until then the operation may still
 * be waiting for its turn.
 */
#include "features/conversations/data/offline_message_queue_repository.h"

#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::testing::launch;
using formatting::Json;
using Repository = SharedPreferencesOfflineMessageQueueRepository;

// Everything but the id, content and status is fixed, so two calls with the same arguments compare
// equal. The whole-message comparisons in the tests rely on this.
OfflineMessage entry(const QString& clientId, const QString& content = QStringLiteral("oi"),
                     OfflineMessageStatus status = OfflineMessageStatus::pending) {
    return OfflineMessage{clientId,
                          QStringLiteral("c1"),
                          QStringLiteral("ana"),
                          content,
                          formatting::Instant::parseIso8601(QStringLiteral("2024-05-01T10:00:00.000Z"))->toLocal(),
                          0,
                          status};
}

class OfflineMessageQueueTest : public ::testing::Test {
protected:
    QList<OfflineMessage> stored() {
        auto all = launch(queue.getAll());
        clock.pump();
        EXPECT_TRUE(all->succeeded());
        // If the read failed, an empty list comes back after the failed expectation, so the
        // callers don't dereference a missing value.
        return all->value.value_or(QList<OfflineMessage>());
    }

    QStringList storedIds() {
        QStringList ids;
        for (const OfflineMessage& message : stored()) ids.append(message.clientId);
        return ids;
    }

    // Writes past the queue, so the text may be malformed. The assertion returns from this helper
    // alone; the calling test goes on.
    void storeText(const QString& text) { ASSERT_TRUE(preferences->setString(Repository::storageKey, text)); }

    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    // Built from preferences, so it must stay declared after it: members are initialised in
    // declaration order.
    Repository queue{preferences};
};

// Operations started together each read and rewrite the whole list; they run in call order, so
// none of them writes over another's change.
TEST_F(OfflineMessageQueueTest, OverlappingOperationsLoseNothing) {
    // There is no pump between the launches, so the eight operations overlap. Pumping in between
    // would let each finish alone and the test would prove nothing.
    auto a = launch(queue.enqueue(entry(QStringLiteral("a"))));
    auto b = launch(queue.enqueue(entry(QStringLiteral("b"))));
    auto seenEarly = launch(queue.getAll());
    auto c = launch(queue.enqueue(entry(QStringLiteral("c"))));
    auto failedB = launch(queue.update(entry(QStringLiteral("b"), QStringLiteral("oi"), OfflineMessageStatus::failed)));
    auto removedA = launch(queue.remove(QStringLiteral("a")));
    auto againA = launch(queue.enqueue(entry(QStringLiteral("a"), QStringLiteral("de novo"))));
    auto holdsC = launch(queue.contains(QStringLiteral("c")));
    clock.pump();

    for (const bool done : {a->succeeded(), b->succeeded(), c->succeeded(), failedB->succeeded(),
                            removedA->succeeded(), againA->succeeded(), holdsC->succeeded()}) {
        EXPECT_TRUE(done);
    }
    ASSERT_TRUE(seenEarly->succeeded());
    // The read was launched third, after a and b but before c, so it sees exactly those two.
    EXPECT_EQ(seenEarly->value->size(), 2);
    EXPECT_EQ(*holdsC->value, true);
    const QList<OfflineMessage> now = stored();
    ASSERT_EQ(now.size(), 3);
    // The list goes [a, b, c], then b is changed in its place, a is removed to leave [b, c], and
    // the new a is appended to give [b, c, a].
    EXPECT_EQ(now[0], entry(QStringLiteral("b"), QStringLiteral("oi"), OfflineMessageStatus::failed));
    EXPECT_EQ(now[1].clientId, QStringLiteral("c"));
    EXPECT_EQ(now[2], entry(QStringLiteral("a"), QStringLiteral("de novo")));
}

TEST_F(OfflineMessageQueueTest, StoredTextsRead) {
    const QString good = QStringLiteral(R"({"clientId":"g","conversationId":"c1","senderId":"ana","content":"oi",)"
                                        R"("createdAt":"2024-05-01T10:00:00.000Z","retryCount":2,"status":"failed"})");
    struct Case {
        const char* name;
        std::optional<QString> text;
        QStringList ids;
    };
    // A text that is not a JSON array reads as an empty queue. Within an array, the elements 1,
    // "x" and the object lacking most fields are skipped one by one, and g survives.
    const Case cases[] = {
        {"absent", std::nullopt, {}},
        {"empty", QString(), {}},
        {"not JSON", QStringLiteral("[{"), {}},
        {"an object", QStringLiteral(R"({"clientId":"g"})"), {}},
        {"bad elements left out", QStringLiteral(R"([1, "x", {"clientId":"bad"}, )") + good + QStringLiteral("]"),
         {QStringLiteral("g")}},
    };
    for (const Case& c : cases) {
        if (c.text) {
            storeText(*c.text);
        } else {
            ASSERT_TRUE(preferences->remove(Repository::storageKey));
        }
        EXPECT_EQ(storedIds(), c.ids) << c.name;
    }
    // The last case left its text in the preferences, so these lines read the entry g again.
    EXPECT_EQ(stored().front().status, OfflineMessageStatus::failed);
    EXPECT_EQ(stored().front().retryCount, 2);

    // An unknown status reads as pending and a missing count as no tries.
    storeText(QStringLiteral(R"([{"clientId":"d","conversationId":"c1","senderId":"ana","content":"oi",)"
                             R"("createdAt":"2024-05-01T10:00:00.000Z","status":"delivered"}])"));
    // Fatal on purpose: front() on an empty list is undefined.
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().front().status, OfflineMessageStatus::pending);
    EXPECT_EQ(stored().front().retryCount, 0);
}

// Writes happen only when something changed, except for remove; a write keeps only the entries
// that could be read.
TEST_F(OfflineMessageQueueTest, WhatEachOperationWrites) {
    // Starts from an unreadable entry, so that the first enqueue shows it being dropped from the
    // rewritten text.
    storeText(QStringLiteral(R"([{"clientId":"bad"}])"));
    launch(queue.enqueue(entry(QStringLiteral("a"))));
    clock.pump();
    const int afterFirst = preferences->writeCount();
    EXPECT_EQ(*preferences->getString(Repository::storageKey),
              QString::fromStdString(Json::array({entry(QStringLiteral("a")).toJson()}).dump()));

    struct Case {
        const char* name;
        // Held as functions, not as tasks, so each operation begins inside the loop, after the
        // previous write count was taken.
        std::function<QCoro::Task<void>()> operation;
        int writes;
    };
    const Case cases[] = {
        {"enqueue of a queued id", [this] { return queue.enqueue(entry(QStringLiteral("a"), QStringLiteral("outro"))); }, 0},
        {"update of an unknown id", [this] { return queue.update(entry(QStringLiteral("z"))); }, 0},
        {"remove of an unknown id", [this] { return queue.remove(QStringLiteral("z")); }, 1},
    };
    int before = afterFirst;
    for (const Case& c : cases) {
        auto done = launch(c.operation());
        clock.pump();
        EXPECT_TRUE(done->succeeded()) << c.name;
        EXPECT_EQ(preferences->writeCount() - before, c.writes) << c.name;
        before = preferences->writeCount();
    }
    // The content is still "oi": enqueueing "outro" under the queued id did not replace it.
    EXPECT_EQ(stored(), QList<OfflineMessage>{entry(QStringLiteral("a"))});
}

TEST_F(OfflineMessageQueueTest, RefusedWriteReachesTheCaller) {
    // One write is refused, so the second enqueue shows that a failure does not block the
    // operations behind it.
    preferences->failNextWrite();
    auto refused = launch(queue.enqueue(entry(QStringLiteral("a"))));
    auto next = launch(queue.enqueue(entry(QStringLiteral("b"))));
    clock.pump();
    ASSERT_TRUE(refused->failed());
    EXPECT_THROW(std::rethrow_exception(refused->error), OfflineQueueWriteError);
    EXPECT_TRUE(next->succeeded());
    // The refused entry is not kept anywhere to be written along with the next one.
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("b")});
}

}  // namespace
}  // namespace trivalo::conversations
