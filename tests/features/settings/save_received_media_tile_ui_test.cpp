/*
 * Draws the settings switch in a real QML window and drives it through its model, first in
 * Portuguese with the light look, then in English with the dark one. The model is wired to a
 * session and fake preferences, and the scene shares its clock, so one pump settles a click.
 */
#include "features/settings/presentation/save_received_media_tile_model.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace trivalo::settings {
namespace {

// A plain host for the tile, as large as the test's window. The model is a required property, so
// creating the view without one fails.
const char* tileView = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Settings

Rectangle {
    id: root
    required property SaveReceivedMediaTileModel tileModel
    width: 420
    height: 96
    color: Theme.colors.surface
    SaveReceivedMediaTile {
        width: parent.width
        model: root.tileModel
    }
}
)";

// The switch as the settings tab draws it: no QML warning, on and off through the model, and the
// description in the interface language.
TEST(SaveReceivedMediaTileView, ShowsTheModelAndChangesThroughIt) {
    async::FakeClock clock;
    auto preferences = std::make_shared<platform::FakePreferences>();
    state::ProviderContainer process{std::vector<state::Override>{
        state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
    }};
    auth::SessionScope scope{process};
    scope.follow(auth::AuthenticatedSessionIdentity{QStringLiteral("bia"), 1});
    SaveReceivedMediaTileModel model(true, clock, {});
    model.setSession(scope.container());
    clock.pump();

    trivalo::testing::ThemedScene scene{clock};
    scene.look(theme::TrivaloUiLayout::panoramaDark, false);
    QQmlComponent component(scene.engine.get());
    component.setData(tileView, QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Required properties must be given while the object is created; setting tileModel afterwards
    // would be too late.
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"tileModel", QVariant::fromValue(&model)}}));
    auto* root = qobject_cast<QQuickItem*>(made.get());
    ASSERT_TRUE(root);
    QQuickWindow& window = *scene.window;
    window.resize(420, 96);
    // A created item has no visual parent and is not drawn until it hangs under the window's
    // content item.
    root->setParentItem(window.contentItem());
    window.show();

    QQuickItem* toggle = trivalo::testing::findVisible(root, QStringLiteral("save-received-media-switch"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_TRUE(toggle->isEnabled());
    const QStringList portuguese = trivalo::testing::visibleTexts(root);
    EXPECT_TRUE(portuguese.contains(QStringLiteral("Salvar na pasta Imagens")));
    trivalo::testing::saveScreenshot(window, QStringLiteral("attachments"), QStringLiteral("settings-save-received-media-pt-light"));

    // The click goes to the whole tile, not to the switch. The switch can therefore only turn on
    // by the way round: click, model, then the binding to the model's checked state.
    QMetaObject::invokeMethod(root->findChild<QQuickItem*>(QStringLiteral("save-received-media-tile")), "clicked");
    clock.pump();
    EXPECT_TRUE(model.checked());
    EXPECT_TRUE(toggle->property("checked").toBool());

    {
        trivalo::testing::InterfaceLanguage english;
        EXPECT_EQ(trivalo::testing::expectShownInLanguage(portuguese, trivalo::testing::visibleTexts(root), true), 1)
            << "the description has an English entry; the title has none";
        scene.look(theme::TrivaloUiLayout::panoramaDark, true);
        trivalo::testing::saveScreenshot(window, QStringLiteral("attachments"),
                                         QStringLiteral("settings-save-received-media-en-dark"));
    }
    // The view was made by the scene's engine and hangs in its window, so it is deleted before the
    // scene ends.
    made.reset();
    scene.end();
}

}  // namespace
}  // namespace trivalo::settings
