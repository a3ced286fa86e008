#include "features/conversations/presentation/history_conversation_page_model.h"

#include "core/theme/theme_bridge.h"
#include "features/conversations/presentation/location/live/live_location_details_model.h"
#include "history_conversation_test_support.h"
#include "support/qml_test_support.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>


namespace trivalo::conversations::testing {
namespace {

class HistoryConversationPageUiTest : public ::testing::Test {
protected:
    PageHarness h;
    // The test's own theme, on the test's clock, so a change of theme can finish its fade before a
    // screenshot. Made before the engine and gone after it.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        using L = theme::TrivaloUiLayout;
        auto made = std::make_unique<theme::ThemeBridge>(h.clock);
        made->setMode(theme::ThemeMode::light);
        made->setThemes(L::panoramaDark, theme::TrivaloTheme::lightFor(L::panoramaDark),
                        theme::TrivaloTheme::darkFor(L::panoramaDark));
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<HistoryConversationPageModel> model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        model = h.page();
        show();
    }

    // (Re)creates the page over the model, so texts are read in the language set now.
    void show() {
        object.reset();
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/HistoryConversationPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(480, 640);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(480, 640));
        h.clock.pump();
    }

    void TearDown() override {
        object.reset();
        model.reset();
        engine.reset();
        // A page replaced mid-test leaves its read (or a send) unanswered: answer what is left once
        // the pages are gone, so no page's coroutine stays suspended past the test.
        while (!h.reads.empty()) h.answerRead({});
        for (async::Completer<ChatMessage>& c : h.enqueues) {
            if (!c.isCompleted()) c.complete(Msg{QStringLiteral("local:") + uuid(99), me}.make());
        }
        h.clock.pump();
        theme::ThemeBridge::setShared(nullptr);
    }

    QQuickItem* item(const QString& name) const { return root->findChild<QQuickItem*>(name); }

    // The list makes its rows when it is polished, which a shown window does before it draws.
    QStringList texts() const {
        if (QQuickItem* list = item(QStringLiteral("chat-message-list"))) list->ensurePolished();
        return ::trivalo::testing::visibleTexts(root);
    }

    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("history_conversation"), name);
    }

    // The page as it stands, in both languages and both themes (name-pt-light, …).
    void shootEveryLook(const QString& name) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
                h.clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
                show();
                if (QQuickItem* list = item(QStringLiteral("chat-message-list"))) list->ensurePolished();
                shoot(QStringLiteral("%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
        bridge->setMode(theme::ThemeMode::light);
        h.clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
        show();
    }
};

TEST_F(HistoryConversationPageUiTest, ReadsShowsTheOutboxFindsAndQueuesAText) {
    // The view reads the history and shows the queued outbox record beside it.
    h.outbox.records = {record(1, QStringLiteral("ainda na fila"), 9)};
    model->refresh();
    h.answerRead({Msg{QStringLiteral("h-1"), peer, QStringLiteral("olá da Ana"), 0}.make(),
                  Msg{QStringLiteral("h-2"), peer, QStringLiteral("tudo bem?"), 1}.make()});
    ASSERT_TRUE(item(QStringLiteral("chat-message-list")) && item(QStringLiteral("chat-message-list"))->isVisible());
    EXPECT_TRUE(texts().contains(QStringLiteral("olá da Ana")));
    EXPECT_TRUE(texts().contains(QStringLiteral("ainda na fila")));
    // The queued record says it is being sent, in words of the interface, not the stored state.
    EXPECT_TRUE(texts().contains(QStringLiteral("Aguardando envio")));
    // The own message carries the delivery mark of the chat; the retained view cannot resend.
    EXPECT_TRUE(::trivalo::testing::findVisible(root, QStringLiteral("message-status-indicator")));
    EXPECT_FALSE(::trivalo::testing::findVisible(root, QStringLiteral("retry-message")));
    for (const QString& text : texts()) {
        EXPECT_FALSE(text.contains(QStringLiteral("queued")) || text.contains(QStringLiteral("pending")))
            << text.toStdString();
    }
    for (const char* disabled : {"chat-video-call-button", "chat-voice-call-button"}) {
        QQuickItem* button = item(QString::fromUtf8(disabled));
        ASSERT_TRUE(button) << disabled;
        EXPECT_FALSE(button->isEnabled()) << disabled;
    }
    shoot(QStringLiteral("read"));

    // The search finds one message.
    QMetaObject::invokeMethod(item(QStringLiteral("chat-search-button")), "clicked");
    h.clock.pump();
    QQuickItem* search = item(QStringLiteral("in-chat-search-input"));
    ASSERT_TRUE(search && search->isVisible());
    search->setProperty("text", QStringLiteral("TUDO"));
    QMetaObject::invokeMethod(search, "textEdited");
    h.clock.pump();
    EXPECT_TRUE(texts().contains(QStringLiteral("tudo bem?")));
    EXPECT_FALSE(texts().contains(QStringLiteral("olá da Ana")));
    shoot(QStringLiteral("search"));
    QMetaObject::invokeMethod(item(QStringLiteral("close-search")), "clicked");
    h.clock.pump();

    // Typing and sending queue the text into the outbox and empty the composer.
    QQuickItem* composer = item(QStringLiteral("chat-composer-input"));
    ASSERT_TRUE(composer && composer->isEnabled());
    composer->setProperty("text", QStringLiteral("  até já "));
    QMetaObject::invokeMethod(composer, "textEdited");
    QMetaObject::invokeMethod(item(QStringLiteral("chat-send-button")), "clicked");
    ASSERT_EQ(h.enqueued, std::vector<QString>{QStringLiteral("até já")});
    h.outbox.records.push_back(record(2, QStringLiteral("até já"), 10));
    h.enqueues.front().complete(Msg{QStringLiteral("local:") + uuid(2), me, QStringLiteral("até já"), 10, uuid(2)}.make());
    h.clock.pump();
    model->refresh();
    EXPECT_EQ(composer->property("text").toString(), QString());
    EXPECT_TRUE(texts().contains(QStringLiteral("até já")));
    shoot(QStringLiteral("queued"));
    shootEveryLook(QStringLiteral("retained"));
}

// live locations: a live share in retained history is its card, which says to sign in and reads
// nothing.
TEST_F(HistoryConversationPageUiTest, ALiveShareShowsItsCardWithoutReadingAnything) {
    model->refresh();
    ChatMessage::Fields live =
        Msg{QStringLiteral("h-1"), peer, QStringLiteral("Localização em tempo real"), 0}.make().fields();
    live.liveLocationExpiresAt = live.createdAt.addMilliseconds(15 * 60 * 1000);
    h.answerRead({ChatMessage(live)});
    if (QQuickItem* list = item(QStringLiteral("chat-message-list"))) list->ensurePolished();
    QQuickItem* card = ::trivalo::testing::findVisible(root, QStringLiteral("chat-live-location-card-h-1"));
    ASSERT_TRUE(card);
    auto* details = card->property("model").value<LiveLocationDetailsModel*>();
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->retained());
    EXPECT_FALSE(details->active());
    EXPECT_FALSE(::trivalo::testing::findVisible(root, QStringLiteral("retained-message-text")))
        << "the card stands for the message's text";
}

// A shared point shows as its card, not as its text; over retained history it loads nothing.
TEST_F(HistoryConversationPageUiTest, ASharedPointShowsAsItsCardThatLoadsNothing) {
    const QString point =
        ChatMapPoint::fromCoordinates(-23.56162, -46.65602)->withPlaceName(QStringLiteral("Café Central")).content();
    model->refresh();
    h.answerRead({Msg{QStringLiteral("h-3"), peer, point, 0}.make()});
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Café Central")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Localização")));
    EXPECT_FALSE(::trivalo::testing::findVisible(root, QStringLiteral("retained-message-text"))) << "no geo text";
    QQuickItem* card = ::trivalo::testing::findVisible(root, QStringLiteral("retained-point-h-3"));
    ASSERT_TRUE(card);
    EXPECT_FALSE(::trivalo::testing::findVisible(card, QStringLiteral("location-cover-label")));
    EXPECT_TRUE(::trivalo::testing::findVisible(card, QStringLiteral("location-open")));
    shoot(QStringLiteral("point"));
}

TEST_F(HistoryConversationPageUiTest, TheLiveChatsPlaceNamesTheConversationAndLeadsBack) {
    // The live chat page over the session alone: no messages controller, so it shows its loading state.
    HistoryConversationPageModel::Sources sources = h.sources();
    sources.makeLiveChat = [this](ChatPageParameters parameters, std::function<bool()>,
                                  std::function<std::optional<navigation::Route>()>) {
        ChatPageModel::Sources chat;
        chat.auth = [this] { return h.auth; };
        chat.clock = &h.clock;
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(chat));
    };
    object.reset();
    model = std::make_unique<HistoryConversationPageModel>(directChat(), false, std::move(sources));
    show();
    h.answerRead({});
    h.auth = AuthState::signedIn(me, 3);
    model->refresh();
    ASSERT_EQ(model->mode(), HistoryConversationPageModel::Mode::LiveChat);
    h.clock.pump();
    window->grabWindow();

    // A narrow home shows the chat in the list's place: its place must keep the way back.
    EXPECT_TRUE(::trivalo::testing::findVisible(root, QStringLiteral("live-chat-page")));
    EXPECT_TRUE(::trivalo::testing::visibleTexts(root).contains(model->title()));
    // Only the live page exists now (once the retained view's deferred deletion ran): the keys
    // the two views share name its items.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item(QStringLiteral("open-retained-direct-conversation-info")));
    EXPECT_TRUE(::trivalo::testing::findVisible(root, QStringLiteral("chat-composer")));
    QSignalSpy closes(root, SIGNAL(closeRequested()));
    QMetaObject::invokeMethod(::trivalo::testing::findVisible(root, QStringLiteral("chat-back-button")), "clicked");
    EXPECT_EQ(closes.count(), 1);
}

}  // namespace
}  // namespace trivalo::conversations::testing
