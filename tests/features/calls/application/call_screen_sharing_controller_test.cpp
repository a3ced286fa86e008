/*
 * Drives a real sharing controller through scripted control answers, pushed share states and fake
 * media peers, and checks when screen media may start, is refused or ends. A typical test brings
 * the controller to a known state, calls it, pumps the clock so that queued work runs, then
 * answers the emitted command or pushes a newer state. The peer factories only record the call and
 * return an open future, so a test decides when, or whether, a session gets its peer. Tests that
 * loop over cases build a fresh Sharing for each one, because revisions, rights and recorded calls
 * would otherwise carry over.
 */
#include "features/calls/application/call_screen_sharing_controller.h"

#include "call_screen_control_script.h"
#include "features/calls/data/fake_call_screen_media_peer.h"
#include "features/calls/data/fake_call_screen_signal_connection.h"
#include "features/calls/data/screen_sdp_samples.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using Status = CallScreenShareStatus;
using Kind = CallScreenSourceKind;
using Phase = CallScreenMediaPhase;
using testing::FakeCallScreenSignalConnection;
using testing::FakeScreenMediaPeer;

using namespace trivalo::calls::testing;

// One call of a peer factory: what it was made for, and the peer the test hands out.
struct PeerCall {
    CallScreenState state;
    // Kept so that a test can ask again after the state has moved on; the answer is expected to
    // change from true to false during a session's life.
    CallScreenSharingController::AuthorizationCheck isAuthorized;
    // Left open by the factory. givePeer completes it, and the destructor fails whatever is still
    // open.
    async::Completer<std::shared_ptr<CallScreenMediaPeer>> peer;
};

// A sharing controller over the real consent controller and control client on a scripted
// connection, the real signal client on a fake one, and fake screen peers; tables make one per row.
struct Sharing : ScreenControlScript {
    Sharing() : consent(makeConsent()) {
        // Copied into the mutable lambda below, which then counts on its own: the first id ends in
        // 000000000001, the second in 000000000002.
        int events = 0;
        // The watcher's factory is fixed here, while the sharer's is passed with each request;
        // separate lists let a test see which side started media. The currency check reads the
        // member on each call, so a test can end the call just by setting current to false.
        controller = std::make_unique<CallScreenSharingController>(CallScreenSharingController::Dependencies{
            consent.get(), signalling, factory(watcherCalls), [this] { return current; }, &clock,
            [] { return QStringLiteral("abcdefab-1234-4321-8765-0123456789ab"); },
            [events]() mutable {
                return QStringLiteral("00000000-0000-4000-8000-%1").arg(++events, 12, 10, QLatin1Char('0'));
            }});
        QObject::connect(controller.get(), &CallScreenSharingController::changed, [this] { ++notifications; });
    }

    // Whatever a test leaves waiting ends here, so no coroutine outlives it.
    ~Sharing() {
        // Disposing comes first, so that the failures released below reach a controller that has
        // already ended its work.
        controller->dispose();
        const auto over = std::make_exception_ptr(std::runtime_error("test over"));
        // Ending one wait can let a coroutine run on to its next one, so the sweep is repeated a
        // bounded number of times. The isCompleted checks keep later rounds from completing the
        // same completer twice.
        for (int round = 0; round < 8; ++round) {
            for (auto* calls : {&watcherCalls, &sharerCalls}) {
                for (auto& call : *calls) {
                    if (!call->peer.isCompleted()) call->peer.completeError(over);
                }
            }
            for (auto& peer : peers) {
                // A close is held open only if the test put a completer here. It ends normally,
                // whereas the other waits end with an error.
                if (peer->closing && !peer->closing->isCompleted()) peer->closing->complete();
                if (!peer->offer.isCompleted()) peer->offer.completeError(over);
                if (!peer->answering.isCompleted()) peer->answering.completeError(over);
            }
            signalling->failPending();
            clock.pump();
            endWaiting();
        }
    }

    // The returned factory keeps a reference to the list, so the list must outlive it. An empty
    // PeerFactory, as one table row uses, stands for having no capture.
    CallScreenSharingController::PeerFactory factory(std::vector<std::shared_ptr<PeerCall>>& calls) {
        return [&calls](const CallScreenState& state, CallScreenSharingController::AuthorizationCheck check) {
            // Held by shared pointer, so a call taken from the list stays in place when the vector
            // grows.
            calls.push_back(std::make_shared<PeerCall>(PeerCall{state, std::move(check), {}}));
            return calls.back()->peer.future();
        };
    }

    // Hands the last factory call a fresh peer.
    FakeScreenMediaPeer& givePeer(std::vector<std::shared_ptr<PeerCall>>& calls) {
        // Also stored in peers, which keeps the returned reference valid after the session drops
        // its own pointer and lets the destructor end the peer's waits. The list of calls must not
        // be empty.
        peers.push_back(std::make_shared<FakeScreenMediaPeer>());
        calls.back()->peer.complete(peers.back());
        // Lets the session that was waiting for the factory take the peer before the test looks at
        // it.
        clock.pump();
        return *peers.back();
    }

    void reconcileTo(Json state) { reconcile(*consent, std::move(state)); }
    async::Future<void> request(Kind kind = Kind::window, bool audio = false) {
        auto started = controller->request(factory(sharerCalls), audio, kind);
        // Runs the request only as far as its emitted command. The returned future stays open
        // until the test answers that command.
        clock.pump();
        return started;
    }
    // The sharer's road to a running session: asked, answered pending, accepted by the peer.
    void shareAccepted() {
        // The revision rises by one per step: idle at 0, pending at 1, accepted at 2. Tests that
        // go on from here therefore push revision 3 or higher to be seen as newer.
        reconcileTo(stateJson(0, Status::idle));
        request();
        answer("call:screen:request", accepted(stateJson(1, Status::pending)));
        push(stateJson(2, Status::accepted));
        ASSERT_EQ(sharerCalls.size(), 1u);
    }
    // The watcher's road: invited, then accepts and the server confirms.
    void watching() {
        // With mine set to false the share belongs to the other side, so this device may answer
        // it. Media starts at revision 2 here as well.
        reconcileTo(stateJson(1, Status::pending, ShareFields{.mine = false}));
        controller->accept();
        clock.pump();
        answer("call:screen:accept", accepted(stateJson(2, Status::accepted, ShareFields{.mine = false})));
        ASSERT_EQ(watcherCalls.size(), 1u);
    }

    std::shared_ptr<FakeCallScreenSignalConnection> signalling = std::make_shared<FakeCallScreenSignalConnection>();
    // Declared before the controller, which holds a raw pointer to it: members are destroyed in
    // reverse order, so the controller goes first.
    std::unique_ptr<CallScreenConsentController> consent;
    std::vector<std::shared_ptr<PeerCall>> watcherCalls;
    std::vector<std::shared_ptr<PeerCall>> sharerCalls;
    std::vector<std::shared_ptr<FakeScreenMediaPeer>> peers;
    std::unique_ptr<CallScreenSharingController> controller;
    bool current = true;
    int notifications = 0;
};

// Sharing is kept apart from the gtest base so that table tests can create further instances of it
// inside a test body.
class SharingTest : public ::testing::Test, public Sharing {};

TEST_F(SharingTest, AnAcceptanceReportedBeforeItsAcknowledgementAlreadyStartsTheWatchingSession) {
    reconcileTo(stateJson(1, Status::pending, ShareFields{.mine = false}));
    EXPECT_TRUE(controller->canRespond());
    EXPECT_FALSE(controller->canRequest());
    auto accepting = controller->accept();
    clock.pump();
    // The right to the share is taken when accept is called, before any answer. That is what lets
    // the pushed acceptance below start media on its own.
    EXPECT_EQ(controller->authorizedShareId(), QString::fromLatin1(kShare));
    ASSERT_EQ(sent("call:screen:accept"), 1);

    // The event overtakes the answer to accept, which is still outstanding at this point.
    push(stateJson(2, Status::accepted, ShareFields{.mine = false}));
    ASSERT_EQ(watcherCalls.size(), 1u);
    EXPECT_EQ(watcherCalls[0]->state.screenRevision, 2);
    ASSERT_TRUE(controller->mediaSession());
    EXPECT_FALSE(controller->mediaSession()->isSender());
    EXPECT_EQ(controller->lastStartedRevision(), 2);
    EXPECT_TRUE(watcherCalls[0]->isAuthorized());

    // The acknowledgement repeats what the event said: the same revision never starts twice.
    answer("call:screen:accept", accepted(stateJson(2, Status::accepted, ShareFields{.mine = false})));
    EXPECT_TRUE(accepting.isCompleted());
    EXPECT_EQ(watcherCalls.size(), 1u);
    EXPECT_FALSE(controller->needsNewInvitation());
    givePeer(watcherCalls);
    // The session existed before its peer did; it is negotiating once the peer has arrived.
    EXPECT_EQ(controller->mediaSession()->phase(), Phase::negotiating);
}

TEST_F(SharingTest, OnlyTheShareAskedForGrantsTheSharerMedia) {
    struct Case {
        const char* name;
        ShareFields answered;
        bool withFactory;
        bool authorized;
        std::optional<QString> failure;
    };
    // Each row changes one thing about the answer to a request for a window without audio. In the
    // second row the server answers with a display share: the request still succeeds, but no right
    // is granted, so the acceptance at revision 2 starts nothing and a new invitation is needed.
    // The last row has the right but no factory, and that alone yields a failure code.
    const std::vector<Case> cases{
        {"the share asked for", {}, true, true, std::nullopt},
        {"another source kind", ShareFields{.kind = Kind::display}, true, false, std::nullopt},
        {"another audio flag", ShareFields{.audio = true}, true, false, std::nullopt},
        {"a share of the peer", ShareFields{.mine = false}, true, false, std::nullopt},
        {"no capture to share", {}, false, true, QStringLiteral("CAPTURE_SELECTION_REQUIRED")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tableRow = std::make_unique<Sharing>();
        Sharing& t = *tableRow;
        t.reconcileTo(stateJson(0, Status::idle));
        auto sharerFactory = c.withFactory ? t.factory(t.sharerCalls) : CallScreenSharingController::PeerFactory{};
        auto requested = t.controller->request(sharerFactory, false, Kind::window);
        t.clock.pump();
        // Between the emitted command and its answer the controller counts as requesting and takes
        // no second request.
        EXPECT_TRUE(t.controller->requesting());
        EXPECT_FALSE(t.controller->canRequest());
        ASSERT_EQ(t.sent("call:screen:request"), 1);
        EXPECT_EQ(t.transport->emits.back().payload["sourceKind"], "window");
        EXPECT_EQ(t.transport->emits.back().payload["requestId"], "abcdefab-1234-4321-8765-0123456789ab");

        t.answer("call:screen:request", accepted(stateJson(1, Status::pending, c.answered)));
        // A mismatching answer is not an error of the request itself; it shows only in the missing
        // right.
        EXPECT_EQ(t.codeOf(requested), std::nullopt);
        EXPECT_FALSE(t.controller->requesting());
        EXPECT_EQ(t.controller->authorizedShareId().has_value(), c.authorized);

        t.push(stateJson(2, Status::accepted, c.answered));
        EXPECT_EQ(t.sharerCalls.size(), c.authorized && c.withFactory ? 1u : 0u);
        // Even a share owned by the peer must not fall through to the watcher's factory, since
        // this device never accepted it.
        EXPECT_TRUE(t.watcherCalls.empty());
        EXPECT_EQ(bool(t.controller->mediaSession()), c.authorized && c.withFactory);
        EXPECT_EQ(t.controller->needsNewInvitation(), !c.authorized);
        EXPECT_EQ(t.controller->failureCode(), c.failure);
    }
}

TEST_F(SharingTest, AHigherRevisionOfTheSameShareRetiresTheSessionAndAsksForANewInvitation) {
    shareAccepted();
    FakeScreenMediaPeer& peer = givePeer(sharerCalls);
    auto session = controller->mediaSession();
    // Copied before the push, to show that a check already handed out turns false and not just
    // that a new one would.
    auto check = sharerCalls[0]->isAuthorized;
    EXPECT_TRUE(check());

    // The session was started for revision 2. Revision 3 is accepted too and names the same share,
    // yet the right does not carry over to it.
    push(stateJson(3, Status::accepted));
    EXPECT_FALSE(check());
    EXPECT_EQ(session->phase(), Phase::closed);
    EXPECT_EQ(peer.log.count("close"), 1);
    EXPECT_EQ(controller->authorizedShareId(), std::nullopt);
    EXPECT_EQ(sharerCalls.size(), 1u);
    // The closed session stays readable as the last one; no replacement is made.
    EXPECT_EQ(controller->mediaSession(), session);
    EXPECT_TRUE(controller->needsNewInvitation());
    EXPECT_FALSE(controller->retiring());
    EXPECT_EQ(controller->failureCode(), std::nullopt);
}

TEST_F(SharingTest, AStopWhileTheRequestWaitsWithdrawsWhatTheRequestMade) {
    reconcileTo(stateJson(0, Status::idle));
    auto requested = request();
    // The request's command has been sent but not answered, so the controller has no share id yet
    // that it could stop.
    auto stopped = controller->stop();
    clock.pump();
    // Nothing to stop yet, and the consent runs one command at a time.
    EXPECT_EQ(codeOf(stopped), std::nullopt);
    EXPECT_EQ(sent("call:screen:stop"), 0);

    // Only this answer names the share. The remembered stop is then sent at once, and no right is
    // granted in between.
    answer("call:screen:request", accepted(stateJson(1, Status::pending)));
    EXPECT_EQ(controller->authorizedShareId(), std::nullopt);
    ASSERT_EQ(sent("call:screen:stop"), 1);
    EXPECT_EQ(controller->withdrawnShareId(), QString::fromLatin1(kShare));
    // The request finishes only after the withdrawal it caused has been answered.
    EXPECT_FALSE(requested.isCompleted());

    // The peer's acceptance that crossed the stop starts nothing.
    push(stateJson(2, Status::accepted));
    EXPECT_TRUE(sharerCalls.empty());
    answer("call:screen:stop", accepted(stateJson(3, Status::stopped)));
    EXPECT_EQ(codeOf(requested), std::nullopt);
    EXPECT_EQ(sent("call:screen:stop"), 1);
    EXPECT_TRUE(controller->canRequest());
    EXPECT_FALSE(controller->stopNeedsRetry());
}

TEST_F(SharingTest, AFailedSessionIsNotRestartedAndOnlyTheSharerWithdrawsItOnce) {
    for (bool sharer : {true, false}) {
        SCOPED_TRACE(sharer ? "sharer" : "watcher");
        auto tableRow = std::make_unique<Sharing>();
        Sharing& t = *tableRow;
        auto& calls = sharer ? t.sharerCalls : t.watcherCalls;
        sharer ? t.shareAccepted() : t.watching();
        FakeScreenMediaPeer& peer = t.givePeer(calls);
        // A slow release: the session still reports its cleanup after the stop was answered.
        peer.closing.emplace();
        // The peer reports that its media ended by itself, which fails the session without any
        // command from the user or the server.
        peer.ends.add(std::monostate{});
        t.clock.pump();

        EXPECT_EQ(t.controller->mediaSession()->phase(), Phase::failed);
        EXPECT_EQ(t.controller->authorizedShareId(), std::nullopt);
        // The sharer owns the share and withdraws it from the server; a watcher only gives up its
        // own right.
        EXPECT_EQ(t.sent("call:screen:stop"), sharer ? 1 : 0);
        if (!sharer) {
            // The share stays live on the server; this device has no right to its media any more.
            EXPECT_TRUE(t.controller->needsNewInvitation());
            EXPECT_EQ(t.controller->failureCode(), QStringLiteral("NATIVE_ENDED"));
            continue;
        }
        // A refused stop leaves the share live: the automatic withdrawal is not repeated, the
        // user's may be.
        t.answer("call:screen:stop", refused("SERVICE_UNAVAILABLE"));
        // The late cleanup gives the controller another occasion to act on the failed session, and
        // the count of stops must stay at 1.
        peer.closing->complete();
        t.clock.pump();
        EXPECT_EQ(t.sent("call:screen:stop"), 1);
        EXPECT_TRUE(t.controller->stopNeedsRetry());
        EXPECT_EQ(calls.size(), 1u);
        // An explicit stop may try again, which makes the second stop command; its success clears
        // the retry flag.
        auto stopping = t.controller->stop();
        t.clock.pump();
        EXPECT_EQ(t.sent("call:screen:stop"), 2);
        t.answer("call:screen:stop", accepted(stateJson(3, Status::stopped)));
        EXPECT_EQ(t.codeOf(stopping), std::nullopt);
        EXPECT_FALSE(t.controller->stopNeedsRetry());
        EXPECT_EQ(calls.size(), 1u);
    }
}

TEST_F(SharingTest, ACleanupThatFailedBlocksRequestsAndAnswersForGood) {
    shareAccepted();
    FakeScreenMediaPeer& peer = givePeer(sharerCalls);
    // Holds the peer's close open, so that the server's answer to the stop arrives before the
    // capture is released.
    peer.closing.emplace();
    auto stopped = controller->stop();
    clock.pump();
    EXPECT_TRUE(controller->retiring());
    EXPECT_FALSE(controller->canRequest());
    answer("call:screen:stop", accepted(stateJson(3, Status::stopped)));
    EXPECT_TRUE(stopped.isCompleted());
    // The consent side is free again as soon as the server confirms the stop, but the controller
    // also waits for the old session to let go of its peer.
    EXPECT_TRUE(consent->canRequest());
    EXPECT_FALSE(controller->canRequest());

    peer.closing->completeError(std::make_exception_ptr(std::runtime_error("capture stuck")));
    clock.pump();
    EXPECT_FALSE(controller->retiring());
    EXPECT_EQ(controller->failureCode(), QStringLiteral("CAPTURE_CLEANUP_FAILED"));
    // A different share, offered by the peer. Consent alone would allow an answer, so the refusal
    // below can come only from the failed cleanup.
    push(stateJson(4, Status::pending, ShareFields{.shareId = kOtherShare, .mine = false}));
    EXPECT_TRUE(consent->canRespond());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_FALSE(controller->canRequest());
    EXPECT_EQ(codeOf(controller->accept()), QStringLiteral("CONTROL_UNAVAILABLE"));
    EXPECT_EQ(sent("call:screen:accept"), 0);
}

// The binding makes the next controller only once this one closed: close must outlast the media.
TEST_F(SharingTest, CloseWaitsUntilTheRetiredSessionHasReleasedItsPeer) {
    shareAccepted();
    FakeScreenMediaPeer& peer = givePeer(sharerCalls);
    peer.closing.emplace();
    auto closing = controller->close();
    clock.pump();
    // Invalidation takes effect at once; only the returned future waits for the peer to finish
    // closing.
    EXPECT_TRUE(controller->invalidated());
    EXPECT_TRUE(controller->retiring());
    EXPECT_FALSE(closing.isCompleted());
    peer.closing->complete();
    clock.pump();
    EXPECT_TRUE(closing.isCompleted());
    EXPECT_FALSE(controller->retiring());
    EXPECT_EQ(controller->failureCode(), QStringLiteral("ENDPOINT_INVALIDATED"));
}

// After a restart of the feature the server may hold a live share this device has no right to.
TEST_F(SharingTest, AShareAcceptedBeforeThisControllerExistedStartsNoMedia) {
    for (bool mine : {true, false}) {
        SCOPED_TRACE(mine ? "sharer" : "watcher");
        auto tableRow = std::make_unique<Sharing>();
        Sharing& t = *tableRow;
        // The accepted state comes from reconciling, with no request or accept made through this
        // controller, so neither side holds a right. That is reported as needing a new invitation,
        // not as a failure.
        t.reconcileTo(stateJson(2, Status::accepted, ShareFields{.mine = mine}));
        EXPECT_TRUE(t.watcherCalls.empty());
        EXPECT_FALSE(t.controller->mediaSession());
        EXPECT_TRUE(t.controller->needsNewInvitation());
        EXPECT_EQ(t.controller->failureCode(), std::nullopt);
    }
}

TEST_F(SharingTest, OperationsTheStateDoesNotAllowAreRefusedWithoutSending) {
    const std::vector<std::pair<const char*, std::function<void(Sharing&)>>> states{
        {"not reconciled yet", [](Sharing&) {}},
        {"a share already pending", [](Sharing& t) { t.reconcileTo(stateJson(1, Status::pending)); }},
        {"no longer current", [](Sharing& t) { t.reconcileTo(stateJson(0, Status::idle)); t.current = false; }},
    };
    for (const auto& [name, arrange] : states) {
        SCOPED_TRACE(name);
        auto tableRow = std::make_unique<Sharing>();
        Sharing& t = *tableRow;
        arrange(t);
        // Arranging a row may itself emit commands, so the count is compared with this baseline
        // and not with zero.
        const std::size_t before = t.transport->emits.size();
        EXPECT_EQ(t.codeOf(t.controller->request(t.factory(t.sharerCalls), false, Kind::window)),
                  QStringLiteral("CONTROL_UNAVAILABLE"));
        // In the pending row the share is this device's own, so it can be neither accepted nor
        // declined here, and no further request fits beside it.
        EXPECT_EQ(t.codeOf(t.controller->accept()), QStringLiteral("CONTROL_UNAVAILABLE"));
        EXPECT_EQ(t.codeOf(t.controller->decline()), QStringLiteral("CONTROL_UNAVAILABLE"));
        EXPECT_EQ(t.transport->emits.size(), before);
        EXPECT_EQ(t.controller->authorizedShareId(), std::nullopt);
    }
}

TEST_F(SharingTest, DecliningGivesUpTheRightToTheShare) {
    reconcileTo(stateJson(1, Status::pending, ShareFields{.mine = false}));
    auto declining = controller->decline();
    clock.pump();
    answer("call:screen:decline", accepted(stateJson(2, Status::declined, ShareFields{.mine = false})));
    EXPECT_EQ(codeOf(declining), std::nullopt);
    EXPECT_EQ(controller->authorizedShareId(), std::nullopt);
    EXPECT_TRUE(watcherCalls.empty());
    // A declined share is over, so this side may now ask for one of its own.
    EXPECT_TRUE(controller->canRequest());
}

TEST_F(SharingTest, LosingTheCallInvalidatesAndCloseWaitsForThePeerBeingMade) {
    const std::vector<std::pair<const char*, std::function<void(Sharing&)>>> losses{
        {"no longer current",
         [](Sharing& t) {
             // Changing the flag raises no event, so the push after it gives the controller the
             // occasion to notice.
             t.current = false;
             t.push(stateJson(3, Status::accepted, ShareFields{.mine = false}));
         }},
        {"disconnected", [](Sharing& t) { t.transport->disconnects.add(RealtimeSignal{}); t.clock.pump(); }},
        {"invalidated", [](Sharing& t) { t.controller->invalidate(); }},
    };
    for (const auto& [name, lose] : losses) {
        SCOPED_TRACE(name);
        auto tableRow = std::make_unique<Sharing>();
        Sharing& t = *tableRow;
        t.watching();
        // Taken while the factory call is still open, so it is the check that a peer under
        // construction would hold.
        auto check = t.watcherCalls[0]->isAuthorized;
        lose(t);
        EXPECT_TRUE(t.controller->invalidated());
        EXPECT_FALSE(t.consent->active());
        EXPECT_FALSE(check());
        EXPECT_EQ(t.controller->authorizedShareId(), std::nullopt);
        EXPECT_FALSE(t.controller->canRequest());

        auto closing = t.controller->close();
        t.clock.pump();
        // The factory's future cannot be called back: a peer may still arrive, and close has to
        // wait so that it can be released.
        EXPECT_FALSE(closing.isCompleted());
        FakeScreenMediaPeer& peer = t.givePeer(t.watcherCalls);
        // Already complete here because givePeer pumps the clock after handing over the peer.
        EXPECT_TRUE(closing.isCompleted());
        // Made for a share that is no longer current: closed, never negotiated.
        EXPECT_EQ(peer.log, QStringList{"close"});
        EXPECT_EQ(t.watcherCalls.size(), 1u);
    }
}

TEST_F(SharingTest, ADisposedControllerNotifiesNothingAndEndsItsSession) {
    watching();
    givePeer(watcherCalls);
    auto session = controller->mediaSession();
    controller->dispose();
    // Read after dispose, so that a notification from disposing itself would not count against the
    // controller.
    const int before = notifications;
    // A newer revision that would otherwise retire the session and change the state; after dispose
    // it must not raise a signal.
    push(stateJson(3, Status::accepted, ShareFields{.mine = false}));
    EXPECT_TRUE(controller->disposed());
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(session->phase(), Phase::closed);
    EXPECT_EQ(peers.back()->log, QStringList{"close"});
}

}  // namespace
}  // namespace trivalo::calls
