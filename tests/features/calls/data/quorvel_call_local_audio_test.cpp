/*
 * Runs the microphone capture, its adapter and its track wrapper against a fake engine that
 * replies as scripted and records each request. A test scripts a reply, starts an operation, pumps
 * the fake clock and then reads the settled outcome, so the order of those steps matters. Muting
 * succeeds when the engine echoes the request exactly and the wrapper is still open. Releasing
 * disposes the tracks before their stream, and the recorded calls are used to prove both the order
 * and the absence of unwanted requests.
 */
#include "features/calls/data/call_local_audio_capture.h"

#include "calls_audio_test_support.h"
#include "quorvel/webrtc.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using quorvel::FakeQuorvelEngine;
using testing::settle;
using Reply = FakeQuorvelEngine::Reply;

const QString setEnabledMethod = QStringLiteral("localAudioTrackSetEnabled");

// An empty token leaves out the version as well, so the two control entries appear together or not
// at all.
EncodableMap micMap(const QString& id, const QString& token) {
    EncodableMap map{{"id", id}, {"label", "Microfone"}, {"kind", "audio"}, {"enabled", true}};
    if (!token.isEmpty()) {
        map.insert("localAudioControlToken", token);
        map.insert("localAudioControlVersion", 1);
    }
    return map;
}

EncodableMap cameraMap(const QString& id) {
    return EncodableMap{{"id", id}, {"label", "Camera"}, {"kind", "video"}, {"enabled", true}};
}

EncodableMap streamReply(const QString& streamId, EncodableList audio, EncodableList video = {}) {
    return EncodableMap{{"streamId", streamId}, {"audioTracks", std::move(audio)}, {"videoTracks", std::move(video)}};
}

// Serves both as the engine's confirmation and as the expected request, since a valid confirmation
// repeats the request's fields unchanged.
EncodableMap echo(const QString& trackId, const QString& token, const QString& operationId, bool enabled) {
    return EncodableMap{
        {"version", 1}, {"trackId", trackId}, {"token", token}, {"operationId", operationId}, {"enabled", enabled}};
}

// The binding's clock is set through a static call and points at this fixture's member, so it has
// to be unbound before the member goes. The destructor body does that, as it runs before members
// are destroyed.
class QuorvelLocalAudioTest : public ::testing::Test {
protected:
    QuorvelLocalAudioTest() { quorvel::WebRTC::bindClock(&clock); }
    ~QuorvelLocalAudioTest() override { quorvel::WebRTC::bindClock(nullptr); }

    // Requests a test left held are answered with an error, so no operation stays pending. This
    // happens here because TearDown runs before the destructor unbinds the clock that the pump
    // needs.
    void TearDown() override {
        while (engine.heldCount(setEnabledMethod) > 0) engine.answerHeld(setEnabledMethod, Reply::error("gone"));
        clock.pump();
    }

    // A ready capture over the binding whose microphone has the control `token`.
    CallLocalAudioCaptureHandlePtr readyCapture(CallLocalAudioCapture& capture, const QString& token) {
        // The reply must be in place before create() asks for media, and the outcome is read after
        // the pump has let the request finish.
        engine.script(QStringLiteral("getUserMedia"),
                      Reply::success(streamReply(QStringLiteral("s1"), {micMap(QStringLiteral("mic-1"), token)})));
        auto created = settle(capture.create());
        clock.pump();
        EXPECT_EQ(created->text(), "ok");
        // The check above does not stop the test, so a failed capture comes back as null and
        // callers assert on the handle before using it.
        return created->value ? *created->value : nullptr;
    }

    // Keeps the order and the repeats of the release requests, counted since the last
    // clearRequests().
    std::vector<QString> releaseCalls() const {
        std::vector<QString> names;
        for (const auto& name : engine.methodNames()) {
            if (name == "trackDispose" || name == "streamDispose") names.push_back(name);
        }
        return names;
    }

    async::FakeClock clock;
    FakeQuorvelEngine engine;
};

// The microphone as the engine hands it over: muting goes through one acknowledged request, and
// the release stops the controlled track with its token before the stream goes.
TEST_F(QuorvelLocalAudioTest, ACapturedMicrophoneIsSwitchedWithTheEngineAndReleasedWithItsToken) {
    CallLocalAudioCapture capture(std::make_shared<QuorvelCallLocalAudioCaptureAdapter>());
    const auto handle = readyCapture(capture, QStringLiteral("token-a"));
    ASSERT_TRUE(handle);
    EXPECT_EQ(engine.lastArguments(QStringLiteral("getUserMedia")),
              EncodableValue(EncodableMap{{"constraints", EncodableMap{{"audio", true}, {"video", false}}}}));

    const auto track = handle->track();
    EXPECT_EQ(track->id(), "mic-1");
    EXPECT_TRUE(track->isUsable());
    EXPECT_TRUE(track->isEnabled());
    EXPECT_TRUE(track->isEmissionControlAvailable());
    EXPECT_EQ(track->mediaStream()->id(), "s1");

    // The reply names operation \"1\", the id this track gives its first change, as the recorded
    // request below confirms. Another id would not be accepted as a confirmation.
    engine.script(setEnabledMethod, Reply::success(echo("mic-1", "token-a", "1", false)));
    auto muted = settle(track->setEnabled(false));
    clock.pump();
    EXPECT_EQ(muted->text(), "ok");
    EXPECT_FALSE(track->isEnabled());
    EXPECT_EQ(engine.callCount(setEnabledMethod), 1u);
    EXPECT_EQ(engine.lastArguments(setEnabledMethod), EncodableValue(echo("mic-1", "token-a", "1", false)));

    auto disposed = settle(capture.dispose());
    clock.pump();
    EXPECT_EQ(disposed->text(), "ok");
    // The stream goes last. The track's request carries its control version and token, while the
    // stream needs nothing but its id.
    EXPECT_EQ(releaseCalls(), (std::vector<QString>{"trackDispose", "streamDispose"}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("trackDispose")),
              EncodableValue(EncodableMap{
                  {"trackId", "mic-1"}, {"localAudioControlVersion", 1}, {"localAudioControlToken", "token-a"}}));
    EXPECT_EQ(engine.lastArguments(QStringLiteral("streamDispose")), EncodableValue(EncodableMap{{"streamId", "s1"}}));

    // The test still holds the wrapper after the release: it can be queried, but it reports an
    // empty id and offers no control.
    EXPECT_FALSE(track->isUsable());
    EXPECT_FALSE(track->isEmissionControlAvailable());
    EXPECT_EQ(track->id(), "");
    auto afterRelease = settle(track->setEnabled(true));
    clock.pump();
    EXPECT_EQ(afterRelease->text(), "Local audio track is closed.");
    // Still the one request from muting, so the refused change did not reach the engine.
    EXPECT_EQ(engine.callCount(setEnabledMethod), 1u);
}

TEST_F(QuorvelLocalAudioTest, ChangesTheTrackCannotVouchForAreRefusedBeforeTheEngine) {
    const auto stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("s9"), quorvel::localOwnerTag);
    // An empty token becomes nullopt while the version stays 1, so the row without control shows
    // that a version alone does not grant it.
    auto trackOf = [&](const QString& kind, const QString& token) {
        auto native = std::make_shared<quorvel::MediaStreamTrackNative>(
            QStringLiteral("t-") + kind + token, QStringLiteral("l"), kind, true, quorvel::localOwnerTag, EncodableMap{},
            std::nullopt, token.isEmpty() ? std::nullopt : std::optional<QString>(token), std::optional<int64_t>(1));
        return std::make_shared<QuorvelCallLocalAudioTrack>(native, stream);
    };
    auto invalidated = trackOf(QStringLiteral("audio"), QStringLiteral("token-b"));
    invalidated->invalidate();

    struct Case {
        const char* name;
        std::shared_ptr<QuorvelCallLocalAudioTrack> track;
        QString result;
    };
    // The closed track has a token, so closing alone explains its refusal. The camera track lacks
    // a token too, yet its message is about the track being invalid, so the kind is judged before
    // the missing control.
    const std::vector<Case> cases = {
        {"closed", invalidated, "Local audio track is closed."},
        {"camera track", trackOf(QStringLiteral("video"), QString()), "Local audio track is invalid."},
        {"no control", trackOf(QStringLiteral("audio"), QString()), "Acknowledged local audio control unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.track->isEmissionControlAvailable());
        auto outcome = settle(c.track->setEnabled(false));
        clock.pump();
        EXPECT_EQ(outcome->text(), c.result);
    }
    // Checked once after the loop, so it covers every row.
    EXPECT_EQ(engine.callCount(setEnabledMethod), 0u);
}

// A confirmation for a wrapper that was closed meanwhile is no confirmation; an engine answer that
// is not the exact echo ends the control, and the track then offers no emission control.
TEST_F(QuorvelLocalAudioTest, AChangeCountsOnlyWhenConfirmedForTheSameOpenTrack) {
    CallLocalAudioCapture capture(std::make_shared<QuorvelCallLocalAudioCaptureAdapter>());
    const auto handle = readyCapture(capture, QStringLiteral("token-c"));
    ASSERT_TRUE(handle);
    const auto track = handle->track();

    // Holding the reply opens a gap between request and confirmation, in which the wrapper can be
    // closed.
    engine.script(setEnabledMethod, Reply::held());
    auto overtaken = settle(track->setEnabled(false));
    clock.pump();
    ASSERT_EQ(engine.heldCount(setEnabledMethod), 1u);
    // Taken before the wrapper is closed, so the native track and the control it carries stay
    // alive until the late reply arrives.
    const auto keptTrack = track->mediaStreamTrack();
    track->invalidate();
    // An exact echo, so the refusal that follows comes from the closed wrapper and not from the
    // reply.
    engine.answerHeld(setEnabledMethod, Reply::success(echo("mic-1", "token-c", "1", false)));
    clock.pump();
    EXPECT_EQ(overtaken->text(), "Local audio track state was not applied.");

    CallLocalAudioCapture second(std::make_shared<QuorvelCallLocalAudioCaptureAdapter>());
    engine.script(QStringLiteral("getUserMedia"),
                  Reply::success(streamReply(QStringLiteral("s2"), {micMap(QStringLiteral("mic-2"), "token-d")})));
    auto created = settle(second.create());
    clock.pump();
    ASSERT_EQ(created->text(), "ok");
    const auto other = (*created->value)->track();
    // Everything matches except the operation id, 7 instead of the track's first id, 1. That is
    // enough to reject the reply.
    engine.script(setEnabledMethod, Reply::success(echo("mic-2", "token-d", "7", false)));
    auto unconfirmed = settle(other->setEnabled(false));
    clock.pump();
    EXPECT_EQ(unconfirmed->text(), "Local audio operation not confirmed.");
    // The wrapper keeps its old state when a change is not confirmed, but it gives up the control,
    // because the engine's real state is no longer known.
    EXPECT_TRUE(other->isEnabled());
    EXPECT_FALSE(other->isEmissionControlAvailable());

    // Release still succeeds for both captures, although one wrapper is already closed and the
    // other has lost its control.
    auto first = settle(capture.dispose());
    auto last = settle(second.dispose());
    clock.pump();
    EXPECT_EQ(first->text(), "ok");
    EXPECT_EQ(last->text(), "ok");
}

// Each reply is tried twice, first on the bare adapter and then through the capture. The adapter
// passes on a stream with a camera track and leaves freeing it to the caller, while the capture
// rejects that stream and frees it unasked.
TEST_F(QuorvelLocalAudioTest, MediaTheCaptureCannotUseIsFreedThroughTheBinding) {
    // Each pass gets its own engine track: a control lives as long as a track object holds it.
    struct Case {
        const char* name;
        std::function<Reply(const QString& pass)> reply;
        QString adapterResult;  // the adapter on its own
        QString createResult;   // the capture over it
        std::vector<QString> released;
    };
    const std::vector<Case> cases = {
        {"audio and video",
         [](const QString& pass) {
             return Reply::success(streamReply("s-" + pass, {micMap("mic-" + pass, "token-" + pass)},
                                               {cameraMap("cam-" + pass)}));
         },
         "ok",
         "CallLocalAudioCaptureFailure(invalidCapture): A captura local de microfone retornou mídia inválida.",
         {"trackDispose", "trackDispose", "streamDispose"}},
        {"permission refused",
         [](const QString&) { return Reply::error("NotAllowedError", QStringLiteral("NotAllowedError")); },
         "Unable to getUserMedia: NotAllowedError",
         "CallLocalAudioCaptureFailure(creation): Falha ao iniciar a captura local de microfone.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvelCallLocalAudioCaptureAdapter adapter;
        engine.script(QStringLiteral("getUserMedia"), c.reply(QStringLiteral("direct")));
        auto direct = settle(adapter.create());
        clock.pump();
        EXPECT_EQ(direct->text(), c.adapterResult);
        // The refused row yields no stream, so there is nothing to inspect or free.
        if (direct->value && *direct->value) {
            auto wrapped = *direct->value;
            EXPECT_EQ(wrapped->audioTrackCount(), 1u);
            EXPECT_EQ(wrapped->videoTrackCount(), 1u);
            // Stops the tracks before disposing the stream, one trackDispose for the microphone
            // and one for the camera, which gives the three calls listed in the row.
            auto stopped = settle(wrapped->stopTracks());
            clock.pump();
            auto disposed = settle(wrapped->disposeStream());
            clock.pump();
            EXPECT_EQ(stopped->text(), "ok");
            EXPECT_EQ(disposed->text(), "ok");
            EXPECT_EQ(releaseCalls(), c.released);
        }
        // Forgets the adapter's releases, so the check below counts just those made by the
        // capture.
        engine.clearRequests();

        CallLocalAudioCapture capture(std::make_shared<QuorvelCallLocalAudioCaptureAdapter>());
        engine.script(QStringLiteral("getUserMedia"), c.reply(QStringLiteral("captured")));
        auto created = settle(capture.create());
        clock.pump();
        EXPECT_EQ(created->text(), c.createResult);
        // Nothing here calls dispose(), so these releases come from the failing create() itself.
        // When permission is refused the list is empty, as no media was handed over.
        EXPECT_EQ(releaseCalls(), c.released);
        EXPECT_EQ(capture.state(), CallLocalAudioCaptureState::failed);
        engine.clearRequests();
    }
}

}  // namespace
}  // namespace trivalo::calls
