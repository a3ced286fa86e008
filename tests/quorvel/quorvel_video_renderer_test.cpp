/*
 * Drives an `RTCVideoRenderer` against the fake engine through its whole life: creating a texture,
 * changing its source, receiving texture events and being disposed. The tests compare three views
 * of one action: how the operation ended, which requests reached the engine, and what the renderer
 * publishes to its listeners. Many of them hold a reply, look at the state in between, then answer
 * and pump again, which exposes joined calls, refused overlaps and late answers. Except where a
 * missing texture is the subject, a test calls the fixture's `initialize` first, since a source
 * can be set only on a texture.
 */
#include "quorvel_media_test_support.h"

#include "quorvel/video_renderer.h"

#include <QObject>

namespace trivalo::quorvel {
namespace {

using Reply = FakeQuorvelEngine::Reply;

// The number is the texture id that the fixture's `initialize` scripts; the two must change
// together, or events would be emitted on a channel nobody listens to.
const QString textureChannel = QStringLiteral("Quorvel/Texture7");

// The label repeats the id. With no `domain` the owner tag decides: the tests below expect "local"
// to be sent as a local source and "pc1" as a remote one. An explicit domain lets a test combine
// the two in ways the tag alone would not give.
MediaStreamTrackPtr videoTrack(const QString& id, const QString& ownerTag,
                               std::optional<NativeRendererTrackDomain> domain = std::nullopt,
                               const QString& kind = QStringLiteral("video")) {
    return std::make_shared<MediaStreamTrackNative>(id, id, kind, true, ownerTag, EncodableMap(), domain);
}

// Each call builds a new stream object with the same identity, owned by "pc1" and holding the
// single video track "v9".
MediaStreamPtr remoteStream() {
    return MediaStreamNative::fromMap(EncodableMap{{"streamId", "s1"},
                                                   {"ownerTag", "pc1"},
                                                   {"audioTracks", EncodableList{}},
                                                   {"videoTracks", EncodableList{trackMap("v9", "video")}}});
}

class QuorvelVideoRendererTest : public QuorvelMediaTest {
protected:
    // Connected before any test body runs, so the counters also include changes made by setup
    // steps; a test interested in one action resets `valueChanges` first. The second listener
    // reads the renderer back while the signal is being delivered, so it records the state a real
    // listener would see.
    void SetUp() override {
        QuorvelMediaTest::SetUp();
        QObject::connect(&renderer, &RTCVideoRenderer::valueChanged, [this] { ++valueChanges; });
        QObject::connect(&renderer, &RTCVideoRenderer::rendersVideoChanged, [this] { shownChanges.push_back(renderer.rendersVideo()); });
    }

    // The renderer holds texture 7 and listens to its events; the log is cleared.
    void initialize() {
        engine.script("createVideoRenderer", Reply::success(EncodableMap{{"textureId", 7}}));
        // ASSERT leaves only this helper when it fails, not the test that called it. Clearing the
        // log afterwards lets tests count requests without the creation.
        ASSERT_EQ(ending(run(renderer.initialize())), "ok");
        engine.clearRequests();
    }

    // Packs key, size, rotation and visibility into one string, so a single comparison covers them
    // together: "track:remote:pc1:r1 640x480@90 shown", or "none 0x0@0" when there is no source.
    QString sourceText() const {
        const RTCVideoValue value = renderer.value();
        return QStringLiteral("%1 %2x%3@%4%5")
            .arg(renderer.source().key)
            .arg(value.width())
            .arg(value.height())
            .arg(value.rotation())
            .arg(renderer.rendersVideo() ? QStringLiteral(" shown") : QString());
    }

    RTCVideoRenderer renderer;
    int valueChanges = 0;
    std::vector<bool> shownChanges;
};

// A quarter turn swaps the sides: 640x480 at 90 or 270 gives 480/640 = 0.75, while 0 and 180 keep
// 640/480. A zero width or height gives 1.0, which avoids a zero or infinite ratio.
TEST(RTCVideoValueTest, TheAspectRatioFollowsTheRotation) {
    struct Case {
        double width, height;
        int rotation;
        double aspect;
    };
    for (const Case& c : {Case{0, 480, 0, 1.0}, Case{640, 0, 90, 1.0}, Case{640, 480, 0, 640.0 / 480},
                          Case{640, 480, 180, 640.0 / 480}, Case{640, 480, 90, 0.75}, Case{640, 480, 270, 0.75}}) {
        EXPECT_DOUBLE_EQ(RTCVideoValue(c.width, c.height, c.rotation).aspectRatio(), c.aspect)
            << c.width << "x" << c.height << "@" << c.rotation;
    }
    EXPECT_EQ(RTCVideoValue(640, 480, 90).toString(), "RTCVideoValue(width: 640, height: 480, rotation: 90)");
}

TEST_F(QuorvelVideoRendererTest, InitializeMakesOneTextureAndListensToItsEvents) {
    EXPECT_FALSE(renderer.textureId());
    EXPECT_TRUE(engine.requests().empty()) << "construction sends nothing";
    engine.script("createVideoRenderer", Reply::success(EncodableMap{{"textureId", 7}}));
    // Both calls start before the clock is pumped, so the second meets a creation still in flight
    // and must share its answer. The third call further down comes after completion and must
    // succeed from the stored result. One request for three calls proves both.
    auto first = start(renderer.initialize());
    auto joined = start(renderer.initialize());
    clock.pump();
    EXPECT_EQ(ending(first), "ok");
    EXPECT_EQ(ending(joined), "ok");
    EXPECT_EQ(ending(run(renderer.initialize())), "ok");
    EXPECT_EQ(engine.callCount("createVideoRenderer"), 1u);
    EXPECT_EQ(engine.lastArguments("createVideoRenderer"), EncodableValue(EncodableMap{}));
    EXPECT_EQ(renderer.textureId(), std::optional<int64_t>(7));
    EXPECT_TRUE(engine.isListened(textureChannel));
    EXPECT_FALSE(renderer.rendersVideo()) << "a texture without a source shows nothing";
}

// The dividing line is whether the engine accepted the call. A missing plugin or a platform error
// leaves no texture behind, so the next `initialize` sends a new request and can succeed.
TEST_F(QuorvelVideoRendererTest, ARefusedCreationMayBeRetriedButAnAnsweredOneIsFinal) {
    engine.script("createVideoRenderer", Reply::missing());
    EXPECT_EQ(ending(run(renderer.initialize())), "missing");
    engine.script("createVideoRenderer", Reply::error("busy", QStringLiteral("no textures")));
    EXPECT_EQ(ending(run(renderer.initialize())), "platform error busy");
    EXPECT_FALSE(engine.isListened(textureChannel));
    engine.script("createVideoRenderer", Reply::success(EncodableMap{{"textureId", 7}}));
    EXPECT_EQ(ending(run(renderer.initialize())), "ok");
    EXPECT_EQ(renderer.textureId(), std::optional<int64_t>(7));

    // The engine answered: it may hold a texture the renderer cannot name, so asking again could
    // leave two textures for one renderer.
    RTCVideoRenderer other;
    engine.clearRequests();
    // The id is text instead of a number, so the reply counts as a success that cannot be read.
    // The second call must repeat the format error from memory, which the request count of one
    // confirms.
    engine.script("createVideoRenderer", Reply::success(EncodableMap{{"textureId", "8"}}));
    EXPECT_EQ(ending(run(other.initialize())), "format error");
    EXPECT_EQ(ending(run(other.initialize())), "format error");
    EXPECT_EQ(engine.callCount("createVideoRenderer"), 1u);
}

TEST_F(QuorvelVideoRendererTest, ATextureThatArrivesAfterDisposeIsReleasedAtOnce) {
    // Holding the reply puts the dispose between request and answer. At that moment there is no id
    // to release, so dispose ends without a request.
    engine.script("createVideoRenderer", Reply::held());
    auto initializing = start(renderer.initialize());
    clock.pump();
    EXPECT_EQ(ending(run(renderer.dispose())), "ok");
    EXPECT_EQ(engine.callCount("videoRendererDispose"), 0u);
    // The late answer brings id 9. The pending `initialize` has to release it itself, since
    // dispose has already finished, and then fails as disposed without storing the id or listening
    // to its channel.
    engine.answerHeld("createVideoRenderer", Reply::success(EncodableMap{{"textureId", 9}}));
    clock.pump();
    EXPECT_EQ(ending(initializing), "state: The RTCVideoRenderer is disposed");
    EXPECT_EQ(engine.lastArguments("videoRendererDispose"), EncodableValue(EncodableMap{{"textureId", 9}}));
    EXPECT_FALSE(renderer.textureId());
    EXPECT_FALSE(engine.isListened(QStringLiteral("Quorvel/Texture9")));
}

TEST_F(QuorvelVideoRendererTest, SourceOperationsNeedATextureAndALiveRenderer) {
    const auto camera = videoTrack("v1", "local");
    const auto stream = remoteStream();
    // Stored as functions and not as tasks, because the list is run twice and each run needs a
    // fresh coroutine. The captures are references, so the track and the stream must outlive the
    // list.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> operations{
        {"bind", [&] { return renderer.bindVideoTrack(camera); }},
        {"stream", [&] { return renderer.setSrcObject(stream, "v9"); }},
        {"none", [&] { return renderer.setSrcObject(nullptr); }},
        {"clear", [&] { return renderer.clearSource(); }},
    };
    // Even "none" and "clear" are refused here, although on an initialized renderer without a
    // source they succeed with no request. The check for a texture therefore comes before the
    // shortcut for an unchanged source.
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ending(run(operation())), "state: Call initialize before setting the renderer source");
    }
    initialize();
    EXPECT_EQ(ending(run(renderer.dispose())), "ok");
    engine.clearRequests();
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ending(run(operation())), "state: The RTCVideoRenderer is disposed");
    }
    EXPECT_EQ(ending(run(renderer.initialize())), "state: The RTCVideoRenderer is disposed");
    // The log was cleared after the dispose, so this covers the second loop and the last
    // `initialize`: a disposed renderer refuses before it reaches the engine.
    EXPECT_TRUE(engine.methodCalls().empty());
}

// The cases share one renderer and each starts from the source the previous one left, so their
// order matters. "no stream" and "clear" need a source to remove, otherwise they would end without
// a request; "stream again" exists to supply one for "clear".
TEST_F(QuorvelVideoRendererTest, EachSourceIsSentAsTheEngineNamesItAndPublishedOnceConfirmed) {
    initialize();
    const auto stream = remoteStream();
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> operation;
        const char* method;
        EncodableMap arguments;
        const char* published;
    };
    // Details to keep when editing: a local track is sent with owner "local" even if a
    // connection's tag came with it; an empty track id is left out of the arguments and leaves the
    // key ending in a colon; setting no stream sends track id "0", while `clearSource` sends no
    // track id at all.
    const Case cases[] = {
        {"local track", [&] { return renderer.bindVideoTrack(videoTrack("v1", "local")); }, "videoRendererSetSrcTrack",
         EncodableMap{{"textureId", 7}, {"trackId", "v1"}, {"sourceDomain", "local"}, {"ownerTag", "local"}},
         "track:local:local:v1 0x0@0 shown"},
        {"local track handed over by a connection",
         [&] { return renderer.bindVideoTrack(videoTrack("v2", "pc1", NativeRendererTrackDomain::Local)); },
         "videoRendererSetSrcTrack",
         EncodableMap{{"textureId", 7}, {"trackId", "v2"}, {"sourceDomain", "local"}, {"ownerTag", "local"}},
         "track:local:local:v2 0x0@0 shown"},
        {"remote track", [&] { return renderer.bindVideoTrack(videoTrack("r1", "pc1")); }, "videoRendererSetSrcTrack",
         EncodableMap{{"textureId", 7}, {"trackId", "r1"}, {"sourceDomain", "remote"}, {"ownerTag", "pc1"}},
         "track:remote:pc1:r1 0x0@0 shown"},
        {"stream", [&] { return renderer.setSrcObject(stream, "v9"); }, "videoRendererSetSrcObject",
         EncodableMap{{"textureId", 7}, {"streamId", "s1"}, {"ownerTag", "pc1"}, {"trackId", "v9"}},
         "stream:pc1:s1:v9 0x0@0 shown"},
        {"stream without a track id", [&] { return renderer.setSrcObject(stream, ""); }, "videoRendererSetSrcObject",
         EncodableMap{{"textureId", 7}, {"streamId", "s1"}, {"ownerTag", "pc1"}}, "stream:pc1:s1: 0x0@0 shown"},
        {"no stream", [&] { return renderer.setSrcObject(nullptr); }, "videoRendererSetSrcObject",
         EncodableMap{{"textureId", 7}, {"streamId", ""}, {"ownerTag", ""}, {"trackId", "0"}}, "none 0x0@0"},
        {"stream again", [&] { return renderer.setSrcObject(stream, "v9"); }, "videoRendererSetSrcObject",
         EncodableMap{{"textureId", 7}, {"streamId", "s1"}, {"ownerTag", "pc1"}, {"trackId", "v9"}},
         "stream:pc1:s1:v9 0x0@0 shown"},
        {"clear", [&] { return renderer.clearSource(); }, "videoRendererSetSrcObject",
         EncodableMap{{"textureId", 7}, {"streamId", ""}, {"ownerTag", ""}}, "none 0x0@0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        engine.script(c.method, Reply::held());
        // Taken before the operation starts, so the comparison after the first pump shows that a
        // request on its way changes nothing visible.
        const QString before = sourceText();
        auto outcome = start(c.operation());
        clock.pump();
        EXPECT_EQ(sourceText(), before) << "published only once the engine confirms";
        engine.answerHeld(c.method, Reply::success());
        clock.pump();
        EXPECT_EQ(ending(outcome), "ok");
        // The exact list, not a count, so an extra request such as a separate clear before the new
        // source would fail the case.
        EXPECT_EQ(engine.methodNames(), std::vector<QString>{c.method});
        EXPECT_EQ(engine.lastArguments(c.method), EncodableValue(c.arguments));
        EXPECT_EQ(sourceText(), c.published);
    }
}

TEST_F(QuorvelVideoRendererTest, OnlyAnUnchangedTrackOrNothingCompletesWithoutARequest) {
    initialize();
    // The renderer starts with no source, so clearing it or setting no stream asks for what is
    // already there.
    EXPECT_EQ(ending(run(renderer.clearSource())), "ok");
    EXPECT_EQ(ending(run(renderer.setSrcObject(nullptr))), "ok");
    EXPECT_TRUE(engine.methodCalls().empty());
    const auto camera = videoTrack("v1", "local");
    EXPECT_EQ(ending(run(renderer.bindVideoTrack(camera))), "ok");
    // Another object of the same engine track is the same source.
    EXPECT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("v1", "local")))), "ok");
    EXPECT_EQ(engine.callCount("videoRendererSetSrcTrack"), 1u);
}

// The first reply is held, so the other three calls arrive during a change. The target decides:
// the same track waits for the same answer, while a different track or a stream fails at once
// instead of being queued. The refused calls end on the first pump, before the engine has answered
// anything.
TEST_F(QuorvelVideoRendererTest, TheSameTargetJoinsTheChangeInFlightAndAnotherIsRefused) {
    initialize();
    const auto camera = videoTrack("v1", "local");
    engine.script("videoRendererSetSrcTrack", Reply::held());
    auto first = start(renderer.bindVideoTrack(camera));
    auto joined = start(renderer.bindVideoTrack(camera));
    auto other = start(renderer.bindVideoTrack(videoTrack("r1", "pc1")));
    auto stream = start(renderer.setSrcObject(remoteStream(), "v9"));
    clock.pump();
    EXPECT_EQ(ending(other), "state: An RTCVideoRenderer source mutation is already active");
    EXPECT_EQ(ending(stream), "state: An RTCVideoRenderer source mutation is already active");
    EXPECT_EQ(engine.callCount("videoRendererSetSrcTrack"), 1u);
    EXPECT_EQ(engine.callCount("videoRendererSetSrcObject"), 0u);
    engine.answerHeld("videoRendererSetSrcTrack", Reply::success());
    clock.pump();
    EXPECT_EQ(ending(first), "ok");
    EXPECT_EQ(ending(joined), "ok");
    EXPECT_EQ(renderer.source().key, "track:local:local:v1");
    // The change must be marked as over once it settles, or later sources would be refused.
    EXPECT_FALSE(renderer.sourceChangeActive());
}

// Five operations give four signals. Binding turns video on, replacing the track by a stream is
// silent because video stays on, clearing turns it off, binding again turns it on, and dispose
// turns it off.
TEST_F(QuorvelVideoRendererTest, ListenersHearWhenTheRendererStartsAndStopsShowingVideo) {
    initialize();
    ASSERT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("v1", "local")))), "ok");
    ASSERT_EQ(ending(run(renderer.setSrcObject(remoteStream(), "v9"))), "ok");
    ASSERT_EQ(ending(run(renderer.clearSource())), "ok");
    ASSERT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("v1", "local")))), "ok");
    ASSERT_EQ(ending(run(renderer.dispose())), "ok");
    EXPECT_EQ(shownChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(QuorvelVideoRendererTest, OnlyAnExactVideoTrackIsBound) {
    initialize();
    auto stopped = videoTrack("v5", "local");
    engine.script("trackDispose", Reply::success());
    // `stop` is what disposes the track, and it sends a request of its own. The log is cleared
    // after it so that the final check sees only requests from the renderer.
    run(stopped->stop());
    engine.clearRequests();
    struct Case {
        const char* name;
        MediaStreamTrackPtr track;
        const char* expected;
    };
    // The identity is checked as a combination. A remote domain needs an owner tag that is neither
    // empty nor "local", and both domains need a track id. The opposite mix, a local domain with a
    // connection's tag, is accepted in the source table above.
    const Case cases[] = {
        {"audio", videoTrack("a1", "local", std::nullopt, "audio"), "argument track: Must be a video track"},
        {"stopped", stopped, "state: The video track is disposed"},
        {"remote owned by local", videoTrack("v1", "local", NativeRendererTrackDomain::Remote),
         "state: The video track has no exact native owner identity"},
        {"remote without owner", videoTrack("v1", "", NativeRendererTrackDomain::Remote),
         "state: The video track has no exact native owner identity"},
        {"no track id", videoTrack("", "pc1"), "state: The video track has no exact native owner identity"},
        {"local without id", videoTrack("", "local"), "state: The video track has no exact native owner identity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ending(run(renderer.bindVideoTrack(c.track))), c.expected);
    }
    // The refusals happen before any request, so a rejected track cannot disturb the source
    // already set.
    EXPECT_TRUE(engine.methodCalls().empty());
    EXPECT_EQ(renderer.source().key, "none");
}

// The error details decide the outcome. Only a boolean true under "sourceCleared" drops the
// source, and with it the size and rotation; absent details, false or the text "true" keep
// everything as it was.
TEST_F(QuorvelVideoRendererTest, AnEngineErrorKeepsTheOldSourceUnlessItSaysTheSourceWasCleared) {
    initialize();
    struct Case {
        const char* name;
        EncodableValue details;
        const char* after;
    };
    const Case cases[] = {
        {"no details", {}, "track:remote:pc1:r1 640x480@90 shown"},
        {"cleared false", EncodableMap{{"sourceCleared", false}}, "track:remote:pc1:r1 640x480@90 shown"},
        {"cleared as text", EncodableMap{{"sourceCleared", "true"}}, "track:remote:pc1:r1 640x480@90 shown"},
        {"cleared", EncodableMap{{"sourceCleared", true}}, "none 0x0@0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearRequests();
        // Puts "r1" back as the old source. After a case that kept it this is a repeat of the same
        // track and sends nothing, so the error reply is scripted only afterwards and meets the
        // request for "r2".
        ASSERT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("r1", "pc1")))), "ok");
        // Size and rotation are set to non-zero values so that the comparison can tell a kept
        // value from a reset one.
        engine.emitEvent(textureChannel, EncodableMap{{"event", "didTextureChangeVideoSize"}, {"width", 640}, {"height", 480}});
        engine.emitEvent(textureChannel, EncodableMap{{"event", "didTextureChangeRotation"}, {"rotation", 90}});
        engine.script("videoRendererSetSrcTrack", Reply::error("source-failed", QStringLiteral("no"), c.details));
        EXPECT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("r2", "pc1")))), "platform error source-failed");
        EXPECT_EQ(sourceText(), c.after);
        EXPECT_FALSE(renderer.sourceChangeActive());
    }
}

TEST_F(QuorvelVideoRendererTest, TextureEventsChangeTheValueAndTellTheFirstFrame) {
    initialize();
    ASSERT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("r1", "pc1")))), "ok");
    int firstFrames = 0;
    renderer.onFirstFrameRendered = [&] { ++firstFrames; };
    valueChanges = 0;
    struct Case {
        EncodableMap event;
        const char* after;
        int changes;
    };
    // The events build on each other: the size from the second case and the rotation from the
    // third remain in the later expectations. The first frame counts as a change although the text
    // stays the same. An unknown event or a rotation sent as text changes nothing and signals
    // nothing.
    const Case cases[] = {
        {EncodableMap{{"event", "didTextureChangeVideoSize"}, {"width", 640}, {"height", 480}},
         "track:remote:pc1:r1 640x480@0 shown", 1},
        {EncodableMap{{"event", "didTextureChangeVideoSize"}, {"width", 320.5}, {"height", 240}},
         "track:remote:pc1:r1 320.5x240@0 shown", 1},
        {EncodableMap{{"event", "didTextureChangeRotation"}, {"rotation", 270}}, "track:remote:pc1:r1 320.5x240@270 shown", 1},
        {EncodableMap{{"event", "didFirstFrameRendered"}}, "track:remote:pc1:r1 320.5x240@270 shown", 1},
        {EncodableMap{{"event", "somethingElse"}}, "track:remote:pc1:r1 320.5x240@270 shown", 0},
        {EncodableMap{{"event", "didTextureChangeRotation"}, {"rotation", "90"}}, "track:remote:pc1:r1 320.5x240@270 shown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.value(EncodableValue("event")).debugString().toStdString());
        valueChanges = 0;
        // True even for the ignored events, so they did reach a listener and the missing change is
        // the renderer's choice.
        EXPECT_TRUE(engine.emitEvent(textureChannel, c.event));
        EXPECT_EQ(sourceText(), c.after);
        EXPECT_EQ(valueChanges, c.changes);
    }
    // Six events were sent and one of them was a first frame, so the callback must not be
    // triggered by size or rotation.
    EXPECT_EQ(firstFrames, 1);
    EXPECT_DOUBLE_EQ(RTCVideoValue(640, 480, 90).aspectRatio(), 0.75);
}

// Dispose does not wait for the held source change: it finishes first, stops listening and
// releases texture 7. The change then still ends "ok" for its caller, because the engine did
// accept it, but its source must not appear on the released renderer.
TEST_F(QuorvelVideoRendererTest, DisposeDuringAChangeLetsItSettleButPublishesNothingAfter) {
    initialize();
    engine.script("videoRendererSetSrcTrack", Reply::held());
    auto changing = start(renderer.bindVideoTrack(videoTrack("r1", "pc1")));
    clock.pump();
    int firstFrames = 0;
    renderer.onFirstFrameRendered = [&] { ++firstFrames; };
    auto disposing = start(renderer.dispose());
    clock.pump();
    EXPECT_EQ(ending(disposing), "ok");
    EXPECT_FALSE(engine.isListened(textureChannel));
    EXPECT_EQ(engine.lastArguments("videoRendererDispose"), EncodableValue(EncodableMap{{"textureId", 7}}));
    // Reset after the dispose, whose own signals are not the subject; from here on a single one
    // would be a mistake.
    valueChanges = 0;
    engine.answerHeld("videoRendererSetSrcTrack", Reply::success());
    clock.pump();
    EXPECT_EQ(ending(changing), "ok");
    EXPECT_EQ(renderer.source().key, "none");
    EXPECT_FALSE(renderer.rendersVideo());
    EXPECT_EQ(valueChanges, 0) << "a released renderer tells nobody";
    EXPECT_EQ(firstFrames, 0);
    EXPECT_FALSE(renderer.textureId());
}

// A refused release leaves the renderer disposed and without a source, yet it keeps id 7, since
// that id is the only means of asking for the release again.
TEST_F(QuorvelVideoRendererTest, AFailedReleaseKeepsTheTextureAndALaterDisposeAsksAgain) {
    initialize();
    ASSERT_EQ(ending(run(renderer.bindVideoTrack(videoTrack("r1", "pc1")))), "ok");
    engine.clearRequests();
    engine.script("videoRendererDispose", Reply::error("busy", QStringLiteral("in use")));
    EXPECT_EQ(ending(run(renderer.dispose())), "failed: Failed to RTCVideoRenderer::dispose: in use");
    EXPECT_TRUE(renderer.disposed());
    EXPECT_EQ(renderer.textureId(), std::optional<int64_t>(7));
    EXPECT_EQ(renderer.source().key, "none");
    // The baseline for the check after the retry: the failed dispose has already been counted, so
    // asking the engine again must leave the number alone.
    EXPECT_EQ(renderer.sourceGeneration(), 1);

    // Two disposes while the retry runs share it.
    engine.script("videoRendererDispose", Reply::held());
    auto retry = start(renderer.dispose());
    auto joined = start(renderer.dispose());
    clock.pump();
    // One refused request plus one shared by both new calls. The count is still two at the end,
    // because a dispose after a successful release has no texture left to name.
    EXPECT_EQ(engine.callCount("videoRendererDispose"), 2u);
    engine.answerHeld("videoRendererDispose", Reply::success());
    clock.pump();
    EXPECT_EQ(ending(retry), "ok");
    EXPECT_EQ(ending(joined), "ok");
    EXPECT_EQ(engine.lastArguments("videoRendererDispose"), EncodableValue(EncodableMap{{"textureId", 7}}));
    EXPECT_FALSE(renderer.textureId());
    EXPECT_EQ(renderer.sourceGeneration(), 1) << "a retry is no second dispose";

    EXPECT_EQ(ending(run(renderer.dispose())), "ok");
    EXPECT_EQ(engine.callCount("videoRendererDispose"), 2u);
}

// Neither dispose has a texture id to send, and repeating the call is no error.
TEST_F(QuorvelVideoRendererTest, ARendererWithoutATextureDisposesWithoutARequest) {
    EXPECT_EQ(ending(run(renderer.dispose())), "ok");
    EXPECT_EQ(ending(run(renderer.dispose())), "ok");
    EXPECT_TRUE(renderer.disposed());
    EXPECT_TRUE(engine.requests().empty());
}

}  // namespace
}  // namespace trivalo::quorvel
