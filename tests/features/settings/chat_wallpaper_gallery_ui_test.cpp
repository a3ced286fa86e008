/*
 * Loads the wallpaper page and its compact strip from their QML, backs them with models from
 * makeChatWallpaperGallery, and checks tile sizes, the selected mark and navigation. A test calls
 * showPage or showStrip, which replaces the current root item, sizes it and settles its layout;
 * items are then looked up by objectName. Both views share one provider container, so a wallpaper
 * picked on the page is seen by the strip. Time is a fake clock, so queued work runs when a helper
 * pumps or advances it. Screenshots are saved along the way.
 */
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/chat_wallpaper.h"
#include "core/theme/theme_bridge.h"
#include "features/conversations/application/local_history_providers.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace trivalo::settings {
namespace {

using L = theme::TrivaloUiLayout;

// Member order matters: members are destroyed in reverse, so the clock and the container outlive
// what was built on them. TearDown releases the QML side earlier, in an order of its own.
class ChatWallpaperGalleryUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    QTemporaryDir support;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    // The signed-in owner is u-1, preferences live in memory and wallpaper files go to a temporary
    // directory, so each test starts with nothing chosen.
    state::ProviderContainer container{{
        state::overrideWithValue(theme::appearanceStorageProvider, preferences),
        state::overrideWithValue(theme::wallpaperDirectoryProvider,
                                 std::function<QString()>([path = support.path()] { return path; })),
        state::overrideWithValue(conversations::localHistoryOwnerProvider,
                                 std::optional<auth::StoredAuthenticatedSession>({QStringLiteral("u-1"), 1})),
    }};
    navigation::Navigator navigator;
    navigation::Messenger messenger{clock};
    // The test's own theme on the test's clock, made before the engine and gone after it.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        // The shared slot holds a raw pointer. TearDown clears it while this unique_ptr still owns
        // the bridge, so it does not dangle.
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<ChatWallpaperGalleryModel> strip;
    // The strip's model belongs to the fixture, while the page's model is released to the QML
    // object. This QPointer just watches it and turns null once the model is destroyed.
    QPointer<ChatWallpaperGalleryModel> page;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        look(L::panoramaDark, false);
    }

    // The items go before the model they bind to, and both go before the engine that runs their
    // bindings. The shared theme is cleared last, because bindings may read it until then.
    void TearDown() override {
        object.reset();
        strip.reset();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // Switches layout and mode, then moves the clock by twice the animation length, so colours
    // have reached their final values before anything is drawn or measured.
    void look(L layout, bool dark) {
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    ChatWallpaperGalleryHost host() { return {&container, &navigator, &messenger}; }

    // The full page, as the navigator would make it, `width` wide.
    void showPage(int width) {
        // The old item tree goes before a new model is made, so two pages never exist at once.
        object.reset();
        auto made = makeChatWallpaperGallery(host(), QStringLiteral("u-1"), false);
        page = made.get();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Settings/ChatWallpaperPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(
            {{"gallery", QVariant::fromValue<QObject*>(made.release())},
             {"navigator", QVariant::fromValue<QObject*>(&navigator)}}));
        place(component, width, 900);
    }

    // The compact strip alone, `width` wide.
    void showStrip(int width) {
        object.reset();
        // The model is made once and kept across calls, so later strips show how the same model
        // reacts to changes. A test may also put its own model here first, as the other-account
        // test does.
        if (!strip) strip = makeChatWallpaperGallery(host(), QStringLiteral("u-1"), true);
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Settings/ChatWallpaperGallery.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Passes a plain pointer: the fixture keeps ownership, so this model outlives each QML
        // object made for it.
        object.reset(component.createWithInitialProperties({{"gallery", QVariant::fromValue<QObject*>(strip.get())}}));
        place(component, width, 200);
    }

    // Puts the new root into the window and settles it. If the component created no item, the
    // assertion leaves just this helper, and root stays null.
    void place(QQmlComponent& component, int width, int height) {
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(width, height);
        // Sets the visual parent alone; the object member still owns the item. The size is set by
        // hand because a window does not resize items placed in its contentItem.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(width, height));
        clock.pump();
        polish(root);
    }

    // Qt normally polishes items right before a frame is drawn, so without a frame the positions
    // could be stale. Going parent first means that children are listed after their parent's own
    // layout has run.
    static void polish(QQuickItem* item) {
        item->ensurePolished();
        for (QQuickItem* child : item->childItems()) polish(child);
    }

    // Searches depth first through visual children, which is where a Repeater puts its delegates.
    // The first match wins, hidden items match too, and null means that no such item exists, which
    // the tests use to prove absence.
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) const { return find(root, name); }

    // Emits the button's clicked signal directly, with no mouse event. A disabled button would
    // emit it as well, hence the explicit check for enabled.
    void tap(const QString& name) {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        clock.pump();
        polish(root);
    }

    // Which tiles carry the selected mark.
    QStringList marked(const QStringList& names) const {
        QStringList out;
        for (const QString& name : names) {
            QQuickItem* tile = item(QStringLiteral("chat-wallpaper-") + name);
            // Asks for both the property and a visible check item, because find also returns
            // hidden items. Names without a tile are skipped, and the result keeps the order of
            // the names passed in.
            if (tile && tile->property("selected").toBool() && find(tile, QStringLiteral("chat-wallpaper-check"))->isVisible())
                out.append(name);
        }
        return out;
    }

    void shoot(const QString& name) {
        polish(root);
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("appearance"), name);
    }
};

// In the order the grid lays them out. With n columns, entry n is the first tile of the second
// row: dunes for two columns, ridge for four.
const QStringList gridNames{"theme", "plain", "dunes", "tide", "ridge", "grove", "constellation", "arches"};

TEST_F(ChatWallpaperGalleryUiTest, TheGridFollowsTheWidthAndItsMarkMovesToTheAppliedWallpaper) {
    struct Case {
        int window;
        int columns;
    };
    // The gallery is the window less 32, at most 800: 328 and 800 wide.
    for (const Case c : {Case{360, 2}, Case{1100, 4}}) {
        showPage(c.window);
        const double width = std::min(800.0, c.window - 32.0);
        // Gaps are 10 wide. A window of 360 gives (328 - 10) / 2 = 159 per tile, and one of 1100
        // gives (800 - 30) / 4 = 192.5.
        const double tile = (width - (c.columns - 1) * 10) / c.columns;
        EXPECT_EQ(page->gridColumns(), c.columns) << c.window;
        QQuickItem* first = item(QStringLiteral("chat-wallpaper-theme"));
        QQuickItem* second = item(QStringLiteral("chat-wallpaper-plain"));
        QQuickItem* belowFirst = item(QStringLiteral("chat-wallpaper-") + gridNames[c.columns]);
        ASSERT_TRUE(first && second && belowFirst);
        EXPECT_NEAR(first->width(), tile, 0.5) << c.window;
        EXPECT_NEAR(second->x() - first->x(), tile + 10, 0.5) << c.window;
        EXPECT_NEAR(belowFirst->x(), first->x(), 0.5) << c.window;
        EXPECT_GT(belowFirst->y(), first->y()) << c.window;
        EXPECT_TRUE(item(QStringLiteral("chat-wallpaper-image")));
        // The page offers its own image tile; the separate picker button belongs to the strip.
        EXPECT_FALSE(item(QStringLiteral("chat-wallpaper-image-picker")));
    }

    // With nothing stored yet, the mark sits on the theme's own wallpaper.
    EXPECT_EQ(marked(gridNames), QStringList{"theme"});
    shoot(QStringLiteral("wallpaper-page-before"));
    tap(QStringLiteral("chat-wallpaper-constellation"));
    EXPECT_EQ(marked(gridNames), QStringList{"constellation"});
    shoot(QStringLiteral("wallpaper-page-after"));

    // Saves 24 pictures: two languages, two modes, three layouts and two widths. The page is
    // rebuilt for each one, after the theme has settled.
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            for (const L layout : {L::graphiteCopper, L::panoramaDark, L::neon}) {
                look(layout, dark);
                for (const int width : {360, 1100}) {
                    showPage(width);
                    shoot(QStringLiteral("wallpaper-page-%1-%2-%3-%4")
                              .arg(theme::toWire(layout), english ? "en" : "pt", dark ? "dark" : "light")
                              .arg(width));
                }
            }
        }
    }
}

TEST_F(ChatWallpaperGalleryUiTest, TheStripShowsItsSlotsAndTheCurrentWallpaperInTheLastOne) {
    struct Case {
        int width;
        QStringList tiles;
    };
    // Gaps are 8 wide, and both widths give tiles of 88: (184 - 8) / 2 and (472 - 32) / 5. Dunes
    // is in neither list, so its absence is checked too.
    for (const Case& c : {Case{184, {"theme", "ridge"}}, Case{472, {"theme", "ridge", "grove", "constellation", "tide"}}}) {
        showStrip(c.width);
        for (const QString& name : QStringList{"theme", "ridge", "grove", "constellation", "tide", "dunes"}) {
            QQuickItem* tile = item(QStringLiteral("chat-wallpaper-") + name);
            EXPECT_EQ(tile != nullptr, c.tiles.contains(name)) << c.width << " " << name.toStdString();
            if (tile) EXPECT_NEAR(tile->width(), (c.width - (c.tiles.size() - 1) * 8.0) / c.tiles.size(), 0.5);
        }
        EXPECT_TRUE(item(QStringLiteral("appearance-wallpaper-gallery")));
        EXPECT_TRUE(item(QStringLiteral("chat-wallpaper-image-picker")));
        EXPECT_EQ(item(QStringLiteral("chat-wallpaper-image-picker"))->property("text").toString(),
                  QStringLiteral("Escolher uma imagem"));
        shoot(QStringLiteral("wallpaper-strip-%1").arg(c.width));
    }
    EXPECT_EQ(marked({"theme", "ridge"}), QStringList{"theme"});

    // A wallpaper chosen on the page shows in the strip's last slot, marked.
    showPage(1100);
    tap(QStringLiteral("chat-wallpaper-dunes"));
    // The strip's model is the one from the loop above, so the choice made on the page must reach
    // it through the shared container.
    showStrip(472);
    EXPECT_EQ(marked({"theme", "ridge", "grove", "constellation", "dunes"}), QStringList{"dunes"});
    // Dunes took the last slot, so tide, which filled it before, has to be gone.
    EXPECT_FALSE(item(QStringLiteral("chat-wallpaper-tide")));
    shoot(QStringLiteral("wallpaper-strip-dunes"));

    // "Ver galeria" pushes the full page.
    tap(QStringLiteral("appearance-wallpaper-gallery"));
    // showPage loads its QML without the navigator, so this is the first route pushed.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("chat-wallpaper"));
}

TEST_F(ChatWallpaperGalleryUiTest, AnotherAccountsGalleryIsEmpty) {
    // Set before showStrip, which would otherwise make a model for u-1, the account that owns the
    // local data.
    strip = makeChatWallpaperGallery(host(), QStringLiteral("u-2"), true);
    showStrip(472);
    EXPECT_FALSE(root->isVisible());
    // An implicit height of zero leaves no gap in a surrounding layout, and the tiles are not
    // created at all rather than merely hidden.
    EXPECT_EQ(root->implicitHeight(), 0);
    EXPECT_FALSE(item(QStringLiteral("chat-wallpaper-theme")));
    EXPECT_FALSE(item(QStringLiteral("appearance-wallpaper-gallery")));
}

}  // namespace
}  // namespace trivalo::settings
