// The call repository and the media state client against the development backend: what the
// controller builds on, with the refusals it tells apart by kind.

#include "call_devserver_fixture.h"

#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/data/remote_direct_call_repository.h"

#include <QRandomGenerator>

namespace trivalo::calls::testing {
namespace {

// Runs the call repository for two users against the backend, once along the path from ringing to
// ended and once through a table of requests that must be refused. Each device has its own
// repository, so what one side does is checked by what the other side reads back. Placing a call
// takes a client call id, and the tests reuse or renew that id on purpose: the same id with the
// same body is a retry, while the same id with another body is a conflict. The refusal test keeps
// one call ringing throughout, because its cases depend on that state.
QString newClientCallId() {
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QStringLiteral("call-") + QString::fromLatin1(bytes.toHex());
}

class CallRepositoryDevServerTest : public CallDevServerTest {
protected:
    std::shared_ptr<RemoteDirectCallRepository> repositoryOf(CallDevice& device) {
        return std::make_shared<RemoteDirectCallRepository>(device.api, &async::systemClock());
    }

    // The kind of the DirectCallException `task` failed with.
    template <typename T>
    std::optional<DirectCallErrorKind> refusalOf(QCoro::Task<T> task) {
        // A task that succeeds yields nullopt, which never equals an expected kind, so a missing
        // refusal fails the comparison. Exceptions of another type are not caught here and fail
        // the test by themselves.
        try {
            waitForTask(std::move(task));
        } catch (const DirectCallException& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

TEST_F(CallRepositoryDevServerTest, PlacesAnswersAndReadsTheActiveCallOnEachDevice) {
    const auto anaCalls = repositoryOf(*ana);
    const auto biaCalls = repositoryOf(*bia);
    // The id is kept in a variable because the second createCall must send the same one; a new id
    // would make it a different attempt.
    const QString attempt = newClientCallId();

    const DirectCallSession placed = waitForTask(anaCalls->createCall(biaId, attempt, anaId, DirectCallKind::voice));
    EXPECT_EQ(placed.status, DirectCallStatus::ringing);
    // The same attempt again (a retry after a lost answer) is the same call.
    EXPECT_EQ(waitForTask(anaCalls->createCall(biaId, attempt, anaId, DirectCallKind::voice)), placed);

    const std::optional<DirectCallSession> ringing = waitForTask(biaCalls->getActiveCall(biaId));
    ASSERT_TRUE(ringing.has_value());
    EXPECT_EQ(*ringing, placed);
    // While the call rings, the flag is unset rather than false, since no device of Bia's has
    // taken the call.
    EXPECT_EQ(ringing->mediaOnThisDevice, std::nullopt);

    const DirectCallSession accepted = waitForTask(biaCalls->acceptCall(placed.callId, biaId));
    EXPECT_EQ(accepted.status, DirectCallStatus::accepted);
    EXPECT_EQ(waitForTask(anaCalls->getActiveCall(anaId))->mediaOnThisDevice, std::optional<bool>(true));
    // The queued read is a second way to the same answer, so it must report the same media flag as
    // getActiveCall. Its callback returns true throughout.
    EXPECT_EQ(waitForTask(biaCalls->enqueueActiveCall(biaId, [] { return true; }))->mediaOnThisDevice,
              std::optional<bool>(true));

    // The media state as the controller re-reads it.
    CallMediaRealtimeClient media(std::make_shared<RemoteCallMediaRealtimeTransport>(ana->realtime));
    const DirectCallMediaState state = waitForTask(media.getState(accepted.callId));
    EXPECT_EQ(state.callId, accepted.callId);
    EXPECT_EQ(state.mediaMode, DirectCallMediaMode::audio);
    // A voice call starts in audio mode at media revision 0, before a switch has been requested.
    EXPECT_EQ(state.mediaRevision, 0);

    const DirectCallSession ended = waitForTask(biaCalls->endCall(placed.callId, biaId));
    EXPECT_EQ(ended.status, DirectCallStatus::ended);
    // Bia, the callee, ends the call, so the recorded id shows who ended it and not who placed it.
    EXPECT_EQ(ended.endedByUserId, std::optional<QString>(biaId));
    EXPECT_FALSE(waitForTask(anaCalls->getActiveCall(anaId)).has_value());
}

TEST_F(CallRepositoryDevServerTest, TheBackendsRefusalsArriveAsTheirKinds) {
    const auto anaCalls = repositoryOf(*ana);
    const auto biaCalls = repositoryOf(*bia);
    const QString attempt = newClientCallId();
    // This call is left ringing for the whole table. It makes Bia busy, gives the accept and end
    // cases a target, and occupies the attempt id used by the conflict case.
    const DirectCallSession placed = waitForTask(anaCalls->createCall(biaId, attempt, anaId, DirectCallKind::voice));

    struct Case {
        const char* name;
        // Each request is stored as a function so that it starts when the loop reaches it. Stored
        // tasks could already be running while the table is built, and the cases would no longer
        // go one after another.
        std::function<QCoro::Task<DirectCallSession>()> request;
        DirectCallErrorKind kind;
    };
    // The wrong-state case uses end on a ringing call, which the backend refuses; declining is the
    // way out of ringing, as the last line of the test shows. The conflict case repeats the used
    // id but changes voice to video.
    const std::vector<Case> cases{
        {"another body under a used id", [&] { return anaCalls->createCall(biaId, attempt, anaId, DirectCallKind::video); },
         DirectCallErrorKind::idempotencyConflict},
        {"calling oneself", [&] { return anaCalls->createCall(anaId, newClientCallId(), anaId, DirectCallKind::voice); },
         DirectCallErrorKind::selfNotAllowed},
        {"a callee already in a call", [&] { return biaCalls->createCall(anaId, newClientCallId(), biaId, DirectCallKind::voice); },
         DirectCallErrorKind::busy},
        {"the caller accepting", [&] { return anaCalls->acceptCall(placed.callId, anaId); }, DirectCallErrorKind::forbidden},
        {"ending a ringing call", [&] { return biaCalls->endCall(placed.callId, biaId); }, DirectCallErrorKind::invalidState},
        {"an unknown call", [&] { return biaCalls->acceptCall(QStringLiteral("0123456789abcdef01234567"), biaId); },
         DirectCallErrorKind::notFound},
    };
    for (const Case& one : cases) {
        // The name is printed with a failure, since the line number is the same for each case.
        EXPECT_EQ(refusalOf(one.request()), std::optional(one.kind)) << one.name;
    }

    // A refusal the test asks the backend for reaches the client the same way.
    control(QStringLiteral("/__dev/calls/refusals"),
            Json{{"code", "CALL_REVISION_CONFLICT"}, {"userId", biaId.toStdString()}, {"routes", Json::array({"decline"})}});
    // The requested refusal hits the first decline and leaves the call ringing, so the same
    // decline succeeds right after it.
    EXPECT_EQ(refusalOf(biaCalls->declineCall(placed.callId, biaId)), std::optional(DirectCallErrorKind::revisionConflict));
    EXPECT_EQ(waitForTask(biaCalls->declineCall(placed.callId, biaId)).status, DirectCallStatus::declined);
}

}  // namespace
}  // namespace trivalo::calls::testing
