#include "core/theme/chat_wallpaper_layer.h"
#include "core/theme/theme_bridge.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>

namespace trivalo::theme {
namespace {

using namespace std::chrono_literals;

// Repeater's tiles are children of the grid in the item tree only.
QQuickItem* findItem(QQuickItem* root, QLatin1String name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Every style as a gallery would place it, plus a tile that draws the dark theme whatever is on
// screen, as a preview of another theme does.
const char* tilesView = R"(
import QtQuick
import Trivalo.Core

Grid {
    columns: 4
    spacing: 4
    Repeater {
        model: ["theme", "plain", "dunes", "tide", "ridge", "grove", "constellation", "arches"]
        ChatWallpaperLayer {
            objectName: "tile-" + modelData
            width: 180
            height: 120
            style: modelData
        }
    }
    ChatWallpaperLayer {
        objectName: "given-dark"
        width: 180
        height: 120
        style: "plain"
        followsTheme: false
        dark: true
        chatBackground: "#123456"
    }
}
)";

// Lays the tiles out in light and dark graphite_copper and neon and saves a picture of each for a
// person to look at (build/screenshots/appearance/wallpaper_tiles_*.png).
TEST(ChatWallpaperLayerQml, TilesDrawEachStyleInTheThemeOnScreen) {
    testing::QmlWarningGuard qmlWarnings;
    async::FakeClock clock;
    ThemeBridge bridge(clock);
    ThemeBridge::setShared(&bridge);
    const QString outDir = QStringLiteral(TRIVALO_BINARY_DIR "/screenshots/appearance");
    QDir().mkpath(outDir);

    const struct {
        TrivaloUiLayout layout;
        ThemeMode mode;
        const char* file;
    } cases[] = {
        {TrivaloUiLayout::graphiteCopper, ThemeMode::light, "wallpaper_tiles_graphite_copper_light.png"},
        {TrivaloUiLayout::graphiteCopper, ThemeMode::dark, "wallpaper_tiles_graphite_copper_dark.png"},
        {TrivaloUiLayout::panoramaDark, ThemeMode::light, "wallpaper_tiles_panorama_dark_light.png"},
        {TrivaloUiLayout::neon, ThemeMode::light, "wallpaper_tiles_neon.png"},
    };
    for (const auto& c : cases) {
        bridge.setMode(c.mode);
        bridge.setThemes(c.layout, TrivaloTheme::lightFor(c.layout), TrivaloTheme::darkFor(c.layout));
        clock.advance(250ms);

        QQmlEngine engine;
        testing::prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData(tilesView, QUrl());
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(object.get());
        QQuickWindow window;
        window.resize(740, 372);
        root->setParentItem(window.contentItem());
        window.show();
        const QImage image = window.grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(outDir + QLatin1Char('/') + QLatin1String(c.file)));

        const bool dark = bridge.shown().dark;
        const QRgb background = chatColorsOf(bridge.shown()).background;
        const auto tile = [&](const char* name) {
            auto* item = findItem(root, QLatin1String(name));
            EXPECT_TRUE(item) << name;
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect() : QRect();
        };
        const auto colourAt = [&](const char* name, QPoint offset) {
            return image.pixel(tile(name).topLeft() + offset) & RGB_MASK;
        };
        EXPECT_EQ(colourAt("tile-plain", {90, 60}), dark ? 0u : 0xFFFFFFu) << c.file;
        EXPECT_EQ(colourAt("given-dark", {90, 60}), 0u) << c.file;
        // The theme style's pattern leaves the background between its strokes; neon shows its picture.
        if (c.layout == TrivaloUiLayout::neon)
            EXPECT_NE(colourAt("tile-theme", {150, 20}), background & RGB_MASK) << c.file;
        else
            EXPECT_EQ(colourAt("tile-theme", {41, 37}), background & RGB_MASK) << c.file;
        // A scene covers its tile: the top-left corner is its sky, not the window's colour.
        EXPECT_NE(colourAt("tile-ridge", {1, 1}), colourAt("tile-ridge", {178, 118})) << c.file;
    }
    ThemeBridge::setShared(nullptr);
}

}  // namespace
}  // namespace trivalo::theme
