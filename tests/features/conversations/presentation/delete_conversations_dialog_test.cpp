#include "features/conversations/presentation/conversation_confirmations.h"

#include "core/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

std::optional<bool> answerOf(const async::Future<bool>& future, async::FakeClock& clock) {
    std::optional<bool> answer;
    future.then([&answer](bool yes) { answer = yes; });
    clock.pump();
    return answer;
}

TEST(DeleteDirectConversationsDialogTest, AnswersEachQuestionOnceAndNoUnlessConfirmed) {
    async::FakeClock clock;
    auto dialog = std::make_unique<DeleteDirectConversationsDialogModel>();
    EXPECT_FALSE(dialog->open());

    async::Future<bool> one = dialog->ask(1);
    EXPECT_TRUE(dialog->open());
    EXPECT_EQ(dialog->title(), QStringLiteral("Apagar conversa?"));
    dialog->answer(true);
    dialog->answer(false);  // a second tap while it closes
    EXPECT_FALSE(dialog->open());
    EXPECT_EQ(answerOf(one, clock), true);

    async::Future<bool> several = dialog->ask(3);
    EXPECT_EQ(dialog->title(), QStringLiteral("Apagar 3 conversas?"));
    {
        const testing::InterfaceLanguage english;
        EXPECT_EQ(dialog->title(), QStringLiteral("Delete 3 chats?"));
    }
    async::Future<bool> again = dialog->ask(2);
    EXPECT_EQ(answerOf(several, clock), false) << "a new question answers the open one no";
    dialog->dismiss();
    EXPECT_EQ(answerOf(again, clock), false);

    async::Future<bool> orphan = dialog->ask(1);
    dialog.reset();
    EXPECT_EQ(answerOf(orphan, clock), false) << "a dialog that goes away answers no";
}

// Without a screen, a session or the remote services nothing is asked and nothing removed.
TEST(DeleteDirectConversationsDialogTest, TheRoutineAsksNothingWhereItCannotRemove) {
    async::FakeClock clock;
    state::ProviderContainer process;
    DeleteDirectConversationsDialogModel dialog;
    QObject screen;
    ConversationScreenContext context{&process, &screen, nullptr, &dialog};
    std::optional<QSet<QString>> removed;
    async::toFuture(confirmDeleteDirectConversations(context, {QStringLiteral("d1")}))
        .then([&removed](const QSet<QString>& ids) { removed = ids; });
    clock.pump();
    EXPECT_FALSE(dialog.open());
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->isEmpty());

    std::optional<bool> cleared;
    async::toFuture(confirmClearGroupHistory(context, Conversation{})).then([&cleared](bool done) { cleared = done; });
    clock.pump();
    EXPECT_EQ(cleared, false);
}

}  // namespace
}  // namespace trivalo::conversations
