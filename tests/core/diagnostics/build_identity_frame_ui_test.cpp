/*
 * Loads a small QML scene with two frames, one stretched over its parent and one left without a
 * size, and compares the geometry of each frame and its body. The frame must add no offset or
 * margin, and must take its body's size when nobody gives it one.
 */
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace trivalo::diagnostics {
namespace {

// The rectangle's implicit size, 120 by 40, differs from the 400 by 300 root, so a body left at
// its implicit size fails the "filled" case.
const char* framedView = R"(
import QtQuick
import Trivalo.Core

Item {
    width: 400
    height: 300

    C2JBuildIdentityFrame {
        objectName: "filled"
        anchors.fill: parent
        Rectangle { objectName: "homeBody"; implicitWidth: 120; implicitHeight: 40; color: "red" }
    }
    C2JBuildIdentityFrame {
        objectName: "unsized"
        Text { objectName: "unsizedBody"; text: "Conversas" }
    }
}
)";

// The frame shows the body it holds as it is: in its place, at its size.
TEST(BuildIdentityFrameTest, ShowsItsBodyUnchanged) {
    // Declared before the engine, so it is destroyed after the engine and the items.
    trivalo::testing::QmlWarningGuard guard;
    QQmlEngine engine;
    trivalo::testing::prepareQmlEngine(engine);
    QQmlComponent component(&engine);
    component.setData(framedView, QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // create() leaves ownership to the caller. The pointer is declared after the engine, so the
    // items go first.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root);

    struct Case {
        const char* frame;
        const char* body;
        QRectF expected;
    };
    // Text size depends on the fonts of the machine, so the expected size is read from the item
    // itself.
    auto* text = root->findChild<QQuickItem*>("unsizedBody");
    ASSERT_TRUE(text);
    const Case cases[] = {
        {"filled", "homeBody", QRectF(0, 0, 400, 300)},
        {"unsized", "unsizedBody", QRectF(0, 0, text->implicitWidth(), text->implicitHeight())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        auto* frame = root->findChild<QQuickItem*>(c.frame);
        auto* body = root->findChild<QQuickItem*>(c.body);
        ASSERT_TRUE(frame && body);
        EXPECT_EQ(body->parentItem(), frame);
        EXPECT_TRUE(body->isVisible());
        EXPECT_EQ(QRectF(frame->x(), frame->y(), frame->width(), frame->height()), c.expected);
        // Item positions are relative to the parent, so the body's origin is 0,0 wherever the
        // frame lies.
        EXPECT_EQ(QRectF(body->x(), body->y(), body->width(), body->height()),
                  QRectF(0, 0, c.expected.width(), c.expected.height()));
    }
}

}  // namespace
}  // namespace trivalo::diagnostics
