#include "base/json_reading.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trivalo::network {
namespace {

using diagnostics::CallEndDiagnostic;
using diagnostics::CallEndObservation;
using testing::FakeHttpClient;

class ScriptedRefresher final : public TokenRefresher {
public:
    explicit ScriptedRefresher(std::shared_ptr<auth::TokenStore> store) : _store(std::move(store)) {}

    QCoro::Task<std::optional<QString>> refresh(IsCurrent) override {
        if (failure) std::rethrow_exception(failure);
        _store->setAccessToken(QStringLiteral("fresh"));
        co_return QStringLiteral("fresh");
    }

    std::exception_ptr failure;

private:
    std::shared_ptr<auth::TokenStore> _store;
};

// One event as a line: stage, attempt and outcome, then the details it carries.
std::string line(const nlohmann::ordered_json& event) {
    std::string text = event["stage"].get<std::string>();
    if (event.contains("attempt")) text += ":" + std::to_string(event["attempt"].get<int>());
    text += " " + event["outcome"].get<std::string>();
    for (const char* key : {"statusCode", "bodyKind", "causeClass", "apiKind", "timeoutSource", "dispatchCount",
                            "omittedEvents"}) {
        if (event.contains(key)) text += std::string(" ") + key + "=" + event[key].dump();
    }
    if (event["coverage"] != "observed") text += " coverage=" + event["coverage"].get<std::string>();
    return text;
}

using Lines = std::vector<std::string>;

Lines exchange(int attempt, int status, const char* bodyKind) {
    const std::string a = std::to_string(attempt);
    return {"prepare:" + a + " started",
            "send:" + a + " started",
            "headers:" + a + " completed",
            "body:" + a + " started",
            "body:" + a + " completed statusCode=" + std::to_string(status),
            "bodyDecode:" + a + " started",
            "bodyDecode:" + a + " completed bodyKind=\"" + bodyKind + "\""};
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ObservedCallEndTest : public ::testing::Test {
protected:
    // A fresh client, HTTP layer and observation (its elapsed time always 0).
    void reset() {
        events.clear();
        http = std::make_shared<FakeHttpClient>();
        tokens->setAccessToken(QStringLiteral("old"));
        refresher = std::make_shared<ScriptedRefresher>(tokens);
        client = std::make_unique<HttpApiClient>(http, QUrl(QStringLiteral("https://api.example.test/")), clock,
                                                 tokens, refresher);
        observation = std::make_shared<CallEndObservation>(
            [this](const CallEndDiagnostic& event) { events.push_back(line(event.fields())); },
            [] { return std::optional<std::int64_t>(0); });
    }

    void SetUp() override { reset(); }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http;
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("old"), QStringLiteral("r1"));
    std::shared_ptr<ScriptedRefresher> refresher;
    std::unique_ptr<HttpApiClient> client;
    std::shared_ptr<CallEndObservation> observation;
    Lines events;
};

TEST_F(ObservedCallEndTest, ReportsEveryStepOfTheExchangeInOrder) {
    struct Case {
        const char* name;
        std::vector<HttpReply> replies;
        bool decodeFails;
        Lines expected;
    };
    const Lines responded = {"httpResponse:1 started", "httpResponse:1 completed", "authorityDecode:1 started"};
    const Case cases[] = {
        {"answered",
         {FakeHttpClient::reply(200, R"({"id":"c1"})")},
         false,
         exchange(1, 200, "json") + responded + Lines{"authorityDecode:1 completed"}},
        {"error status, reported once",
         {FakeHttpClient::reply(500, "<html>oops</html>")},
         false,
         exchange(1, 500, "nonJson") +
             Lines{"httpResponse:1 started",
                   R"(httpResponse:1 failed causeClass="httpResponse" apiKind="server")"}},
        {"refreshed and repeated",
         {FakeHttpClient::reply(401, "{}"), FakeHttpClient::reply(204, "")},
         false,
         exchange(1, 401, "json") + Lines{"refreshWait:1 started", "refreshWait:1 completed"} +
             exchange(2, 204, "empty") +
             Lines{"httpResponse:2 started", "httpResponse:2 completed", "authorityDecode:2 started",
                   "authorityDecode:2 completed"}},
        {"decode function fails",
         {FakeHttpClient::reply(200, "[]")},
         true,
         exchange(1, 200, "json") + responded +
             Lines{R"(authorityDecode:1 failed causeClass="unexpected" apiKind="network")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        std::size_t next = 0;
        http->responder = [&](const HttpRequest&) { return c.replies.at(next++); };
        std::exception_ptr error;
        bool answered = false;
        auto decode = [&c](const Json& data) {
            if (c.decodeFails) throw formatting::FormatException(QStringLiteral("Invalid call session."));
            return data;
        };
        async::toFuture(client->postObservedCallEnd(QStringLiteral("/api/v1/calls/c1/end"), observation, decode))
            .then([&](const ApiResponse<Json>&) { answered = true; }, [&](std::exception_ptr e) { error = e; });
        clock.pump();

        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(http->at(0).request.method, "POST");
        EXPECT_TRUE(http->at(0).request.body.isEmpty());
        EXPECT_EQ(http->at(0).header("Authorization"), "Bearer old");
        if (c.decodeFails) {
            // What the decode function throws still reaches the caller as it was thrown.
            ASSERT_TRUE(error);
            EXPECT_THROW(std::rethrow_exception(error), formatting::FormatException);
        }
        observation->complete(!answered);
        EXPECT_EQ(events.back().find("coverage="), std::string::npos) << events.back();
    }
}

TEST_F(ObservedCallEndTest, FailuresOfTheExchangeAreReportedByTheirCause) {
    // No headers within the limit: the time-out fails the send.
    auto silent = async::toFuture(client->postObservedCallEnd(QStringLiteral("/end"), observation));
    clock.advance(HttpApiClient::requestLimit);
    EXPECT_TRUE(silent.isCompleted());
    EXPECT_EQ(events.back(),
              R"(send:1 failed causeClass="exceptionTimeout" apiKind="timeout" timeoutSource="unknown")");
    observation->complete(true);
    EXPECT_EQ(events.back(),
              R"(logicalCompletion failed causeClass="exceptionTimeout" apiKind="timeout" timeoutSource="unknown" dispatchCount=1)");

    // The connection drops while the body arrives: the body fails on the client's transport.
    reset();
    auto dropped = async::toFuture(client->postObservedCallEnd(QStringLiteral("/end"), observation));
    http->at(0).call->completeHeaders();
    clock.pump();
    http->at(0).call->fail(QStringLiteral("Connection reset"));
    clock.pump();
    EXPECT_TRUE(dropped.isCompleted());
    EXPECT_EQ(events, (Lines{"prepare:1 started", "send:1 started", "headers:1 completed", "body:1 started",
                             R"(body:1 failed causeClass="clientTransport" apiKind="network")"}));

    // The refresh after a 401 fails with the transport's own exception: reported under its kind.
    reset();
    refresher->failure = std::make_exception_ptr(ApiException(ApiErrorKind::network, QStringLiteral("Unreachable")));
    http->responder = [](const HttpRequest&) { return FakeHttpClient::reply(401, "{}"); };
    auto unrenewed = async::toFuture(client->postObservedCallEnd(QStringLiteral("/end"), observation));
    clock.pump();
    EXPECT_TRUE(unrenewed.isCompleted());
    EXPECT_EQ(events.back(), R"(refreshWait:1 failed causeClass="unknown" apiKind="network")");
}

}  // namespace
}  // namespace trivalo::network
