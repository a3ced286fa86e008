// The endpoint leases, subscriber readiness and signaling of an accepted call, with the clients'
// own classes on two devices against the development backend.

#include "call_devserver_fixture.h"

#include "features/calls/data/call_endpoint_lease_controller.h"
#include "features/calls/data/call_endpoint_realtime_client.h"
#include "features/calls/data/call_signal.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/data/call_signaling_subscriber_readiness_coordinator.h"
#include "features/calls/data/call_turn_credentials_realtime_client.h"
#include "features/calls/domain/direct_call_records.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace trivalo::calls::testing {
namespace {

// The fixture's own helper of this name takes only Json futures. This one also serves the
// Future<void> of claim, renew and release, since co_return accepts a void expression.
template <typename T>
QCoro::Task<T> awaited(async::Future<T> future) {
    co_return co_await future;
}

// One device's half of an accepted call: its lease, its signaling client and its readiness.
struct CallPeer {
    // Both realtime clients share the device's one connection, and readiness works on the same
    // lease and signaling objects that the tests drive directly.
    explicit CallPeer(CallDevice& device)
        : endpoints(std::make_shared<CallEndpointRealtimeClient>(
              std::make_shared<RemoteCallEndpointRealtimeTransport>(device.realtime))),
          lease(std::make_shared<CallEndpointLeaseController>(endpoints, &async::systemClock())),
          signaling(std::make_shared<CallSignalingRealtimeClient>(
              std::make_shared<RemoteCallSignalingRealtimeTransport>(device.realtime))),
          readiness(std::make_unique<CallSignalingSubscriberReadinessCoordinator>(lease, signaling)) {
        // The listener captures this, so a peer must stay where it was built; the tests keep each
        // one as a local.
        subscription = signaling->signalEvents().listen([this](const CallSignalEvent& event) { heard.push_back(event); });
    }

    // Takes the peer down from the outside in. The subscription goes first so that nothing more is
    // added to heard, then readiness, which uses the lease and the signaling client and is awaited
    // because its disposal is asynchronous, and those two last. It also runs for peers whose
    // readiness was not started.
    ~CallPeer() {
        subscription = {};
        waitForTask(awaited(readiness->dispose()));
        lease->dispose();
        signaling->dispose();
    }

    // A claimed phase is not enough: the lease must be for this very call and its snapshot must be
    // ready. The tests poll this after claiming and again after a reconnect.
    bool holds(const QString& callId) const {
        const CallEndpointLeaseState& state = lease->state();
        return state.phase == CallEndpointLeasePhase::claimed && state.callId == callId && lease->currentSnapshot().ready;
    }

    // Members are built in this order whatever the initialiser list says: the lease needs
    // endpoints, and readiness needs both the lease and signaling, so moving one up would hand on
    // an empty pointer.
    std::shared_ptr<CallEndpointRealtimeClient> endpoints;
    std::shared_ptr<CallEndpointLeaseController> lease;
    std::shared_ptr<CallSignalingRealtimeClient> signaling;
    std::unique_ptr<CallSignalingSubscriberReadinessCoordinator> readiness;
    std::vector<CallSignalEvent> heard;
    async::ScopedSubscription subscription;
};

class CallEndpointSignalingDevServerTest : public CallDevServerTest {
protected:
    // Ana calls Bia and Bia accepts; → the accepted call as Ana reads it.
    DirectCallSession acceptedCall() {
        // A random client id keeps the calls of different tests apart.
        QByteArray bytes(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
        const Json placed = ana->post(QStringLiteral("/api/v1/calls"),
                                      Json{{"clientCallId", ("call-" + bytes.toHex()).toStdString()},
                                           {"calleeUserId", biaId.toStdString()},
                                           {"kind", "voice"}});
        const QString callId = text(placed.at("callId"));
        const Json accepted = bia->post(QStringLiteral("/api/v1/calls/%1/accept").arg(network::pathSegment(callId)));
        // The session is read from the answer to the accept and not from the placed call, so its
        // revision is the accepted call's, which the signaling test compares with the one on the
        // delivered signal.
        return DirectCallSession::fromJson(accepted, anaId);
    }
};

TEST_F(CallEndpointSignalingDevServerTest, BothClaimThePairBecomesReadyAndASignalReachesTheOtherSideOnce) {
    const DirectCallSession call = acceptedCall();
    CallPeer caller(*ana);
    CallPeer callee(*bia);

    // A claim ends once the pair is ready, so both run at once.
    const async::Future<void> callerClaim = caller.lease->claim(call.callId);
    // Started before either claim is awaited. Waiting for Ana's first would wait for a pair that
    // cannot form until Bia claims too.
    const async::Future<void> calleeClaim = callee.lease->claim(call.callId);
    waitForTask(awaited(callerClaim));
    waitForTask(awaited(calleeClaim));
    ASSERT_TRUE(waitUntil([&] { return caller.holds(call.callId) && callee.holds(call.callId); }))
        << server.stderrTail().toStdString();
    // A first claim gives epoch 1; the reconnect test below shows the number going up to 2 when
    // the endpoint is claimed again.
    EXPECT_EQ(caller.lease->currentSnapshot().ownershipEpoch, 1);

    // Readiness starts only once both leases are held, because each coordinator works from its
    // peer's lease.
    caller.readiness->start(call.callId);
    callee.readiness->start(call.callId);
    const std::int64_t callerToken = waitForTask(caller.readiness->waitUntilCurrentGenerationReady());
    const std::int64_t calleeToken = waitForTask(callee.readiness->waitUntilCurrentGenerationReady());
    // Both tokens are checked after both waits, so the caller's must still be current once the
    // callee has become ready too.
    EXPECT_TRUE(caller.readiness->isReadyTokenCurrent(callerToken));
    EXPECT_TRUE(callee.readiness->isReadyTokenCurrent(calleeToken));

    // No signal has been sent yet, so the generation reads 0.
    EXPECT_EQ(waitForTask(caller.signaling->queryPeerGeneration(call.callId)), 0);
    const CallSignal offer = CallOfferSignal(0, QStringLiteral("v=0\r\n"));
    const QString eventId = waitForTask(caller.signaling->sendSignal(call.callId, offer));
    ASSERT_TRUE(waitUntil([&] { return !callee.heard.empty(); }));
    // Runs the event loop for a while after the first delivery, so that a second copy would have
    // time to arrive. Without it the count of one below would prove little.
    trivalo::testing::pumpTurns(50);
    ASSERT_EQ(callee.heard.size(), 1u);
    // The id the sender got back is the one the receiver sees, so both sides can refer to the same
    // event.
    EXPECT_EQ(callee.heard.front().eventId, eventId);
    EXPECT_EQ(callee.heard.front().callId, call.callId);
    EXPECT_EQ(callee.heard.front().callRevision, call.revision);
    EXPECT_EQ(callee.heard.front().signal, offer);
    // The sender listens on its own connection as well, so this shows that its signal is not
    // echoed back to it.
    EXPECT_TRUE(caller.heard.empty());

    // Releasing first, as a teardown does, leaves both leases idle.
    waitForTask(awaited(callee.lease->release()));
    waitForTask(awaited(caller.lease->release()));
    EXPECT_EQ(caller.lease->state().phase, CallEndpointLeasePhase::idle);
}

TEST_F(CallEndpointSignalingDevServerTest, ALeaseTheBackendRevokedIsLostAtTheNextRenewal) {
    const DirectCallSession call = acceptedCall();
    CallPeer caller(*ana);
    CallPeer callee(*bia);
    const async::Future<void> callerClaim = caller.lease->claim(call.callId);
    const async::Future<void> calleeClaim = callee.lease->claim(call.callId);
    waitForTask(awaited(callerClaim));
    waitForTask(awaited(calleeClaim));
    ASSERT_TRUE(waitUntil([&] { return caller.holds(call.callId) && callee.holds(call.callId); }));

    control(QStringLiteral("/__dev/calls/revoke-lease"),
            Json{{"callId", call.callId.toStdString()}, {"userId", anaId.toStdString()}});
    // Renews by hand instead of waiting for a timer. The refusal does not come out of the awaited
    // call as an exception; it is read from the lease state afterwards.
    waitForTask(awaited(caller.lease->renew()));
    const CallEndpointLeaseState& state = caller.lease->state();
    EXPECT_EQ(state.phase, CallEndpointLeasePhase::lost);
    ASSERT_TRUE(state.failure.has_value());
    EXPECT_EQ(state.failure->code(), std::optional(CallEndpointErrorCode::callEndpointNotOwned));
    // The connection is still up and the backend has refused ownership, so there is no reconnect
    // to wait for. In the dropped-device test the phase is also lost, but this flag is true.
    EXPECT_FALSE(state.reconnectPending);
    EXPECT_FALSE(caller.lease->currentSnapshot().ready);
}

TEST_F(CallEndpointSignalingDevServerTest, ADeviceTheBackendDroppedClaimsItsEndpointAgainWhenItIsBack) {
    const DirectCallSession call = acceptedCall();
    CallPeer caller(*ana);
    CallPeer callee(*bia);
    const async::Future<void> callerClaim = caller.lease->claim(call.callId);
    const async::Future<void> calleeClaim = callee.lease->claim(call.callId);
    waitForTask(awaited(callerClaim));
    waitForTask(awaited(calleeClaim));
    ASSERT_TRUE(waitUntil([&] { return caller.holds(call.callId) && callee.holds(call.callId); }));
    // Kept so that a new connection can be told from the one made when the device was opened.
    const int connectsBefore = bia->connects;

    control(QStringLiteral("/__dev/calls/drop-session"), Json{{"sessionId", sessionIdOf(*bia).toStdString()}});
    // The loss has to be seen first, because the old claim would satisfy holds() until the drop is
    // noticed. The fixture's 200 ms retry delay then brings the device back without further action
    // by the test.
    ASSERT_TRUE(waitUntil([&] { return callee.lease->state().phase == CallEndpointLeasePhase::lost; }));
    EXPECT_TRUE(callee.lease->state().reconnectPending);
    EXPECT_FALSE(callee.lease->currentSnapshot().ready);

    // Back on the socket, the device claims again and owns the endpoint in a new epoch; the other
    // side kept its lease throughout.
    ASSERT_TRUE(waitUntil([&] { return bia->connects > connectsBefore && callee.holds(call.callId); }))
        << server.stderrTail().toStdString();
    // Bia's second claim raises her epoch from 1 to 2, while Ana's stays at 1: epochs count per
    // side, not per call.
    EXPECT_EQ(callee.lease->currentSnapshot().ownershipEpoch, 2);
    EXPECT_TRUE(caller.holds(call.callId));
    EXPECT_EQ(caller.lease->currentSnapshot().ownershipEpoch, 1);
}

TEST_F(CallEndpointSignalingDevServerTest, TheEndpointHolderGetsTurnCredentialsTheRelayCanCheck) {
    // A new secret for each run, so the credential check below can pass only if the backend really
    // used the value set here.
    const QString secret = QStringLiteral("turn-secret-%1").arg(QRandomGenerator::system()->generate());
    control(QStringLiteral("/__dev/calls/settings"),
            Json{{"turnSecret", secret.toStdString()},
                 {"turnUrls", Json::array({"turn:127.0.0.1:3478?transport=udp", "turns:127.0.0.1:5349"})}});
    const DirectCallSession call = acceptedCall();
    CallTurnCredentialsRealtimeClient anaTurn(std::make_shared<RemoteCallTurnCredentialsRealtimeTransport>(ana->realtime));

    // Before Ana holds the endpoint the backend refuses her.
    try {
        // No peer exists yet, so nobody has claimed the endpoint. If the fetch returns,
        // ADD_FAILURE records it and the test goes on; the expected way out is the exception,
        // whose kind and code are then checked.
        waitForTask(anaTurn.fetch(call.callId));
        ADD_FAILURE() << "credentials without the endpoint";
    } catch (const CallTurnCredentialsFailure& failure) {
        EXPECT_EQ(failure.kind(), CallTurnCredentialsFailureKind::backendRejection);
        EXPECT_EQ(failure.code(), std::optional(CallTurnCredentialsErrorCode::callEndpointNotOwned));
    }

    CallPeer caller(*ana);
    CallPeer callee(*bia);
    const async::Future<void> callerClaim = caller.lease->claim(call.callId);
    const async::Future<void> calleeClaim = callee.lease->claim(call.callId);
    waitForTask(awaited(callerClaim));
    waitForTask(awaited(calleeClaim));
    // Uses the client that was refused above, so a refusal does not stop later fetches. No poll is
    // needed here, because the awaited claims end once the pair is ready.
    const CallTurnCredentials credentials = waitForTask(anaTurn.fetch(call.callId));
    EXPECT_EQ(credentials.urls(), (QStringList{QStringLiteral("turn:127.0.0.1:3478?transport=udp"),
                                               QStringLiteral("turns:127.0.0.1:5349")}));
    // The username is an expiry in seconds, a colon and the user id. For "1700000000:abc", section
    // 1 onwards is "abc", and section 0 to 0, used below, is "1700000000".
    EXPECT_EQ(credentials.username().section(QLatin1Char(':'), 1), anaId);
    // Works out the credential as a relay knowing the shared secret would: HMAC-SHA1 over the
    // whole username, keyed with the secret, in Base64. Qt's hash takes the message first and the
    // key second, and swapping them gives another value.
    EXPECT_EQ(credentials.credential().toLatin1(),
              QMessageAuthenticationCode::hash(credentials.username().toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1)
                  .toBase64());
    // The expiration is in milliseconds and the username in seconds, so integer division drops the
    // remainder: 1700000000000 becomes 1700000000.
    EXPECT_EQ(credentials.expiration().millisecondsSinceEpoch() / 1000,
              credentials.username().section(QLatin1Char(':'), 0, 0).toLongLong());
    EXPECT_GT(credentials.expiration().millisecondsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
    // Waits for the client's disposal while Ana's connection, which its transport uses, is still
    // there; TearDown destroys the devices later.
    waitForTask(awaited(anaTurn.dispose()));
}

TEST_F(CallEndpointSignalingDevServerTest, AnotherDeviceOfTheCalleeCannotTakeTheEndpoint) {
    // The call is accepted through Bia's first device, so this one has the right user but is not
    // the device that answered.
    CallDevice& biaElsewhere = openDevice(biaId, QStringLiteral("bia@calls.test"));
    const DirectCallSession call = acceptedCall();
    CallPeer other(biaElsewhere);
    waitForTask(awaited(other.lease->claim(call.callId)));
    const CallEndpointLeaseState& state = other.lease->state();
    // The phase is error and not lost, because this lease was not held before. No other device has
    // claimed the endpoint in this test, so the refusal does not come from a competing lease.
    EXPECT_EQ(state.phase, CallEndpointLeasePhase::error);
    ASSERT_TRUE(state.failure.has_value());
    EXPECT_EQ(state.failure->code(), std::optional(CallEndpointErrorCode::callEndpointUnavailable));
}

}  // namespace
}  // namespace trivalo::calls::testing
