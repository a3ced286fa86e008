// The backend's calls as two signed-in devices see them on the wire: every record, event and
// acknowledgement is read by the client's own strict readers, so a field the backend names or
// formats differently fails here rather than in a call.

#include "call_devserver_fixture.h"

#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace trivalo::calls::testing {
namespace {

// Drives calls through plain HTTP and realtime requests and parses the answers with the client's
// record types, then compares them with the events each device has collected. The helpers place a
// call, act on it, read the active call and claim both endpoints, and each parses from the
// viewpoint of the device it is given. Events arrive on their own schedule, so a test waits for
// them before it looks at the last one. Settings such as the ringing time are sent before the call
// they should affect is placed. The tests cover accepting, signalling, a missed call and a callee
// with two devices.
QString newClientCallId() {
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QStringLiteral("call-") + QString::fromLatin1(bytes.toHex());
}

class CallWireDevServerTest : public CallDevServerTest {
protected:
    // A new client call id goes out each time, so two calls of this helper are two attempts and
    // not a retry of one.
    DirectCallSession place(CallDevice& caller, const QString& calleeId, const char* kind = "voice") {
        const Json body = caller.post(QStringLiteral("/api/v1/calls"),
                                      Json{{"clientCallId", newClientCallId().toStdString()},
                                           {"calleeUserId", calleeId.toStdString()},
                                           {"kind", kind}});
        return DirectCallSession::fromJson(body, caller.userId);
    }

    // The action is the last part of the path, such as accept or end, and the request has no body.
    // The result is the record as the acting device's user sees it.
    DirectCallSession act(CallDevice& device, const DirectCallSession& call, const QString& action) {
        const Json body = device.post(QStringLiteral("/api/v1/calls/%1/%2").arg(network::pathSegment(call.callId), action));
        return DirectCallSession::fromJson(body, device.userId);
    }

    // The active call as the repository reads it, with this device's media flag.
    std::optional<DirectCallSession> active(CallDevice& device) {
        const Json body = device.get(QStringLiteral("/api/v1/calls/active"));
        // The key must be present even when there is no active call; null is how the backend says
        // that there is none.
        EXPECT_TRUE(body.contains("call")) << body.dump();
        if (body.at("call").is_null()) return std::nullopt;
        // Three answers are kept apart: true for this device, false for another one, and unset
        // when the field is absent or null, as for a callee while the call rings.
        std::optional<bool> flag;
        if (body.contains("mediaOnThisDevice") && !body.at("mediaOnThisDevice").is_null()) {
            flag = body.at("mediaOnThisDevice").get<bool>();
        }
        return DirectCallSession::fromJson(body.at("call"), device.userId, flag);
    }

    // The last call event a device heard, read as the controller reads it.
    static DirectCallSession lastEvent(const std::vector<Json>& events, const QString& userId) {
        // The list must not be empty, as back() has no meaning then, so callers first wait until
        // an event has arrived.
        return DirectCallEvent::fromJson(events.back(), userId).call;
    }

    DirectCallSession acceptedCall() {
        const DirectCallSession placed = place(*ana, biaId);
        // A function that returns a value cannot use a fatal gtest assertion, so a missing
        // invitation is recorded and the helper goes on. Waiting here also makes sure the
        // invitation has been delivered before Bia accepts.
        EXPECT_TRUE(waitUntil([&] { return !bia->invited.empty(); }));
        return act(*bia, placed, QStringLiteral("accept"));
    }

    static Json callPayload(const DirectCallSession& call) { return Json{{"callId", call.callId.toStdString()}}; }

    // Both devices hold their endpoints and heard the pair is ready.
    void claimBoth(const DirectCallSession& call) {
        for (CallDevice* device : {ana, bia}) {
            const Json lease = device->request(QStringLiteral("call:endpoint:claim"), callPayload(call));
            // A fatal failure leaves this helper but not the test that called it, which is why the
            // caller wraps the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(hasExactKeys(lease, {"ok", "leaseExpiresAt"})) << lease.dump();
            EXPECT_EQ(lease.at("ok"), true);
            EXPECT_TRUE(readServerTimestamp(lease.at("leaseExpiresAt")).has_value()) << lease.dump();
        }
        ASSERT_TRUE(waitUntil([&] { return !ana->endpointReady.empty() && !bia->endpointReady.empty(); }));
        // Comparing whole lists checks the number of events too: one ready event per device,
        // holding the call id and nothing else.
        EXPECT_EQ(ana->endpointReady, std::vector<Json>{callPayload(call)});
        EXPECT_EQ(bia->endpointReady, std::vector<Json>{callPayload(call)});
    }
};

TEST_F(CallWireDevServerTest, APlacedCallRingsTheCalleeAndIsAcceptedOnBothSides) {
    const DirectCallSession placed = place(*ana, biaId, "video");
    EXPECT_EQ(placed.status, DirectCallStatus::ringing);
    EXPECT_EQ(placed.kind, DirectCallKind::video);
    EXPECT_TRUE(placed.deviceScoped);
    EXPECT_TRUE(isBackendObjectId(placed.callId));

    ASSERT_TRUE(waitUntil([&] { return !bia->invited.empty(); })) << server.stderrTail().toStdString();
    // The event and the HTTP answer must parse to equal records, although one is read for Bia and
    // the other for Ana.
    EXPECT_EQ(lastEvent(bia->invited, biaId), placed);
    EXPECT_TRUE(ana->invited.empty());

    // Ringing, it belongs to no device of the callee yet; the caller's placing device holds it.
    const auto ringing = active(*bia);
    ASSERT_TRUE(ringing.has_value());
    EXPECT_EQ(ringing->mediaOnThisDevice, std::nullopt);
    EXPECT_EQ(active(*ana)->mediaOnThisDevice, std::optional<bool>(true));

    const DirectCallSession accepted = act(*bia, placed, QStringLiteral("accept"));
    EXPECT_EQ(accepted.status, DirectCallStatus::accepted);
    // A later state carries a higher revision, which is what lets a client tell it from an older
    // one.
    EXPECT_GT(accepted.revision, placed.revision);
    ASSERT_TRUE(waitUntil([&] { return !ana->updated.empty() && !bia->updated.empty(); }));
    // Both sides hear of the accept, including Bia, whose own request caused it, and both events
    // equal the HTTP answer.
    EXPECT_EQ(lastEvent(ana->updated, anaId), accepted);
    EXPECT_EQ(lastEvent(bia->updated, biaId), accepted);
    EXPECT_EQ(active(*bia)->mediaOnThisDevice, std::optional<bool>(true));

    // The media state of a new voice/video call starts in the call's own mode.
    const Json media = ana->request(QStringLiteral("call:media:get"), callPayload(accepted));
    ASSERT_TRUE(hasExactKeys(media, {"ok", "state"})) << media.dump();
    const DirectCallMediaState state = DirectCallMediaState::fromJson(media.at("state"));
    // This call was placed as video, so its media state starts in video and still at revision 0.
    EXPECT_EQ(state.mediaMode, DirectCallMediaMode::video);
    EXPECT_EQ(state.mediaRevision, 0);
}

TEST_F(CallWireDevServerTest, EndpointsPairUpSignalsReachTheOtherSideOnceAndTheEndReachesBoth) {
    // A random secret per run means the credential below can match only if the backend really used
    // the setting it was just given.
    const QString secret = QStringLiteral("integration-secret-%1").arg(QRandomGenerator::system()->generate());
    control(QStringLiteral("/__dev/calls/settings"),
            Json{{"turnSecret", secret.toStdString()}, {"turnUrls", Json::array({"turn:127.0.0.1:3478?transport=udp"})}});
    const DirectCallSession call = acceptedCall();
    // Both endpoints are claimed before either device says it is ready to receive signals.
    ASSERT_NO_FATAL_FAILURE(claimBoth(call));

    for (CallDevice* device : {ana, bia}) {
        const Json ready = device->request(QStringLiteral("call:signal:subscriber-ready"), callPayload(call));
        EXPECT_TRUE(hasExactKeys(ready, {"ok"}) && ready.at("ok") == true) << ready.dump();
    }
    // The pair event is awaited after both devices have reported ready, so neither side's report
    // is taken as enough.
    ASSERT_TRUE(waitUntil([&] { return !ana->pairReady.empty() && !bia->pairReady.empty(); }));
    EXPECT_EQ(bia->pairReady.front(), callPayload(call));

    // TURN credentials: the configured addresses, and a password the relay can recompute.
    const Json turn = ana->request(QStringLiteral("call:turn:credentials"), callPayload(call));
    ASSERT_TRUE(hasExactKeys(turn, {"ok", "urls", "username", "credential", "expiresAt"})) << turn.dump();
    const Json urls = Json::array({"turn:127.0.0.1:3478?transport=udp"});
    EXPECT_EQ(turn.at("urls"), urls);
    // The username has two parts joined by a colon, the expiry in Unix seconds and the user id.
    // The end is checked here and the start further down.
    const QString username = text(turn.at("username"));
    EXPECT_TRUE(username.endsWith(QStringLiteral(":") + anaId));
    // The password is the Base64 form of an HMAC-SHA1 over the username, keyed with the shared
    // secret. Nothing else goes in, so a relay that knows the secret can check it without asking
    // the backend.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(username.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1).toBase64();
    EXPECT_EQ(text(turn.at("credential")).toLatin1(), expected);
    const QString expiresAt = text(turn.at("expiresAt"));
    // The pattern demands exactly three digits of milliseconds and a Z, as in
    // 2024-05-01T10:24:00.000Z; a form with an offset or without the fraction fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"))
                    .match(expiresAt)
                    .hasMatch())
        << expiresAt.toStdString();
    // Whole-number division drops the milliseconds before the comparison: 1714559040123 becomes
    // 1714559040, which must equal the first part of the username.
    EXPECT_EQ(readServerTimestamp(turn.at("expiresAt"))->millisecondsSinceEpoch() / 1000,
              username.section(QLatin1Char(':'), 0, 0).toLongLong());

    // An offer from Ana reaches Bia's endpoint once, and nobody else.
    const Json offer{{"type", "offer"}, {"peerGeneration", 0}, {"sdp", "v=0\r\n"}};
    const Json sent = ana->request(QStringLiteral("call:signal"),
                                   Json{{"callId", call.callId.toStdString()}, {"signal", offer}});
    ASSERT_TRUE(hasExactKeys(sent, {"ok", "eventId"})) << sent.dump();
    EXPECT_TRUE(isSignalingEventId(sent.at("eventId")));
    ASSERT_TRUE(waitUntil([&] { return !bia->signalEvents.empty(); }));
    // The wait above ends at the first signal. Running the loop for 50 more turns gives a second
    // copy time to show up before the count is checked.
    trivalo::testing::pumpTurns(50);
    ASSERT_EQ(bia->signalEvents.size(), 1u);
    const Json& relayed = bia->signalEvents.front();
    EXPECT_TRUE(hasExactKeys(relayed, {"eventId", "occurredAt", "callId", "callRevision", "signal"})) << relayed.dump();
    // Sender and receiver get the same event id, so the two sides can refer to one signal by it.
    EXPECT_EQ(relayed.at("eventId"), sent.at("eventId"));
    EXPECT_TRUE(readServerTimestamp(relayed.at("occurredAt")).has_value());
    EXPECT_EQ(relayed.at("callRevision"), call.revision);
    // The signal must come through unchanged, including the line break at the end of the SDP text.
    EXPECT_EQ(relayed.at("signal"), offer);
    EXPECT_TRUE(ana->signalEvents.empty());

    const DirectCallSession ended = act(*ana, call, QStringLiteral("end"));
    EXPECT_EQ(ended.status, DirectCallStatus::ended);
    EXPECT_EQ(ended.endedByUserId, std::optional<QString>(anaId));
    // The accept has already put events in these lists, so waiting for a non-empty list would
    // prove nothing; the wait looks for the ended status. The emptiness check stands first in each
    // pair because lastEvent needs an element.
    ASSERT_TRUE(waitUntil([&] {
        return !ana->updated.empty() && lastEvent(ana->updated, anaId).status == DirectCallStatus::ended
               && !bia->updated.empty() && lastEvent(bia->updated, biaId).status == DirectCallStatus::ended;
    }));
    EXPECT_EQ(lastEvent(bia->updated, biaId), ended);
    EXPECT_FALSE(active(*bia).has_value());
}

TEST_F(CallWireDevServerTest, ACallNobodyAnswersEndsMissed) {
    // The ringing time is cut to 1.5 seconds before the call is placed, so it runs out well within
    // the wait.
    control(QStringLiteral("/__dev/calls/settings"), Json{{"ringingMs", 1500}});
    const DirectCallSession placed = place(*ana, biaId);
    ASSERT_TRUE(waitUntil([&] { return !ana->updated.empty() && !bia->updated.empty(); }))
        << server.stderrTail().toStdString();
    // No one acts on this call, so its first update is the timeout itself. Each device's event is
    // read with its own user id, and both must show the same call as missed.
    for (const auto& [device, userId] : {std::pair{ana, anaId}, std::pair{bia, biaId}}) {
        const DirectCallSession missed = lastEvent(device->updated, userId);
        EXPECT_EQ(missed.callId, placed.callId);
        EXPECT_EQ(missed.status, DirectCallStatus::missed);
        EXPECT_GT(missed.revision, placed.revision);
    }
    EXPECT_FALSE(active(*ana).has_value());
}

TEST_F(CallWireDevServerTest, ACallAcceptedOnTheCalleesSecondDeviceLeavesTheFirst) {
    // This is a second device signed in as the same user, so the two share a user id and differ in
    // what the backend ties to a device.
    CallDevice& biaElsewhere = openDevice(biaId, QStringLiteral("bia@calls.test"));
    const DirectCallSession placed = place(*ana, biaId);
    // Both of Bia's devices ring. Waiting for both makes sure the first one knew of the call
    // before the second one takes it.
    ASSERT_TRUE(waitUntil([&] { return !bia->invited.empty() && !biaElsewhere.invited.empty(); }));

    const DirectCallSession accepted = act(biaElsewhere, placed, QStringLiteral("accept"));
    ASSERT_TRUE(waitUntil([&] { return !bia->updated.empty(); }));
    // The device that did not accept still gets the update, which is how it can learn that the
    // call was taken.
    EXPECT_EQ(lastEvent(bia->updated, biaId), accepted);
    // The flag is false here and not unset: the call now belongs to a device, but to another one.
    // The accepting device reads true for the same call.
    EXPECT_EQ(active(*bia)->mediaOnThisDevice, std::optional<bool>(false));
    EXPECT_EQ(active(biaElsewhere)->mediaOnThisDevice, std::optional<bool>(true));

    // The refusal comes back as an acknowledgement with a code, so it is parsed from the answer
    // and not caught as an exception.
    const Json refused = bia->request(QStringLiteral("call:endpoint:claim"), callPayload(accepted));
    const auto refusal = readBackendRefusal(refused);
    ASSERT_TRUE(refusal.has_value()) << refused.dump();
    EXPECT_EQ(refusal->code, QStringLiteral("CALL_ENDPOINT_UNAVAILABLE"));
    // The accepting device claims after the refused attempt and succeeds, so the refusal did not
    // use up the endpoint.
    EXPECT_EQ(biaElsewhere.request(QStringLiteral("call:endpoint:claim"), callPayload(accepted)).at("ok"), true);
}

}  // namespace
}  // namespace trivalo::calls::testing
