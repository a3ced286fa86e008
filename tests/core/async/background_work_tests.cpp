#include "core/async/background_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace trivalo::async {
namespace {

// Runs the loop until `done` holds; the bound only turns a lost answer into a failure.
bool loopUntil(const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The work runs on a thread of the pool, and what it hands back (a value or its failure) reaches
// the caller on the caller's own thread, where the future may be read.
TEST(BackgroundWork, TheWorkRunsOnThePoolAndItsOutcomeArrivesOnTheCallersThread) {
    struct Case {
        const char* name;
        bool throws;
    };
    for (const Case c : {Case{"a value", false}, Case{"a failure", true}}) {
        SCOPED_TRACE(c.name);
        QThread* workedOn = nullptr;
        Future<int> answer = runInBackground<int>([&workedOn, throws = c.throws]() -> int {
            workedOn = QThread::currentThread();
            if (throws) throw std::runtime_error("refused");
            return 42;
        });
        QThread* settledOn = nullptr;
        std::optional<int> value;
        std::string error;
        answer.then(
            [&](const int& v) {
                settledOn = QThread::currentThread();
                value = v;
            },
            [&](std::exception_ptr failure) {
                settledOn = QThread::currentThread();
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    error = e.what();
                }
            });
        ASSERT_TRUE(loopUntil([&] { return settledOn != nullptr; }));
        EXPECT_NE(workedOn, QThread::currentThread());
        EXPECT_EQ(settledOn, QThread::currentThread());
        EXPECT_EQ(value, c.throws ? std::nullopt : std::optional<int>(42));
        EXPECT_EQ(error, c.throws ? "refused" : "");
    }
}

}  // namespace
}  // namespace trivalo::async
