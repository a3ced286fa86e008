/*
 * Checks the model behind a live location share, both as a card inside a chat and as a page of its
 * own: when it reads the position, what an answer does to it and which texts and actions it
 * offers. The fixture runs the model on a fake clock against a fake environment that holds server
 * reads open until a test answers them. That makes late, failed and overlapping answers
 * reproducible to the second. A typical test shows a message, advances the clock past some twelve
 * second ticks, answers a read and then looks at the state. Clock pumps matter throughout, because
 * results are delivered through the scheduler.
 */
#include "live_location_test_support.h"

#include "core/async/scheduler.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace trivalo::conversations::testing {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;

// A UTC time on one fixed day. show() sets the view to UTC too, so at(15, 30) appears in its texts
// as 15:30.
QDateTime at(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2024, 5, 10), QTime(hour, minute, second), Qt::UTC);
}

class LiveLocationDetailsTest : public ::testing::Test {
protected:
    // Tests begin at 14:00, so a share of the default 60 minutes runs until 15:00. Many of the
    // expected texts follow from these two times.
    async::FakeClock clock{at(14, 0)};
    FakeLiveLocations env{clock};
    // Declared last so that it is destroyed before the environment and the clock it uses.
    std::unique_ptr<LiveLocationDetailsModel> view;

    // Finishes whatever a test left open while the view still exists: first the reads, then a
    // pending stop. The pump after each delivers the results before the view goes. The completion
    // check is there because a stop may already have been finished by the test.
    void TearDown() override {
        env.api->failOpen();
        clock.pump();
        if (!env.sharer.stopDone.isCompleted()) env.sharer.stopDone.complete();
        clock.pump();
        view.reset();
    }

    // Replaces the view, so a reference from an earlier call dangles once this is called again.
    // The environment, message and flags are set before appear(), which lets the first decision to
    // reveal or read see them. `inlineView` chooses the card in the chat (true) or the full page
    // (false).
    LiveLocationDetailsModel& show(const LiveLocationMessage& message, bool inlineView = true) {
        view = std::make_unique<LiveLocationDetailsModel>();
        view->setTimeZone(QTimeZone::utc());
        view->setEnvironment(&env);
        view->setMessage(message);
        view->setInlineView(inlineView);
        view->appear();
        // Appearing leaves work to the next frame. The flush runs it here, and the pump then runs
        // what it queued.
        async::flushFrameCallbacks();
        clock.pump();
        return *view;
    }
    LiveLocationMessage othersShare(int minutes = 60) const { return liveMessage(clock, otherUser, minutes); }
    // Also registers a running share with the sharer. A message from "me" alone would look like a
    // share this device is not running, and the card reveals itself for a running one.
    LiveLocationMessage ownShare() {
        const LiveLocationMessage message = liveMessage(clock, QStringLiteral("me"));
        LiveLocationShare share;
        share.messageId = message.messageId;
        share.conversationId = message.conversationId;
        env.sharer.hold({{message.conversationId, share}});
        return message;
    }
    // Counts the reads of the current api object, so the count starts again from zero when a test
    // swaps that object.
    std::size_t reads() const { return env.api->reads.size(); }
    // Answers the open read with values taken from the view itself: the present time, its expiry
    // and its sender. The answer therefore passes the view's checks and moves the position.
    void answerAt(double lat, double lon) {
        env.api->answer(activeAnswer(lat, lon, clock.now(), view->expiry(), view->message().senderId));
        clock.pump();
    }
};

// ---- when it reads --------------------------------------------------------------------------

TEST_F(LiveLocationDetailsTest, SomeoneElsesCardReadsNothingUntilRevealedThenEveryTwelveSeconds) {
    LiveLocationDetailsModel& card = show(othersShare());
    // Five tick lengths pass without a read. They also move the clock to 14:01, the time the
    // subtitle shows after the answer.
    clock.advance(60s);
    EXPECT_EQ(reads(), 0u);
    EXPECT_FALSE(card.revealed()) << "someone else's card stays hidden";
    EXPECT_TRUE(card.active());

    card.reveal();
    ASSERT_EQ(reads(), 1u);
    EXPECT_EQ(env.api->reads[0].request.path, QStringLiteral("/api/v1/messages/") + liveId + "/live-location");
    EXPECT_EQ(env.api->reads[0].request.method, "GET");
    ASSERT_TRUE(env.api->reads[0].request.isCurrent) << "the read is bound to the view's session";
    answerAt(-23.5, -46.6);
    EXPECT_EQ(card.pointContent(), ChatMapPoint::fromCoordinates(-23.5, -46.6)->content());
    EXPECT_EQ(card.subtitle(), QStringLiteral("Atualizada às 14:01"));

    // Eleven seconds after the reveal is one short of a tick; the twelfth brings the second read.
    clock.advance(11s);
    EXPECT_EQ(reads(), 1u);
    clock.advance(1s);
    EXPECT_EQ(reads(), 2u);
    // A tick while the read is still open does not start another.
    clock.advance(12s);
    EXPECT_EQ(reads(), 2u);
}

TEST_F(LiveLocationDetailsTest, TheSendersOwnRunningShareRevealsItselfAndReadsAtOnce) {
    LiveLocationDetailsModel& card = show(ownShare());
    EXPECT_TRUE(card.revealed());
    EXPECT_EQ(card.title(), QStringLiteral("Minha localização"));
    EXPECT_EQ(reads(), 1u);
    answerAt(1, 2);
    clock.advance(12s);
    EXPECT_EQ(reads(), 2u);

    // A share this device is already stopping does not reveal a new card.
    LiveLocationShares shares = env.sharer.state();
    shares.first().stopping = true;
    env.sharer.hold(shares);
    // Uses liveMessage() and not ownShare(), which would register a fresh running share and wipe
    // out the stopping flag set above.
    LiveLocationDetailsModel& again = show(liveMessage(clock, QStringLiteral("me")));
    EXPECT_FALSE(again.revealed());
}

TEST_F(LiveLocationDetailsTest, ACoveredRouteSkipsTicksAndTheNextTickOnTopReads) {
    show(ownShare());
    answerAt(1, 2);
    env.chatOnTop = false;  // the page is open over the chat
    // Ticks at 12, 24 and 36 seconds come and go without a read. The timer itself keeps running,
    // so once the chat is on top again the tick at 48 seconds reads.
    clock.advance(36s);
    EXPECT_EQ(reads(), 1u);
    env.chatOnTop = true;
    clock.advance(12s);
    EXPECT_EQ(reads(), 2u);
}

TEST_F(LiveLocationDetailsTest, TheBackgroundClearsThePositionAndStopsReadingAndTheReturnReadsAtOnce) {
    LiveLocationDetailsModel& card = show(ownShare());
    answerAt(1, 2);
    ASSERT_TRUE(card.position());
    clock.advance(12s);  // a read under way when the app leaves
    ASSERT_EQ(reads(), 2u);

    // Hiding the app drops the position, ends the loading state and stops the timer together. The
    // open read cannot be called back, so its answer has to be ignored when it comes.
    env.life.setState(AppLifecycleState::hidden);
    EXPECT_FALSE(card.position());
    EXPECT_FALSE(card.loading());
    EXPECT_FALSE(card.pollTimerRunning());
    answerAt(3, 4);  // the late answer changes nothing
    EXPECT_FALSE(card.position());
    clock.advance(60s);
    EXPECT_EQ(reads(), 2u);

    // The third read happens with no time advanced: the return itself starts it, not a tick.
    env.life.setState(AppLifecycleState::resumed);
    EXPECT_EQ(reads(), 3u);
    answerAt(5, 6);
    EXPECT_EQ(card.position(), ChatMapPoint::fromCoordinates(5, 6));
}

TEST_F(LiveLocationDetailsTest, SelectionModeEnteredMidReadDropsTheAnswerAndHidesTheCard) {
    LiveLocationDetailsModel& card = show(othersShare());
    card.reveal();
    ASSERT_EQ(reads(), 1u);

    // Like going to the background, this makes the open read's answer void. It also takes back the
    // reveal, which is why the card stays silent after interaction is allowed again.
    card.setInteractive(false);
    answerAt(1, 2);
    EXPECT_FALSE(card.position());
    EXPECT_FALSE(card.loading());
    EXPECT_FALSE(card.revealedHere());
    EXPECT_FALSE(card.active()) << "a selecting chat's card has no open or reveal action";
    clock.advance(60s);
    EXPECT_EQ(reads(), 1u);

    // Leaving selection mode does not read by itself; a new reveal does.
    card.setInteractive(true);
    // Two full ticks without a read show that the reveal was not restored.
    clock.advance(24s);
    EXPECT_EQ(reads(), 1u);
    card.reveal();
    EXPECT_EQ(reads(), 2u);
}

TEST_F(LiveLocationDetailsTest, ASessionChangeFreezesTheView) {
    LiveLocationDetailsModel& card = show(ownShare());
    answerAt(1, 2);
    // The user id is unchanged and only the second value differs. That is enough to count as
    // another session, so comparing user ids alone would not do.
    env.identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 2};
    env.announce();
    EXPECT_FALSE(card.active());
    EXPECT_EQ(card.pointContent(), QString());
    // Opening has to do nothing now, because the card belongs to a session that is gone.
    card.open();
    EXPECT_TRUE(env.opened.empty());
    clock.advance(60s);
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(card.pageBody(), LiveLocationDetailsModel::SessionEnded);
}

TEST_F(LiveLocationDetailsTest, RetainedOrNonInteractiveViewsNeverRead) {
    // The loop value feeds both setters, so each round has exactly one obstacle: first retained
    // and interactive, then neither. If both were set against reading, one could hide a failure of
    // the other.
    for (const bool retained : {true, false}) {
        SCOPED_TRACE(retained ? "retained" : "selecting");
        view = std::make_unique<LiveLocationDetailsModel>();
        view->setEnvironment(&env);
        // The sender's own running share is the strictest choice here, since it would otherwise
        // reveal itself and read at once.
        view->setMessage(ownShare());
        view->setRetained(retained);
        view->setInteractive(retained);
        view->appear();
        async::flushFrameCallbacks();
        clock.advance(30s);
        EXPECT_EQ(reads(), 0u);
        EXPECT_FALSE(view->revealed());
        if (retained) {
            EXPECT_EQ(view->subtitle(), QStringLiteral("Conecte-se para consultar"));
        }
    }
}

TEST_F(LiveLocationDetailsTest, AnotherMessageStartsTheViewAfresh) {
    LiveLocationDetailsModel& card = show(ownShare());
    answerAt(1, 2);
    clock.advance(12s);
    ASSERT_EQ(reads(), 2u);

    LiveLocationMessage other = othersShare();
    // A different message id is what makes this a new share. The same id with changed details
    // updates the view in place, as the test with a stop time shows.
    other.messageId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02");
    card.setMessage(other);
    async::flushFrameCallbacks();
    EXPECT_FALSE(card.position());
    EXPECT_FALSE(card.revealed()) << "someone else's share is hidden again";
    answerAt(3, 4);  // the old message's answer
    EXPECT_FALSE(card.position());
    // Three more ticks bring no read, as the new card has not been revealed.
    clock.advance(36s);
    EXPECT_EQ(reads(), 2u);
}

// ---- what an answer says ----------------------------------------------------------------------

TEST_F(LiveLocationDetailsTest, EachAnswerEndsTheShareShowsTheNoticeOrMovesThePosition) {
    // The three effects exclude one another, and the checks below compare all of them for each
    // case. A notice leaves the share running without a position.
    enum class Outcome { position, notice, ended };
    // Builds a valid active answer and then applies one change, so a case differs from the good
    // one just where its name says. The inner lambda copies `change` because it outlives the call
    // that makes it.
    const auto with = [](std::function<void(Json&)> change) {
        return [change](const LiveLocationDetailsModel& card, const QDateTime& now) {
            Json answer = activeAnswer(1, 2, now, card.expiry());
            change(answer);
            return answer;
        };
    };
    // Answers that are malformed or belong to another share give a notice and do not end the
    // share; only a clear end does. That means a stopped or expired status, an expiry in the past
    // (13:00 against a clock past 14:00) or HTTP 403, 404 or 410. A stopped answer needs no
    // coordinates. Statuses 401 and 500 and a transport failure may pass, so reading goes on.
    const struct {
        const char* name;
        // Null in the cases with a nonzero status, where it is not called.
        std::function<Json(const LiveLocationDetailsModel&, const QDateTime&)> answer;
        int status;  // a failure with this HTTP status instead (-1: a transport failure)
        Outcome outcome;
    } cases[] = {
        {"active", with([](Json&) {}), 0, Outcome::position},
        {"another message", with([](Json& a) { a["messageId"] = "aaaaaaaaaaaaaaaaaaaaaa02"; }), 0, Outcome::notice},
        {"another conversation", with([](Json& a) { a["conversationId"] = "x"; }), 0, Outcome::notice},
        {"another sender", with([](Json& a) { a["senderId"] = "me"; }), 0, Outcome::notice},
        {"unknown status", with([](Json& a) { a["status"] = "paused"; }), 0, Outcome::notice},
        {"latitude as text", with([](Json& a) { a["latitude"] = "1"; }), 0, Outcome::notice},
        {"no point on the globe", with([](Json& a) { a["latitude"] = 91.0; }), 0, Outcome::notice},
        {"no update time", with([](Json& a) { a.erase("updatedAt"); }), 0, Outcome::notice},
        {"unreadable expiry", with([](Json& a) { a["expiresAt"] = "soon"; }), 0, Outcome::notice},
        {"not an object", [](const LiveLocationDetailsModel&, const QDateTime&) { return Json::array(); }, 0,
         Outcome::notice},
        {"expiry already past", with([](Json& a) { a["expiresAt"] = "2024-05-10T13:00:00Z"; }), 0, Outcome::ended},
        {"stopped", with([](Json& a) { a = {{"messageId", a["messageId"]}, {"conversationId", a["conversationId"]},
                                             {"senderId", a["senderId"]}, {"status", "stopped"}}; }),
         0, Outcome::ended},
        {"expired", with([](Json& a) { a["status"] = "expired"; }), 0, Outcome::ended},
        {"403", nullptr, 403, Outcome::ended},
        {"404", nullptr, 404, Outcome::ended},
        {"410", nullptr, 410, Outcome::ended},
        {"500", nullptr, 500, Outcome::notice},
        {"401 after the refresh", nullptr, 401, Outcome::notice},
        {"transport", nullptr, -1, Outcome::notice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's next read is still open.
        env.api->failOpen();
        clock.pump();
        env.api = std::make_shared<HeldApiClient>();
        LiveLocationDetailsModel& card = show(othersShare());
        card.reveal();
        ASSERT_EQ(reads(), 1u);
        if (c.status > 0) {
            env.api->failWith(c.status);
        } else if (c.status < 0) {
            env.api->fail(network::ApiException(network::ApiErrorKind::network, QStringLiteral("offline")));
        } else {
            // Built only now because the answer needs the expiry of the card just shown and the
            // present time.
            env.api->answer(c.answer(card, clock.now()));
        }
        clock.pump();
        EXPECT_FALSE(card.loading());
        EXPECT_EQ(card.ended(), c.outcome == Outcome::ended);
        EXPECT_EQ(card.position().has_value(), c.outcome == Outcome::position);
        EXPECT_EQ(card.notice(), c.outcome == Outcome::notice
                                     ? QStringLiteral("Não foi possível consultar a posição. Confira sua conexão.")
                                     : QString());
        if (c.outcome == Outcome::ended) {
            EXPECT_EQ(card.subtitle(), QStringLiteral("Compartilhamento encerrado"));
            EXPECT_FALSE(card.active());
            // Two ticks' worth of time, so that a timer still running would show itself.
            clock.advance(24s);
            EXPECT_EQ(reads(), 1u) << "an ended share reads no more";
        } else {
            clock.advance(12s);
            EXPECT_EQ(reads(), 2u) << "the next tick tries again";
        }
    }
}

TEST_F(LiveLocationDetailsTest, AFailedReadClearsTheLastPosition) {
    LiveLocationDetailsModel& card = show(ownShare());
    answerAt(1, 2);
    clock.advance(12s);
    // This fails the second read, after a first one that worked. The old position must go, so that
    // a stale point is not shown as the current one.
    env.api->failWith(503);
    clock.pump();
    EXPECT_FALSE(card.position());
    EXPECT_FALSE(card.updatedAt());
    EXPECT_FALSE(card.notice().isEmpty());
    clock.advance(12s);
    // Answers the third read, started by the tick after the failure.
    answerAt(3, 4);
    EXPECT_TRUE(card.notice().isEmpty()) << "a good answer clears the notice";
}

TEST_F(LiveLocationDetailsTest, ALaterExpiryFromTheServerMovesTheLocalEnd) {
    LiveLocationDetailsModel& page = show(ownShare(), false);
    ASSERT_EQ(reads(), 1u);
    // The message itself ends at 15:00, while the server now says 15:30. The view has to follow
    // the later time both in its text and in its own end.
    env.api->answer(activeAnswer(1, 2, clock.now(), at(15, 30), QStringLiteral("me")));
    clock.pump();
    EXPECT_EQ(page.updatedLine(), QStringLiteral("Atualizada às 14:00 · Até 15:30"));
    // 14:00 plus 61 minutes is 15:01, past the first expiry but not the second. Another 30 minutes
    // give 15:31. The reads in between are left unanswered, so the end comes from the clock and
    // not from a server answer.
    clock.advance(61min);  // past the message's own expiry
    EXPECT_FALSE(page.ended());
    clock.advance(30min);
    EXPECT_TRUE(page.ended());
    EXPECT_EQ(page.pageBody(), LiveLocationDetailsModel::ShareEnded);
}

TEST_F(LiveLocationDetailsTest, AMessageThatHasEndedShowsEndedAtOnceAndReadsNothing) {
    LiveLocationMessage expired = liveMessage(clock, QStringLiteral("me"), 15);
    // Created at 13:00 and over at 13:15, which is 45 minutes before the clock's time.
    expired.createdAt = at(13, 0);
    expired.expiresAt = at(13, 15);
    LiveLocationMessage stopped = ownShare();
    // The sharer still holds a running share for this message, yet the stop time in the message
    // wins.
    stopped.stoppedAt = at(14, 0);
    for (const LiveLocationMessage& message : {expired, stopped}) {
        LiveLocationDetailsModel& card = show(message);
        EXPECT_TRUE(card.ended());
        EXPECT_FALSE(card.active());
        EXPECT_FALSE(card.revealed());
        EXPECT_EQ(card.subtitle(), QStringLiteral("Compartilhamento encerrado"));
    }
    clock.advance(30s);
    EXPECT_EQ(reads(), 0u);
}

TEST_F(LiveLocationDetailsTest, NewParametersWithAStopTimeEndTheShare) {
    LiveLocationDetailsModel& card = show(ownShare());
    LiveLocationMessage stopped = card.message();
    stopped.stoppedAt = clock.now();
    // Same message id, so the view is kept and takes over the stop time. It ends at once, without
    // waiting for a frame or for the read still open.
    card.setMessage(stopped);
    EXPECT_TRUE(card.ended());
    EXPECT_FALSE(card.pollTimerRunning());
}

// ---- texts -------------------------------------------------------------------------------------

TEST_F(LiveLocationDetailsTest, TheLengthLabelRoundsHalfMinutesUp) {
    // The length is counted from 14:00 and rounded to whole minutes. 15:00:29 is 60 min 29 s and
    // gives 60, "1 hora"; 15:00:30 rounds up to 61, which has no name of its own, so the end time
    // is shown. Likewise 14:14:30 gives 15 but 14:16 gives 16, and 480 minutes are "8 horas" while
    // 540 become a time.
    const struct {
        QDateTime expiry;
        const char* portuguese;
        const char* english;
    } cases[] = {
        {at(15, 0, 29), "1 hora", "1 hour"},
        {at(15, 0, 30), "Até 15:00", "Until 15:00"},
        {at(14, 14, 30), "15 minutos", "15 minutes"},
        {at(14, 15, 29), "15 minutos", "15 minutes"},
        {at(14, 16, 0), "Até 14:16", "Until 14:16"},
        {at(22, 0), "8 horas", "8 hours"},
        {at(23, 0), "Até 23:00", "Until 23:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiry.toString(Qt::ISODate).toStdString());
        LiveLocationMessage message = othersShare();
        message.expiresAt = c.expiry;
        LiveLocationDetailsModel& card = show(message);
        EXPECT_EQ(card.status(), QString::fromUtf8(c.portuguese));
        ::trivalo::testing::InterfaceLanguage english;
        // The same card answers in English without being rebuilt, so the text is not fixed when
        // the message is set. The language object lasts until the end of the round, and the next
        // one starts in Portuguese again.
        EXPECT_EQ(card.status(), QString::fromUtf8(c.english));
    }
}

TEST_F(LiveLocationDetailsTest, TimesAreTheLocalTimeOfDay) {
    LiveLocationDetailsModel& card = show(othersShare());
    card.setTimeZone(QTimeZone(QByteArrayLiteral("America/Sao_Paulo")));
    // The share ends at 15:00 UTC, and São Paulo is three hours behind UTC on that day.
    EXPECT_EQ(card.subtitle(), QStringLiteral("Até 12:00"));
    EXPECT_EQ(card.title(), QStringLiteral("Localização"));
}

// ---- the page ----------------------------------------------------------------------------------

TEST_F(LiveLocationDetailsTest, TheCardOpensThePageOnlyWhileActive) {
    LiveLocationDetailsModel& card = show(othersShare());
    // The card has not been revealed. Opening needs an active share but no reveal.
    card.open();
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_EQ(env.opened[0], card.message());
    EXPECT_EQ(env.configHolders, 0) << "the card leaves the configuration to its bubble";
}

TEST_F(LiveLocationDetailsTest, ThePageReadsWithoutARevealAndOffersTheOutsideMapByConfiguration) {
    LiveLocationDetailsModel& page = show(othersShare(), false);
    // The page takes its own hold on the map configuration and has to give it back when destroyed,
    // as the last check confirms.
    EXPECT_EQ(env.configHolders, 1);
    EXPECT_EQ(reads(), 1u);
    EXPECT_TRUE(page.progressShown());
    answerAt(-23.5, -46.6);
    // Having a position is not enough for the map: it stays hidden behind the notice until
    // revealMap(). Reading the position needs no such step on the page.
    EXPECT_FALSE(page.mapShown());
    EXPECT_TRUE(page.revealNoticeShown());
    EXPECT_TRUE(page.openInShown());
    EXPECT_EQ(page.openInLabel(), QStringLiteral("Abrir no OpenStreetMap"));
    EXPECT_FALSE(page.stopShown());

    // The first flag being true selects Google, for the label as well as for the address that is
    // opened. announce() tells the view that the environment has changed.
    env.config = {ChatMapConfigState::Status::ready, {true, false}};
    env.announce();
    EXPECT_EQ(page.openInLabel(), QStringLiteral("Abrir no Google Maps"));
    EXPECT_FALSE(page.revealNoticeShown()) << "a Google configuration shows no OpenStreetMap notice";
    page.openInMaps();
    ASSERT_EQ(env.urls.size(), 1u);
    EXPECT_EQ(env.urls[0], QUrl(page.position()->mapUrl(true)));
    // Makes the environment refuse to open the address, which must end in a notice.
    env.urlOpens = false;
    page.openInMaps();
    EXPECT_EQ(page.notice(), QStringLiteral("Não foi possível abrir o aplicativo de mapas."));

    // While the configuration is loading it is not known which map to offer, so the outside link
    // goes. Revealing the map still works.
    env.config = {ChatMapConfigState::Status::loading, {}};
    env.announce();
    EXPECT_FALSE(page.openInShown());
    page.revealMap();
    EXPECT_TRUE(page.mapShown());

    env.life.setState(AppLifecycleState::paused);
    EXPECT_FALSE(page.foreground()) << "the map is switched off in the background";
    view.reset();
    EXPECT_EQ(env.configHolders, 0);
}

TEST_F(LiveLocationDetailsTest, AConfirmedStopEndsTheShareAndAFailedOneKeepsItRunning) {
    const struct {
        const char* name;
        bool confirm;
        bool fails;
        bool ended;
        const char* notice;
    } cases[] = {
        {"confirmed", true, false, true, ""},
        {"network down", true, true, false, "Não foi possível confirmar o encerramento. Tente novamente."},
        {"cancelled", false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the three cases, so the recorded stops are cleared and the
        // completion is renewed. The one from the previous case may already be finished.
        env.sharer.stopped.clear();
        env.sharer.stopDone = {};
        LiveLocationDetailsModel& page = show(ownShare(), false);
        answerAt(1, 2);
        ASSERT_TRUE(page.stopShown());
        // This opens the question and nothing more; the sharer is asked only after
        // answerStop(true).
        page.stop();
        ASSERT_TRUE(page.stopQuestionOpen());
        page.answerStop(c.confirm);
        clock.pump();
        EXPECT_FALSE(page.stopQuestionOpen());
        if (c.confirm) {
            ASSERT_EQ(env.sharer.stopped, std::vector<QString>{liveId});
            // The stop is still open at this point. The page shows it as under way until the
            // sharer completes it with success or an error.
            EXPECT_TRUE(page.stopping());
            if (c.fails) {
                // A failed stop must not be taken for an end: the page goes back to a running
                // share and says that the stop could not be confirmed.
                env.sharer.stopDone.completeError(std::make_exception_ptr(
                    network::ApiException(network::ApiErrorKind::network, QStringLiteral("offline"))));
            } else {
                env.sharer.stopDone.complete();
            }
            clock.pump();
        } else {
            EXPECT_TRUE(env.sharer.stopped.empty());
        }
        EXPECT_FALSE(page.stopping());
        EXPECT_EQ(page.ended(), c.ended);
        EXPECT_EQ(page.notice(), QString::fromUtf8(c.notice));
        if (!c.ended) {
            clock.advance(12s);
            // The api is shared by the cases, so no fixed count is used. More reads than answers
            // means that a read has been started and is still open.
            EXPECT_GT(env.api->reads.size(), env.api->answered) << "a share still running keeps reading";
        }
    }
}

TEST_F(LiveLocationDetailsTest, AStopConfirmedAfterTheAppLeftChangesNothing) {
    LiveLocationDetailsModel& page = show(ownShare(), false);
    page.stop();
    // Hiding the app between the question and its answer is the point of the test. The
    // confirmation then belongs to a state that is over, so it must neither reach the sharer nor
    // end the share.
    env.life.setState(AppLifecycleState::hidden);
    page.answerStop(true);
    clock.pump();
    EXPECT_TRUE(env.sharer.stopped.empty()) << "the stop started under another generation";
    EXPECT_FALSE(page.ended());
}

}  // namespace
}  // namespace trivalo::conversations::testing
