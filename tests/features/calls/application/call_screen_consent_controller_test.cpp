/*
 * Drives a consent controller over a scripted connection and checks what it allows, which state it
 * holds and which failure code it shows. A test usually reconciles to a starting state, starts a
 * command whose emit stays open in the transport, then answers, refuses or fails that emit and
 * looks at the controller again. Events and disconnects enter through the transport's streams and
 * are delivered when the fake clock is pumped. Table tests build a new controller for each row, so
 * nothing held by one row reaches the next.
 */
#include "features/calls/application/call_screen_consent_controller.h"

#include "call_screen_control_script.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <stdexcept>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using Status = CallScreenShareStatus;

const QString kRequestId = QStringLiteral("abcdefab-1234-4321-8765-0123456789ab");

using namespace trivalo::calls::testing;

// One controller over the scripted connection; tables make one per row.
struct Consent : ScreenControlScript {
    // The clock and transport live in the base class, so they exist by the time makeConsent() uses
    // them here.
    Consent() : controller(makeConsent()) {
        QObject::connect(controller.get(), &CallScreenConsentController::changed, [this] { ++notifications; });
    }
    // Members are destroyed after this body, so the commands that end here still finish into a
    // live controller.
    ~Consent() { endWaiting(); }

    void reconcileTo(Json state) { reconcile(*controller, std::move(state)); }

    std::unique_ptr<CallScreenConsentController> controller;
    // Reconciling raises it too, so tests compare it with a value taken just before the step they
    // check.
    int notifications = 0;
};

// Inheriting Consent lets a test body use the controller, the clock and the script's helpers as
// its own members.
class ConsentTest : public ::testing::Test, public Consent {};

TEST_F(ConsentTest, NothingIsAllowedUntilTheFirstReconciliationReadApplies) {
    EXPECT_FALSE(controller->canRequest());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_FALSE(controller->canStop());
    EXPECT_FALSE(controller->hasAcceptedConsent());
    // The refusal is local: the future fails with the code, and the empty emit list below shows
    // that nothing was sent.
    EXPECT_EQ(codeOf(controller->request(false, kRequestId, CallScreenSourceKind::window)),
              QStringLiteral("CONTROL_UNAVAILABLE"));
    EXPECT_EQ(transport->emits.size(), 0u);

    controller->refresh();
    answer("call:screen:get", accepted(stateJson(0, Status::idle)));
    EXPECT_TRUE(controller->canRequest());
    EXPECT_FALSE(controller->failureCode());
}

TEST_F(ConsentTest, OneCommandAtATimeAndTheRequestCarriesTheHeldRevision) {
    // A declined share is over, so a new request is allowed while revision 3 stays held.
    reconcileTo(stateJson(3, Status::declined, ShareFields{kOtherShare}));
    const auto running = controller->request(true, kRequestId, CallScreenSourceKind::window);
    // Emit 0 is the read made by reconcileTo() and emit 1 is the request, which carries the held
    // revision 3.
    ASSERT_EQ(transport->emits.size(), 2u);
    EXPECT_EQ(transport->emits[1].payload["expectedScreenRevision"], 3);
    EXPECT_TRUE(controller->busy());
    EXPECT_FALSE(controller->canRequest());

    // Neither a second command nor a background read goes out while one runs.
    EXPECT_EQ(codeOf(controller->request(true, kRequestId, CallScreenSourceKind::window)),
              QStringLiteral("CONTROL_UNAVAILABLE"));
    EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("CONTROL_UNAVAILABLE"));
    controller->synchronize();
    EXPECT_EQ(transport->emits.size(), 2u);

    // Revision 4 is newer than the held 3, so the acknowledgement itself brings in the pending
    // state and no further read is needed.
    answer("call:screen:request", accepted(stateJson(4, Status::pending)));
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->state()->status, Status::pending);
    EXPECT_TRUE(controller->canStop());
    EXPECT_FALSE(controller->canRequest());
    EXPECT_EQ(codeOf(running), std::nullopt);
}

// What a finished command leaves, starting from a reconciled pending share of this device at
// revision 5: an ordinary command that gets an older state changes nothing, a reconciliation read
// that does is a conflict.
TEST(CallScreenConsentTable, ACommandsOutcomeIsKeptAsACodeNotThrown) {
    struct Case {
        const char* name;
        // True runs refresh() and answers its read; false runs stop().
        bool reconciliation;
        Json acknowledgement;
        std::optional<QString> failureCode;
        bool needsReconciliation;
        // The status expected afterwards. The row with revision 6 moves on to stopped, while the
        // ignored, conflicting, refused and malformed answers leave the pending share of revision
        // 5 in place.
        Status held;
    };
    const std::vector<Case> cases = {
        {"newer state applies", false, accepted(stateJson(6, Status::stopped)), std::nullopt, false, Status::stopped},
        {"older state is ignored", false, accepted(stateJson(4, Status::pending)), std::nullopt, false,
         Status::pending},
        {"older state on reconciliation", true, accepted(stateJson(4, Status::pending)),
         QStringLiteral("STATE_CONFLICT"), true, Status::pending},
        {"same revision, other share", false, accepted(stateJson(5, Status::pending, ShareFields{kOtherShare})),
         QStringLiteral("STATE_CONFLICT"), true, Status::pending},
        {"server refusal", false, refused("CALL_SCREEN_RESOLVED"), QStringLiteral("CALL_SCREEN_RESOLVED"), true,
         Status::pending},
        {"malformed acknowledgement", false, Json{{"ok", true}}, QStringLiteral("MALFORMED_ACK"), true,
         Status::pending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Consent fresh;
        fresh.reconcileTo(stateJson(5, Status::pending));
        const auto done = c.reconciliation ? fresh.controller->refresh() : fresh.controller->stop();
        fresh.answer(c.reconciliation ? "call:screen:get" : "call:screen:stop", c.acknowledgement);
        // The future succeeds even when the server refuses or the answer is malformed; the outcome
        // has to be read from failureCode(). A command that may not start at all is different: its
        // future fails with CONTROL_UNAVAILABLE.
        EXPECT_EQ(fresh.codeOf(done), std::nullopt);
        EXPECT_EQ(fresh.controller->failureCode(), c.failureCode);
        EXPECT_EQ(fresh.controller->needsReconciliation(), c.needsReconciliation);
        ASSERT_TRUE(fresh.controller->state());
        EXPECT_EQ(fresh.controller->state()->status, c.held);
        EXPECT_TRUE(fresh.controller->active());
    }
}

TEST_F(ConsentTest, AnUnconfirmedStateBlocksAnswersButNotStops) {
    // With mine false this device is the target of the share, the side that may accept or decline.
    reconcileTo(stateJson(5, Status::pending, ShareFields{kShare, false}));
    EXPECT_TRUE(controller->canRespond());
    controller->refresh();
    answer("call:screen:get", refused("SERVICE_UNAVAILABLE"));
    // The pending share is still held, but the refused read leaves it unconfirmed, so accept()
    // below fails without being sent.
    EXPECT_FALSE(controller->canRespond());
    EXPECT_EQ(codeOf(controller->accept()), QStringLiteral("CONTROL_UNAVAILABLE"));

    // A quiet read that confirms the held state lifts the block.
    controller->synchronize();
    answer("call:screen:get", accepted(stateJson(5, Status::pending, ShareFields{kShare, false})));
    EXPECT_TRUE(controller->canRespond());
    EXPECT_FALSE(controller->failureCode());

    // The sharer's side: a failed command leaves stop open.
    push(stateJson(6, Status::accepted, ShareFields{kOtherShare, true}));
    // The pushed state has a higher revision, so it replaces the pending share although its share
    // id differs. This device is the sharer from here on.
    EXPECT_TRUE(controller->hasAcceptedConsent());
    controller->refresh();
    answer("call:screen:get", refused("RATE_LIMIT_EXCEEDED"));
    EXPECT_FALSE(controller->hasAcceptedConsent());
    EXPECT_TRUE(controller->canStop());
}

TEST_F(ConsentTest, StopWithdrawsConsentBeforeItsAcknowledgement) {
    reconcileTo(stateJson(5, Status::accepted));
    ASSERT_TRUE(controller->hasAcceptedConsent());
    // Left unanswered, so the checks see the time between sending the stop and its
    // acknowledgement.
    controller->stop();
    EXPECT_FALSE(controller->hasAcceptedConsent());
    EXPECT_EQ(controller->stopRequestedShareId(), QString::fromLatin1(kShare));
    EXPECT_EQ(transport->emits.back().payload["shareId"], kShare);
}

TEST_F(ConsentTest, ADisconnectEndsControlAndDropsTheLateAnswer) {
    reconcileTo(stateJson(5, Status::pending));
    controller->stop();
    // The signal travels through a stream, and the pump that follows delivers it to the
    // controller.
    transport->disconnects.add(RealtimeSignal{});
    clock.pump();
    EXPECT_FALSE(controller->active());
    EXPECT_FALSE(controller->state());
    EXPECT_EQ(controller->failureCode(), QStringLiteral("ENDPOINT_INVALIDATED"));
    // Taken once the disconnect has settled, so the comparison below shows that the late answer
    // and the late event raise no further change.
    const int before = notifications;

    answer("call:screen:stop", accepted(stateJson(6, Status::stopped)));
    push(stateJson(7, Status::idle));
    EXPECT_FALSE(controller->state());
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("CONTROL_UNAVAILABLE"));
}

TEST_F(ConsentTest, ACommandThatFindsTheConnectionDownEndsControl) {
    reconcileTo(stateJson(0, Status::idle));
    controller->request(false, kRequestId, CallScreenSourceKind::display);
    // fail() settles the newest emit, here the request. Unlike a refusal by the server, a
    // disconnect error ends control altogether.
    fail(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
    EXPECT_FALSE(controller->active());
    EXPECT_EQ(controller->failureCode(), QStringLiteral("ENDPOINT_INVALIDATED"));
}

TEST(CallScreenConsentTable, OnlyEventsOfThisCallAndPeerGenerationCount) {
    // The base state, stopped at revision 6, would apply over the held revision 5. Whatever keeps
    // it out is therefore the one field changed here; the end of the test pushes the same state
    // unchanged and sees it apply.
    const auto withField = [](const char* key, Json value) {
        Json state = stateJson(6, Status::stopped);
        state[key] = std::move(value);
        return state;
    };
    struct Case {
        const char* name;
        Json payload;
        std::optional<QString> failureCode;  // none: ignored without a notification
    };
    // The first three rows are well formed but belong elsewhere, so they pass silently. In the
    // last row 4.0 equals kCallRevision in value, so it is the JSON number type, a real and not an
    // integer, that makes the event malformed.
    const std::vector<Case> cases = {
        {"other call", withField("callId", "0123456789abcdef0123456f"), std::nullopt},
        {"other call revision", withField("callRevision", kCallRevision + 1), std::nullopt},
        {"other peer generation", withField("peerGeneration", kPeerGeneration + 1), std::nullopt},
        {"not a map", Json::array({1}), QStringLiteral("MALFORMED_EVENT")},
        {"this call, version 2", withField("version", 2), QStringLiteral("MALFORMED_EVENT")},
        {"this call, revision as a real", withField("callRevision", 4.0), QStringLiteral("MALFORMED_EVENT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Consent fresh;
        fresh.reconcileTo(stateJson(5, Status::pending));
        const int before = fresh.notifications;
        fresh.push(c.payload);
        EXPECT_EQ(fresh.controller->failureCode(), c.failureCode);
        EXPECT_EQ(fresh.controller->needsReconciliation(), c.failureCode.has_value());
        EXPECT_EQ(fresh.notifications - before, c.failureCode ? 1 : 0);
        // Ignored or malformed, the event must leave the held revision at 5.
        EXPECT_EQ(fresh.controller->state()->screenRevision, 5);
    }

    Consent consent;
    consent.reconcileTo(stateJson(5, Status::pending));
    consent.push(stateJson(6, Status::stopped));
    EXPECT_EQ(consent.controller->state()->status, Status::stopped);
    EXPECT_TRUE(consent.controller->canRequest());
}

TEST_F(ConsentTest, TheInvitationExpiresOnTheClockAndTriggersARead) {
    reconcileTo(stateJson(5, Status::pending, ShareFields{kShare, false, 30s}));
    EXPECT_TRUE(controller->canRespond());
    // The invitation ends 30 s after the clock's start. At 29 999 ms it is still open and no read
    // is waiting; the next millisecond reaches the deadline.
    clock.advance(29'999ms);
    EXPECT_FALSE(controller->inviteExpired());
    EXPECT_EQ(unanswered(), 0u);
    const int before = notifications;
    clock.advance(1ms);
    EXPECT_TRUE(controller->inviteExpired());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_GT(notifications, before);
    // Nothing in the test asked for this read: passing the deadline sent it, and its answer brings
    // the server's own expired status.
    ASSERT_EQ(unanswered(), 1u);
    answer("call:screen:get", accepted(stateJson(6, Status::expired, ShareFields{kShare, false, 30s})));
    EXPECT_EQ(controller->state()->status, Status::expired);
}

TEST_F(ConsentTest, AnInvitationAlreadyPastItsDeadlineIsExpiredBeforeAnyTimer) {
    // The deadline is counted from the clock's start, so at 60 s it already lies 30 s in the past
    // when the state arrives.
    clock.advance(60s);
    reconcileTo(stateJson(5, Status::pending, ShareFields{kShare, false, 30s}));
    EXPECT_TRUE(controller->inviteExpired());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_EQ(codeOf(controller->decline()), QStringLiteral("CONTROL_UNAVAILABLE"));
}

TEST_F(ConsentTest, ABackgroundReadYieldsToACommandThatBeganWhileItWaited) {
    reconcileTo(stateJson(5, Status::pending));
    // The read goes out first and the stop second. answer() picks by event name, so the test can
    // settle the stop while the older read still waits.
    controller->synchronize();
    controller->stop();
    answer("call:screen:stop", accepted(stateJson(6, Status::stopped)));
    // The read's answer would merge as newer, yet it left the server before the stop did.
    answer("call:screen:get", accepted(stateJson(7, Status::pending, ShareFields{kOtherShare})));
    EXPECT_EQ(controller->state()->status, Status::stopped);
    EXPECT_FALSE(controller->failureCode());
    EXPECT_FALSE(controller->needsReconciliation());
}

TEST_F(ConsentTest, AnUnchangedBackgroundReadStaysSilent) {
    reconcileTo(stateJson(5, Status::pending));
    const int before = notifications;
    controller->synchronize();
    controller->synchronize();  // one read at a time
    // The same revision and share as held, so there is nothing to report.
    answer("call:screen:get", accepted(stateJson(5, Status::pending)));
    EXPECT_EQ(notifications, before);
    // One answer was given and nothing is left open, so the second synchronize() sent no emit.
    EXPECT_EQ(unanswered(), 0u);
}

TEST(CallScreenConsentTable, ABackgroundReadEndsControlOnlyForCodesThatSayTheCallIsGone) {
    // Each pair holds a refusal code and whether it ends control.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"CALL_NOT_FOUND", true},
        {"CALL_SCREEN_ENDPOINT_NOT_OWNED", true},
        {"SERVICE_UNAVAILABLE", false},
        {"CALL_SCREEN_STALE", false},
    };
    for (const auto& [code, ends] : cases) {
        SCOPED_TRACE(code);
        Consent fresh;
        fresh.reconcileTo(stateJson(5, Status::pending));
        fresh.controller->synchronize();
        fresh.answer("call:screen:get", refused(code));
        EXPECT_EQ(fresh.controller->active(), !ends);
        // Codes that end control are shown as ENDPOINT_INVALIDATED and not as the server sent
        // them. The others leave no code and ask for no reconciliation, since the read ran in the
        // background.
        EXPECT_EQ(fresh.controller->failureCode(),
                  ends ? std::optional(QStringLiteral("ENDPOINT_INVALIDATED")) : std::nullopt);
        EXPECT_EQ(fresh.controller->needsReconciliation(), ends);
    }
}

TEST_F(ConsentTest, DisposalDropsResultsAndStopsListening) {
    reconcileTo(stateJson(5, Status::pending));
    // Left open, so disposal happens with a command in flight.
    controller->stop();
    controller->dispose();
    // An answer, an event and a disconnect all arrive after disposal. Had the disconnect been
    // heard, failureCode() would be ENDPOINT_INVALIDATED, as in the disconnect test.
    answer("call:screen:stop", accepted(stateJson(6, Status::stopped)));
    push(stateJson(7, Status::idle));
    transport->disconnects.add(RealtimeSignal{});
    clock.pump();
    EXPECT_FALSE(controller->state());
    EXPECT_TRUE(controller->disposed());
    EXPECT_FALSE(controller->failureCode());
}

}  // namespace
}  // namespace trivalo::calls
