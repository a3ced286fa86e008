/*
 * Renders three ChatPointMap items from an inline QML host and takes them through loading,
 * failure, reload, late enabling and picking. The fixture installs shared services that give the
 * enabled maps fake tile sources, so a map's tiles stay pending until a test answers them. Answers
 * and property changes show up in the scene only after frame(), which the tests call directly or
 * through answerAll() and settle(). Items are then looked up by name, and a map's model as a child
 * of its item.
 */
#include "features/conversations/presentation/location/map/chat_point_map_model.h"

#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/theme/trivalo_theme.h"
#include "fake_tile_source.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;
using testing::FakeTileSource;
using testing::FakeTileSources;
using theme::TrivaloUiLayout;

// Three maps as the screens embed them: an interactive one with a pickable point, a preview and
// one not enabled yet, over fake tile sources the test answers.
class ChatPointMapUiTest : public ::testing::Test {
protected:
    // Declared first because the messenger and the stage are built on it; members are destroyed in
    // reverse order, so the clock outlives both.
    async::FakeClock clock;
    FakeTileSources sources;
    navigation::Messenger messenger{clock};
    ::trivalo::testing::ThemedScene stage{clock};
    // Owns the host and everything under it; root is the same object seen as an item and must not
    // be used after the reset in TearDown().
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
    // Only its address matters: it is the key under which the shared services are set and later
    // cleared, so both calls must pass the same one.
    int owner = 0;

    void SetUp() override {
        // Installed before the component is created, because the two enabled maps need their
        // services from the start. The lambda captures the fixture, so TearDown() has to clear it
        // again.
        ChatPointMapModel::setSharedServices(&owner, [this] {
            ChatPointMapModel::Services services;
            services.makeTiles = sources.factory();
            services.clock = &clock;
            services.messenger = &messenger;
            return services;
        });
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        QQmlComponent component(stage.engine.get());
        // The host has two handles for the tests: thirdEnabled switches the last map on and off,
        // and picked receives the content that the interactive map reports.
        component.setData(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    property bool thirdEnabled: false
    property string picked: ""
    color: Theme.colors.surface
    Column {
        x: 12
        y: 12
        spacing: 12
        ChatPointMap {
            objectName: "map-interactive"
            width: 360
            height: 220
            pointContent: "geo:-23.561620,-46.656020"
            mapEnabled: true
            pickable: true
            onPicked: (content) => host.picked = content
        }
        Row {
            spacing: 12
            ChatPointMap {
                objectName: "map-preview"
                width: 174
                height: 110
                pointContent: "geo:38.722252,-9.139337"
                mapEnabled: true
                preview: true
            }
            ChatPointMap {
                objectName: "map-disabled"
                width: 174
                height: 110
                pointContent: "geo:38.722252,-9.139337"
                mapEnabled: host.thirdEnabled
            }
        }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ChatPointMapHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The visual parent puts the item into the window's scene; ownership stays with the
        // unique_ptr.
        root->setParentItem(stage.window->contentItem());
        // Width is the 360 of the large map plus a margin of 12 on each side. The content needs 12
        // + 220 + 12 + 110 + 12 = 366 in height, which fits in 370.
        stage.window->resize(384, 370);
        root->setSize(QSizeF(384, 370));
        frame();
    }

    void TearDown() override {
        // The items go first, while the engine, the window and the services they use still exist.
        // The pump then runs what their destruction left queued, before the stage ends.
        object.reset();
        clock.pump();
        stage.end();
        ChatPointMapModel::clearSharedServices(&owner);
    }

    void frame() {
        // Grabbing the window forces a render even though no event loop is running. The clock is
        // pumped on both sides of the frame callbacks, so work that they queue on it still runs
        // within this call.
        stage.window->grabWindow();
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
        QCoreApplication::processEvents();
        // processEvents() does not deliver deferred deletions here, so they are sent by hand;
        // otherwise objects dropped with deleteLater() could still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lets the tiles' short fade run out, so the picture shows them whole.
    void settle() {
        // Counts real time: the FakeClock is only pumped during the wait, never advanced.
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 250) {
            frame();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // Searches the whole window and not one map, so a null result speaks for all the maps at once.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    ChatPointMapModel* model(const QString& map) const {
        // Null means either no such item or a map without a model. The tests use the second case
        // to see that a map is not enabled.
        QQuickItem* found = root->findChild<QQuickItem*>(map);
        return found ? found->findChild<ChatPointMapModel*>() : nullptr;
    }
    void answerAll() {
        // Covers the loads waiting at this moment; a load first asked for during the frame below
        // waits for another call.
        for (FakeTileSource* source : sources.made) source->answerAll(&FakeTileSource::tileImage);
        frame();
    }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("location"), name);
    }
};

TEST_F(ChatPointMapUiTest, AMapShowsItsNoticeThenItsTilesInBothThemes) {
    ASSERT_EQ(sources.made.size(), 2u) << "a source for each enabled map, none for the box";
    EXPECT_EQ(model(QStringLiteral("map-disabled")), nullptr);
    QQuickItem* loading = item(QStringLiteral("chat-map-loading"));
    ASSERT_NE(loading, nullptr);
    screenshot(QStringLiteral("map-loading"));
    {
        ::trivalo::testing::InterfaceLanguage english;
        // The extra frame lets the texts change to English before the picture. The language lasts
        // only for this block, and the Portuguese name checked further down relies on that.
        frame();
        screenshot(QStringLiteral("map-loading-en"));
    }

    answerAll();
    settle();
    EXPECT_EQ(item(QStringLiteral("chat-map-loading")), nullptr);
    EXPECT_TRUE(model(QStringLiteral("map-interactive"))->loaded());
    QQuickItem* mark = item(QStringLiteral("chat-map-selected-point"));
    ASSERT_NE(mark, nullptr);
    // Accessible is an attached QML type, so its name resolves only with the item's own QML
    // context.
    EXPECT_EQ(QQmlProperty(mark, QStringLiteral("Accessible.name"), qmlContext(mark)).read().toString(),
              QStringLiteral("Ponto selecionado"));
    EXPECT_NE(item(QStringLiteral("location-pin")), nullptr);
    screenshot(QStringLiteral("map-tiles-light"));

    stage.look(TrivaloUiLayout::graphiteCopper, true);
    settle();
    EXPECT_TRUE(model(QStringLiteral("map-interactive"))->dark());
    screenshot(QStringLiteral("map-tiles-dark"));
}

TEST_F(ChatPointMapUiTest, FailedTilesOfferTheReloadThatAsksForThemAgain) {
    // An empty optional is an answer that says the tile failed. Without any answer the maps would
    // stay on the loading notice.
    for (FakeTileSource* source : sources.made) source->answerAll([](const map::TileKey&) { return std::optional<QImage>(); });
    frame();
    QQuickItem* reload = item(QStringLiteral("chat-map-reload"));
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(item(QStringLiteral("chat-map-loading")), nullptr);
    EXPECT_EQ(QQmlProperty::read(reload, QStringLiteral("x")).toDouble(), 6);
    EXPECT_EQ(QQmlProperty::read(reload, QStringLiteral("y")).toDouble(), 4);
    screenshot(QStringLiteral("map-reload"));

    // Requests add up and are never cleared, so asking for the same tiles again doubles the total:
    // 12 before the reload would give 24 after it.
    qsizetype asked = 0;
    for (FakeTileSource* source : sources.made) asked += source->requested.size();
    model(QStringLiteral("map-interactive"))->reload();
    model(QStringLiteral("map-preview"))->reload();
    frame();
    qsizetype again = 0;
    for (FakeTileSource* source : sources.made) again += source->requested.size();
    EXPECT_EQ(again, 2 * asked);
    EXPECT_NE(item(QStringLiteral("chat-map-loading")), nullptr);
}

TEST_F(ChatPointMapUiTest, AMapEnabledLaterGetsItsOwnSourceAndATapPicksAPoint) {
    root->setProperty("thirdEnabled", true);
    frame();
    ASSERT_EQ(sources.made.size(), 3u);
    ASSERT_NE(model(QStringLiteral("map-disabled")), nullptr);
    // Switching off removes the model, but made keeps its third entry. That pointer does not own
    // the source, so nothing reads it from here on.
    root->setProperty("thirdEnabled", false);
    frame();
    EXPECT_EQ(model(QStringLiteral("map-disabled")), nullptr);

    // (180, 110) is the middle of the 360 by 220 map, which is centred on its own point, so the
    // pick must give back the same coordinates to six decimals.
    model(QStringLiteral("map-interactive"))->click(180, 110);
    EXPECT_EQ(root->property("picked").toString(), QStringLiteral("geo:-23.561620,-46.656020"));
}

}  // namespace
}  // namespace trivalo::conversations
