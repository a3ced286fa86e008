/*
 * Renders the chat page with its header menu or delete dialog in a window, checks by object name
 * which items are visible, and saves screenshots in two languages, two layouts and two
 * brightnesses. openChat builds the model over the harness and the fakes, show creates the QML
 * view on it, and settle lets frames, clock and Qt events catch up before anything is looked up or
 * captured. The view refers to the model, so it is destroyed before the model is replaced or
 * released.
 */
#include "chat_header_menu_fakes.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"
#include "features/conversations/presentation/chat_page_test_support.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

// This helper and its namesake in the menu's model tests each sit in an unnamed namespace, so
// their definitions do not clash.
Conversation personalChat() {
    Conversation c;
    c.id = QStringLiteral("cccccccccccccccccccccccc");
    c.title = QStringLiteral("Eu");
    c.isSelf = true;
    Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    c.members = {mine};
    return c;
}

// The chat page offscreen with its header menu open, over plain-value sources. PNG files go under <build>/screenshots/chat-actions/menu.
class ChatHeaderMenuUiTest : public ::testing::Test {
protected:
    ChatHarness h;
    MenuFakes fakes;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<ChatPageModel> model;
    std::unique_ptr<QObject> object;
    // Points into object and is valid just until that is reset; show() sets it anew.
    QQuickItem* root = nullptr;
    QSize size{720, 560};

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }

    // The view goes before the model it is bound to. Requests still open are then failed and the
    // clock pumped, so that their waiting code finishes while the scene still exists.
    void TearDown() override {
        object.reset();
        model.reset();
        fakes.api->failOutstanding();
        h.clock.pump();
        stage.end();
    }

    void openChat(ChatPageParameters parameters) {
        ChatPageModel::Sources s = h.sources();
        s.headerMenu = fakes.sources();
        // The old view still refers to the old model, so it has to go before the assignment below
        // destroys that model.
        object.reset();
        model = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
    }

    // (Re)creates the view, so texts are read in the language set now.
    void show(const QUrl& file, QObject* viewModel) {
        object.reset();
        QQmlComponent component(stage.engine.get(), file);
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(viewModel)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // This sets the visual parent, which is what gets the item drawn. Ownership stays with
        // object.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        h.clock.pump();
    }
    void showChatWithMenu() {
        show(QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")), model.get());
        model->header()->openMenu();
        h.frame();
        // The popup opens once its view is placed; its entries are made after that.
        settle();
        settle();
    }

    void settle() {
        // Each round renders a frame, runs work due on the fake clock and delivers Qt events. The
        // second round picks up what the first one's events changed.
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
    }

    // Popups live in the window's overlay, not under the page.
    QQuickItem* visible(const QString& name) const { return ::trivalo::testing::findVisible(stage.window->contentItem(), name); }

    void shoot(const QString& name) {
        settle();
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat-actions/menu"), name);
    }

    // Both languages, both brightnesses, in the two layouts; `reshow` makes the view again.
    void shootEveryLook(const QString& name, const std::function<void()>& reshow) {
        const std::vector<std::pair<TrivaloUiLayout, const char*>> layouts{
            {TrivaloUiLayout::graphiteCopper, "graphite_copper"}, {TrivaloUiLayout::panoramaDark, "panorama_dark"}};
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const auto& [layout, layoutName] : layouts) {
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    reshow();
                    shoot(QStringLiteral("%1-%2-%3-%4")
                              .arg(name, english ? "en" : "pt", QString::fromUtf8(layoutName), dark ? "dark" : "light"));
                }
            }
        }
        // Puts back the look chosen in SetUp, so later checks in the same test do not run in the
        // last look of the loop.
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }

    // The directory answers every question still open with `saved`.
    void answerContactQuestions(bool saved) {
        for (std::size_t i = 0; i < fakes.api->calls.size(); ++i) {
            // Earlier openings leave answered calls in the list, so those are skipped. The
            // position in calls is also the index that answer() expects.
            if (!fakes.api->calls[i]->answer.isCompleted()) fakes.api->answer(i, {{"saved", saved}});
        }
        h.clock.pump();
        settle();
    }
};

TEST_F(ChatHeaderMenuUiTest, TheMenuOfADirectChatAsksTheDirectory) {
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    openChat(std::move(parameters));
    showChatWithMenu();
    ASSERT_TRUE(visible(QStringLiteral("chat-header-menu-entries")));
    EXPECT_TRUE(visible(QStringLiteral("chat-contact-details")));
    EXPECT_TRUE(visible(QStringLiteral("conversation-contact-checking")));
    EXPECT_TRUE(visible(QStringLiteral("open-starred-messages")));
    EXPECT_TRUE(visible(QStringLiteral("chat-delete-conversation")));
    EXPECT_FALSE(visible(QStringLiteral("open-search")));
    shoot(QStringLiteral("direct-checking-pt-graphite_copper-light"));
    // Until this answer the item shows its checking face; "saved" false turns it into the offer to
    // add the contact.
    answerContactQuestions(false);
    EXPECT_TRUE(visible(QStringLiteral("conversation-contact-add")));
    // Each new view opens the menu again, which asks the directory anew, so the question has to be
    // answered again before each picture.
    shootEveryLook(QStringLiteral("direct"), [this] {
        showChatWithMenu();
        answerContactQuestions(false);
    });

    // A 404 for the conversation: the entry is not there at all.
    showChatWithMenu();
    // The last call belongs to the menu just opened, as the earlier questions were answered during
    // the screenshots.
    fakes.api->fail(fakes.api->calls.size() - 1,
                    network::ApiException(network::ApiErrorKind::server, QStringLiteral("Conversation not found."), 404,
                                          QStringLiteral("CONVERSATION_NOT_FOUND")));
    h.clock.pump();
    settle();
    // The item's model stays and just its face becomes "hidden", so the view has to drop the entry
    // although contactItem() is not null.
    ASSERT_TRUE(model->headerMenu()->contactItem());
    EXPECT_EQ(model->headerMenu()->contactItem()->face(), QStringLiteral("hidden"));
    EXPECT_FALSE(visible(QStringLiteral("conversation-contact-menu-item")));
    EXPECT_TRUE(visible(QStringLiteral("chat-contact-details")));
}

TEST_F(ChatHeaderMenuUiTest, TheMenuOfEachOtherKindOfChat) {
    struct Case {
        const char* name;
        std::function<void(ChatHarness&, ChatPageParameters&)> setUp;
        QStringList shown;
        QStringList absent;
    };
    // These lists are about visibility, not about being enabled: the group's clear and the
    // signed-out deletion are shown although they are off. The names also go into the screenshot
    // file names.
    const std::vector<Case> cases{
        {"group", [](ChatHarness&, ChatPageParameters& p) { p.conversation = groupChat(); },
         {"open-starred-messages", "chat-clear-group-conversation"},
         {"chat-contact-details", "chat-delete-conversation", "open-search"}},
        {"personal",
         [](ChatHarness& h, ChatPageParameters& p) {
             p.conversation = personalChat();
             h.localCopy = personalChat();
         },
         {"open-search", "open-starred-messages", "chat-delete-conversation"},
         {"chat-contact-details", "conversation-contact-menu-item"}},
        {"read-only", [](ChatHarness& h, ChatPageParameters&) { h.auth = AuthState::signedOut(); },
         {"open-starred-messages", "chat-delete-conversation"},
         {"chat-contact-details", "conversation-contact-menu-item"}},
        {"contact-being-added", [](ChatHarness&, ChatPageParameters& p) { p.contactSaved = false; },
         {"chat-contact-details", "chat-contact-saved-state", "open-starred-messages"},
         {"conversation-contact-menu-item"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        // The cases share one harness, so the local copy and the session that an earlier row
        // changed are put back before the next setup runs.
        h.localCopy = directChat();
        h.auth = AuthState::signedIn(me, 3);
        c.setUp(h, parameters);
        openChat(std::move(parameters));
        showChatWithMenu();
        for (const QString& key : c.shown) EXPECT_TRUE(visible(key)) << key.toStdString();
        for (const QString& key : c.absent) EXPECT_FALSE(visible(key)) << key.toStdString();
        shootEveryLook(QString::fromUtf8(c.name), [this] { showChatWithMenu(); });
    }
}

TEST_F(ChatHeaderMenuUiTest, TheDeleteConfirmationOverTheChat) {
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    openChat(std::move(parameters));
    show(QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")), model.get());
    // The dialog's model is asked directly because the fake confirmDelete never uses it; choosing
    // the menu entry would show no dialog here.
    auto asking = model->headerMenu()->deleteDialog()->ask(1);
    h.clock.pump();
    settle();
    EXPECT_TRUE(visible(QStringLiteral("delete-direct-conversations-title")));
    EXPECT_TRUE(visible(QStringLiteral("confirm-delete-conversation")));
    // A dialog opens when it is asked; its view is made before that.
    shootEveryLook(QStringLiteral("delete-dialog"), [this] {
        // Ends the question left open by the previous look, so that the ask() below starts a new
        // one on the new view.
        model->headerMenu()->deleteDialog()->answer(false);
        show(QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")), model.get());
        model->headerMenu()->deleteDialog()->ask(1);
        h.clock.pump();
    });
    // The last look leaves its question open, so it is answered and the clock pumped before the
    // test ends.
    model->headerMenu()->deleteDialog()->answer(false);
    h.clock.pump();
}

}  // namespace
}  // namespace trivalo::conversations::testing
