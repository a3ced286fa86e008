/*
 * Builds the remote video view from a one-line QML scene, over a renderer or over null, and checks
 * the settings and size that reach the inner video view. The fixture creates the item, parents it
 * into the test window and pumps the clock before a test searches for the inner view.
 */
#include "core/async/completer.h"
#include "quorvel/video_renderer.h"
#include "quorvel_ui/rtc_video_view.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

using ::trivalo::testing::findVisible;

class CallRemoteVideoViewUiTest : public ::testing::Test {
protected:
    // The view as the call screen builds it, over `renderer` (none: nothing to show).
    QQuickItem* show(quorvel::RTCVideoRenderer* renderer) {
        QQmlComponent component(stage.engine.get());
        component.setData(QByteArrayLiteral("import Trivalo.Calls\nCallRemoteVideoView {}\n"),
                          QUrl(QStringLiteral("qrc:/remote-video-scene.qml")));
        // Expectations do not stop this helper, because gtest's ASSERT macros need a void return;
        // callers assert on the returned pointer instead.
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"renderer", QVariant::fromValue(renderer)}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        EXPECT_TRUE(root);
        // This sets the visual parent; ownership stays with `object`.
        if (root) root->setParentItem(stage.window->contentItem());
        clock.pump();
        return root;
    }

    async::FakeClock clock;
    quorvel::FakeQuorvelEngine engine;
    ::trivalo::testing::ThemedScene stage{clock};
    ::trivalo::testing::QmlWarningGuard warnings;
    quorvel::RTCVideoRenderer renderer;
    // Declared last so it is destroyed first, while the renderer and scene still exist, even when
    // an assertion ends a test early.
    std::unique_ptr<QObject> object;
};

TEST_F(CallRemoteVideoViewUiTest, ARendererIsFittedUnmirroredWithLowFiltering) {
    auto* root = show(&renderer);
    ASSERT_TRUE(root);
    root->setSize(QSizeF(320, 180));
    auto* view = qobject_cast<quorvel::RTCVideoView*>(findVisible(root, QStringLiteral("call-remote-video-view")));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->renderer(), &renderer);
    EXPECT_EQ(view->objectFit(), quorvel::RTCVideoView::RTCVideoViewObjectFitContain);
    EXPECT_FALSE(view->mirror());
    EXPECT_EQ(view->filterQuality(), quorvel::RTCVideoView::FilterQualityLow);
    // The size given to the root reaches the inner view, which therefore fills it.
    EXPECT_EQ(view->size(), QSizeF(320, 180));
    object.reset();
}

TEST_F(CallRemoteVideoViewUiTest, WithoutARendererItIsAnEmptyBoxOfNoSize) {
    auto* root = show(nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->implicitWidth(), 0.0);
    EXPECT_EQ(root->implicitHeight(), 0.0);
    // No size was set here, so the box takes its zero implicit size.
    EXPECT_EQ(root->size(), QSizeF(0, 0));
    EXPECT_FALSE(findVisible(root, QStringLiteral("call-remote-video-view")));
    object.reset();
}

}  // namespace
}  // namespace trivalo::calls
