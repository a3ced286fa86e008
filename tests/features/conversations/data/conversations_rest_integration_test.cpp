/*
 * Checks the conversations source against the development server, where titles, stored rows and
 * refusals come from the server's own rules. Tests create conversations through the source or seed
 * them straight into the store, then read them back through lists and lookups, sometimes as
 * another user.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;
namespace texts = conversations_texts;

class ConversationsRestTest : public RestSourcesTest {
protected:
    // Each call gives a separate source over the same client, so the signed-in user stays the
    // same.
    RemoteConversationsDataSource source() { return RemoteConversationsDataSource(client); }

    template<class T>
    std::pair<QString, bool> failureOf(QCoro::Task<T> task) {
        try {
            waitForTask(std::move(task));
        } catch (const ConversationsException& failure) {
            return {failure.message(), failure.retryable()};
        }
        ADD_FAILURE() << "the call succeeded";
        return {};
    }
};

TEST_F(ConversationsRestTest, CreatingADirectConversationTwiceFindsTheSameOne) {
    // One source makes both calls, and the stored collection is counted as well, since equal ids
    // alone would not show that no second row was written.
    auto conversations = source();
    const Conversation first = waitForTask(conversations.createDirect(ruiId));
    EXPECT_EQ(first.title, QStringLiteral("Rui"));
    EXPECT_FALSE(first.isGroup());
    // Both Ana and Rui are listed as members, although the title names only the other person.
    EXPECT_EQ(first.members.size(), 2);
    const Conversation again = waitForTask(conversations.createDirect(ruiId));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(collection("chat_conversations").size(), 1u);

    const auto active = waitForTask(conversations.listSummaries());
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].id(), first.id);
    EXPECT_TRUE(waitForTask(conversations.listSummaries(ConversationListScope::archived)).isEmpty());

    // Rui sees the same conversation titled with Ana's name.
    RemoteConversationsDataSource ruiSide(clientFor(QStringLiteral("token-rui")));
    // Creating from Rui's side must reach the same row: the pair of users identifies it, whoever
    // asks first.
    const Conversation seenByRui = waitForTask(ruiSide.createDirect(anaId));
    EXPECT_EQ(seenByRui.id, first.id);
    EXPECT_EQ(seenByRui.title, QStringLiteral("Ana"));
}

TEST_F(ConversationsRestTest, TheSessionBoundFirstReadGivesTheActiveList) {
    auto conversations = source();
    // Two different recipients give two rows, so the expected size is 2.
    waitForTask(conversations.createDirect(ruiId));
    waitForTask(conversations.createDirect(evaId));
    const auto list = waitForTask(conversations.listSummariesForInitialRecovery([] { return true; }));
    EXPECT_EQ(list.size(), 2);
}

TEST_F(ConversationsRestTest, LookupFindsAConversationOfTheScope) {
    auto conversations = source();
    const Conversation created = waitForTask(conversations.createDirect(ruiId));
    const auto found = waitForTask(conversations.findForScope(created.id, ConversationListScope::active));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id(), created.id);
    // The id exists but in the active scope, so the archived lookup is empty instead of failing.
    EXPECT_FALSE(waitForTask(conversations.findForScope(created.id, ConversationListScope::archived)).has_value());
}

TEST_F(ConversationsRestTest, LookupOfAnIdTheServerCannotFilterByFallsBackToTheWholeScope) {
    // Seeding writes the row directly, because createDirect does not let a caller choose the id.
    // The users from SetUp are still needed: the title below comes from Eva's record.
    seed(Json{{"collections",
               {{"chat_conversations",
                 Json::array({Json{{"id", "legacy-1"}, {"type", "direct"}, {"memberIds", {utf8(anaId), utf8(evaId)}},
                                   {"createdAt", "2026-01-01T10:00:00.000Z"}}})}}}});
    const auto found = waitForTask(source().findForScope(QStringLiteral("legacy-1"), ConversationListScope::active));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->title(), QStringLiteral("Eva"));
    // The fallback also covers an id that is stored nowhere, which gives an empty result and no
    // exception.
    EXPECT_FALSE(waitForTask(source().findForScope(QStringLiteral("legacy-2"), ConversationListScope::active)).has_value());
}

TEST_F(ConversationsRestTest, ServerRefusals) {
    // This id has the same form as the seeded ones but belongs to no user.
    EXPECT_EQ(failureOf(source().createDirect(QStringLiteral("f0f0f0f0f0f0f0f0f0f0f0f0"))),
              std::make_pair(texts::contactNotFound, false));
    // No seeded user has this token. The plain and the session-bound read must both report the
    // expired session, and neither may offer a retry.
    RemoteConversationsDataSource signedOut(clientFor(QStringLiteral("stale-token")));
    EXPECT_EQ(failureOf(signedOut.listSummaries()), std::make_pair(texts::sessionExpired, false));
    EXPECT_EQ(failureOf(signedOut.listSummariesForInitialRecovery([] { return true; })),
              std::make_pair(texts::sessionExpired, false));
}

}  // namespace
}  // namespace trivalo::conversations::testing
