/*
 * Checks how the bridge picks the light or dark theme, animates from one theme to the next and
 * exposes the result to QML, and that the bundled fonts load. Time comes from a fake clock, so
 * each advance() runs an exact stretch of the 200 ms animation and the blended theme can be
 * compared for equality. A test that changes the theme after the first setThemes() has to advance
 * the clock past 200 ms before it sees the final one.
 */
#include "core/theme/font_choice.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/theme_fonts.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <chrono>
#include <memory>

namespace trivalo::theme {
namespace {

using namespace std::chrono_literals;
using L = TrivaloUiLayout;

// The clock is declared before the bridge because members are built in that order and the bridge
// is constructed with it; they are destroyed in reverse, so the clock also outlives the bridge.
struct BridgeFixture : ::testing::Test {
  async::FakeClock clock;
  ThemeBridge bridge{clock};
  TrivaloThemeData light = TrivaloTheme::lightFor(L::violetBloom);
  TrivaloThemeData dark = TrivaloTheme::darkFor(L::violetBloom);

  // The mode is set before the first themes arrive, so the bridge starts at rest on the light
  // theme with no animation pending.
  void SetUp() override {
    bridge.setMode(ThemeMode::light);
    bridge.setThemes(L::violetBloom, light, dark);
  }
};

TEST(ShowsDarkTheme, NeonIsAlwaysDarkOtherwiseTheModeDecides) {
  const struct {
    L layout;
    ThemeMode mode;
    bool platformDark;
    bool dark;
  } cases[] = {
      {L::neon, ThemeMode::light, false, true},        {L::neon, ThemeMode::system, false, true},
      {L::panoramaDark, ThemeMode::light, true, false}, {L::panoramaDark, ThemeMode::dark, false, true},
      {L::graphiteCopper, ThemeMode::system, true, true}, {L::graphiteCopper, ThemeMode::system, false, false},
  };
  // The platform brightness counts only in system mode: a light mode on a dark platform stays
  // light, and a dark mode on a light platform stays dark. Neon ignores both.
  for (const auto& c : cases) EXPECT_EQ(showsDarkTheme(c.layout, c.mode, c.platformDark), c.dark);
}

TEST_F(BridgeFixture, FirstThemesShowAtOnce) {
  EXPECT_TRUE(bridge.shown() == light);
  EXPECT_FALSE(bridge.animating());
  EXPECT_EQ(bridge.layoutId(), QStringLiteral("violet_bloom"));
  EXPECT_EQ(bridge.colors().primary, QColor::fromRgba(0xFF9428FF));
}

TEST_F(BridgeFixture, ThemeChangeMovesOverTwoHundredMilliseconds) {
  int changed = 0;
  QObject::connect(&bridge, &ThemeBridge::themeChanged, [&changed] { ++changed; });
  bridge.setMode(ThemeMode::dark);
  EXPECT_TRUE(bridge.shown() == light);  // nothing moves before the first frame
  EXPECT_TRUE(bridge.target() == dark);

  // 96 of 200 ms gives the factor 0.48 used below, just under the half-way point.
  clock.advance(96ms);  // frames every 16 ms: the last one at 96 ms
  EXPECT_TRUE(bridge.shown() == lerpTheme(light, dark, 0.48));
  EXPECT_FALSE(bridge.dark());  // brightness switches half-way
  EXPECT_TRUE(bridge.animating());

  // One more frame reaches 112 ms, a factor of 0.56, so the brightness flag has flipped while the
  // colours are still moving.
  clock.advance(16ms);
  EXPECT_TRUE(bridge.dark());

  // The total is now 212 ms. Since 200 is no multiple of 16, the animation ends on the frame at
  // 208 ms, which this step has to include.
  clock.advance(100ms);
  EXPECT_TRUE(bridge.shown() == dark);
  EXPECT_FALSE(bridge.animating());
  // A frame timer left running after the end would keep waking an idle application.
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  // Twelve frames, at 16 to 192 ms, fall before the end, and each has to announce its step.
  EXPECT_GE(changed, 12);
}

TEST_F(BridgeFixture, ChangeDuringAChangeStartsFromWhatIsShown) {
  bridge.setMode(ThemeMode::dark);
  clock.advance(48ms);
  // Copied while 48 ms into the change, so that later frames cannot alter the starting point of
  // the expected blend.
  const TrivaloThemeData midway = bridge.shown();
  bridge.setMode(ThemeMode::light);
  clock.advance(16ms);
  // The new change has its own full 200 ms: the factor is 16 / 200 = 0.08, counted from the
  // interruption and not from the first change.
  EXPECT_TRUE(bridge.shown() == lerpTheme(midway, light, 16.0 / 200));
  clock.advance(200ms);
  EXPECT_TRUE(bridge.shown() == light);
}

// The fixture has already shown violet bloom in light mode, so this is an animated change and
// needs the 250 ms before the neon theme is complete.
TEST_F(BridgeFixture, NeonShowsTheDarkThemeEvenInLightMode) {
  bridge.setThemes(L::neon, TrivaloTheme::lightFor(L::neon), TrivaloTheme::darkFor(L::neon));
  clock.advance(250ms);
  EXPECT_TRUE(bridge.shown() == TrivaloTheme::darkFor(L::neon));
  EXPECT_TRUE(bridge.usesPanoramaLayout());
}

TEST_F(BridgeFixture, TextScaleScalesEveryFontSize) {
  int changed = 0;
  QObject::connect(&bridge, &ThemeBridge::textScaleChanged, [&changed] { ++changed; });
  EXPECT_DOUBLE_EQ(bridge.scaled(14), 14);
  bridge.setTextScale(1.15);
  EXPECT_DOUBLE_EQ(bridge.scaled(14), 14 * 1.15);
  bridge.setTextScale(0);  // nonsense factors are refused
  bridge.setTextScale(-1);
  EXPECT_DOUBLE_EQ(bridge.textScale(), 1.15);
  // Only the accepted factor emits the signal; the two refused ones leave both the value and the
  // count alone.
  EXPECT_EQ(changed, 1);
}

TEST_F(BridgeFixture, QmlBindsToTheSingleton) {
  // The shared bridge is set before the engine exists, so the Theme singleton finds this fixture's
  // bridge when the bindings are first evaluated.
  ThemeBridge::setShared(&bridge);
  QQmlEngine engine;
  testing::prepareQmlEngine(engine);
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import Trivalo.Core
    QtObject {
      property color primary: Theme.colors.primary
      property real body: 14 * Theme.textScale
      property bool rounded: Theme.usesRoundedStyle
      property int duration: Theme.animationDuration
    })", QUrl());
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  EXPECT_EQ(object->property("primary").value<QColor>(), QColor::fromRgba(0xFF9428FF));
  EXPECT_TRUE(object->property("rounded").toBool());
  EXPECT_EQ(object->property("duration").toInt(), 200);
  // The object already exists, so the new body size of 14 * 1.3 = 18.2 can only come from the
  // binding running again on the change signal.
  bridge.setTextScale(1.3);
  EXPECT_DOUBLE_EQ(object->property("body").toDouble(), 14 * 1.3);
}

TEST(ThemeFonts, BundledFamiliesLoadAndMissingOnesFallBack) {
  const QStringList families = registerBundledFonts();
  for (const char* family : {"Roboto", "Open Sans", "Lato", "Quicksand"}) {
    EXPECT_TRUE(families.contains(QString::fromLatin1(family))) << family << " not bundled";
  }
  EXPECT_EQ(availableFamily(QStringLiteral("Lato")), QStringLiteral("Lato"));
  // A family that is not installed gives no value instead of a substitute name, which lets the
  // caller choose the fallback.
  EXPECT_EQ(availableFamily(QStringLiteral("No Such Family 9")), std::nullopt);
  EXPECT_EQ(availableFamily(std::nullopt), std::nullopt);

  async::FakeClock clock;
  ThemeBridge bridge(clock);
  bridge.setThemes(L::neon, TrivaloTheme::lightFor(L::neon, AppearanceAccent::automatic, QStringLiteral("Lato")),
                   TrivaloTheme::darkFor(L::neon, AppearanceAccent::automatic, QStringLiteral("Lato")));
  // No clock step is needed here: the first themes given to a bridge apply at once. The second
  // pair below is animated and does need one.
  EXPECT_EQ(bridge.fontFamily(), QStringLiteral("Lato"));
  bridge.setThemes(L::neon, TrivaloTheme::lightFor(L::neon, AppearanceAccent::automatic, QStringLiteral("No Such Family 9")),
                   TrivaloTheme::darkFor(L::neon, AppearanceAccent::automatic, QStringLiteral("No Such Family 9")));
  clock.advance(250ms);
  EXPECT_EQ(bridge.fontFamily(), QGuiApplication::font().family());
}

TEST(ThemeFonts, EveryMenuFamilyLoadsUnderItsOwnName) {
  // Each font test registers the fonts itself, so that it can run alone or in any order. When
  // several run in one process, a repeated call still has to return the full list.
  const QStringList bundled = registerBundledFonts();
  for (const AppearanceFont font : allAppearanceFonts()) {
    const QString family = fontFamily(font);
    EXPECT_TRUE(bundled.contains(family)) << family.toStdString() << " not bundled";
    // Resolves to the bundled face itself, not to a fallback with a similar name.
    EXPECT_EQ(QFontInfo(QFont(family)).family(), family);
  }
}

TEST(ThemeFonts, ConvertedFamiliesKeepTheirWeightsAndLicences) {
  registerBundledFonts();
  const struct {
    const char* family;
    const char* licence;
    int weight;  // a weight the screens ask for, which the family must carry as a real face
  } cases[] = {
      {"DM Sans", "dm-sans", 600},
      {"Bricolage Grotesque", "bricolage-grotesque", 600},
      {"Nunito", "nunito", 500},
      {"Atkinson Hyperlegible Next", "atkinson-hyperlegible-next", 700},
      {"Lexend", "lexend", 600},
      {"Barlow", "barlow", 500},
      {"Spectral", "spectral", 600},
      {"Playfair Display", "playfair-display", 700},
      {"Space Mono", "space-mono", 700},
  };
  for (const auto& c : cases) {
    const QString family = QString::fromLatin1(c.family);
    QFont font(family);
    font.setWeight(QFont::Weight(c.weight));
    // QFontInfo describes the face that was really matched, not the one requested, so a family
    // without the wanted weight shows up as a different number.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), family);
    EXPECT_EQ(info.weight(), c.weight) << c.family;
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/licenses/%1.txt").arg(QLatin1String(c.licence))))
        << c.licence;
  }
}

}  // namespace
}  // namespace trivalo::theme
