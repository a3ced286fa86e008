#include "features/conversations/presentation/chat/chat_page_model.h"

#include "chat_header_test_support.h"
#include "chat_page_test_support.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

ChatMessage said(const QString& sender, const QString& id, const QString& text, int minute) {
    return Msg{id, sender, text, minute}.make();
}

// The chat page offscreen over a model whose sources are plain values the test moves. PNG files
// go under <build>/screenshots/chat/page.
class ChatPageUiTest : public ::testing::Test {
protected:
    ChatHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<ChatPageModel> model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
    int closes = 0;
    QSize size{900, 640};

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }

    void TearDown() override {
        object.reset();
        model.reset();
        stage.end();
    }

    void open(ChatPageParameters parameters = {}) {
        if (parameters.conversation.id.isEmpty()) parameters.conversation = directChat();
        parameters.onClose = [this] { ++closes; };
        object.reset();
        model = h.page(std::move(parameters));
        show();
        h.frame();
    }

    // (Re)creates the view over the model, so texts are read in the language set now.
    void show() {
        object.reset();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        h.clock.pump();
    }

    QQuickItem* visible(const QString& name) const {
        if (QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("chat-message-list"))) list->ensurePolished();
        return ::trivalo::testing::findVisible(root, name);
    }
    QStringList texts() const {
        if (QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("chat-message-list"))) list->ensurePolished();
        return ::trivalo::testing::visibleTexts(root);
    }

    // Where the PNG files go, under <build>/screenshots.
    QString folder = QStringLiteral("chat/page");
    void shoot(const QString& name) {
        // Canvas glyphs paint on the frame after they are asked to, through the event loop.
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
        ::trivalo::testing::saveScreenshot(*stage.window, folder, name);
    }

    // The state in the default look, wide and narrow.
    void shootBothWidths(const QString& name) {
        for (const QSize s : {QSize(900, 640), QSize(340, 640)}) {
            size = s;
            show();
            shoot(QStringLiteral("%1-%2").arg(name, s.width() > 360 ? "wide" : "narrow"));
        }
        size = QSize(900, 640);
        show();
    }

    // Every language, brightness, layout and width.
    void shootEveryLook(const QString& name) {
        const std::vector<std::pair<TrivaloUiLayout, const char*>> layouts{
            {TrivaloUiLayout::graphiteCopper, "graphite_copper"},
            {TrivaloUiLayout::panoramaDark, "panorama_dark"},
            {TrivaloUiLayout::neon, "neon"}};
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const auto& [layout, layoutName] : layouts) {
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    for (const QSize s : {QSize(900, 640), QSize(340, 640)}) {
                        size = s;
                        show();
                        shoot(QStringLiteral("%1-%2-%3-%4-%5")
                                  .arg(name, english ? "en" : "pt", QString::fromUtf8(layoutName),
                                       dark ? "dark" : "light", s.width() > 360 ? "wide" : "narrow"));
                    }
                }
            }
        }
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        size = QSize(900, 640);
        show();
    }
};

TEST_F(ChatPageUiTest, LoadingErrorAndEmptyStates) {
    h.snapshot = Snapshot{};
    open();
    EXPECT_TRUE(visible(QStringLiteral("chat-loading")));
    EXPECT_FALSE(visible(QStringLiteral("chat-message-list")));
    EXPECT_TRUE(visible(QStringLiteral("chat-header")));
    EXPECT_TRUE(visible(QStringLiteral("chat-composer")));
    shootBothWidths(QStringLiteral("loading"));

    h.snapshot.kind = Snapshot::Kind::error;
    h.snapshot.errorText = QStringLiteral("Não foi possível carregar as mensagens.");
    model->rebuild();
    EXPECT_TRUE(visible(QStringLiteral("chat-error")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Não foi possível carregar as mensagens.")));
    shootBothWidths(QStringLiteral("error"));

    h.snapshot = listOf({});
    model->rebuild();
    EXPECT_TRUE(visible(QStringLiteral("chat-empty-state")));
    EXPECT_FALSE(visible(QStringLiteral("chat-error")));
    shootBothWidths(QStringLiteral("empty"));
}

TEST_F(ChatPageUiTest, TheListTheUnseenButtonTheSuggestionAndTheUploads) {
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Olá! Tudo bem?"), 0),
                         said(me, "s2", QStringLiteral("Tudo ótimo, e contigo?"), 1)});
    h.uploads = {{QStringLiteral("b1"), chatId, ChatUploadBatch::Status::uploading, {0.4}, false},
                 {QStringLiteral("b2"), chatId, ChatUploadBatch::Status::failed, {}, false}};
    ChatPageParameters parameters;
    parameters.suggestedText = QStringLiteral("Vamos jantar sábado?");
    open(parameters);
    ASSERT_TRUE(visible(QStringLiteral("chat-message-list")));
    EXPECT_TRUE(visible(QStringLiteral("message-content-s1")));
    EXPECT_TRUE(visible(QStringLiteral("message-content-s2")));
    EXPECT_FALSE(visible(QStringLiteral("new-messages-indicator")));
    EXPECT_TRUE(visible(QStringLiteral("chat-suggestion-tile")));
    EXPECT_TRUE(visible(QStringLiteral("attachment-upload-b1")));
    EXPECT_TRUE(visible(QStringLiteral("cancel-attachment-upload-b1")));
    EXPECT_FALSE(visible(QStringLiteral("retry-attachment-upload-b1")));
    EXPECT_TRUE(visible(QStringLiteral("retry-attachment-upload-b2")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Falha ao enviar anexos")));
    EXPECT_TRUE(visible(QStringLiteral("start-video-call")));
    EXPECT_TRUE(visible(QStringLiteral("chat-search-button")));

    // Two answers while the user reads older messages.
    h.near = false;
    h.snapshot = listOf(h.snapshot.messages + QList{said(peer, "s3", QStringLiteral("Sábado dá?"), 2),
                                                   said(peer, "s4", QStringLiteral("Às oito."), 3)});
    model->rebuild();
    h.frame();
    QQuickItem* button = visible(QStringLiteral("new-messages-indicator"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->property("text").toString().startsWith(QStringLiteral("2 novas mensagens")));
    shootEveryLook(QStringLiteral("list"));

    h.scrolls.clear();
    QMetaObject::invokeMethod(visible(QStringLiteral("new-messages-indicator")), "clicked");
    EXPECT_EQ(h.scrolls, std::vector<bool>{true});
    model->clearUnseen();
    EXPECT_FALSE(visible(QStringLiteral("new-messages-indicator")));

    // The suggestion goes into the composer once.
    QMetaObject::invokeMethod(visible(QStringLiteral("chat-suggestion-apply")), "clicked");
    EXPECT_EQ(visible(QStringLiteral("chat-composer-input"))->property("text").toString(),
              QStringLiteral("Vamos jantar sábado?"));
    EXPECT_FALSE(visible(QStringLiteral("chat-suggestion-tile")));

    QMetaObject::invokeMethod(visible(QStringLiteral("chat-back-button")), "clicked");
    EXPECT_EQ(closes, 1);
}

TEST_F(ChatPageUiTest, SignedOutTheDirectChatStaysReadOnly) {
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("rascunho"));
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Até amanhã"), 0)});
    open();
    ASSERT_TRUE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    h.auth = AuthState::signedOut();
    h.outbox.owner.reset();
    h.history.identity.reset();
    model->authChanged(h.auth);
    h.frame();
    EXPECT_EQ(closes, 0);
    QQuickItem* composer = visible(QStringLiteral("chat-composer-input"));
    ASSERT_TRUE(composer);
    EXPECT_FALSE(composer->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("send-message"))->isEnabled());
    EXPECT_EQ(visible(QStringLiteral("chat-composer-input"))->property("text").toString(), QString());
    shootBothWidths(QStringLiteral("signed-out"));
}

TEST_F(ChatPageUiTest, AMaskedChatNamesNoOne) {
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Olá"), 0)});
    open();
    EXPECT_TRUE(texts().contains(QStringLiteral("Ana")));
    h.history.identity = auth::StoredAuthenticatedSession{peer, 9};
    model->rebuild();
    EXPECT_TRUE(model->masked());
    EXPECT_TRUE(texts().contains(QStringLiteral("Conversa")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Ana")));
    EXPECT_FALSE(visible(QStringLiteral("start-video-call")));
    shootBothWidths(QStringLiteral("masked"));
    {
        ::trivalo::testing::InterfaceLanguage english(true);
        show();
        EXPECT_TRUE(texts().contains(QStringLiteral("Chat")));
        shoot(QStringLiteral("masked-en"));
    }
}

// ---- the message list ----------------------------------------------------------------------

ChatMessage shaped(const QString& sender, const QString& id, const QString& text, int minute,
                   const std::function<void(ChatMessage::Fields&)>& shape) {
    ChatMessage::Fields f = said(sender, id, text, minute).fields();
    shape(f);
    return ChatMessage(f);
}

QList<ChatMessage> everyKindOfRow() {
    const ChatMessage first = said(peer, "s1", QStringLiteral("Bom dia! Viste o horário novo?"), 0);
    return {
        first,
        shaped(me, "s2", QStringLiteral("Vi sim, começa às nove."), 1, [](ChatMessage::Fields& f) {
            f.localStatus = LocalMessageStatus::read;
            f.reactions = {MessageReaction(QStringLiteral("\u2764\uFE0F"), {me, peer}),
                           MessageReaction(QStringLiteral("\U0001F602"), {peer})};
        }),
        shaped(peer, "s3", QStringLiteral("Perfeito, até lá."), 2, [](ChatMessage::Fields& f) {
            f.replyTo = MessageReply{QStringLiteral("s2"), me, QStringLiteral("Eu"), QStringLiteral("Vi sim, começa às nove.")};
            f.editedAt = f.createdAt.addMicroseconds(1);
        }),
        shaped(me, "s4", QStringLiteral("apagada"), 3, [](ChatMessage::Fields& f) { f.deletedAt = f.createdAt.addMicroseconds(1); }),
        shaped(me, "s5", QStringLiteral("Reencaminhada sem rede"), 4, [](ChatMessage::Fields& f) {
            f.clientId = uuid(5);
            f.forwardedFrom = MessageForwardReference{QStringLiteral("original")};
            f.localStatus = LocalMessageStatus::failed;
        }),
        shaped(peer, "s6", QStringLiteral(""), 5, [](ChatMessage::Fields& f) {
            Attachment a;
            a.id = QStringLiteral("doc-1");
            a.kind = AttachmentKind::document;
            a.status = AttachmentStatus::attached;
            a.fileName = QStringLiteral("horario.pdf");
            a.mimeType = QStringLiteral("application/pdf");
            a.size = 1'250'000;
            f.attachments = {a};
        }),
    };
}

TEST_F(ChatPageUiTest, EveryKindOfRowOverTheWallpaper) {
    h.snapshot = listOf(everyKindOfRow());
    h.outbox.records = {record(1, QStringLiteral("Ainda na fila"), 6)};
    h.pins->toggle(chatId, h.snapshot.messages.front());
    open();
    EXPECT_TRUE(visible(QStringLiteral("chat-backdrop")));
    for (const char* key : {"message-content-s1", "pinned-message-s1", "message-content-s2", "message-reply-s3",
                            "message-content-s4", "remote-message-attachments-s6"}) {
        EXPECT_TRUE(visible(QString::fromUtf8(key))) << key;
    }
    // Rows go by their chat identity: the client id where there is one.
    EXPECT_TRUE(visible(QStringLiteral("message-content-") + uuid(5)));
    EXPECT_TRUE(visible(QStringLiteral("message-content-") + uuid(1)));
    // The controller cannot resend today: the failed mark shows, its button stays off.
    QQuickItem* retry = visible(QStringLiteral("retry-message"));
    ASSERT_TRUE(retry);
    EXPECT_FALSE(retry->isEnabled());
    shootEveryLook(QStringLiteral("rows"));

    ChatPageParameters parameters;
    parameters.conversation = groupChat();
    h.groupHeader = ChatGroupHeaderState{groupChat(), false, false};
    const QString group = groupChat().id;
    h.snapshot = listOf({Msg{"g1", peer, QStringLiteral("Quem traz o bolo?"), 0, {}, false, group}.make(),
                         Msg{"g2", peer, QStringLiteral("Eu levo os copos."), 1, {}, false, group}.make(),
                         Msg{"g3", me, QStringLiteral("Trago eu!"), 2, {}, false, group}.make()});
    h.outbox.records.clear();
    open(parameters);
    EXPECT_TRUE(visible(QStringLiteral("group-message-author-g1")));
    EXPECT_FALSE(visible(QStringLiteral("group-message-author-g2"))) << "a block shows its author once";
    shootBothWidths(QStringLiteral("rows-group"));
}

// The page over its own scroller and the real list: it follows an answer that arrives at the
// end, and keeps the rows on screen in place when an older page lands above them.
class ChatPageListUiTest : public ChatPageUiTest {
protected:
    bool loadingOlder = false;
    int olderCalls = 0;
    std::optional<async::Completer<void>> pendingOlder;

    static QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

    // An older page still loading when the test ends is answered once the page is gone, so the
    // load's coroutine ends instead of waiting forever.
    void TearDown() override {
        ChatPageUiTest::TearDown();
        if (pendingOlder && !pendingOlder->isCompleted()) pendingOlder->complete();
        h.clock.pump();
    }

    void openScrolling() {
        ChatPageModel::Sources sources = h.sources();
        sources.bindOlderPages = [this](ChatMessageScroller::Sources& scroller, std::function<QObject*()>) {
            scroller.loadOlder = [this] {
                ++olderCalls;
                loadingOlder = true;
                pendingOlder.emplace();
                return waitFor(pendingOlder->future());
            };
            scroller.isLoadingOlder = [this] { return loadingOlder; };
            scroller.hasMoreOlder = [] { return true; };
        };
        sources.makeOutboxActions = [this](QObject* parent) {
            LocalOutboxActionsModel::Sources s;
            s.outbox = [this] { return h.outbox; };
            s.auth = [this] { return h.auth; };
            s.environment = [] { return config::AppEnvironment::localDefaults(); };
            s.outboxController = [this]() -> const QObject* { return this->h.controller.get(); };
            s.cancel = [](QString) -> QCoro::Task<bool> { return ChatHarness::awaitBool(async::Future<bool>::ready(true)); };
            s.showSnackBar = [](const QString&) {};
            return std::make_unique<LocalOutboxActionsModel>(std::move(s), parent);
        };
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        object.reset();
        model = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources), ChatScrollSeam{});
        show();
        frames(4);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            stage.window->grabWindow();
            h.frame();
        }
    }
    QQuickItem* list() const { return root->findChild<QQuickItem*>(QStringLiteral("chat-message-list")); }
    double distanceToEnd() const {
        QQuickItem* l = list();
        const double originY = l->property("originY").toDouble();
        return originY + l->property("contentHeight").toDouble() - (l->property("contentY").toDouble() + l->height());
    }
    double topOf(const QString& name) const {
        QQuickItem* item = ::trivalo::testing::findVisible(root, name);
        return item ? item->mapToItem(list(), QPointF(0, 0)).y() : -1e9;
    }
};

// Messages n<from> to n<to>, a minute apart, `daysBack` days before the first of January.
QList<ChatMessage> numbered(int from, int to, int daysBack = 0) {
    constexpr std::int64_t kMinuteMicros = 60LL * 1000 * 1000;
    QList<ChatMessage> messages;
    for (int i = from; i <= to; ++i) {
        messages.append(shaped(i % 3 == 0 ? me : peer, QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("Mensagem número %1").arg(i), 0, [&](ChatMessage::Fields& f) {
                                   f.createdAt = f.createdAt.addMicroseconds((i - daysBack * 24 * 60) * kMinuteMicros);
                               }));
    }
    return messages;
}

TEST_F(ChatPageListUiTest, TheListFollowsAnAnswerAtTheEndAndKeepsItsPlaceForOlderPages) {
    h.snapshot = listOf(numbered(100, 160));
    openScrolling();
    ASSERT_TRUE(list());
    EXPECT_LT(std::abs(distanceToEnd()), 1.0) << "opening lands on the latest message";

    h.snapshot = listOf(h.snapshot.messages + QList{said(peer, "answer", QStringLiteral("Chego às oito."), 200)});
    model->rebuild();
    frames(2);
    h.clock.advance(std::chrono::milliseconds(300));
    frames(4);
    EXPECT_LT(std::abs(distanceToEnd()), 1.0);
    EXPECT_TRUE(visible(QStringLiteral("message-content-answer")));
    EXPECT_EQ(model->unseenCount(), 0);

    // Up to the top: an older page is asked for once, and lands without moving what is on screen.
    list()->setProperty("contentY", list()->property("originY").toDouble() - list()->property("topMargin").toDouble());
    frames(3);
    ASSERT_EQ(olderCalls, 1);
    const QString anchor = QStringLiteral("message-content-n101");
    const double before = topOf(anchor);
    ASSERT_GT(before, -1e8);
    h.snapshot.loadingOlder = false;
    // The older page is of the day before: the day label over the first row stays where it was.
    h.snapshot = listOf(numbered(60, 99, 1) + h.snapshot.messages);
    loadingOlder = false;
    model->rebuild();
    pendingOlder->complete();
    frames(4);
    EXPECT_NEAR(topOf(anchor), before, 0.5);
    EXPECT_EQ(olderCalls, 1);
}

TEST_F(ChatPageListUiTest, AReplyQuoteBringsItsMessageIntoViewHighlightedForTwoSeconds) {
    h.snapshot = listOf(numbered(100, 160) + QList{shaped(peer, "quote", QStringLiteral("Sobre a primeira"), 300,
                                                          [](ChatMessage::Fields& f) {
                                                              f.replyTo = MessageReply{QStringLiteral("n100"), peer,
                                                                                       QStringLiteral("Ana"),
                                                                                       QStringLiteral("Mensagem número 100")};
                                                          })});
    openScrolling();
    QQuickItem* quote = visible(QStringLiteral("message-reply-quote"));
    ASSERT_TRUE(quote);
    EXPECT_FALSE(visible(QStringLiteral("message-content-n100")));
    const QString target = model->messageRows().back().replyTargetIdentity;
    ASSERT_EQ(target, QStringLiteral("n100"));
    model->activateReplyQuote(target);
    for (int i = 0; i < 12; ++i) {
        frames(1);
        h.clock.advance(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(visible(QStringLiteral("message-content-n100")));
    EXPECT_TRUE(visible(QStringLiteral("message-highlight-n100")));
    h.clock.advance(std::chrono::milliseconds(2100));
    frames(2);
    EXPECT_FALSE(visible(QStringLiteral("message-highlight-n100")));
}

TEST_F(ChatPageListUiTest, ALongPressOnAQueuedMessageShowsTheOutboxSheet) {
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Olá"), 0)});
    h.outbox.records = {record(1, QStringLiteral("Ainda na fila"), 1)};
    openScrolling();
    QQuickItem* row = visible(QStringLiteral("message-content-") + uuid(1));
    ASSERT_TRUE(row);
    model->requestMessageActions(uuid(1));
    frames(2);
    ASSERT_TRUE(model->outboxActions()->open());
    auto* sheet = root->findChild<QObject*>(QStringLiteral("local-outbox-actions-sheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool());
    shoot(QStringLiteral("outbox-sheet"));
    QMetaObject::invokeMethod(sheet, "close");
    frames(2);
    EXPECT_FALSE(model->outboxActions()->open());
}

// ---- the header, the availability notice and the pinned bar (PNG files under
// <build>/screenshots/chat/page-header) ----

RemotePresence onlinePresence() {
    RemotePresence presence;
    presence.status = RemotePresenceStatus::online;
    return presence;
}

TEST_F(ChatPageUiTest, TheHeaderShowsPresenceThenTypingAndAGroupItsMembers) {
    folder = QStringLiteral("chat/page-header");
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Já chego"), 0)});
    h.savedNames[peer] = QStringLiteral("Ana (trabalho)");
    open();
    model->header()->setPresenceSource([](const QString&) { return std::optional(onlinePresence()); });
    EXPECT_TRUE(texts().contains(QStringLiteral("Ana (trabalho)")));
    EXPECT_TRUE(visible(QStringLiteral("chat-presence-") + chatId));
    EXPECT_TRUE(texts().contains(QStringLiteral("Online")));
    EXPECT_TRUE(visible(QStringLiteral("start-video-call")));
    shootEveryLook(QStringLiteral("presence"));

    h.snapshot.remoteTyping = true;
    model->rebuild();
    EXPECT_TRUE(texts().contains(QStringLiteral("digitando...")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Online")));
    shootBothWidths(QStringLiteral("typing"));

    // The title block's tap is the page's request.
    EXPECT_TRUE(visible(QStringLiteral("open-direct-conversation-info")));
    int taps = 0;
    QObject::connect(model.get(), &ChatPageModel::titleTapped, [&taps] { ++taps; });
    model->header()->tapTitle();
    EXPECT_EQ(taps, 1);

    Conversation family = groupChat();
    family.memberCount = 5;
    h.groupHeader = ChatGroupHeaderState{family, false, false};
    ChatPageParameters group;
    group.conversation = groupChat();
    open(group);
    EXPECT_TRUE(texts().contains(QStringLiteral("5 membros")));
    EXPECT_FALSE(visible(QStringLiteral("start-video-call")));
    shootEveryLook(QStringLiteral("group"));
}

TEST_F(ChatPageUiTest, ABlockedPeersNoticeOffersToUnblockAndTheComposerComesBack) {
    folder = QStringLiteral("chat/page-header");
    auto source = std::make_shared<FakeLifecycleSource>();
    source->stillBlocked = true;
    auto repository = lifecycleRepositoryOver(source, h.clock);
    repository->startSession(me);
    h.realAvailability = true;
    h.snapshot = listOf({said(me, "s1", QStringLiteral("Combinado"), 0)});
    open();
    model->availability()->setRepository(repository.get());
    h.clock.pump();
    ASSERT_TRUE(visible(QStringLiteral("direct-connection-availability-notice")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Você pausou esta conexão.")));
    EXPECT_FALSE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("start-video-call")));
    QQuickItem* unblock = visible(QStringLiteral("unblock-connection"));
    ASSERT_TRUE(unblock);
    EXPECT_EQ(unblock->property("text").toString(), QStringLiteral("Desbloquear"));
    shootEveryLook(QStringLiteral("paused"));

    source->stillBlocked = false;
    // The shots made the view again: find the button anew.
    QMetaObject::invokeMethod(visible(QStringLiteral("unblock-connection")), "clicked");
    h.clock.pump();
    EXPECT_TRUE(visible(QStringLiteral("unblock-connection-loading")));
    source->releaseAll();
    h.clock.pump();
    EXPECT_FALSE(visible(QStringLiteral("direct-connection-availability-notice")));
    EXPECT_TRUE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    EXPECT_TRUE(visible(QStringLiteral("start-video-call")));
    object.reset();
    model.reset();
}

TEST_F(ChatPageUiTest, ThePinnedBarStepsAndJumpsToItsMessage) {
    folder = QStringLiteral("chat/page-header");
    const ChatMessage first = said(peer, "s1", QStringLiteral("O endereço é Rua das Flores, 12"), 0);
    const ChatMessage second = said(me, "s2", QStringLiteral("Levo a sobremesa"), 1);
    h.snapshot = listOf({first, second});
    h.pins->toggle(chatId, first);
    h.pins->toggle(chatId, second);
    open();
    ASSERT_TRUE(visible(QStringLiteral("pinned-messages-bar")));
    EXPECT_EQ(visible(QStringLiteral("pinned-message-position"))->property("text").toString(), QStringLiteral("1/2"));
    shootEveryLook(QStringLiteral("pinned"));

    QMetaObject::invokeMethod(visible(QStringLiteral("pinned-message-next")), "clicked");
    QMetaObject::invokeMethod(visible(QStringLiteral("pinned-message-preview")), "clicked");
    EXPECT_EQ(h.jumps, (std::vector<std::pair<QString, bool>>{{QStringLiteral("s2"), false}}));

    model->openSearch();
    EXPECT_FALSE(visible(QStringLiteral("pinned-messages-bar")));
    EXPECT_TRUE(visible(QStringLiteral("in-chat-search-input")));
    model->closeSearch();
    EXPECT_TRUE(visible(QStringLiteral("pinned-messages-bar")));
}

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
