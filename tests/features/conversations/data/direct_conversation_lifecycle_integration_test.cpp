/*
 * Runs the lifecycle and list sources for direct conversations against the fixture's server and
 * checks the state that server reports back. Each test starts from one new conversation with
 * ruiId. The lifecycle source changes it and the conversations source lists it again, so a change
 * counts once a fresh listing shows it. Steps within a test build on one another, so their order
 * matters.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "features/conversations/data/direct_conversation_lifecycle_remote_data_source.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;
using Kind = DirectConversationErrorKind;

class DirectLifecycleRestTest : public RestSourcesTest {
protected:
    // The base set-up runs before client is handed to both sources. The conversation is created on
    // the server because the lifecycle calls need an id it knows.
    void SetUp() override {
        RestSourcesTest::SetUp();
        conversations = std::make_unique<RemoteConversationsDataSource>(client);
        lifecycle = std::make_unique<RemoteDirectConversationLifecycleDataSource>(client);
        conversationId = waitForTask(conversations->createDirect(ruiId)).id;
    }

    // Gives nullopt when the call succeeds, so comparing the result with a Kind also fails for an
    // operation that should have been refused. Other exception types pass through.
    std::optional<Kind> failureKind(QCoro::Task<void> task) {
        try {
            waitForTask(std::move(task));
        } catch (const DirectConversationException& failure) {
            return failure.kind();
        }
        return std::nullopt;
    }

    // The one entry of the scope's list (the test stops when there is not exactly one).
    ConversationSummary only(ConversationListScope scope) {
        const auto list = waitForTask(conversations->listSummaries(scope));
        if (list.size() != 1) throw std::runtime_error("expected exactly one list entry");
        return list.first();
    }

    std::unique_ptr<RemoteConversationsDataSource> conversations;
    std::unique_ptr<RemoteDirectConversationLifecycleDataSource> lifecycle;
    QString conversationId;
};

TEST_F(DirectLifecycleRestTest, ArchivePinAndMuteChangeTheListEntry) {
    waitForTask(lifecycle->pin(conversationId));
    EXPECT_TRUE(only(ConversationListScope::active).isPinned());

    waitForTask(lifecycle->archive(conversationId));
    const ConversationSummary archived = only(ConversationListScope::archived);
    EXPECT_TRUE(archived.isArchived());
    // Archiving drops the pin set above, and a new pin is refused until the conversation is
    // unarchived.
    EXPECT_FALSE(archived.isPinned());
    EXPECT_EQ(failureKind(lifecycle->pin(conversationId)), Kind::archived);

    waitForTask(lifecycle->unarchive(conversationId));
    waitForTask(lifecycle->mute(conversationId, DirectConversationMuteDuration::oneHour));
    const ConversationSummary muted = only(ConversationListScope::active);
    EXPECT_TRUE(muted.isMuted());
    EXPECT_TRUE(muted.muteExpiresAt().has_value());
    // Muting again needs no unmute first: the one-hour expiry is replaced by none.
    waitForTask(lifecycle->mute(conversationId, DirectConversationMuteDuration::forever_));
    EXPECT_FALSE(only(ConversationListScope::active).muteExpiresAt().has_value());
    waitForTask(lifecycle->unmute(conversationId));
    EXPECT_FALSE(only(ConversationListScope::active).isMuted());
    // The archived entry was already reported as unpinned, so this call has to succeed without a
    // pin to take away.
    waitForTask(lifecycle->unpin(conversationId));
    EXPECT_FALSE(only(ConversationListScope::active).isPinned());
}

TEST_F(DirectLifecycleRestTest, RemovedEntriesAndUnknownConversations) {
    waitForTask(lifecycle->clearHistory(conversationId));
    waitForTask(lifecycle->removeFromList(conversationId));
    EXPECT_TRUE(waitForTask(conversations->listSummaries()).isEmpty());
    // A removed entry is told apart from an unknown id, which gives notFound below.
    EXPECT_EQ(failureKind(lifecycle->archive(conversationId)), Kind::removed);
    EXPECT_EQ(failureKind(lifecycle->archive(QStringLiteral("f0f0f0f0f0f0f0f0f0f0f0f0"))), Kind::notFound);
    // Joined unescaped, this id would address another route; it has to end like any unknown
    // conversation.
    EXPECT_EQ(failureKind(lifecycle->archive(QStringLiteral("../../users"))), Kind::notFound);

    RemoteDirectConversationLifecycleDataSource signedOut(clientFor(QStringLiteral("stale-token")));
    EXPECT_EQ(failureKind(signedOut.pin(conversationId)), Kind::sessionExpired);
}

TEST_F(DirectLifecycleRestTest, BlockingAUser) {
    EXPECT_EQ(waitForTask(lifecycle->getBlockStatus(ruiId)).availability, DirectConnectionAvailability::available);
    waitForTask(lifecycle->blockUser(ruiId));
    EXPECT_EQ(waitForTask(lifecycle->getBlockStatus(ruiId)).availability,
              DirectConnectionAvailability::pausedByCurrentUser);
    waitForTask(lifecycle->unblockUser(ruiId));
    EXPECT_EQ(waitForTask(lifecycle->getBlockStatus(ruiId)).availability, DirectConnectionAvailability::available);
    // anaId is the signed-in user's own id.
    EXPECT_EQ(failureKind(lifecycle->blockUser(anaId)), Kind::invalidInput);
}

}  // namespace
}  // namespace trivalo::conversations::testing
