/*
 * Checks which requests the history repository sends and how it reports each answer under the
 * session bound at the time. Requests are parked in a hand-answered client, so a test can change
 * the session between sending and answering. settle() turns the running task into a shared Outcome
 * that can be read after a pump. A session has to be activated before a fetch, and a change of
 * binding in between overrides whatever the answer contains.
 */
#include "features/calls/data/remote_call_history_repository.h"

#include "core/network/api_exception.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using formatting::Json;
using network::ApiErrorKind;
using network::ApiException;

const auth::AuthenticatedSessionIdentity ana{QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), 3};
const auth::AuthenticatedSessionIdentity bia{QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), 1};

// Every request waits until the test answers it.
class HandAnsweredApiClient final : public network::ApiClient {
public:
    // Held by pointer so that an exchange stays in place when later requests make the list grow.
    struct Exchange {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> response;
    };

    // Records the request at the moment of the call and only then hands over to a coroutine that
    // waits, so a test can inspect the request before anything is answered.
    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest request) override {
        exchanges.push_back(std::make_shared<Exchange>(Exchange{std::move(request), {}}));
        return awaited(exchanges.back()->response.future());
    }
    // Throwing makes a switch to the draining variant visible as a failure instead of a request
    // that nobody answers.
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest) override {
        throw std::logic_error("the history reads without a drain");
    }

    std::vector<std::shared_ptr<Exchange>> exchanges;

private:
    // The future is taken by value, so the coroutine keeps its own copy while suspended and does
    // not refer back into the exchange.
    static QCoro::Task<network::ApiResponse<Json>> awaited(async::Future<network::ApiResponse<Json>> future) {
        co_return co_await future;
    }
};

struct Outcome {
    bool done = false;
    std::optional<CallHistoryPage> page;
    std::exception_ptr error;
};

// The outcome is a shared pointer by value, so it lives as long as the suspended coroutine even if
// the test has let go of it. Every exception ends in error, and done is set last on both paths;
// done without page or error cannot occur.
QCoro::Task<void> settle(QCoro::Task<CallHistoryPage> task, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->page = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// A call that rang for 45 s and was missed. Only missedAt is set, and the events that did not
// happen are present as null instead of being left out.
Json missedItem() {
    return Json::parse(R"({"callId": "c0ffeec0ffeec0ffeec0ffee", "peerUserId": "bbbbbbbbbbbbbbbbbbbbbbbb",
        "direction": "incoming", "kind": "voice", "status": "missed", "createdAt": "2024-05-01T10:00:00.000Z",
        "acceptedAt": null, "declinedAt": null, "cancelledAt": null, "missedAt": "2024-05-01T10:00:45.000Z",
        "endedAt": null})");
}

class CallHistoryRepositoryTest : public ::testing::Test {
protected:
    // Requests still open are answered so that their coroutines run to an end while the fixture
    // exists. The null body is no valid page, but nobody reads the outcome any more. Completed
    // exchanges are skipped because a response can be given only once.
    void TearDown() override {
        for (const auto& exchange : client->exchanges) {
            if (!exchange->response.isCompleted()) exchange->response.complete({Json(nullptr), 200, {}});
        }
        clock.pump();
    }

    // The pump lets a refusal show up at once. If a request went out, the returned outcome is
    // still not done and changes later, when the test answers.
    std::shared_ptr<Outcome> fetch(std::optional<QString> after = std::nullopt) {
        auto outcome = std::make_shared<Outcome>();
        settle(repository.getCallHistory(std::move(after)), outcome);
        clock.pump();
        return outcome;
    }

    async::FakeClock clock;
    std::shared_ptr<HandAnsweredApiClient> client = std::make_shared<HandAnsweredApiClient>();
    RemoteCallHistoryRepository repository{client};
};

TEST_F(CallHistoryRepositoryTest, AsksForTheFirstPageBareAndForLaterPagesOnlyByCursor) {
    repository.activateSession(ana);
    fetch();
    // The space, & and = would break a query string if pasted in unescaped. The repository is
    // expected to pass the cursor on untouched as a parameter value.
    fetch(QStringLiteral("a b&c=="));
    ASSERT_EQ(client->exchanges.size(), 2u);
    for (const auto& exchange : client->exchanges) {
        EXPECT_EQ(exchange->request.method, QByteArray("GET"));
        EXPECT_EQ(exchange->request.path, QStringLiteral("/api/v1/calls/history"));
        EXPECT_TRUE(exchange->request.authenticated);
    }
    // No page size is sent: the server chooses it.
    EXPECT_TRUE(!client->exchanges[0]->request.queryParameters || client->exchanges[0]->request.queryParameters->isEmpty());
    EXPECT_EQ(client->exchanges[1]->request.queryParameters,
              (network::QueryParameters{{QStringLiteral("after"), QStringLiteral("a b&c==")}}));
}

TEST_F(CallHistoryRepositoryTest, RefusesAnEmptyCursorAndAnUnboundSessionBeforeSending) {
    struct Case {
        const char* name;
        bool bound;
        std::optional<QString> after;
        bool argumentError;
    };
    // An empty QString is a cursor that is present but empty, unlike nullopt, which asks for the
    // first page. The second row has both faults and expects the argument error, which fixes the
    // order: the cursor is checked before the session.
    const Case cases[] = {
        {"an empty cursor", true, QString(), true},
        {"an empty cursor, unbound", false, QString(), true},
        {"unbound", false, std::nullopt, false},
        {"unbound with a cursor", false, QStringLiteral("c1"), false},
    };
    for (const Case& c : cases) {
        if (c.bound) repository.activateSession(ana);
        else repository.clearSession();
        const auto outcome = fetch(c.after);
        ASSERT_TRUE(outcome->done) << c.name;
        try {
            std::rethrow_exception(outcome->error);
        } catch (const CallHistoryArgumentError& error) {
            EXPECT_TRUE(c.argumentError) << c.name;
            EXPECT_EQ(error.parameter(), QStringLiteral("after")) << c.name;
            EXPECT_EQ(error.message(), QStringLiteral("Cursor must not be empty.")) << c.name;
        } catch (const CallHistorySessionChangedException&) {
            EXPECT_FALSE(c.argumentError) << c.name;
        } catch (...) {
            ADD_FAILURE() << c.name << ": another failure";
        }
    }
    // Covers all rows together: neither kind of refusal may reach the API client.
    EXPECT_TRUE(client->exchanges.empty());
}

TEST_F(CallHistoryRepositoryTest, MapsEachAnswerAndEndsEverythingOfAnEndedBinding) {
    enum class Answer { page, malformed, offline };
    struct Change {
        const char* name;
        std::function<void(RemoteCallHistoryRepository&)> apply;
    };
    const Change changes[] = {
        {"unchanged", [](RemoteCallHistoryRepository&) {}},
        // Sameness is the binding, not the identity: the same identity bound again is a new session.
        {"the same identity again", [](RemoteCallHistoryRepository& r) { r.activateSession(ana); }},
        {"another identity", [](RemoteCallHistoryRepository& r) { r.activateSession(bia); }},
        {"signed out", [](RemoteCallHistoryRepository& r) { r.clearSession(); }},
    };
    // Crosses three answers with four session changes, 12 combinations in all. Only the unchanged
    // ones may show the answer itself.
    for (const Answer answer : {Answer::page, Answer::malformed, Answer::offline}) {
        for (const Change& change : changes) {
            // Binds afresh for every combination, so a row that signed out or switched identity
            // does not spill over into the next.
            repository.activateSession(ana);
            const auto outcome = fetch();
            const auto& exchange = client->exchanges.back();
            // Applied after the request was sent and before it is answered, the window in which an
            // answer could otherwise be delivered to the wrong session.
            change.apply(repository);
            switch (answer) {
            case Answer::page:
                exchange->response.complete({Json{{"items", Json::array({missedItem()})}, {"nextCursor", "n"}}, 200, {}});
                break;
            case Answer::malformed:
                // Lacks only nextCursor. The key is required even on a last page, where it is
                // null, as in the final test.
                exchange->response.complete({Json{{"items", Json::array({missedItem()})}}, 200, {}});
                break;
            case Answer::offline:
                exchange->response.completeError(std::make_exception_ptr(
                    ApiException(ApiErrorKind::network, QStringLiteral("Unable to reach the API."), std::nullopt,
                                 QStringLiteral("NET"))));
                break;
            }
            clock.pump();
            const std::string name = std::string(change.name) + " / answer " + std::to_string(int(answer));
            ASSERT_TRUE(outcome->done) << name;
            const bool changed = std::string(change.name) != "unchanged";
            // The session change wins over the content: a valid page is withheld, and a malformed
            // or offline answer is not reported as an ApiException either.
            if (changed) {
                EXPECT_FALSE(outcome->page) << name;
                EXPECT_THROW(std::rethrow_exception(outcome->error), CallHistorySessionChangedException) << name;
                continue;
            }
            if (answer == Answer::page) {
                ASSERT_TRUE(outcome->page) << name;
                EXPECT_EQ(outcome->page->items.size(), 1);
                EXPECT_EQ(outcome->page->nextCursor, QStringLiteral("n"));
                continue;
            }
            try {
                std::rethrow_exception(outcome->error);
            } catch (const ApiException& error) {
                // A body of the wrong shape becomes an ApiException with a general message, and
                // the precise complaint is kept in its cause.
                if (answer == Answer::malformed) {
                    EXPECT_EQ(error.kind(), ApiErrorKind::invalidResponse) << name;
                    EXPECT_EQ(error.message(), QStringLiteral("The server returned invalid call history.")) << name;
                    EXPECT_EQ(error.cause(), QStringLiteral("Call history page keys are invalid.")) << name;
                } else {
                    // Passed on unchanged.
                    EXPECT_EQ(error.kind(), ApiErrorKind::network) << name;
                    EXPECT_EQ(error.code(), QStringLiteral("NET")) << name;
                }
            } catch (...) {
                ADD_FAILURE() << name << ": not an ApiException";
            }
        }
    }
}

TEST_F(CallHistoryRepositoryTest, ARequestOutlivesItsRepository) {
    auto outcome = std::make_shared<Outcome>();
    {
        // Destroyed at the end of this block while its request is still open, so the running task
        // may not touch the repository's members afterwards. Losing the repository does not count
        // as a session change: the page still arrives.
        RemoteCallHistoryRepository shortLived(client);
        shortLived.activateSession(ana);
        settle(shortLived.getCallHistory(), outcome);
    }
    // No pump was needed before this, as the request is sent during getCallHistory(). An empty
    // list with a null cursor is a valid page.
    client->exchanges.back()->response.complete({Json{{"items", Json::array()}, {"nextCursor", nullptr}}, 200, {}});
    clock.pump();
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->page.has_value());
}

}  // namespace
}  // namespace trivalo::calls
