/*
 * Checks HostMedia from both ends at once: a test sends a method call as the app would, then
 * compares the reply with the engine objects that media hands out by id. Ids and control tokens
 * from a getUserMedia reply feed the later calls. The renderer tests also listen on the texture's
 * event channel and read pictures from the shared VideoTextureRegistry, waiting for them because
 * frames arrive on their own time. start() comes before the first call, and media has to go before
 * the things it was built on.
 */
#include "quorvel_engine/host_media.h"
#include "quorvel_engine/synthetic_camera.h"

#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "core/platform/video_texture_registry.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::PlatformException;

const EncodableMap kAudioOnly{{"audio", true}, {"video", false}};
const EncodableMap kCameraOnly{{"audio", false}, {"video", EncodableMap{{"facingMode", "user"}}}};

// The media half of the host over a real engine, reached the way the app reaches it: method calls
// on "Quorvel.Method" through an in-process link, and the texture's event channel.
class HostMediaTest : public ::testing::Test {
protected:
    // The handler looks each call up in methods. When dispatch() returns false, result is still
    // held here, so an unknown method is answered with notImplemented() instead of leaving the
    // caller waiting.
    void start(CameraChoice camera) {
        hostChannel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            if (!methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
        });
        media = std::make_unique<HostMedia>(context, camera);
    }

    // media goes first, while the link and both channels still live, and the turns deliver what
    // its end has posted.
    void TearDown() override {
        media.reset();
        testing::pumpTurns();
    }

    // Waits for the reply. An error reply comes out as a thrown PlatformException, which refusal()
    // relies on.
    EncodableValue call(const QString& method, const EncodableMap& arguments = {}) {
        return testing::waitForTask(app.invokeMethod(method, arguments));
    }

    // The refusal of a call that must fail; a success fails the test.
    PlatformException refusal(const QString& method, const EncodableMap& arguments) {
        try {
            const EncodableValue reply = call(method, arguments);
            ADD_FAILURE() << method.toStdString() << " succeeded: " << reply.debugString().toStdString();
        } catch (const PlatformException& error) {
            return error;
        }
        // Reached only after the failure above was recorded; the placeholder lets the caller go on
        // to its own checks. An exception of another type is not caught and ends the test.
        return PlatformException(QStringLiteral("none"));
    }

    EncodableMap getUserMedia(const EncodableMap& constraints) {
        return call(QStringLiteral("getUserMedia"), {{"constraints", constraints}}).get<EncodableMap>();
    }

    // list is a key of the reply, "audioTracks" or "videoTracks", and must hold at least one
    // track, so ask only for a kind that was requested.
    static EncodableMap firstTrack(const EncodableMap& reply, const char* list) {
        return reply.value(list).get<EncodableList>().at(0).get<EncodableMap>();
    }

    static QString text(const EncodableMap& map, const char* key) { return map.value(key).get<QString>(); }

    // The five keys of a local audio change, as the app sends them.
    static EncodableMap setEnabled(const EncodableMap& track, const QString& operationId, bool enabled) {
        return {{"version", 1},
                {"trackId", text(track, "id")},
                {"token", text(track, "localAudioControlToken")},
                {"operationId", operationId},
                {"enabled", enabled}};
    }

    // The order of these members matters: context is built from core, the link and methods, the
    // channels from the link, and media from context. Members are destroyed in reverse, so media
    // would go first even without TearDown().
    EngineCore core;
    platform::LocalChannelLink link;
    HostMethodTable methods;
    HostContext context{core, link.hostSide(), methods};
    platform::MethodChannel hostChannel{QStringLiteral("Quorvel.Method"), link.hostSide()};
    platform::MethodChannel app{QStringLiteral("Quorvel.Method"), link.appSide()};
    std::unique_ptr<HostMedia> media;
};

TEST_F(HostMediaTest, GetUserMediaAnswersALocalStreamWhoseMicrophoneCarriesAFreshControl) {
    start(CameraChoice::synthetic);
    struct Case {
        const char* name;
        EncodableMap constraints;
        std::size_t audio;
        std::size_t video;
    };
    // The last case gives audio as an empty map and video as a plain true, so both forms of a
    // constraint are covered: a map asks for the device just as true does.
    const Case cases[] = {
        {"microphone", kAudioOnly, 1, 0},
        {"camera", kCameraOnly, 0, 1},
        {"both", {{"audio", EncodableMap{}}, {"video", true}}, 1, 1},
    };
    // Collects one token per microphone. The cases ask for 1, 0 and 1 audio tracks, hence the two
    // tokens expected at the end, which must differ.
    QStringList tokens;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodableMap reply = getUserMedia(c.constraints);
        // Exactly streamId, audioTracks and videoTracks; a list without tracks is still present,
        // only empty.
        ASSERT_EQ(reply.size(), 3u);
        const QString streamId = text(reply, "streamId");
        ASSERT_FALSE(streamId.isEmpty());
        const EncodableList audioTracks = reply.value("audioTracks").get<EncodableList>();
        const EncodableList videoTracks = reply.value("videoTracks").get<EncodableList>();
        ASSERT_EQ(audioTracks.size(), c.audio);
        ASSERT_EQ(videoTracks.size(), c.video);
        // The reply is only a description, so the engine's own stream is fetched by its id and
        // must hold the same number of tracks.
        auto stream = media->localStream(streamId);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->GetAudioTracks().size(), c.audio);
        EXPECT_EQ(stream->GetVideoTracks().size(), c.video);
        // Pairs each list with the kind its tracks must state, so that one loop body checks both.
        for (const auto& [tracks, kind] : {std::pair{&audioTracks, "audio"}, std::pair{&videoTracks, "video"}}) {
            for (const EncodableValue& value : *tracks) {
                const auto& track = value.get<EncodableMap>();
                EXPECT_EQ(text(track, "kind"), QLatin1String(kind));
                EXPECT_EQ(track.value("enabled"), EncodableValue(true));
                EXPECT_TRUE(track.value("settings").is<EncodableMap>());
                EXPECT_TRUE(track.value("label").is<QString>());
                // The directory the connections attach tracks from knows it, with the same map.
                ASSERT_TRUE(media->localTrack(text(track, "id")));
                EXPECT_EQ(media->localTrackMap(text(track, "id")), track);
                if (QLatin1String(kind) == QLatin1String("audio")) {
                    // Five keys are common to both kinds (id, kind, enabled, settings, label); a
                    // microphone adds the control's version and token, which makes seven.
                    EXPECT_EQ(track.size(), 7u);
                    EXPECT_EQ(track.value("localAudioControlVersion"), EncodableValue(1));
                    const QString token = text(track, "localAudioControlToken");
                    EXPECT_EQ(token.size(), 32);
                    tokens << token;
                } else {
                    EXPECT_EQ(track.size(), 5u) << "a camera track carries no control";
                    EXPECT_EQ(track.value("settings").get<EncodableMap>().value("width"), EncodableValue(640));
                }
            }
        }
    }
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_NE(tokens[0], tokens[1]);
    // An unknown id gives an empty map, not an error.
    EXPECT_TRUE(media->localTrackMap(QStringLiteral("no-such-track")).empty());
}

TEST_F(HostMediaTest, NoCameraMeansNotFoundAndStartsNothing) {
    start(CameraChoice::none);
    // The second request also asks for a microphone that does exist: a missing camera refuses the
    // request as a whole instead of answering with audio alone.
    for (const EncodableMap& constraints : {kCameraOnly, EncodableMap{{"audio", true}, {"video", true}}}) {
        const PlatformException error = refusal(QStringLiteral("getUserMedia"), {{"constraints", constraints}});
        EXPECT_EQ(error.message(), QStringLiteral("NotFoundError"));
    }
    // The microphone alone still works, and the device list shows no camera.
    EXPECT_EQ(getUserMedia(kAudioOnly).value("audioTracks").get<EncodableList>().size(), 1u);
    const auto sources = call(QStringLiteral("getSources")).get<EncodableMap>().value("sources").get<EncodableList>();
    for (const EncodableValue& source : sources)
        EXPECT_NE(source.get<EncodableMap>().value("kind"), EncodableValue("videoinput"));
}

TEST_F(HostMediaTest, TheDeviceListNamesTheSyntheticDevicesTheEngineUses) {
    start(CameraChoice::synthetic);
    const auto sources = call(QStringLiteral("getSources")).get<EncodableMap>().value("sources").get<EncodableList>();
    QStringList kinds;
    for (const EncodableValue& value : sources) {
        const auto& source = value.get<EncodableMap>();
        // The exact count, together with the four names below, fails the test if an entry gains or
        // loses a key.
        EXPECT_EQ(source.size(), 4u);
        for (const char* key : {"deviceId", "groupId", "kind", "label"}) EXPECT_TRUE(source.value(key).is<QString>()) << key;
        kinds << source.value("kind").get<QString>();
    }
    // Two counting sinks, so that the call's output can be switched between them.
    EXPECT_EQ(kinds, QStringList({"audioinput", "audiooutput", "audiooutput", "videoinput"}));
}

TEST_F(HostMediaTest, ALocalAudioChangeIsAppliedAndEchoedWithExactlyItsFiveKeys) {
    start(CameraChoice::synthetic);
    const EncodableMap track = firstTrack(getUserMedia(kAudioOnly), "audioTracks");
    // Fetched once, before the changes, so the checks show that the same engine track is switched
    // and not replaced.
    auto engineTrack = media->localTrack(text(track, "id"));
    // A new track is enabled, so false, true, false makes each step a real change; a call that did
    // nothing would be noticed at once.
    for (const auto& [operationId, enabled] : {std::pair{"1", false}, std::pair{"2", true}, std::pair{"3", false}}) {
        const EncodableMap request = setEnabled(track, QString::fromLatin1(operationId), enabled);
        // The reply is compared with the request as a whole: a missing key, an added one or a
        // changed value type fails.
        EXPECT_EQ(call(QStringLiteral("localAudioTrackSetEnabled"), request), EncodableValue(request));
        EXPECT_EQ(engineTrack->enabled(), enabled);
        EXPECT_EQ(media->localTrackMap(text(track, "id")).value("enabled"), EncodableValue(enabled));
    }
}

TEST_F(HostMediaTest, ALocalAudioChangeThatDoesNotNameTheControlExactlyIsRefusedAndChangesNothing) {
    start(CameraChoice::synthetic);
    const EncodableMap reply = getUserMedia({{"audio", true}, {"video", true}});
    const EncodableMap audio = firstTrack(reply, "audioTracks");
    const QString cameraId = text(firstTrack(reply, "videoTracks"), "id");
    // A request to switch the microphone off that is never sent as it stands. Each case below
    // changes or removes a single key of it, so the refusal can be put down to that key, and a
    // track found disabled would mean that the request got through.
    const EncodableMap good = setEnabled(audio, QStringLiteral("1"), false);
    const auto with = [&](const char* key, EncodableValue value) {
        EncodableMap request = good;
        request.insert(key, std::move(value));
        return request;
    };
    const auto without = [&](const char* key) {
        EncodableMap request = good;
        request.remove(key);
        return request;
    };
    // Near misses rather than nonsense: the first wrong token has the length of a real one, the
    // version as text and enabled as a number would pass if types were converted loosely, and the
    // camera track exists but has no control.
    const struct {
        const char* name;
        EncodableMap request;
    } cases[] = {
        {"another token", with("token", QString(32, QLatin1Char('0')))},
        {"an empty token", with("token", "")},
        {"no token", without("token")},
        {"version 2", with("version", 2)},
        {"version as text", with("version", "1")},
        {"an unknown track", with("trackId", "no-such-track")},
        {"the camera track", with("trackId", cameraId)},
        {"no operation id", without("operationId")},
        {"enabled as a number", with("enabled", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlatformException error = refusal(QStringLiteral("localAudioTrackSetEnabled"), c.request);
        EXPECT_EQ(error.code(), QStringLiteral("localAudioTrackSetEnabledFailed"));
        // The token never comes back in a refusal.
        EXPECT_FALSE(error.message().value_or(QString()).contains(text(audio, "localAudioControlToken")));
        // Checked after each case, so a change that was applied before the refusal shows up under
        // the name of its case.
        EXPECT_TRUE(media->localTrack(text(audio, "id"))->enabled());
    }
}

TEST_F(HostMediaTest, TrackDisposeNeedsTheControlOfAControlledMicrophone) {
    start(CameraChoice::synthetic);
    const EncodableMap reply = getUserMedia({{"audio", true}, {"video", true}});
    const QString streamId = text(reply, "streamId");
    const EncodableMap audio = firstTrack(reply, "audioTracks");
    const QString audioId = text(audio, "id");
    const QString token = text(audio, "localAudioControlToken");
    const QString cameraId = text(firstTrack(reply, "videoTracks"), "id");

    // The control keys count as a set: each of the version and the token has to be right. The last
    // case uses the microphone's valid token on the camera, which is refused because a camera
    // track has no control to name.
    const struct {
        const char* name;
        EncodableMap request;
    } refused[] = {
        {"no control keys", {{"trackId", audioId}}},
        {"another token", {{"trackId", audioId}, {"localAudioControlVersion", 1}, {"localAudioControlToken", "x"}}},
        {"version 2", {{"trackId", audioId}, {"localAudioControlVersion", 2}, {"localAudioControlToken", token}}},
        {"a token but no version", {{"trackId", audioId}, {"localAudioControlToken", token}}},
        {"control keys on the camera", {{"trackId", cameraId}, {"localAudioControlVersion", 1}, {"localAudioControlToken", token}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // The returned exception is not needed; refusal() itself fails the test if the call
        // succeeds.
        refusal(QStringLiteral("trackDispose"), c.request);
    }
    // Both tracks must have survived the five refusals before the proper calls below remove them.
    ASSERT_TRUE(media->localTrack(audioId));
    ASSERT_TRUE(media->localTrack(cameraId));

    const EncodableMap stopMicrophone{{"trackId", audioId}, {"localAudioControlVersion", 1}, {"localAudioControlToken", token}};
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), stopMicrophone).isNull());
    // The camera is stopped by its id alone, the counterpart to the refused request that added
    // control keys.
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", cameraId}}).isNull());
    EXPECT_FALSE(media->localTrack(audioId));
    EXPECT_FALSE(media->localTrack(cameraId));
    // The stream outlives its stopped tracks, without them.
    auto stream = media->localStream(streamId);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->GetAudioTracks().empty());
    EXPECT_TRUE(stream->GetVideoTracks().empty());
    // A track that is gone (a second stop, or a remote track) needs nothing more.
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), stopMicrophone).isNull());
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", "remote-track"}}).isNull());
    // Nor does a change of a stopped microphone get through.
    refusal(QStringLiteral("localAudioTrackSetEnabled"), setEnabled(audio, QStringLiteral("1"), false));
}

TEST_F(HostMediaTest, StreamsLoseTracksOnRequestAndDisposeWithoutStoppingThem) {
    start(CameraChoice::synthetic);
    const EncodableMap reply = getUserMedia({{"audio", true}, {"video", true}});
    const QString streamId = text(reply, "streamId");
    const QString audioId = text(firstTrack(reply, "audioTracks"), "id");
    EXPECT_TRUE(call(QStringLiteral("mediaStreamRemoveTrack"), {{"streamId", streamId}, {"trackId", audioId}}).isNull());
    EXPECT_TRUE(media->localStream(streamId)->GetAudioTracks().empty());
    EXPECT_EQ(media->localStream(streamId)->GetVideoTracks().size(), 1u);
    // Removing the track a second time is refused, unlike a second trackDispose, which is answered
    // as done.
    refusal(QStringLiteral("mediaStreamRemoveTrack"), {{"streamId", streamId}, {"trackId", audioId}});
    refusal(QStringLiteral("mediaStreamRemoveTrack"), {{"streamId", "no-such-stream"}, {"trackId", audioId}});

    EXPECT_TRUE(call(QStringLiteral("streamDispose"), {{"streamId", streamId}}).isNull());
    EXPECT_FALSE(media->localStream(streamId));
    // The microphone was taken out of its stream and the stream itself is gone, yet the track is
    // still known by its id: only trackDispose ends it.
    EXPECT_TRUE(media->localTrack(audioId)) << "the app stops tracks on their own";
}

TEST_F(HostMediaTest, TheDesktopHasNoCameraToSwitchToAndNoSpeakerphone) {
    start(CameraChoice::synthetic);
    const QString cameraId = text(firstTrack(getUserMedia(kCameraOnly), "videoTracks"), "id");
    // Not being able to switch is an ordinary answer of false, while the speakerphone request
    // below is an error; the app has to handle the two differently.
    EXPECT_EQ(call(QStringLiteral("mediaStreamTrackSwitchCamera"), {{"trackId", cameraId}}), EncodableValue(false));
    refusal(QStringLiteral("enableSpeakerphone"), {{"enable", true}});
}

// What the app hears on a texture's event channel, in order.
struct TextureEvents {
    // names and events grow together, so names[i] is the name of events[i].
    QStringList names;
    QList<EncodableMap> events;
    bool ended = false;
    // Its callbacks capture this, so the object must stay where it is, and alive, for as long as
    // events can arrive.
    platform::EventSubscription subscription;

    // The channel's name is the prefix followed directly by the id, so texture 7 is heard on
    // "Quorvel/Texture7". The channel object ends with this function; the subscription is what is
    // kept. No error handler is given.
    void listen(platform::BinaryMessenger& appSide, int64_t textureId) {
        const platform::EventChannel channel(QStringLiteral("Quorvel/Texture") + QString::number(textureId), appSide);
        subscription = channel.listen(
            [this](const EncodableValue& value) {
                const auto& event = value.get<EncodableMap>();
                names << event.value("event").get<QString>();
                events << event;
            },
            {}, [this] { ended = true; });
    }
    int count(const char* name) const { return int(names.count(QString::fromLatin1(name))); }
};

TEST_F(HostMediaTest, TheSyntheticCameraReachesARendererTextureWithItsSizeBeforeItsFirstFrame) {
    start(CameraChoice::synthetic);
    const EncodableMap reply = getUserMedia(kCameraOnly);
    const QString streamId = text(reply, "streamId");
    const QString cameraId = text(firstTrack(reply, "videoTracks"), "id");
    const int64_t textureId = call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    // Taken while the texture exists; the pictures are read through this handle from here on.
    auto frames = platform::VideoTextureRegistry::instance().frames(textureId);
    ASSERT_TRUE(frames);
    EXPECT_EQ(media->textureCount(), 1u);
    TextureEvents events;
    events.listen(link.appSide(), textureId);
    // Lets the listen reach the host before a source is set, so the first events find their
    // listener.
    testing::pumpTurns();

    EXPECT_TRUE(call(QStringLiteral("videoRendererSetSrcObject"),
                     {{"textureId", textureId}, {"streamId", streamId}, {"ownerTag", "local"}, {"trackId", cameraId}})
                    .isNull());
    ASSERT_TRUE(testing::waitUntil([&] { return events.count("didFirstFrameRendered") == 1; }, 20s));
    const QStringList firstFrame{"didTextureChangeVideoSize", "didTextureChangeRotation", "didFirstFrameRendered"};
    // The whole list is compared, so order and count both matter: the app learns size and rotation
    // before it is told that there is a picture to show.
    EXPECT_EQ(events.names, firstFrame);
    EXPECT_EQ(events.events[0].value("width"), EncodableValue(640));
    EXPECT_EQ(events.events[0].value("height"), EncodableValue(480));
    EXPECT_EQ(events.events[1].value("rotation"), EncodableValue(0));

    // The picture moves: later frames differ from the first, and none repeats the events.
    const QImage first = frames->latestFrame();
    ASSERT_EQ(first.size(), QSize(640, 480));
    ASSERT_TRUE(testing::waitUntil([&] { return frames->latestFrame() != first; }, 20s));
    // Frames have gone on arriving by now; the turns deliver any event they might have caused
    // before the list is checked to be still three long.
    testing::pumpTurns();
    EXPECT_EQ(events.names, firstFrame);

    // Binding the same track by its identity is a new source for the app: it hears of it afresh.
    EXPECT_TRUE(call(QStringLiteral("videoRendererSetSrcTrack"),
                     {{"textureId", textureId}, {"trackId", cameraId}, {"sourceDomain", "local"}, {"ownerTag", "local"}})
                    .isNull());
    ASSERT_TRUE(testing::waitUntil([&] { return events.count("didFirstFrameRendered") == 2; }, 20s));
    // The size and rotation are the same as before and are reported all the same: three events for
    // each source, six in all.
    EXPECT_EQ(events.names, firstFrame + firstFrame);

    // Cleared, the texture is empty; disposed, it is gone from the registry and its channel ends.
    EXPECT_TRUE(call(QStringLiteral("videoRendererSetSrcObject"), {{"textureId", textureId}, {"streamId", ""}, {"ownerTag", ""}})
                    .isNull());
    EXPECT_TRUE(frames->latestFrame().isNull());
    EXPECT_TRUE(call(QStringLiteral("videoRendererDispose"), {{"textureId", textureId}}).isNull());
    // Asks the registry again instead of using frames, which was fetched before the dispose and
    // says nothing about the registry's entry.
    EXPECT_FALSE(platform::VideoTextureRegistry::instance().frames(textureId));
    EXPECT_EQ(media->textureCount(), 0u);
    ASSERT_TRUE(testing::pumpUntil([&] { return events.ended; }));
    // A texture can be disposed only once; the second request is an error.
    refusal(QStringLiteral("videoRendererDispose"), {{"textureId", textureId}});
}

TEST_F(HostMediaTest, AFailedSourceChangeKeepsTheOldSourceUnlessItWasAlreadyGone) {
    start(CameraChoice::synthetic);
    const EncodableMap reply = getUserMedia({{"audio", true}, {"video", true}});
    const QString cameraId = text(firstTrack(reply, "videoTracks"), "id");
    const QString audioId = text(firstTrack(reply, "audioTracks"), "id");
    const int64_t textureId = call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    const auto bind = [&](const QString& trackId, const char* domain, const char* ownerTag) {
        return EncodableMap{{"textureId", textureId}, {"trackId", trackId}, {"sourceDomain", domain}, {"ownerTag", ownerTag}};
    };
    // This gives the texture a working source, which the failing requests below must leave in
    // place.
    ASSERT_TRUE(call(QStringLiteral("videoRendererSetSrcTrack"), bind(cameraId, "local", "local")).isNull());

    // Each request is wrong in one respect: the id, the kind of the track, the domain or owner
    // claimed for it, the stream, or the texture. The domain and the owner have to fit each other
    // as well as the track, so a local track under "pc-1" is refused too.
    const struct {
        const char* name;
        QString method;
        EncodableMap request;
    } unknown[] = {
        {"an unknown track", QStringLiteral("videoRendererSetSrcTrack"), bind(QStringLiteral("nope"), "local", "local")},
        {"the microphone", QStringLiteral("videoRendererSetSrcTrack"), bind(audioId, "local", "local")},
        {"a local track named as remote", QStringLiteral("videoRendererSetSrcTrack"), bind(cameraId, "remote", "pc-1")},
        {"a local track owned by a connection", QStringLiteral("videoRendererSetSrcTrack"), bind(cameraId, "local", "pc-1")},
        {"an unknown stream", QStringLiteral("videoRendererSetSrcObject"),
         {{"textureId", textureId}, {"streamId", "nope"}, {"ownerTag", "local"}}},
        {"an unknown texture", QStringLiteral("videoRendererSetSrcTrack"),
         {{"textureId", textureId + 1000}, {"trackId", cameraId}, {"sourceDomain", "local"}, {"ownerTag", "local"}}},
    };
    for (const auto& c : unknown) {
        SCOPED_TRACE(c.name);
        // Null details tell the app that its renderer still shows what it showed before the failed
        // call.
        EXPECT_TRUE(refusal(c.method, c.request).details().isNull()) << "the camera is still shown";
    }

    // The camera goes away under the renderer: the next failure tells the app it shows nothing,
    // once.
    ASSERT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", cameraId}}).isNull());
    // The same request is sent twice: the first refusal carries sourceCleared, since the bound
    // camera is gone, and the second carries nothing, because that loss has already been reported.
    EXPECT_EQ(refusal(QStringLiteral("videoRendererSetSrcTrack"), bind(cameraId, "local", "local")).details(),
              EncodableValue(EncodableMap{{"sourceCleared", true}}));
    EXPECT_TRUE(refusal(QStringLiteral("videoRendererSetSrcTrack"), bind(cameraId, "local", "local")).details().isNull());
}

// Remote media as the connection half would hold it: one stream with one video track, of
// connection "pc-1". The track is fed by a synthetic camera, which is all a decoder is to a renderer.
class OneRemoteStream : public RemoteMediaDirectory {
public:
    // The names given to the factory become the ids of the track and the stream, and the two
    // lookups below compare against them, so they have to be changed together.
    explicit OneRemoteStream(EngineCore& core)
        : _source(rtc::make_ref_counted<LocalVideoSource>()),
          _camera(_source),
          _track(core.factory->CreateVideoTrack("remote-video", _source.get())),
          _stream(core.factory->CreateLocalMediaStream("remote-stream")) {
        _stream->AddTrack(_track);
    }

    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> remoteTrack(const QString& peerConnectionId,
                                                                    const QString& trackId) const override {
        // Both the connection and the id must match; for any other pair the result is null, which
        // is how the host learns that it has no such source.
        return peerConnectionId == QLatin1String("pc-1") && trackId == QLatin1String("remote-video") ? _track : nullptr;
    }
    rtc::scoped_refptr<webrtc::MediaStreamInterface> remoteStream(const QString& peerConnectionId,
                                                                  const QString& streamId) const override {
        return peerConnectionId == QLatin1String("pc-1") && streamId == QLatin1String("remote-stream") ? _stream : nullptr;
    }

private:
    // Initialized in this order: _camera and _track both take _source, so it has to stay declared
    // ahead of them. In reverse, the camera is destroyed before the source it feeds.
    rtc::scoped_refptr<LocalVideoSource> _source;
    SyntheticCamera _camera;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> _track;
    rtc::scoped_refptr<webrtc::MediaStreamInterface> _stream;
};

TEST_F(HostMediaTest, RemoteTracksAndStreamsAreDrawnByTheirConnectionsIdentity) {
    OneRemoteStream remote(core);
    // Set before start(), so the directory is in place when HostMedia is built from context.
    context.remoteMedia = &remote;
    // Without a local camera, a picture on the texture can only come from the remote track.
    start(CameraChoice::none);
    const int64_t textureId = call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    TextureEvents events;
    events.listen(link.appSide(), textureId);
    testing::pumpTurns();

    const auto track = [&](const char* trackId, const char* domain, const char* ownerTag) {
        return EncodableMap{{"textureId", textureId}, {"trackId", trackId}, {"sourceDomain", domain}, {"ownerTag", ownerTag}};
    };
    // The stream request names its track too, so it points at the same video as the track request,
    // by another way.
    const auto stream = [&](const char* streamId, const char* ownerTag) {
        return EncodableMap{{"textureId", textureId}, {"streamId", streamId}, {"ownerTag", ownerTag}, {"trackId", "remote-video"}};
    };
    // Another connection's, or the same ids claimed as local, are not this source.
    refusal(QStringLiteral("videoRendererSetSrcTrack"), track("remote-video", "remote", "pc-2"));
    refusal(QStringLiteral("videoRendererSetSrcTrack"), track("remote-video", "remote", "local"));
    refusal(QStringLiteral("videoRendererSetSrcTrack"), track("remote-video", "local", "local"));
    refusal(QStringLiteral("videoRendererSetSrcObject"), stream("remote-stream", "local"));

    ASSERT_TRUE(call(QStringLiteral("videoRendererSetSrcTrack"), track("remote-video", "remote", "pc-1")).isNull());
    ASSERT_TRUE(testing::waitUntil([&] { return events.count("didFirstFrameRendered") == 1; }, 20s));
    ASSERT_TRUE(call(QStringLiteral("videoRendererSetSrcObject"), stream("remote-stream", "pc-1")).isNull());
    // The count goes from 1 to 2 although the track behind the stream is the one already shown:
    // setting it by stream counts as a new source.
    ASSERT_TRUE(testing::waitUntil([&] { return events.count("didFirstFrameRendered") == 2; }, 20s));
    EXPECT_EQ(platform::VideoTextureRegistry::instance().frames(textureId)->latestFrame().size(), QSize(640, 480));
    // remote is a local of this test and is destroyed before TearDown() runs, so media has to go
    // here, while the directory it draws from still exists. Only then is the pointer in context
    // cleared.
    media.reset();
    context.remoteMedia = nullptr;
}

TEST_F(HostMediaTest, TheEndOfTheHostFreesEveryTextureAndEndsItsEvents) {
    start(CameraChoice::synthetic);
    const EncodableMap reply = getUserMedia({{"audio", true}, {"video", true}});
    const QString streamId = text(reply, "streamId");
    QList<int64_t> textures;
    TextureEvents events;
    // Two textures, of which only the first gets a source and a listener, so the end of the host
    // is checked for a texture in use and for an idle one.
    for (int i = 0; i < 2; ++i)
        textures << call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    events.listen(link.appSide(), textures[0]);
    testing::pumpTurns();
    ASSERT_TRUE(call(QStringLiteral("videoRendererSetSrcObject"),
                     {{"textureId", textures[0]}, {"streamId", streamId}, {"ownerTag", "local"}, {"trackId", "0"}})
                    .isNull());
    ASSERT_TRUE(testing::waitUntil([&] { return events.count("didFirstFrameRendered") == 1; }, 20s));
    // Held here so that the track can still be asked for its state once media is gone.
    auto camera = media->localTrack(text(firstTrack(reply, "videoTracks"), "id"));

    // Nothing was stopped or disposed beforehand: the destructor alone has to free the textures,
    // stop the tracks and end the event channel.
    media.reset();
    for (const int64_t textureId : textures) EXPECT_FALSE(platform::VideoTextureRegistry::instance().frames(textureId));
    EXPECT_FALSE(camera->enabled()) << "local tracks are stopped";
    // The end travels over the link like an event, so it needs further turns to arrive.
    ASSERT_TRUE(testing::pumpUntil([&] { return events.ended; }));
    // Calls after the end are answered, not left waiting.
    EXPECT_THROW(call(QStringLiteral("createVideoRenderer")), PlatformException);
}

}  // namespace
}  // namespace trivalo::quorvel_engine
