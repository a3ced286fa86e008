// The device-link screen offscreen: which parts show for each state of the sign-in, and a PNG of
// each for a person to look at (written under the build folder, paths printed).

#include "core/icons/qml_registration.h"
#include "core/localization/app_language_preference.h"
#include "core/localization/ui_text.h"
#include "core/theme/theme_bridge.h"
#include "features/auth/application/windows_link_login.h"
#include "features/auth/device_link_fakes.h"
#include "features/auth/presentation/device_link/qml_registration.h"
#include "features/auth/presentation/device_link/qr_code.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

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
        themeBridge.setThemes(L::panoramaDark, theme::TrivaloTheme::lightFor(L::panoramaDark),
                              theme::TrivaloTheme::darkFor(L::panoramaDark));
        themeBridge.setMode(theme::ThemeMode::dark);
        static bool registered = false;
        if (!registered) {
            theme::registerThemeSingleton(&themeBridge);
            qmlRegisterSingletonInstance("Trivalo.Localization", 1, 0, "UiText", &uiText);
            registered = true;
        }
        icons::registerQmlTypes();
        registerDeviceLinkQmlTypes();
        clock.pump();
    }

    // Shows the screen at `width`, saves a PNG and answers the visible state of the named items.
    std::map<QString, bool> shoot(const QString& name, int width, const QStringList& items) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/DeviceLink/WindowsLinkPanel.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"login", QVariant::fromValue<QObject*>(&login)}}));
        auto* item = qobject_cast<QQuickItem*>(object.get());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        std::map<QString, bool> visible;
        if (!item) {
            return visible;
        }
        QQuickWindow window;
        window.resize(width, 760);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(width, 760));
        clock.pump();
        for (const QString& objectName : items) {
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

    // The countdown items QML creates read the real clock; start the fake one there too.
    async::FakeClock clock{QDateTime::currentDateTimeUtc()};
    platform::FakePreferences preferences;
    localization::AppLanguagePreference language{preferences};
    localization::UiText uiText{language, QList<QLocale>{QLocale(QStringLiteral("pt_BR"))}};
    theme::ThemeBridge themeBridge{clock};
    QQmlEngine engine;
    platform::FakeAppLifecycle lifecycle;
    std::shared_ptr<testing::FakeLinkApi> api = std::make_shared<testing::FakeLinkApi>();
    WindowsLinkLogin login{api, [](AuthResponse) -> QCoro::Task<void> { co_return; }, QStringLiteral("windows"), clock,
                           lifecycle};
};

TEST_F(DeviceLinkPanelUiTest, ShowsProgressThenTheCodeThenTheFailure) {
    const QStringList items{"windows-link-screen", "windows-link-heading", "windows-link-progress", "windows-link-qr",
                            "windows-link-scan-corners", "windows-link-renewal", "windows-link-failure",
                            "windows-link-retry", "windows-link-brand", "windows-link-compact-brand"};

    auto generating = shoot(QStringLiteral("generating-wide"), 1280, items);
    EXPECT_TRUE(generating["windows-link-screen"]);
    EXPECT_TRUE(generating["windows-link-heading"]);
    EXPECT_TRUE(generating["windows-link-progress"]);
    EXPECT_TRUE(generating["windows-link-brand"]);
    EXPECT_FALSE(generating["windows-link-compact-brand"]);
    EXPECT_FALSE(generating["windows-link-qr"]);
    EXPECT_FALSE(generating["windows-link-renewal"]);

    const QString id(43, u'q');
    api->creates.back().answer.complete(DeviceLink{id, DeviceLink::payloadPrefix + id, clock.now().addSecs(300)});
    clock.pump();
    auto showing = shoot(QStringLiteral("showing-narrow"), 640, items);
    EXPECT_TRUE(showing["windows-link-qr"]);
    EXPECT_TRUE(showing["windows-link-scan-corners"]);
    EXPECT_TRUE(showing["windows-link-renewal"]);
    EXPECT_FALSE(showing["windows-link-progress"]);
    EXPECT_TRUE(showing["windows-link-compact-brand"]);
    EXPECT_FALSE(showing["windows-link-brand"]);

    clock.advance(std::chrono::seconds(2));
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

}  // namespace
}  // namespace trivalo::auth
