/*
 * Checks the desktop half through raw channel messages: listing sources with thumbnails, starting
 * captures, drawing them into a renderer texture and ending them. A capture request carries a
 * token that the reply echoes and that the ended event repeats, which is how the app tells its
 * captures apart. The desktop half hands its tracks to the media half, which serves the renderer
 * and trackDispose calls, so media is built first and released last. The same fixture is then
 * reused over a real X11 session, where a window made by the test takes the place of the synthetic
 * one.
 */
#include "quorvel_engine/host_desktop_capture.h"
#include "quorvel_engine/host_event_stream.h"
#include "quorvel_engine/host_media.h"

#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "core/platform/video_texture_registry.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <chrono>
#include <memory>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::PlatformException;

// The token captures carry unless a test passes another lifecycle. Where two captures run at once
// the second has its own, so that an event can be matched to one of them.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

// A null lifecycle leaves the key out altogether, which is a different request from one with an
// empty token. Both forms are used in the refusal cases.
EncodableMap captureOf(const QString& sourceId, EncodableValue lifecycle = EncodableMap{{"version", 1}, {"token", kToken}}) {
    EncodableMap constraints{{"audio", false},
                             {"video", EncodableMap{{"deviceId", EncodableMap{{"exact", sourceId}}},
                                                    {"mandatory", EncodableMap{{"frameRate", 15.0}}}}}};
    if (!lifecycle.isNull()) constraints.insert("displayCaptureLifecycle", std::move(lifecycle));
    return EncodableMap{{"constraints", constraints}};
}

// The desktop half beside the media half over a real engine, reached as the app reaches them: method
// calls on "Quorvel.Method" through an in-process link, and the general and texture event channels.
class HostDesktopCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostChannel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            if (!methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
        });
        media = std::make_unique<HostMedia>(context, CameraChoice::none);
        // The desktop half is given the media half by reference, so media has to exist first, and
        // TearDown resets desktop before it.
        desktop = std::make_unique<HostDesktopCapture>(context, *media, DesktopChoice::synthetic);
        general = platform::EventChannel(QStringLiteral("Quorvel.Event"), link.appSide())
                      .listen([this](const EncodableValue& event) { generalEvents << event.get<EncodableMap>(); });
        // Lets the subscription settle before a test begins, so that events sent early in its body
        // are not lost.
        testing::pumpTurns();
    }

    void TearDown() override {
        desktop.reset();
        media.reset();
        testing::pumpTurns();
    }

    EncodableValue call(const QString& method, const EncodableMap& arguments = {}) {
        return testing::waitForTask(app.invokeMethod(method, arguments));
    }

    // Makes a call that is expected to fail and hands back its error for closer checks. If the
    // call succeeds, the test is marked as failed with the reply in its message.
    PlatformException refusal(const QString& method, const EncodableMap& arguments) {
        try {
            const EncodableValue reply = call(method, arguments);
            ADD_FAILURE() << method.toStdString() << " succeeded: " << reply.debugString().toStdString();
        } catch (const PlatformException& error) {
            return error;
        }
        // Reached after an unexpected success. The placeholder gives the caller something to
        // compare, so the test goes on to its other checks instead of stopping here.
        return PlatformException(QStringLiteral("none"));
    }

    // Takes the types as an encodable list, just as the channel does, and unwraps the reply. An
    // error reply is thrown from call before any unwrapping.
    EncodableList sources(EncodableList types) {
        return call(QStringLiteral("getDesktopSources"), {{"types", std::move(types)}})
            .get<EncodableMap>()
            .value("sources")
            .get<EncodableList>();
    }

    // The core, the link and the table come first because the stream, the context and the channels
    // below are built from them. The reverse order of destruction keeps them alive for their
    // users.
    EngineCore core;
    platform::LocalChannelLink link;
    HostMethodTable methods;
    HostEventStream generalStream{link.hostSide(), QStringLiteral("Quorvel.Event")};
    HostContext context{core, link.hostSide(), methods, nullptr, nullptr, &generalStream};
    platform::MethodChannel hostChannel{QStringLiteral("Quorvel.Method"), link.hostSide()};
    platform::MethodChannel app{QStringLiteral("Quorvel.Method"), link.appSide()};
    std::unique_ptr<HostMedia> media;
    std::unique_ptr<HostDesktopCapture> desktop;
    platform::EventSubscription general;
    // Whole maps are kept, not just names, because the tests also compare the ids and tokens
    // inside.
    QList<EncodableMap> generalEvents;
};

TEST_F(HostDesktopCaptureTest, TheSyntheticDesktopListsAScreenAndAWindowWithThumbnailsOfTheirSize) {
    const EncodableList both = sources({"screen", "window"});
    // Fatal on purpose: the loop below indexes both entries.
    ASSERT_EQ(both.size(), 2u);
    // The order is part of the expectation: the screen comes before the window. The screen's
    // thumbnail keeps the shape of its 1280 x 720 picture: 1280 / 4 = 320 and 720 / 4 = 180.
    const struct {
        QString id;
        const char* type;
        QSize thumbnail;
    } expected[] = {{HostDesktopCapture::syntheticScreenId, "screen", QSize(320, 180)},
                    {HostDesktopCapture::syntheticWindowId, "window", QSize(240, 180)}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const EncodableMap& source = both[i].get<EncodableMap>();
        EXPECT_EQ(source.value("id"), EncodableValue(expected[i].id));
        EXPECT_EQ(source.value("type"), EncodableValue(expected[i].type));
        EXPECT_TRUE(source.value("name").is<QString>());
        const EncodableMap size = source.value("thumbnailSize").get<EncodableMap>();
        EXPECT_EQ(size.value("width"), EncodableValue(expected[i].thumbnail.width()));
        EXPECT_EQ(size.value("height"), EncodableValue(expected[i].thumbnail.height()));
        // The thumbnail is a picture of exactly the size it claims.
        const QImage thumbnail = QImage::fromData(source.value("thumbnail").get<QByteArray>(), "PNG");
        EXPECT_EQ(thumbnail.size(), expected[i].thumbnail);
    }

    EXPECT_EQ(sources({"window"}).size(), 1u);
    // An empty list of types is a valid request that matches nothing. Leaving the list out, or
    // putting a number in it, is an error, as the last two checks show.
    EXPECT_EQ(sources({}).size(), 0u);
    const EncodableList small = call(QStringLiteral("getDesktopSources"),
                                     {{"types", EncodableList{"screen"}}, {"thumbnailSize", EncodableMap{{"width", 64}, {"height", 64}}}})
                                    .get<EncodableMap>()
                                    .value("sources")
                                    .get<EncodableList>();
    ASSERT_EQ(small.size(), 1u);
    // The requested size is a box to fit into, not the size of the result. For the 1280 x 720
    // screen a width of 64 gives a height of 64 * 720 / 1280 = 36.
    EXPECT_EQ(small[0].get<EncodableMap>().value("thumbnailSize"), EncodableValue(EncodableMap{{"width", 64}, {"height", 36}}));

    EXPECT_EQ(refusal(QStringLiteral("getDesktopSources"), {}).code(), "getDesktopSourcesFailed");
    EXPECT_EQ(refusal(QStringLiteral("getDesktopSources"), {{"types", EncodableList{1}}}).code(), "getDesktopSourcesFailed");
}

TEST_F(HostDesktopCaptureTest, ACaptureEchoesItsTokenAndItsFramesReachARendererTexture) {
    const EncodableMap reply = call(QStringLiteral("getDisplayMedia"), captureOf(HostDesktopCapture::syntheticScreenId)).get<EncodableMap>();
    // The echo has to be complete, version included, since the ended event later carries the same
    // two values.
    EXPECT_EQ(reply.value("displayCaptureLifecycle"), EncodableValue(EncodableMap{{"version", 1}, {"token", kToken}}));
    EXPECT_EQ(reply.value("audioTracks"), EncodableValue(EncodableList{}));
    const EncodableList videoTracks = reply.value("videoTracks").get<EncodableList>();
    ASSERT_EQ(videoTracks.size(), 1u);
    const EncodableMap track = videoTracks[0].get<EncodableMap>();
    const QString trackId = track.value("id").get<QString>();
    EXPECT_EQ(track.value("kind"), EncodableValue("video"));
    EXPECT_FALSE(track.contains("localAudioControlToken"));
    EXPECT_EQ(track.value("settings").get<EncodableMap>().value("displaySurface"), EncodableValue("monitor"));
    // A local track like a camera's: the connections can send it.
    EXPECT_TRUE(media->localTrack(trackId));
    EXPECT_TRUE(media->localStream(reply.value("streamId").get<QString>()));
    EXPECT_EQ(desktop->activeCaptureCount(), 1u);

    const int64_t textureId = call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    // The frame holder is fetched before a track is attached, so the wait below sees the texture
    // go from empty to its first picture.
    auto frames = platform::VideoTextureRegistry::instance().frames(textureId);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(call(QStringLiteral("videoRendererSetSrcTrack"),
                     {{"textureId", textureId}, {"trackId", trackId}, {"sourceDomain", "local"}, {"ownerTag", "local"}})
                    .isNull());
    ASSERT_TRUE(testing::waitUntil([&] { return !frames->latestFrame().isNull(); }, 20s));
    const QImage first = frames->latestFrame();
    EXPECT_EQ(first.size(), QSize(1280, 720));
    // A second picture that differs from the first shows that frames keep coming. This relies on
    // the synthetic screen changing its content over time; a still image would run into the
    // timeout.
    ASSERT_TRUE(testing::waitUntil([&] { return frames->latestFrame() != first; }, 20s));

    // Stopped by the app, the capture ends without telling it: the app already knows.
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", trackId}}).isNull());
    EXPECT_EQ(desktop->activeCaptureCount(), 0u);
    EXPECT_FALSE(media->localTrack(trackId));
    // The renderer is still open here. Disposing of the track alone has to clear its texture, or
    // the last picture of the shared screen would stay visible.
    EXPECT_TRUE(frames->latestFrame().isNull());
    // An ended event sent by mistake could still be on its way, so it gets a turn before the list
    // is checked.
    testing::pumpTurns();
    EXPECT_TRUE(generalEvents.isEmpty());
    EXPECT_TRUE(call(QStringLiteral("videoRendererDispose"), {{"textureId", textureId}}).isNull());
}

TEST_F(HostDesktopCaptureTest, AClosedWindowLeavesTheListAndEndsItsCaptureUnderItsOwnToken) {
    // Differs from kToken, so that an event which names the wrong capture can't pass the
    // comparison below.
    const QString otherToken = QStringLiteral("ffffffffffffffffffffffffffffffff");
    const EncodableMap window = call(QStringLiteral("getDisplayMedia"), captureOf(HostDesktopCapture::syntheticWindowId)).get<EncodableMap>();
    const EncodableMap screen =
        call(QStringLiteral("getDisplayMedia"),
             captureOf(HostDesktopCapture::syntheticScreenId, EncodableMap{{"version", 1}, {"token", otherToken}}))
            .get<EncodableMap>();
    EXPECT_EQ(window.value("videoTracks").get<EncodableList>()[0].get<EncodableMap>().value("settings").get<EncodableMap>().value(
                  "displaySurface"),
              EncodableValue("window"));

    desktop->closeSyntheticWindow();
    // Two events are due: the source leaves the list, then the window's capture ends. Pumping and
    // counting again afterwards catches a late third one, such as an end reported for the screen's
    // capture as well.
    ASSERT_TRUE(testing::waitUntil([&] { return generalEvents.size() == 2; }, 20s));
    testing::pumpTurns();
    ASSERT_EQ(generalEvents.size(), 2);
    EXPECT_EQ(generalEvents[0], (EncodableMap{{"event", "desktopSourceRemoved"}, {"id", HostDesktopCapture::syntheticWindowId}}));
    EXPECT_EQ(generalEvents[1], (EncodableMap{{"event", "onDisplayCaptureEnded"}, {"version", 1}, {"token", kToken}}));

    EXPECT_EQ(sources({"screen", "window"}).size(), 1u);
    // The id was valid a moment ago. Once the window is closed it is treated like an id that never
    // existed.
    EXPECT_EQ(refusal(QStringLiteral("getDisplayMedia"), captureOf(HostDesktopCapture::syntheticWindowId)).message(),
              QStringLiteral("NotFoundError"));
    // The ended track stays until the app stops it; the screen's capture goes on.
    const QString windowTrack = window.value("videoTracks").get<EncodableList>()[0].get<EncodableMap>().value("id").get<QString>();
    EXPECT_TRUE(media->localTrack(windowTrack));
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", windowTrack}}).isNull());
    // The one left is the screen's capture, started under the other token. Neither closing the
    // window nor disposing of its track may touch it.
    EXPECT_EQ(desktop->activeCaptureCount(), 1u);
    (void)screen;
}

TEST_F(HostDesktopCaptureTest, CapturesThatCannotBeCorrelatedOrServedAreRefused) {
    // A null message means that the text is left open and the code alone is compared. Where a
    // source can't be found, the text is fixed, because the app gets to see it.
    const struct {
        const char* name;
        EncodableMap arguments;
        const char* message;
    } cases[] = {
        {"no lifecycle", captureOf(HostDesktopCapture::syntheticScreenId, EncodableValue()), nullptr},
        {"version 2", captureOf(HostDesktopCapture::syntheticScreenId, EncodableMap{{"version", 2}, {"token", kToken}}), nullptr},
        {"empty token", captureOf(HostDesktopCapture::syntheticScreenId, EncodableMap{{"version", 1}, {"token", ""}}), nullptr},
        {"unknown source", captureOf(QStringLiteral("window:42")), "NotFoundError"},
        {"no source", captureOf(QString()), "NotFoundError"},
        {"no constraints", EncodableMap{}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlatformException error = refusal(QStringLiteral("getDisplayMedia"), c.arguments);
        EXPECT_EQ(error.code(), QStringLiteral("getDisplayMediaFailed"));
        if (c.message) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
        // A token never comes back in a refusal.
        EXPECT_FALSE(error.message().value_or(QString()).contains(kToken));
    }
    // Starts from a request that is valid in every other way, so the refusal can come from nothing
    // but the audio flag. The constraints are copied out, changed and put back, since changing the
    // copy alone would leave the request as it was.
    EncodableMap withAudio = captureOf(HostDesktopCapture::syntheticScreenId);
    EncodableMap constraints = withAudio.value("constraints").get<EncodableMap>();
    constraints.insert("audio", true);
    withAudio.insert("constraints", constraints);
    EXPECT_EQ(refusal(QStringLiteral("getDisplayMedia"), withAudio).message(), QStringLiteral("NotSupportedError"));
    // Six requests from the table and the one with audio were refused; a capture opened before its
    // request was turned down would still be counted here.
    EXPECT_EQ(desktop->activeCaptureCount(), 0u);
}

}  // namespace
}  // namespace trivalo::quorvel_engine

namespace trivalo::quorvel_engine {
namespace {

// The X11 session through the engine's own capture module. CI runs without a display, so this runs
// only where one is set (for example under Xvfb).
class HostSystemDesktopTest : public HostDesktopCaptureTest {
protected:
    // Skipping leaves this method before the base class has built anything. GoogleTest still runs
    // TearDown, which then resets two null pointers, and that does nothing.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
        HostDesktopCaptureTest::SetUp();
        // The base class has just built a synthetic half on the same method table. It is released
        // first, because a plain assignment would construct the new half while the old one still
        // exists, and the old one's destructor would run last.
        desktop.reset();
        desktop = std::make_unique<HostDesktopCapture>(context, *media, DesktopChoice::system);
    }
};

TEST_F(HostSystemDesktopTest, TheSessionsScreenIsListedAndCapturedIntoATexture) {
    const EncodableList screens = sources({"screen"});
    ASSERT_FALSE(screens.empty());
    const EncodableMap screen = screens[0].get<EncodableMap>();
    const QString id = screen.value("id").get<QString>();
    // The part after the colon depends on the session, so the prefix is all that can be expected.
    EXPECT_TRUE(id.startsWith(QLatin1String("screen:"))) << id.toStdString();
    EXPECT_FALSE(QImage::fromData(screen.value("thumbnail").get<QByteArray>(), "PNG").isNull());

    const EncodableMap reply = call(QStringLiteral("getDisplayMedia"), captureOf(id)).get<EncodableMap>();
    const QString trackId =
        reply.value("videoTracks").get<EncodableList>()[0].get<EncodableMap>().value("id").get<QString>();
    const int64_t textureId = call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    auto frames = platform::VideoTextureRegistry::instance().frames(textureId);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(call(QStringLiteral("videoRendererSetSrcTrack"),
                     {{"textureId", textureId}, {"trackId", trackId}, {"sourceDomain", "local"}, {"ownerTag", "local"}})
                    .isNull());
    // The size is not compared here, unlike with the synthetic screen, because it depends on the
    // display in use.
    ASSERT_TRUE(testing::waitUntil([&] { return !frames->latestFrame().isNull(); }, 20s));
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", trackId}}).isNull());
    EXPECT_TRUE(call(QStringLiteral("videoRendererDispose"), {{"textureId", textureId}}).isNull());
}

}  // namespace
}  // namespace trivalo::quorvel_engine

// Last: Xlib's macros (None, Bool, Status) would clash with what the tests above include.
#include <X11/Xlib.h>

namespace trivalo::quorvel_engine {
namespace {

// A top-level window of our own, marked as a window manager marks the windows it manages.
class TestWindow {
public:
    // If the display can't be opened, the constructor returns early with _window still 0. opened()
    // then reports false, and the other methods do nothing.
    explicit TestWindow(const char* title) : _display(XOpenDisplay(nullptr)) {
        if (!_display) return;
        _window = XCreateSimpleWindow(_display, DefaultRootWindow(_display), 20, 20, 320, 240, 0, 0, 0xff8800);
        XStoreName(_display, _window, title);
        // Under a bare X server there may be no window manager to set this property, so the test
        // sets it itself, before the window is mapped.
        const Atom wmState = XInternAtom(_display, "WM_STATE", False);
        // Xlib expects data of format 32 as an array of long, even where long has 64 bits, so the
        // type must not be narrowed to int32_t. The 2 in the call below counts elements, not
        // bytes.
        long state[2] = {1, 0};  // NormalState, no icon
        XChangeProperty(_display, _window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
        XMapWindow(_display, _window);
        // Sends the buffered requests and waits until the server has handled them, so the window
        // exists for other connections once the constructor returns.
        XSync(_display, False);
    }
    // The window is destroyed while its connection is still open, and the connection is closed
    // after it.
    ~TestWindow() {
        close();
        if (_display) XCloseDisplay(_display);
    }
    // May be called again: _window is 0 after the first call, so the destructor's call does
    // nothing when the test has already closed the window.
    void close() {
        if (!_display || !_window) return;
        XDestroyWindow(_display, _window);
        // Without this the destroy request could wait in the client's buffer, and the capture
        // would go on seeing an open window.
        XSync(_display, False);
        _window = 0;
    }
    bool opened() const { return _display && _window; }

private:
    Display* _display;
    ::Window _window = 0;
};

TEST_F(HostSystemDesktopTest, AWindowIsCapturedAndItsClosingEndsTheCapture) {
    TestWindow window("Trivalo test window");
    ASSERT_TRUE(window.opened());
    QString id;
    // Other windows may be open in the session, so the right one is found by its title. The
    // listing is repeated for up to ten seconds, as a new window need not show up in the first
    // one.
    ASSERT_TRUE(testing::waitUntil([&] {
        for (const EncodableValue& value : sources({"window"})) {
            const EncodableMap& source = value.get<EncodableMap>();
            if (source.value("name") == EncodableValue("Trivalo test window")) id = source.value("id").get<QString>();
        }
        return !id.isEmpty();
    }, 10s));

    const EncodableMap reply = call(QStringLiteral("getDisplayMedia"), captureOf(id)).get<EncodableMap>();
    const QString trackId =
        reply.value("videoTracks").get<EncodableList>()[0].get<EncodableMap>().value("id").get<QString>();
    const int64_t textureId = call(QStringLiteral("createVideoRenderer")).get<EncodableMap>().value("textureId").get<int64_t>();
    auto frames = platform::VideoTextureRegistry::instance().frames(textureId);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(call(QStringLiteral("videoRendererSetSrcTrack"),
                     {{"textureId", textureId}, {"trackId", trackId}, {"sourceDomain", "local"}, {"ownerTag", "local"}})
                    .isNull());
    ASSERT_TRUE(testing::waitUntil([&] { return !frames->latestFrame().isNull(); }, 20s));
    // The size given to XCreateSimpleWindow, so the capture holds the window itself and nothing
    // around it.
    EXPECT_EQ(frames->latestFrame().size(), QSize(320, 240));

    window.close();
    // Waits for any event and then checks the first one. It has to be the end of the capture:
    // unlike after closeSyntheticWindow, no desktopSourceRemoved may come before it.
    ASSERT_TRUE(testing::waitUntil([&] { return !generalEvents.isEmpty(); }, 20s));
    EXPECT_EQ(generalEvents.front(), (EncodableMap{{"event", "onDisplayCaptureEnded"}, {"version", 1}, {"token", kToken}}));
    // The ended track stays with the media half until the app disposes of it, so this call still
    // has to succeed after the window is gone.
    EXPECT_TRUE(call(QStringLiteral("trackDispose"), {{"trackId", trackId}}).isNull());
    EXPECT_TRUE(call(QStringLiteral("videoRendererDispose"), {{"textureId", textureId}}).isNull());
}

}  // namespace
}  // namespace trivalo::quorvel_engine
