/*
 * Pins down how a call peer's video media binding behaves on top of a scripted engine: which ids
 * and tracks it accepts, when remote media counts as confirmed, how direction changes and reads
 * settle, and what invalidation ends. The fixture builds bindings over test senders, receivers and
 * transceivers and gives them a callback that reads handleHolds, so a test can take the handle
 * away mid-operation by clearing that flag. Asynchronous results are wrapped with watch() and
 * inspected after clock.pump() or answer() has let them settle. Engine calls are counted by name,
 * which is how the tests prove that a request was shared, skipped or refused early.
 */
#include "calls_binding_test_support.h"

#include "core/async/async_errors.h"

namespace trivalo::calls {
namespace {

using Origin = CallPeerVideoMediaBindingOrigin;
using Direction = CallPeerVideoMediaDirection;

class QuorvelCallPeerVideoBindingTest : public CallsBindingTest {
protected:
    // Bindings are invalidated before the base fixture is torn down, so operations still pending
    // end while the engine and clock are there. Tests that already invalidated a binding are fine,
    // since a repeated invalidate() is harmless.
    void TearDown() override {
        for (const auto& binding : bindings) binding->invalidate();
        CallsBindingTest::TearDown();
    }

    // A refused create() throws before push_back, so only bindings that really exist are kept for
    // TearDown. Passing no track means the receiver's own track is used; an explicit one lets a
    // test pair a receiver with a track it would not normally carry.
    QuorvelCallPeerVideoMediaBindingPtr make(Origin origin,
                                             std::shared_ptr<quorvel::RTCRtpSenderNative> s = sender(),
                                             std::shared_ptr<quorvel::RTCRtpReceiverNative> r = receiver(),
                                             quorvel::MediaStreamTrackPtr track = nullptr) {
        const auto x = transceiver(s, r);
        // Caller bindings start with sendRecv as their desired direction, callee bindings with
        // none. That difference decides whether a later request for sendRecv has to reach the
        // engine. The lambda reads the flag on each call, so the binding sees a change without
        // being told.
        auto binding = QuorvelCallPeerVideoMediaBinding::create(
            origin == Origin::callerPreparedTransceiver ? std::optional(Direction::sendRecv) : std::nullopt,
            [this] { return handleHolds; }, origin, r, track ? track : r->track(), s, x);
        bindings.push_back(binding);
        return binding;
    }

    // A remote track event as the engine delivers it for `x`.
    static quorvel::RTCTrackEvent eventFor(const std::shared_ptr<quorvel::RTCRtpTransceiverNative>& x) {
        // Receiver, track and transceiver all come from `x`, so the event always agrees with
        // itself. Tests that need a contradictory event build one by hand.
        return quorvel::RTCTrackEvent{x->receiver(), {}, x->receiver()->track(), x};
    }

    // Stands for the owning handle still being in place. Setting it to false closes a binding's
    // operations without any call to invalidate().
    bool handleHolds = true;
    std::vector<QuorvelCallPeerVideoMediaBindingPtr> bindings;
};

TEST_F(QuorvelCallPeerVideoBindingTest, EngineIdsMustBeExact) {
    struct Case {
        const char* senderId;
        const char* receiverId;
        bool accepted;
    };
    // Blank ids and ids with outer whitespace are refused, not trimmed: " s1" and "r1\t" both
    // fail. Whitespace inside an id is kept, so "s 1" with "r 1" is accepted.
    const Case cases[] = {
        {"s1", "r1", true},       {"", "r1", false},  {"s1", "", false},   {" s1", "r1", false},
        {"s1", "r1\t", false},    {"  ", "r1", false}, {"s 1", "r 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.senderId) + "/" + c.receiverId);
        try {
            auto binding = make(Origin::callerPreparedTransceiver, sender(QString::fromLatin1(c.senderId)),
                                receiver(QString::fromLatin1(c.receiverId)));
            // Reached only when make() did not throw, so a case that should have been refused
            // fails here; the catch block checks the opposite.
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(binding->senderId(), QString::fromLatin1(c.senderId));
        } catch (const async::StateError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error.message(), "Missing native media identity.");
        }
    }
}

// A callee binding is created from a remote track that has already arrived, so its future
// completes with no call to acceptRemoteTrackEvent.
TEST_F(QuorvelCallPeerVideoBindingTest, ACalleeBindingConfirmsItsRemoteTrackAtOnce) {
    auto binding = make(Origin::calleeRemoteTrackEvent);
    auto available = watch(binding->remoteMediaAvailable());
    clock.pump();
    ASSERT_TRUE(available->value);
    const auto reference = *available->value;
    EXPECT_EQ(binding->remoteMediaReference(), reference);
    EXPECT_TRUE(reference->matches(binding->receiver(), binding->track()));
    // A reference matches on the pair: the right track with a receiver of another id is not
    // enough.
    EXPECT_FALSE(reference->matches(receiver(QStringLiteral("r2")), binding->track()));

    handleHolds = false;
    EXPECT_EQ(binding->remoteMediaReference(), nullptr);
    EXPECT_FALSE(reference->isValid()) << "the reference lives only while its binding is active";

    struct Case {
        const char* name;
        quorvel::MediaStreamTrackPtr track;
    };
    // Sender and receiver are the ordinary ones here, so the refusal comes from the track alone,
    // and its message differs from the one for bad sender or receiver ids.
    const Case refused[] = {
        {"audio", engineTrack(QStringLiteral("a1"), QStringLiteral("audio"))},
        {"blank track id", engineTrack(QStringLiteral(" "))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            make(Origin::calleeRemoteTrackEvent, sender(), receiver(), c.track);
            ADD_FAILURE() << "made";
        } catch (const async::StateError& error) {
            EXPECT_EQ(error.message(), "Invalid exact remote video media.");
        }
    }
}

// A caller binding knows its receiver's track from the start, yet it reports no remote media until
// a matching event confirms it.
TEST_F(QuorvelCallPeerVideoBindingTest, ACallerBindingIsConfirmedByTheExactRemoteTrackEvent) {
    const auto s = sender();
    const auto r = receiver();
    auto binding = make(Origin::callerPreparedTransceiver, s, r);
    auto available = watch(binding->remoteMediaAvailable());
    clock.pump();
    EXPECT_FALSE(available->done);
    EXPECT_EQ(binding->remoteMediaReference(), nullptr);

    // Built separately from the transceiver inside make(), but over the same sender and receiver,
    // which is what an accepted event has to agree with.
    const auto own = transceiver(s, r);
    const auto otherTrack = engineTrack(QStringLiteral("rt2"));
    struct Case {
        const char* name;
        quorvel::RTCTrackEvent event;
    };
    // Each row breaks one part of an otherwise fitting event. The receiver, sender and track are
    // checked both in the event and through its transceiver, so an event whose own receiver
    // carries another track is refused even though event.track is right. The id "s1 " is not
    // trimmed to "s1".
    const Case refused[] = {
        {"no transceiver", quorvel::RTCTrackEvent{r, {}, r->track(), nullptr}},
        {"other receiver id", eventFor(transceiver(s, receiver(QStringLiteral("r2"))))},
        {"other sender id", eventFor(transceiver(sender(QStringLiteral("s2")), r))},
        {"padded sender id", eventFor(transceiver(sender(QStringLiteral("s1 ")), r))},
        {"event receiver differs", quorvel::RTCTrackEvent{receiver(QStringLiteral("r9")), {}, r->track(), own}},
        {"event track differs", quorvel::RTCTrackEvent{r, {}, otherTrack, own}},
        {"event receiver's track differs",
         quorvel::RTCTrackEvent{std::make_shared<quorvel::RTCRtpReceiverNative>(QStringLiteral("r1"), otherTrack), {},
                                r->track(), own}},
        {"event track is audio",
         quorvel::RTCTrackEvent{r, {}, engineTrack(QStringLiteral("rt1"), QStringLiteral("audio")), own}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(binding->acceptRemoteTrackEvent(c.event));
    }
    clock.pump();
    // A refused event leaves the future pending instead of failing it, so the right event can
    // still complete it below.
    EXPECT_FALSE(available->done);

    EXPECT_TRUE(binding->acceptRemoteTrackEvent(eventFor(own)));
    clock.pump();
    ASSERT_TRUE(available->value);
    EXPECT_EQ(binding->remoteMediaReference(), *available->value);
    // The same track again is fine; a track of another id is not, now that one is confirmed.
    EXPECT_TRUE(binding->acceptRemoteTrackEvent(eventFor(own)));
    // Sender and receiver id stay the same and the event is consistent in itself, leaving the
    // track id "rt2" as the difference that gets it refused.
    const auto renamed = transceiver(s, std::make_shared<quorvel::RTCRtpReceiverNative>(QStringLiteral("r1"), otherTrack));
    EXPECT_FALSE(binding->acceptRemoteTrackEvent(eventFor(renamed)));

    // Even the event accepted twice above is refused once the handle is gone.
    handleHolds = false;
    EXPECT_FALSE(binding->acceptRemoteTrackEvent(eventFor(own)));
}

TEST_F(QuorvelCallPeerVideoBindingTest, TheDirectionChangeRunsOnceForAllWhoAskForIt) {
    auto caller = make(Origin::callerPreparedTransceiver);
    // The caller binding already wants sendRecv, so the request completes without an engine call.
    auto immediate = watch(caller->setDesiredDirection(Direction::sendRecv));
    clock.pump();
    EXPECT_TRUE(immediate->value);
    EXPECT_EQ(calls("rtpTransceiverSetDirection"), 0u);

    auto callee = make(Origin::calleeRemoteTrackEvent);
    // Withholding the reply keeps the first change in flight while the second request arrives.
    hold("rtpTransceiverSetDirection");
    auto first = watch(callee->setDesiredDirection(Direction::sendRecv));
    // This request asks for inactive but joins the change already running. It succeeds with the
    // first one, and the direction that results is sendRecv, so a successful future does not prove
    // that the caller's own direction was applied.
    auto second = watch(callee->setDesiredDirection(Direction::inactive));
    clock.pump();
    EXPECT_EQ(calls("rtpTransceiverSetDirection"), 1u);
    EXPECT_EQ(engine.lastArguments(QStringLiteral("rtpTransceiverSetDirection")),
              platform::EncodableValue(
                  quorvel::EncodableMap{{"peerConnectionId", "pc1"}, {"transceiverId", "t1"}, {"direction", "sendrecv"}}));
    answer("rtpTransceiverSetDirection");
    EXPECT_TRUE(first->value && second->value);
    EXPECT_EQ(callee->desiredDirection(), Direction::sendRecv);
    // sendRecv is now the stored direction, so the call count stays at 1.
    auto after = watch(callee->setDesiredDirection(Direction::sendRecv));
    clock.pump();
    EXPECT_TRUE(after->value);
    EXPECT_EQ(calls("rtpTransceiverSetDirection"), 1u);
}

TEST_F(QuorvelCallPeerVideoBindingTest, AFailedDirectionChangeSaysWhyAndCanBeAskedForAgain) {
    auto binding = make(Origin::calleeRemoteTrackEvent);
    // The engine's code and message do not show up in the failure text; callers see only the
    // failure kind and the operation.
    engine.script(QStringLiteral("rtpTransceiverSetDirection"), Reply::error(QStringLiteral("E"), QStringLiteral("no")));
    auto failed = watch(binding->setDesiredDirection(Direction::sendRecv));
    clock.pump();
    EXPECT_EQ(failed->failure(),
              "CallPeerVideoMediaBindingFailure(nativeOperation, setDesiredDirection): Native video media binding "
              "operation failed.");

    // The failed change is not kept as a running or finished one, so the same request goes to the
    // engine again.
    hold("rtpTransceiverSetDirection");
    auto lost = watch(binding->setDesiredDirection(Direction::sendRecv));
    clock.pump();
    // The handle is lost while the reply is outstanding. The engine then reports success, but the
    // binding checks again after the reply and fails as closed.
    handleHolds = false;
    answer("rtpTransceiverSetDirection");
    EXPECT_EQ(lost->failure(),
              "CallPeerVideoMediaBindingFailure(closed, setDesiredDirection): Video media binding is closed.");
    auto refused = watch(binding->setDesiredDirection(Direction::sendRecv));
    clock.pump();
    EXPECT_EQ(refused->failure(), lost->failure());
    // The two calls are the failed one and the lost one; the last request was refused before
    // reaching the engine.
    EXPECT_EQ(calls("rtpTransceiverSetDirection"), 2u);
}

TEST_F(QuorvelCallPeerVideoBindingTest, TheNegotiatedDirectionIsReadFromTheTransceiver) {
    struct Case {
        Reply reply;
        const char* expected;
    };
    // An empty success means no direction has been negotiated and is a valid result. "stopped" is
    // a failure although the engine answered, because it has no counterpart among the call
    // directions.
    const Case cases[] = {
        {direction("sendrecv"), "sendRecv"},
        {direction("sendonly"), "sendOnly"},
        {direction("recvonly"), "recvOnly"},
        {direction("inactive"), "inactive"},
        {Reply::success(), "none"},
        {direction("stopped"),
         "CallPeerVideoMediaBindingFailure(nativeOperation, readCurrentDirection): Native video media binding "
         "operation failed."},
        {Reply::error(QStringLiteral("E")),
         "CallPeerVideoMediaBindingFailure(nativeOperation, readCurrentDirection): Native video media binding "
         "operation failed."},
    };
    auto binding = make(Origin::callerPreparedTransceiver);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        engine.script(QStringLiteral("rtpTransceiverGetCurrentDirection"), c.reply);
        auto read = watch(binding->readCurrentDirection());
        clock.pump();
        ASSERT_TRUE(read->done);
        // Two optionals are nested here: the outer one says the read completed with a value, the
        // inner one whether that value is a direction.
        const QString got = read->error ? read->failure() : (*read->value ? toName(**read->value) : "none");
        EXPECT_EQ(got, QString::fromLatin1(c.expected));
    }
}

TEST_F(QuorvelCallPeerVideoBindingTest, TheStoppedDirectionHasNoCallDirection) {
    // No direction passes through as none, while Stopped throws, so the two cannot be confused.
    EXPECT_EQ(callPeerVideoMediaDirectionFromEngine(std::nullopt), std::nullopt);
    EXPECT_EQ(callPeerVideoMediaDirectionFromEngine(quorvel::TransceiverDirection::Inactive), Direction::inactive);
    try {
        callPeerVideoMediaDirectionFromEngine(quorvel::TransceiverDirection::Stopped);
        ADD_FAILURE() << "mapped";
    } catch (const async::StateError& error) {
        EXPECT_EQ(error.message(), "Stopped transceiver has no mutable direction.");
    }
}

TEST_F(QuorvelCallPeerVideoBindingTest, InvalidationEndsEverythingTheBindingStarted) {
    auto binding = make(Origin::calleeRemoteTrackEvent);
    auto reference = binding->remoteMediaReference();
    ASSERT_TRUE(reference);
    auto token = std::make_shared<CallPeerHandleLifetimeToken>();
    binding->mutationOwner()->bindLifetime(token);
    auto capability = binding->localVideoSenderMutation();
    ASSERT_TRUE(capability);
    auto capabilityEnd = watch(capability->invalidated());

    hold("rtpTransceiverSetDirection");
    hold("rtpTransceiverGetCurrentDirection");
    // Held twice because two reads follow, one from the binding and one from its capability; each
    // hold gets its own answer further down.
    hold("rtpTransceiverGetCurrentDirection");
    auto change = watch(binding->setDesiredDirection(Direction::sendRecv));
    auto readA = watch(binding->readCurrentDirection());
    auto readB = watch(capability->readCurrentDirection());
    clock.pump();

    binding->invalidate();
    // The second call checks that invalidation can be repeated without effect.
    binding->invalidate();
    clock.pump();
    const QString closedText = QStringLiteral("CallPeerVideoMediaBindingFailure(closed, %1): Video media binding is closed.");
    EXPECT_EQ(change->failure(), closedText.arg("setDesiredDirection"));
    EXPECT_EQ(readA->failure(), closedText.arg("readCurrentDirection"));
    ASSERT_TRUE(readB->value) << "a capability's read is none, never a failure";
    EXPECT_EQ(*readB->value, std::nullopt);
    EXPECT_TRUE(capabilityEnd->done);
    EXPECT_TRUE(binding->mutationOwner()->isDisposed());
    EXPECT_FALSE(reference->isValid());
    EXPECT_EQ(binding->remoteMediaReference(), nullptr);
    EXPECT_EQ(binding->localVideoSenderMutation(), nullptr);
    EXPECT_EQ(binding->track(), nullptr);

    // The engine's late answers change nothing.
    answer("rtpTransceiverSetDirection");
    answer("rtpTransceiverGetCurrentDirection", direction("sendrecv"));
    answer("rtpTransceiverGetCurrentDirection", direction("sendrecv"));
    // A callee binding starts with no desired direction, so finding none here shows that the late
    // success was not stored as sendRecv.
    EXPECT_EQ(binding->desiredDirection(), std::nullopt);

    // This binding's remote media had been confirmed, yet asking after invalidation fails as
    // closed instead of returning the old reference.
    auto available = watch(binding->remoteMediaAvailable());
    clock.pump();
    EXPECT_EQ(available->failure(), closedText.arg("remoteMediaAvailable"));

    // A caller binding with no event yet is used because its future is still waiting, which shows
    // that invalidation also fails those who asked earlier.
    auto pending = make(Origin::callerPreparedTransceiver);
    auto waiting = watch(pending->remoteMediaAvailable());
    clock.pump();
    pending->invalidate();
    clock.pump();
    EXPECT_EQ(waiting->failure(), closedText.arg("remoteMediaAvailable"));
}

TEST_F(QuorvelCallPeerVideoBindingTest, ABindingsCapabilityReadsThroughTheBindingAndNeverFails) {
    auto binding = make(Origin::callerPreparedTransceiver);
    auto token = std::make_shared<CallPeerHandleLifetimeToken>();
    binding->mutationOwner()->bindLifetime(token);
    auto capability = binding->localVideoSenderMutation();
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->videoMediaBinding(), binding);

    struct Case {
        Reply reply;
        std::optional<Direction> expected;
    };
    // The last two replies make the binding's own read fail. Through the capability they become
    // none, so its user cannot tell a failed read from a direction not yet negotiated.
    const Case cases[] = {
        {direction("sendrecv"), Direction::sendRecv},
        {direction("stopped"), std::nullopt},
        {Reply::error(QStringLiteral("E")), std::nullopt},
    };
    for (const Case& c : cases) {
        engine.script(QStringLiteral("rtpTransceiverGetCurrentDirection"), c.reply);
        auto read = watch(capability->readCurrentDirection());
        clock.pump();
        ASSERT_TRUE(read->value);
        EXPECT_EQ(*read->value, c.expected);
    }
    handleHolds = false;
    EXPECT_EQ(binding->localVideoSenderMutation(), nullptr);
    EXPECT_FALSE(capability->isValid());
    auto read = watch(capability->readCurrentDirection());
    clock.pump();
    ASSERT_TRUE(read->value);
    EXPECT_EQ(*read->value, std::nullopt);
    // The three calls belong to the three cases above; the read after the handle was lost returned
    // none without asking the engine.
    EXPECT_EQ(calls("rtpTransceiverGetCurrentDirection"), 3u);
}

TEST_F(QuorvelCallPeerVideoBindingTest, TheBindingsOwnerStartsFromWhatTheSenderHolds) {
    auto trackless = make(Origin::callerPreparedTransceiver);
    EXPECT_EQ(trackless->mutationOwner()->state().phase, CallPeerLocalVideoSenderMutationPhase::detached);
    EXPECT_EQ(trackless->mutationOwner()->origin(), CallPeerLocalVideoSenderMutationOrigin::ordinaryVideoBinding);
    // A sender that already carries a track leaves the owner unable to say how it got there, so it
    // starts as failedOrUnknown with a stated reason, not as detached.
    auto holding = make(Origin::callerPreparedTransceiver,
                        sender(QStringLiteral("s2"), engineTrack(QStringLiteral("cam"), QStringLiteral("video"), true,
                                                                 quorvel::localOwnerTag)));
    EXPECT_EQ(holding->mutationOwner()->state().phase, CallPeerLocalVideoSenderMutationPhase::failedOrUnknown);
    EXPECT_EQ(holding->mutationOwner()->state().failure, CallPeerLocalVideoSenderMutationFailure::unknownAtAcquisition);
}

}  // namespace
}  // namespace trivalo::calls
