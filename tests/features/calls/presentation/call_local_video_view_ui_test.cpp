/*
 * Loads the local preview tile in a window of 160 by 120 and checks the engine view inside it. The
 * show helper creates a host with a given object and camera facing and returns the tile, and the
 * tests then read the view's renderer, fit, mirroring and visibility. The helper can be called
 * repeatedly in one test; each call destroys the tile of the call before.
 */
#include "quorvel/video_renderer.h"
#include "quorvel_ui/rtc_video_view.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

// The preview tile the call screen shows, at its size, with whatever object and facing it is given.
class CallLocalVideoViewUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    ::trivalo::testing::QmlWarningGuard warnings;
    // Owns the host that contains the tile, so a tile pointer from show() is valid until the next
    // call or TearDown.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void TearDown() override {
        clock.pump();
        object.reset();
        stage.end();
    }

    // Uses EXPECT, since ASSERT cannot be used in a function that returns a value. A failure to
    // load gives null, and the callers assert on that before touching the tile.
    QQuickItem* show(QObject* renderer, const QString& facing) {
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Calls
Item {
    id: host
    property var shown: null
    property string facing: ""
    width: 160; height: 120
    CallLocalVideoView { objectName: "tile"; width: host.width; height: host.height
                         renderer: host.shown; facing: host.facing }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/LocalVideoHost.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Both values are set before creation completes, so the tile's first bindings already see
        // them and no intermediate state with a null object appears.
        object.reset(component.createWithInitialProperties(
            {{"shown", QVariant::fromValue<QObject*>(renderer)}, {"facing", facing}}));
        root = qobject_cast<QQuickItem*>(object.get());
        EXPECT_NE(root, nullptr) << component.errorString().toStdString();
        if (!root) return nullptr;
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(160, 120);
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        return root->findChild<QQuickItem*>(QStringLiteral("tile"));
    }
};

TEST_F(CallLocalVideoViewUiTest, ARendererFillsTheTileMirroredOnlyForTheFrontCamera) {
    quorvel::RTCVideoRenderer renderer;
    struct Case {
        const char* facing;
        bool mirrored;
    };
    // Mirroring depends on the exact facing "front"; an empty, unknown facing is treated like the
    // back camera.
    for (const Case& c : {Case{"front", true}, Case{"back", false}, Case{"", false}}) {
        SCOPED_TRACE(c.facing);
        QQuickItem* tile = show(&renderer, QString::fromLatin1(c.facing));
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->isVisible());
        auto* view = tile->findChild<quorvel::RTCVideoView*>(QStringLiteral("call-local-video"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->renderer(), &renderer);
        EXPECT_EQ(view->objectFit(), quorvel::RTCVideoView::RTCVideoViewObjectFitCover);
        EXPECT_EQ(view->mirror(), c.mirrored);
        EXPECT_EQ(view->filterQuality(), quorvel::RTCVideoView::FilterQualityLow);
        EXPECT_EQ(view->size(), QSizeF(160, 120));
    }
}

TEST_F(CallLocalVideoViewUiTest, AnythingButAnEngineRendererDrawsNothing) {
    QObject other;
    // The casts give the list one element type, QObject*; a bare nullptr beside a pointer would
    // not deduce.
    for (QObject* shown : {static_cast<QObject*>(&other), static_cast<QObject*>(nullptr)}) {
        SCOPED_TRACE(shown ? "another object" : "nothing");
        QQuickItem* tile = show(shown, QStringLiteral("front"));
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(tile->isVisible());
        // The host still gives the tile an explicit 160 by 120, so the implicit size is what shows
        // that it asks for no room.
        EXPECT_EQ(tile->implicitWidth(), 0.0);
        EXPECT_EQ(tile->implicitHeight(), 0.0);
        auto* view = tile->findChild<quorvel::RTCVideoView*>(QStringLiteral("call-local-video"));
        // The view exists even with nothing to draw. It must hold no renderer, so a foreign object
        // is filtered out before it gets there.
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->renderer(), nullptr);
        EXPECT_FALSE(view->isVisible());
    }
}

}  // namespace
}  // namespace trivalo::calls
