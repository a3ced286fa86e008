/*
 * Draws one video renderer through three QML views and checks their box geometry and the window's
 * pixels, with a scripted fake engine answering the renderer's calls. The fixture registers a
 * texture and lets the fake engine hand its id to the renderer; pictures then arrive through
 * frames->present(), while size, rotation and first-frame news arrive as events on that texture's
 * channel. The two paths are separate: a presented frame stays undrawn until a track is bound, and
 * the boxes follow the sizes in the events. The checks come after shown(), which settles queued
 * work and renders.
 */
#include "quorvel_media_test_support.h"

#include "core/platform/video_texture_registry.h"
#include "quorvel/video_renderer.h"
#include "quorvel_ui/rtc_video_view.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

namespace trivalo::quorvel {
namespace {

using Reply = FakeQuorvelEngine::Reply;
using ::trivalo::testing::findVisible;

// Three views of one renderer: fitted, filling, and filling mirrored as a front camera preview.
const QByteArray scene = QByteArrayLiteral(R"(
import QtQuick
import Trivalo.Quorvel
Rectangle {
    id: root
    required property RTCVideoRenderer renderer
    color: "#202020"
    Row {
        x: 10; y: 10; spacing: 10
        RTCVideoView { objectName: "contain"; width: 200; height: 200; renderer: root.renderer
                       objectFit: RTCVideoView.RTCVideoViewObjectFitContain }
        RTCVideoView { objectName: "cover"; width: 200; height: 200; renderer: root.renderer
                       objectFit: RTCVideoView.RTCVideoViewObjectFitCover }
        RTCVideoView { objectName: "mirrored"; width: 200; height: 200; renderer: root.renderer
                       objectFit: RTCVideoView.RTCVideoViewObjectFitCover; mirror: true }
    }
}
)");

// Red on the left, blue on the right, so a mirror image shows.
QImage testFrame() {
    // QImage leaves its pixels uninitialised; the two 80-pixel fills cover all 160 columns.
    QImage frame(160, 90, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(0, 0, 80, 90, Qt::red);
    painter.fillRect(80, 0, 80, 90, Qt::blue);
    return frame;
}

class RTCVideoViewUiTest : public QuorvelMediaTest {
protected:
    void SetUp() override {
        QuorvelMediaTest::SetUp();
        frames = std::make_shared<platform::VideoTextureFrames>();
        textureId = platform::VideoTextureRegistry::instance().registerTexture(frames);
        // Scripted after registration, because the reply has to carry the texture's id, and before
        // initialize(), which receives it.
        engine.script("createVideoRenderer", Reply::success(EncodableMap{{"textureId", textureId}}));
        ASSERT_EQ(ending(run(renderer.initialize())), "ok");

        QQmlComponent component(stage.engine.get());
        component.setData(scene, QUrl(QStringLiteral("qrc:/video-view-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // renderer is a required property, so it must be given at creation. The scene holds only a
        // pointer to it, and setParentItem() below sets just the visual parent, so this fixture
        // still owns the object.
        object.reset(component.createWithInitialProperties({{"renderer", QVariant::fromValue(&renderer)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Fits the row with a margin of 10: 10 + 3 * 200 + 2 * 10 + 10 = 640 wide, 10 + 200 + 10 =
        // 220 high.
        stage.window->resize(QSize(640, 220));
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(640, 220));
    }

    void TearDown() override {
        // The scene goes first because its views point at the renderer, and the texture outlasts
        // both. GoogleTest runs TearDown() even after a failed ASSERT in SetUp(), when object may
        // still be null; reset() accepts that.
        object.reset();
        run(renderer.dispose());
        platform::VideoTextureRegistry::instance().unregisterTexture(textureId);
        QuorvelMediaTest::TearDown();
    }

    void textureEvent(EncodableMap event) {
        EXPECT_TRUE(engine.emitEvent(textureEventChannelPrefix + QString::number(textureId), event));
    }

    // Posted events are delivered before the clock is pumped and the window rendered, so the
    // picture reflects what was queued until now. Some callers drop the image and want only this
    // settling.
    QImage shown() {
        QCoreApplication::sendPostedEvents();
        clock.pump();
        return stage.window->grabWindow();
    }

    RTCVideoView* view(const char* name) const {
        auto* found = qobject_cast<RTCVideoView*>(findVisible(root, QString::fromLatin1(name)));
        EXPECT_TRUE(found) << name;
        return found;
    }

    ::trivalo::testing::ThemedScene stage{clock};
    RTCVideoRenderer renderer;
    std::shared_ptr<platform::VideoTextureFrames> frames;
    int64_t textureId = 0;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
};

// The thresholds leave room for small rendering differences. Whatever is neither clearly red nor
// clearly blue counts as background: the scene's #202020 (32, 32, 32), but also a blended pixel
// such as (128, 0, 128) on the seam.
QString colourAt(const QImage& image, int x, int y) {
    const QColor colour = image.pixelColor(x, y);
    if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60) return QStringLiteral("red");
    if (colour.blue() > 200 && colour.red() < 60 && colour.green() < 60) return QStringLiteral("blue");
    return QStringLiteral("background");
}

TEST_F(RTCVideoViewUiTest, TheViewsDrawTheTextureFittedFilledAndMirrored) {
    frames->present(testFrame());
    shown();
    for (const char* name : {"contain", "cover", "mirrored"}) {
        EXPECT_FALSE(view(name)->showsVideo()) << name << ": nothing is bound yet";
    }
    // This point lies inside the fitted picture once a track is bound (see the probes below), so
    // background here means the waiting frame is held back.
    EXPECT_EQ(colourAt(shown(), 60, 110), "background");

    ASSERT_EQ(ending(run(renderer.bindVideoTrack(
                  std::make_shared<MediaStreamTrackNative>("r1", "r1", "video", true, "pc1", EncodableMap())))),
              "ok");
    textureEvent(EncodableMap{{"event", "didTextureChangeVideoSize"}, {"width", 160}, {"height", 90}});
    textureEvent(EncodableMap{{"event", "didFirstFrameRendered"}});
    const QImage image = shown();
    ::trivalo::testing::saveScreenshot(*stage.window, "quorvel", "video_views");

    // 16:9 in a square: fitted, it is 112.5 high and centred; filling, 355.6 wide and cut.
    EXPECT_EQ(view("contain")->contentRect(), QRectF(0, 43.75, 200, 112.5));
    // Filling takes the full height, so the width is 200 * 16 / 9 = 355.6 and x is (200 - 355.6) /
    // 2 = -77.8: the same amount hangs over on both sides. The width has no exact binary value,
    // hence the tolerance.
    const QRectF cover = view("cover")->contentRect();
    EXPECT_NEAR(cover.width(), 200.0 * 16 / 9, 0.01);
    EXPECT_NEAR(cover.x(), (200 - cover.width()) / 2, 0.01);
    EXPECT_EQ(cover.height(), 200);

    struct Probe {
        const char* what;
        int x, y;
        const char* colour;
    };
    // Window coordinates: the views start at x = 10, 220 and 430, all at y = 10. The fitted
    // picture spans y = 53.75 to 166.25, so y = 30 is in its empty band. x = 425 is in the gap
    // after the second view, which ends at 420; an unclipped picture would reach 497.8 and colour
    // it.
    const Probe probes[] = {
        {"contain, left half", 60, 110, "red"},
        {"contain, right half", 160, 110, "blue"},
        {"contain, empty band above", 110, 30, "background"},
        {"cover, left edge", 222, 30, "red"},
        {"cover, right edge", 418, 30, "blue"},
        {"cover, right of the view", 425, 110, "background"},
        {"mirrored, left edge", 432, 30, "blue"},
        {"mirrored, right edge", 628, 30, "red"},
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(colourAt(image, probe.x, probe.y), probe.colour) << probe.what;
    }
}

TEST_F(RTCVideoViewUiTest, TheVideoBoxFollowsTheRotationAndEmptiesWhenTheSourceIsCleared) {
    frames->present(testFrame());
    ASSERT_EQ(ending(run(renderer.bindVideoTrack(
                  std::make_shared<MediaStreamTrackNative>("r1", "r1", "video", true, "pc1", EncodableMap())))),
              "ok");
    // Deliberately unlike the 160x90 frame presented above: the box has to come from the reported
    // size.
    textureEvent(EncodableMap{{"event", "didTextureChangeVideoSize"}, {"width", 640}, {"height", 480}});
    textureEvent(EncodableMap{{"event", "didTextureChangeRotation"}, {"rotation", 90}});
    shown();
    // Turned upright, 640x480 frames are 0.75 as wide as high: 150 of the 200.
    EXPECT_EQ(view("contain")->contentRect(), QRectF(25, 0, 150, 200));
    // Filling with the same 0.75 ratio, the width fits exactly and the height overflows: 200 /
    // 0.75 = 266.7.
    EXPECT_EQ(view("cover")->contentRect().width(), 200);
    // No didFirstFrameRendered was sent in this test, so showing video does not depend on that
    // event.
    EXPECT_TRUE(view("contain")->showsVideo());
    // The scene sets no filter quality, so this is the view's default.
    EXPECT_EQ(view("contain")->filterQuality(), RTCVideoView::FilterQualityLow);

    ASSERT_EQ(ending(run(renderer.clearSource())), "ok");
    const QImage image = shown();
    EXPECT_FALSE(view("contain")->showsVideo());
    EXPECT_EQ(view("contain")->contentRect(), QRectF(0, 0, 200, 200)) << "no size: a square box";
    // The frame is still in the texture, as nothing replaced it; the views must stop drawing it by
    // themselves. The points are inside the fitted view and at the centre of the filling one.
    EXPECT_EQ(colourAt(image, 60, 110), "background");
    EXPECT_EQ(colourAt(image, 320, 110), "background");
}

}  // namespace
}  // namespace trivalo::quorvel
