/*
 * Runs local camera capture through the real adapter and binding against a scripted engine. A
 * capture goes from create to a ready handle, may switch cameras, and ends with close or dispose,
 * which release the track first and the stream after it. The tests hold engine replies to place a
 * close or a second request in the middle of an operation, and then read the engine's call log to
 * see what was released. They also cover how refusals map to failure codes, how invalid media is
 * given back, and how a computer without a camera is recognised. Replies have to be scripted
 * before the call that consumes them.
 */
#include "features/calls/data/call_local_video_capture.h"

#include "calls_audio_test_support.h"
#include "core/async/async_errors.h"
#include "core/platform/channel_exceptions.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using quorvel::FakeQuorvelEngine;
using testing::settle;
using Reply = FakeQuorvelEngine::Reply;
using Facing = CallLocalVideoCameraFacing;
using State = CallLocalVideoCaptureState;

const QString getUserMedia = QStringLiteral("getUserMedia");
const QString switchMethod = QStringLiteral("mediaStreamTrackSwitchCamera");

// One track entry in the shape of an engine reply; kind and enabled can be varied to make media
// the capture has to reject.
EncodableMap trackMap(const QString& id, const QString& kind = QStringLiteral("video"), bool enabled = true) {
    return EncodableMap{{"id", id}, {"label", "Camera"}, {"kind", kind}, {"enabled", enabled}};
}

// The stream id is "s1" for each reply, so releases of different captures are told apart by their
// track ids.
EncodableMap streamReply(EncodableList video, EncodableList audio = {}) {
    return EncodableMap{{"streamId", "s1"}, {"audioTracks", std::move(audio)}, {"videoTracks", std::move(video)}};
}

// A request that fails with the given error, as an engine plug-in other than the binding's own might.
CallLocalVideoMediaRequest failingRequest(std::exception_ptr error) {
    // The co_return is never reached but makes the lambda a coroutine, so the error ends up in the
    // returned task instead of leaving the call directly.
    return [error](EncodableMap) -> QCoro::Task<quorvel::MediaStreamPtr> {
        std::rethrow_exception(error);
        co_return quorvel::MediaStreamPtr{};
    };
}

class LocalVideoCaptureTest : public ::testing::Test {
protected:
    // The binding holds a plain pointer to the clock shared by the whole process, so the
    // destructor clears it before the clock member is destroyed.
    LocalVideoCaptureTest() { quorvel::WebRTC::bindClock(&clock); }
    ~LocalVideoCaptureTest() override { quorvel::WebRTC::bindClock(nullptr); }

    // Replies a test left held are answered with an error, and the pump lets their waiters end
    // while engine and clock still exist.
    void TearDown() override {
        for (const auto& method : {getUserMedia, switchMethod, QStringLiteral("trackDispose")}) {
            while (engine.heldCount(method) > 0) engine.answerHeld(method, Reply::error("gone"));
        }
        clock.pump();
    }

    // The capture as this desktop build makes it, or with the binding's camera switch where a
    // device has a second camera.
    std::unique_ptr<CallLocalVideoCapture> makeCapture(bool withCameraSwitch = false) {
        // Both forms use the binding's media request and so reach the scripted engine; an empty
        // camera switch is what makes switching unavailable.
        return std::make_unique<CallLocalVideoCapture>(std::make_shared<QuorvelCallLocalVideoCaptureAdapter>(
            QuorvelCallLocalVideoCaptureAdapter::bindingMediaRequest(),
            withCameraSwitch ? QuorvelCallLocalVideoCaptureAdapter::bindingCameraSwitch() : CallLocalVideoCameraSwitch{}));
    }

    // Scripts one successful reply and drives create to its end. A failed create gives null rather
    // than stopping the test, so callers that use the handle assert it first.
    CallLocalVideoCaptureHandlePtr readyCapture(CallLocalVideoCapture& capture, const QString& id = QStringLiteral("cam-1")) {
        engine.script(getUserMedia, Reply::success(streamReply({trackMap(id)})));
        auto created = settle(capture.create());
        clock.pump();
        EXPECT_EQ(created->text(), "ok");
        return created->value ? *created->value : nullptr;
    }

    // The text of a result once the turns it needs have run.
    template <class T>
    QString settled(async::Future<T> future) {
        auto outcome = settle(std::move(future));
        clock.pump();
        return outcome->text();
    }

    // Lists the releases in call order as method and id, such as "trackDispose:cam-1". It reads
    // the engine's whole log, so a test with several cases has to allow for the entries of earlier
    // ones.
    std::vector<QString> releaseCalls() const {
        std::vector<QString> names;
        for (const auto& request : engine.methodCalls()) {
            if (request.method == "trackDispose" || request.method == "streamDispose") {
                const auto& arguments = request.arguments.get<EncodableMap>();
                // The two methods carry their id under different argument names.
                const auto key = request.method == "trackDispose" ? "trackId" : "streamId";
                names.push_back(request.method + ":" + arguments.find(EncodableValue(key))->get<QString>());
            }
        }
        return names;
    }

    async::FakeClock clock;
    FakeQuorvelEngine engine;
};

TEST_F(LocalVideoCaptureTest, ACameraIsCapturedFacingFrontAndReleasedOnceOnClose) {
    auto capture = makeCapture();
    const auto handle = readyCapture(*capture);
    ASSERT_TRUE(handle);
    // Only video is requested, and "user" asks for the front camera, which matches the facing
    // reported below.
    EXPECT_EQ(engine.lastArguments(getUserMedia),
              EncodableValue(EncodableMap{
                  {"constraints", EncodableMap{{"audio", false}, {"video", EncodableMap{{"facingMode", "user"}}}}}}));
    EXPECT_EQ(capture->state(), State::ready);
    EXPECT_EQ(capture->facing(), Facing::front);
    EXPECT_EQ(capture->generation(), 1);
    const auto track = handle->track();
    EXPECT_EQ(track->id(), "cam-1");
    EXPECT_TRUE(track->isUsable());
    EXPECT_EQ(track->mediaStream()->id(), "s1");

    // No second reply is scripted: create on a ready capture hands back the existing handle
    // instead of asking the engine again.
    auto again = settle(capture->create());
    clock.pump();
    EXPECT_EQ(again->text(), "ok");
    EXPECT_EQ(*again->value, handle);

    auto closed = settle(capture->close());
    // The second close comes before the first has finished, and the log below still shows a single
    // release of track and stream.
    auto closedTwice = settle(capture->close());
    clock.pump();
    EXPECT_EQ(closed->text(), "ok");
    EXPECT_EQ(closedTwice->text(), "ok");
    EXPECT_EQ(releaseCalls(), (std::vector<QString>{"trackDispose:cam-1", "streamDispose:s1"}));
    EXPECT_EQ(capture->state(), State::closed);
    EXPECT_EQ(capture->facing(), std::nullopt);
    EXPECT_FALSE(track->isUsable());
    // After the release the track object a caller kept answers with an empty id, whereas the
    // handle refuses to hand it out.
    EXPECT_EQ(track->id(), "");
    try {
        handle->track();
        ADD_FAILURE() << "an invalidated handle handed out its track";
    } catch (const CallLocalVideoCaptureFailure& failure) {
        EXPECT_STREQ(failure.what(), "CallLocalVideoCaptureFailure(closing): A captura local de câmera foi encerrada.");
    }

    // A closed capture starts again on the next create.
    const auto reopened = readyCapture(*capture, QStringLiteral("cam-2"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(capture->generation(), 2);
    EXPECT_EQ(reopened->track()->id(), "cam-2");
    auto disposed = settle(capture->dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    EXPECT_EQ(capture->state(), State::disposed);
    // Two captures with a track and a stream each make four releases.
    EXPECT_EQ(releaseCalls().size(), 4u);
    EXPECT_EQ(settled(capture->create()),
              "CallLocalVideoCaptureFailure(disposed): A captura local de câmera foi descartada.");
}

TEST_F(LocalVideoCaptureTest, CloseFromEveryStateEndsAsItShould) {
    // From idle: closed at once, and a later create is a new generation.
    auto idle = makeCapture();
    EXPECT_EQ(settled(idle->close()), "ok");
    EXPECT_EQ(idle->state(), State::closed);
    readyCapture(*idle);
    // The close from idle did not count as a generation, so the first create still gives 1.
    EXPECT_EQ(idle->generation(), 1);

    // From a failed create: closed at once as well.
    auto failed = makeCapture();
    engine.script(getUserMedia, Reply::error("Error", QStringLiteral("NotFoundError")));
    // The outcome is not kept, because only the state left behind matters here.
    settle(failed->create());
    clock.pump();
    EXPECT_EQ(failed->state(), State::failed);
    EXPECT_EQ(settled(failed->close()), "ok");
    EXPECT_EQ(failed->state(), State::closed);

    // While creating: the create is overtaken, the stream it then gets is released, and the
    // close settles only after that.
    auto creating = makeCapture();
    engine.script(getUserMedia, Reply::held());
    auto created = settle(creating->create());
    clock.pump();
    auto closing = settle(creating->close());
    // The state changes within the close call, before the clock is pumped, so requests made right
    // after it are already refused.
    EXPECT_EQ(creating->state(), State::closing);
    EXPECT_EQ(settled(creating->create()),
              "CallLocalVideoCaptureFailure(closing): A captura local de câmera está sendo encerrada.");
    EXPECT_EQ(settled(creating->switchCamera()),
              "CallLocalVideoCameraSwitchFailure(closing): A captura local de camera esta sendo encerrada.");
    clock.pump();
    // Further turns do not help: the close depends on the engine's answer to getUserMedia.
    EXPECT_EQ(closing->text(), "pending");
    engine.answerHeld(getUserMedia, Reply::success(streamReply({trackMap(QStringLiteral("late"))})));
    clock.pump();
    // The overtaken create says the capture was closed, while the create refused above said it was
    // being closed; the code is the same for both.
    EXPECT_EQ(created->text(), "CallLocalVideoCaptureFailure(closing): A captura local de câmera foi encerrada.");
    EXPECT_EQ(closing->text(), "ok");
    EXPECT_EQ(creating->state(), State::closed);
    EXPECT_EQ(releaseCalls(), (std::vector<QString>{"trackDispose:late", "streamDispose:s1"}));
    // A closed capture refuses a switch with the same closing failure as one still being closed.
    EXPECT_EQ(settled(creating->switchCamera()),
              "CallLocalVideoCameraSwitchFailure(closing): A captura local de camera esta sendo encerrada.");
}

TEST_F(LocalVideoCaptureTest, RefusalsAreToldApartByCodeAndText) {
    using Kind = CallLocalVideoCaptureAdapterFailureKind;
    const QString permission = "CallLocalVideoCaptureFailure(permissionDenied): A permissão de câmera não foi concedida.";
    const QString noCamera = "CallLocalVideoCaptureFailure(unavailable): Nenhuma câmera local está disponível.";
    const QString creation = "CallLocalVideoCaptureFailure(creation): Falha ao iniciar a captura local de câmera.";
    // The message is the same for each code, so the code alone has to decide the result.
    auto platformError = [](const char* code) {
        return std::make_exception_ptr(platform::PlatformException(QString::fromUtf8(code), QStringLiteral("m")));
    };
    struct Case {
        const char* name;
        std::optional<QString> engineMessage;  // an error reply of the engine, read by the binding
        std::exception_ptr error;              // else what the request throws
        QString result;
    };
    // For engine replies the text decides: "NotFoundError" means no camera, but "NotFoundError: no
    // device" falls back to a creation failure. Platform exceptions are judged by code, with
    // several spellings per reason. The last case shows that naming NotAllowedError in the text of
    // another exception type is not enough.
    const std::vector<Case> cases = {
        {"engine text NotAllowedError", QStringLiteral("NotAllowedError"), nullptr, permission},
        {"engine text DOMException", QStringLiteral("getUserMedia(): DOMException, NotAllowedError"), nullptr, permission},
        {"engine text NotFoundError", QStringLiteral("NotFoundError"), nullptr, noCamera},
        {"engine text with more words", QStringLiteral("NotFoundError: no device"), nullptr, creation},
        {"engine text NotReadableError", QStringLiteral("NotReadableError"), nullptr, creation},
        {"code NotAllowedError", std::nullopt, platformError("NotAllowedError"), permission},
        {"code PermissionDenied", std::nullopt, platformError("PermissionDenied"), permission},
        {"code permission_denied", std::nullopt, platformError("permission_denied"), permission},
        {"code NotFoundError", std::nullopt, platformError("NotFoundError"), noCamera},
        {"code DevicesNotFoundError", std::nullopt, platformError("DevicesNotFoundError"), noCamera},
        {"code camera_unavailable", std::nullopt, platformError("camera_unavailable"), noCamera},
        {"another code", std::nullopt, platformError("busy"), creation},
        {"an adapter failure", std::nullopt,
         std::make_exception_ptr(CallLocalVideoCaptureAdapterFailure(Kind::unavailable)), noCamera},
        {"a bare text error of another type", std::nullopt,
         std::make_exception_ptr(Exception(QStringLiteral("Unable to getUserMedia: NotAllowedError"))), creation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CallLocalVideoCapture> capture;
        // Cases with an engine message go through the binding; the others replace the media
        // request with one that throws the given error.
        if (c.engineMessage) {
            capture = makeCapture();
            engine.script(getUserMedia, Reply::error("Error", c.engineMessage));
        } else {
            capture = std::make_unique<CallLocalVideoCapture>(
                std::make_shared<QuorvelCallLocalVideoCaptureAdapter>(failingRequest(c.error)));
        }
        auto created = settle(capture->create());
        clock.pump();
        EXPECT_EQ(created->text(), c.result);
        EXPECT_EQ(capture->state(), State::failed);
        EXPECT_EQ(capture->facing(), std::nullopt);
    }
    // None of these requests produced a stream, so there was nothing to release.
    EXPECT_TRUE(releaseCalls().empty());

    // What the adapter itself reports.
    engine.script(getUserMedia, Reply::missing());
    // Called without a capture around it, so the failure shows the adapter's own kind before it is
    // turned into a capture failure.
    auto adapter = std::make_shared<QuorvelCallLocalVideoCaptureAdapter>();
    auto missing = settle(adapter->create());
    clock.pump();
    EXPECT_EQ(missing->text(), "CallLocalVideoCaptureAdapterFailure(nativeFailure)");
}

TEST_F(LocalVideoCaptureTest, InvalidMediaIsReleasedWholeAndNeverHandedOut) {
    const QString invalid = "CallLocalVideoCaptureFailure(invalidCapture): A captura local de câmera retornou mídia inválida.";
    struct Case {
        const char* name;
        EncodableMap reply;
        std::vector<QString> released;
    };
    // The reply itself succeeds in each case, so the engine has really opened something that must
    // be given back. Audio tracks go first, then video tracks, then the stream. Even a blank track
    // id is passed on for release.
    const std::vector<Case> cases = {
        {"two cameras", streamReply({trackMap("a"), trackMap("b")}),
         {"trackDispose:a", "trackDispose:b", "streamDispose:s1"}},
        {"a microphone too", streamReply({trackMap("a")}, {trackMap("m", "audio")}),
         {"trackDispose:m", "trackDispose:a", "streamDispose:s1"}},
        {"no track", streamReply({}), {"streamDispose:s1"}},
        {"a disabled camera", streamReply({trackMap("a", "video", false)}), {"trackDispose:a", "streamDispose:s1"}},
        {"a blank id", streamReply({trackMap("  ")}), {"trackDispose:  ", "streamDispose:s1"}},
        {"an audio track in the video list", streamReply({trackMap("a", "audio")}),
         {"trackDispose:a", "streamDispose:s1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows across the cases, so only the entries after this size belong to the
        // current one: the first case adds three, and the second then compares from index 3.
        const auto before = releaseCalls().size();
        auto capture = makeCapture();
        engine.script(getUserMedia, Reply::success(c.reply));
        auto created = settle(capture->create());
        clock.pump();
        EXPECT_EQ(created->text(), invalid);
        EXPECT_EQ(capture->state(), State::failed);
        const auto calls = releaseCalls();
        EXPECT_EQ(std::vector<QString>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), c.released);
    }
}

TEST_F(LocalVideoCaptureTest, AFailedReleaseLeavesTheCaptureUnusableForGood) {
    auto capture = makeCapture();
    ASSERT_TRUE(readyCapture(*capture));
    // Only the track release fails; the stream release is left to succeed.
    engine.script(QStringLiteral("trackDispose"), Reply::error("Error", QStringLiteral("busy")));
    auto closed = settle(capture->close());
    clock.pump();
    const QString cleanup = "CallLocalVideoCaptureFailure(cleanup): Falha ao liberar a captura local de câmera.";
    EXPECT_EQ(closed->text(), cleanup);
    EXPECT_EQ(capture->state(), State::failed);
    EXPECT_TRUE(capture->isCleanupFailed());
    // The stream still went, though its track did not stop.
    EXPECT_EQ(releaseCalls(), (std::vector<QString>{"trackDispose:cam-1", "streamDispose:s1"}));
    // The failure sticks: create, close and dispose all repeat it, and the single getUserMedia
    // call shows that no new camera was opened.
    EXPECT_EQ(settled(capture->create()), cleanup);
    EXPECT_EQ(settled(capture->close()), cleanup);
    EXPECT_EQ(settled(capture->dispose()), cleanup);
    EXPECT_EQ(engine.callCount(getUserMedia), 1u);
}

TEST_F(LocalVideoCaptureTest, TheDesktopOffersNoCameraSwitch) {
    auto capture = makeCapture();
    // Checked before and after create, because having a track must not make switching look
    // possible.
    EXPECT_FALSE(capture->isCameraSwitchAvailable());
    EXPECT_EQ(settled(capture->switchCamera()),
              "CallLocalVideoCameraSwitchFailure(unavailable): Troca de camera indisponivel para esta captura.");
    const auto handle = readyCapture(*capture);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(capture->isCameraSwitchAvailable());
    EXPECT_FALSE(handle->track()->canSwitchCamera());
    auto switched = settle(capture->switchCamera());
    clock.pump();
    EXPECT_EQ(switched->text(),
              "CallLocalVideoCameraSwitchFailure(unavailable): Troca de camera indisponivel para esta captura.");
    // Asking the track directly bypasses the capture's check, so the refusal has the track's own
    // text; the engine is not reached this way either.
    auto direct = settle(handle->track()->switchCamera());
    clock.pump();
    EXPECT_EQ(direct->text(), "Camera switching is not available for this track.");
    EXPECT_EQ(engine.callCount(switchMethod), 0u);
    EXPECT_EQ(capture->facing(), Facing::front);
    EXPECT_EQ(capture->state(), State::ready);

    // The result is dropped on purpose of the next check alone: after disposal the switch reports
    // "disposed" instead of "unavailable".
    capture->dispose();
    clock.pump();
    EXPECT_EQ(settled(capture->switchCamera()),
              "CallLocalVideoCameraSwitchFailure(disposed): A captura local de camera foi descartada.");
}

TEST_F(LocalVideoCaptureTest, ASwitchWhereTheDeviceHasOneFollowsTheEngineAnswer) {
    auto capture = makeCapture(true);
    ASSERT_TRUE(readyCapture(*capture));
    EXPECT_TRUE(capture->isCameraSwitchAvailable());

    struct Case {
        const char* name;
        Reply reply;
        QString result;
        std::optional<Facing> facing;
    };
    // The engine answers true for the front camera and false for the back one; an empty reply
    // after front gives back. A refusal leaves the facing unknown, since the camera's position can
    // no longer be told, but the capture stays usable and the next switch restores it.
    const std::vector<Case> cases = {
        {"to the back camera", Reply::success(false), "ok", Facing::back},
        {"to the front camera", Reply::success(true), "ok", Facing::front},
        {"no answer", Reply::success(), "ok", Facing::back},
        {"refused", Reply::error("Error", QStringLiteral("no camera")),
         "CallLocalVideoCameraSwitchFailure(operation): Nao foi possivel trocar a camera local.", std::nullopt},
        {"a second switch after the failure", Reply::success(true), "ok", Facing::front},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held so that the second request arrives while the first is in flight; one held call for
        // both proves that they share it.
        engine.script(switchMethod, Reply::held());
        auto first = settle(capture->switchCamera());
        auto joined = settle(capture->switchCamera());
        clock.pump();
        EXPECT_EQ(engine.heldCount(switchMethod), 1u);
        engine.answerHeld(switchMethod, c.reply);
        clock.pump();
        EXPECT_EQ(first->text(), c.result);
        EXPECT_EQ(joined->text(), c.result);
        // A failed switch has no value to read.
        if (c.facing) {
            EXPECT_EQ(*first->value, *c.facing);
        }
        EXPECT_EQ(capture->facing(), c.facing);
    }
    // One engine call per case: five in all, although ten switches were requested.
    EXPECT_EQ(engine.callCount(switchMethod), cases.size());
    EXPECT_EQ(engine.lastArguments(switchMethod), EncodableValue(EncodableMap{{"trackId", "cam-1"}}));
}

TEST_F(LocalVideoCaptureTest, ACloseWaitsForTheSwitchInFlightAndTheSwitchReportsTheClose) {
    struct Case {
        const char* name;
        bool dispose;
        QString switchResult;
    };
    const std::vector<Case> cases = {
        {"close", false, "CallLocalVideoCameraSwitchFailure(closing): A captura local de camera esta sendo encerrada."},
        {"dispose", true, "CallLocalVideoCameraSwitchFailure(disposed): A captura local de camera foi descartada."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Releases of the previous case stay in the log, so the checks below count from here.
        const auto before = releaseCalls().size();
        auto capture = makeCapture(true);
        ASSERT_TRUE(readyCapture(*capture));
        engine.script(switchMethod, Reply::held());
        auto switched = settle(capture->switchCamera());
        // Brings the switch to the engine before the capture is ended; otherwise there would be
        // nothing in flight to wait for.
        clock.pump();
        auto ended = settle(c.dispose ? capture->dispose() : capture->close());
        clock.pump();
        // The facing and the switch offer are withdrawn at once, although the release still has to
        // wait.
        EXPECT_EQ(capture->facing(), std::nullopt);
        EXPECT_FALSE(capture->isCameraSwitchAvailable());
        EXPECT_EQ(releaseCalls().size(), before);  // the camera is still being moved
        EXPECT_EQ(ended->text(), "pending");
        // The engine reports success, yet the caller gets the closing or disposed failure, because
        // the capture ended in the meantime.
        engine.answerHeld(switchMethod, Reply::success(true));
        clock.pump();
        EXPECT_EQ(switched->text(), c.switchResult);
        EXPECT_EQ(ended->text(), "ok");
        // One track and one stream for this case.
        EXPECT_EQ(releaseCalls().size(), before + 2);
        EXPECT_EQ(capture->facing(), std::nullopt);
        EXPECT_EQ(capture->state(), c.dispose ? State::disposed : State::closed);
    }
}

// A renderer or sender that reads the track while its stop is in flight still finds it; only the
// finished stop takes it away, and then nothing reaches the engine through it.
TEST_F(LocalVideoCaptureTest, TheTrackStaysReadableUntilItsStopFinished) {
    auto capture = makeCapture(true);
    const auto handle = readyCapture(*capture);
    ASSERT_TRUE(handle);
    const auto track = handle->track();
    // Holding the release keeps the close at the point where the stop has been asked for but not
    // confirmed.
    engine.script(QStringLiteral("trackDispose"), Reply::held());
    auto closed = settle(capture->close());
    clock.pump();
    EXPECT_TRUE(track->isUsable());
    EXPECT_EQ(track->mediaStreamTrack()->id(), "cam-1");
    engine.answerHeld(QStringLiteral("trackDispose"), Reply::success());
    clock.pump();
    EXPECT_EQ(closed->text(), "ok");
    EXPECT_FALSE(track->isUsable());
    EXPECT_FALSE(track->isEnabled());
    // Once the stop is confirmed, asking for the underlying track throws, while the plain flags
    // above simply read false.
    EXPECT_THROW(track->mediaStreamTrack(), async::StateError);
    // This capture was made with a camera switch, so the refusal comes from the closed track and
    // not from a missing switch.
    auto direct = settle(track->switchCamera());
    clock.pump();
    EXPECT_EQ(direct->text(), "Local video track is closed.");
    EXPECT_EQ(engine.callCount(switchMethod), 0u);
}

TEST_F(LocalVideoCaptureTest, AComputerHasNoCameraOnlyWhenItListsAudioDevicesAlone) {
    using Devices = std::vector<quorvel::MediaDeviceInfo>;
    // A null kind leaves the field unset, to imitate a device the engine could not classify.
    auto device = [](const char* kind) {
        quorvel::MediaDeviceInfo info;
        info.deviceId = QStringLiteral("d");
        if (kind) info.kind = QString::fromUtf8(kind);
        return info;
    };
    // The list is captured by value, so each probe owns its devices; the cases table keeps the
    // probes alive while their answers run.
    auto listing = [](Devices devices) -> CallLocalVideoDeviceEnumeration {
        return [devices]() -> QCoro::Task<Devices> { co_return devices; };
    };
    // The co_return only makes this a coroutine, so the exception arrives through the task.
    CallLocalVideoDeviceEnumeration failing = []() -> QCoro::Task<Devices> {
        throw quorvel::QuorvelException(QStringLiteral("Unable to getSources: gone"));
        co_return Devices{};
    };
    const Devices audioOnly = {device("audioinput"), device("audiooutput")};
    struct Case {
        const char* name;
        CallLocalVideoCameraProbe probe;
        bool noCamera;
    };
    // The answer is true only with at least one audio input and nothing but audio devices in the
    // list. Whatever leaves doubt gives false: an output alone, an empty list, an unset kind, a
    // failed listing, the web or another platform. One audio input is enough, but adding a video
    // input turns the answer to false.
    const std::vector<Case> cases = {
        {"input and output", {CallLocalVideoPlatform::windows, false, listing(audioOnly)}, true},
        {"input only", {CallLocalVideoPlatform::windows, false, listing({device("audioinput")})}, true},
        {"one output only", {CallLocalVideoPlatform::windows, false, listing({device("audiooutput")})}, false},
        {"empty list", {CallLocalVideoPlatform::windows, false, listing({})}, false},
        {"a camera", {CallLocalVideoPlatform::windows, false, listing({device("audioinput"), device("videoinput")})},
         false},
        {"a device without kind", {CallLocalVideoPlatform::windows, false, listing({device("audioinput"), device(nullptr)})},
         false},
        {"the list fails", {CallLocalVideoPlatform::windows, false, failing}, false},
        {"web", {CallLocalVideoPlatform::windows, true, listing(audioOnly)}, false},
        {"another platform", {CallLocalVideoPlatform::android, false, listing(audioOnly)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = settle(QuorvelCallLocalVideoCaptureAdapter::hasNoLocalCamera(c.probe));
        clock.pump();
        // Holds for the failing list too: the probe swallows the error and answers false instead
        // of passing it on.
        ASSERT_EQ(answer->text(), "ok");
        EXPECT_EQ(*answer->value, c.noCamera);
    }

    // By default the binding's own device list is asked.
    auto source = [](const char* kind) {
        return EncodableValue(EncodableMap{{"deviceId", "d"}, {"kind", kind}, {"label", "l"}});
    };
    // Two audio sources and no video one, so the default probe has to answer true; the single
    // getSources call shows that the list came from the engine.
    engine.script(QStringLiteral("getSources"),
                  Reply::success(EncodableMap{{"sources", EncodableList{source("audioinput"), source("audiooutput")}}}));
    auto viaBinding = settle(QuorvelCallLocalVideoCaptureAdapter::hasNoLocalCamera());
    clock.pump();
    ASSERT_EQ(viaBinding->text(), "ok");
    EXPECT_TRUE(*viaBinding->value);
    EXPECT_EQ(engine.callCount(QStringLiteral("getSources")), 1u);
}

}  // namespace
}  // namespace trivalo::calls
