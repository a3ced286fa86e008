/*
 * Opens the chat page as a real QML view over the harness and checks which items and texts are on
 * screen, saving screenshots along the way. A test prepares the harness, calls open(), and then
 * changes the model or the harness and looks items up again by object name. visible() gives the
 * item or null, so it serves both as a check and as a way to reach the item's properties.
 */
#include "chat_page_ui_fixture.h"

namespace trivalo::conversations::testing {
namespace {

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
    // The source belongs to the model that open() has just made, so it can only be set afterwards,
    // and the view must pick the change up live.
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
    // The signal carries the title's key, but Qt accepts a slot that takes fewer arguments, so the
    // lambda only counts.
    QObject::connect(model.get(), &ChatPageModel::titleTapped, [&taps] { ++taps; });
    model->header()->tapTitle();
    EXPECT_EQ(taps, 1);

    Conversation family = groupChat();
    family.memberCount = 5;
    // The count of 5 is set on the header state's copy alone; the parameters get groupChat() as it
    // comes. "5 membros" therefore shows that the view follows the header state.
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
    // This has to be set before open(), so that the page is built with the real availability and
    // not the harness's plain flag.
    h.realAvailability = true;
    h.snapshot = listOf({said(me, "s1", QStringLiteral("Combinado"), 0)});
    open();
    model->availability()->setRepository(repository.get());
    h.clock.pump();
    ASSERT_TRUE(visible(QStringLiteral("direct-connection-availability-notice")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Você pausou esta conexão.")));
    // The input stays on screen but disabled, whereas the call button disappears altogether.
    EXPECT_FALSE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("start-video-call")));
    QQuickItem* unblock = visible(QStringLiteral("unblock-connection"));
    ASSERT_TRUE(unblock);
    EXPECT_EQ(unblock->property("text").toString(), QStringLiteral("Desbloquear"));
    shootEveryLook(QStringLiteral("paused"));

    source->stillBlocked = false;
    // The shots made the view again: find the button anew.
    QMetaObject::invokeMethod(visible(QStringLiteral("unblock-connection")), "clicked");
    // This pump sends the request but does not finish it: the source keeps the answer until
    // releaseAll(), and the loading item shows in between. The second pump delivers the result and
    // brings the composer back.
    h.clock.pump();
    EXPECT_TRUE(visible(QStringLiteral("unblock-connection-loading")));
    source->releaseAll();
    h.clock.pump();
    EXPECT_FALSE(visible(QStringLiteral("direct-connection-availability-notice")));
    EXPECT_TRUE(visible(QStringLiteral("chat-composer-input"))->isEnabled());
    EXPECT_TRUE(visible(QStringLiteral("start-video-call")));
    // The repository is a local of this test and is destroyed before the fixture's members. The
    // view goes first, as it shows the model, and then the model, which holds a plain pointer to
    // the repository.
    object.reset();
    model.reset();
}

TEST_F(ChatPageUiTest, ThePinnedBarStepsAndJumpsToItsMessage) {
    folder = QStringLiteral("chat/page-header");
    const ChatMessage first = said(peer, "s1", QStringLiteral("O endereço é Rua das Flores, 12"), 0);
    const ChatMessage second = said(me, "s2", QStringLiteral("Levo a sobremesa"), 1);
    h.snapshot = listOf({first, second});
    // The pins are in place before open(), so the bar belongs to the first build.
    h.pins->toggle(chatId, first);
    h.pins->toggle(chatId, second);
    open();
    ASSERT_TRUE(visible(QStringLiteral("pinned-messages-bar")));
    EXPECT_EQ(visible(QStringLiteral("pinned-message-position"))->property("text").toString(), QStringLiteral("1/2"));
    shootEveryLook(QStringLiteral("pinned"));

    // The step and the tap are made by invoking each item's "clicked" signal by name, with no
    // pointer events. The bar goes from 1/2 to the second message, and the jump names "s2", its
    // plain id, because said() was given no client id.
    QMetaObject::invokeMethod(visible(QStringLiteral("pinned-message-next")), "clicked");
    QMetaObject::invokeMethod(visible(QStringLiteral("pinned-message-preview")), "clicked");
    EXPECT_EQ(h.jumps, (std::vector<std::pair<QString, bool>>{{QStringLiteral("s2"), false}}));

    model->openSearch();
    EXPECT_FALSE(visible(QStringLiteral("pinned-messages-bar")));
    EXPECT_TRUE(visible(QStringLiteral("in-chat-search-input")));
    model->closeSearch();
    EXPECT_TRUE(visible(QStringLiteral("pinned-messages-bar")));
}

}  // namespace
}  // namespace trivalo::conversations::testing
