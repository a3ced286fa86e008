/*
 * Loads the icon items from QML and checks them in two ways: by the painters they build from their
 * properties, and by the pixels of a rendered window. The fixture builds one sample scene for each
 * test and puts it into a window, which stays hidden unless the test shows it. Items are found by
 * object name.
 */
#include "core/icons/trivalo_brand_mark.h"
#include "core/icons/trivalo_compose_icon.h"
#include "core/icons/trivalo_icon.h"

#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace trivalo::icons {
namespace {

// The names stand for the cases under test: "plain" sets no colour, "themed" gets its colour
// through iconThemeColor, "squeezed" asks for 32 but has room for 20, and "disabled" is switched
// off by the item around it. The x values matter, because the pixel checks rely on them.
const char* sampleView = R"(
import QtQuick
import Trivalo.Core

Item {
    width: 320
    height: 80

    TrivaloIcon { objectName: "send"; kind: TrivaloIcon.Send; size: 32; color: "red" }
    TrivaloIcon {
        objectName: "themed"; x: 40; kind: TrivaloIcon.Settings; selected: true
        iconThemeColor: "blue"
    }
    TrivaloIcon { objectName: "plain"; x: 70; kind: TrivaloIcon.PersonAdd }
    TrivaloBrandMark { objectName: "brand"; x: 100; size: 32 }
    TrivaloBrandMark {
        objectName: "squeezed"; x: 140; size: 32; width: 20; height: 20
        neonLayout: true; primaryColor: "#ff2ed1"; highContrast: true; onSurfaceColor: "white"
    }
    TrivaloComposeIcon { objectName: "compose"; x: 170; size: 46 }
    Item {
        enabled: false
        x: 230
        TrivaloComposeIcon { objectName: "disabled"; size: 46; primaryColor: "#01f8c6"; onPrimaryColor: "#06080a" }
    }
}
)";

// Members are destroyed from the last to the first: the scene goes before its window and engine,
// and the warning guard goes last, so it is still there while they shut down.
class IconsQmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::prepareQmlEngine(_engine);
        // The component can be local, since the created object lives on without it and is owned by
        // _root.
        QQmlComponent component(&_engine);
        component.setData(sampleView, QUrl());
        ASSERT_TRUE(component.isReady()) << component.status() << component.errorString().toStdString();
        _root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(_root);
        // The white ground is part of the expected colour of the dimmed tile.
        _window.setColor(Qt::white);
        _window.resize(320, 80);
        // This makes the window's content the visual parent, which draws the scene but does not
        // own it.
        _root->setParentItem(_window.contentItem());
    }

    template <typename T>
    T* item(const char* name) {
        // The search goes through nested children too, which is how "disabled" is reached. An
        // unknown name or a wrong type gives null.
        return _root->findChild<T*>(QString::fromLatin1(name));
    }

    testing::QmlWarningGuard _qmlWarnings;
    QQmlEngine _engine;
    QQuickWindow _window;
    std::unique_ptr<QQuickItem> _root;
};

TEST_F(IconsQmlTest, ItemsTakeTheirSizeAndLookFromTheirProperties) {
    auto* send = item<TrivaloIcon>("send");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->width(), 32);
    EXPECT_EQ(send->height(), 32);
    EXPECT_EQ(send->painter().kind(), TrivaloIconKind::send);
    EXPECT_EQ(send->painter().color(), QColor(Qt::red));

    auto* themed = item<TrivaloIcon>("themed");
    EXPECT_EQ(themed->width(), 24) << "24 unless told otherwise";
    EXPECT_EQ(themed->painter().kind(), TrivaloIconKind::settings);
    EXPECT_TRUE(themed->painter().selected());
    EXPECT_EQ(themed->painter().color(), QColor(Qt::blue));
    EXPECT_EQ(item<TrivaloIcon>("plain")->painter().color(), QColor(Qt::black));

    // With its own colour reset and no theme colour set, the icon falls back to black, like
    // "plain".
    send->resetColor();
    EXPECT_EQ(send->painter().color(), QColor(Qt::black));

    auto* brand = item<TrivaloBrandMark>("brand");
    EXPECT_EQ(brand->markRect(), QRectF(0, 0, 32, 32));
    // Without a colour of its own the mark uses the brand colour and has no outline; "squeezed"
    // below sets both through its properties.
    EXPECT_EQ(brand->painter().fill().rgba(), brandBalloonColor);
    EXPECT_EQ(brand->painter().outline(), std::nullopt);

    auto* squeezed = item<TrivaloBrandMark>("squeezed");
    EXPECT_EQ(squeezed->markRect(), QRectF(0, 0, 20, 20)) << "shrinks to the room it is given";
    EXPECT_EQ(squeezed->painter().fill(), QColor(0xFF, 0x2E, 0xD1));
    EXPECT_EQ(squeezed->painter().outline(), QColor(Qt::white));

    auto* compose = item<TrivaloComposeIcon>("compose");
    EXPECT_EQ(compose->width(), 46);
    EXPECT_TRUE(compose->painter().compose());
    // The item never sets enabled itself; Qt Quick passes the state down from the parent.
    EXPECT_FALSE(item<TrivaloComposeIcon>("disabled")->isEnabled()) << "follows the item around it";
}

TEST_F(IconsQmlTest, RendersInAWindowAndDimsTheDisabledComposeIcon) {
    _window.show();
    const QImage frame = _window.grabWindow();
    ASSERT_FALSE(frame.isNull());
    const QString folder = QStringLiteral(TRIVALO_BINARY_DIR "/icons");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(frame.save(folder + QStringLiteral("/qml_icons.png")));

    // On a screen with a higher pixel density the frame is larger than the window. A frame 640
    // wide gives a scale of 2, and the point (16, 16) is then read at (32, 32).
    const qreal scale = frame.width() / 320.0;
    auto pixel = [&](qreal x, qreal y) { return QColor(frame.pixel(int(x * scale), int(y * scale))); };
    // The bottom of each compose tile: black when enabled, black at 0.38 over white when not.
    EXPECT_EQ(pixel(170 + 23, 44), QColor(Qt::black));
    // Black at 0.38 over white leaves 255 * 0.62 = 158.1; the margin of 3 allows for rounding in
    // the blend. The point is half of 46 across the tile and 2 above its lower edge.
    EXPECT_NEAR(pixel(230 + 23, 44).red(), 158, 3);
    EXPECT_EQ(pixel(16, 16), QColor(Qt::red)) << "the send icon's shaft";
}

}  // namespace
}  // namespace trivalo::icons
