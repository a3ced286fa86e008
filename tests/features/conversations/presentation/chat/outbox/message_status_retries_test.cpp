#include "features/conversations/presentation/chat/outbox/message_status_retries.h"

#include "base/exception.h"
#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trivalo::conversations {
namespace {

// Retries that wait until the test answers them, and what the page's error handler was told.
struct RetryHarness {
    async::FakeClock clock;
    std::deque<async::Completer<void>> answers;
    std::vector<QString> started;
    std::vector<QString> errors;
    std::vector<std::pair<QString, bool>> changes;
    std::unique_ptr<MessageStatusRetries> retries = std::make_unique<MessageStatusRetries>(
        [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                errors.push_back(e.message());
            }
        });

    RetryHarness() {
        QObject::connect(retries.get(), &MessageStatusRetries::identityRetryingChanged,
                         [this](const QString& identity, bool retrying) { changes.emplace_back(identity, retrying); });
    }
    // A retry still running when the test ends would never end: it finishes so that it does.
    ~RetryHarness() {
        for (async::Completer<void>& answer : answers) {
            if (!answer.isCompleted()) answer.complete();
        }
        clock.pump();
    }

    static QCoro::Task<void> awaitAnswer(async::Future<void> answer) { co_await answer; }

    MessageStatusRetries::Action action(const QString& name) {
        return [this, name] {
            started.push_back(name);
            answers.emplace_back();
            return awaitAnswer(answers.back().future());
        };
    }
};

TEST(MessageStatusRetries, OneRetryAtATimePerMessage) {
    RetryHarness h;
    EXPECT_TRUE(h.retries->retry(QStringLiteral("m1"), h.action(QStringLiteral("first"))));
    // A double click, and a press on another failed message meanwhile.
    EXPECT_FALSE(h.retries->retry(QStringLiteral("m1"), h.action(QStringLiteral("second"))));
    EXPECT_TRUE(h.retries->retry(QStringLiteral("m2"), h.action(QStringLiteral("other"))));
    EXPECT_EQ(h.started, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("other")}));
    EXPECT_EQ(h.retries->retrying(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));

    h.answers.front().complete();
    h.clock.pump();
    EXPECT_FALSE(h.retries->isRetrying(QStringLiteral("m1")));
    EXPECT_TRUE(h.retries->isRetrying(QStringLiteral("m2")));
    // Once it ended, the mark offers the retry again.
    EXPECT_TRUE(h.retries->retry(QStringLiteral("m1"), h.action(QStringLiteral("again"))));
    EXPECT_EQ(h.started.back(), QStringLiteral("again"));
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(h.changes, (std::vector<std::pair<QString, bool>>{{QStringLiteral("m1"), true},
                                                                 {QStringLiteral("m2"), true},
                                                                 {QStringLiteral("m1"), false},
                                                                 {QStringLiteral("m1"), true}}));
}

TEST(MessageStatusRetries, AFailureEndsTheSpinnerAndGoesToThePageOnce) {
    RetryHarness h;
    h.retries->retry(QStringLiteral("m1"), h.action(QStringLiteral("first")));
    h.answers.front().completeError(std::make_exception_ptr(Exception(QStringLiteral("offline"))));
    h.clock.pump();
    EXPECT_FALSE(h.retries->isRetrying(QStringLiteral("m1")));
    EXPECT_EQ(h.errors, std::vector<QString>{QStringLiteral("offline")});

    // An action that throws before it even starts waiting is caught the same way.
    const bool started = h.retries->retry(QStringLiteral("m2"), []() -> QCoro::Task<void> {
        throw Exception(QStringLiteral("refused"));
    });
    h.clock.pump();
    EXPECT_TRUE(started);
    EXPECT_FALSE(h.retries->isRetrying(QStringLiteral("m2")));
    EXPECT_EQ(h.errors.back(), QStringLiteral("refused"));
    // A handler that cannot take what was thrown does not let it out either.
    h.retries->retry(QStringLiteral("m3"), h.action(QStringLiteral("third")));
    h.answers.back().completeError(std::make_exception_ptr(42));
    h.clock.pump();
    EXPECT_FALSE(h.retries->isRetrying(QStringLiteral("m3")));
}

TEST(MessageStatusRetries, NothingStartsWithoutAnIdentityOrAnActionAndALateAnswerTouchesNothing) {
    RetryHarness h;
    EXPECT_FALSE(h.retries->retry(QString(), h.action(QStringLiteral("x"))));
    EXPECT_FALSE(h.retries->retry(QStringLiteral("m1"), {}));
    EXPECT_TRUE(h.retries->retrying().isEmpty());

    h.retries->retry(QStringLiteral("m1"), h.action(QStringLiteral("first")));
    h.retries.reset();  // the page closed while the retry ran
    h.answers.front().completeError(std::make_exception_ptr(Exception(QStringLiteral("late"))));
    h.clock.pump();
    EXPECT_TRUE(h.errors.empty());
}

}  // namespace
}  // namespace trivalo::conversations
