/*
 * Loads the real appearance, gallery and preview pages into a window, drives them by emitting
 * their controls' signals, and saves a screenshot of each look. The fixture makes the theme bridge
 * and the page registry shared before any page loads, then show() puts one QML page at a time over
 * a fresh model. A choice travels from the control through the model to the providers, but reaches
 * the bridge only when a test calls syncTheme(). After that a resize or a new show() lays the page
 * out again, so that sizes and screenshots match the new theme.
 */
#include "features/settings/presentation/appearance_page_model.h"
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"
#include "features/settings/presentation/interface_gallery_model.h"
#include "features/settings/presentation/settings_pages.h"

#include "appearance_test_support.h"
#include "core/navigation/navigator.h"
#include "core/theme/font_choice.h"
#include "core/theme/theme_bridge.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>

namespace trivalo::settings::testing {
namespace {

using theme::TrivaloThemePreference;
using theme::TrivaloUiLayout;

using ::trivalo::testing::findVisible;

// The order of the members matters: the bridge and the pages are built from the harness and the
// navigator, so those are declared first and destroyed last. Only one page is alive at a time,
// held by object, with its model in model and a plain pointer to its root item in root.
class AppearanceScreensUiTest : public ::testing::Test {
protected:
    AppearanceHarness h;
    // The app's theme as the root builds it from the same providers, on the test's clock.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(h.clock);
        // The bridge is shared as soon as it exists, so that it is already in place when the first
        // page is created.
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    navigation::Navigator navigator;
    std::unique_ptr<SettingsPages> pages = [this] {
        auto made = std::make_unique<SettingsPages>(*h.container, navigator, h.messenger, false);
        SettingsPages::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QObject> model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
        syncTheme();
    }

    // Teardown runs from the user to the used: the view before the model it is bound to, then the
    // engine, then the pages. The shared pointer to the bridge is cleared while the bridge still
    // exists, since members are destroyed only after this returns.
    void TearDown() override {
        object.reset();
        model.reset();
        engine.reset();
        pages.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // Copies layout, accent, font, mode and text size from the providers to the bridge. Nothing in
    // the fixture does this on its own, so a test must call it after a choice that changes the
    // look, and before it measures or takes a screenshot.
    void syncTheme() {
        const TrivaloUiLayout layout = h.container->read(theme::activeUiLayoutProvider);
        const theme::AppearancePreferences appearance = h.container->read(theme::effectiveAppearanceProvider);
        const QString family = theme::fontFamily(appearance.font);
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout, appearance.accent, family),
                          theme::TrivaloTheme::darkFor(layout, appearance.accent, family));
        switch (h.container->read(theme::themeControllerProvider)) {
        case TrivaloThemePreference::light: bridge->setMode(theme::ThemeMode::light); break;
        case TrivaloThemePreference::dark: bridge->setMode(theme::ThemeMode::dark); break;
        case TrivaloThemePreference::system: bridge->setMode(theme::ThemeMode::system); break;
        }
        bridge->setTextScale(theme::AppearanceTextScaler::forSize(appearance.size, 1.0).textScaleFactor());
        // Moves the clock two animation lengths on, past the end of the theme transition.
        // Otherwise a screenshot could catch colours halfway between the old theme and the new.
        h.clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    void show(const char* file, std::unique_ptr<QObject> pageModel, QSize size) {
        // The old view goes before its model is replaced, because its bindings still refer to that
        // model.
        object.reset();
        model = std::move(pageModel);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Settings/") + QLatin1String(file)));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is passed as an initial property, so it is set before the page's bindings are
        // first evaluated. Setting it after creation would let them run once without a model.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        resize(size);
    }

    void resize(QSize size) {
        window->resize(size);
        // This makes the page a visual child of the window only; object still owns it. Repeating
        // the call on a later resize changes nothing.
        root->setParentItem(window->contentItem());
        root->setSize(size);
        window->grabWindow();  // lays the page out
        h.clock.pump();
    }

    // Finds visible items only, so a null result means either absent or hidden. The search starts
    // at the page's root and does not cover what lies elsewhere in the window, such as an open
    // sheet.
    QQuickItem* item(const QString& name) const { return findVisible(root, name); }

    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("appearance"), name);
    }

    std::unique_ptr<QObject> appearancePage() {
        // The host is captured by copy, as the page calls the factory after this function has
        // returned. The container, navigator and messenger it points to belong to the fixture.
        const ChatWallpaperGalleryHost host{h.container.get(), &navigator, &h.messenger};
        return std::make_unique<AppearancePageModel>(
            *h.container, QPointer<navigation::Messenger>(&h.messenger), false,
            [host](const QString& userId) { return makeChatWallpaperGallery(host, userId, true); });
    }

    // Every card as wide as the formula gives for the width they share; the third card on the
    // first row exactly when there are three columns.
    void expectCardsFollowTheFormula() {
        QQuickItem* cards = item(QStringLiteral("appearance-theme-cards"));
        ASSERT_TRUE(cards);
        const double width = cards->width();
        const int columns = AppearancePageModel::themeCardColumns(width, bridge->textScale());
        QQuickItem* light = item(QStringLiteral("theme-option-light"));
        QQuickItem* system = item(QStringLiteral("theme-option-system"));
        ASSERT_TRUE(light && system);
        // The gaps between columns are 8 wide and come off before the width is shared. For 300 and
        // three columns that is (300 - 16) / 3 = 94.67 a card; for two columns it is (300 - 8) / 2
        // = 146.
        EXPECT_NEAR(light->width(), (width - (columns - 1) * 8) / columns, 0.01) << width;
        // System is the third card, so it leaves the first row with one or two columns. Comparing
        // the two conditions catches both a missing wrap and a needless one.
        EXPECT_EQ(system->y() == light->y(), columns == 3) << width;
    }
};

TEST_F(AppearanceScreensUiTest, TheAppearancePageInEveryLook) {
    struct Width {
        const char* name;
        QSize size;
    } widths[] = {{"narrow", {360, 1180}}, {"wide", {1100, 1000}}};
    // Three layouts, two languages, two themes and two widths give 24 screenshots. All four values
    // go into the name, so none overwrites another.
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::panoramaDark, TrivaloUiLayout::neon}) {
        h.chooseLayout(layout);
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                h.chooseTheme(dark ? TrivaloThemePreference::dark : TrivaloThemePreference::light);
                syncTheme();
                for (const Width& width : widths) {
                    // The page is created anew for each width, after the language and the theme
                    // are set, so its texts and colours start out in the look being captured.
                    show("AppearancePage.qml", appearancePage(), width.size);
                    EXPECT_EQ(item(QStringLiteral("appearance-neon-note")) != nullptr, layout == TrivaloUiLayout::neon);
                    ASSERT_TRUE(item(QStringLiteral("appearance-wallpaper-panel")));
                    EXPECT_TRUE(item(QStringLiteral("chat-wallpaper-gallery")));
                    expectCardsFollowTheFormula();
                    shoot(QStringLiteral("appearance-%1-%2-%3-%4")
                              .arg(toWire(layout), english ? "en" : "pt", dark ? "dark" : "light", width.name));
                }
            }
        }
    }
}

TEST_F(AppearanceScreensUiTest, ChoicesRestyleThePageAndCardsWrapWithTheTextSize) {
    h.chooseLayout(TrivaloUiLayout::midnightEmerald);
    syncTheme();
    show("AppearancePage.qml", appearancePage(), {360, 1180});
    expectCardsFollowTheFormula();
    // The page is shown once in this test, so this pointer stays valid to the end. Another show()
    // would delete the model behind it.
    auto* page = static_cast<AppearancePageModel*>(model.get());

    // Emitting the signal runs the control's handler directly, without a mouse event or a hit
    // test, so the control's position does not matter.
    QMetaObject::invokeMethod(item(QStringLiteral("appearance-accent-rose")), "clicked");
    h.clock.pump();
    EXPECT_EQ(page->accent(), QStringLiteral("rose"));

    // The size sheet: the chosen size scales every text, and the cards wrap onto two rows.
    QMetaObject::invokeMethod(item(QStringLiteral("appearance-size")), "clicked");
    h.clock.pump();
    ASSERT_TRUE(page->sizeSheetOpen());
    window->grabWindow();
    // The search starts at the window's content item, since a sheet need not lie below the page's
    // own root. The grab just before gives the freshly opened sheet a layout pass first.
    QQuickItem* extraLarge = findVisible(window->contentItem(), QStringLiteral("appearance-size-extraLarge"));
    ASSERT_TRUE(extraLarge);
    shoot(QStringLiteral("appearance-size-sheet"));
    QMetaObject::invokeMethod(extraLarge, "clicked");
    h.clock.pump();
    syncTheme();
    // The new text scale alone does not settle the card sizes; this lays the page out again before
    // they are measured.
    resize({360, 1180});
    EXPECT_EQ(page->sizeLabel(), QStringLiteral("Extra grande"));
    // The formula check below would also accept three columns, so the count is pinned here: at
    // this width the largest text must really force a wrap.
    EXPECT_EQ(AppearancePageModel::themeCardColumns(item(QStringLiteral("appearance-theme-cards"))->width(),
                                                    bridge->textScale()),
              2);
    expectCardsFollowTheFormula();

    QMetaObject::invokeMethod(item(QStringLiteral("appearance-font")), "clicked");
    h.clock.pump();
    window->grabWindow();
    QQuickItem* lexend = findVisible(window->contentItem(), QStringLiteral("appearance-font-lexend"));
    ASSERT_TRUE(lexend);
    shoot(QStringLiteral("appearance-font-sheet"));
    EXPECT_TRUE(page->fontSheetOpen());
    QMetaObject::invokeMethod(lexend, "clicked");
    h.clock.pump();
    syncTheme();
    resize({360, 1180});
    EXPECT_EQ(page->fontFamily(), QStringLiteral("Lexend"));
    shoot(QStringLiteral("appearance-after-choices"));
}

TEST_F(AppearanceScreensUiTest, TheGalleryAndAPreviewBeforeAndAfterApplying) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            h.chooseTheme(dark ? TrivaloThemePreference::dark : TrivaloThemePreference::light);
            syncTheme();
            show("InterfaceGalleryPage.qml", std::make_unique<InterfaceGalleryModel>(*h.container, false, nullptr),
                 {1100, 760});
            shoot(QStringLiteral("gallery-%1-%2-wide").arg(english ? "en" : "pt", dark ? "dark" : "light"));
            // These layouts are handed to the preview and not chosen, so the pages are captured
            // before either has been applied.
            for (const TrivaloUiLayout layout : {TrivaloUiLayout::violetBloom, TrivaloUiLayout::neon}) {
                show("InterfacePreviewPage.qml", std::make_unique<InterfacePreviewModel>(*h.container, layout, false, nullptr),
                     {1100, 760});
                shoot(QStringLiteral("preview-%1-%2-%3").arg(toWire(layout), english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
    }
    // The loop ends with the dark theme chosen. The language guard has gone out of scope by now,
    // and the texts expected from here on are Portuguese.
    h.chooseTheme(TrivaloThemePreference::light);
    syncTheme();
    show("InterfaceGalleryPage.qml", std::make_unique<InterfaceGalleryModel>(*h.container, false, nullptr), {360, 760});
    shoot(QStringLiteral("gallery-pt-light-narrow"));

    // Counts the preview's calls to its close callback. The callback only counts and leaves the
    // page in place, so the same button can be read again after the click.
    int closed = 0;
    show("InterfacePreviewPage.qml",
         std::make_unique<InterfacePreviewModel>(*h.container, TrivaloUiLayout::violetBloom, false, [&closed] { ++closed; }),
         {360, 760});
    QQuickItem* button = item(QStringLiteral("interface-preview-button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Aplicar Violeta"));
    QMetaObject::invokeMethod(button, "clicked");
    h.clock.pump();
    syncTheme();
    EXPECT_EQ(closed, 1);
    // The button's label follows the active layout: once violet is applied, the same button offers
    // to go back to the default.
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Restaurar interface padrão"));
    shoot(QStringLiteral("preview-violet_bloom-applied"));

    show("InterfaceGalleryPage.qml", std::make_unique<InterfaceGalleryModel>(*h.container, false, nullptr), {360, 760});
    QQuickItem* violet = item(QStringLiteral("interface-subtitle-violet_bloom"));
    QQuickItem* panorama = item(QStringLiteral("interface-subtitle-panorama_dark"));
    ASSERT_TRUE(violet && panorama);
    // Current and default are separate marks: violet is now the layout in use, while panorama
    // keeps its mark as the application's default.
    EXPECT_EQ(violet->property("text").toString(), QStringLiteral("Interface atual"));
    EXPECT_EQ(panorama->property("text").toString(), QStringLiteral("Padrão do aplicativo"));
    shoot(QStringLiteral("gallery-after-applying"));
}

}  // namespace
}  // namespace trivalo::settings::testing
