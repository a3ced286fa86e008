/*
 * Renders a sample QML page once per case with a real window and compares the colours and sizes of
 * its items with the theme the bridge shows. One bridge and one fake clock serve both cases, while
 * the engine, page and window are built anew each time. The theme has to be set and its animation
 * finished before the page is created, because the expected values are read from the bridge at
 * that point.
 */
#include "core/theme/theme_bridge.h"
#include "core/theme/theme_fonts.h"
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

// Draws the sample page in two layouts and saves a PNG of each for a person to look at
// (build dir, "theme_samples/"). The assertions check the bindings, not the pixels.
TEST(ThemeSamplePage, RendersInTwoLayouts) {
  // Declared first so that it is destroyed last, after the bridge and every engine, page and
  // window of the loop.
  testing::QmlWarningGuard qmlWarnings;
  registerBundledFonts();
  async::FakeClock clock;
  ThemeBridge bridge(clock);
  ThemeBridge::setShared(&bridge);

  const struct {
    TrivaloUiLayout layout;
    ThemeMode mode;
    const char* file;
  } cases[] = {
      {TrivaloUiLayout::graphiteCopper, ThemeMode::light, "graphite_copper_light.png"},
      {TrivaloUiLayout::panoramaDark, ThemeMode::dark, "panorama_dark_dark.png"},
  };
  const QString outDir = QStringLiteral(TRIVALO_BINARY_DIR "/theme_samples");
  // Saving an image does not create missing directories, so the folder has to exist first.
  QDir().mkpath(outDir);

  for (const auto& c : cases) {
    bridge.setMode(c.mode);
    bridge.setThemes(c.layout, TrivaloTheme::lightFor(c.layout, AppearanceAccent::automatic, QStringLiteral("Lato")),
                     TrivaloTheme::darkFor(c.layout, AppearanceAccent::automatic, QStringLiteral("Lato")));
    // The second case animates away from the first one's theme; 250 ms carries it past the 200 ms
    // end. The clock then stands still, so the theme stays fixed during the checks.
    clock.advance(250ms);
    const TrivaloThemeData& theme = bridge.shown();

    QQmlEngine engine;
    testing::prepareQmlEngine(engine);
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(TRIVALO_SOURCE_DIR
                                                                        "/tests/core/theme/qml/ThemeSamplePage.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* page = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(page);

    QQuickWindow window;
    window.resize(420, 560);
    // This sets only the visual parent. The page still belongs to the unique_ptr above, and the
    // window, declared later, is destroyed before it.
    page->setParentItem(window.contentItem());
    window.show();
    // The image is measured in device pixels, so the sample point (10, 300) below equals the same
    // window position only at a device pixel ratio of 1.
    const QImage image = window.grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(outDir + QLatin1Char('/') + QLatin1String(c.file)));

    EXPECT_EQ(page->property("color").value<QColor>(), QColor::fromRgba(theme.scaffoldBackground));
    // Items are looked up by objectName; renaming one in the QML gives null here, and the
    // assertion stops the test before it is used.
    auto* fab = page->findChild<QQuickItem*>(QStringLiteral("theme-sample-fab"));
    ASSERT_TRUE(fab);
    EXPECT_EQ(fab->property("color").value<QColor>(), QColor::fromRgba(theme.colorScheme.primary));
    auto* bar = page->findChild<QQuickItem*>(QStringLiteral("theme-sample-navigation-bar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), theme.navigationBar.height);
    // The pixel in the page's empty middle is the scaffold background.
    EXPECT_EQ(image.pixelColor(10, 300).rgb(), QColor::fromRgba(theme.scaffoldBackground).rgb());
  }
}

}  // namespace
}  // namespace trivalo::theme
