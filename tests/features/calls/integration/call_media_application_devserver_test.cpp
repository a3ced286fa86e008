// The voice/video switch of an accepted call and its physical application, with the media
// application client on both devices against the development backend.

#include "call_devserver_fixture.h"

#include "features/calls/data/call_media_application.h"
#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"

#include <QRandomGenerator>
#include <QUuid>

namespace trivalo::calls::testing {
namespace {

// Takes an accepted voice call through a switch to video and then has each device report that it
// applied the switch. The request and accept go over the raw realtime channel, and the reports go
// through one media application client per device. Each report needs a context id, which a get
// must fetch first and bindContext then puts into the operation. The first device's report leaves
// the switch pending, and the second one's makes it converge. The media revision agreed in the
// first half is what the operations in the second half name.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

class CallMediaApplicationDevServerTest : public CallDevServerTest {
protected:
    // Ana places the call and Bia accepts it over HTTP, and the accept response is parsed from
    // Ana's side. Its revision is the one after the accept, which the later operations must quote
    // as the expected call revision.
    DirectCallSession acceptedCall() {
        // The 16 bytes are filled as four 32-bit words, which gives 32 hex digits after the
        // prefix. The buffer size and the word count must change together, or the fill leaves
        // bytes at zero or runs past the end.
        QByteArray bytes(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
        const Json placed = ana->post(QStringLiteral("/api/v1/calls"),
                                      Json{{"clientCallId", ("call-" + bytes.toHex()).toStdString()},
                                           {"calleeUserId", biaId.toStdString()},
                                           {"kind", "voice"}});
        const Json accepted =
            bia->post(QStringLiteral("/api/v1/calls/%1/accept").arg(network::pathSegment(text(placed.at("callId")))));
        return DirectCallSession::fromJson(accepted, anaId);
    }

    static Json callPayload(const DirectCallSession& call) { return Json{{"callId", call.callId.toStdString()}}; }

    static CallMediaApplicationRealtimeClient clientOf(CallDevice& device) {
        return CallMediaApplicationRealtimeClient(std::make_shared<RemoteCallMediaApplicationTransport>(device.realtime));
    }
};

TEST_F(CallMediaApplicationDevServerTest, BothDevicesReportTheSwitchAndTheSecondReportConvergesIt) {
    const DirectCallSession call = acceptedCall();
    // Both devices claim their endpoint of the call before any media step is sent.
    for (CallDevice* device : {ana, bia}) {
        ASSERT_EQ(device->request(QStringLiteral("call:endpoint:claim"), callPayload(call)).at("ok"), true);
    }

    // Ana asks for video and Bia accepts; both hear each step as a media state event.
    const Json requested = ana->request(QStringLiteral("call:media:request"),
                                        Json{{"callId", call.callId.toStdString()}, {"targetMode", "video"}});
    // The exact key check makes an extra field in the acknowledgement fail as well as a missing
    // one.
    ASSERT_TRUE(hasExactKeys(requested, {"ok", "state"})) << requested.dump();
    const DirectCallMediaState pending = DirectCallMediaState::fromJson(requested.at("state"));
    ASSERT_TRUE(pending.transition.has_value());
    EXPECT_EQ(pending.transition->status, DirectCallMediaTransitionStatus::pending);
    // Accepting names revision 1, the revision the pending request is expected to carry. The
    // application operations below name the same number.
    const Json accepted = bia->request(QStringLiteral("call:media:accept"),
                                       Json{{"callId", call.callId.toStdString()}, {"expectedMediaRevision", 1}});
    const DirectCallMediaState switched = DirectCallMediaState::fromJson(accepted.at("state"));
    // The merge result applied means the accepted state counts as newer than the pending one, so a
    // client holding the pending state would take it over.
    EXPECT_EQ(compareDirectCallMediaState(pending, switched), DirectCallMediaMergeKind::applied);
    // Two events are due on each device, one for the request and one for the accept. Waiting for
    // both makes back() below the accepted state and not the pending one.
    ASSERT_TRUE(waitUntil([&] { return ana->mediaStates.size() >= 2 && bia->mediaStates.size() >= 2; }));
    const DirectCallMediaStateEvent heard = DirectCallMediaStateEvent::fromJson(bia->mediaStates.back());
    // The switch moves the media state on but leaves the revision of the call itself unchanged.
    EXPECT_EQ(heard.callRevision, call.revision);
    EXPECT_EQ(heard.media, switched);

    // Offer and answer ids are created once and shared, because both devices describe the same
    // negotiation. Each call of operationFor makes a new operation id, so the two reports stay
    // distinct.
    const QString offerId = newUuid();
    const QString answerId = newUuid();
    const auto operationFor = [&] {
        return CallMediaApplicationOperation({.callId = call.callId,
                                              .offerEventId = offerId,
                                              .answerEventId = answerId,
                                              .operationId = newUuid(),
                                              .applicationContextId = std::nullopt,
                                              .expectedCallRevision = call.revision,
                                              .expectedMediaRevision = 1,
                                              .peerGeneration = 0,
                                              .targetMode = DirectCallMediaMode::video});
    };
    const auto always = [] { return true; };
    CallMediaApplicationRealtimeClient anaClient = clientOf(*ana);
    CallMediaApplicationRealtimeClient biaClient = clientOf(*bia);

    const CallMediaApplicationOperation anaOperation = operationFor();
    // Before a report exists, get answers notRegistered yet already supplies the context id that a
    // report has to carry.
    const CallMediaApplicationReply context = waitForTask(anaClient.get(anaOperation, always));
    EXPECT_EQ(context.scope, CallMediaApplicationScope::current);
    EXPECT_EQ(context.outcome, CallMediaApplicationOutcome::notRegistered);
    EXPECT_EQ(context.convergence, CallMediaApplicationConvergence::pending);
    ASSERT_TRUE(context.applicationContextId.has_value());

    const CallMediaApplicationOperation anaBound = anaOperation.bindContext(*context.applicationContextId);
    // One report of two is recorded but cannot finish the switch, so convergence stays pending.
    const CallMediaApplicationReply first = waitForTask(anaClient.applied(anaBound, always));
    EXPECT_EQ(first.outcome, CallMediaApplicationOutcome::registered);
    EXPECT_EQ(first.receiptStatus, CallMediaApplicationReceiptStatus::recorded);
    EXPECT_EQ(first.convergence, CallMediaApplicationConvergence::pending);
    // Sending the identical operation again is answered as a duplicate, so a repeat by one device
    // does not stand in for the other device's report.
    EXPECT_EQ(waitForTask(anaClient.applied(anaBound, always)).outcome, CallMediaApplicationOutcome::duplicate);

    const CallMediaApplicationOperation biaOperation = operationFor();
    const CallMediaApplicationReply biaContext = waitForTask(biaClient.get(biaOperation, always));
    // Bia's own operation id leads to the same context, which ties both reports to one switch.
    EXPECT_EQ(biaContext.applicationContextId, context.applicationContextId);
    // The count is taken before Bia reports. Taken afterwards, it could already include the
    // convergence event, and the wait below would then run out.
    const std::size_t heardBefore = ana->mediaStates.size();
    const CallMediaApplicationReply second =
        waitForTask(biaClient.applied(biaOperation.bindContext(*biaContext.applicationContextId), always));
    EXPECT_EQ(second.outcome, CallMediaApplicationOutcome::registered);
    EXPECT_EQ(second.convergence, CallMediaApplicationConvergence::converged);
    // Convergence sets the applied revision to 1 and clears the transition, and the next check
    // shows that clients merge this state as newer than the accepted one.
    EXPECT_EQ(second.state.appliedMediaRevision, 1);
    EXPECT_FALSE(second.state.transition.has_value());
    EXPECT_EQ(compareDirectCallMediaState(switched, second.state), DirectCallMediaMergeKind::applied);

    // Ana hears the convergence, and her next read says so.
    ASSERT_TRUE(waitUntil([&] { return ana->mediaStates.size() > heardBefore; }));
    EXPECT_EQ(DirectCallMediaStateEvent::fromJson(ana->mediaStates.back()).media, second.state);
    // The operation Ana already reported with is reused for this read; the outcome has moved from
    // notRegistered to alreadyConverged.
    EXPECT_EQ(waitForTask(anaClient.get(anaBound, always)).outcome, CallMediaApplicationOutcome::alreadyConverged);
}

}  // namespace
}  // namespace trivalo::calls::testing
