#include "chat_page_ui_fixture.h"

namespace trivalo::conversations::testing {
namespace {

// The composer the page owns, at the page's foot: its banners for the controller's reply and
// edit, its controls off while the connection is off, and the emoji button in the neon layout.
// Screenshots under <build>/screenshots/chat/page-composer.
TEST_F(ChatPageUiTest, TheComposerWithItsBannersAndStates) {
    folder = QStringLiteral("chat/page-composer");
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Vens amanhã?"), 0),
                         said(me, "s2", QStringLiteral("Vou sim"), 1)});
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("Levo o bolo"));
    open();
    ASSERT_TRUE(visible(QStringLiteral("chat-page-composer")));
    EXPECT_TRUE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    EXPECT_EQ(visible(QStringLiteral("chat-composer-input"))->property("text").toString(), QStringLiteral("Levo o bolo"));
    EXPECT_FALSE(visible(QStringLiteral("reply-composer-preview")));
    EXPECT_FALSE(visible(QStringLiteral("edit-composer-preview")));
    EXPECT_FALSE(visible(QStringLiteral("chat-emoji-picker"))) << "the emoji button belongs to the neon layout";
    shootEveryLook(QStringLiteral("draft"));

    h.snapshot.replyTarget = h.snapshot.messages.first();
    model->rebuild();
    ASSERT_TRUE(visible(QStringLiteral("reply-composer-preview")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Ana")));
    shootEveryLook(QStringLiteral("reply"));
    QMetaObject::invokeMethod(visible(QStringLiteral("cancel-reply")), "clicked");
    EXPECT_EQ(h.replyCancels, 1);
    EXPECT_FALSE(visible(QStringLiteral("reply-composer-preview")));

    h.snapshot.editTarget = h.snapshot.messages.last();
    model->rebuild();
    h.frame();
    ASSERT_TRUE(visible(QStringLiteral("edit-composer-preview")));
    EXPECT_EQ(visible(QStringLiteral("chat-composer-input"))->property("text").toString(), QStringLiteral("Vou sim"));
    shootEveryLook(QStringLiteral("edit"));
    QMetaObject::invokeMethod(visible(QStringLiteral("cancel-edit")), "clicked");
    EXPECT_EQ(h.editCancels, 1);
    EXPECT_FALSE(visible(QStringLiteral("edit-composer-preview")));
    EXPECT_EQ(visible(QStringLiteral("chat-composer-input"))->property("text").toString(), QString());

    h.available = false;
    model->rebuild();
    EXPECT_FALSE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("send-message"))->isEnabled());
    shootEveryLook(QStringLiteral("unavailable"));
}

// "Responder" and "Editar" in a message's sheet give the keys to the composer: what a desktop
// user types next is the answer or the correction, not lost on the list.
TEST_F(ChatPageUiTest, ReplyAndEditFromTheMessageSheetFocusTheComposer) {
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Vens amanhã?"), 0), said(me, "s2", QStringLiteral("Vou sim"), 1)});
    // The controller knows who is signed in, so "Editar" is offered for the own message.
    ChatPageModel::Sources sources = h.sources();
    sources.controllerUserId = [](QObject*) { return std::optional<QString>(me); };
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    model = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources), h.scroll());
    show();
    h.frame();
    stage.window->show();
    stage.window->requestActivate();
    h.clock.pump();
    QQuickItem* field = visible(QStringLiteral("chat-composer-input"));
    ASSERT_TRUE(field);
    for (const char* message : {"s1", "s2"}) {
        const QString id = QString::fromLatin1(message);
        const QString choice = (id == u"s1" ? QStringLiteral("reply-to-message-") : QStringLiteral("edit-message-")) + id;
        root->forceActiveFocus();
        ASSERT_FALSE(field->hasActiveFocus());
        model->requestMessageActions(id);
        h.frame();
        QQuickItem* row = ::trivalo::testing::findVisible(stage.window->contentItem(), choice);
        ASSERT_TRUE(row) << choice.toStdString();
        QMetaObject::invokeMethod(row, "clicked");
        h.frame();
        QCoreApplication::processEvents();
        EXPECT_TRUE(field->hasActiveFocus()) << choice.toStdString();
    }
}

// In the neon layout the emoji button edits the page's composer: the chosen emoji lands at the
// caret and reaches the draft like typed text.
TEST_F(ChatPageUiTest, TheEmojiButtonTypesIntoThePagesComposer) {
    stage.look(TrivaloUiLayout::neon, false);
    open();
    // The emoji sheet is a popup: it needs the window shown.
    stage.window->show();
    h.clock.pump();
    QQuickItem* field = visible(QStringLiteral("chat-composer-input"));
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("ab"));
    field->setProperty("cursorPosition", 1);
    ASSERT_EQ(model->composer()->text(), QStringLiteral("ab"));
    QQuickItem* button = visible(QStringLiteral("chat-emoji-picker"));
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
    // A grab lays the sheet's grid out, so its delegates exist.
    h.clock.pump();
    stage.window->grabWindow();
    h.clock.pump();
    // The sheet opens in the window's overlay, outside the page.
    QQuickItem* fire = ::trivalo::testing::findVisible(stage.window->contentItem(), QString::fromUtf8("chat-emoji-🔥"));
    ASSERT_TRUE(fire);
    QMetaObject::invokeMethod(fire, "clicked");
    EXPECT_EQ(model->composer()->text(), QString::fromUtf8("a🔥b"));
    EXPECT_EQ(h.drafts->textFor(ChatHarness::key(identity, chatId)), QString::fromUtf8("a🔥b"));
}

}  // namespace
}  // namespace trivalo::conversations::testing
