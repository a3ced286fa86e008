/*
 * Reads older history through a real messages controller and checks how the scroller's callbacks
 * report it. The fixture opens a chat on a fake history, and bindOlderPages fills the scroller's
 * sources with callbacks that ask for the current controller whenever they are used. A gate on the
 * fake history holds a read open, so the loading state can be seen between two pumps of the clock.
 */
#include "features/conversations/presentation/chat/scroll/chat_message_scroller_sources.h"

#include "features/conversations/application/messages_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;

// The real messages controller over a fake history of 130 messages, read in windows of 50.
class ChatMessageScrollerSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        history.fill(130);
        MessagesController::Options options;
        options.conversation = directChat();
        options.session = life.guard();
        options.clock = &clock;
        options.operations.readLocal = [this](std::optional<QString> token) { return history.read(token); };
        options.operations.synchronizeHistory = [] { return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }()); };
        controller = std::make_unique<MessagesController>(std::move(options));
        // Lets the first read finish, so a test starts with the newest window of 50 messages.
        clock.pump();
    }

    qsizetype shown() const { return controller->messages().value_or(QList<ChatMessage>{}).size(); }

    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    FakeHistory history;
    // Declared last and so destroyed first, while the clock, session and history it uses still
    // exist.
    std::unique_ptr<MessagesController> controller;
};

TEST_F(ChatMessageScrollerSourcesTest, TheScrollerLoadsOlderPagesFromTheBoundControllerOneAtATime) {
    MessagesController* bound = controller.get();
    ChatMessageScroller::Sources sources;
    sources.clock = &clock;
    // bound is captured by reference, so setting it to null later takes effect without binding
    // again.
    bindOlderPages(sources, [&bound] { return bound; });
    ASSERT_EQ(shown(), 50);
    EXPECT_TRUE(sources.hasMoreOlder());
    EXPECT_FALSE(sources.isLoadingOlder());

    // With the gate closed the read stays suspended, and the load can be observed half done.
    history.gate.closed = true;
    auto loading = startVoid(sources.loadOlder());
    clock.pump();
    EXPECT_TRUE(sources.isLoadingOlder());
    EXPECT_FALSE(loading->done);
    history.gate.open();
    clock.pump();
    EXPECT_TRUE(loading->done);
    EXPECT_FALSE(sources.isLoadingOlder());
    EXPECT_EQ(shown(), 100);

    // No controller bound (the page between conversations): nothing to load, and no failure.
    bound = nullptr;
    EXPECT_FALSE(sources.hasMoreOlder());
    EXPECT_FALSE(sources.isLoadingOlder());
    auto nothing = startVoid(sources.loadOlder());
    clock.pump();
    EXPECT_TRUE(nothing->done);
    EXPECT_FALSE(nothing->error);
}

}  // namespace
}  // namespace trivalo::conversations
