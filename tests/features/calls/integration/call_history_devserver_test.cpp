// The call history against the development backend: what the Calls tab reads, page by page.

#include "call_devserver_fixture.h"

#include "features/calls/application/call_history_controller.h"
#include "features/calls/data/remote_call_history_repository.h"

#include <QRandomGenerator>

namespace trivalo::calls::testing {
namespace {

// Seeds a known call history on the backend, reads it through the repository and the controller,
// and compares ids, order and times with what was seeded. The repository tests pass each page's
// cursor to the next read by hand, while the controller test lets loadMore do so and checks the
// accumulated list. Seeding comes before the reads because it also sets the page size that decides
// where the pages break. The last test sends a made-up cursor and expects the backend's 400 to
// arrive as an ApiException.
class CallHistoryDevServerTest : public CallDevServerTest {
protected:
    // The repository gets its session before it is handed out, so callers can read at once. The
    // controller test passes the same user id and generation 1, so both name one session.
    std::shared_ptr<RemoteCallHistoryRepository> historyOf(CallDevice& device) {
        auto repository = std::make_shared<RemoteCallHistoryRepository>(device.api);
        repository->activateSession(auth::AuthenticatedSessionIdentity{device.userId, 1});
        return repository;
    }

    // `count` missed calls of Ana's from Bia, one a minute, oldest first, and the page size of every
    // history read; → their call ids in that order.
    QStringList seedMissedCalls(int count, int pageSize) {
        Json entries = Json::array();
        QStringList ids;
        for (int minute = 0; minute < count; ++minute) {
            // Ids are the one-based number padded with zeros to 24 digits: minute 0 gives
            // 000000000000000000000001 and minute 24 ends in 025. They are distinct and
            // predictable, so a test can compare whole lists.
            const QString id = QStringLiteral("%1").arg(minute + 1, 24, 10, QLatin1Char('0'));
            ids.append(id);
            // The minute fills a two-digit field within one hour, so count must stay at or below
            // 60 for the timestamps to be valid times.
            const std::string at = QStringLiteral("2024-05-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')).toStdString();
            entries.push_back({{"callId", id.toStdString()}, {"peerUserId", biaId.toStdString()},
                               {"direction", "incoming"}, {"kind", "voice"}, {"status", "missed"},
                               {"createdAt", at}, {"missedAt", at}});
        }
        control(QStringLiteral("/__dev/calls/history"),
                Json{{"userId", anaId.toStdString()}, {"entries", entries}, {"pageSize", pageSize}});
        return ids;
    }
};

QStringList idsOf(const QList<CallHistoryItem>& items) {
    QStringList ids;
    for (const CallHistoryItem& item : items) ids.append(item.callId);
    return ids;
}

TEST_F(CallHistoryDevServerTest, ReadsThreePagesNewestFirstUntilTheLastCursorIsNull) {
    // With 25 entries and a page size of 10 the reads should return 10, 10 and 5 items, which
    // covers two full pages and a short last one.
    QStringList seeded = seedMissedCalls(25, 10);
    const auto history = historyOf(*ana);

    const CallHistoryPage first = waitForTask(history->getCallHistory());
    ASSERT_TRUE(first.nextCursor.has_value());
    const CallHistoryPage second = waitForTask(history->getCallHistory(first.nextCursor));
    ASSERT_TRUE(second.nextCursor.has_value());
    EXPECT_NE(second.nextCursor, first.nextCursor);
    const CallHistoryPage third = waitForTask(history->getCallHistory(second.nextCursor));
    EXPECT_EQ(third.nextCursor, std::nullopt);

    EXPECT_EQ(first.items.size(), 10);
    EXPECT_EQ(second.items.size(), 10);
    EXPECT_EQ(third.items.size(), 5);
    // Seeding runs oldest first and the history newest first, so the expected list is turned round
    // before it is compared. Joining the three pages then shows a gap, a repeat or a wrong order
    // at a page break.
    std::reverse(seeded.begin(), seeded.end());
    EXPECT_EQ(idsOf(first.items) + idsOf(second.items) + idsOf(third.items), seeded);
    const CallHistoryItem& newest = first.items.front();
    EXPECT_EQ(newest.peerUserId, biaId);
    EXPECT_EQ(newest.status, CallHistoryTerminalStatus::missed);
    // The newest of 25 entries was seeded with minute 24, hence 10:24.
    EXPECT_EQ(newest.createdAt, *formatting::Instant::utc(2024, 5, 1, 10, 24));
}

TEST_F(CallHistoryDevServerTest, TheControllerAppendsEveryPageAndShowsACallThatJustEnded) {
    // The seeded calls are dated 2024, so the call placed next has to come out ahead of them.
    seedMissedCalls(25, 10);
    // A call Bia places and Ana declines is her newest entry.
    const QByteArray attempt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const Json placed = bia->post(QStringLiteral("/api/v1/calls"),
                                  Json{{"clientCallId", "call-" + attempt.leftJustified(32, '0').toStdString()},
                                       {"calleeUserId", anaId.toStdString()}, {"kind", "video"}});
    const QString callId = text(placed.at("callId"));
    ana->post(QStringLiteral("/api/v1/calls/%1/decline").arg(callId));

    CallHistoryController controller(historyOf(*ana), auth::AuthenticatedSessionIdentity{anaId, 1});
    // The assertion sits in a lambda that returns void, as gtest needs; when it fails it leaves
    // the lambda, not the test.
    const auto settle = [&](async::Future<void> future) {
        ASSERT_TRUE(waitUntil([&] { return future.isCompleted(); })) << server.stderrTail().toStdString();
    };
    settle(controller.loadInitial());
    // 26 entries in pages of 10 take loadInitial and two loadMore calls. A load error stops the
    // loop, and the bound of nine calls keeps a cursor that never runs out from hanging the test.
    for (int pages = 1; controller.state().nextCursor && !controller.state().loadMoreError && pages < 10; ++pages) {
        settle(controller.loadMore());
    }

    const CallHistoryState& state = controller.state();
    EXPECT_EQ(state.phase, CallHistoryLoadPhase::loaded);
    EXPECT_FALSE(state.loadMoreError || state.refreshError);
    ASSERT_EQ(state.items.size(), 26);
    const CallHistoryItem& declined = state.items.front();
    EXPECT_EQ(declined.callId, callId);
    EXPECT_EQ(declined.direction, CallHistoryDirection::incoming);
    EXPECT_EQ(declined.kind, DirectCallKind::video);
    EXPECT_EQ(declined.status, CallHistoryTerminalStatus::declined);
    EXPECT_TRUE(declined.declinedAt.has_value());
    // Neighbours may share a timestamp, so the order is checked as not increasing rather than
    // strictly falling.
    for (qsizetype i = 1; i < state.items.size(); ++i) {
        EXPECT_GE(state.items[i - 1].createdAt, state.items[i].createdAt) << i;
    }

    // The caller sees the same call from the other side.
    const CallHistoryPage biaFirst = waitForTask(historyOf(*bia)->getCallHistory());
    ASSERT_FALSE(biaFirst.items.isEmpty());
    EXPECT_EQ(biaFirst.items.front().callId, callId);
    EXPECT_EQ(biaFirst.items.front().direction, CallHistoryDirection::outgoing);
    controller.dispose();
}

TEST_F(CallHistoryDevServerTest, ACursorTheServerDidNotHandOutIsRefused) {
    const auto history = historyOf(*ana);
    try {
        waitForTask(history->getCallHistory(QStringLiteral("bm90IGEgY3Vyc29y")));
        // This is reached when the read returns normally; an ApiException jumps past it to the
        // checks below.
        ADD_FAILURE() << "a forged cursor was accepted";
    } catch (const network::ApiException& error) {
        EXPECT_EQ(error.kind(), network::ApiErrorKind::server);
        EXPECT_EQ(error.statusCode(), 400);
        EXPECT_EQ(error.code(), QStringLiteral("VALIDATION_ERROR"));
    }
}

}  // namespace
}  // namespace trivalo::calls::testing
