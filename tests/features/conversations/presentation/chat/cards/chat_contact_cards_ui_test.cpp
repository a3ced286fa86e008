/*
 * Renders contact cards, the sheet and call question they open, and the contact share page with
 * its review, then checks which items are visible and saves screenshots across looks and
 * languages. The fixture ties one harness to one themed scene: load builds a QML host around a C++
 * model, frame brings the window up to date, and item or cardModel looks into the visible tree.
 * Card reads wait in a queue until the test answers or fails them, so the queue has to be drained
 * before the next sheet opens. The last test builds the full chat page with its own engine, window
 * and shared theme bridge.
 */
#include "../../chat_page_test_support.h"
#include "contact_cards_test_support.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/contact_share/chat_contact_share_page_model.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

// Message ids, not user ids: answerPreviews tells the queued reads apart by them and picks the
// answer for each card.
const QString savedId = QStringLiteral("dddddddddddddddddddddd05");
const QString goneId = QStringLiteral("dddddddddddddddddddddd06");
const QString ownId = QStringLiteral("dddddddddddddddddddddd07");
const QString narrowId = QStringLiteral("dddddddddddddddddddddd08");

// Builds a card message with a chosen client id. The fields are taken out, changed and put into a
// new message, so the message from cardMessage is only a template.
ChatMessage keyed(const QString& clientId, const QString& id, const QString& userId, const QString& name) {
    ChatMessage::Fields f = cardMessage(userId, name, id).fields();
    f.clientId = clientId;
    return ChatMessage(std::move(f));
}

// A free coroutine that the listShareable lambda calls instead of being a coroutine itself. The
// page is a by-value parameter and so lives in the coroutine frame, while a lambda's captures
// would live only as long as the lambda.
QCoro::Task<contacts::ShareablePage> pageOf(contacts::ShareablePage page) { co_return page; }
// Stays suspended until the test completes the future, which keeps a send in progress for as long
// as the test wants.
QCoro::Task<void> neverSent(async::Future<void> done) { co_await done; }

// Cards in bubbles of several widths, the sheet they open and the share page with its review,
// as the chat lays them out.
class ChatContactCardsUiTest : public ::testing::Test {
protected:
    // Declared before stage because stage is built from h.clock. Members are destroyed in reverse
    // order, so the scene also goes before the clock.
    CardHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    // Owns the loaded QML tree. root points into the same object and is valid only until the next
    // object.reset().
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        // The map key and the client id are the same text, which is also the key a bubble passes
        // as its card's identity. With "saved" the card is later found as chat-contact-card-saved.
        // Changing one of the three without the others leaves that bubble without its message.
        h.messages.emplace(QStringLiteral("saved"), keyed("saved", savedId, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb3"), "Caio Lima"));
        h.messages.emplace(QStringLiteral("gone"), keyed("gone", goneId, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb4"), "Conta antiga"));
        h.messages.emplace(QStringLiteral("own"), keyed("own", ownId, cardMe, "Eu"));
        h.messages.emplace(QStringLiteral("narrow"), keyed("narrow", narrowId, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbb5"), "Duda"));
    }

    void TearDown() override {
        // The view goes first, while the models and the engine it uses are still there. Settling
        // then lets work that was left pending finish before the scene ends.
        object.reset();
        h.settle();
        stage.end();
    }

    // Replaces the current view with one built from the given QML text. The ASSERT macros return
    // from load only, not from the calling test.
    void load(const char* qml, const QVariantMap& properties) {
        object.reset();
        QQmlComponent component(stage.engine.get());
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ChatContactCardsHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The hosts declare their model as a required property, so it has to be given at creation;
        // setting it afterwards would be too late.
        object.reset(component.createWithInitialProperties(properties));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This sets the visual parent only. The unique_ptr keeps ownership, so resetting object
        // also takes the view out of the window.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(720, 760);
        root->setSize(QSizeF(720, 760));
        // The popups size themselves to the window's overlay, which follows a shown window only.
        stage.window->show();
        frame();
    }
    // Renders twice on purpose. The first grab polishes and draws the present state, which can
    // start work; settling and processing events carry that work out, and the second grab draws
    // the result, so a later check or screenshot sees it.
    void frame() {
        stage.window->grabWindow();
        h.settle();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // Goes from the visible card to the model it created, so it gives null when no card with that
    // identity is shown.
    ChatContactCardModel* cardModel(const QString& identity) const {
        QQuickItem* card = item(QStringLiteral("chat-contact-card-") + identity);
        return card ? card->property("model").value<ChatContactCardModel*>() : nullptr;
    }
    // Answers the reads of the cards' previews by message.
    void answerPreviews() {
        // Runs until the queue is empty, so each branch has to use up the front read or the loop
        // would not end. The choice goes by message id because the order of the reads is not fixed
        // here.
        while (!h.reads.empty()) {
            const QString id = h.reads.front().messageId;
            if (id == goneId) {
                h.fail(404);
            } else if (id == savedId) {
                h.answer(readCard(QStringLiteral("Caio Lima"), true));
            } else {
                h.answer(readCard(id == narrowId ? QStringLiteral("Duda Rocha") : QStringLiteral("Bia Souza")));
            }
        }
        frame();
    }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat-actions/cards"), name);
    }
};

// Shows five cards on the 720 wide host. The Flow has 720 - 24 = 696 to fill and a normal bubble
// takes 288 + 20 = 308, so two fit in a row (308 + 12 + 308 = 628) and the narrow one, 180 + 20 =
// 200, starts the third row. The overlays share the same cards object, which is how a card's model
// can open the sheet drawn over all of them.
const char* kCardsQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property ChatContactCards cards
    color: Theme.chatColors.background
    component Bubble: Rectangle {
        id: bubble
        property string key
        property real cardWidth: 288
        property bool selecting: false
        width: cardWidth + 20
        height: card.height + 20
        radius: 14
        color: Theme.chatColors.otherBubble
        ChatContactCard {
            id: card
            x: 10
            y: 10
            cards: host.cards
            identity: bubble.key
            interactive: !bubble.selecting
            readOnly: false
            maximumWidth: bubble.cardWidth
            ink: Theme.chatColors.otherText
            muted: Theme.chatColors.otherMuted
        }
    }
    Flow {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Bubble { key: "card-client-1" }
        Bubble { key: "saved" }
        Bubble { key: "gone" }
        Bubble { key: "own" }
        Bubble { key: "narrow"; cardWidth: 180 }
    }
    ChatContactCardOverlays {
        anchors.fill: parent
        cards: host.cards
    }
}
)";

TEST_F(ChatContactCardsUiTest, TheCardsAndTheirSheetInEveryLookAndLanguage) {
    load(kCardsQml, {{"cards", QVariant::fromValue<QObject*>(h.cards.get())}});
    answerPreviews();
    ASSERT_NE(cardModel(QStringLiteral("card-client-1")), nullptr);
    EXPECT_NE(item(QStringLiteral("contact-card-call-card-client-1")), nullptr);
    EXPECT_EQ(item(QStringLiteral("contact-card-save-gone")), nullptr);  // unavailable: no save button
    EXPECT_EQ(item(QStringLiteral("contact-card-actions-own")), nullptr);
    // The card limited to 180 has to stack its buttons even at normal text size.
    EXPECT_FALSE(cardModel(QStringLiteral("narrow"))->actionsSideBySide());

    const struct {
        TrivaloUiLayout layout;
        bool dark;
        const char* name;
    } looks[] = {
        {TrivaloUiLayout::graphiteCopper, false, "graphite_copper-light"},
        {TrivaloUiLayout::graphiteCopper, true, "graphite_copper-dark"},
        {TrivaloUiLayout::panoramaDark, false, "panorama_dark-light"},
        {TrivaloUiLayout::panoramaDark, true, "panorama_dark-dark"},
    };
    // Two languages, four looks and five screenshots in each make 40 images. The suffix keeps
    // their names apart, as in cards-graphite_copper-light-pt.
    for (const bool english : {false, true}) {
        // The language holds for the life of this object, so it needs a name and the scope of the
        // whole round. The refresh after it brings the cards' texts into the new language before
        // anything is drawn.
        const ::trivalo::testing::InterfaceLanguage language(english);
        h.cards->refresh();
        frame();
        for (const auto& look : looks) {
            stage.look(look.layout, look.dark);
            frame();
            const QString suffix = QStringLiteral("%1-%2").arg(QString::fromUtf8(look.name), english ? "en" : "pt");
            screenshot(QStringLiteral("cards-") + suffix);

            // With no preview waiting, the read started by the sheet is at the front of the queue.
            // It is left open for one screenshot of the loading state, and the answer below then
            // fills the sheet.
            cardModel(QStringLiteral("card-client-1"))->view();
            frame();
            ASSERT_NE(h.cards->sheet(), nullptr);
            screenshot(QStringLiteral("sheet-loading-") + suffix);
            h.answer(readCard());
            frame();
            EXPECT_NE(item(QStringLiteral("shared-contact-save")), nullptr);
            screenshot(QStringLiteral("sheet-") + suffix);
            h.cards->sheet()->close();
            frame();
            // Uses up reads queued since the sheet closed. One left over would take the 404 meant
            // for the next sheet.
            answerPreviews();

            // A contact that answers 404 shows an error without a retry button, since asking again
            // would not bring it back.
            cardModel(QStringLiteral("gone"))->view();
            frame();
            h.fail(404);
            frame();
            EXPECT_NE(item(QStringLiteral("shared-contact-error")), nullptr);
            EXPECT_EQ(item(QStringLiteral("shared-contact-retry")), nullptr);
            screenshot(QStringLiteral("sheet-unavailable-") + suffix);
            h.cards->sheet()->close();
            frame();
            answerPreviews();

            cardModel(QStringLiteral("card-client-1"))->call();
            frame();
            EXPECT_NE(item(QStringLiteral("contact-card-call-question-text")), nullptr);
            screenshot(QStringLiteral("call-question-") + suffix);
            // Declining takes the question away, so the next look starts from the plain cards.
            h.cards->answerCall(false);
            frame();
        }
    }
}

// Large text on a narrow bubble: the phone and link go under the header and the actions stack.
TEST_F(ChatContactCardsUiTest, LargeTextMovesTheDetailsUnderTheHeaderAndStacksTheActions) {
    load(kCardsQml, {{"cards", QVariant::fromValue<QObject*>(h.cards.get())}});
    answerPreviews();
    // Scaled after the cards are loaded, so the test also covers cards that adapt while they are
    // shown.
    stage.bridge->setTextScale(1.4);
    frame();
    ChatContactCardModel* narrow = cardModel(QStringLiteral("narrow"));
    ASSERT_NE(narrow, nullptr);
    EXPECT_TRUE(narrow->compactHeader());
    EXPECT_FALSE(narrow->actionsSideBySide());
    // The same text scale leaves the 288 wide card with its normal header: the switch depends on
    // width and text size together.
    EXPECT_FALSE(cardModel(QStringLiteral("card-client-1"))->compactHeader());
    screenshot(QStringLiteral("cards-large-text"));
    stage.bridge->setTextScale(1.0);
    frame();
}

const char* kShareQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property ChatContactSharePageModel page
    color: Theme.colors.surface
    ChatContactSharePage {
        anchors.fill: parent
        model: host.page
    }
}
)";

TEST_F(ChatContactCardsUiTest, TheSharePageAndItsReviewInEveryLookAndLanguage) {
    // One contact has a phone, one has a public name that differs from its saved name, and one has
    // neither. The closing nullopt means no further page, so loading ends with this answer.
    contacts::ShareablePage contacts{
        {contacts::ShareableContact{QStringLiteral("a1"), QStringLiteral("Ana Souza"), QStringLiteral("Ana"),
                                    QStringLiteral("+5511988887777"), std::nullopt},
         contacts::ShareableContact{QStringLiteral("b2"), QStringLiteral("Bia"), QStringLiteral("Beatriz Lima"),
                                    std::nullopt, std::nullopt},
         contacts::ShareableContact{QStringLiteral("c3"), QStringLiteral("Caio"), QStringLiteral("Caio"), std::nullopt,
                                    std::nullopt}},
        std::nullopt};
    async::Completer<void> send;
    ChatContactSharePageModel::Sources s;
    s.directoryCurrent = [] { return true; };
    s.listShareable = [contacts](std::optional<QString>) { return pageOf(contacts); };
    // An empty list is enough because the page is opened for a given conversation and only the
    // contact is left to choose.
    s.conversations = [] { return ShareConversations{ShareConversations::Kind::data, true, {}}; };
    s.userId = [] { return std::optional<QString>(cardMe); };
    s.shareContact = [send](Conversation, QString, std::function<bool()>, QString) { return neverSent(send.future()); };
    s.newClientId = [] { return QStringLiteral("00000000-0000-4000-8000-000000000001"); };
    ChatContactSharePageModel page(directWith(cardChat, {cardMe, cardPerson}), std::nullopt, [] { return true; },
                                   std::move(s));
    load(kShareQml, {{"page", QVariant::fromValue<QObject*>(&page)}});
    EXPECT_NE(item(QStringLiteral("share-row-a1")), nullptr);

    const struct {
        TrivaloUiLayout layout;
        bool dark;
        const char* name;
    } looks[] = {
        {TrivaloUiLayout::graphiteCopper, false, "graphite_copper-light"},
        {TrivaloUiLayout::graphiteCopper, true, "graphite_copper-dark"},
        {TrivaloUiLayout::panoramaDark, false, "panorama_dark-light"},
        {TrivaloUiLayout::panoramaDark, true, "panorama_dark-dark"},
    };
    for (const bool english : {false, true}) {
        const ::trivalo::testing::InterfaceLanguage language(english);
        // Brings the texts of the page into the language just set, as the refresh of the cards
        // does in the test above.
        page.refresh();
        frame();
        for (const auto& look : looks) {
            stage.look(look.layout, look.dark);
            frame();
            const QString suffix = QStringLiteral("%1-%2").arg(QString::fromUtf8(look.name), english ? "en" : "pt");
            // Chosen again in each round, because the review opens for a selected contact.
            // Cancelling it below returns to the page, so every round starts from the same state.
            page.select(QStringLiteral("b2"));
            frame();
            screenshot(QStringLiteral("share-page-") + suffix);
            page.openReview();
            frame();
            ASSERT_NE(page.review(), nullptr);
            EXPECT_NE(item(QStringLiteral("share-contact-review-send")), nullptr);
            screenshot(QStringLiteral("share-review-") + suffix);
            page.review()->cancel();
            frame();
            EXPECT_EQ(page.review(), nullptr);
        }
    }
    // The view goes before the page it reads.
    object.reset();
    // Releases a send that may still be waiting on the future; the check avoids completing it a
    // second time.
    if (!send.isCompleted()) send.complete();
    h.settle();
}

// The chat page itself draws a contact card message with the card, not its least form.
TEST(ChatPageContactCardUi, TheChatPageDrawsTheCardInItsRow) {
    ChatHarness h;
    auto bridge = std::make_unique<theme::ThemeBridge>(h.clock);
    // The shared bridge is a plain pointer to this test's object, so it is set before the engine
    // loads any QML and cleared at the end, before bridge is destroyed.
    theme::ThemeBridge::setShared(bridge.get());
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    auto engine = std::make_unique<QQmlEngine>();
    ::trivalo::testing::prepareQmlEngine(*engine);
    QQuickWindow window;
    // The template is moved into the harness's chat with the peer as sender, so the page shows it
    // as a received message.
    ChatMessage::Fields f = cardMessage(peer, QStringLiteral("Bia")).fields();
    f.conversationId = chatId;
    f.senderId = peer;
    h.snapshot = listOf({ChatMessage(std::move(f))});
    std::unique_ptr<ChatPageModel> model = h.page();
    {
        // The inner block makes the component and the view end before the model and the engine are
        // reset below.
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root);
        window.resize(720, 560);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(720, 560));
        window.show();
        // One pass is not enough: drawing, the harness's frame work and posted events each can
        // cause more of the others before the rows stand.
        for (int round = 0; round < 3; ++round) {
            window.grabWindow();
            h.frame();
            QCoreApplication::processEvents();
        }
        // Forces the list's pending layout now, so that its rows exist when they are looked up.
        if (QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("chat-message-list"))) list->ensurePolished();
        EXPECT_NE(findVisible(root, QStringLiteral("chat-contact-card-card-client-1")), nullptr);
        // The message-card item is the plain form; finding it would mean the row fell back from
        // the real card.
        EXPECT_EQ(findVisible(root, QStringLiteral("message-card-card-client-1")), nullptr);
        EXPECT_NE(findVisible(root, QStringLiteral("contact-card-call-card-client-1")), nullptr);
        ::trivalo::testing::saveScreenshot(window, QStringLiteral("chat-actions/cards"), QStringLiteral("chat-page-card"));
        object.reset();
    }
    model.reset();
    engine.reset();
    theme::ThemeBridge::setShared(nullptr);
}

}  // namespace
}  // namespace trivalo::conversations::testing
