// Two people's call controllers against the development backend: a call placed on one rings on the
// other, is answered there and ends on both; one nobody answers ends missed; one answered on the
// callee's other device leaves this one.

#include "call_devserver_fixture.h"

#include "features/calls/application/call_media_controls.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/data/remote_direct_call_repository.h"

#include <QRandomGenerator>

namespace trivalo::calls::testing {
namespace {

// Makes a fresh random id for each placed call: 16 bytes give 32 hex digits, so with the prefix
// the id has 37 characters.
QString newClientCallId() {
    QByteArray bytes(16, '\0');
    // The count is in quint32 values, not bytes: 4 values of 4 bytes fill the 16-byte array
    // exactly, and a larger count would write past its end.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QStringLiteral("call-") + QString::fromLatin1(bytes.toHex());
}

// Turns a future into the task type that waitForTask is given. The future is taken by value so
// that the coroutine's own frame keeps it while it is suspended; a reference to a temporary would
// dangle.
template <typename T>
QCoro::Task<T> awaited(async::Future<T> future) {
    co_return co_await future;
}

// The controller of one device, built as its provider builds it, and initialised.
std::unique_ptr<DirectCallController> controllerOf(CallDevice& device) {
    // The session generation is fixed and sessionIsCurrent answers true, since no test here
    // changes the sign-in. The events, the media transport and the REST client all come from the
    // device, so the device has to outlive the controller.
    DirectCallController::Dependencies dependencies{
        .currentUserId = device.userId,
        .sessionGeneration = 1,
        .repository = std::make_shared<RemoteDirectCallRepository>(device.api, &async::systemClock()),
        .callInvitedEvents = device.realtime->callInvitedEvents(),
        .callUpdatedEvents = device.realtime->callUpdatedEvents(),
        .mediaClient = std::make_shared<CallMediaRealtimeClient>(
            std::make_shared<RemoteCallMediaRealtimeTransport>(device.realtime)),
        .clientCallIdGenerator = newClientCallId,
        .sessionIsCurrent = [] { return true; },
        .clock = &async::systemClock(),
    };
    auto controller = std::make_unique<DirectCallController>(std::move(dependencies));
    // Initialisation is finished before a test gets the controller, so a call placed afterwards
    // meets a controller that is already set up. EXPECT is used because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(waitForTask(awaited(controller->initialize())), DirectCallRevalidationResult::applied);
    return controller;
}

// Reads the controller's state anew at each call, which lets waitUntil poll it. With no current
// call the answer is false for every status.
bool holds(const DirectCallController& controller, DirectCallStatus status) {
    const auto& call = controller.state().call;
    return call.has_value() && call->status == status;
}

// Asks for both halves of the hand-over: the current call is gone and the last terminal call has
// the wanted status. A controller that is idle because it has heard of no call does not pass.
bool ended(const DirectCallController& controller, DirectCallStatus status) {
    const DirectCallState& state = controller.state();
    return !state.call.has_value() && state.lastTerminalCall.has_value() && state.lastTerminalCall->status == status;
}

class CallControllerDevServerTest : public CallDevServerTest {
protected:
    // The controllers go before the base class destroys the devices, because they use those
    // devices' connections and REST clients. All are disposed before the first is destroyed.
    void TearDown() override {
        for (auto& controller : controllers) controller->dispose();
        controllers.clear();
        CallDevServerTest::TearDown();
    }

    // The reference stays valid when more controllers are added: the vector may move its
    // unique_ptrs, but not the objects they own.
    DirectCallController& controllerFor(CallDevice& device) {
        controllers.push_back(controllerOf(device));
        return *controllers.back();
    }

    std::vector<std::unique_ptr<DirectCallController>> controllers;
};

TEST_F(CallControllerDevServerTest, APlacedCallRingsIsAnsweredAndEndsOnBothControllers) {
    DirectCallController& caller = controllerFor(*ana);
    DirectCallController& callee = controllerFor(*bia);

    waitForTask(awaited(caller.startVoiceCall(biaId)));
    // The caller's state is checked at once because the awaited start has already set it. The
    // callee learns of the call through its realtime connection, so its state is polled instead.
    ASSERT_TRUE(holds(caller, DirectCallStatus::ringing)) << server.stderrTail().toStdString();
    ASSERT_TRUE(waitUntil([&] { return holds(callee, DirectCallStatus::ringing); }));
    EXPECT_EQ(callee.state().call->callId, caller.state().call->callId);
    EXPECT_TRUE(callee.state().call->canAccept(biaId));

    waitForTask(awaited(callee.accept()));
    ASSERT_TRUE(waitUntil([&] { return holds(caller, DirectCallStatus::accepted) && holds(callee, DirectCallStatus::accepted); }));
    EXPECT_FALSE(callee.state().error.has_value());
    EXPECT_FALSE(caller.state().error.has_value());
    // Both follow the call's media state once it is accepted.
    ASSERT_TRUE(waitUntil([&] { return caller.state().media.has_value() && callee.state().media.has_value(); }));
    EXPECT_EQ(caller.state().media->mediaMode, DirectCallMediaMode::audio);

    waitForTask(awaited(caller.end()));
    ASSERT_TRUE(waitUntil([&] { return ended(caller, DirectCallStatus::ended) && ended(callee, DirectCallStatus::ended); }));
    // The callee did not end the call itself, so naming Ana here shows that the record carries who
    // ended it.
    EXPECT_EQ(callee.state().lastTerminalCall->endedByUserId, std::optional<QString>(anaId));
}

TEST_F(CallControllerDevServerTest, ACallNobodyAnswersEndsMissedOnBoth) {
    // Set before the call is placed, so that it rings for 1500 ms and then ends with nobody
    // acting. The test waits only for the end and does not check the ringing phase.
    control(QStringLiteral("/__dev/calls/settings"), Json{{"ringingMs", 1500}});
    DirectCallController& caller = controllerFor(*ana);
    DirectCallController& callee = controllerFor(*bia);
    waitForTask(awaited(caller.startVideoCall(biaId)));
    ASSERT_TRUE(waitUntil([&] { return ended(caller, DirectCallStatus::missed) && ended(callee, DirectCallStatus::missed); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(caller.state().lastTerminalCall->kind, DirectCallKind::video);
}

TEST_F(CallControllerDevServerTest, ACallAcceptedOnTheCalleesOtherDeviceLeavesThisOne) {
    // The same user with a second sign-in, so the backend sees two devices that may both ring for
    // one call.
    CallDevice& biaElsewhere = openDevice(biaId, QStringLiteral("bia@calls.test"));
    DirectCallController& caller = controllerFor(*ana);
    DirectCallController& here = controllerFor(*bia);
    DirectCallController& there = controllerFor(biaElsewhere);

    waitForTask(awaited(caller.startVoiceCall(biaId)));
    // Both devices must be ringing before one accepts. Otherwise the later check that this device
    // has no call could pass simply because the invitation had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return holds(here, DirectCallStatus::ringing) && holds(there, DirectCallStatus::ringing); }));

    waitForTask(awaited(there.accept()));
    ASSERT_TRUE(waitUntil([&] { return holds(there, DirectCallStatus::accepted) && holds(caller, DirectCallStatus::accepted); }));
    // This device drops the call without an error, and an authoritative read agrees.
    ASSERT_TRUE(waitUntil([&] { return !here.state().call.has_value() && !here.state().operation.has_value(); }));
    EXPECT_FALSE(here.state().error.has_value());
    // Asks the backend again after the call has gone, to show that this device does not pick it up
    // a second time while the call is still running on the other one.
    waitForTask(awaited(here.revalidateActiveCall()));
    EXPECT_FALSE(here.state().call.has_value());
    EXPECT_TRUE(holds(there, DirectCallStatus::accepted));
}

// The media controls of one device over its controller, wired as their provider wires them.
std::unique_ptr<CallMediaControls> mediaControlsOf(CallDevice& device, DirectCallController& controller) {
    // The callbacks hold the controller by reference, so it must outlive the controls. In the test
    // below the controls are locals and go at the end of its body, before TearDown disposes the
    // controllers.
    auto controls = std::make_unique<CallMediaControls>(CallMediaControls::Dependencies{
        .transport = std::make_shared<RemoteCallMediaRealtimeTransport>(device.realtime),
        .callState = [&controller] { return controller.state(); },
        .userId = device.userId,
        .isLive = [&controller] { return !controller.isDisposed(); },
        .reconcileMedia = [&controller] { return controller.validationReconcileMedia(); },
    });
    // The controls are the connection's context object, so Qt drops the connection when they are
    // destroyed and the raw pointer is not used after that. The signal tells them that the
    // controller state they read through callState has changed.
    QObject::connect(&controller, &state::ControllerBase::stateChanged, controls.get(),
                     [raw = controls.get()] { raw->authorityChanged(); });
    return controls;
}

// An empty transition means that there must be none, not that any will do. With audio and nullopt,
// a call in audio mode that has a pending switch gives false.
bool inMode(const DirectCallController& controller, DirectCallMediaMode mode,
            std::optional<DirectCallMediaTransitionStatus> transition) {
    const auto& media = controller.state().media;
    if (!media.has_value() || media->mediaMode != mode) return false;
    if (!transition.has_value()) return !media->transition.has_value();
    return media->transition.has_value() && media->transition->status == *transition;
}

TEST_F(CallControllerDevServerTest, AVideoSwitchAskedOnOneSideAndAcceptedOnTheOtherReachesBothControllers) {
    DirectCallController& caller = controllerFor(*ana);
    DirectCallController& callee = controllerFor(*bia);
    waitForTask(awaited(caller.startVoiceCall(biaId)));
    ASSERT_TRUE(waitUntil([&] { return holds(callee, DirectCallStatus::ringing); }));
    waitForTask(awaited(callee.accept()));
    // Waits for the media state and not just for the accepted status, because the switch starts
    // from it: both sides in audio with no transition under way.
    ASSERT_TRUE(waitUntil([&] {
        return inMode(caller, DirectCallMediaMode::audio, std::nullopt) && inMode(callee, DirectCallMediaMode::audio, std::nullopt);
    }));
    const auto callerControls = mediaControlsOf(*ana, caller);
    const auto calleeControls = mediaControlsOf(*bia, callee);

    waitForTask(awaited(callerControls->request(DirectCallMediaMode::video)));
    EXPECT_EQ(callerControls->state().failure, std::nullopt);
    EXPECT_FALSE(callerControls->state().pending);
    // Asking does not change the mode: the callee still shows audio, now with a pending transition
    // aimed at Bia, and it is her side that accepts below.
    ASSERT_TRUE(waitUntil([&] { return inMode(callee, DirectCallMediaMode::audio, DirectCallMediaTransitionStatus::pending); }));
    EXPECT_EQ(callee.state().media->transition->targetUserId, biaId);

    waitForTask(awaited(calleeControls->accept()));
    EXPECT_EQ(calleeControls->state().failure, std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        // The finished transition stays in the state as accepted, so waiting for video with no
        // transition would not match here.
        return inMode(caller, DirectCallMediaMode::video, DirectCallMediaTransitionStatus::accepted)
               && inMode(callee, DirectCallMediaMode::video, DirectCallMediaTransitionStatus::accepted);
    }));
    // Compares the whole media state, so the two sides must agree on everything its equality
    // covers, not only on the mode and transition checked above.
    EXPECT_EQ(caller.state().media, callee.state().media);
    EXPECT_FALSE(caller.state().error.has_value());
}

}  // namespace
}  // namespace trivalo::calls::testing
