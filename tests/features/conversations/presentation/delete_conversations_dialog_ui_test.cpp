/*
 * Drives the two confirmation dialogs through a real QML engine and window, from question to
 * answer. A model's ask() hands back a future, its dialog becomes visible, and a button click or a
 * close settles that future with true or false. The fixture builds the shared theme bridge, the
 * engine, the window and a small QML host before each test. The tests then repeat one cycle: ask,
 * frame(), inspect the items, close the dialog, answerOf(). The frame() between asking and
 * inspecting is needed, because the checks look at the dialog as it stands once a frame and the
 * fake clock have run.
 */
#include "features/conversations/presentation/conversation_confirmations.h"

#include "core/theme/theme_bridge.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;

// Both dialogs over a screen-sized item, as a screen that asks declares them.
class DeleteConversationsDialogUiTest : public ::testing::Test {
protected:
    // Declared ahead of the bridge, which is constructed with it; members are destroyed in reverse
    // order, so the clock outlives the bridge.
    async::FakeClock clock;
    // Members are initialised in declaration order, so the bridge is already registered as the
    // shared one when the engine and window below are made.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    // The fixture owns both models and QML gets plain pointers to them, so they are declared
    // before the object that uses them.
    DeleteDirectConversationsDialogModel model;
    ClearGroupHistoryDialogModel clearModel;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    // A failed ASSERT in here keeps the test body from running, so the tests can rely on object
    // and root being set.
    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        const theme::TrivaloUiLayout layout = theme::TrivaloUiLayout::panoramaDark;
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        QQmlComponent component(engine.get());
        // The QML is compiled from this string; the URL passed with it serves as its base for
        // relative lookups and as its name in error messages.
        component.setData(R"(
import QtQuick
import Trivalo.Conversations
Item {
    id: host
    required property DeleteDirectConversationsDialogModel model
    required property ClearGroupHistoryDialogModel clearModel
    DeleteDirectConversationsDialog { model: host.model }
    ClearGroupHistoryDialog { model: host.clearModel }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/DeleteDialogHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Both properties are declared required in the host, so they have to be given at creation;
        // setting them afterwards would be too late and create() would yield no object.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)},
                                                            {"clearModel", QVariant::fromValue<QObject*>(&clearModel)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(420, 720);
        // This sets the visual parent, which puts the host into the window's scene; object still
        // owns it.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(420, 720));
        frame();
    }

    // The QML objects go before the engine that made them, and both go while the shared bridge is
    // still registered. The shared pointer is cleared last, before the bridge member itself is
    // destroyed.
    void TearDown() override {
        object.reset();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // grabWindow() renders a frame at once even though the window is not shown; pumping the clock
    // afterwards lets work waiting on it run.
    void frame() {
        window->grabWindow();
        clock.pump();
    }
    QQuickItem* item(const char* name) const { return findVisible(window->contentItem(), QString::fromUtf8(name)); }
    // Searches the QObject tree by object name, so the dialog is found while it is closed too, as
    // the first checks of the tests need. item() walks the window's item tree instead.
    QObject* dialog() const { return object->findChild<QObject*>(QStringLiteral("delete-direct-conversations-dialog")); }
    QObject* clearDialog() const { return object->findChild<QObject*>(QStringLiteral("clear-group-history-dialog")); }
    // An item that is not found gives a text such as "<missing clear-group-history-title>", so the
    // comparison fails with the name in its message instead of dereferencing null.
    QString text(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    // Gives the answer that has arrived after one more frame, or nullopt if there is none; nullopt
    // equals neither true nor false, so an unanswered question fails both kinds of check. Call it
    // once the dialog has been closed, because the callback writes to a local variable of this
    // call.
    std::optional<bool> answerOf(const async::Future<bool>& future) {
        std::optional<bool> answer;
        future.then([&answer](bool yes) { answer = yes; });
        frame();
        return answer;
    }
};

TEST_F(DeleteConversationsDialogUiTest, ConfirmingAnswersYesAndAnyOtherCloseAnswersNo) {
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(dialog()->property("visible").toBool());

    // A count above one selects the plural texts, and the number appears in the title.
    async::Future<bool> several = model.ask(3);
    frame();
    EXPECT_TRUE(dialog()->property("visible").toBool());
    QQuickItem* confirm = item("confirm-delete-conversation");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Apagar conversas"));
    QQuickItem* title = item("delete-direct-conversations-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Apagar 3 conversas?"));
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("conversations"), QStringLiteral("delete-several"));
    // Emits the button's signal by name, so the test depends on neither the button's position nor
    // mouse delivery.
    QMetaObject::invokeMethod(confirm, "clicked");
    EXPECT_EQ(answerOf(several), true);
    EXPECT_FALSE(dialog()->property("visible").toBool());

    // Holds the interface in English until the end of the test; the texts checked above are the
    // Portuguese ones.
    const ::trivalo::testing::InterfaceLanguage english;
    async::Future<bool> one = model.ask(1);
    frame();
    EXPECT_EQ(item("confirm-delete-conversation")->property("text").toString(), QStringLiteral("Delete chat"));
    EXPECT_EQ(item("delete-direct-conversations-title")->property("text").toString(), QStringLiteral("Delete chat?"));
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("conversations"), QStringLiteral("delete-one-english"));
    QMetaObject::invokeMethod(dialog(), "close");
    EXPECT_EQ(answerOf(one), false) << "closing without the button is a no";

    // The same model is asked a third time, which also shows that an earlier yes or no does not
    // carry over into the next question.
    async::Future<bool> cancelled = model.ask(1);
    frame();
    QMetaObject::invokeMethod(item("cancel-delete-conversation"), "clicked");
    EXPECT_EQ(answerOf(cancelled), false);
}

TEST_F(DeleteConversationsDialogUiTest, TheClearDialogAnswersYesOnlyFromItsConfirmButton) {
    ASSERT_NE(clearDialog(), nullptr);
    EXPECT_FALSE(clearDialog()->property("visible").toBool());

    async::Future<bool> cleared = clearModel.ask();
    frame();
    EXPECT_TRUE(clearDialog()->property("visible").toBool());
    EXPECT_EQ(text("clear-group-history-title"), QStringLiteral("Limpar conversa?"));
    EXPECT_EQ(text("confirm-clear-group-history"), QStringLiteral("Limpar conversa"));
    EXPECT_EQ(text("cancel-clear-group-history"), QStringLiteral("Cancelar"));
    QMetaObject::invokeMethod(item("confirm-clear-group-history"), "clicked");
    EXPECT_EQ(answerOf(cleared), true);
    EXPECT_FALSE(clearDialog()->property("visible").toBool());

    async::Future<bool> closed = clearModel.ask();
    frame();
    QMetaObject::invokeMethod(clearDialog(), "close");
    EXPECT_EQ(answerOf(closed), false) << "closing without the button is a no";

    // Cancel and a plain close are separate ways out, so each gets its own question and its own
    // check for false.
    async::Future<bool> cancelled = clearModel.ask();
    frame();
    QMetaObject::invokeMethod(item("cancel-clear-group-history"), "clicked");
    EXPECT_EQ(answerOf(cancelled), false);
}

// Both confirmations as a person sees them, in each language and brightness (PNG files under
// <build>/screenshots/groups).
TEST_F(DeleteConversationsDialogUiTest, BothConfirmationsInEachLanguageAndBrightness) {
    // One row for each dialog and count. deleting picks the model and is also the number passed to
    // ask(); the two keys are the object names of the title and the confirm button.
    const struct Shown {
        const char* name;
        int deleting;  // 0: the clear dialog
        const char* titleKey;
        const char* confirmKey;
        QString portuguese[2];  // title, confirm button
        QString english[2];
    } shown[] = {
        {"clear-group-history", 0, "clear-group-history-title", "confirm-clear-group-history",
         {QStringLiteral("Limpar conversa?"), QStringLiteral("Limpar conversa")},
         {QStringLiteral("Clear chat?"), QStringLiteral("Clear chat")}},
        {"delete-one", 1, "delete-direct-conversations-title", "confirm-delete-conversation",
         {QStringLiteral("Apagar conversa?"), QStringLiteral("Apagar conversa")},
         {QStringLiteral("Delete chat?"), QStringLiteral("Delete chat")}},
        {"delete-several", 4, "delete-direct-conversations-title", "confirm-delete-conversation",
         {QStringLiteral("Apagar 4 conversas?"), QStringLiteral("Apagar conversas")},
         {QStringLiteral("Delete 4 chats?"), QStringLiteral("Delete chats")}},
    };
    for (const Shown& s : shown) {
        // Three rows, two languages and two brightnesses give twelve pictures, with names such as
        // "delete-one-en-dark".
        for (const bool english : {false, true}) {
            for (const bool dark : {false, true}) {
                const QString name = QStringLiteral("%1-%2-%3")
                                         .arg(QString::fromUtf8(s.name), english ? QStringLiteral("en") : QStringLiteral("pt"),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                SCOPED_TRACE(name.toStdString());
                // Filled in the English rounds only; it is destroyed at the end of each round, so
                // the next one starts in Portuguese again.
                std::optional<::trivalo::testing::InterfaceLanguage> language;
                if (english) language.emplace();
                bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
                clock.advance(std::chrono::seconds(1));  // past the change of theme
                async::Future<bool> answer = s.deleting > 0 ? model.ask(s.deleting) : clearModel.ask();
                frame();
                const QString* expected = english ? s.english : s.portuguese;
                EXPECT_EQ(text(s.titleKey), expected[0]);
                EXPECT_EQ(text(s.confirmKey), expected[1]);
                ::trivalo::testing::saveScreenshot(*window, QStringLiteral("groups"), name);
                // Cancelling closes the dialog, so the next round can ask the same model again.
                QMetaObject::invokeMethod(item(s.deleting > 0 ? "cancel-delete-conversation" : "cancel-clear-group-history"),
                                          "clicked");
                EXPECT_EQ(answerOf(answer), false);
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
