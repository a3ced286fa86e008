#include "root/app_entry_point.h"

#include "core/config/app_environment.h"
#include "core/config/app_environment_providers.h"
#include "core/network/network_availability.h"
#include "core/state/provider_container.h"
#include "support/qml_test_support.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo {
namespace {

// Collects what the app logs while it lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg) lines().append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }

    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler _previous;
};

QVariantMap validValues() {
    return {
        {"APP_NAME", QStringLiteral("Trivalo")},         {"APP_MODE", QStringLiteral("api")},
        {"API_BASE_URL", QStringLiteral("https://a.example")}, {"WS_URL", QStringLiteral("wss://a.example")},
        {"PRIVACY_POLICY_URL", QStringLiteral("https://a.example/p")},
        {"TERMS_URL", QStringLiteral("https://a.example/t")},  {"SUPPORT_EMAIL", QStringLiteral("s@a.example")},
    };
}

TEST(AppEntryPointTest, AnInvalidConfigurationIsReportedWithItsTypeAndStopsStartUp) {
    LogCapture log;
    QVariantMap values = validValues();
    values.remove("WS_URL");
    EXPECT_FALSE(readStartupEnvironment(values).has_value());
    EXPECT_EQ(LogCapture::lines(), QStringList{"AppEnvironmentException: Missing required configuration: WS_URL"});

    EXPECT_TRUE(readStartupEnvironment(validValues()).has_value());
}

TEST(AppEntryPointTest, TheRootScopeGetsTheConfigurationAndAFreshAdapterPerBuild) {
    const auto environment = *readStartupEnvironment(validValues());
    state::ProviderContainer scope(rootScopeOverrides(environment));
    EXPECT_EQ(scope.read(config::appEnvironmentProvider), environment);
    EXPECT_TRUE(scope.read(config::useApiServicesProvider));

    const auto first = scope.read(network::callNetworkAdapterProvider);
    ASSERT_NE(first, nullptr);
    scope.invalidate(network::callNetworkAdapterProvider);
    EXPECT_NE(scope.read(network::callNetworkAdapterProvider), first);
}

QQuickItem* rootViewIn(QQuickWindow& window) {
    for (QQuickItem* item : window.contentItem()->childItems()) {
        if (item->objectName() == QLatin1String("trivalo-root")) return item;
    }
    return nullptr;
}

// Visual children are not always QObject children (the navigator's pages).
QQuickItem* routePageUnder(QQuickItem* item) {
    if (item->objectName().startsWith(QLatin1String("route-page:"))) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = routePageUnder(child)) return found;
    }
    return nullptr;
}

TEST(AppEntryPointTest, StartsWithTheBuildsConfigurationAndStopsCleanly) {
    testing::QmlWarningGuard qmlWarnings;
    QQuickWindow window;
    AppLaunch launch;
    launch.window = &window;
    ASSERT_TRUE(startApp(launch));
    ASSERT_NE(rootScope(), nullptr);
    EXPECT_EQ(rootScope()->read(config::appEnvironmentProvider), config::AppEnvironment::fromBuildDefines());

    QQuickItem* root = rootViewIn(window);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("appName").toString(), config::AppEnvironment::fromBuildDefines().appName);
    // The bundled families are known from the first frame; these two exist only in the bundle.
    for (const char* family : {"DM Sans", "Space Mono"})
        EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(family))) << family;

    // The navigator deletes its pages after its view: stopping must not leave them for the loop,
    // where they would outlive the scope they read (a frame callback of theirs reading a closed
    // scope).
    const QPointer<QQuickItem> page = routePageUnder(root);
    ASSERT_TRUE(page);

    stopApp();
    EXPECT_EQ(rootScope(), nullptr);
    EXPECT_EQ(rootViewIn(window), nullptr);
    EXPECT_FALSE(page) << "a page of the app is still alive after it stopped";
    // What the app started meanwhile ends on the loop's next turn, as it would in the host.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace trivalo
