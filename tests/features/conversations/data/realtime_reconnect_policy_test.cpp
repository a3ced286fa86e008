/*
 * Checks the reconnect back-off function and then the policy itself, with no real socket, server
 * or waiting. The fixture hands the policy callbacks that log connects, drops, reports and retry
 * numbers, and a refresh that stays pending until the test answers it. Each policy test reports
 * what the socket would have seen (failed, authenticated, disconnected), moves the fake clock, and
 * compares the logs. The policy reads its token from the same store the tests change, so the store
 * must be set before a refresh is answered or a retry falls due.
 */
#include "features/conversations/data/realtime_reconnect_policy.h"

#include "core/async/completer.h"
#include "core/network/api_exception.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace trivalo::conversations {
namespace {

using async::Completer;
using async::FakeClock;
using std::chrono::milliseconds;
using TokenResult = std::optional<QString>;

// Turns a future the test controls into the task type the refresh operation returns. The future is
// taken by value, so the coroutine frame holds it while suspended; an error set on the completer
// is rethrown at the co_await and ends the task with it.
QCoro::Task<TokenResult> awaitRefresh(async::Future<TokenResult> result) {
    TokenResult token = co_await result;
    co_return token;
}

TEST(JitteredReconnectDelayTest, FollowsTheBackOffTable) {
    struct Case {
        int retry;
        double random;
        int expectedMs;
    };
    // The rows fit 500 ms doubled per retry, times 0.8 to 1.2 by the random value, rounded, then
    // capped at 30000. Retry 6 shows the order: 32000 * 0.8 = 25600 is kept, while 32000 * 1.2 is
    // cut to 30000. Retry 0 with 0.99999 gives 599.998, hence 600. A negative retry counts as
    // retry 0.
    const Case cases[] = {
        {0, 0.0, 400},       {0, 0.5, 500},     {0, 0.99999, 600},  {1, 0.0, 800},
        {1, 0.99999, 1200},  {2, 0.5, 2000},    {3, 0.0, 3200},     {4, 0.99999, 9600},
        {5, 0.0, 12800},     {6, 0.0, 25600},   {6, 0.99999, 30000}, {10, 0.5, 30000},
        {-3, 0.5, 500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jitteredReconnectDelay(c.retry, c.random), milliseconds(c.expectedMs))
            << "retry " << c.retry << " random " << c.random;
    }
}

TEST(JitteredReconnectDelayTest, JitterStaysWithinTheUnitInterval) {
    // The value is random, so many draws are checked; 1.0 itself is excluded.
    for (int i = 0; i < 200; ++i) {
        const double r = reconnectJitter();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

// A socket that records what the policy asks of it; refreshes wait until the test answers them.
class ReconnectPolicyTest : public ::testing::Test {
protected:
    void SetUp() override { policy = makePolicy(); }
    // The policy is stopped before the open refreshes are failed, so those failures cannot start
    // new retries. One test resets the pointer, hence the null check.
    void TearDown() override {
        if (policy) policy->stop();
        dropRefreshes();
    }

    std::shared_ptr<RealtimeReconnectPolicy> makePolicy() {
        RealtimeReconnectPolicy::Operations operations;
        operations.connect = [this](const QString& token) {
            // Throws before the token is logged, so attempts holds just the connects that went
            // through.
            if (connectThrows) throw std::runtime_error("socket refused");
            attempts.append(token);
        };
        operations.dropTransport = [this] { ++drops; };
        operations.report = [this](const QString& label) { reports.append(label); };
        operations.refresh = [this] {
            // Each request gets its own completer at the back. A deque leaves the existing ones in
            // place as it grows.
            refreshes.emplace_back();
            return awaitRefresh(refreshes.back().future());
        };
        // Retry n waits (n + 1) seconds, so each step of the back-off is visible in time.
        operations.retryDelay = [this](int retry) {
            retryNumbers.push_back(retry);
            return milliseconds(1000 * (retry + 1));
        };
        return std::make_shared<RealtimeReconnectPolicy>(clock, tokens, std::move(operations));
    }

    // Answers the latest refresh, so one must have been requested. The pump lets the waiting
    // coroutines run on, so callers can check the outcome right away.
    void answerRefresh(TokenResult token) {
        refreshes.back().complete(std::move(token));
        clock.pump();
    }

    // Fails every refresh still unanswered, as a closed connection would, and forgets them all:
    // a refresh left waiting forever would never end.
    void dropRefreshes() {
        for (auto& refresh : refreshes) {
            if (!refresh.isCompleted()) {
                refresh.completeError(std::make_exception_ptr(std::runtime_error("connection closed")));
            }
        }
        clock.pump();
        refreshes.clear();
    }

    FakeClock clock;
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("t1"), QStringLiteral("r1"));
    QStringList attempts;
    int drops = 0;
    QStringList reports;
    std::deque<Completer<TokenResult>> refreshes;
    std::vector<int> retryNumbers;
    bool connectThrows = false;
    // Declared last and so released first, while the clock, store and logs its callbacks use still
    // exist.
    std::shared_ptr<RealtimeReconnectPolicy> policy;
};

TEST_F(ReconnectPolicyTest, TransportFailuresBackOffAndASuccessResetsTheCount) {
    policy->start(QStringLiteral("t1"));
    ASSERT_EQ(attempts, QStringList{"t1"});

    policy->failed(RealtimeConnectFailure::transport);
    // Stopping 1 ms short and then adding it pins the exact delay: retry 0 fires at 1000 ms, not
    // before.
    clock.advance(milliseconds(999));
    EXPECT_EQ(attempts.size(), 1);
    clock.advance(milliseconds(1));
    EXPECT_EQ(attempts.size(), 2);

    policy->failed(RealtimeConnectFailure::unavailable);
    clock.advance(milliseconds(1999));
    EXPECT_EQ(attempts.size(), 2);
    clock.advance(milliseconds(1));
    EXPECT_EQ(attempts.size(), 3);

    policy->authenticated();
    policy->disconnected();
    // Had the count not been reset, this would be retry 2 and wait 3000 ms.
    clock.advance(milliseconds(1000));
    EXPECT_EQ(attempts.size(), 4);
    EXPECT_EQ(retryNumbers, (std::vector<int>{0, 1, 0}));
}

TEST_F(ReconnectPolicyTest, FirstUnauthorizedRefusalRefreshesAtOnceAndLaterOnesFollowTheBackOff) {
    policy->start(QStringLiteral("t1"));
    policy->failed(RealtimeConnectFailure::unauthorized);
    // Advancing by zero runs what is due now without moving time, so a refresh seen here waited
    // for no back-off.
    clock.advance(milliseconds(0));
    ASSERT_EQ(refreshes.size(), 1u);

    // The store gets the new token before the answer arrives; an answer that differs from the
    // store is treated as superseded.
    tokens->setAccessToken(QStringLiteral("t2"));
    answerRefresh(QStringLiteral("t2"));
    EXPECT_EQ(attempts, (QStringList{"t1", "t2"}));

    // The refreshed token is refused too: the next refresh waits for retry number 0.
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(999));
    EXPECT_EQ(refreshes.size(), 1u);
    clock.advance(milliseconds(1));
    ASSERT_EQ(refreshes.size(), 2u);
    tokens->setAccessToken(QStringLiteral("t3"));
    answerRefresh(QStringLiteral("t3"));
    EXPECT_EQ(attempts.last(), "t3");

    // A success makes the immediate refresh available again.
    policy->authenticated();
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(0));
    EXPECT_EQ(refreshes.size(), 3u);
}

TEST_F(ReconnectPolicyTest, UnauthorizedWithAnAlreadyRenewedStoreTokenSkipsTheRefresh) {
    policy->start(QStringLiteral("t1"));
    // The refused attempt used t1 but the store now holds t2, so there is already a newer token to
    // try.
    tokens->setAccessToken(QStringLiteral("t2"));
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(0));
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(attempts, (QStringList{"t1", "t2"}));
}

TEST_F(ReconnectPolicyTest, AFailedRefreshIsRetriedAtTheBackOffPace) {
    struct Case {
        network::ApiErrorKind kind;
        const char* report;
    };
    for (const Case& c : {Case{network::ApiErrorKind::timeout, "refresh-timeout"},
                          Case{network::ApiErrorKind::server, "refresh-deferred"}}) {
        // Each round needs a fresh policy with its immediate refresh unused. The old one is
        // stopped before its pending refresh is failed, so that failure adds nothing to the logs
        // cleared next. The store still holds t1, as no refresh succeeds here.
        policy->stop();
        dropRefreshes();
        reports.clear();
        retryNumbers.clear();
        policy = makePolicy();
        policy->start(QStringLiteral("t1"));
        policy->failed(RealtimeConnectFailure::unauthorized);
        clock.advance(milliseconds(0));
        ASSERT_EQ(refreshes.size(), 1u);
        refreshes.back().completeError(std::make_exception_ptr(network::ApiException(c.kind, "down")));
        clock.pump();
        EXPECT_TRUE(reports.contains(c.report)) << c.report;
        EXPECT_TRUE(policy->isActive());
        // The failed refresh costs one back-off step, retry 0, and then a refresh is asked for
        // again rather than a connect with the refused token.
        clock.advance(milliseconds(1000));
        EXPECT_EQ(refreshes.size(), 2u) << c.report;
    }
}

// The store's newer token is used when another path renewed the session during our refresh:
// the user is still signed in, so the connection must come back.
TEST_F(ReconnectPolicyTest, ASupersededRefreshConnectsWithTheNewerStoredToken) {
    policy->start(QStringLiteral("t1"));
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(0));
    // The store changes while the refresh is pending, so its answer no longer matches; the stored
    // token wins.
    tokens->setAccessToken(QStringLiteral("from-rest"));
    answerRefresh(QStringLiteral("from-realtime"));

    EXPECT_TRUE(reports.contains("refresh-superseded"));
    EXPECT_TRUE(policy->isActive());
    EXPECT_EQ(attempts, (QStringList{"t1", "from-rest"}));
}

// Without credentials the policy keeps waiting on the back-off instead of ending, so credentials
// that come back for the same signed-in user reconnect without a new sign-in.
TEST_F(ReconnectPolicyTest, MissingCredentialsWaitOnTheBackOffInsteadOfEndingThePolicy) {
    policy->start(QStringLiteral("t1"));
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(0));
    tokens->setAccessToken(std::nullopt);
    answerRefresh(std::nullopt);

    EXPECT_TRUE(reports.contains("credentials-unavailable"));
    EXPECT_TRUE(policy->isActive());
    EXPECT_EQ(attempts.size(), 1);
    // Retry 0 comes due here and finds no token. Retry 1 then waits 2000 ms, so the token stored
    // in between is picked up at 3000 ms in total.
    clock.advance(milliseconds(1000));
    EXPECT_EQ(attempts.size(), 1);  // still nothing to connect with, and no network traffic

    tokens->setAccessToken(QStringLiteral("t5"));
    clock.advance(milliseconds(2000));
    EXPECT_EQ(attempts, (QStringList{"t1", "t5"}));
}

TEST_F(ReconnectPolicyTest, AnUnansweredHandshakeIsDroppedAfterTenSecondsAndRetried) {
    policy->start(QStringLiteral("t1"));
    clock.advance(milliseconds(9999));
    EXPECT_EQ(drops, 0);
    clock.advance(milliseconds(1));
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(policy->isHandshaking());
    // The expiry counts as a failure and schedules retry 0, one second later.
    clock.advance(milliseconds(1000));
    EXPECT_EQ(attempts.size(), 2);

    // A connection error after the expiry belongs to the retired attempt's socket cycle only.
    policy->authenticated();
    // Twice the ten-second limit passes, so a handshake timer left running after the success would
    // add a second drop.
    clock.advance(milliseconds(20000));
    EXPECT_EQ(drops, 1);
}

TEST_F(ReconnectPolicyTest, ForegroundBringsAnAttemptForwardAtMostOncePerFiveSeconds) {
    policy->start(QStringLiteral("t1"));
    policy->failed(RealtimeConnectFailure::transport);  // retry in 1 s
    // The resume replaces the one-second wait with an attempt due now and starts the five-second
    // cooldown.
    policy->resume();
    clock.advance(milliseconds(0));
    EXPECT_EQ(attempts.size(), 2);

    policy->failed(RealtimeConnectFailure::transport);  // retry in 2 s
    clock.advance(milliseconds(100));
    policy->resume();  // within the cooldown: waits for the normal timer
    clock.advance(milliseconds(0));
    EXPECT_EQ(attempts.size(), 2);
    EXPECT_TRUE(reports.contains("foreground-deferred-cooldown"));
    // 100 + 1900 ms completes the two-second retry, so the deferred resume neither hastened nor
    // delayed it.
    clock.advance(milliseconds(1900));
    EXPECT_EQ(attempts.size(), 3);

    policy->failed(RealtimeConnectFailure::transport);  // retry in 3 s
    // 2000 + 3000 ms puts the clock exactly five seconds after the first resume, where the next
    // one is allowed again. It skips the four-second wait of retry 3.
    clock.advance(milliseconds(3000));                   // cooldown over, 4th attempt on back-off
    policy->failed(RealtimeConnectFailure::transport);
    policy->resume();
    clock.advance(milliseconds(0));
    EXPECT_EQ(attempts.size(), 5);
}

TEST_F(ReconnectPolicyTest, ResumeWhileConnectedOrStoppedDoesNothing) {
    policy->start(QStringLiteral("t1"));
    policy->authenticated();
    policy->resume();
    clock.advance(milliseconds(60000));
    EXPECT_EQ(attempts.size(), 1);

    // The disconnect calls for a retry, so stop has something pending to cancel before resume is
    // tried.
    policy->disconnected();
    policy->stop();
    policy->resume();
    clock.advance(milliseconds(60000));
    EXPECT_EQ(attempts.size(), 1);
    EXPECT_FALSE(policy->hasScheduledRetry());
}

TEST_F(ReconnectPolicyTest, BlockedNetworkAbandonsTheHandshakeAndItsReturnAttemptsAtOnce) {
    policy->start(QStringLiteral("t1"));
    policy->setNetworkAccess(RealtimeNetworkAccess::blocked);
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(policy->isHandshaking());
    // Long enough to outlast the handshake limit and many back-off steps: while blocked, no retry
    // is made.
    clock.advance(milliseconds(120000));
    EXPECT_EQ(attempts.size(), 1);

    policy->setNetworkAccess(RealtimeNetworkAccess::allowed);
    clock.advance(milliseconds(0));
    EXPECT_EQ(attempts.size(), 2);
}

TEST_F(ReconnectPolicyTest, StartingWhileBlockedWaitsForAccess) {
    struct Case {
        RealtimeNetworkAccess next;
        int delayMs;
    };
    // Allowed access connects without a back-off wait, while unknown access waits the first step
    // of 1000 ms.
    for (const Case& c : {Case{RealtimeNetworkAccess::allowed, 0}, Case{RealtimeNetworkAccess::unknown, 1000}}) {
        attempts.clear();
        policy->stop();
        policy = makePolicy();
        policy->setNetworkAccess(RealtimeNetworkAccess::blocked);
        policy->start(QStringLiteral("t1"));
        EXPECT_TRUE(attempts.isEmpty());
        policy->setNetworkAccess(c.next);
        // For unknown the clock stands at 999 ms at the next check. For allowed it has not moved,
        // which shows that the attempt is left to the clock and not made inside setNetworkAccess.
        if (c.delayMs > 0) clock.advance(milliseconds(c.delayMs - 1));
        EXPECT_TRUE(attempts.isEmpty());
        clock.advance(milliseconds(1));
        EXPECT_EQ(attempts, QStringList{"t1"}) << toName(c.next).toStdString();
    }
}

TEST_F(ReconnectPolicyTest, StopDropsARefreshInFlightAndEveryTimer) {
    policy->start(QStringLiteral("t1"));
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(0));
    ASSERT_EQ(refreshes.size(), 1u);
    policy->stop();
    // A new token in both store and answer would make a running policy connect, so the unchanged
    // count shows that the late answer is ignored.
    tokens->setAccessToken(QStringLiteral("t2"));
    answerRefresh(QStringLiteral("t2"));
    clock.advance(milliseconds(120000));
    EXPECT_EQ(attempts.size(), 1);
}

TEST_F(ReconnectPolicyTest, ARefreshOutlivingItsPolicyIsHarmless) {
    policy->start(QStringLiteral("t1"));
    policy->failed(RealtimeConnectFailure::unauthorized);
    clock.advance(milliseconds(0));
    // Gives up the fixture's hold without calling stop, while the refresh is still pending. The
    // answer then resumes a coroutine whose policy must neither be touched nor connect.
    policy.reset();
    answerRefresh(QStringLiteral("t2"));
    EXPECT_EQ(attempts.size(), 1);
}

TEST_F(ReconnectPolicyTest, ASocketThatThrowsOnConnectCountsAsATransportFailure) {
    connectThrows = true;
    policy->start(QStringLiteral("t1"));
    EXPECT_TRUE(reports.contains("transport-error"));
    EXPECT_TRUE(policy->hasScheduledRetry());
    // The socket works again before retry 0 is due, and the single logged attempt is that retry,
    // since the throwing one was never logged.
    connectThrows = false;
    clock.advance(milliseconds(1000));
    EXPECT_EQ(attempts, QStringList{"t1"});
}

}  // namespace
}  // namespace trivalo::conversations
