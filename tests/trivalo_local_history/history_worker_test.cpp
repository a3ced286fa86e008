/*
 * Drives a HistoryWorker on its real thread against a database in a temporary directory. Requests
 * go out from the test thread, and their replies are collected in shared Answer objects while
 * waitUntil runs the Qt event loop. The fixture's open must come first, since it supplies the
 * worker and records how opening went; send leaves a request pending, and call waits for its
 * reply. The tests cover order and ids, error codes, replies shaped on the worker thread, password
 * wiping, and the ways a worker can end.
 */
#include "trivalo_local_history/history_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <optional>
#include <vector>

namespace trivalo::history {
namespace {

std::vector<int> testKey() {
    std::vector<int> key;
    // Gives 32 fixed values in the byte range 0 to 255; for example i = 7 gives 270 % 256 = 14.
    for (int i = 0; i < 32; ++i) key.push_back((i * 37 + 11) % 256);
    return key;
}

OwnerScope testOwner() { return OwnerScope("dev-env", "user-1", "device-1"); }

// Runs the event loop until `done` holds. The worker is a real thread, so this waits for its
// posts; the bound only turns a lost reply into a failure instead of a hang.
bool waitUntil(const std::function<bool()>& done) {
    // processEvents below blocks until some event arrives. The 20 ms timer supplies one, so the
    // condition and the deadline are looked at again even when the worker posts nothing.
    QTimer wake;
    wake.start(20);
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Asks once more, so a reply handled in the last pass before the deadline still counts as
    // success.
    return done();
}

struct Answer {
    std::optional<HistoryOutcome> outcome;
    bool arrived() const { return outcome.has_value(); }
    // Gives a null string both while the reply is pending and after a success, so a test that
    // expects success has to look at arrived() or at the outcome itself.
    QString code() const { return outcome && !outcome->ok ? outcome->errorCode : QString(); }
};

class HistoryWorkerTest : public ::testing::Test {
protected:
    std::shared_ptr<HistoryWorker> open(std::vector<int> key = testKey()) {
        // The outer optional tells whether the open has answered, the inner one holds its error
        // code, and an empty inner one means success. The callback shares ownership, so a reply
        // that comes after the wait gave up still has somewhere to write.
        auto ready = std::make_shared<std::optional<std::optional<QString>>>();
        auto worker = HistoryWorker::open(key, testOwner(), _dir.filePath("history.db"),
                                          [ready](std::optional<QString> code) { *ready = code; });
        EXPECT_TRUE(waitUntil([&] { return ready->has_value(); }));
        // A timeout leaves a code here instead of nullopt, so it cannot be mistaken for a
        // successful open.
        _openCode = ready->value_or(QStringLiteral("never answered"));
        return worker;
    }

    // Returns without waiting. The callback holds the Answer too, so a late reply stays valid even
    // if the test has let go of its own pointer.
    std::shared_ptr<Answer> send(HistoryWorker& worker, const QString& command, HistoryArguments arguments = {}) {
        auto answer = std::make_shared<Answer>();
        worker.request(command, std::move(arguments), [answer](HistoryOutcome outcome) { answer->outcome = outcome; });
        return answer;
    }

    HistoryOutcome call(HistoryWorker& worker, const QString& command, HistoryArguments arguments = {}) {
        auto answer = send(worker, command, std::move(arguments));
        EXPECT_TRUE(waitUntil([&] { return answer->arrived(); }));
        return answer->outcome.value_or(HistoryOutcome::failure("never answered"));
    }

    // Each test gets its own fixture and so an empty directory. The worker is a local variable of
    // the test body and is released before this member removes the directory.
    QTemporaryDir _dir;
    std::optional<QString> _openCode;
};

TEST_F(HistoryWorkerTest, ServesCommandsInOrderAndMatchesRepliesById) {
    auto worker = open();
    ASSERT_EQ(_openCode, std::nullopt);
    // Opening uses up no request id. Ids are given out on sending, so the two requests below bring
    // the counter to 2 before either reply is waited for.
    EXPECT_EQ(worker->lastRequestId(), 0);

    auto write = send(*worker, "write-conversation-draft", {QString("c1"), QString("hello")});
    auto read = send(*worker, "read-conversation-drafts");
    EXPECT_EQ(worker->lastRequestId(), 2);
    // Waits for the second reply only. The write's outcome is then read without a check of its
    // own, which relies on the worker answering in the order of sending.
    ASSERT_TRUE(waitUntil([&] { return read->arrived(); }));
    ASSERT_TRUE(write->outcome->ok);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(write->outcome->value));
    ASSERT_TRUE(read->outcome->ok);
    // The extra parentheses keep the commas in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((std::get<std::map<QString, QString>>(read->outcome->value)), (std::map<QString, QString>{{"c1", "hello"}}));

    // Having no epoch in a new database is a success with an empty value, not an error.
    auto none = call(*worker, "server-epoch");
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.value));
}

TEST_F(HistoryWorkerTest, FailuresAnswerWithTheirCodeAndTheWorkerKeepsServing) {
    auto worker = open();
    struct Case {
        const char* command;
        HistoryArguments arguments;
        const char* code;
    };
    // A limit of the right type but out of range gets its own code, while a string in the place of
    // the limit ends as storage_failure. All cases run on one worker, so each also shows that the
    // failure before it did no lasting harm.
    const std::vector<Case> cases = {
        {"no-such-command", {}, "unsupported_operation"},
        {"conversations", {std::int64_t(0), std::monostate{}, false}, "invalid_limit"},
        {"conversations", {QString("not a limit")}, "storage_failure"},
        {"write-portable", {QString("/tmp/x"), QString("secret")}, "archive_password"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(*worker, c.command, c.arguments).errorCode, QString(c.code)) << c.command;
    }
    EXPECT_TRUE(call(*worker, "read-stars").ok);
}

// A shaped reply is made on the worker thread from the command's own value and arrives instead of
// it; the shaper's exception travels back as thrown; a failed command never reaches the shaper.
TEST_F(HistoryWorkerTest, AShapedReplyIsMadeOnTheWorkerThreadFromTheCommandsValue) {
    auto worker = open();
    ASSERT_TRUE(call(*worker, "write-conversation-draft", {QString("c1"), QString("hello")}).ok);
    // Written on the worker thread and read by the test only after the reply has arrived, so the
    // two threads do not use it at the same time.
    struct Shaping {
        QThread* thread = nullptr;
        int runs = 0;
    };
    auto shaping = std::make_shared<Shaping>();
    const auto shaped = [&](const QString& command, HistoryArguments arguments, bool throws) {
        auto answer = std::make_shared<Answer>();
        worker->request(
            command, std::move(arguments), [answer](HistoryOutcome outcome) { answer->outcome = std::move(outcome); },
            [shaping, throws](HistoryValue value) -> std::any {
                shaping->thread = QThread::currentThread();
                ++shaping->runs;
                if (throws) throw std::length_error("shaped badly");
                return std::get<std::map<QString, QString>>(value).at("c1").size();
            });
        EXPECT_TRUE(waitUntil([&] { return answer->arrived(); }));
        return answer->outcome.value_or(HistoryOutcome::failure("never answered"));
    };

    const HistoryOutcome drafts = shaped("read-conversation-drafts", {}, false);
    ASSERT_TRUE(drafts.ok);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(drafts.value));
    ASSERT_TRUE(drafts.shaped.has_value());
    // any_cast needs the exact type that was stored. QString::size() returns qsizetype, and
    // "hello" has 5 characters.
    EXPECT_EQ(std::any_cast<qsizetype>(drafts.shaped), 5);
    EXPECT_FALSE(drafts.shapingFailure);
    EXPECT_NE(shaping->thread, nullptr);
    EXPECT_NE(shaping->thread, QThread::currentThread());

    const HistoryOutcome failed = shaped("read-conversation-drafts", {}, true);
    // The command itself succeeded, so ok stays true; the shaper's exception is carried
    // separately.
    EXPECT_TRUE(failed.ok);
    ASSERT_TRUE(failed.shapingFailure);
    EXPECT_THROW(std::rethrow_exception(failed.shapingFailure), std::length_error);

    const HistoryOutcome refused = shaped("conversations", {std::int64_t(0), std::monostate{}, false}, false);
    EXPECT_EQ(refused.errorCode, QStringLiteral("invalid_limit"));
    EXPECT_FALSE(refused.shaped.has_value());
    // Two runs: the shaped reply and the one that threw. The refused command added none.
    EXPECT_EQ(shaping->runs, 2);
}

TEST_F(HistoryWorkerTest, ACopyCommandWipesItsPasswordOnceItHasRun) {
    auto worker = open();
    const QString typed = QStringLiteral("a password of the user's");
    for (const char* command : {"write-portable", "restore-portable"}) {
        // Makes a separate buffer from the literal, so wiping the password leaves typed unchanged
        // for the next round.
        QString password(typed.constData(), typed.size());
        const QString sharing = password;  // the same buffer, as every copy on the way is
        const HistoryOutcome outcome = call(*worker, command, {_dir.filePath("copy"), password});
        EXPECT_FALSE(outcome.ok) << command;  // nothing is bound yet; the password was still used
        // The wipe has to write into the shared buffer itself. An ordinary change to a QString
        // detaches first, and this second handle would then still show the password. The length
        // stays, with every character set to NUL.
        EXPECT_EQ(sharing, QString(typed.size(), QChar(0))) << command;
    }
}

TEST_F(HistoryWorkerTest, AStoreThatDoesNotOpenFailsTheOpenWithItsCode) {
    std::vector<int> shortKey = testKey();
    // Leaves 31 values, one short of a full key.
    shortKey.pop_back();
    auto worker = open(shortKey);
    EXPECT_EQ(_openCode, QStringLiteral("invalid_key"));
    EXPECT_TRUE(worker->hasFailed());
    // The code is read without running the event loop, so a failed worker has to refuse before
    // request returns.
    EXPECT_EQ(send(*worker, "read-stars")->code(), QStringLiteral("worker_unavailable"));
}

TEST_F(HistoryWorkerTest, CloseIsSentOnceAndRefusesLaterRequests) {
    auto worker = open();
    std::vector<std::optional<QString>> closes;
    int closed = 0;
    // These callbacks refer to locals of the test, which therefore must not end before both have
    // run; the wait for closed == 2 sees to that.
    worker->close([&](std::optional<QString> code) { closes.push_back(code), ++closed; });
    auto late = send(*worker, "read-stars");
    worker->close([&](std::optional<QString> code) { closes.push_back(code), ++closed; });

    EXPECT_EQ(late->code(), QStringLiteral("worker_unavailable"));  // refused without reaching the worker
    // The first close took id 1. Neither the refused request nor the second close took another.
    EXPECT_EQ(worker->lastRequestId(), 1);
    ASSERT_TRUE(waitUntil([&] { return closed == 2; }));
    EXPECT_EQ(closes, (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));

    // A call after the close completed answers at once with the same outcome.
    worker->close([&](std::optional<QString> code) { closes.push_back(code), ++closed; });
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(worker->lastRequestId(), 1);
}

TEST_F(HistoryWorkerTest, AWorkerThatDiesFailsEveryWaitingRequest) {
    auto worker = open();
    // Ends the thread without a close, so the two requests that follow have no one to answer them
    // and must be failed on this side.
    worker->stopThread();
    auto first = send(*worker, "read-stars");
    auto second = send(*worker, "read-conversation-drafts");
    ASSERT_TRUE(waitUntil([&] { return first->arrived() && second->arrived(); }));
    EXPECT_EQ(first->code(), QStringLiteral("worker_unavailable"));
    EXPECT_EQ(second->code(), QStringLiteral("worker_unavailable"));
    EXPECT_EQ(send(*worker, "read-stars")->code(), QStringLiteral("worker_unavailable"));

    std::optional<std::optional<QString>> closed;
    // No event loop runs before the next check, so close must answer at once, and with the failure
    // rather than a success.
    worker->close([&](std::optional<QString> code) { closed = code; });
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, QStringLiteral("worker_unavailable"));
}

TEST_F(HistoryWorkerTest, DroppingAnOpenHandleEndsTheThreadAndFailsWhatWaits) {
    auto worker = open();
    auto waiting = send(*worker, "read-stars");
    worker.reset();
    // Nothing is processed between the reset and this check, so the reply must have been delivered
    // by the time the handle is gone.
    ASSERT_TRUE(waiting->arrived());
    // Either the worker answered first or the handle failed it; it never stays pending.
    EXPECT_TRUE(waiting->outcome->ok || waiting->code() == QStringLiteral("worker_unavailable"));
}

}  // namespace
}  // namespace trivalo::history
