/*
 * Loads the real preferences page into a window, presses its items by object name and checks both
 * what they show and what reaches the fake controller. A test sets a state, shows the page, then
 * alternates between an action and frame(), which lets the change reach the items before they are
 * read. The page itself is searched through item(), while the sheets open in the window's overlay
 * and are searched through overlayItem(). Along the way shoot() saves the screen in both languages
 * and brightnesses.
 */
#include "features/notifications/presentation/preferences/notification_preferences_page_model.h"

#include "core/theme/theme_bridge.h"
#include "fake_notice_preferences.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace trivalo::notifications {
namespace {

using testing::FakeNoticePreferences;
using testing::FakePushStatus;
using trivalo::testing::findVisible;

const QString kFolder = QStringLiteral("notifications");

// The page and its two sheets as the app shows them, in both languages and both brightnesses,
// with a fake controller and a fake player.
class NotificationPagesView : public ::testing::Test {
protected:
    // The start time is fixed so that times drawn on the page do not depend on when the test runs.
    async::FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(14, 20), Qt::UTC)};
    trivalo::testing::ThemedScene scene{clock};
    FakeNoticePreferences preferences{clock};
    FakePushStatus push;
    QPointer<testing::FakeTonePlayer> player;
    std::unique_ptr<NotificationPreferencesPageModel> model;
    // Owns the page object; root below is the same object seen as an item, and is valid only while
    // this holds it.
    std::unique_ptr<QObject> page;
    QQuickItem* root = nullptr;

    void SetUp() override {
        model = std::make_unique<NotificationPreferencesPageModel>(
            preferences, push, clock,
            [this] {
                auto made = std::make_unique<testing::FakeTonePlayer>();
                player = made.get();
                return made;
            },
            [](const QString&) {});
    }
    void TearDown() override {
        // The order matters: the page's bindings use the model, and the model refers to the
        // preferences, push status and clock, so the page goes first, then the model, and the
        // scene ends last.
        page.reset();
        model.reset();
        scene.end();
    }

    // An ASSERT in a helper returns from the helper alone. Callers wrap this in
    // ASSERT_NO_FATAL_FAILURE so that a page that failed to load stops the test before root is
    // used.
    void show() {
        QQmlComponent component(scene.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Notifications/NotificationPreferencesPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Made inside the window, as the navigator's host makes pages, so the sheets find the overlay.
        QObject* made = component.beginCreate(scene.engine->rootContext());
        ASSERT_TRUE(made) << component.errorString().toStdString();
        // The model has to be handed over between beginCreate() and completeCreate(): the object
        // exists by then, but its bindings have not run, so they find the model on their first
        // evaluation.
        component.setInitialProperties(made, {{"model", QVariant::fromValue<QObject*>(model.get())}});
        root = qobject_cast<QQuickItem*>(made);
        ASSERT_TRUE(root);
        // This sets the visual parent only. Deleting the page remains the job of the page pointer.
        root->setParentItem(scene.window->contentItem());
        component.completeCreate();
        page.reset(made);
        // The new parent does not size the page, so page and window are given the same 480 by
        // 1000.
        root->setSize(QSizeF(480, 1000));
        scene.window->resize(480, 1000);
        scene.window->show();
        frame();
    }
    // No event loop runs between test steps. grabWindow() forces the scene to be laid out and
    // rendered, and processEvents() then delivers what was queued, so items can be read
    // afterwards.
    void frame() {
        scene.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
    }
    // Builds a fresh state each time, so a field not passed here, such as the error, returns to
    // its default. Tests also call it before show(), which lets the page's first bindings see the
    // wanted state.
    void state(bool ready, const QString& permission, SystemNoticeSettings settings, bool busy = false) {
        SystemNoticeState next;
        next.ready = ready;
        next.busy = busy;
        next.permission = permission;
        next.settings = std::move(settings);
        preferences.setState(next);
        frame();
    }
    // Gives null for an unknown name. Hidden items are found too, which is why the tests can ask a
    // status row whether it is visible.
    QQuickItem* item(const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    // Skips items that are not visible, so a null result can also mean that a sheet is closed or a
    // button is not shown.
    QQuickItem* overlayItem(const char* name) {
        return findVisible(scene.window->contentItem(), QString::fromLatin1(name));
    }
    // Every brightness and language of one screen.
    void shoot(const QString& name) {
        // Four images per name, in this order: page-blocked-pt-light, page-blocked-pt-dark,
        // page-blocked-en-light, page-blocked-en-dark. The language ends with its object at each
        // outer round, but the scene stays dark after the last one; later checks do not depend on
        // that.
        for (bool english : {false, true}) {
            trivalo::testing::InterfaceLanguage language(english);
            for (bool dark : {false, true}) {
                scene.look(theme::TrivaloUiLayout::panoramaDark, dark);
                frame();
                trivalo::testing::saveScreenshot(*scene.window, kFolder,
                                                 name + (english ? "-en" : "-pt") + (dark ? "-dark" : "-light"));
            }
        }
    }
};

TEST_F(NotificationPagesView, PageStatesAsTheyDraw) {
    state(true, QStringLiteral("granted"), SystemNoticeSettings());
    ASSERT_NO_FATAL_FAILURE(show());
    // With messages off, the sound switch is disabled yet still shows its stored value, on.
    EXPECT_TRUE(item("notification-switch-messages")->isEnabled());
    EXPECT_FALSE(item("notification-switch-messageSound")->isEnabled());
    EXPECT_TRUE(item("notification-switch-messageSound")->property("checked").toBool());
    EXPECT_FALSE(item("notification-switch-preview")->isEnabled());
    EXPECT_FALSE(item("notification-status-closed-app")->isVisible());
    EXPECT_FALSE(item("notification-status-blocked")->isVisible());
    shoot(QStringLiteral("page-new-account"));

    // A press asks the controller, then the row shows what the settings say.
    QMetaObject::invokeMethod(item("notification-switch-messages"), "clicked");
    frame();
    // The fake applies the option at once, so this one press turns the switch on, enables the
    // sound row and, as push is not available, brings up the closed-app row.
    ASSERT_EQ(preferences.options.size(), 1u);
    EXPECT_TRUE(item("notification-switch-messages")->property("checked").toBool());
    EXPECT_TRUE(item("notification-switch-messageSound")->isEnabled());
    EXPECT_TRUE(item("notification-status-closed-app")->isVisible());

    state(false, QStringLiteral("unknown"), SystemNoticeSettings());
    for (const char* name : {"notification-switch-messages", "notification-switch-calls", "notification-switch-callSound",
                             "notification-call-tone", "notification-quiet-mode"}) {
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(item("notification-system-settings")->isEnabled());
    shoot(QStringLiteral("page-binding"));

    // Lock content can be changed only while preview is on, and preview needs messages or calls,
    // so all three are set here. The quiet period ends at 14:20 plus 8 hours, 22:20 UTC.
    state(true, QStringLiteral("granted"),
          SystemNoticeSettings()
              .set(AlertOption::messages, true)
              .set(AlertOption::calls, true)
              .set(AlertOption::preview, true)
              .withCallTone(CallTone::mare)
              .silenceUntil(clock.now().toMSecsSinceEpoch() + 8 * 3600 * 1000));
    // This model is given no time zone, so only the start of the line is checked and not the hour.
    EXPECT_TRUE(model->view().quietLine.startsWith(QStringLiteral("Até ")));
    EXPECT_TRUE(item("notification-switch-lockContent")->isEnabled());
    shoot(QStringLiteral("page-quiet-period"));

    // Filled in by hand because state() takes no error. Messages are on and push is not available,
    // which would show the closed-app row if permission were granted; denied permission must show
    // the blocked row in its place.
    SystemNoticeState blocked;
    blocked.ready = true;
    blocked.permission = QStringLiteral("denied");
    blocked.settings = SystemNoticeSettings().set(AlertOption::messages, true);
    blocked.error = texts::openSystemSettings;
    preferences.setState(blocked);
    frame();
    EXPECT_TRUE(item("notification-status-blocked")->isVisible());
    EXPECT_FALSE(item("notification-status-closed-app")->isVisible());
    EXPECT_TRUE(item("notification-status-error")->isVisible());
    shoot(QStringLiteral("page-blocked"));
}

TEST_F(NotificationPagesView, QuietSheetChoosesAPeriod) {
    state(true, QStringLiteral("granted"), SystemNoticeSettings().set(AlertOption::messages, true));
    ASSERT_NO_FATAL_FAILURE(show());
    QMetaObject::invokeMethod(item("notification-quiet-mode"), "clicked");
    frame();
    // Either sign of an open sheet is enough here; the next line demands a choice that is really
    // drawn.
    ASSERT_TRUE(overlayItem("notification-quiet-sheet") || model->quietSheetOpen());
    ASSERT_TRUE(overlayItem("notification-quiet-8"));
    shoot(QStringLiteral("quiet-sheet"));
    // The choices are drawn again in each language.
    QQuickItem* eight = overlayItem("notification-quiet-8");
    ASSERT_TRUE(eight);
    // The text is Portuguese again although the last pictures were English, since the language
    // object inside shoot() is gone. The item was looked up after the pictures because one found
    // earlier might have been replaced.
    EXPECT_EQ(eight->property("text").toString(), QStringLiteral("Por 8 horas"));
    QMetaObject::invokeMethod(eight, "clicked");
    frame();
    ASSERT_EQ(preferences.silences.size(), 1u);
    EXPECT_EQ(preferences.silences[0], std::chrono::hours(8));
    EXPECT_FALSE(model->quietSheetOpen());
}

TEST_F(NotificationPagesView, TonePickerPlaysAPreview) {
    state(true, QStringLiteral("granted"), SystemNoticeSettings().withCallTone(CallTone::aurora));
    ASSERT_NO_FATAL_FAILURE(show());
    QMetaObject::invokeMethod(item("notification-call-tone"), "clicked");
    frame();
    ASSERT_TRUE(model->tonePickerOpen());
    // The default tone has no preview, so its row must not show the button.
    EXPECT_FALSE(overlayItem("call-tone-preview-default"));
    QQuickItem* preview = overlayItem("call-tone-preview-mare");
    ASSERT_TRUE(preview);
    QMetaObject::invokeMethod(preview, "clicked");
    frame();
    // The factory sets this pointer, so it stays null until the first preview asks for a player.
    ASSERT_TRUE(player);
    EXPECT_EQ(player->playing, QStringLiteral("qrc:/audio/call_tones/mare.wav"));
    shoot(QStringLiteral("tone-picker-playing"));

    // Another tone than the one playing is chosen, to show that the choice reaches the preferences
    // while mare plays on.
    QMetaObject::invokeMethod(overlayItem("call-tone-luar"), "clicked");
    frame();
    EXPECT_EQ(preferences.tones, (std::vector<CallTone>{CallTone::luar}));
    EXPECT_EQ(player->playing, QStringLiteral("qrc:/audio/call_tones/mare.wav")) << "choosing keeps the preview";

    model->closeCallTonePicker();
    frame();
    // processEvents() in frame() does not carry out deleteLater() outside an event loop, so the
    // deletion is delivered here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(player) << "closing the sheet ends the preview";
}

}  // namespace
}  // namespace trivalo::notifications
