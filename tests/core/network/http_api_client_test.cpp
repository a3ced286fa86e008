/*
 * Drives HttpApiClient against a fake transport, a fake clock, an in-memory token store and a
 * scripted refresher. A test starts requests, hooks an Outcome onto each result with observe, and
 * answers through http->responder or by hand on the call at http->at(i), whose index is the order
 * of sending. Continuations run while the clock is pumped or advanced, so an Outcome is read only
 * after that step. The store is shared by client and refresher, which is how a renewed token
 * reaches a repeated request.
 */
#include "base/json_reading.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::network {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpClient;

// What a future has delivered so far. While done is false the other two are empty; afterwards
// either value or error is set, by which callback ran. Tests read it between clock steps to tell a
// request that still waits from one that has settled.
template<class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Both callbacks hold the shared outcome, so it stays valid however late the future settles, even
// if the test has let go of its own pointer.
template<class T>
std::shared_ptr<Outcome<T>> observe(const async::Future<T>& future) {
    auto outcome = std::make_shared<Outcome<T>>();
    future.then(
        [outcome](const T& value) {
            outcome->done = true;
            outcome->value = value;
        },
        [outcome](std::exception_ptr error) {
            outcome->done = true;
            outcome->error = error;
        });
    return outcome;
}

// Success and failure set the flag alike, because a drain check asks only whether the request has
// ended, not how.
std::shared_ptr<bool> observeDone(const async::Future<void>& future) {
    auto done = std::make_shared<bool>(false);
    future.then([done] { *done = true; }, [done](std::exception_ptr) { *done = true; });
    return done;
}

// Rethrows the stored error to get at its type and returns a copy, so a test can check its fields
// one by one. An exception of another type ends in the empty catch and is reported as a test
// failure; the exception returned after that only gives the caller something to compare.
template<class T>
ApiException apiFailureOf(const Outcome<T>& outcome) {
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const ApiException& failure) {
        return failure;
    } catch (...) {
    }
    ADD_FAILURE() << "not an ApiException";
    return ApiException(ApiErrorKind::invalidResponse, QString());
}

// Gives a fixed answer, after storing it as the new access token the way the real one does.
class ScriptedRefresher final : public TokenRefresher {
public:
    explicit ScriptedRefresher(std::shared_ptr<auth::TokenStore> store) : _store(std::move(store)) {}

    // The call is counted before the failure check, so a refresh that throws still counts. The
    // token is stored before the answer is returned, so the store already holds it when the
    // waiting request goes on. Without an answer the store keeps its old token, while an empty
    // string is stored as it is.
    QCoro::Task<std::optional<QString>> refresh(IsCurrent) override {
        ++calls;
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (answer) {
            _store->setAccessToken(*answer);
        }
        co_return answer;
    }

    int calls = 0;
    std::optional<QString> answer = QStringLiteral("fresh");
    // When set, it wins over answer: refresh throws it and leaves the store untouched.
    std::exception_ptr failure;

private:
    std::shared_ptr<auth::TokenStore> _store;
};

// `levels` lists, one inside the other ("[[…]]").
QByteArray nestedLists(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

// Members are built in the order of declaration and refresher takes tokens, so tokens has to stay
// above it. makeClient passes on whatever the members hold at that moment: a test that replaces
// http or refresher must do so before it builds its client.
class HttpApiClientTest : public ::testing::Test {
protected:
    HttpApiClient makeClient(QUrl base = QUrl(QStringLiteral("https://api.example.test/"))) {
        return HttpApiClient(http, std::move(base), clock, tokens, refresher);
    }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // Every test starts with the access token "old", so a header of "Bearer old" means no refresh
    // has taken part.
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("old"), QStringLiteral("r1"));
    std::shared_ptr<ScriptedRefresher> refresher = std::make_shared<ScriptedRefresher>(tokens);
};

TEST_F(HttpApiClientTest, ResolvesPathsAgainstTheBaseAddress) {
    struct Case {
        const char* base;
        QString path;
        std::optional<QueryParameters> query;
        const char* expected;
    };
    // A leading slash on the path makes no difference: it is joined below the base. A base without
    // a final slash loses its last segment, as in ordinary URL resolution, so "/prefix" vanishes
    // while "/prefix/" stays. pathSegment escapes "/", "?" and "#", which keeps an id such as
    // "a/../b?c#d" one segment. Query parameters passed in replace the path's own query: "old=1"
    // is dropped, a space becomes "+" and "&" becomes "%26".
    const Case cases[] = {
        {"https://h.test/prefix/", "/api/v1/conversations", {}, "https://h.test/prefix/api/v1/conversations"},
        {"https://h.test/prefix/", "api/v1/conversations", {}, "https://h.test/prefix/api/v1/conversations"},
        {"https://h.test/prefix", "/api/v1/conversations", {}, "https://h.test/api/v1/conversations"},
        {"https://h.test", "/api/v1/users/" + pathSegment("a/../b?c#d") + "/block", {},
         "https://h.test/api/v1/users/a%2F..%2Fb%3Fc%23d/block"},
        {"https://h.test/", "/api/v1/search?old=1", QueryParameters{{"q", "a b&c"}, {"n", "2"}},
         "https://h.test/api/v1/search?q=a+b%26c&n=2"},
    };
    for (const auto& c : cases) {
        auto client = makeClient(QUrl(QString::fromLatin1(c.base)));
        // The fully encoded form is compared, so the escapes are checked as they stand in the
        // request and not in a form made readable.
        EXPECT_EQ(client.resolve(c.path, c.query).toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected))
            << c.base << " " << c.path.toStdString();
    }
}

// Ids are refused before a path is built; a dot segment that still reaches the transport would be
// resolved away (removing member ".." would delete the group), so nothing is sent at all.
TEST_F(HttpApiClientTest, PathsWithDotSegmentsAreNeverSent) {
    auto client = makeClient(QUrl(QStringLiteral("https://h.test/prefix/")));
    // A request that slipped through would get a good answer, so the test would notice it by the
    // missing error and by the count.
    http->responder = [](const HttpRequest&) { return FakeHttpClient::reply(200, "{}"); };
    // Covers one and two dots, at the end and in the middle, with and without a leading slash, and
    // dots written as %2E in either case or mixed with plain ones. Checking the text before
    // decoding would miss the last two kinds.
    for (const char* path : {"/api/v1/conversations/g1/group/members/..", "/api/v1/conversations/g1/group/members/.",
                             "/api/v1/conversations/../group", "/api/v1/messages/%2E%2E/reaction",
                             "/api/v1/messages/.%2e", "../api"}) {
        // The same refusal shows in two ways: resolve throws at once, while del carries the
        // exception in the task it returns, so the caller meets it where it awaits.
        EXPECT_THROW(client.resolve(QString::fromLatin1(path)), std::invalid_argument) << path;
        auto outcome = observe(async::toFuture(client.del(QString::fromLatin1(path))));
        clock.pump();
        EXPECT_TRUE(outcome->done && outcome->error) << path;
    }
    EXPECT_EQ(http->count(), 0u);
    // Dots inside a segment are ordinary characters.
    client.del(QStringLiteral("/api/v1/messages/..."));
    // The returned tasks are dropped on purpose. A task starts at the call and does not need its
    // result to be awaited, so both requests still go out.
    client.del(QStringLiteral("/api/v1/messages/.a"));
    clock.pump();
    ASSERT_EQ(http->count(), 2u);
    EXPECT_EQ(http->at(0).request.url.toString(QUrl::FullyEncoded), QStringLiteral("https://h.test/prefix/api/v1/messages/..."));
    EXPECT_EQ(http->at(1).request.url.toString(QUrl::FullyEncoded), QStringLiteral("https://h.test/prefix/api/v1/messages/.a"));
}

TEST_F(HttpApiClientTest, SendsHeadersAndBearerTokenReadAtRequestTime) {
    auto client = makeClient();
    http->responder = [](const HttpRequest&) { return FakeHttpClient::reply(200, "{}"); };

    // Three requests are started before the single pump, with the token changed between them. Each
    // must carry the token that was stored when it was made; reading the store only at the pump
    // would give the first one "t2" as well.
    client.get(QStringLiteral("/api/v1/history-sync/conversations/c1"));
    tokens->setAccessToken(QStringLiteral(""));
    client.get(QStringLiteral("/api/v1/me"));
    tokens->setAccessToken(QStringLiteral("t2"));
    // The login request is marked as not authenticated, so it must go without the header although
    // "t2" is in the store.
    client.post(QStringLiteral("/api/v1/auth/login"), PostOptions{false, Json{{"a", 1}}});
    clock.pump();

    ASSERT_EQ(http->count(), 3u);
    const auto& first = http->at(0);
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("Authorization"), "Bearer old");
    EXPECT_EQ(first.header("X-Trivalo-Polls"), "1");
    // The exact count catches a header that is added or lost without being named above. A new
    // header on such a request means raising this number.
    EXPECT_EQ(first.request.headers.size(), 8);
    EXPECT_FALSE(http->at(1).hasHeader("Authorization"));    // empty token
    EXPECT_FALSE(http->at(1).hasHeader("X-Trivalo-Polls"));
    EXPECT_FALSE(http->at(2).hasHeader("Authorization"));    // not authenticated
    EXPECT_EQ(http->at(2).request.body, R"({"a":1})");
}

TEST_F(HttpApiClientTest, MapsAnswersToResultsAndFailures) {
    struct Case {
        int status;
        QByteArray body;
        QMap<QString, QString> headers;
        // Empty when the body offers no code, which must stay distinct from an empty text.
        std::optional<QString> code;
        QString message;
        // Taken from Retry-After for status 429 and only when it is plain digits within limits:
        // "120" and " 7 " give 120 and 7, while "0", "3601", "+5" and an HTTP date give nothing.
        // The same header on a 503 is ignored.
        std::optional<int> retryAfter;
    };
    const QString failed = QStringLiteral("API request failed.");
    // Code and message come from the "error" object or, as in the second case, from the top level.
    // A number as code becomes text, so 7 gives "7". A null message falls back to the general
    // sentence, but an empty one is kept, since it is still a string. A body that is not JSON
    // leaves the status as the only information.
    const Case cases[] = {
        {404, R"({"error":{"code":"not_found","message":"Nope","details":{"id":1}}})", {}, "not_found", "Nope", {}},
        {400, R"({"code":"BAD","message":"Top level"})", {}, "BAD", "Top level", {}},
        {500, "<html>oops</html>", {}, {}, failed, {}},
        {400, R"({"error":{"code":7,"message":null}})", {}, "7", failed, {}},
        {400, R"({"error":{"message":""}})", {}, {}, "", {}},
        {429, "{}", {{"retry-after", "120"}}, {}, failed, 120},
        {429, "{}", {{"retry-after", " 7 "}}, {}, failed, 7},
        {429, "{}", {{"retry-after", "0"}}, {}, failed, {}},
        {429, "{}", {{"retry-after", "3601"}}, {}, failed, {}},
        {429, "{}", {{"retry-after", "12345"}}, {}, failed, {}},
        {429, "{}", {{"retry-after", "+5"}}, {}, failed, {}},
        {429, "{}", {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, {}, failed, {}},
        {503, "{}", {{"retry-after", "10"}}, {}, failed, {}},
        // Too deep to read at all, so none of it is taken (as for a body that is not JSON).
        {400, R"({"error":{"code":"deep","message":"m","details":)" + nestedLists(50000) + "}}", {}, {}, failed, {}},
    };
    auto client = makeClient();
    for (const auto& c : cases) {
        // The responder refers to the current case, so it is set anew on each turn and has to be
        // used up by the pump in the same turn.
        http->responder = [&c](const HttpRequest&) { return FakeHttpClient::reply(c.status, c.body, c.headers); };
        auto outcome = observe(async::toFuture(client.get(QStringLiteral("/x"), GetOptions{false, {}})));
        clock.pump();
        const auto failure = apiFailureOf(*outcome);
        EXPECT_EQ(failure.kind(), ApiErrorKind::server) << c.body.toStdString();
        EXPECT_EQ(failure.statusCode(), c.status);
        EXPECT_EQ(failure.code(), c.code) << c.body.toStdString();
        EXPECT_EQ(failure.message(), c.message) << c.body.toStdString();
        EXPECT_EQ(failure.retryAfterSeconds(), c.retryAfter) << c.headers.first().toStdString();
    }
    http->responder = [](const HttpRequest&) {
        return FakeHttpClient::reply(404, R"({"error":{"code":"not_found","message":"Nope","details":{"id":1}}})");
    };
    auto outcome = observe(async::toFuture(client.get(QStringLiteral("/x"))));
    clock.pump();
    const auto failure = apiFailureOf(*outcome);
    EXPECT_EQ(failure.toString(), "ApiException(ApiErrorKind.server, 404): Nope");
    // The comparison is on the compact text, so the order of the keys is checked too, and details
    // must arrive as the object the server sent.
    EXPECT_EQ(failure.toJson().dump(),
              R"({"kind":"server","message":"Nope","statusCode":404,"code":"not_found","details":{"id":1}})");
}

TEST_F(HttpApiClientTest, DecodesSuccessfulBodies) {
    struct Case {
        QByteArray body;
        Json expected;
    };
    // An empty or blank body gives JSON null, text that is not JSON comes back as a JSON string,
    // and anything else is parsed. The limit on nesting lies between the two middle cases: 256
    // lists are parsed, 257 come back as the raw text.
    const Case cases[] = {
        {"", nullptr},
        {"  \n", nullptr},
        {"plain text", "plain text"},
        {R"({"n":3})", Json{{"n", 3}}},
        {nestedLists(256), Json::parse(nestedLists(256).toStdString())},
        // A body nested deeper than any reader accepts stays text, so the caller's reader refuses it.
        {nestedLists(257), nestedLists(257).toStdString()},
        {nestedLists(50000), nestedLists(50000).toStdString()},
    };
    auto client = makeClient();
    for (const auto& c : cases) {
        http->responder = [&c](const HttpRequest&) {
            return FakeHttpClient::reply(201, c.body, {{"x-id", "9"}});
        };
        auto outcome = observe(async::toFuture(client.get(QStringLiteral("/x"))));
        clock.pump();
        // Stops the test when there is no value, because the next lines dereference it. The body
        // is cut to 80 bytes in the message, as the deepest case is 100,000 bytes long.
        ASSERT_TRUE(outcome->value) << c.body.left(80).toStdString();
        EXPECT_EQ(outcome->value->data, c.expected) << c.body.left(80).toStdString();
        EXPECT_EQ(outcome->value->statusCode, 201);
        EXPECT_EQ(outcome->value->headers.value("x-id"), "9");
    }
}

TEST_F(HttpApiClientTest, ConnectionFailureIsNetworkWithCause) {
    auto client = makeClient();
    auto outcome = observe(async::toFuture(client.get(QStringLiteral("/x"))));
    // No responder is set here, so the request stays open until the test fails it by hand.
    http->at(0).call->fail(QStringLiteral("Connection refused"));
    clock.pump();
    const auto failure = apiFailureOf(*outcome);
    EXPECT_EQ(failure.kind(), ApiErrorKind::network);
    EXPECT_EQ(failure.message(), "Unable to reach the API.");
    // The transport's own wording ends up in cause, while message stays the fixed sentence. No
    // answer arrived, so there is no status code either.
    EXPECT_EQ(failure.cause(), "Connection refused");
    EXPECT_EQ(failure.statusCode(), std::nullopt);
}

// A plain request has 15 s for its headers, then its body 15 s without progress at a time: a body
// that keeps arriving is never cut, one that stalls fails as the time-out.
TEST_F(HttpApiClientTest, PlainRequestLimitCoversHeadersThenEachStallOfTheBody) {
    auto client = makeClient();
    auto silent = observe(async::toFuture(client.get(QStringLiteral("/silent"))));
    auto slowBody = observe(async::toFuture(client.get(QStringLiteral("/slow-body"))));
    auto stalledBody = observe(async::toFuture(client.get(QStringLiteral("/stalled-body"))));
    // The indexes follow the order of the three requests above: 0 is silent, 1 slow, 2 stalled.
    HttpCall& slow = *http->at(1).call;
    HttpCall& stalled = *http->at(2).call;
    // Headers at 14 s, one second before the limit, start a fresh 15 s for each body, which now
    // runs to 29 s. The silent request gets no such extension and fails at 15 s.
    clock.advance(14s);
    slow.completeHeaders();
    stalled.completeHeaders();
    clock.advance(1s);
    EXPECT_EQ(apiFailureOf(*silent).kind(), ApiErrorKind::timeout);
    EXPECT_EQ(apiFailureOf(*silent).message(), "The request timed out.");
    EXPECT_TRUE(http->at(0).aborted);
    EXPECT_FALSE(slowBody->done);
    EXPECT_FALSE(stalledBody->done);

    clock.advance(5s);  // 20 s: both bodies move
    slow.reportBodyProgress(1000);
    stalled.reportBodyProgress(1000);
    // Only a higher count restarts the limit. The slow body moves on to 2000 and has until 45 s,
    // while the stalled one repeats 1000 and keeps the limit it got at 20 s, which ends at 35 s.
    clock.advance(10s);  // 30 s: the same count again is no progress
    slow.reportBodyProgress(2000);
    stalled.reportBodyProgress(1000);
    // Stops one millisecond short of the limit, so the next step pins the time-out to 35 s
    // exactly.
    clock.advance(5s - 1ms);
    EXPECT_FALSE(stalledBody->done);
    clock.advance(1ms);  // 35 s: 15 s since the stalled body last moved
    EXPECT_EQ(apiFailureOf(*stalledBody).kind(), ApiErrorKind::timeout);
    EXPECT_EQ(apiFailureOf(*stalledBody).message(), "The request timed out.");
    EXPECT_TRUE(http->at(2).aborted);

    slow.reportBodyProgress(2500);
    // Five steps of 14 s, each one second inside the limit, bring the slow request from 35 s to
    // 105 s. A limit on the whole request would have cut it long before.
    for (qint64 received = 3000; received <= 7000; received += 1000) {
        clock.advance(14s);
        slow.reportBodyProgress(received);
    }
    EXPECT_FALSE(slowBody->done);
    slow.complete(FakeHttpClient::reply(200, "[]"));
    clock.pump();
    ASSERT_TRUE(slowBody->value);
    EXPECT_EQ(slowBody->value->data, Json::array());
    EXPECT_FALSE(http->at(1).aborted);
}

TEST_F(HttpApiClientTest, RefreshesOnceAndRepeatsOn401) {
    struct Case {
        const char* name;
        bool authenticated;
        QByteArray firstBody;
        std::optional<QString> refreshAnswer;
        int secondStatus;  // 0: no repeated request expected
        int expectedRefreshes;
        int expectedStatus;
    };
    // At most one refresh and one repeat happen per request: with a second 401 the caller gets
    // that 401 and the refresher is not asked again. An empty string from the refresher counts the
    // same as no answer. A 401 with the code PHONE_PROOF_INVALID goes straight to the caller, as
    // does one for a request sent without authentication.
    const Case cases[] = {
        {"refresh and repeat", true, "{}", QStringLiteral("fresh"), 200, 1, 200},
        {"repeat gets 401 again", true, "{}", QStringLiteral("fresh"), 401, 1, 401},
        {"refresher gives nothing", true, "{}", std::nullopt, 0, 1, 401},
        {"refresher gives empty", true, "{}", QStringLiteral(""), 0, 1, 401},
        {"phone proof invalid", true, R"({"error":{"code":"PHONE_PROOF_INVALID"}})", QStringLiteral("fresh"), 0, 0, 401},
        {"unauthenticated", false, "{}", QStringLiteral("fresh"), 0, 0, 401},
    };
    for (const auto& c : cases) {
        // The transport and the refresher are replaced before makeClient, so counts start at zero
        // in each case. The token is put back because the case before may have left "fresh" or an
        // empty one in the shared store.
        http = std::make_shared<FakeHttpClient>();
        tokens->setAccessToken(QStringLiteral("old"));
        refresher = std::make_shared<ScriptedRefresher>(tokens);
        refresher->answer = c.refreshAnswer;
        auto client = makeClient();
        int sent = 0;
        http->responder = [&](const HttpRequest&) {
            ++sent;
            // Only the first request gets the 401. Any later one gets secondStatus, so an unwanted
            // repeat shows up in the count.
            return sent == 1 ? FakeHttpClient::reply(401, c.firstBody) : FakeHttpClient::reply(c.secondStatus, "{}");
        };
        auto outcome = observe(async::toFuture(client.post(QStringLiteral("/x"), PostOptions{c.authenticated, Json::object()})));
        clock.pump();
        EXPECT_EQ(refresher->calls, c.expectedRefreshes) << c.name;
        EXPECT_EQ(sent, c.secondStatus ? 2 : 1) << c.name;
        if (c.secondStatus) {
            // The repeat must carry the token from the refresh, not the header of the first
            // attempt.
            EXPECT_EQ(http->at(1).header("Authorization"), "Bearer fresh") << c.name;
        }
        if (c.expectedStatus == 200) {
            EXPECT_TRUE(outcome->value) << c.name;
        } else {
            // When the refresh brings nothing, the caller sees the server's original 401 and not a
            // failure of the refresher.
            EXPECT_EQ(apiFailureOf(*outcome).statusCode(), c.expectedStatus) << c.name;
            EXPECT_EQ(apiFailureOf(*outcome).kind(), ApiErrorKind::server) << c.name;
        }
    }
}

TEST_F(HttpApiClientTest, RefresherFailuresGoThroughTheFailureMapping) {
    http->responder = [](const HttpRequest&) { return FakeHttpClient::reply(401, "{}"); };
    auto client = makeClient();

    refresher->failure = std::make_exception_ptr(
        ApiException(ApiErrorKind::timeout, QStringLiteral("Session renewal timed out.")));
    // This request has to be pumped to its end before failure is replaced below, as the refresher
    // reads that field when it is called.
    auto passed = observe(async::toFuture(client.get(QStringLiteral("/x"))));
    clock.pump();
    // An exception of a type other than ApiException is turned into a network failure, with its
    // text kept as the cause.
    refresher->failure = std::make_exception_ptr(std::runtime_error("boom"));
    auto mapped = observe(async::toFuture(client.get(QStringLiteral("/x"))));
    clock.pump();

    EXPECT_EQ(apiFailureOf(*passed).message(), "Session renewal timed out.");
    EXPECT_EQ(apiFailureOf(*mapped).kind(), ApiErrorKind::network);
    EXPECT_EQ(apiFailureOf(*mapped).cause(), "boom");
}

TEST_F(HttpApiClientTest, DecodeFailuresReachTheCallerUnchanged) {
    http->responder = [](const HttpRequest&) { return FakeHttpClient::reply(200, "[]"); };
    auto client = makeClient();
    // The return type is written out because the body only throws; without it the lambda would
    // return void and give the client no type to decode into.
    auto decode = [](const Json&) -> int { throw formatting::FormatException(QStringLiteral("Invalid poll.")); };

    auto plain = observe(async::toFuture(client.get(QStringLiteral("/x"), decode)));
    auto bound = client.getWithDrain(QStringLiteral("/x"), [] { return true; }, decode);
    auto boundOutcome = observe(bound.response);
    clock.pump();

    // Both ways of reading must hand over the decoder's own exception. It is not wrapped in an
    // ApiException, unlike the runtime_error of a refresher in the test above.
    for (const auto* outcome : {plain.get(), boundOutcome.get()}) {
        ASSERT_TRUE(outcome->error);
        EXPECT_THROW(std::rethrow_exception(outcome->error), formatting::FormatException);
    }
}

TEST_F(HttpApiClientTest, SessionCheckpointsSupersedeReadsAndWrites) {
    auto client = makeClient();
    bool current = true;
    // The check reads the flag each time it is called, so a later change reaches requests that are
    // already on their way.
    IsCurrent isCurrent = [&current] { return current; };

    auto read = client.getWithDrain(QStringLiteral("/x"), isCurrent);
    auto write = client.postWithDrain(QStringLiteral("/x"), isCurrent, Json::object());
    auto readOutcome = observe(read.response);
    auto writeOutcome = observe(write.response);
    current = false;  // the session ends while the answers are on their way
    // Both answers are successes. They are discarded only because the check fails when they
    // arrive.
    http->at(0).call->complete(FakeHttpClient::reply(200, "{}"));
    http->at(1).call->complete(FakeHttpClient::reply(200, "{}"));
    clock.pump();

    // The code tells a superseded read from a superseded write, so a caller can see whether
    // something may have changed on the server.
    EXPECT_EQ(apiFailureOf(*readOutcome).code(), "READ_SUPERSEDED");
    EXPECT_EQ(apiFailureOf(*writeOutcome).code(), "MUTATION_SUPERSEDED");
    EXPECT_EQ(apiFailureOf(*writeOutcome).message(), "The session is no longer current.");
    EXPECT_EQ(apiFailureOf(*writeOutcome).kind(), ApiErrorKind::network);

    // Here the check fails before anything is sent, so the write is refused up front and the count
    // stays at 2.
    auto unsent = observe(async::toFuture(postForCurrentSession(client, QStringLiteral("/y"), isCurrent, Json::object())));
    clock.pump();
    EXPECT_EQ(apiFailureOf(*unsent).code(), "MUTATION_SUPERSEDED");
    EXPECT_EQ(http->count(), 2u);
}

TEST_F(HttpApiClientTest, TimedOutReadDrainsOnlyAfterTheAbortedRequestEnded) {
    auto client = makeClient();
    auto read = client.getWithDrain(QStringLiteral("/x"), [] { return true; });
    auto response = observe(read.response);
    auto drained = observeDone(read.drained);

    // The two steps add up to exactly 15 s and show that the limit does not strike a millisecond
    // early.
    clock.advance(14999ms);
    EXPECT_FALSE(response->done);
    clock.advance(1ms);
    EXPECT_EQ(apiFailureOf(*response).kind(), ApiErrorKind::timeout);
    EXPECT_TRUE(http->at(0).aborted);
    // The caller already has its time-out, but aborting only asks the call to stop. The drain
    // waits for the call to report its own end, which the fail below supplies.
    EXPECT_FALSE(*drained);
    EXPECT_FALSE(read.enteredTokenRefresh());

    http->at(0).call->fail(QStringLiteral("Operation canceled"));
    clock.pump();
    EXPECT_TRUE(*drained);
}

TEST_F(HttpApiClientTest, TimedOutWriteRunsOnAndDrainWaitsForIt) {
    auto client = makeClient();
    auto write = client.putWithDrain(QStringLiteral("/x"), [] { return true; }, Json::object());
    auto response = observe(write.response);
    auto drained = observeDone(write.drained);

    clock.advance(15s);
    EXPECT_EQ(apiFailureOf(*response).kind(), ApiErrorKind::timeout);
    // A write is not aborted at its time-out, unlike a read: only the caller stops waiting. The
    // request runs on, and the drain settles when its real answer arrives.
    EXPECT_FALSE(http->at(0).aborted);
    EXPECT_FALSE(*drained);
    http->at(0).call->complete(FakeHttpClient::reply(200, "{}"));
    clock.pump();
    EXPECT_TRUE(*drained);
}

TEST_F(HttpApiClientTest, DrainWaitsForTheRepeatedRequestAfterARefresh) {
    auto client = makeClient();
    auto read = client.getWithDrain(QStringLiteral("/x"), [] { return true; });
    auto response = observe(read.response);
    auto drained = observeDone(read.drained);

    // This 401 ends the first call but not the request as a whole. The scripted refresher answers
    // within the same pump, so the repeat is already out, and a drain tied to the first call alone
    // would settle too early.
    http->at(0).call->complete(FakeHttpClient::reply(401, "{}"));
    clock.pump();
    ASSERT_EQ(http->count(), 2u);
    EXPECT_TRUE(read.enteredTokenRefresh());
    EXPECT_FALSE(*drained);

    http->at(1).call->complete(FakeHttpClient::reply(200, R"({"ok":true})"));
    clock.pump();
    ASSERT_TRUE(response->value);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(response->value->data, (Json{{"ok", true}}));
    EXPECT_TRUE(*drained);
}

// Holds each refresh until the test answers it, and keeps the check the request handed over.
class HeldRefresher final : public TokenRefresher {
public:
    QCoro::Task<std::optional<QString>> refresh(IsCurrent stillCurrent) override {
        // Stored before the coroutine suspends, so a test can call the check as soon as the
        // refresh has begun.
        asked = std::move(stillCurrent);
        const async::Future<std::optional<QString>> answered = answer.future();
        co_return co_await answered;
    }

    IsCurrent asked;
    // One completer serves one refresh, so a test should let only a single request reach this
    // refresher.
    async::Completer<std::optional<QString>> answer;
};

// Closing a session's client ends everything it has in flight, wherever each request stands:
// the callers fail at once with the session-ended failure, the calls are aborted, and nothing
// that arrives later changes an outcome or sends anything.
TEST_F(HttpApiClientTest, ClosingEndsEveryRequestInFlightAtOnce) {
    auto held = std::make_shared<HeldRefresher>();
    // The last argument is the client's own session check. It stays true throughout, so what ends
    // these requests is close() and nothing else.
    HttpApiClient client(http, QUrl(QStringLiteral("https://api.example.test/")), clock, tokens, held,
                         [] { return true; });

    auto plainRead = observe(async::toFuture(client.get(QStringLiteral("/a"))));            // 0: no headers yet
    auto plainWrite = observe(async::toFuture(client.post(QStringLiteral("/b"))));          // 1: headers, no body
    auto boundRead = client.getWithDrain(QStringLiteral("/c"), [] { return true; });       // 2
    auto boundWrite = client.putWithDrain(QStringLiteral("/d"), [] { return true; }, Json::object());  // 3
    auto refreshing = observe(async::toFuture(client.get(QStringLiteral("/e"))));           // 4: 401, refreshing
    auto boundReadOutcome = observe(boundRead.response);
    auto boundWriteOutcome = observe(boundWrite.response);
    auto readDrained = observeDone(boundRead.drained);
    http->at(1).call->completeHeaders();
    http->at(4).call->complete(FakeHttpClient::reply(401, "{}"));
    clock.pump();
    // Makes sure the fifth request really waits in the refresher; otherwise closing would not be
    // tested at that stage.
    ASSERT_TRUE(held->asked);
    EXPECT_TRUE(held->asked());

    client.close();
    clock.pump();
    EXPECT_FALSE(held->asked()) << "the refresher is told the request is no longer current";
    const std::pair<std::shared_ptr<Outcome<ApiResponse<Json>>>, const char*> outcomes[] = {
        {plainRead, "READ_SUPERSEDED"},
        {plainWrite, "MUTATION_SUPERSEDED"},
        {boundReadOutcome, "READ_SUPERSEDED"},
        {boundWriteOutcome, "MUTATION_SUPERSEDED"},
        {refreshing, "READ_SUPERSEDED"},
    };
    for (const auto& [outcome, code] : outcomes) {
        const ApiException failure = apiFailureOf(*outcome);
        EXPECT_EQ(failure.kind(), ApiErrorKind::network) << code;
        EXPECT_EQ(failure.code(), code);
        EXPECT_EQ(failure.message(), "The session is no longer current.");
    }
    // Only calls 0 to 3 were still open. Call 4 had already completed with its 401, so there is
    // nothing left of it to abort.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(http->at(i).aborted) << i;
    }
    EXPECT_FALSE(*readDrained) << "the aborted read has not ended yet";

    // Late answers: the replies, and a new token from the refresh. Nothing is repeated.
    for (std::size_t i = 0; i < 4; ++i) {
        http->at(i).call->complete(FakeHttpClient::reply(200, R"({"late":true})"));
    }
    // Wakes the waiting refresh after the close. The new token must not lead to a repeat, so the
    // count below stays at 5.
    held->answer.complete(QStringLiteral("fresh"));
    clock.pump();
    EXPECT_TRUE(*readDrained);
    // Checked a second time, because neither the late replies nor the token may replace a failure
    // already delivered.
    for (const auto& [outcome, code] : outcomes) {
        EXPECT_EQ(apiFailureOf(*outcome).code(), code);
    }
    EXPECT_EQ(http->count(), 5u);

    // Later requests fail the same way without being sent; so do those of a client whose own
    // session check says no.
    auto afterClose = observe(async::toFuture(client.del(QStringLiteral("/f"))));
    // This client was never closed. Its own check says no from the start, which must give the same
    // codes and send nothing.
    HttpApiClient stale(http, QUrl(QStringLiteral("https://api.example.test/")), clock, tokens, held,
                        [] { return false; });
    auto staleRead = observe(async::toFuture(stale.get(QStringLiteral("/g"))));
    clock.pump();
    EXPECT_EQ(apiFailureOf(*afterClose).code(), "MUTATION_SUPERSEDED");
    EXPECT_EQ(apiFailureOf(*staleRead).code(), "READ_SUPERSEDED");
    EXPECT_EQ(http->count(), 5u);
}

}  // namespace
}  // namespace trivalo::network
