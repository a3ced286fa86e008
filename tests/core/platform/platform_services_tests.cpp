#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/file_locations.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"

#include "platform_test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>

#include <gtest/gtest.h>

namespace trivalo::platform {
namespace {

TEST(AppLifecycleTest, MapsQtApplicationStates) {
    struct Case {
        Qt::ApplicationState qt;
        AppLifecycleState state;
        const char* wire;
    };
    const Case cases[] = {
        {Qt::ApplicationActive, AppLifecycleState::resumed, "resumed"},
        {Qt::ApplicationInactive, AppLifecycleState::inactive, "inactive"},
        {Qt::ApplicationHidden, AppLifecycleState::hidden, "hidden"},
        {Qt::ApplicationSuspended, AppLifecycleState::paused, "paused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(lifecycleStateFor(c.qt), c.state);
        EXPECT_EQ(toWire(c.state), c.wire);
    }
}

TEST(AppLifecycleTest, FakeEmitsOnlyRealChanges) {
    FakeAppLifecycle lifecycle;
    QList<AppLifecycleState> seen;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&seen](AppLifecycleState state) { seen << state; });
    lifecycle.setState(AppLifecycleState::resumed);
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(seen, (QList<AppLifecycleState>{AppLifecycleState::paused, AppLifecycleState::resumed}));
}

TEST(ConnectivityTest, MapsReachabilityAndTransportMedium) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using T = ConnectivityTransport;
    struct Case {
        R reachability;
        M medium;
        T expected;
    };
    const Case cases[] = {
        {R::Disconnected, M::WiFi, T::none},
        {R::Online, M::WiFi, T::wifi},
        {R::Online, M::Ethernet, T::ethernet},
        {R::Site, M::Cellular, T::mobile},
        {R::Local, M::Bluetooth, T::other},
        {R::Unknown, M::Unknown, T::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toWire(c.expected).toStdString());
        EXPECT_EQ(transportsFor(c.reachability, c.medium), QList<T>{c.expected});
    }
}

TEST(ConnectivityTest, RealConnectivityAlwaysReportsSomething) {
    NetworkInformationConnectivity connectivity;
    EXPECT_FALSE(connectivity.transports().isEmpty());
    if (!connectivity.hasBackend()) {
        EXPECT_EQ(connectivity.transports(), QList<ConnectivityTransport>{ConnectivityTransport::other});
        EXPECT_TRUE(connectivity.isOnline());
    }
}

TEST(ConnectivityTest, FakeReportsChangesAndOffline) {
    FakeConnectivity connectivity;
    QList<QList<ConnectivityTransport>> seen;
    QObject::connect(&connectivity, &Connectivity::transportsChanged,
                     [&seen](const QList<ConnectivityTransport>& transports) { seen << transports; });
    connectivity.setTransports({ConnectivityTransport::wifi});
    connectivity.goOffline();
    EXPECT_FALSE(connectivity.isOnline());
    connectivity.setTransports({});
    EXPECT_EQ(seen, QList<QList<ConnectivityTransport>>{{ConnectivityTransport::none}});
}

TEST(FileLocationsTest, RootedLocationsAreDistinctFoldersUnderTheRoot) {
    const QString root = QDir::temp().absoluteFilePath("trivalo-locations");
    const FileLocations locations(root);
    const QStringList all{locations.applicationSupport(), locations.temporary(), locations.documents(),
                          locations.pictures(),           locations.videos(),    locations.music(),
                          locations.downloads()};
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    for (const QString& folder : all) {
        EXPECT_TRUE(folder.startsWith(root + "/")) << folder.toStdString();
    }
}

TEST(FileLocationsTest, StandardLocationsAreAbsolute) {
    const FileLocations locations;
    for (const QString& folder : {locations.applicationSupport(), locations.temporary(), locations.downloads()}) {
        EXPECT_TRUE(QDir::isAbsolutePath(folder)) << folder.toStdString();
    }
}

TEST(FakeSecureStoreTest, InjectedFailuresThrowOnceOrUntilCleared) {
    FakeSecureStore store;
    waitForTask(store.write("token", "t1"));

    store.failNextWrite("locked");
    try {
        waitForTask(store.write("token", "t2"));
        ADD_FAILURE() << "the write should have failed";
    } catch (const SecureStoreException& error) {
        EXPECT_EQ(error.message(), "locked");
    }
    EXPECT_EQ(waitForTask(store.read("token")), QStringLiteral("t1")) << "a failed write changes nothing";

    store.failEverything();
    EXPECT_THROW(waitForTask(store.read("token")), SecureStoreException);
    EXPECT_THROW(waitForTask(store.remove("token")), SecureStoreException);
    store.failEverything(std::nullopt);
    waitForTask(store.remove("token"));
    EXPECT_EQ(waitForTask(store.read("token")), std::nullopt);
}

}  // namespace
}  // namespace trivalo::platform
