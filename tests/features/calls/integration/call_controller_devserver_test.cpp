// Two people's call controllers against the development backend: a call placed on one rings on the
// other, is answered there and ends on both; one nobody answers ends missed; one answered on the
// callee's other device leaves this one.

#include "call_devserver_fixture.h"

#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/data/remote_direct_call_repository.h"

#include <QRandomGenerator>

namespace trivalo::calls::testing {
namespace {

QString newClientCallId() {
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QStringLiteral("call-") + QString::fromLatin1(bytes.toHex());
}

template <typename T>
QCoro::Task<T> awaited(async::Future<T> future) {
    co_return co_await future;
}

// The controller of one device, built as its provider builds it, and initialised.
std::unique_ptr<DirectCallController> controllerOf(CallDevice& device) {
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
    EXPECT_EQ(waitForTask(awaited(controller->initialize())), DirectCallRevalidationResult::applied);
    return controller;
}

bool holds(const DirectCallController& controller, DirectCallStatus status) {
    const auto& call = controller.state().call;
    return call.has_value() && call->status == status;
}

bool ended(const DirectCallController& controller, DirectCallStatus status) {
    const DirectCallState& state = controller.state();
    return !state.call.has_value() && state.lastTerminalCall.has_value() && state.lastTerminalCall->status == status;
}

class CallControllerDevServerTest : public CallDevServerTest {
protected:
    void TearDown() override {
        for (auto& controller : controllers) controller->dispose();
        controllers.clear();
        CallDevServerTest::TearDown();
    }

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
    EXPECT_EQ(callee.state().lastTerminalCall->endedByUserId, std::optional<QString>(anaId));
}

TEST_F(CallControllerDevServerTest, ACallNobodyAnswersEndsMissedOnBoth) {
    control(QStringLiteral("/__dev/calls/settings"), Json{{"ringingMs", 1500}});
    DirectCallController& caller = controllerFor(*ana);
    DirectCallController& callee = controllerFor(*bia);
    waitForTask(awaited(caller.startVideoCall(biaId)));
    ASSERT_TRUE(waitUntil([&] { return ended(caller, DirectCallStatus::missed) && ended(callee, DirectCallStatus::missed); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(caller.state().lastTerminalCall->kind, DirectCallKind::video);
}

TEST_F(CallControllerDevServerTest, ACallAcceptedOnTheCalleesOtherDeviceLeavesThisOne) {
    CallDevice& biaElsewhere = openDevice(biaId, QStringLiteral("bia@calls.test"));
    DirectCallController& caller = controllerFor(*ana);
    DirectCallController& here = controllerFor(*bia);
    DirectCallController& there = controllerFor(biaElsewhere);

    waitForTask(awaited(caller.startVoiceCall(biaId)));
    ASSERT_TRUE(waitUntil([&] { return holds(here, DirectCallStatus::ringing) && holds(there, DirectCallStatus::ringing); }));

    waitForTask(awaited(there.accept()));
    ASSERT_TRUE(waitUntil([&] { return holds(there, DirectCallStatus::accepted) && holds(caller, DirectCallStatus::accepted); }));
    // This device drops the call without an error, and an authoritative read agrees.
    ASSERT_TRUE(waitUntil([&] { return !here.state().call.has_value() && !here.state().operation.has_value(); }));
    EXPECT_FALSE(here.state().error.has_value());
    waitForTask(awaited(here.revalidateActiveCall()));
    EXPECT_FALSE(here.state().call.has_value());
    EXPECT_TRUE(holds(there, DirectCallStatus::accepted));
}

}  // namespace
}  // namespace trivalo::calls::testing
