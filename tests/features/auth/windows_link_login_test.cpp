/*
 * Drives the sign-in by device link through its whole cycle: create a link, show it, poll for
 * approval, hand the tokens to a completion, or renew. The fake API holds each call until a test
 * answers it, and the fake clock decides when polls and renewals fire, so a test can place an
 * answer before or after any of them. The usual order is open(), answerCreate(), an advance of the
 * clock, then an answer to the poll. Many tests end by counting pending timers, because a timer
 * left behind would poll or renew for a link that is no longer shown.
 */
#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/network/api_exception.h"
#include "features/auth/application/windows_link_login.h"
#include "features/auth/data/configured_login_api.h"
#include "features/auth/device_link_fakes.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <deque>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;
using testing::FakeLinkApi;

// Kind and text are the same for every status, so differences in how the controller reacts can
// come only from the status number.
std::exception_ptr httpFailure(int status) {
    return std::make_exception_ptr(
        network::ApiException(network::ApiErrorKind::server, QStringLiteral("x"), status));
}

class WindowsLinkLoginTest : public ::testing::Test {
public:
    // Public because the case lambdas call it through a reference to this base class, which C++
    // does not allow for a protected member. Validity counts from the fake clock's present time,
    // so 0ms gives a link that expires at this very moment and a negative value one already
    // expired. Another fill character gives a link that compares as different.
    DeviceLink linkValidFor(std::chrono::milliseconds validity, QChar fill = u'a') {
        const QString id(43, fill);
        return DeviceLink{id, DeviceLink::payloadPrefix + id, clock.now().addMSecs(validity.count())};
    }

protected:
    // The controllers are gone by now: their calls still in flight end and find nobody.
    void TearDown() override {
        api->dropHeld();
        clock.pump();
    }

    std::unique_ptr<WindowsLinkLogin> open() {
        // The controller asks for its first link on its own; the pump lets that call reach the
        // API, so creates has a newest entry when open() returns.
        auto login = std::make_unique<WindowsLinkLogin>(api, complete(), QStringLiteral("windows"), clock, lifecycle);
        clock.pump();
        return login;
    }

    WindowsLinkLogin::Completion complete() {
        return [this](AuthResponse response) { return record(this, std::move(response)); };
    }
    // A static coroutine that takes the fixture as a parameter, so its frame holds the pointer
    // itself. Were the lambda in complete() the coroutine, its captures would be lost as soon as
    // the lambda was destroyed.
    static QCoro::Task<void> record(WindowsLinkLoginTest* test, AuthResponse response) {
        // Recorded before the possible throw, so a refused completion is counted as well.
        test->completed.push_back(response);
        if (test->completionFailure) {
            std::rethrow_exception(test->completionFailure);
        }
        co_return;
    }

    // Answers the newest createLink and lets the controller take it.
    void answerCreate(const DeviceLink& link) {
        // Needs a call to answer: back() on an empty list is undefined, so open() or renew() has
        // to come first. The same holds for the consume helpers, which need a poll to have
        // started.
        api->creates.back().answer.complete(link);
        clock.pump();
    }
    void answerConsume(std::optional<AuthResponse> tokens) {
        api->consumes.back().answer.complete(std::move(tokens));
        clock.pump();
    }
    void failConsume(std::exception_ptr failure) {
        api->consumes.back().answer.completeError(failure);
        clock.pump();
    }

    async::FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc())};
    platform::FakeAppLifecycle lifecycle;
    std::shared_ptr<FakeLinkApi> api = std::make_shared<FakeLinkApi>();
    std::vector<AuthResponse> completed;
    std::exception_ptr completionFailure;
    const AuthResponse tokens{QStringLiteral("access"), QStringLiteral("refresh"), QStringLiteral("u1")};
};

TEST_F(WindowsLinkLoginTest, ShowsALinkForAtMostAMinuteThenRenews) {
    struct Case {
        std::chrono::milliseconds validity;
        std::chrono::milliseconds shown;
    };
    // The time shown is the smaller of the link's validity and 60 s: 5min gives 60 s, and 20s
    // stays 20 s.
    for (const Case c : {Case{5min, 60s}, Case{20s, 20s}}) {
        // Clears the calls of the previous round, so that the counts below start from one again.
        api->dropHeld();
        auto login = open();
        ASSERT_EQ(api->creates.size(), 1u);
        EXPECT_EQ(api->creates[0].platform, "windows");
        EXPECT_EQ(api->creates[0].verifier.size(), 43);
        EXPECT_FALSE(login->hasLink());  // progress while the link is created

        const DeviceLink link = linkValidFor(c.validity);
        answerCreate(link);
        EXPECT_EQ(login->state().link, link);
        EXPECT_EQ(login->state().shownUntil, clock.now().addMSecs(c.shown.count()));

        // A poll started in the meantime stays unanswered, and the renewal must still come on
        // time: nothing one millisecond early, a second creation exactly at the end.
        clock.advance(c.shown - 1ms);
        EXPECT_EQ(api->creates.size(), 1u);
        clock.advance(1ms);
        EXPECT_EQ(api->creates.size(), 2u);
        EXPECT_FALSE(login->hasLink());
        // Every link gets its own verifier, so one made for an old link is not used again.
        EXPECT_NE(api->creates[1].verifier, api->creates[0].verifier);
    }
}

TEST_F(WindowsLinkLoginTest, CreationFailuresShowTheProblemWithoutTimers) {
    struct Case {
        std::function<void(FakeLinkApi&, WindowsLinkLoginTest&)> answer;
        QString message;
    };
    // A link that expires exactly now is refused just like one that expired 5 s ago; only a time
    // left above zero can be shown.
    const std::vector<Case> cases{
        {[](FakeLinkApi& a, WindowsLinkLoginTest&) { a.creates.back().answer.completeError(httpFailure(403)); },
         login_texts::methodUnavailable},
        {[](FakeLinkApi& a, WindowsLinkLoginTest& t) { a.creates.back().answer.complete(t.linkValidFor(0ms)); },
         login_texts::generic},
        {[](FakeLinkApi& a, WindowsLinkLoginTest& t) { a.creates.back().answer.complete(t.linkValidFor(-5s)); },
         login_texts::generic},
    };
    for (const Case& c : cases) {
        auto login = open();
        c.answer(*api, *this);
        clock.pump();
        EXPECT_EQ(login->state().message, c.message);
        EXPECT_FALSE(login->hasLink());
        // No timer means no automatic retry: the message stays until renew() is called, which
        // clears it before the new link has been answered.
        EXPECT_EQ(clock.pendingTimerCount(), 0u);

        login->renew();  // the retry action
        clock.pump();
        EXPECT_FALSE(login->hasMessage());
    }
}

TEST_F(WindowsLinkLoginTest, PollsEveryTwoSecondsWithTheVerifierOfTheShownLink) {
    auto login = open();
    const DeviceLink link = linkValidFor(5min);
    answerCreate(link);
    clock.advance(1999ms);
    EXPECT_TRUE(api->consumes.empty());
    clock.advance(1ms);
    ASSERT_EQ(api->consumes.size(), 1u);
    EXPECT_EQ(api->consumes[0].linkId, link.id);
    EXPECT_EQ(api->consumes[0].verifier, api->creates[0].verifier);

    // Polls never overlap: nothing is armed while an answer is awaited.
    clock.advance(10s);
    // Only an answer arms the next poll. The answers here come at 12, 14 and 16 s and the polls
    // follow at 14, 16 and 18 s, all well inside the 60 s display, so no renewal disturbs the
    // count.
    EXPECT_EQ(api->consumes.size(), 1u);

    answerConsume(std::nullopt);  // still pending
    clock.advance(2s);
    ASSERT_EQ(api->consumes.size(), 2u);
    failConsume(httpFailure(404));  // anything else keeps polling
    clock.advance(2s);
    ASSERT_EQ(api->consumes.size(), 3u);
    failConsume(std::make_exception_ptr(formatting::FormatException(QStringLiteral("Resposta inválida."))));
    clock.advance(2s);
    EXPECT_EQ(api->consumes.size(), 4u);
    EXPECT_FALSE(login->hasMessage());
}

TEST_F(WindowsLinkLoginTest, ApprovedTokensGoToTheCompletion) {
    for (const bool refused : {false, true}) {
        completed.clear();
        // The completion fails with the text sessionChanged, yet the page is expected to show the
        // generic message and not the text of the error.
        completionFailure = refused ? std::make_exception_ptr(async::StateError(login_texts::sessionChanged)) : nullptr;
        auto login = open();
        answerCreate(linkValidFor(5min));
        clock.advance(2s);
        answerConsume(tokens);

        ASSERT_EQ(completed.size(), 1u);
        EXPECT_EQ(completed[0].accessToken, "access");
        EXPECT_FALSE(login->hasLink());
        // Polling and renewal both end once tokens arrive, whether or not the completion accepts
        // them.
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
        EXPECT_EQ(login->state().message, refused ? std::optional(login_texts::generic) : std::nullopt);
    }
}

TEST_F(WindowsLinkLoginTest, ConsumeGoneRenewsAtOnceAndRefusalsStop) {
    auto login = open();
    answerCreate(linkValidFor(5min));
    clock.advance(2s);
    // Status 410 means a new link without any message or action by the user, unlike 404 in the
    // polling test, which keeps the same link and polls on.
    failConsume(httpFailure(410));
    EXPECT_EQ(api->creates.size(), 2u);
    EXPECT_FALSE(login->hasMessage());

    const std::vector<std::pair<int, QString>> refusals{
        {400, login_texts::checkData}, {401, login_texts::checkData}, {403, login_texts::methodUnavailable},
        {409, login_texts::generic},   {422, login_texts::checkData}, {429, login_texts::tooManyAttempts}};
    for (const auto& [status, text] : refusals) {
        // In the first round the creation started by the 410 is still unanswered; renew() starts a
        // newer one, and answerCreate() answers that.
        login->renew();
        clock.pump();
        answerCreate(linkValidFor(5min));
        clock.advance(2s);
        failConsume(httpFailure(status));
        EXPECT_EQ(login->state().message, text) << status;
        EXPECT_FALSE(login->hasLink());
        EXPECT_EQ(clock.pendingTimerCount(), 0u) << status;
    }
}

TEST_F(WindowsLinkLoginTest, RenewalWinsOverAnApprovalOfTheOldLink) {
    auto login = open();
    // The 3 s validity puts one poll at 2 s and the renewal at 3 s, so the poll's answer can
    // arrive after its link was replaced. Those tokens must not reach the completion.
    answerCreate(linkValidFor(3s));
    clock.advance(2s);
    ASSERT_EQ(api->consumes.size(), 1u);  // poll of the old link in flight
    clock.advance(1s);                    // the renewal fires
    ASSERT_EQ(api->creates.size(), 2u);

    answerConsume(tokens);
    EXPECT_TRUE(completed.empty());
    EXPECT_FALSE(login->hasLink());

    // Filled with another letter, so the comparison below cannot pass with the old link.
    const DeviceLink next = linkValidFor(5min, u'b');
    answerCreate(next);
    EXPECT_EQ(login->state().link, next);
}

TEST_F(WindowsLinkLoginTest, LeavingTheForegroundDropsTheLinkAndReturningMakesANewOne) {
    auto login = open();
    answerCreate(linkValidFor(5min));
    lifecycle.setState(AppLifecycleState::inactive);
    clock.pump();
    EXPECT_FALSE(login->hasLink());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    lifecycle.setState(AppLifecycleState::hidden);  // still not in front: nothing happens
    clock.pump();
    EXPECT_EQ(api->creates.size(), 1u);

    lifecycle.setState(AppLifecycleState::resumed);
    clock.pump();
    ASSERT_EQ(api->creates.size(), 2u);
    // A link that arrives while the app is in the background is dropped.
    lifecycle.setState(AppLifecycleState::paused);
    answerCreate(linkValidFor(5min));
    EXPECT_FALSE(login->hasLink());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(WindowsLinkLoginTest, AnApprovalGivenWhileTheWindowIsUnfocusedIsCollected) {
    // The person looks at the phone, so the computer's window loses focus but stays on screen.
    auto login = open();
    answerCreate(linkValidFor(5min));
    // An unfocused window that is still visible must map to a state that keeps the link, unlike
    // the plain inactive state, which drops it in the test above.
    lifecycle.setState(platform::lifecycleStateFor(Qt::ApplicationInactive, true));
    clock.pump();
    ASSERT_TRUE(login->hasLink());
    clock.advance(2s);
    ASSERT_EQ(api->consumes.size(), 1u);
    answerConsume(tokens);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].accessToken, "access");
    EXPECT_EQ(api->creates.size(), 1u) << "the link was never withdrawn";

    // Minimised, the link is withdrawn as before.
    auto again = open();
    answerCreate(linkValidFor(5min));
    lifecycle.setState(platform::lifecycleStateFor(Qt::ApplicationInactive, false));
    clock.pump();
    EXPECT_FALSE(again->hasLink());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(WindowsLinkLoginTest, ClosingDuringCreationLeavesNoTimer) {
    auto login = open();
    // Destroyed while its creation is in flight: the late answer must neither reach the old object
    // nor arm a timer. The second half does the same with a poll, where even approved tokens are
    // not passed to the completion.
    login.reset();
    answerCreate(linkValidFor(5min));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    auto polling = open();
    answerCreate(linkValidFor(5min));
    clock.advance(2s);
    polling.reset();
    answerConsume(tokens);
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace trivalo::auth
