/*
 * Runs LocalHistorySession against a real HistoryWorker whose file lies in a temporary directory.
 * A session sends each operation to the worker and hands back a task, which waitForTask drives to
 * its result or failureCode reduces to a code. Sessions of one test share the fixture's worker and
 * read its two flags, so a test can end the sign-in or forbid imports while work is under way. The
 * worker's lastRequestId tells a request that was refused before sending from one whose answer was
 * refused. The inbox rule at the end is tested on plain records, without a worker.
 */
#include "features/conversations/data/local_history/local_history_session.h"

#include "local_history_test_support.h"

#include "features/conversations/data/history_model_codec.h"
#include "trivalo_local_history/local_history_store.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace trivalo::conversations {
namespace {

using testing::failureCode;
using trivalo::testing::waitForTask;

// Gives 32 values from 0 to 255, starting 5, 36, 67 and wrapping at i = 9, where 284 becomes 28.
// The result is the same on each call, which storeMessages needs to reopen the file that the
// worker created.
std::vector<int> testKey() {
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back((i * 31 + 5) % 256);
    return key;
}

// The session callbacks capture this fixture and read its flags at call time, so a flag changed
// after session() still takes effect. Sessions must not outlive the fixture.
class LocalHistorySessionTest : public ::testing::Test {
protected:
    void SetUp() override { startWorker(); }

    void startWorker() {
        // The outcome of opening arrives through the callback, so the event loop has to run until
        // `ready` is set; `code` means something only after that. When SetUp calls this, a fatal
        // assertion here keeps the test body from running.
        bool ready = false;
        std::optional<QString> code;
        _worker = history::HistoryWorker::open(testKey(), owner(), _dir.filePath("history.db"),
                                               [&](std::optional<QString> failure) {
                                                   code = failure;
                                                   ready = true;
                                               });
        ASSERT_TRUE(testing::waitUntil([&] { return ready; }));
        ASSERT_EQ(code, std::nullopt);
    }

    // The same environment, user and device go into the HistoryKeyScope in session(), but in
    // another order. Keep the two in step when changing either.
    history::OwnerScope owner() const { return history::OwnerScope(kEnvironment, "user-1", kDevice); }

    std::unique_ptr<LocalHistorySession> session(bool retained = false, HistoryRecordDecoders decoders = {}) {
        auto isCurrent = [this] { return _current; };
        // An empty function makes the session a retained one: it may read but not import. A live
        // session asks _mayImport instead.
        std::function<bool()> canImport;
        if (!retained) canImport = [this] { return _mayImport; };
        return std::make_unique<LocalHistorySession>(
            _worker, LocalHistoryAccess(HistoryKeyScope(kDevice, kEnvironment, "user-1"), 1), isCurrent, canImport,
            ProjectionImportEncoder{}, std::move(decoders));
    }

    // Lands the messages m0 … m{count-1} of conversation "c1" straight through the store (the worker
    // is stopped meanwhile: one store owns the file at a time). Their envelopes are not the codec's:
    // the tests that read them decode with their own decoders.
    void storeMessages(int count) {
        // Closing any session also stops the shared worker, which frees the file for the store
        // below.
        waitForTask(session()->close());
        {
            // The block destroys the store before startWorker opens the same file again.
            const history::VersionedPayload payload(history::Json{{"kind", "test"}});
            const QString epoch = QStringLiteral("0123abcd-ef01-2345-6789-abcdef012345");
            auto store = history::LocalHistoryStore::open(_dir.filePath("history.db"), testKey(), owner());
            // The plan comes before the import because the import's page refers to it by id.
            // Epoch, conversation and the number 5 are repeated there and must match.
            store->beginReconciliation("plan-1", "history-sync-v2", std::nullopt,
                                       history::HistoryFeedCheckpoint(epoch, 10, "feed"), false, std::nullopt,
                                       {{"c1", 5}}, 10);
            std::vector<history::MessageRecord> messages;
            for (int i = 0; i < count; ++i) {
                // Times rise with the index: m0 has 1000, m1 has 1001, m2 has 1002. The paging
                // test relies on this for its newest-first order.
                messages.emplace_back(QStringLiteral("m%1").arg(i), "c1", "user-2", 5, 1000 + i, payload, false, false);
            }
            store->importProjection(history::ProjectionImport(
                "import-1", owner(), epoch, 5, 10, history::ReconciliationPage("plan-1", 0, std::nullopt, false), true,
                std::nullopt, "c1", "history-sync-v2", std::nullopt, std::nullopt,
                history::ConversationVisibility("c1", 5, true, false, std::nullopt, payload),
                history::ConversationRecord("c1", 5, 1000, payload, false), std::move(messages)));
            store->close();
        }
        startWorker();
    }

    const QString kEnvironment = QString(64, u'e');
    const QString kDevice = QStringLiteral("0b7c1e3a-5d2f-4c1a-9e8b-7f6a5d4c3b2a");
    // Declared before _worker, so it is destroyed after the fixture has let go of the worker, and
    // the files are removed last.
    QTemporaryDir _dir;
    std::shared_ptr<history::HistoryWorker> _worker;
    bool _current = true;
    bool _mayImport = true;
};

TEST_F(LocalHistorySessionTest, EveryReadOfAnEmptyHistoryDecodesItsReply) {
    auto history = session();
    // With nothing stored, lists come back empty and single values come back as nullopt; neither
    // counts as a failure.
    EXPECT_TRUE(waitForTask(history->conversations(30, std::nullopt)).items.empty());
    EXPECT_TRUE(waitForTask(history->messages("c1", 30, std::nullopt)).items.empty());
    EXPECT_EQ(waitForTask(history->conversationAvailable("c1")), std::nullopt);
    EXPECT_TRUE(waitForTask(history->outgoing()).empty());
    EXPECT_TRUE(waitForTask(history->readStars()).empty());
    EXPECT_EQ(waitForTask(history->serverEpoch()), std::nullopt);
    EXPECT_EQ(waitForTask(history->feedCheckpoint()), std::nullopt);
    EXPECT_EQ(waitForTask(history->reconciliationPlan()), std::nullopt);
    EXPECT_EQ(waitForTask(history->cursorForProjection("c1", "history-sync-v2")), std::nullopt);

    // One write gives a reply with content to decode, and the exact map comparison shows that no
    // other draft exists.
    waitForTask(history->writeConversationDraft("c1", "rascunho"));
    EXPECT_EQ(waitForTask(history->readConversationDrafts()), (std::map<QString, QString>{{"c1", "rascunho"}}));
    EXPECT_EQ(history->userId(), "user-1");
}

// A chat's page is decoded on the worker thread as the store reads it. A record the decoder refuses
// fails the whole read with the decoder's own error, and a sign-in that ended while the page was
// read wins over that error, as it did when the page was decoded after the answer.
TEST_F(LocalHistorySessionTest, AChatsPageIsDecodedOnTheWorkerThreadWithTheSessionCheckFirst) {
    // Must run before session(), since it replaces _worker and a session made earlier would hold
    // the closed one.
    storeMessages(3);
    // The fields are atomic because the decoder touches them on the worker thread while the test
    // reads and sets them on its own.
    struct Decoding {
        std::atomic<int> onThisThread{0};
        std::atomic<int> elsewhere{0};
        std::atomic<bool> refuse{false};
    };
    // Shared ownership keeps the counters alive for as long as a copy of the decoder exists.
    auto decoding = std::make_shared<Decoding>();
    HistoryRecordDecoders decoders;
    // `window` is evaluated when the lambda is created, on the test's thread; the call inside the
    // body gives the thread that is decoding.
    decoders.message = [decoding, window = QThread::currentThread()](const history::MessageRecord& record) {
        ++(QThread::currentThread() == window ? decoding->onThisThread : decoding->elsewhere);
        if (decoding->refuse) throw HistoryModelCodecException(QStringLiteral("noncanonical_model"));
        ChatMessage::Fields f;
        f.id = record.id();
        f.conversationId = record.conversationId();
        f.senderId = record.senderId();
        return ChatMessage(f);
    };
    auto history = session(false, decoders);

    // A limit of 2 over three messages gives m2 and m1 with a token. Passing the token back gives
    // m0 and no further token.
    const LocalHistoryPage<ChatMessage> first = waitForTask(history->messages("c1", 2, std::nullopt));
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[0].id(), "m2");  // newest first
    EXPECT_EQ(first.items[1].id(), "m1");
    ASSERT_TRUE(first.nextPageToken);
    const LocalHistoryPage<ChatMessage> rest = waitForTask(history->messages("c1", 2, first.nextPageToken));
    ASSERT_EQ(rest.items.size(), 1u);
    EXPECT_EQ(rest.items[0].id(), "m0");
    EXPECT_FALSE(rest.nextPageToken);
    // Two decodes for the first page and one for the second. The count would be higher if a record
    // were decoded merely to learn that another page follows.
    EXPECT_EQ(decoding->elsewhere.load(), 3);
    EXPECT_EQ(decoding->onThisThread.load(), 0);

    decoding->refuse = true;
    EXPECT_THROW(waitForTask(history->messages("c1", 2, std::nullopt)), HistoryModelCodecException);
    // The read starts while _current is still true and the decoder still refuses, so both failures
    // apply when the answer is handled.
    auto reading = history->messages("c1", 2, std::nullopt);
    _current = false;
    EXPECT_EQ(failureCode(std::move(reading)), "session_changed");
}

TEST_F(LocalHistorySessionTest, AnAnswerThatArrivesAfterTheSignInChangedIsDropped) {
    auto history = session();
    // The task starts running at the call, so the request is already sent when _current changes on
    // the next line.
    auto write = history->writeConversationDraft("c1", "texto");
    _current = false;
    EXPECT_EQ(failureCode(std::move(write)), "session_changed");
    EXPECT_EQ(_worker->lastRequestId(), 1);  // it was sent; only its answer was refused
    // Now the check fails before anything is sent, and the request id stays at 1.
    EXPECT_EQ(failureCode(history->readStars()), "session_changed");
    EXPECT_EQ(_worker->lastRequestId(), 1);

    _current = true;  // the store kept the write: the check guards the answer, not the store
    // The same session works again once _current is true, so a failed check does not close it.
    EXPECT_EQ(waitForTask(history->readConversationDrafts()).count("c1"), 1u);
}

TEST_F(LocalHistorySessionTest, ARetainedSessionReadsButNeverImports) {
    auto retained = session(true);
    const history::HistoryFeedCheckpoint next("0123abcd-ef01-2345-6789-abcdef012345", 1, "cursor-1");
    // Four import-side operations follow. Each is refused before its arguments matter, which is
    // why an empty projection is enough for importProjection.
    EXPECT_EQ(failureCode(retained->portableSnapshot(_dir.filePath("copy"), "secret", false)), "session_changed");
    EXPECT_EQ(failureCode(retained->beginReconciliation("plan-1", std::nullopt, next, false, std::nullopt, {})),
              "session_changed");
    EXPECT_EQ(failureCode(retained->completeReconciliation("plan-1")), "session_changed");
    EXPECT_EQ(failureCode(retained->importProjection(HistorySyncProjection{}, std::nullopt,
                                                     history::ReconciliationPage("plan-1", 1, std::nullopt, false),
                                                     "history-sync-v2")),
              "session_changed");
    EXPECT_EQ(_worker->lastRequestId(), 0);  // nothing reached the worker
    // Reading needs no import permission.
    EXPECT_TRUE(waitForTask(retained->readStars()).empty());

    auto live = session();
    // The permission is asked at each call: the same session is refused, then let through. The
    // second code comes from the store's side, because no plan was begun.
    _mayImport = false;
    EXPECT_EQ(failureCode(live->completeReconciliation("plan-1")), "session_changed");
    _mayImport = true;
    EXPECT_EQ(failureCode(live->completeReconciliation("plan-1")), "reconciliation_missing");
}

TEST_F(LocalHistorySessionTest, APlanThatCannotCompleteIsSkippedOrAbandonedThroughTheWorker) {
    auto history = session();
    const history::HistoryFeedCheckpoint next("0123abcd-ef01-2345-6789-abcdef012345", 4, "cursor-4");
    const auto plan = waitForTask(history->beginReconciliation("plan-1", std::nullopt, next, false, std::nullopt,
                                                               {{"c1", 4}, {"c2", 4}}));
    // Skipping takes c1 out of the plan's remaining work, so c2 is next and a second skip of c1
    // finds nothing.
    waitForTask(history->skipReconciliationConversation("c1", plan.planId));
    EXPECT_EQ(waitForTask(history->nextReconciliationWork(plan.planId))->conversationId, "c2");
    EXPECT_EQ(failureCode(history->skipReconciliationConversation("c1", plan.planId)), "reconciliation_work_missing");

    // A retained session may not abandon a plan either. The plan survives this attempt and is
    // abandoned by the live session on the next line.
    EXPECT_EQ(failureCode(session(true)->abandonReconciliation(plan.planId)), "session_changed");
    waitForTask(history->abandonReconciliation(plan.planId));
    EXPECT_EQ(waitForTask(history->reconciliationPlan()), std::nullopt);
    // The plan carried an epoch in its checkpoint, but abandoning it leaves no server epoch
    // behind.
    EXPECT_EQ(waitForTask(history->serverEpoch()), std::nullopt);
}

TEST_F(LocalHistorySessionTest, CloseIsSentOnceAndEndsEveryLaterOperation) {
    auto history = session();
    // Both calls are made before either is awaited. The second sends nothing of its own, yet its
    // task must finish too.
    auto first = history->close();
    auto second = history->close();
    // The session counts as closed from the call on, not from the worker's answer, so the read
    // below is refused without a request.
    EXPECT_TRUE(history->isClosed());
    EXPECT_EQ(failureCode(history->readStars()), "session_changed");
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    EXPECT_EQ(_worker->lastRequestId(), 1);
    // Closing the session ends the worker as well; storeMessages depends on this.
    EXPECT_FALSE(_worker->isReady());
}

TEST_F(LocalHistorySessionTest, AWorkerThatDiesFailsTheSessionsWaitingOperations) {
    auto history = session();
    // Stopping the thread does not close the session, hence worker_unavailable instead of
    // session_changed. Two operations are left open together to show that each gets its own
    // failure.
    _worker->stopThread();
    auto stars = history->readStars();
    auto drafts = history->readConversationDrafts();
    EXPECT_EQ(failureCode(std::move(stars)), "worker_unavailable");
    EXPECT_EQ(failureCode(std::move(drafts)), "worker_unavailable");
    EXPECT_EQ(failureCode(history->serverEpoch()), "worker_unavailable");
}

TEST(LocalHistoryInboxTest, TheStoredVisibilityFlagWinsOverTheConversationsShape) {
    using Json = nlohmann::ordered_json;
    // Three states matter: true and false write the flag, while nullopt leaves the key out
    // altogether.
    auto visibility = [](std::optional<bool> eligible) {
        Json object = {{"revision", 1},        {"removedAt", nullptr},     {"archivedAt", nullptr},
                       {"pinnedAt", nullptr},  {"mutedAt", nullptr},       {"muteExpiresAt", nullptr},
                       {"clearedThrough", nullptr}};
        if (eligible) object["inboxEligible"] = *eligible;
        return history::VersionedPayload(Json{{"visibility", object}});
    };
    struct Case {
        const char* name;
        std::optional<history::VersionedPayload> payload;
        std::optional<bool> localMessages;
        bool group;
        bool lastMessage;
        bool eligible;
    };
    // A stored flag decides alone, even against a group with messages. Without one, a group, a
    // last message or local messages known to be present make the conversation eligible; a direct
    // conversation with none of them is not. An absent localMessages value does not count as true.
    const std::vector<Case> cases = {
        {"bare direct", std::nullopt, false, false, false, false},
        {"bare group", std::nullopt, false, true, false, true},
        {"direct with a last message", std::nullopt, std::nullopt, false, true, true},
        {"direct with local messages", std::nullopt, true, false, false, true},
        {"flag false beats a last message", visibility(false), true, true, true, false},
        {"flag true on a bare direct", visibility(true), false, false, false, true},
        {"no flag falls back", visibility(std::nullopt), false, false, false, false},
        {"payload without visibility falls back", history::VersionedPayload(Json{{"other", 1}}), false, true, false,
         true},
    };
    for (const Case& c : cases) {
        const history::ConversationRecord record("c1", 1, 1, history::VersionedPayload(Json{{"model", 1}}), false,
                                                 c.localMessages, c.payload);
        EXPECT_EQ(localHistoryInboxEligible(record, c.group, c.lastMessage), c.eligible) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations
