/*
 * Draws the attachment cache row from QML in a window and leads it through one story: measuring,
 * measured, failed, retried, asked to clear, partly cleared. Service, controller and model live
 * through the whole test, so a step starts from the state the one before it left and their order
 * matters. Clicks are sent to items found by name, and the outcome is read from the visible texts
 * and from the service's counters. Screenshots are saved on the way, light in Portuguese and dark
 * in English.
 */
#include "features/settings/presentation/attachment_cache_tile_model.h"

#include "features/conversations/application/attachments/attachment_cache_management.h"
#include "features/conversations/attachments/attachment_cache_fakes.h"
#include "support/fake_clock.h"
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

using conversations::AttachmentCacheManagementController;
using conversations::AttachmentCacheUsage;
using conversations::testing::FakeCacheService;

// Has the same 480 by 260 as the window below. tileModel is required, so it has to be passed while
// the component is created and cannot be set afterwards.
const char* tileView = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Settings

Rectangle {
    id: root
    required property AttachmentCacheTileModel tileModel
    width: 480
    height: 260
    color: Theme.colors.surface
    AttachmentCacheTile {
        width: parent.width
        model: root.tileModel
    }
}
)";

// The row as the settings tab draws it, in each state, in both languages and themes, and the
// confirmation that stands before a clear.
TEST(AttachmentCacheTileView, DrawsEveryStateAndConfirmsBeforeClearing) {
    async::FakeClock clock;
    auto service = std::make_shared<FakeCacheService>();
    AttachmentCacheManagementController controller(service, auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1},
                                                   nullptr);
    // No notice callback is given, so the texts checked here are those the row itself draws.
    AttachmentCacheTileModel model({});
    model.setController(&controller);

    trivalo::testing::ThemedScene scene{clock};
    scene.look(theme::TrivaloUiLayout::panoramaDark, false);
    QQmlComponent component(scene.engine.get());
    component.setData(tileView, QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // made owns the root. setParentItem below places it in the window but does not take ownership,
    // so it goes when made is reset.
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"tileModel", QVariant::fromValue(&model)}}));
    auto* root = qobject_cast<QQuickItem*>(made.get());
    ASSERT_TRUE(root);
    QQuickWindow& window = *scene.window;
    window.resize(480, 260);
    root->setParentItem(window.contentItem());
    window.show();

    // Both languages and themes of what is on screen now; the English texts are checked against
    // the Portuguese ones.
    const auto shoot = [&](const QString& state) {
        // Taken before the switch to English, since these are the texts the English ones are
        // compared with.
        const QStringList portuguese = trivalo::testing::visibleTexts(root);
        trivalo::testing::saveScreenshot(window, QStringLiteral("media"), QStringLiteral("cache-row-%1-pt-light").arg(state));
        {
            // Holds for this block: Portuguese is back when it ends. The theme has no such guard
            // and is put back by hand after the block.
            trivalo::testing::InterfaceLanguage english;
            trivalo::testing::expectShownInLanguage(portuguese, trivalo::testing::visibleTexts(root), true);
            scene.look(theme::TrivaloUiLayout::panoramaDark, true);
            trivalo::testing::saveScreenshot(window, QStringLiteral("media"), QStringLiteral("cache-row-%1-en-dark").arg(state));
        }
        scene.look(theme::TrivaloUiLayout::panoramaDark, false);
        return portuguese;
    };
    const auto shownNamed = [&](const char* name) {
        return trivalo::testing::findVisible(root, QString::fromLatin1(name)) != nullptr;
    };

    // 104858 is a tenth of 1048576 rounded up, so the sum reads as 5.1 MB.
    service->usage = {5 * 1048576 + 104858, 7};
    // Closed before the refresh, so the measurement is still waiting while the row is drawn.
    service->usageGate.close();
    controller.refresh();
    clock.pump();
    EXPECT_TRUE(shoot(QStringLiteral("calculating")).contains(QStringLiteral("A calcular…")));
    EXPECT_FALSE(trivalo::testing::findVisible(root, QStringLiteral("clear-attachment-cache"))->isEnabled());

    // Lets the waiting measurement finish; no second refresh is needed.
    service->usageGate.open();
    clock.pump();
    EXPECT_TRUE(shoot(QStringLiteral("ready")).contains(QStringLiteral("5.1 MB · 7 ficheiros")));
    EXPECT_FALSE(shownNamed("retry-attachment-cache-usage"));

    service->usageGate.fail = true;
    controller.refresh();
    clock.pump();
    shoot(QStringLiteral("error"));
    ASSERT_TRUE(shownNamed("retry-attachment-cache-usage"));
    // Lifted before the click, so that the retry can succeed and the button can disappear.
    service->usageGate.fail = false;
    // Remembered just before the click: one more afterwards shows that the button asked the
    // service for a new measurement.
    const int measurements = service->measurements;
    QMetaObject::invokeMethod(trivalo::testing::findVisible(root, QStringLiteral("retry-attachment-cache-usage")), "clicked");
    clock.pump();
    EXPECT_EQ(service->measurements, measurements + 1);
    EXPECT_FALSE(shownNamed("retry-attachment-cache-usage"));

    QQuickItem* clearButton = trivalo::testing::findVisible(root, QStringLiteral("clear-attachment-cache"));
    // The click below emits the signal by name, with no mouse involved, so it does not depend on
    // the button being enabled. That has to be checked here.
    ASSERT_TRUE(clearButton && clearButton->isEnabled());
    QMetaObject::invokeMethod(clearButton, "clicked");
    clock.pump();
    ASSERT_TRUE(model.confirming());
    // findChild finds hidden objects as well, so being found does not mean being shown; visible is
    // checked separately.
    QObject* dialog = root->findChild<QObject*>(QStringLiteral("attachment-cache-clear-dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->property("visible").toBool());
    trivalo::testing::saveScreenshot(window, QStringLiteral("media"), QStringLiteral("cache-row-confirm-pt-light"));
    {
        trivalo::testing::InterfaceLanguage english;
        scene.look(theme::TrivaloUiLayout::panoramaDark, true);
        trivalo::testing::saveScreenshot(window, QStringLiteral("media"), QStringLiteral("cache-row-confirm-en-dark"));
    }
    scene.look(theme::TrivaloUiLayout::panoramaDark, false);
    // Opening the confirmation and redrawing it in another language and theme must not have
    // started the clear.
    EXPECT_EQ(service->clears, 0);

    // One locked file stays behind.
    service->cleared = {1, {}};
    service->afterClear = {AttachmentCacheUsage{1024, 1}};
    QObject* confirm = nullptr;
    // Walks the objects below the dialog at any depth; if several bear the name, the last one is
    // used.
    for (QObject* child : dialog->findChildren<QObject*>(QStringLiteral("confirm-clear-attachment-cache"))) confirm = child;
    ASSERT_TRUE(confirm);
    QMetaObject::invokeMethod(confirm, "clicked");
    clock.pump();
    EXPECT_EQ(service->clears, 1);
    EXPECT_FALSE(dialog->property("visible").toBool());
    // The row now shows the size left over, 1024 bytes as "1.0 KB", together with the notice about
    // the file that stayed.
    const QStringList cleared = shoot(QStringLiteral("after-clear"));
    EXPECT_TRUE(cleared.contains(QStringLiteral("1.0 KB · 1 ficheiro")));
    EXPECT_TRUE(cleared.contains(QStringLiteral("Alguns ficheiros não puderam ser removidos.")));

    // The root goes before the scene is ended, and while the model it is bound to still exists.
    made.reset();
    scene.end();
}

}  // namespace
}  // namespace trivalo::settings
