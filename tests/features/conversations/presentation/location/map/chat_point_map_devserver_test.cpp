/*
 * Runs the map component from QML through the real tile client against the development backend,
 * and compares the tiles the backend logged with the ones the viewport shows. Setup points the app
 * environment at the server and registers the shared services before any QML is created, since the
 * component gets its model's services from there. Nothing here is faked, so tests wait by turning
 * the event loop until a condition holds. Server state such as the tile log or a forced failure is
 * changed through control requests, which must succeed before the map acts.
 */
#include "features/conversations/presentation/location/map/chat_point_map_model.h"

#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/dev_server.h"
#include "support/qml_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace trivalo::conversations {
namespace {

using nlohmann::ordered_json;

// A map over the development backend's tiles, with the app's own tile client, in a window that
// renders on the real event loop.
class ChatPointMapDevServerTest : public ::testing::Test {
protected:
    trivalo::testing::DevServer server;
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<theme::ThemeBridge> bridge = std::make_unique<theme::ThemeBridge>(async::systemClock());
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QObject> object;
    // A borrowed view of the object above, which owns the item.
    QQuickItem* root = nullptr;
    // Only its address matters: it is the key under which the shared services are set and later
    // cleared.
    int owner = 0;

    void SetUp() override {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.apiBaseUrl = server.baseUrl();
        process = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{state::overrideWithValue(config::appEnvironmentProvider, environment)});
        // The callback reads the container through this fixture, so it has to be cleared before
        // the container goes.
        ChatPointMapModel::setSharedServices(&owner, [this] { return ChatPointMapModel::servicesOf(*process, nullptr); });
        theme::ThemeBridge::setShared(bridge.get());
        bridge->setThemes(theme::TrivaloUiLayout::graphiteCopper, theme::TrivaloTheme::lightFor(theme::TrivaloUiLayout::graphiteCopper),
                          theme::TrivaloTheme::darkFor(theme::TrivaloUiLayout::graphiteCopper));
        trivalo::testing::prepareQmlEngine(*engine);
        // Starts from an empty log, because the tests compare its whole contents and size.
        ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/maps"), {{"clearTileLog", true}}).status, 200);

        QQmlComponent component(engine.get());
        // The map starts disabled, so a test can first observe that it stays idle. The file
        // address only gives the inline source a base for lookups.
        component.setData(R"(
import QtQuick
import Trivalo.Conversations
Item {
    id: host
    property bool mapOn: false
    ChatPointMap {
        objectName: "map"
        anchors.fill: parent
        pointContent: "geo:-23.561620,-46.656020"
        mapEnabled: host.mapOn
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ChatPointMapDevHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The caller owns what the component creates. Setting the parent item further down places
        // it in the window's scene but hands over no ownership.
        object.reset(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root);
        root->setParentItem(window->contentItem());
        window->resize(330, 200);
        root->setSize(QSizeF(330, 200));
    }

    void TearDown() override {
        // Objects go before the engine that runs their bindings, and the services are cleared
        // before the container they are read from.
        object.reset();
        engine.reset();
        ChatPointMapModel::clearSharedServices(&owner);
        // Takes back the shared bridge only while it is still this fixture's own.
        if (theme::ThemeBridge::shared() == bridge.get()) theme::ThemeBridge::setShared(nullptr);
        process.reset();
    }

    // Frames and events until `done` holds or the time is up.
    bool runUntil(const std::function<bool()>& done, int ms = 10000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > ms) return false;
            // Grabbing renders a frame even though the window is never shown. The callbacks
            // waiting for a frame run next, and then up to 20 ms of events let network replies in.
            window->grabWindow();
            async::flushFrameCallbacks();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    ordered_json tileLog() { return server.control("GET", QStringLiteral("/__dev/maps")).body.at("tiles"); }
    // Null until the map is enabled, so conditions test the pointer first.
    ChatPointMapModel* model() const { return root->findChild<ChatPointMapModel*>(); }
};

TEST_F(ChatPointMapDevServerTest, AMapAsksForExactlyTheTilesItShowsAndNothingBeforeItIsEnabled) {
    // The condition never holds, so this simply lets 400 ms of frames and events pass; its false
    // result is expected.
    runUntil([] { return false; }, 400);
    EXPECT_EQ(model(), nullptr);
    EXPECT_TRUE(tileLog().empty());

    root->setProperty("mapOn", true);
    // Both parts are needed: a map counts as loaded once some tiles are in, while others may still
    // be on their way.
    ASSERT_TRUE(runUntil([this] { return model() && model()->loaded() && model()->loadingTiles().isEmpty(); }))
        << server.stderrTail().toStdString();
    EXPECT_FALSE(model()->failed());

    // Built from the wrapped tile keys, which are what gets requested. Around this point at zoom
    // 16, 330 × 200 px cover three columns of one row.
    QSet<QString> shown;
    for (const map::PlacedTile& tile : model()->viewport().visibleTiles()) {
        shown.insert(QStringLiteral("/tiles/%1/%2/%3.png").arg(tile.tile.z).arg(tile.tile.x).arg(tile.tile.y));
    }
    const ordered_json log = tileLog();
    QSet<QString> asked;
    for (const ordered_json& entry : log) {
        asked.insert(QString::fromStdString(entry.at("path").get<std::string>()));
        EXPECT_EQ(entry.at("userAgent"), "TrivaloTileMap/1.0 (Trivalo)");
        EXPECT_EQ(entry.at("authorization"), false);
        EXPECT_EQ(entry.at("cookie"), false);
        EXPECT_EQ(entry.at("status"), 200);
    }
    EXPECT_EQ(asked, shown);
    // The sets above hide repeats, so the length of the log is what shows a tile asked for twice.
    EXPECT_EQ(log.size(), std::size_t(shown.size())) << "each tile once";

    // Every tile failing: the reload asks for each of them again.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/maps"), {{"fail", 503}, {"clearTileLog", true}}).status, 200);
    model()->reload();
    // Waits for the loads to end as well, so that the log is complete when it is counted.
    ASSERT_TRUE(runUntil([this] { return model()->failed() && model()->loadingTiles().isEmpty(); }));
    EXPECT_EQ(tileLog().size(), std::size_t(shown.size()));
}

}  // namespace
}  // namespace trivalo::conversations
