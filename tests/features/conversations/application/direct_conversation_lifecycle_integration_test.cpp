/*
 * Drives the lifecycle repository directly over REST, with no session scope, history or realtime
 * connection. Each change goes to the server through the lifecycle data source, and the repository
 * then re-reads the active and archived lists through a loader backed by the server's own
 * summaries. The tests look at those re-read lists, at the recorded mutation, and at what a
 * blocked user gets when he sends.
 */
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "features/conversations/data/conversations_rest_fixture.h"
#include "features/conversations/data/direct_conversation_lifecycle_remote_data_source.h"
#include "features/conversations/data/messages_remote_data_source.h"
#include "support/task_waiting.h"

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;
using Scope = ConversationListScope;

// Ana's lists through the repository over the server's own lists (the history-backed loader is
// exercised with the local history controller).
class DirectLifecycleRepositoryRestTest : public RestSourcesTest {
protected:
    void SetUp() override {
        RestSourcesTest::SetUp();
        conversations = std::make_shared<RemoteConversationsDataSource>(client);
        // The conversation exists before the repository loads anything, so the first fetch can
        // already find it.
        conversationId = waitForTask(conversations->createDirect(ruiId)).id;
        DirectConversationLifecycleRepository::Collaborators c;
        c.dataSource = std::make_shared<RemoteDirectConversationLifecycleDataSource>(client);
        // The loader holds its own reference to the source, so it stays usable for as long as the
        // repository keeps it.
        c.scopeLoader = [source = conversations](Scope scope) { return source->listSummaries(scope); };
        c.clock = &async::systemClock();
        repository = std::make_unique<DirectConversationLifecycleRepository>(std::move(c));
        // The session is started for Ana before either list is fetched.
        repository->startSession(anaId);
        waitForTask(repository->fetchActive());
        waitForTask(repository->fetchArchived());
    }

    // Gives nullptr when the list does not hold the conversation, which is how the tests check
    // that it has left one.
    const ConversationSummary* shown(Scope scope) const {
        return repository->state().scope(scope).find(conversationId);
    }

    std::shared_ptr<RemoteConversationsDataSource> conversations;
    std::unique_ptr<DirectConversationLifecycleRepository> repository;
    QString conversationId;
};

TEST_F(DirectLifecycleRepositoryRestTest, ArchiveUnarchiveAndMuteShowInTheReReadLists) {
    ASSERT_NE(shown(Scope::active), nullptr);

    waitForTask(repository->archive(conversationId));
    // Leaving one list and appearing in the other are checked separately, so a conversation shown
    // in both, or in neither, fails.
    EXPECT_EQ(shown(Scope::active), nullptr);
    ASSERT_NE(shown(Scope::archived), nullptr);
    EXPECT_TRUE(shown(Scope::archived)->isArchived());

    waitForTask(repository->unarchive(conversationId));
    EXPECT_EQ(shown(Scope::archived), nullptr);
    ASSERT_NE(shown(Scope::active), nullptr);

    waitForTask(repository->mute(conversationId, DirectConversationMuteDuration::oneHour));
    // Muting does not move the conversation: it stays in the active list. The check is fatal
    // because the pointer is used next.
    ASSERT_NE(shown(Scope::active), nullptr);
    EXPECT_TRUE(shown(Scope::active)->isMuted());
    // A mute of one hour has an end, so an expiry must come back with the list.
    EXPECT_TRUE(shown(Scope::active)->muteExpiresAt().has_value());
    EXPECT_TRUE(repository->isEffectivelyMuted(conversationId));
    const auto mutation = repository->mutationState(conversationId, DirectConversationOperation::mute);
    // The status can be read only if a mutation was recorded, so its presence is checked first.
    ASSERT_TRUE(mutation.has_value());
    EXPECT_EQ(mutation->status, DirectConversationMutationStatus::success);
}

TEST_F(DirectLifecycleRepositoryRestTest, AfterABlockThePeersSendFails) {
    waitForTask(repository->block(conversationId, ruiId));
    EXPECT_EQ(repository->state().blockStatuses.at(ruiId), DirectConnectionAvailability::pausedByCurrentUser);

    // Rui's client uses his own token, so the server sees the send as coming from the blocked
    // side.
    RemoteMessagesDataSource ruisMessages(clientFor(QStringLiteral("token-rui")));
    try {
        waitForTask(ruisMessages.sendText(conversationId, QStringLiteral("k-1"), QStringLiteral("oi")));
        // Fails the test when the send returns normally, as the catch block would then be skipped.
        ADD_FAILURE() << "the send succeeded";
    } catch (const MessagesException& failure) {
        EXPECT_EQ(failure.availability(), DirectConnectionAvailability::unavailable);
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
