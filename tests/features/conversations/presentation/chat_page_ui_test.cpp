/*
 * Drives the chat page in a real window and checks which named items and texts it shows. The
 * harness `h` holds the state the page reads: a test changes the snapshot, sign-in state, outbox
 * or history there, tells the model through `rebuild` or `authChanged`, runs frames where layout
 * needs them, and then looks again. The first tests use the fixture's own `open` and read scroll
 * requests from `h.scrolls`. The later ones build the model again over the real list, so both
 * frames and the harness clock must advance before row positions can be compared.
 */
#include "chat_page_ui_fixture.h"

namespace trivalo::conversations::testing {
namespace {

TEST_F(ChatPageUiTest, LoadingErrorAndEmptyStates) {
    // A default snapshot counts as still loading. The loading item takes the place of the list
    // alone, so the header and the composer are expected from the first moment.
    h.snapshot = Snapshot{};
    open();
    EXPECT_TRUE(visible(QStringLiteral("chat-loading")));
    EXPECT_FALSE(visible(QStringLiteral("chat-message-list")));
    EXPECT_TRUE(visible(QStringLiteral("chat-header")));
    EXPECT_TRUE(visible(QStringLiteral("chat-composer")));
    shootBothWidths(QStringLiteral("loading"));

    // The page takes up a changed snapshot at `rebuild`, so the kind and the text are both set
    // before that call.
    h.snapshot.kind = Snapshot::Kind::error;
    h.snapshot.errorText = QStringLiteral("Não foi possível carregar as mensagens.");
    model->rebuild();
    EXPECT_TRUE(visible(QStringLiteral("chat-error")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Não foi possível carregar as mensagens.")));
    shootBothWidths(QStringLiteral("error"));

    // A loaded list without messages is a state of its own, unlike the default snapshot above, and
    // it has to clear the error shown just before.
    h.snapshot = listOf({});
    model->rebuild();
    EXPECT_TRUE(visible(QStringLiteral("chat-empty-state")));
    EXPECT_FALSE(visible(QStringLiteral("chat-error")));
    shootBothWidths(QStringLiteral("empty"));
}

TEST_F(ChatPageUiTest, TheListTheUnseenButtonTheSuggestionAndTheUploads) {
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Olá! Tudo bem?"), 0),
                         said(me, "s2", QStringLiteral("Tudo ótimo, e contigo?"), 1)});
    // One batch of each kind that matters: b1 is under way, so it can be cancelled but not
    // retried, while b2 has failed and must offer the retry.
    h.uploads = {{QStringLiteral("b1"), chatId, ChatUploadBatch::Status::uploading, {0.4}, false, {}},
                 {QStringLiteral("b2"), chatId, ChatUploadBatch::Status::failed, {}, false, QStringLiteral("Falhou.")}};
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
    // The two earlier messages stay in the list, so just s3 and s4 are new and the button must say
    // 2, not 4. With `near` left true the reader would count as being at the end, and the button
    // would have nothing to announce.
    h.snapshot = listOf(h.snapshot.messages + QList{said(peer, "s3", QStringLiteral("Sábado dá?"), 2),
                                                   said(peer, "s4", QStringLiteral("Às oito."), 3)});
    model->rebuild();
    h.frame();
    QQuickItem* button = visible(QStringLiteral("new-messages-indicator"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->property("text").toString().startsWith(QStringLiteral("2 novas mensagens")));
    shootEveryLook(QStringLiteral("list"));

    // Requests made while the page opened and grew are dropped, so the comparison below sees
    // exactly what the click asked for: one scroll request, with the value true.
    h.scrolls.clear();
    QMetaObject::invokeMethod(visible(QStringLiteral("new-messages-indicator")), "clicked");
    EXPECT_EQ(h.scrolls, std::vector<bool>{true});
    // The count is cleared by hand here, so the test shows that the button follows the count and
    // does not depend on a scroll having happened.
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
    // Stored before the page opens and under this account's key, so the empty composer expected at
    // the end means something: text belonging to the account must not stay on screen after it
    // signs out.
    h.drafts->update(ChatHarness::key(identity, chatId), QStringLiteral("rascunho"));
    h.snapshot = listOf({said(peer, "s1", QStringLiteral("Até amanhã"), 0)});
    open();
    // Confirms that the field starts enabled; otherwise finding it disabled later would prove
    // nothing about signing out.
    ASSERT_TRUE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    h.auth = AuthState::signedOut();
    // Signing out shows in three places: the auth state, the outbox owner and the history
    // identity. All three change before `authChanged`, so the model never reads a half signed-out
    // state.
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
    // The history now belongs to another account than the one the page was opened with. The model
    // answers by masking: the general title replaces the name, which may not appear in any text on
    // the page, and the video call goes too.
    h.history.identity = auth::StoredAuthenticatedSession{peer, 9};
    model->rebuild();
    EXPECT_TRUE(model->masked());
    EXPECT_TRUE(texts().contains(QStringLiteral("Conversa")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Ana")));
    EXPECT_FALSE(visible(QStringLiteral("start-video-call")));
    shootBothWidths(QStringLiteral("masked"));
    {
        ::trivalo::testing::InterfaceLanguage english(true);
        // The page is shown again while `english` is alive, so its texts are produced in that
        // language. The block ends the object's life before the test does.
        show();
        EXPECT_TRUE(texts().contains(QStringLiteral("Chat")));
        shoot(QStringLiteral("masked-en"));
    }
}

// The page over its own scroller and the real list: it follows an answer that arrives at the
// end, and keeps the rows on screen in place when an older page lands above them.
class ChatPageListUiTest : public ChatPageUiTest {
protected:
    // Set by `loadOlder` and cleared by the test itself, so a load lasts as long as the test wants
    // it to.
    bool loadingOlder = false;
    int olderCalls = 0;
    // Made anew for each load. A second load would replace a completer that is still waiting, so a
    // test should answer one before it provokes the next.
    std::optional<async::Completer<void>> pendingOlder;

    // Turns a future into the task type the scroller expects. The future is taken by value, so the
    // coroutine keeps its own copy after the caller's temporary has gone.
    static QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

    // An older page still loading when the test ends is answered once the page is gone, so the
    // load's coroutine ends instead of waiting forever.
    void TearDown() override {
        ChatPageUiTest::TearDown();
        // A test may have answered the load already, and a completer is not completed twice.
        if (pendingOlder && !pendingOlder->isCompleted()) pendingOlder->complete();
        h.clock.pump();
    }

    // Replaces the fixture's model with one whose sources load older pages on demand and build the
    // real outbox actions. The rest still comes from the harness, and the empty `ChatScrollSeam`
    // leaves scrolling to the page's own scroller.
    void openScrolling() {
        ChatPageModel::Sources sources = h.sources();
        sources.bindOlderPages = [this](ChatMessageScroller::Sources& scroller, std::function<QObject*()>) {
            scroller.loadOlder = [this] {
                ++olderCalls;
                loadingOlder = true;
                pendingOlder.emplace();
                return waitFor(pendingOlder->future());
            };
            // Read on each question, not copied, so clearing the flag takes effect at once. With
            // `hasMoreOlder` fixed at true, a missing second load can't be explained by having run
            // out of pages.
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
        // Released before `model` is replaced, so it can't outlive the model it was showing.
        object.reset();
        model = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources), ChatScrollSeam{});
        show();
        frames(4);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            // Grabbing the window forces layout and rendering, then `h.frame` runs the work
            // waiting for a frame. That work may need another layout, which is why callers ask for
            // several rounds.
            stage.window->grabWindow();
            h.frame();
        }
    }
    QQuickItem* list() const { return root->findChild<QQuickItem*>(QStringLiteral("chat-message-list")); }
    // How far the content continues below the visible part; 0 means the list is at its end. A
    // ListView may begin at an `originY` other than 0 once rows are added above. With originY
    // -200, contentHeight 3000, contentY 2200 and height 600 this gives -200 + 3000 - 2800 = 0.
    // The list must exist.
    double distanceToEnd() const {
        QQuickItem* l = list();
        const double originY = l->property("originY").toDouble();
        return originY + l->property("contentHeight").toDouble() - (l->property("contentY").toDouble() + l->height());
    }
    // Measured from the top of the list, not of the content, so it stays the same when rows land
    // above and the view makes up for them. A row that isn't visible gives -1e9.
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
                                   // With `daysBack` 1, message 60 gets 60 - 1440 = -1380 minutes,
                                   // 23 hours before the base time, so the older page still sorts
                                   // ahead of message 100.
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
    // The clock moves between two runs of frames, so a timed scroll towards the new row can finish
    // before the distance is measured.
    h.clock.advance(std::chrono::milliseconds(300));
    frames(4);
    EXPECT_LT(std::abs(distanceToEnd()), 1.0);
    EXPECT_TRUE(visible(QStringLiteral("message-content-answer")));
    EXPECT_EQ(model->unseenCount(), 0);

    // Up to the top: an older page is asked for once, and lands without moving what is on screen.
    list()->setProperty("contentY", list()->property("originY").toDouble() - list()->property("topMargin").toDouble());
    // Three frames pass at the top, yet one call is expected: while `isLoadingOlder` says true the
    // scroller must not ask again.
    frames(3);
    ASSERT_EQ(olderCalls, 1);
    const QString anchor = QStringLiteral("message-content-n101");
    const double before = topOf(anchor);
    // Without this check a row out of view would give -1e9 both before and after, and the
    // comparison at the end would pass without testing anything.
    ASSERT_GT(before, -1e8);
    h.snapshot.loadingOlder = false;
    // The older page is of the day before: the day label over the first row stays where it was.
    h.snapshot = listOf(numbered(60, 99, 1) + h.snapshot.messages);
    // The 40 older rows are in the snapshot and rebuilt into the list before the load is answered,
    // so they are already there when the scroller's coroutine goes on.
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
    // The quoted message is the first row and the list opened at its end, so it has to be out of
    // view for the jump to prove anything.
    EXPECT_FALSE(visible(QStringLiteral("message-content-n100")));
    const QString target = model->messageRows().back().replyTargetIdentity;
    ASSERT_EQ(target, QStringLiteral("n100"));
    model->activateReplyQuote(target);
    // Twelve rounds of 50 ms give the scroll 600 ms, well inside the two seconds of the highlight,
    // so the highlight must still be there afterwards.
    for (int i = 0; i < 12; ++i) {
        frames(1);
        h.clock.advance(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(visible(QStringLiteral("message-content-n100")));
    EXPECT_TRUE(visible(QStringLiteral("message-highlight-n100")));
    // Longer than the two seconds by itself, so the highlight has run out whichever round of the
    // loop it started in.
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
    // Asks the model directly for what a long press leads to, without simulating the gesture. The
    // queued message is found by the uuid of its outbox record.
    model->requestMessageActions(uuid(1));
    frames(2);
    ASSERT_TRUE(model->outboxActions()->open());
    // Searched as a plain QObject, because a Qt Quick popup is not an item in the visual tree.
    auto* sheet = root->findChild<QObject*>(QStringLiteral("local-outbox-actions-sheet"));
    ASSERT_TRUE(sheet);
    // A popup is visible while it is still opening and `opened` when that has finished, so either
    // is accepted.
    EXPECT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool());
    shoot(QStringLiteral("outbox-sheet"));
    // Closed from the QML side this time: the model has to learn of it, or it would still believe
    // the sheet is open.
    QMetaObject::invokeMethod(sheet, "close");
    frames(2);
    EXPECT_FALSE(model->outboxActions()->open());
}

}  // namespace
}  // namespace trivalo::conversations::testing
