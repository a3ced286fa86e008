/*
 * Renders the contact link page offscreen and walks it from the progress view to an open chat
 * whose header menu saves the link's owner, once in Portuguese and once in English. The fixture
 * builds the model and its QML page in show, and HarnessChatScreens supplies the chat page that
 * the model opens. Nothing moves on until the test replies to the newest fake server call through
 * answer, which then settles rendering, clock and events. Harness and fakes are shared by both
 * languages, while page and model are made anew.
 */
#include "features/conversations/presentation/chat/menu/chat_header_menu_fakes.h"
#include "core/navigation/messenger.h"
#include "core/state/provider_container.h"
#include "core/theme/trivalo_theme.h"
#include "features/contacts/presentation/contact_link_host.h"
#include "features/contacts/presentation/linked_chat_model.h"
#include "features/conversations/presentation/chat/linked/linked_chat_pages.h"
#include "features/conversations/presentation/chat_page_test_support.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Json = nlohmann::ordered_json;

// The save request is expected to carry this text unchanged in its body.
const QString token = QStringLiteral("0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");

// The linked chats' screens over the harness: the product's screen over a chat page on
// plain-value sources.
struct HarnessChatScreens final : contacts::LinkedChatScreens {
    // Keeps references, so the harness and the fakes must outlive it; the fixture declares both
    // ahead of it.
    HarnessChatScreens(ChatHarness& h, MenuFakes& fakes) : h(h), fakes(fakes) {}
    std::unique_ptr<contacts::LinkedChatScreen> open(const Conversation& conversation, contacts::LinkedChatPlace,
                                                     std::function<void()> close) override {
        ChatPageParameters parameters;
        parameters.conversation = conversation;
        parameters.onClose = std::move(close);
        ChatPageModel::Sources s = h.sources();
        // The menu's sources come from the fakes, so its server calls land in fakes.api, where the
        // test answers them.
        s.headerMenu = fakes.sources();
        return linkedChatScreen(std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll()));
    }
    ChatHarness& h;
    MenuFakes& fakes;
};

// A contact link's page offscreen, from its opening to the chat with the link's owner saved (PNG
// files under <build>/screenshots/contacts, both languages).
class LinkedChatUiTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The page goes before the model it was given. Calls left open are failed after that, and
        // the pump lets their waiters finish before the stage ends.
        object.reset();
        chat.reset();
        fakes.api->failOutstanding();
        h.clock.pump();
        stage.end();
    }

    void show() {
        // On the second language a page from the first is still alive, and it has to go before the
        // assignment below destroys its model.
        object.reset();
        chat = std::make_unique<contacts::LinkedChatModel>(AuthenticatedSessionIdentity{me, 3}, token, fakes.directory,
                                                           life.guard(), &messenger, screens);
        QQmlComponent component(stage.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Contacts/LinkedChatPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Host and model are passed as initial properties, so they are set before the component
        // completes. The caller owns the object that comes back, hence the unique_ptr.
        object.reset(component.createWithInitialProperties(
            {{"host", QVariant::fromValue<QObject*>(&host)}, {"model", QVariant::fromValue<QObject*>(chat.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // Sets the visual parent, without which the page would not be drawn in the window;
        // ownership stays with object.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        settle();
    }
    void settle() {
        // Grabbing the window renders a frame, the pump runs what is due on the clock, and
        // processEvents delivers queued events. One step can cause work for another, so the round
        // is repeated.
        for (int round = 0; round < 3; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
    }
    void answer(const Json& json) {
        // Picks the newest call because the list keeps growing over both languages; at least one
        // call must have been made.
        fakes.api->answer(fakes.api->calls.size() - 1, json);
        settle();
    }
    // Null until the model has a chat. The menu helpers below use the result unchecked, so the
    // chat must be open before they are called.
    ChatPageModel* page() const { return qobject_cast<ChatPageModel*>(chat->chat()); }
    void openMenu() {
        page()->header()->openMenu();
        h.frame();
        settle();
    }
    // The header menu's contact entry: its text, and whether it can be chosen.
    std::pair<QString, bool> contactEntry() const {
        // The entry has one key while it can be added and another for its saved state, so both are
        // accepted. With neither in the list the result is an empty text and false.
        for (const ChatHeaderMenuEntry& entry : page()->headerMenu()->entryList()) {
            if (entry.key == QLatin1String("chat-add-contact") ||
                entry.key == QLatin1String("chat-contact-saved-state")) {
                return {entry.text, entry.enabled};
            }
        }
        return {};
    }
    QQuickItem* visible(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }
    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("contacts"), name);
    }

    // The server's reply to opening the link: the conversation, the member whose id is peer as the
    // contact, and whether that person is saved already.
    static Json opened(bool saved) {
        const Conversation conversation = directChat();
        Json owner;
        for (const Contact& member : conversation.members) {
            if (member.id == peer) owner = member.toJson();
        }
        return {{"conversation", conversation.toJson()}, {"contact", owner}, {"saved", saved}};
    }

    // Order matters here: stage and messenger take h.clock, and screens takes h and fakes. Members
    // are destroyed in reverse, so what they refer to goes after them.
    ChatHarness h;
    MenuFakes fakes;
    ::trivalo::testing::ThemedScene stage{h.clock};
    navigation::Messenger messenger{h.clock};
    state::ProviderContainer container;
    contacts::ContactLinkHost host{container, [] { return nullptr; }, &messenger};
    // The same identity that show gives the model.
    auth::SessionLife life{AuthenticatedSessionIdentity{me, 3}};
    std::shared_ptr<HarnessChatScreens> screens = std::make_shared<HarnessChatScreens>(h, fakes);
    std::unique_ptr<contacts::LinkedChatModel> chat;
    std::unique_ptr<QObject> object;
    const QSize size{720, 560};
};

TEST_F(LinkedChatUiTest, TheLinkOpensTheChatWhoseMenuAddsTheContact) {
    stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
    const struct {
        bool english;
        const char* add;
        const char* adding;
        const char* saved;
    } languages[] = {
        {false, "Adicionar aos contatos", "Adicionando contato…", "Contato salvo"},
        {true, "Add to contacts", "Adding contact…", "Contact saved"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.english ? "en" : "pt");
        ::trivalo::testing::InterfaceLanguage interface(language.english);
        const QString suffix = language.english ? QStringLiteral("-en") : QStringLiteral("-pt");
        // Made after the language is switched, so the page is created in the language under test.
        show();
        // No reply has been given yet, so the progress shows and there is no chat page.
        EXPECT_TRUE(visible(QStringLiteral("linked-chat-progress")));
        EXPECT_FALSE(visible(QStringLiteral("chat-page")));

        answer(opened(false));
        ASSERT_TRUE(page());
        EXPECT_EQ(page()->conversationId(), directChat().id);
        EXPECT_TRUE(visible(QStringLiteral("chat-page")));
        EXPECT_FALSE(visible(QStringLiteral("linked-chat-bar"))) << "the chat's own header replaces the page's bar";
        openMenu();
        EXPECT_TRUE(visible(QStringLiteral("chat-add-contact")));
        EXPECT_EQ(contactEntry(), std::make_pair(QString::fromUtf8(language.add), true));
        shoot(QStringLiteral("linked-chat-open") + suffix);

        // The menu takes the entry's value, "add-contact", which is not the key "chat-add-contact"
        // that the view is found by.
        page()->headerMenu()->choose(QStringLiteral("add-contact"));
        settle();
        // The save is still unanswered, so reopening the menu must show the adding text on an
        // entry that cannot be chosen again.
        openMenu();
        EXPECT_EQ(contactEntry(), std::make_pair(QString::fromUtf8(language.adding), false));
        // Compares the serialized text, so an extra field in the body would fail as well as a
        // wrong token.
        EXPECT_EQ(fakes.api->calls.back()->request.body->dump(), Json({{"token", token.toStdString()}}).dump());
        // Ends the save; the entry then turns to its saved state, still disabled.
        answer({{"contact", opened(false)["contact"]}});
        openMenu();
        EXPECT_TRUE(visible(QStringLiteral("chat-contact-saved-state")));
        EXPECT_EQ(contactEntry(), std::make_pair(QString::fromUtf8(language.saved), false));
        shoot(QStringLiteral("linked-chat-saved") + suffix);
        page()->headerMenu()->dismiss();
        settle();
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
