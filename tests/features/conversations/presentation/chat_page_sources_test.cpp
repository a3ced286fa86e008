/*
 * Runs chat pages and their sources over a real provider container in which the clock, the app
 * lifecycle, the session state and the history switch are overridden. The session and history
 * overrides read fields of the fixture, so a test changes the field, invalidates the provider and
 * pumps the clock before it looks at a page again. The later tests need no page: they call the
 * source functions directly, with a messages controller made by hand or with a navigator.
 */
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "chat_page_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

QCoro::Task<std::optional<StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
QCoro::Task<bool> noSave(QString, StoredAuthenticatedSession, std::function<bool()>) { co_return false; }
// Answers with the same messages whatever it is asked, s1 at minute 0 before s2 at minute 1, which
// is why the controller test expects s2 as the last one.
QCoro::Task<MessagePage> twoMessages(QString, std::optional<QString>) {
    co_return MessagePage{{Msg{QStringLiteral("s1"), peer, QStringLiteral("olá"), 0}.make(),
                           Msg{QStringLiteral("s2"), me, QStringLiteral("oi"), 1}.make()},
                          std::nullopt, false};
}

// A chat page made over a process container follows the session state on its own; nobody opens a
// session scope here, so it has no messages controller and shows its loading state.
class ChatPageSourcesTest : public ::testing::Test {
protected:
    // The clock and the two fields below are declared before the container and so outlive it:
    // members are destroyed in reverse order, and the overrides hold the clock's address and read
    // the fields through this.
    async::FakeClock clock;
    AuthState auth = AuthState::signedIn(me, identity.generation);
    bool historyEnabled = false;
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(platform::appLifecycleProvider,
                                 std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
        state::overrideWith(auth::localHistoryEnabledProvider, [this](state::Ref&) { return historyEnabled; }),
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        // A history that opens nothing: nobody it could open for is signed in when it is used.
        state::overrideWith(localHistoryControllerProvider,
                            [this](state::Ref&) {
                                LocalHistoryController::Dependencies d;
                                d.factory = std::make_shared<LocalHistoryFactory>(LocalHistoryFactory::Dependencies{});
                                d.bindings.read = noBinding;
                                d.bindings.save = noSave;
                                // Reads the field at the time of the call, so the controller
                                // learns of a sign-out without being built again.
                                d.readAuthState = [this] { return auth; };
                                d.clock = &clock;
                                return std::make_unique<LocalHistoryController>(std::move(d));
                            }),
    }};

    // The field changes before the invalidation, because the override reads it when the provider
    // is evaluated again. The first pump runs the work this starts, the flush runs what waits for
    // the end of the frame, and the second pump runs what those callbacks scheduled.
    void signOut() {
        auth = AuthState::signedOut();
        container.invalidate(auth::sessionAuthStateProvider);
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
    }
};

TEST_F(ChatPageSourcesTest, AGroupChatClosesOnSignOutADirectOneStays) {
    int groupCloses = 0;
    int directCloses = 0;
    ChatPageParameters group;
    group.conversation = groupChat();
    group.onClose = [&groupCloses] { ++groupCloses; };
    ChatPageParameters direct;
    direct.conversation = directChat();
    direct.onClose = [&directCloses] { ++directCloses; };
    // Both pages stand over one container, so a single signOut() reaches them together and only
    // the kind of conversation sets them apart.
    const auto groupPage = makeChatPage(container, group, {});
    const auto directPage = makeChatPage(container, direct, {});
    EXPECT_EQ(directPage->liveIdentity(), (AuthenticatedSessionIdentity{me, identity.generation}));
    EXPECT_EQ(directPage->boundController(), nullptr);
    EXPECT_EQ(directPage->body(), ChatPageModel::Body::Loading);
    EXPECT_EQ(directPage->header()->title(), QStringLiteral("Ana"));

    signOut();
    EXPECT_EQ(groupCloses, 1);
    EXPECT_EQ(directCloses, 0);
    EXPECT_EQ(directPage->liveIdentity(), std::nullopt);
    // The live identity follows the session and is empty by now, while the page identity still
    // names the session the page was made for.
    EXPECT_EQ(directPage->pageIdentity(), (AuthenticatedSessionIdentity{me, identity.generation}));
}

TEST_F(ChatPageSourcesTest, TheHomesPaneHoldsTheLiveChatOnlyWhileItShowsIt) {
    const auto pane = makeHistoryConversationPage(container, directChat(), false, {});
    ASSERT_EQ(pane->mode(), HistoryConversationPageModel::Mode::LiveChat);
    // A QPointer turns null once its object is deleted, which lets the last check see that the
    // page is gone; a raw pointer would dangle there.
    QPointer<ChatPageModel> live = pane->liveChat();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->conversationId(), chatId);
    EXPECT_TRUE(live->header()->backVisible());
    int closes = 0;
    QObject::connect(pane.get(), &HistoryConversationPageModel::liveChatCloseRequested, [&closes] { ++closes; });
    // Closing the page reaches the pane's listener as a signal, and the count shows that it is
    // emitted once.
    live->close();
    EXPECT_EQ(closes, 1);

    // Signed out without a local history the pane keeps its chat, read-only…
    signOut();
    EXPECT_EQ(pane->liveChat(), live.data());
    // …and once the pane shows no live chat, it lets its page go.
    historyEnabled = true;
    // Signed out with history off, the pane kept its chat. Turning history on while nobody is
    // signed in is what takes the mode to Nothing.
    container.invalidate(auth::localHistoryEnabledProvider);
    clock.pump();
    ASSERT_EQ(pane->mode(), HistoryConversationPageModel::Mode::Nothing);
    EXPECT_EQ(pane->liveChat(), nullptr);
    // Pumping the fake clock does not stand in for Qt's deferred deletes, so they are delivered by
    // hand, with a null receiver meaning all objects. A page released through deleteLater would
    // otherwise still be alive at the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(live) << "the pane lets its page go";
}

// The page reads a real messages controller through its sources: the list, the targets and the
// active flag it sets.
TEST_F(ChatPageSourcesTest, TheSourcesReadAndDriveTheMessagesController) {
    // Declared before the controller and so destroyed after it, since the guard in the
    // controller's options comes from this object.
    auth::SessionLife life{AuthenticatedSessionIdentity{me, identity.generation}};
    MessagesController::Options options;
    options.conversation = directChat();
    options.session = life.guard();
    options.useRemoteApi = false;
    options.clock = &clock;
    options.operations.messagesPage = twoMessages;
    MessagesController controller(std::move(options));
    // The first page of messages arrives through the twoMessages coroutine; the pump lets that
    // load finish before the snapshot is read.
    clock.pump();
    // These functions take the controller as an argument of the call, so the same sources can
    // later be asked about an object that is not a messages controller.
    const ChatPageModel::Sources sources = makeChatPageSources(container, directChat(), {});

    const ChatMessagesSnapshot snapshot = sources.messages(&controller);
    ASSERT_EQ(snapshot.kind, ChatMessagesSnapshot::Kind::data);
    ASSERT_EQ(snapshot.messages.size(), 2);
    EXPECT_EQ(snapshot.messages.last().id(), QStringLiteral("s2"));
    EXPECT_FALSE(snapshot.replyTarget.has_value());

    controller.startReply(snapshot.messages.first());
    // The snapshot above is a value taken before the reply began, so the target shows only in a
    // fresh read.
    EXPECT_EQ(sources.messages(&controller).replyTarget->id(), QStringLiteral("s1"));
    sources.cancelReply(&controller);
    EXPECT_FALSE(sources.messages(&controller).replyTarget.has_value());

    EXPECT_FALSE(sources.chatActive(&controller));
    sources.setChatActive(&controller, true);
    EXPECT_TRUE(sources.chatActive(&controller));
    // Asking the controller itself as well proves that the source passed the flag on and does not
    // merely remember it.
    EXPECT_TRUE(controller.chatActive());
    EXPECT_EQ(sources.controllerUserId(&controller), me);

    // Anything that is not a messages controller reads as nothing and takes nothing.
    QObject other;
    EXPECT_EQ(sources.messages(&other).kind, ChatMessagesSnapshot::Kind::loading);
    EXPECT_EQ(sources.controllerUserId(&other), std::nullopt);
    sources.setChatActive(&other, true);
    EXPECT_FALSE(sources.chatActive(&other));
}

// The chat's contact entry sends a card through the contact share page on the host's navigator;
// leaving the page without sending answers false.
TEST_F(ChatPageSourcesTest, TheContactEntryOpensTheSharePageOnTheHostsNavigator) {
    // Without a navigator the function itself is empty, so a caller can test for it before
    // calling.
    EXPECT_FALSE(makeChatPageSources(container, directChat(), {}).openContactShare) << "no navigator, no page";
    navigation::Navigator navigator;
    // A route underneath, so that the later pop() takes away the share page and leaves this one.
    navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    ChatPageHost host;
    host.navigator = &navigator;
    const ChatPageModel::Sources sources = makeChatPageSources(container, directChat(), host);
    ASSERT_TRUE(sources.openContactShare);
    std::optional<bool> shared;
    // The optional keeps "not answered yet" (empty) apart from "answered false", and the last
    // check needs exactly the second.
    async::toFuture(sources.openContactShare(ChatContactShareInput{directChat(), [] { return true; }}))
        .then([&](bool value) { shared = value; });
    clock.pump();
    ASSERT_TRUE(navigator.current());
    EXPECT_EQ(navigator.current()->name(), QStringLiteral("contact-share"));
    navigator.pop();
    clock.pump();
    EXPECT_EQ(shared, std::optional(false));
}

}  // namespace
}  // namespace trivalo::conversations::testing
