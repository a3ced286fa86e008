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

#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;

// The dialog over a screen-sized item, as a screen that asks declares it.
class DeleteConversationsDialogUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    DeleteDirectConversationsDialogModel model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        const theme::TrivaloUiLayout layout = theme::TrivaloUiLayout::panoramaDark;
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Conversations
Item {
    id: host
    required property DeleteDirectConversationsDialogModel model
    DeleteDirectConversationsDialog { model: host.model }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/DeleteDialogHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(420, 720);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(420, 720));
        frame();
    }

    void TearDown() override {
        object.reset();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void frame() {
        window->grabWindow();
        clock.pump();
    }
    QQuickItem* item(const char* name) const { return findVisible(window->contentItem(), QString::fromUtf8(name)); }
    QObject* dialog() const { return object->findChild<QObject*>(QStringLiteral("delete-direct-conversations-dialog")); }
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
    QMetaObject::invokeMethod(confirm, "clicked");
    EXPECT_EQ(answerOf(several), true);
    EXPECT_FALSE(dialog()->property("visible").toBool());

    const ::trivalo::testing::InterfaceLanguage english;
    async::Future<bool> one = model.ask(1);
    frame();
    EXPECT_EQ(item("confirm-delete-conversation")->property("text").toString(), QStringLiteral("Delete chat"));
    EXPECT_EQ(item("delete-direct-conversations-title")->property("text").toString(), QStringLiteral("Delete chat?"));
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("conversations"), QStringLiteral("delete-one-english"));
    QMetaObject::invokeMethod(dialog(), "close");
    EXPECT_EQ(answerOf(one), false) << "closing without the button is a no";

    async::Future<bool> cancelled = model.ask(1);
    frame();
    QMetaObject::invokeMethod(item("cancel-delete-conversation"), "clicked");
    EXPECT_EQ(answerOf(cancelled), false);
}

}  // namespace
}  // namespace trivalo::conversations
