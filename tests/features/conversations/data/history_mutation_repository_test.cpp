/*
 * Runs the history mutation repository against a scripted API client and checks which requests go
 * out, which error reaches the caller and which keys stay marked as accepted. A Fixture shares
 * three things with the repository: the client, a session flag and a step that runs after the
 * server's answer. Answers are scripted before the call that uses them, and record turns the
 * call's end into plain data. The repository moves on when the fake clock is pumped, so tests
 * change the flag or open a gate between pumps to place a session change at a chosen moment.
 */
#include "features/conversations/data/history_mutation_repository.h"

#include "conversations_scripted_api_client.h"
#include "core/async/async_errors.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using testing::ScriptedApiClient;
using async::FakeClock;
using network::Json;

// A call that is still waiting and one that succeeded both have an empty error, so check done
// first.
struct Outcome {
    bool done = false;
    QString error;  // empty: success
};

// Both arguments are taken by value so that they live in the coroutine frame while the task is
// suspended. No exception leaves this coroutine.
QCoro::Task<void> record(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await task;
    } catch (const Exception& error) {
        outcome->error = error.message();
    } catch (...) {
        // No test expects "?", so a failure of a foreign type shows up as a mismatch.
        outcome->error = QStringLiteral("?");
    }
    // Set last and on every path, so once it is true the error is final.
    outcome->done = true;
}

// The after-mutation step: optionally waits for a gate, may end the session while it runs, then
// succeeds or fails as told.
struct Step {
    int runs = 0;
    bool fails = false;
    bool endsSession = false;
    // Borrowed from the fixture's shared flag. It must be set before a step with endsSession runs,
    // because runStep writes through it.
    bool* current = nullptr;
};

// The count goes up before anything can throw, so a failed run counts as a run too.
QCoro::Task<void> runStep(std::shared_ptr<Step> step) {
    ++step->runs;
    if (step->endsSession) *step->current = false;
    if (step->fails) throw async::StateError(QStringLiteral("history_reconciliation_unavailable"));
    co_return;
}

struct Fixture {
    FakeClock clock;
    std::shared_ptr<ScriptedApiClient> api = std::make_shared<ScriptedApiClient>();
    std::shared_ptr<bool> current = std::make_shared<bool>(true);
    std::shared_ptr<Step> step = std::make_shared<Step>();
    // The lambdas capture copies of the shared pointers and so keep the flag and the step alive.
    // The members they copy must be declared above this one, as members are initialised in that
    // order.
    HistoryMutationRepository repository{api, [current = current] { return *current; },
                                         [step = step] { return runStep(step); }};

    Fixture() { step->current = current.get(); }

    // Nobody awaits the task that record returns; the coroutine goes on by itself as the clock is
    // pumped, and the test reads the shared outcome afterwards.
    std::shared_ptr<Outcome> run(QCoro::Task<void> task) {
        auto outcome = std::make_shared<Outcome>();
        record(std::move(task), outcome);
        return outcome;
    }
    // Counts requests of whatever method; the path test below checks that the method is DELETE.
    int deletes() const { return static_cast<int>(api->sent().size()); }
};

const QString kInvalid = QStringLiteral("Invalid history mutation response");
const QString kChanged = QStringLiteral("history_mutation_session_changed");
const QString kStepFailed = QStringLiteral("history_reconciliation_unavailable");

// beforeStart falls between the call and the first pump, duringRequest while the gate holds the
// answer, and duringStep inside runStep.
enum class SessionEnds { never, beforeStart, duringRequest, duringStep };

TEST(HistoryMutationRepositoryTest, AnswersStepsAndSessionChanges) {
    const auto noContent = [] { return ScriptedApiClient::ok(nullptr, 204); };
    const struct Case {
        const char* name;
        ScriptedApiClient::Answer answer;
        bool stepFails;
        SessionEnds ends;
        int deletes;
        int stepRuns;
        // Whether the key is still remembered afterwards. It is where the server answered 204 but
        // the step failed or the session ended in it; a step that ends well removes the key again.
        bool accepted;
        QString error;
    } cases[] = {
        {"204, step ok", noContent(), false, SessionEnds::never, 1, 1, false, {}},
        {"204, step fails", noContent(), true, SessionEnds::never, 1, 1, true, kStepFailed},
        {"200 with a body", ScriptedApiClient::ok(Json{{"ok", true}}, 200), false, SessionEnds::never, 1, 0, false, kInvalid},
        {"204 with a body", ScriptedApiClient::ok(Json::object(), 204), false, SessionEnds::never, 1, 0, false, kInvalid},
        {"200 without a body", ScriptedApiClient::ok(nullptr, 200), false, SessionEnds::never, 1, 0, false, kInvalid},
        {"4xx", ScriptedApiClient::failing(ScriptedApiClient::http(404, QStringLiteral("MESSAGE_NOT_FOUND"))), false,
         SessionEnds::never, 1, 0, false, QStringLiteral("failed")},
        {"signed out before it starts", noContent(), false, SessionEnds::beforeStart, 0, 0, false, kChanged},
        {"signed out during the request", noContent(), false, SessionEnds::duringRequest, 1, 0, false, kChanged},
        {"signed out during the step", noContent(), false, SessionEnds::duringStep, 1, 1, true, kChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.step->fails = c.stepFails;
        f.step->endsSession = c.ends == SessionEnds::duringStep;
        async::Completer<void> gate;
        ScriptedApiClient::Answer answer = c.answer;
        if (c.ends == SessionEnds::duringRequest) answer.gate = gate.future();
        f.api->script(answer);

        auto outcome = f.run(f.repository.hideMessage(QStringLiteral("m1")));
        // The call has been made but nothing has been sent yet, so zero requests are expected.
        if (c.ends == SessionEnds::beforeStart) *f.current = false;
        f.clock.pump();
        if (c.ends == SessionEnds::duringRequest) {
            *f.current = false;
            // The flag is already down here, so the answer arrives in an ended session and the
            // step must not run.
            gate.complete();
            f.clock.pump();
        }

        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->error, c.error);
        EXPECT_EQ(f.deletes(), c.deletes);
        EXPECT_EQ(f.step->runs, c.stepRuns);
        EXPECT_EQ(f.repository.acceptedKeys().contains(QStringLiteral("message:m1")), c.accepted);
    }
}

// A retry after a failed step repeats the step alone: two calls give one request and two step
// runs. The key leaves the accepted set when the step succeeds.
TEST(HistoryMutationRepositoryTest, AnAcceptedChangeIsNotSentAgain) {
    Fixture f;
    f.api->script(ScriptedApiClient::ok(nullptr, 204));
    f.step->fails = true;
    auto first = f.run(f.repository.clearGroupHistory(QStringLiteral("g1")));
    f.clock.pump();
    ASSERT_EQ(first->error, kStepFailed);
    EXPECT_EQ(f.repository.acceptedKeys(), QSet<QString>{QStringLiteral("group:g1")});

    f.step->fails = false;
    auto second = f.run(f.repository.clearGroupHistory(QStringLiteral("g1")));
    f.clock.pump();
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->error, QString());
    EXPECT_EQ(f.deletes(), 1);
    EXPECT_EQ(f.step->runs, 2);
    EXPECT_TRUE(f.repository.acceptedKeys().isEmpty());

    // Accepted means accepted for that key only: the same id as a message is another change.
    f.api->script(ScriptedApiClient::ok(nullptr, 204));
    auto message = f.run(f.repository.hideMessage(QStringLiteral("g1")));
    f.clock.pump();
    EXPECT_EQ(message->error, QString());
    EXPECT_EQ(f.deletes(), 2);
}

TEST(HistoryMutationRepositoryTest, ConcurrentCallsForOneKeyShareOneOperation) {
    Fixture f;
    async::Completer<void> gate;
    // The shared operation is made to fail, so that the same error in every joined call shows they
    // all got this one result.
    ScriptedApiClient::Answer held = ScriptedApiClient::ok(Json{{"unexpected", 1}}, 200);
    held.gate = gate.future();
    f.api->script(held);
    // Goes to the g2 request, as the g1 request is sent first and takes the held answer.
    f.api->script(ScriptedApiClient::ok(nullptr, 204));

    auto a = f.run(f.repository.clearGroupHistory(QStringLiteral("g1")));
    auto b = f.run(f.repository.clearGroupHistory(QStringLiteral("g1")));
    auto other = f.run(f.repository.clearGroupHistory(QStringLiteral("g2")));
    f.clock.pump();
    // Started together on the next turn: one request per key, the first still waiting.
    EXPECT_EQ(f.deletes(), 2);
    // Joins after the request went out but before its answer, and must still get the shared
    // result.
    auto late = f.run(f.repository.clearGroupHistory(QStringLiteral("g1")));
    gate.complete();
    f.clock.pump();
    for (const auto& joined : {a, b, late}) {
        ASSERT_TRUE(joined->done);
        EXPECT_EQ(joined->error, kInvalid);
    }
    EXPECT_EQ(other->error, QString());

    // Once it ended, the next call is a new operation.
    f.api->script(ScriptedApiClient::ok(nullptr, 204));
    // The failed operation left nothing accepted, so this call has to send a request of its own,
    // the third.
    auto again = f.run(f.repository.clearGroupHistory(QStringLiteral("g1")));
    f.clock.pump();
    EXPECT_EQ(again->error, QString());
    EXPECT_EQ(f.deletes(), 3);
}

// The id is percent-encoded from its UTF-8 bytes as one path segment, so a slash or question mark
// in it can't change the route: "é" becomes %C3%A9 and "/" becomes %2F, while - _ . ~ stay as they
// are.
TEST(HistoryMutationRepositoryTest, PathsEncodeTheIdAndCarryTheSessionTest) {
    const struct Case {
        bool group;
        QString id;
        QString path;
    } cases[] = {
        {true, QStringLiteral("e1e1e1e1e1e1e1e1e1e1e1e1"), QStringLiteral("/api/v1/conversations/e1e1e1e1e1e1e1e1e1e1e1e1/history")},
        {true, QStringLiteral("a b/../c?d#e"), QStringLiteral("/api/v1/conversations/a%20b%2F..%2Fc%3Fd%23e/history")},
        {false, QStringLiteral("x%y&z=é"), QStringLiteral("/api/v1/messages/x%25y%26z%3D%C3%A9/visibility")},
        {false, QStringLiteral("A-z_0.9~"), QStringLiteral("/api/v1/messages/A-z_0.9~/visibility")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        Fixture f;
        f.api->script(ScriptedApiClient::ok(nullptr, 204));
        auto outcome = f.run(c.group ? f.repository.clearGroupHistory(c.id) : f.repository.hideMessage(c.id));
        f.clock.pump();
        ASSERT_EQ(f.deletes(), 1);
        const network::ApiRequest& sent = f.api->last();
        EXPECT_EQ(sent.method, QByteArray("DELETE"));
        EXPECT_EQ(sent.path, c.path);
        EXPECT_TRUE(sent.authenticated);
        // The request must carry a test that reads the live flag. A value captured at sending time
        // would still say true after the flag is cleared.
        ASSERT_TRUE(sent.isCurrent);
        *f.current = false;
        EXPECT_FALSE(sent.isCurrent());
    }
}

}  // namespace
}  // namespace trivalo::conversations
