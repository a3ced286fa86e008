// The device-link screen offscreen: which parts show for each state of the sign-in, and a PNG of
// each for a person to look at (written under the build folder, paths printed).

#include "core/theme/theme_bridge.h"
#include "features/auth/application/windows_link_login.h"
#include "features/auth/device_link_fakes.h"
#include "features/auth/presentation/device_link/qr_code.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <iostream>

namespace trivalo::auth {
namespace {

// Repeater delegates have no QObject parent, so items are looked up through the visual tree.
QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
    // Depth first, starting with the root itself; the first match wins, and a name that is nowhere
    // in the tree gives null.
    if (root->objectName() == objectName) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

// A null item counts as not shown, so a lookup can be passed in directly. A false result therefore
// covers both a hidden item and one that does not exist in the current state.
bool isShown(QQuickItem* item) {
    for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (!at->isVisible()) {
            return false;
        }
    }
    return item != nullptr;
}

class DeviceLinkPanelUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        using L = theme::TrivaloUiLayout;
        // The themes and mode are set and the bridge is shared before any test creates the screen,
        // so its first bindings already see the dark panorama theme.
        themeBridge.setThemes(L::panoramaDark, theme::TrivaloTheme::lightFor(L::panoramaDark),
                              theme::TrivaloTheme::darkFor(L::panoramaDark));
        themeBridge.setMode(theme::ThemeMode::dark);
        theme::ThemeBridge::setShared(&themeBridge);
        ::trivalo::testing::prepareQmlEngine(engine);
        // Runs the work queued while the fields were built. The tests count on the login's link
        // request being held in api->creates from here on.
        clock.pump();
    }

    // The screen over `login` at `width`, in a window of its own.
    struct Shown {
        // Declared before object so that it is destroyed after it: the item leaves a window that
        // still exists. item is only a view of object and owns nothing.
        std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
        std::unique_ptr<QObject> object;
        QQuickItem* item = nullptr;
    };
    Shown show(int width) {
        Shown shown;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Auth/WindowsLinkPanel.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        // login is passed as an initial property so that it is set before the component's bindings
        // are evaluated for the first time.
        shown.object.reset(component.createWithInitialProperties({{"login", QVariant::fromValue<QObject*>(&login)}}));
        shown.item = qobject_cast<QQuickItem*>(shown.object.get());
        EXPECT_TRUE(shown.item) << component.errorString().toStdString();
        // The failure is already recorded; callers must check item before using it.
        if (!shown.item) return shown;
        shown.window->resize(width, 760);
        // This sets the visual parent only, and object still owns the item. Nothing in the window
        // sizes it, so the size is given by hand next.
        shown.item->setParentItem(shown.window->contentItem());
        shown.item->setSize(QSizeF(width, 760));
        clock.pump();
        return shown;
    }

    // Shows the screen at `width` in both languages, saves a PNG of each and answers the visible
    // state of the named items (the same in both).
    std::map<QString, bool> shoot(const QString& name, int width, const QStringList& items) {
        std::map<QString, bool> visible;
        // Portuguese comes first, then English, so the map handed back is the one from the English
        // pass. The language object lives for one pass, which keeps each picture in its own
        // language.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            visible = shootOnce(name + (english ? QStringLiteral("-en") : QStringLiteral("-pt")), width, items);
        }
        return visible;
    }

    std::map<QString, bool> shootOnce(const QString& name, int width, const QStringList& items) {
        std::map<QString, bool> visible;
        Shown shown = show(width);
        QQuickItem* item = shown.item;
        if (!item) {
            // An empty map makes every name read as false in the tests, since looking up a missing
            // key inserts false.
            return visible;
        }
        QQuickWindow& window = *shown.window;
        for (const QString& objectName : items) {
            // Read from the item tree before anything is drawn, so the answers do not depend on
            // the grabs below.
            visible[objectName] = isShown(findItem(item, objectName));
        }
        const QString folder = QStringLiteral(TRIVALO_BINARY_DIR) + QStringLiteral("/screenshots/device_link");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/%1.png").arg(name);
        // A Canvas paints on the turn after its first frame: draw once, let it paint, then grab.
        (void)window.grabWindow();
        QCoreApplication::processEvents();
        const QImage image = window.grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(path));
        std::cout << "screenshot: " << path.toStdString() << std::endl;
        return visible;
    }

    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    // The countdown items QML creates read the real clock; start the fake one there too.
    async::FakeClock clock{QDateTime::currentDateTimeUtc()};
    theme::ThemeBridge themeBridge{clock};
    QQmlEngine engine;
    platform::FakeAppLifecycle lifecycle;
    std::shared_ptr<testing::FakeLinkApi> api = std::make_shared<testing::FakeLinkApi>();
    // Declared last because it is built from api, clock and lifecycle, and so it is also destroyed
    // before them. No test calls a start method: creating the login is what leads to the first
    // createLink. The completion does nothing, as no test answers a consume with tokens.
    WindowsLinkLogin login{api, [](AuthResponse) -> QCoro::Task<void> { co_return; }, QStringLiteral("windows"), clock,
                           lifecycle};
};

TEST_F(DeviceLinkPanelUiTest, ShowsProgressThenTheCodeThenTheFailure) {
    const QStringList items{"windows-link-screen", "windows-link-heading", "windows-link-progress", "windows-link-qr",
                            "windows-link-scan-corners", "windows-link-renewal", "windows-link-failure",
                            "windows-link-retry", "windows-link-brand", "windows-link-compact-brand"};

    // The held createLink has not been answered yet, which keeps the screen in its progress state
    // for as long as the pictures take.
    auto generating = shoot(QStringLiteral("generating-wide"), 1280, items);
    EXPECT_TRUE(generating["windows-link-screen"]);
    EXPECT_TRUE(generating["windows-link-heading"]);
    EXPECT_TRUE(generating["windows-link-progress"]);
    EXPECT_TRUE(generating["windows-link-brand"]);
    EXPECT_FALSE(generating["windows-link-compact-brand"]);
    EXPECT_FALSE(generating["windows-link-qr"]);
    EXPECT_FALSE(generating["windows-link-renewal"]);

    const QString id(43, u'q');
    // The expiry 300 s ahead lies well beyond the 2 s advanced later, so the link does not run out
    // during the test.
    api->creates.back().answer.complete(DeviceLink{id, DeviceLink::payloadPrefix + id, clock.now().addSecs(300)});
    // Completing the answer is not enough: the waiting coroutine goes on when the clock is pumped,
    // and only then does the login hold the link.
    clock.pump();
    auto showing = shoot(QStringLiteral("showing-narrow"), 640, items);
    EXPECT_TRUE(showing["windows-link-qr"]);
    EXPECT_TRUE(showing["windows-link-scan-corners"]);
    EXPECT_TRUE(showing["windows-link-renewal"]);
    EXPECT_FALSE(showing["windows-link-progress"]);
    EXPECT_TRUE(showing["windows-link-compact-brand"]);
    EXPECT_FALSE(showing["windows-link-brand"]);

    // Two seconds bring on the first poll, and with it the consume entry that the next statement
    // answers.
    clock.advance(std::chrono::seconds(2));
    // A 429 from the poll ends the link and puts the login into its failure state, which takes the
    // code, corners and countdown off the screen.
    api->consumes.back().answer.completeError(std::make_exception_ptr(
        network::ApiException(network::ApiErrorKind::server, QStringLiteral("x"), 429)));
    clock.pump();
    auto failed = shoot(QStringLiteral("failed-wide"), 1280, items);
    EXPECT_TRUE(failed["windows-link-failure"]);
    EXPECT_TRUE(failed["windows-link-retry"]);
    EXPECT_FALSE(failed["windows-link-qr"]);
    EXPECT_FALSE(failed["windows-link-scan-corners"]);
    EXPECT_FALSE(failed["windows-link-renewal"]);
}

TEST_F(DeviceLinkPanelUiTest, ASwitchOfLanguageReRendersEveryLabelOfTheOpenScreen) {
    const QString id(43, u'q');
    api->creates.back().answer.complete(DeviceLink{id, DeviceLink::payloadPrefix + id, clock.now().addSecs(300)});
    clock.pump();
    // The order matters: the failure view is reached from the link that the first pass shows, with
    // the same login.
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failure view" : "code view");
        if (failed) {
            clock.advance(std::chrono::seconds(2));
            ASSERT_FALSE(api->consumes.empty());
            api->consumes.back().answer.completeError(std::make_exception_ptr(
                network::ApiException(network::ApiErrorKind::server, QStringLiteral("x"), 429)));
            clock.pump();
        }
        Shown shown = show(1280);
        ASSERT_TRUE(shown.item);
        // Taken while the interface is in Portuguese, as the baseline for both comparisons below.
        const QStringList portuguese = ::trivalo::testing::visibleTexts(shown.item);
        {
            ::trivalo::testing::InterfaceLanguage english;
            // The screen stays open while the language changes, so new texts can come only from
            // bindings that follow the language. The minimum of 8 keeps the check from passing
            // with hardly any labels compared.
            clock.pump();
            EXPECT_GE(::trivalo::testing::expectShownInLanguage(portuguese, ::trivalo::testing::visibleTexts(shown.item), true), 8);
        }
        // The English object is gone by now and the interface is back in Portuguese, so the same
        // screen has to match its baseline again.
        clock.pump();
        EXPECT_EQ(::trivalo::testing::expectShownInLanguage(portuguese, ::trivalo::testing::visibleTexts(shown.item), false), 0);
    }
}

}  // namespace
}  // namespace trivalo::auth
