/*
 * Checks how Qt's application state and network information are turned into the app's own
 * lifecycle and transport values, where its folders lie, and how the test fakes behave. The two
 * mappings are run as tables through plain functions. The real lifecycle object is then driven
 * with a window, while the real connectivity object is checked only for what holds on any machine.
 * The fakes are tested for when they emit signals and when they fail.
 */
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/file_locations.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"

#include "platform_test_support.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace trivalo::platform {
namespace {

// The window decides between resumed and hidden while Qt reports active or inactive: inactive with
// a shown window is still resumed, active without one is hidden. Hidden and suspended win even
// over a shown window.
TEST(AppLifecycleTest, MapsQtApplicationStates) {
    // A shown window without focus stays in front; only no shown window leaves the foreground.
    struct Case {
        Qt::ApplicationState qt;
        bool windowShown;
        AppLifecycleState state;
    };
    const Case cases[] = {
        {Qt::ApplicationActive, true, AppLifecycleState::resumed},
        {Qt::ApplicationActive, false, AppLifecycleState::hidden},
        {Qt::ApplicationInactive, true, AppLifecycleState::resumed},
        {Qt::ApplicationInactive, false, AppLifecycleState::hidden},
        {Qt::ApplicationHidden, true, AppLifecycleState::hidden},
        {Qt::ApplicationHidden, false, AppLifecycleState::hidden},
        {Qt::ApplicationSuspended, true, AppLifecycleState::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.qt) << " shown " << c.windowShown);
        EXPECT_EQ(lifecycleStateFor(c.qt, c.windowShown), c.state);
    }
    // No row above yields inactive, but the state still has a wire name that must hold.
    const std::pair<AppLifecycleState, const char*> wires[] = {{AppLifecycleState::resumed, "resumed"},
                                                               {AppLifecycleState::inactive, "inactive"},
                                                               {AppLifecycleState::hidden, "hidden"},
                                                               {AppLifecycleState::paused, "paused"}};
    for (const auto& [state, wire] : wires) EXPECT_EQ(toWire(state), wire);
}

TEST(AppLifecycleTest, AMinimisedOrHiddenWindowLeavesTheForegroundAndAShownOneReturns) {
    QWindow window;
    window.resize(200, 100);
    // Shown before the lifecycle object exists, so that it settles on resumed without a signal;
    // the list checked at the end starts with hidden.
    window.show();
    GuiAppLifecycle lifecycle;
    QList<AppLifecycleState> seen;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&seen](AppLifecycleState state) { seen << state; });
    const auto settle = [] {
        // A window change may take several rounds of events to arrive. A fixed number of turns,
        // rather than waiting for a state, also lets surplus signals show up in the list.
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    };
    settle();
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::resumed);

    window.showMinimized();
    settle();
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::hidden);
    window.showNormal();
    settle();
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::resumed);
    window.hide();
    settle();
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::hidden);
    window.show();
    settle();
    // Compares the whole history, so a repeated or passing state would fail even though each
    // settled state was right. The last entry also covers the final show.
    EXPECT_EQ(seen, (QList<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed,
                                              AppLifecycleState::hidden, AppLifecycleState::resumed}));
}

TEST(AppLifecycleTest, FakeEmitsOnlyRealChanges) {
    FakeAppLifecycle lifecycle;
    QList<AppLifecycleState> seen;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&seen](AppLifecycleState state) { seen << state; });
    // The fake already starts as resumed, so this emits nothing; nor does the second paused. Four
    // calls give two signals.
    lifecycle.setState(AppLifecycleState::resumed);
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::paused);
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(seen, (QList<AppLifecycleState>{AppLifecycleState::paused, AppLifecycleState::resumed}));
}

// Disconnected gives none whatever the medium. Metering matters in two places: a metered Ethernet
// becomes other, and an unknown medium known to be unmetered becomes ethernet. Wi-Fi and mobile
// keep their transport whether metered or not.
TEST(ConnectivityTest, MapsReachabilityTransportMediumAndMetering) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using T = ConnectivityTransport;
    // An empty optional means the metering is not known, which differs from false: with an unknown
    // medium it gives other, where false gives ethernet.
    const std::optional<bool> unknown;
    struct Case {
        R reachability;
        M medium;
        std::optional<bool> metered;
        T expected;
    };
    const Case cases[] = {
        {R::Disconnected, M::WiFi, unknown, T::none},
        {R::Disconnected, M::Ethernet, false, T::none},
        {R::Online, M::WiFi, unknown, T::wifi},
        {R::Online, M::WiFi, true, T::wifi},
        {R::Online, M::Ethernet, unknown, T::ethernet},  // a backend that cannot tell metering
        {R::Online, M::Ethernet, false, T::ethernet},
        {R::Online, M::Ethernet, true, T::other},  // a phone tethered by cable
        {R::Site, M::Cellular, unknown, T::mobile},
        {R::Site, M::Cellular, false, T::mobile},
        {R::Local, M::Bluetooth, unknown, T::other},
        {R::Online, M::Bluetooth, true, T::other},
        {R::Online, M::Unknown, false, T::ethernet},  // a bridge the system knows is not metered
        {R::Unknown, M::Unknown, unknown, T::other},
    };
    for (const Case& c : cases) {
        // Metering is printed as 1, 0 or -1 for not known, to tell apart rows that share
        // reachability and medium.
        SCOPED_TRACE(::testing::Message() << int(c.reachability) << "/" << int(c.medium) << " metered "
                                          << (c.metered ? int(*c.metered) : -1));
        EXPECT_EQ(transportsFor(c.reachability, c.medium, c.metered), QList<T>{c.expected});
    }
}

TEST(ConnectivityTest, RealConnectivityAlwaysReportsSomething) {
    NetworkInformationConnectivity connectivity;
    EXPECT_FALSE(connectivity.transports().isEmpty());
    // Whether a backend exists depends on the machine. Without one the transport is reported as
    // other and counts as online, so missing knowledge is not taken for being offline.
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
    // No signal is expected here, as the fake starts on wifi. Only goOffline reports a change: the
    // empty list set afterwards stands for none, which is already the state.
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
    // A set drops duplicates, so its size equals the list's only if no two locations share a
    // folder.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    for (const QString& folder : all) {
        // The added slash rejects the root itself and a sibling whose name merely begins with the
        // root's name.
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

    // Applies to one write only, and the value stored before it must survive.
    store.failNextWrite("locked");
    try {
        waitForTask(store.write("token", "t2"));
        ADD_FAILURE() << "the write should have failed";
    } catch (const SecureStoreException& error) {
        EXPECT_EQ(error.message(), "locked");
    }
    EXPECT_EQ(waitForTask(store.read("token")), QStringLiteral("t1")) << "a failed write changes nothing";

    // Unlike the single failure above, this lasts: both the read and the remove throw, until
    // nullopt clears it.
    store.failEverything();
    EXPECT_THROW(waitForTask(store.read("token")), SecureStoreException);
    EXPECT_THROW(waitForTask(store.remove("token")), SecureStoreException);
    store.failEverything(std::nullopt);
    // The token is still stored, because the failed remove left it alone; this one really takes it
    // away.
    waitForTask(store.remove("token"));
    EXPECT_EQ(waitForTask(store.read("token")), std::nullopt);
}

}  // namespace
}  // namespace trivalo::platform
