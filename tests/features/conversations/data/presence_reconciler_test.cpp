/*
 * Tests how the reconciler decides which presence to show for each watched user, with recorded
 * requests, hand-made answers and a fake clock. Watching users leads to requests, sent from a
 * microtask in batches; answers and pushed events are then merged by epoch and revision. A user
 * whose state is in doubt is shown as unknown and asked about again, by a new request, a timed
 * retry or the 60 s maintenance. Requests carry ids, so answers that are late or belong elsewhere
 * can be told apart. Disconnecting, resetting, disposing and destroying each end a different part
 * of this work.
 */
#include "features/conversations/data/presence_reconciler.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using formatting::Json;
using std::chrono::milliseconds;

// The tests need only two well-formed epochs that differ.
const char* const epochA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const epochB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Writes n in hexadecimal, padded with zeros to the 24 digits of a well-formed id: 120 ends in 78.
QString userId(int n) {
    return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
}

// The revision is passed as a string because it may be larger than an integer type can hold.
Json presenceJson(const QString& user, const char* revision, const char* status = "online",
                  const char* epoch = epochA) {
    Json json = Json::object();
    json["userId"] = user.toStdString();
    json["status"] = status;
    json["timestamp"] = "2024-01-01T00:00:00.000Z";
    json["epoch"] = epoch;
    json["revision"] = revision;
    return json;
}

// One recorded request with the callback that answers it, kept so that a test can answer late,
// twice or not at all.
struct Request {
    Json payload;
    PresenceReconciler::Answer answer;

    QString id() const { return QString::fromStdString(payload["requestId"].get<std::string>()); }
    int size() const { return static_cast<int>(payload["userIds"].size()); }
};

class PresenceReconcilerTest : public ::testing::Test {
protected:
    PresenceReconcilerTest() { reconciler = make(); }

    // Separate from the constructor so that a test can destroy the reconciler and build another
    // over the same clock and records.
    std::unique_ptr<PresenceReconciler> make() {
        return std::make_unique<PresenceReconciler>(
            clock,
            [this](const Json& payload, PresenceReconciler::Answer answer) {
                if (socketDown) throw std::runtime_error("disconnected");
                requests.push_back({payload, std::move(answer)});
            },
            [this](const PresenceSnapshot& snapshot) { snapshots.push_back(snapshot); });
    }

    // Replacing the watched users only schedules the request; flushing the microtasks sends it.
    void watch(const QStringList& users) {
        reconciler->replaceIntent(users);
        clock.flushMicrotasks();
    }
    void connect() {
        reconciler->authenticated();
        clock.flushMicrotasks();
    }
    // Answers the newest request with a valid envelope, so the tests vary just the presences. At
    // least one request must have been sent.
    void answer(std::vector<Json> presences) {
        Json body = Json::object();
        body["requestId"] = requests.back().id().toStdString();
        body["protocolVersion"] = 2;
        body["ok"] = true;
        body["presences"] = Json(std::move(presences));
        requests.back().answer(body);
        clock.flushMicrotasks();
    }
    void push(const Json& presence) {
        reconciler->handleEvent(QStringLiteral("presence:update"), presence);
        clock.flushMicrotasks();
    }
    // The shown status and revision of one user, "absent" when not shown.
    QString shown(const QString& user) const {
        for (const RemotePresence& presence : reconciler->view()) {
            if (presence.userId != user) continue;
            return toWire(presence.status) + (presence.revision ? "@" + presence.revision->toString() : QString());
        }
        return QStringLiteral("absent");
    }

    FakeClock clock;
    std::vector<Request> requests;
    std::vector<PresenceSnapshot> snapshots;
    bool socketDown = false;
    // Declared last so that it is destroyed first, while the clock and the vectors its callbacks
    // use still exist.
    std::unique_ptr<PresenceReconciler> reconciler;
};

TEST_F(PresenceReconcilerTest, AskesInBatchesOfFiftyOneRequestAtATime) {
    connect();
    QStringList users;
    for (int i = 1; i <= 120; ++i) users.append(userId(i));
    watch(users);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id(), "presence-1");
    EXPECT_EQ(requests[0].size(), 50);
    EXPECT_EQ(requests[0].payload["userIds"][0], userId(1).toStdString());
    // An answer without presences still ends the request, which lets the next batch go. The 120
    // users split into 50, 50 and 20, and those left out of an answer are not put into the batches
    // that follow.
    answer({});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].id(), "presence-2");
    EXPECT_EQ(requests[1].size(), 50);
    answer({});
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].id(), "presence-3");
    EXPECT_EQ(requests[2].size(), 20);
    EXPECT_EQ(requests[2].payload["userIds"][19], userId(120).toStdString());
}

TEST_F(PresenceReconcilerTest, WatchesOnlyWellFormedIdsInLowerCase) {
    connect();
    const QString upper = QStringLiteral("ABCDEF0123456789ABCDEF01");
    // The first two are the same id once lowered, the third has 23 digits instead of 24 and the
    // last is no id, so one user remains.
    watch({upper, upper.toLower(), QStringLiteral("abcdef0123456789abcdef0"), QStringLiteral("not-an-id")});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload.dump(),
              R"({"userIds":["abcdef0123456789abcdef01"],"requestId":"presence-1"})");
    ASSERT_FALSE(snapshots.empty());
    EXPECT_EQ(shown(upper.toLower()), "unknown");
}

TEST_F(PresenceReconcilerTest, AnAnswerIsReadEntryByEntry) {
    connect();
    const QString a = userId(1), b = userId(2), stranger = userId(99);
    watch({a, b});
    // Only the first entry can be used: the second names a user nobody watches, the third is no
    // object and the last has an unknown status.
    answer({presenceJson(a, "3"), presenceJson(stranger, "1"), Json("text"), presenceJson(b, "1", "busy")});
    EXPECT_EQ(shown(a), "online@3");
    EXPECT_EQ(shown(b), "unknown");  // unreadable entry: failed, retried
    EXPECT_EQ(shown(stranger), "absent");
    EXPECT_EQ(snapshots.back().presences.size(), 2);

    clock.advance(milliseconds(500));
    ASSERT_EQ(requests.size(), 2u);
    // The retry asks for b alone, since a was settled by the same answer.
    EXPECT_EQ(requests[1].payload["userIds"], Json::array({b.toStdString()}));
}

TEST_F(PresenceReconcilerTest, AUserListedTwiceFailsTheWholeAnswer) {
    connect();
    const QString a = userId(1), b = userId(2);
    watch({a, b});
    answer({presenceJson(a, "1"), presenceJson(b, "1"), presenceJson(a, "2")});
    EXPECT_EQ(shown(a), "unknown");
    // Even b, listed once and correctly, gets nothing from an answer that contradicts itself about
    // a.
    EXPECT_EQ(shown(b), "unknown");
    clock.advance(milliseconds(500));
    EXPECT_EQ(requests.back().size(), 2);
}

TEST_F(PresenceReconcilerTest, AnswersForAnotherRequestOrProtocolEndByTheTimer) {
    connect();
    const QString a = userId(1);
    watch({a});
    Json wrongId = {{"requestId", "presence-9"}, {"protocolVersion", 2}, {"ok", true},
                    {"presences", Json::array({presenceJson(a, "1")})}};
    Json wrongVersion = wrongId;
    wrongVersion["requestId"] = "presence-1";
    wrongVersion["protocolVersion"] = 1;
    // Neither answer ends the request, or the retry would come after 500 ms instead of 5500 ms.
    requests[0].answer(wrongId);
    requests[0].answer(wrongVersion);
    EXPECT_EQ(shown(a), "unknown");
    clock.advance(milliseconds(5000));  // the request ends with no answers
    clock.advance(milliseconds(500));   // and is retried
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(PresenceReconcilerTest, RetriesThreeTimesThenWaitsForTheMaintenance) {
    connect();
    const QString a = userId(1);
    watch({a});
    // Answers that never come: 5 s each, then retries after 500, 1000 and 2000 ms.
    std::vector<int> sentAt;
    int elapsed = 0;
    // The request sent at 0 times out at 5000 and is retried at 5500. That one times out at 10500,
    // with the next at 11500, then 16500 and 18500. The last times out at 23500, and nothing
    // follows until 60000.
    for (int step = 0; step < 60000; step += 100) {
        const std::size_t before = requests.size();
        clock.advance(milliseconds(100));
        elapsed += 100;
        if (requests.size() > before) sentAt.push_back(elapsed);
    }
    // After the fourth failure only the 60 s maintenance asks again.
    EXPECT_EQ(sentAt, (std::vector<int>{5500, 11500, 18500, 60000}));
}

TEST_F(PresenceReconcilerTest, RevisionsAreComparedAsNumbers) {
    connect();
    const QString a = userId(1);
    watch({a});
    answer({presenceJson(a, "9")});
    // Compared as text, "10" would come before "9" and the push would be dropped.
    push(presenceJson(a, "10", "offline"));
    EXPECT_EQ(shown(a), "offline@10");

    // Too long for a 64-bit integer, and different only in the last digit, which a floating-point
    // number would lose.
    const char* big = "9999999999999999999999999999999999999998";
    const char* bigger = "9999999999999999999999999999999999999999";
    push(presenceJson(a, big));
    EXPECT_EQ(shown(a), QStringLiteral("online@") + big);
    push(presenceJson(a, "11", "offline"));  // older than the 40-digit revision
    EXPECT_EQ(shown(a), QStringLiteral("online@") + big);
    push(presenceJson(a, bigger, "offline"));
    EXPECT_EQ(shown(a), QStringLiteral("offline@") + bigger);
}

TEST_F(PresenceReconcilerTest, APushForAUserNeverAnsweredIsBufferedAndTheUserAsked) {
    connect();
    const QString a = userId(1), b = userId(2);
    watch({a});
    answer({presenceJson(a, "1")});
    watch({a, b});
    ASSERT_EQ(requests.size(), 2u);
    const std::size_t published = snapshots.size();
    push(presenceJson(b, "5"));
    EXPECT_EQ(shown(b), "unknown");
    EXPECT_EQ(snapshots.size(), published);  // nothing visible changed
    answer({presenceJson(b, "3")});         // asked before the push: no longer counts
    EXPECT_EQ(shown(b), "unknown");
    // The new request goes out at once, without the 500 ms wait that follows a failure.
    ASSERT_EQ(requests.size(), 3u);
    answer({presenceJson(b, "3")});  // older than the buffered push of the same epoch
    EXPECT_EQ(shown(b), "online@5");
}

TEST_F(PresenceReconcilerTest, ANewEpochRetiresTheOldOne) {
    connect();
    const QString a = userId(1);
    watch({a});
    answer({presenceJson(a, "7")});

    // Revision 1 is lower than 7, but revisions compare only within one epoch. The push casts
    // doubt on what is shown without replacing it; the answer decides.
    push(presenceJson(a, "1", "offline", epochB));
    EXPECT_EQ(shown(a), "unknown");
    ASSERT_EQ(requests.size(), 2u);
    answer({presenceJson(a, "2", "offline", epochB)});
    EXPECT_EQ(shown(a), "offline@2");

    // Revision 8 would be newer than the 7 accepted earlier, but its epoch is retired, so it
    // neither shows nor causes a request.
    push(presenceJson(a, "8", "online", epochA));  // the replaced epoch
    EXPECT_EQ(shown(a), "offline@2");
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(PresenceReconcilerTest, AcceptedPresenceSurvivesAReconnectionButIsShownOnlyAfterAnAnswer) {
    connect();
    const QString a = userId(1);
    watch({a});
    answer({presenceJson(a, "1")});
    reconciler->disconnected();
    // The user is still watched, so the view lists them as unknown instead of leaving them out.
    EXPECT_EQ(shown(a), "unknown");
    connect();
    ASSERT_EQ(requests.size(), 2u);
    push(presenceJson(a, "2", "offline"));
    EXPECT_EQ(shown(a), "unknown");  // stored as accepted, not shown
    answer({presenceJson(a, "1")});  // older than what arrived since the request: the newer one wins
    EXPECT_EQ(shown(a), "offline@2");
}

TEST_F(PresenceReconcilerTest, AnEqualRevisionWithAnotherStateMakesTheUserUncertain) {
    connect();
    const QString a = userId(1);
    watch({a});
    answer({presenceJson(a, "4")});
    // Same epoch and revision, yet offline instead of online: nothing says which is right, so
    // neither is shown and the user is asked about again.
    push(presenceJson(a, "4", "offline"));
    EXPECT_EQ(shown(a), "unknown");
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(PresenceReconcilerTest, BlockEventsHideAUserAndOlderOnesAreIgnored) {
    connect();
    const QString a = userId(1);
    watch({a});
    answer({presenceJson(a, "1")});

    // The 7 belongs to the block events and is counted apart from the presence revision, which is
    // 1 here.
    reconciler->privacyChanged(a, 7, false);
    clock.flushMicrotasks();
    EXPECT_EQ(shown(a), "unknown");
    ASSERT_EQ(requests.size(), 2u);
    push(presenceJson(a, "2"));  // hidden: ignored
    EXPECT_EQ(shown(a), "unknown");

    // 5 is below the 7 already seen, so the event changes nothing although its flag is the
    // opposite.
    reconciler->privacyChanged(a, 5, true);  // older revision
    clock.flushMicrotasks();
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(PresenceReconcilerTest, ServerReadyAsksAgainForEveryUnknownUser) {
    // The connection is authenticated but the send throws, so the first request fails without
    // being recorded.
    socketDown = true;
    connect();
    const QString a = userId(1);
    watch({a});
    socketDown = false;
    // Asks without waiting for the 500 ms retry: the clock is not advanced here.
    reconciler->handleEvent(QStringLiteral("presence:ready"), Json{{"protocolVersion", 2}, {"handlerReady", true}});
    clock.flushMicrotasks();
    ASSERT_EQ(requests.size(), 1u);
    answer({presenceJson(a, "1")});
    reconciler->handleEvent(QStringLiteral("presence:ready"), Json{{"protocolVersion", 2}, {"handlerReady", true}});
    clock.flushMicrotasks();
    EXPECT_EQ(requests.size(), 1u);  // once per connection
}

TEST_F(PresenceReconcilerTest, TheMaintenanceAsksEverybodyWithoutHidingThem) {
    connect();
    const QString a = userId(1);
    watch({a});
    answer({presenceJson(a, "1")});
    clock.advance(milliseconds(60000));
    ASSERT_EQ(requests.size(), 2u);
    // The second request is still unanswered, and the known presence stays visible meanwhile.
    EXPECT_EQ(shown(a), "online@1");
}

TEST_F(PresenceReconcilerTest, ResetMakesObservationsInertAndForgetsTheWatchedUsers) {
    connect();
    const QString a = userId(1), b = userId(2);
    PresenceObservation old = reconciler->observe();
    old.update({a});
    clock.flushMicrotasks();
    ASSERT_EQ(requests.size(), 1u);

    reconciler->reset();
    EXPECT_TRUE(reconciler->view().isEmpty());
    EXPECT_FALSE(old.isActive());
    connect();
    // The old observation is inert, so b is not asked about. The count staying at 1 also shows
    // that a was forgotten, as the new connection would have asked for it.
    old.update({b});
    clock.flushMicrotasks();
    EXPECT_EQ(requests.size(), 1u);

    PresenceObservation current = reconciler->observe();
    current.update({b});
    clock.flushMicrotasks();
    EXPECT_EQ(requests.size(), 2u);
    // Cancelling drops the users this observation watched, and later updates through it are
    // ignored.
    current.cancel();
    EXPECT_TRUE(reconciler->view().isEmpty());
    current.update({a});
    EXPECT_TRUE(reconciler->view().isEmpty());
}

TEST_F(PresenceReconcilerTest, ALateAnswerOfASupersededRequestChangesNothing) {
    connect();
    const QString a = userId(1);
    watch({a});
    Request first = requests[0];
    reconciler->reconcile(true);  // the user is in doubt again before the answer
    // The first request keeps its place until its 5 s limit; the one that replaces it leaves at
    // that moment.
    clock.advance(milliseconds(5000));
    ASSERT_EQ(requests.size(), 2u);
    Json body = {{"requestId", "presence-1"}, {"protocolVersion", 2}, {"ok", true},
                 {"presences", Json::array({presenceJson(a, "1")})}};
    // The id and format are right, but the request has already ended, so its answer no longer
    // counts.
    first.answer(body);
    EXPECT_EQ(shown(a), "unknown");
    answer({presenceJson(a, "2")});
    EXPECT_EQ(shown(a), "online@2");
}

// The reconciler may go while a request waits for its answer, while its next batch waits for the
// microtask, and while a screen still holds an observation: none of them touches it afterwards.
TEST_F(PresenceReconcilerTest, WorkPendingWhenTheReconcilerIsDestroyedTouchesNothing) {
    connect();
    const QString a = userId(1), b = userId(2);
    PresenceObservation observation = reconciler->observe();
    observation.update({a});
    clock.flushMicrotasks();
    ASSERT_EQ(requests.size(), 1u);
    const Request inFlight = requests[0];
    // This is the smart pointer's reset, which destroys the object, not the reconciler's own
    // reset() method.
    reconciler.reset();
    std::size_t published = snapshots.size();
    inFlight.answer(Json{{"requestId", "presence-1"}, {"protocolVersion", 2}, {"ok", true},
                         {"presences", Json::array({presenceJson(a, "1")})}});
    EXPECT_FALSE(observation.isActive());
    observation.update({b});
    observation.cancel();
    EXPECT_EQ(snapshots.size(), published);

    reconciler = make();
    connect();
    // Called directly rather than through watch, which would flush the microtask that has to be
    // left pending.
    reconciler->replaceIntent({b});
    ASSERT_EQ(clock.pendingMicrotaskCount(), 1u) << "the batch waits for the microtask";
    published = snapshots.size();
    reconciler.reset();
    clock.advance(milliseconds(120000));
    // Still the one request from the first reconciler: the second one's batch was never sent.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(snapshots.size(), published);
}

TEST_F(PresenceReconcilerTest, NothingIsPublishedAfterDispose) {
    connect();
    // Leaves a request unanswered, so its time limit is pending when dispose is called.
    watch({userId(1)});
    reconciler->dispose();
    const std::size_t published = snapshots.size();
    reconciler->replaceIntent({userId(2)});
    // Neither the new connection nor the new user list leads to a request after dispose, and the
    // old one is not retried.
    reconciler->authenticated();
    clock.advance(milliseconds(120000));
    EXPECT_EQ(snapshots.size(), published);
    EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace trivalo::conversations
