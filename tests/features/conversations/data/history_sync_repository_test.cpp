/*
 * Drives HistorySyncRepository against two fake clients and checks what it sends, which failures
 * it reports and when it may send at all. The scripted client answers at once from a prepared
 * answer and suits tests of queries, input checks and error codes. The gated client leaves the
 * answer and the drained signal of each exchange open until the test completes them, which makes
 * the session and queue rules visible step by step. Answers are parsed on another thread, so tests
 * wait for a condition before they check a result. A read counts as refused unsent only if the
 * client has recorded no further request.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/history_sync/history_sync_repository.h"
#include "history_sync_wire_fixture.h"
#include "support/hostile_path_ids.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace trivalo::conversations {
namespace {

// Pages are parsed on the thread pool: their answers come from another thread, so the waits sleep
// for events instead of counting turns.
using ::trivalo::testing::waitUntil;
using ::trivalo::testing::waitForTask;
using testing::queryText;
using testing::ScriptedApiClient;
using S = ScriptedApiClient;
using network::ApiErrorKind;
using network::ApiException;
using network::Json;
namespace fx = testing;

QString q(const std::string& text) { return QString::fromStdString(text); }
std::optional<QString> oq(const std::string& text) { return q(text); }

// A feed page without changes at the given revision. It is valid only if the request cursor is at
// that same revision, or if there is no cursor and the revision is 0; MapsFailures uses revision 2
// without a cursor as a broken page.
Json emptyFeed(std::int64_t revision = 0) {
    return Json{{"changes", Json::array()}, {"watermark", revision}, {"nextCursor", fx::feedCursor(revision)},
                {"hasMore", false}};
}

// Waits for a read that must fail and returns its exception, so a caller can check code, status
// and retry time. An exception of another type passes through and fails the test.
template<class T>
HistorySyncRepositoryException failureOf(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task));
    } catch (const HistorySyncRepositoryException& failure) {
        return failure;
    }
    // Not fatal, because a function that returns a value cannot use a fatal check. The code none
    // returned below matches no expected code, so the caller's comparison fails as well.
    ADD_FAILURE() << "the read succeeded";
    return HistorySyncRepositoryException(QStringLiteral("none"));
}

// A client whose answers and drained signals the test completes by hand.
class GatedClient final : public network::ApiClient {
public:
    // The answer and the end of the exchange are two separate signals, since a slot is freed by
    // the second and not by the first.
    struct Exchange {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> response;
        async::Completer<void> drained;
    };
    // Exchanges stay in the order they were sent, so an index names the same one for the whole
    // test. Appending to a deque does not move the elements already in it.
    std::deque<Exchange> exchanges;

    // A read sent without a drained signal could never free its slot, so such a call is made to
    // fail loudly.
    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest) override {
        throw std::logic_error("plain calls are not used");
    }
    // The exchange is recorded before its futures are handed out, so the size of the queue is the
    // number of requests sent so far.
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        exchanges.push_back(Exchange{std::move(request), {}, {}});
        return {exchanges.back().response.future(), exchanges.back().drained.future(), std::make_shared<bool>(false)};
    }
};

// Runs a read and stores its code, or ok, in a string that the test shares. An empty string means
// that the read is still running, which is what the waits below look for. The pointer is taken by
// value so that the coroutine keeps the string alive while it is suspended.
QCoro::Task<void> collect(QCoro::Task<HistorySyncChangesPage> read, std::shared_ptr<QString> outcome) {
    try {
        co_await read;
        *outcome = QStringLiteral("ok");
    } catch (const HistorySyncRepositoryException& failure) {
        *outcome = failure.code();
    }
}

class HistorySyncRepositoryTest : public ::testing::Test {
protected:
    // Declared before the repository, which is built from it: members are initialised in this
    // order and destroyed in the reverse one.
    ScriptedApiClient client;
    bool current = true;
    // The session test reads the member each time it is called, so it sees the value of that
    // moment and not the one at construction.
    HistorySyncRepository repository{client, q(fx::userA), [this] { return current; }};
};

TEST_F(HistorySyncRepositoryTest, SendsEachReadWithItsQuery) {
    // The page is at revision 3, as is the cursor sent below; without that cursor it would be
    // refused as broken.
    client.script(S::ok(emptyFeed(3)));
    const auto changes = waitForTask(repository.changes(oq(fx::feedCursor(3)), oq(fx::epochOne)));
    EXPECT_EQ(changes.revision, 3);
    EXPECT_EQ(client.last().path, QStringLiteral("/api/v1/history-sync/changes"));
    // The feed never sends the epoch, even when it is known.
    EXPECT_EQ(queryText(client.last()), QStringLiteral("limit=100&schemaVersion=3&cursor=") + q(fx::feedCursor(3)));
    // Sent with a drained signal, and with a session test attached to the request itself.
    EXPECT_TRUE(client.sent().back().withDrain);
    EXPECT_TRUE(client.last().isCurrent);

    client.script(S::ok(Json{{"epoch", fx::epochOne}, {"conversationIds", Json::array()}, {"nextCursor", nullptr},
                             {"hasMore", false}}));
    waitForTask(repository.catalog(std::nullopt, oq(fx::epochOne)));
    EXPECT_EQ(client.last().path, QStringLiteral("/api/v1/history-sync/conversations"));
    // The catalogue does send the epoch, and a cursor that is not given leaves no empty parameter
    // behind.
    EXPECT_EQ(queryText(client.last()), QStringLiteral("limit=100&schemaVersion=3&epoch=") + q(fx::epochOne));

    client.script(S::ok(fx::projectionJson({1, 2})));
    const auto projection = waitForTask(repository.projection(q(fx::conversationC), 100, std::nullopt, oq(fx::epochOne)));
    EXPECT_EQ(projection.messages.size(), 2);
    EXPECT_EQ(client.last().path, QStringLiteral("/api/v1/history-sync/conversations/") + q(fx::conversationC));
    EXPECT_EQ(queryText(client.last()), QStringLiteral("limit=100&schemaVersion=3&epoch=") + q(fx::epochOne));
}

TEST_F(HistorySyncRepositoryTest, RefusesBadInputsWithoutARequest) {
    // One character more than a feed or catalogue cursor may have. Projection cursors have a
    // higher limit: 600 characters pass below and 641 do not.
    const std::string longCursor(513, 'A');
    // Each case holds a function and not a started read, so the reads run one at a time in the
    // loop.
    struct Case { const char* name; std::function<HistorySyncRepositoryException()> read; };
    const Case cases[] = {
        {"bad epoch", [&] { return failureOf(repository.changes(std::nullopt, QStringLiteral("nope"))); }},
        {"empty cursor", [&] { return failureOf(repository.catalog(QString(), std::nullopt)); }},
        {"cursor too long", [&] { return failureOf(repository.changes(q(longCursor), std::nullopt)); }},
        {"cursor outside the alphabet", [&] { return failureOf(repository.catalog(QStringLiteral("a+b"), std::nullopt)); }},
        {"page size 0", [&] { return failureOf(repository.projection(q(fx::conversationC), 0, std::nullopt, std::nullopt)); }},
        {"page size 101", [&] { return failureOf(repository.projection(q(fx::conversationC), 101, std::nullopt, std::nullopt)); }},
        {"conversation id", [&] { return failureOf(repository.projection(QStringLiteral("../x"), 100, std::nullopt, std::nullopt)); }},
        {"projection cursor too long",
         [&] { return failureOf(repository.projection(q(fx::conversationC), 100, QString(641, u'A'), std::nullopt)); }},
    };
    // Unlike the protocol tests, all kinds of bad input share the one code invalid_request here.
    for (const Case& c : cases) EXPECT_EQ(c.read().code(), QStringLiteral("invalid_request")) << c.name;
    EXPECT_TRUE(client.sent().empty());
    // A projection cursor may be longer than a feed cursor.
    client.script(S::failing(S::http(500)));
    // The error of the scripted 500 shows that this request got past the input check and reached
    // the client.
    EXPECT_EQ(failureOf(repository.projection(q(fx::conversationC), 100, QString(600, u'A'), std::nullopt)).code(),
              QStringLiteral("http_error"));

    // A user id in the wrong form is refused by the constructor, before there is a read to check.
    EXPECT_THROW(HistorySyncRepository(client, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"), [] { return true; }),
                 HistorySyncRepositoryException);
}

TEST_F(HistorySyncRepositoryTest, MapsFailures) {
    // Builds a 429 whose third argument is the raw text of the retry header, so that the parsing
    // of that text is tested too.
    const auto withRetry = [](const char* header) {
        return ApiException::fromHttp(429, Json{{"error", {{"code", "RATE_LIMITED"}}}}, QString::fromLatin1(header));
    };
    struct Case { const char* name; S::Answer answer; QString code; std::optional<int> status; std::optional<int> retry; };
    // A retry time is passed on only for a usable number of seconds: 120 gives 120, while 0, the
    // five digits of 12000 and a date give none, with the code still rate_limited. A 409 needs its
    // server code to be told apart from a plain http_error. A 204 is a success status but carries
    // no page, so it is an http_error with its status kept. Failures without an HTTP answer have
    // no status.
    const Case cases[] = {
        {"401", S::failing(S::http(401)), QStringLiteral("unauthorized"), 401, {}},
        {"403", S::failing(S::http(403)), QStringLiteral("forbidden"), 403, {}},
        {"409 without a code", S::failing(S::http(409)), QStringLiteral("http_error"), 409, {}},
        {"409 reset", S::failing(S::http(409, QStringLiteral("HISTORY_RESET_REQUIRED"))), QStringLiteral("reset_required"), 409, {}},
        {"409 ahead", S::failing(S::http(409, QStringLiteral("HISTORY_CURSOR_AHEAD"))), QStringLiteral("cursor_ahead"), 409, {}},
        {"429 after 120 s", S::failing(withRetry("120")), QStringLiteral("rate_limited"), 429, 120},
        {"429 after 0 s", S::failing(withRetry("0")), QStringLiteral("rate_limited"), 429, {}},
        {"429 after five digits", S::failing(withRetry("12000")), QStringLiteral("rate_limited"), 429, {}},
        {"429 at a date", S::failing(withRetry("Wed, 21 Oct 2026 07:28:00 GMT")), QStringLiteral("rate_limited"), 429, {}},
        {"500", S::failing(S::http(500)), QStringLiteral("http_error"), 500, {}},
        {"204", S::ok(nullptr, 204), QStringLiteral("http_error"), 204, {}},
        {"network", S::failing(S::transport(ApiErrorKind::network)), QStringLiteral("network_error"), {}, {}},
        {"timeout", S::failing(S::transport(ApiErrorKind::timeout)), QStringLiteral("timeout"), {}, {}},
        {"server without status", S::failing(S::transport(ApiErrorKind::server)), QStringLiteral("http_error"), {}, {}},
        {"undecodable", S::failing(S::transport(ApiErrorKind::invalidResponse)), QStringLiteral("invalid_response"), {}, {}},
        // The protocol's detailed code stays inside the repository.
        {"broken page", S::ok(emptyFeed(2)), QStringLiteral("invalid_response"), {}, {}},
        {"not JSON", S::ok(Json("<html>")), QStringLiteral("invalid_response"), {}, {}},
    };
    for (const Case& c : cases) {
        // Each answer is scripted right before its read, so cases cannot take each other's
        // answers.
        client.script(c.answer);
        const auto failure = failureOf(repository.changes(std::nullopt, std::nullopt));
        EXPECT_EQ(failure.code(), c.code) << c.name;
        EXPECT_EQ(failure.statusCode(), c.status) << c.name;
        EXPECT_EQ(failure.retryAfterSeconds(), c.retry) << c.name;
    }
    // The text names the code and writes a missing status as null.
    EXPECT_EQ(QString::fromUtf8(HistorySyncRepositoryException(QStringLiteral("timeout")).what()),
              QStringLiteral("HistorySyncRepositoryException(timeout, null)"));
}

TEST(HistorySyncRepositorySession, AnEndedSessionSendsNothingMore) {
    GatedClient client;
    bool current = true;
    HistorySyncRepository repository(client, q(fx::userA), [&current] { return current; });
    auto outcome = std::make_shared<QString>();
    auto reading = collect(repository.changes(std::nullopt, std::nullopt), outcome);
    // The request is already recorded when the call returns, with no turn of the event loop in
    // between.
    ASSERT_EQ(client.exchanges.size(), 1u);
    // The session ends while the read is on the wire: its answer is not handed on.
    current = false;
    // The page is valid, so only the ended session can turn this read into a failure.
    client.exchanges[0].response.complete({emptyFeed(), 200, {}});
    client.exchanges[0].drained.complete();
    ASSERT_TRUE(waitUntil([&] { return !outcome->isEmpty(); }));
    EXPECT_EQ(*outcome, QStringLiteral("session_changed"));

    // Stale for good, even if the test would answer true again.
    current = true;
    // The repository remembers that the session ended; the count below shows that the read stopped
    // before the client.
    EXPECT_EQ(failureOf(repository.changes(std::nullopt, std::nullopt)).code(), QStringLiteral("session_changed"));
    EXPECT_EQ(client.exchanges.size(), 1u);
}

TEST(HistorySyncRepositoryStart, AReadAfterTheSessionEndedIsNeverSent) {
    ScriptedApiClient client;
    HistorySyncRepository repository(client, q(fx::userA), [] { return false; });
    EXPECT_EQ(failureOf(repository.catalog(std::nullopt, std::nullopt)).code(), QStringLiteral("session_changed"));
    // A session test that throws counts as an ended session, and its own exception does not reach
    // the caller.
    HistorySyncRepository throwing(client, q(fx::userA), []() -> bool { throw std::runtime_error("gone"); });
    EXPECT_EQ(failureOf(throwing.catalog(std::nullopt, std::nullopt)).code(), QStringLiteral("session_changed"));
    EXPECT_TRUE(client.sent().empty());
}

// Six exchanges at a time, one per connection the network layer keeps to the host: a seventh read
// starts only once one of them has drained, and none after an exchange drained with an error.
TEST(HistorySyncRepositoryQueue, ReadsWaitForASlotThatHasDrained) {
    GatedClient client;
    HistorySyncRepository repository(client, q(fx::userA), [] { return true; });
    std::vector<std::shared_ptr<QString>> outcomes;
    std::vector<QCoro::Task<void>> reads;
    // Eight reads for six slots leave two waiting, reads 6 and 7 counted from 0. Tasks and
    // outcomes are kept in vectors so that the reads stay alive until the end.
    for (int n = 0; n < 8; ++n) {
        outcomes.push_back(std::make_shared<QString>());
        reads.push_back(collect(repository.changes(std::nullopt, std::nullopt), outcomes.back()));
    }
    ASSERT_TRUE(waitUntil([&] { return client.exchanges.size() == 6; }));

    client.exchanges[0].response.complete({emptyFeed(), 200, {}});
    // The caller gets its page before the exchange has drained, so reading is not slowed by the
    // slot rule.
    ASSERT_TRUE(waitUntil([&] { return !outcomes[0]->isEmpty(); }));
    EXPECT_EQ(*outcomes[0], QStringLiteral("ok"));
    ::trivalo::testing::pumpTurns();
    EXPECT_EQ(client.exchanges.size(), 6u) << "a seventh read started before an exchange drained";

    client.exchanges[0].drained.complete();
    // Read 6 takes the freed slot, and read 7 is the only one still waiting.
    ASSERT_TRUE(waitUntil([&] { return client.exchanges.size() == 7; }));
    ::trivalo::testing::pumpTurns();
    EXPECT_EQ(client.exchanges.size(), 7u) << "one drained exchange frees one slot";

    // An exchange drains with an error: reads still waiting, and every later one, send nothing.
    client.exchanges[1].response.complete({emptyFeed(), 200, {}});
    // The answer of exchange 1 has arrived in full, so its read still ends with ok. The failed
    // drain affects only reads that were not yet sent: read 7, and the late one below.
    client.exchanges[1].drained.completeError(std::make_exception_ptr(std::runtime_error("reset")));
    ASSERT_TRUE(waitUntil([&] { return !outcomes[7]->isEmpty(); }));
    EXPECT_EQ(*outcomes[1], QStringLiteral("ok"));
    EXPECT_EQ(*outcomes[7], QStringLiteral("drain_unavailable"));
    auto late = std::make_shared<QString>();
    auto runLate = collect(repository.changes(std::nullopt, std::nullopt), late);
    ASSERT_TRUE(waitUntil([&] { return !late->isEmpty(); }));
    EXPECT_EQ(*late, QStringLiteral("drain_unavailable"));
    EXPECT_EQ(client.exchanges.size(), 7u);

    // The reads still in flight end too: a read left waiting on the server would outlive the test.
    for (std::size_t n = 2; n < client.exchanges.size(); ++n) {
        // Starts at 2 because exchanges 0 and 1 are complete, and covers the seventh exchange,
        // which belongs to read 6.
        client.exchanges[n].response.complete({emptyFeed(), 200, {}});
        client.exchanges[n].drained.complete();
    }
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) { return !outcome->isEmpty(); });
    }));
}

// Only an object id is ever sent, so every hostile id is refused.
TEST(HistorySyncRepositoryIds, EveryHostileIdIsRefusedUnsent) {
    using Probe = ::trivalo::testing::HostileIdProbe;
    Probe probe;
    // Uses the probe's own client, so the probe can see whether an id led to a request.
    HistorySyncRepository repository(*probe.client(), q(fx::userA), [] { return true; });
    probe.check("projection", "GET", QStringLiteral("/api/v1/history-sync/conversations/%1"),
                [&](QString id) { return repository.projection(id, 100, std::nullopt, std::nullopt); },
                Probe::refusedAs<HistorySyncRepositoryException>([](const HistorySyncRepositoryException& failure) {
                    // A refusal counts only with this code; a failure for another reason would not
                    // show that the id was checked.
                    return failure.code() == history_sync_repository_codes::invalidRequest;
                }),
                true);
}

}  // namespace
}  // namespace trivalo::conversations
