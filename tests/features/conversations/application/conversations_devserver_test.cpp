/*
 * Runs group creation, membership changes and leaving through the conversations controller of a
 * signed-in session, against a development server that also holds the other users. Two results are
 * compared throughout: the details cache, which is checked as soon as a call has been awaited, and
 * the conversation list, which is polled because it follows the synchronised history. Both are
 * read from the session scope's container, so the sign-in in the fixture has to succeed before a
 * test touches the controller.
 */
#include "features/conversations/application/conversations_providers.h"

#include "api_mode_session_fixture.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in as the app does it in API mode (see ApiModeSessionTest), her conversation list
// watched as the screens watch it. Rui, Eva and Leo exist only on the server.
class ConversationsDevServerTest : public testing::ApiModeSessionTest {
protected:
    // The users are seeded before the sign-in, and a fatal failure in startSignedIn ends SetUp
    // here, before the scope is used.
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        eva = server.seedUser(QStringLiteral("eva"));
        leo = server.seedUser(QStringLiteral("leo"));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        // The callback is empty on purpose: the subscription alone keeps the provider listened to
        // for the length of a test.
        held = scope->container()->listen(conversationsProvider, [](const auto&, const auto&) {});
    }

    void TearDown() override {
        // The subscription came from the scope's container, so it is closed before the base class
        // does its own clean-up.
        held.close();
        ApiModeSessionTest::TearDown();
    }

    ConversationsController& controller() { return scope->container()->read(conversationsProvider.controller); }

    bool lists(const QString& id) {
        const ConversationsState& state = controller().state();
        return std::any_of(state.conversations.begin(), state.conversations.end(),
                           [&](const Conversation& c) { return c.id == id; });
    }

    // An id with no cached entry gives default-constructed details, so a missing group shows up as
    // a wrong count and not as an error.
    std::int64_t cachedMembers(const QString& id) { return controller().groupDetailsById().value(id).memberCount; }

    template <class T>
    T await(QCoro::Task<T> task) {
        return trivalo::testing::waitForTask(std::move(task));
    }

    SeededUser rui, eva, leo;
    state::Subscription held;
};

TEST_F(ConversationsDevServerTest, CreatingAddingAndRemovingMembersUpdateTheCachedDetailsAndTheList) {
    // The request names Rui and Eva only; Ana is counted as the creator, which makes 3 members.
    const GroupConversationDetails created =
        await(controller().createGroup(CreateGroupRequest{QStringLiteral("Viagem"), std::nullopt, {rui.id, eva.id}}));
    EXPECT_EQ(cachedMembers(created.id), 3);
    ASSERT_TRUE(waitUntil([&] { return lists(created.id); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();

    // The cached count moves with each awaited call, with no polling: 3 plus Leo is 4, then 4
    // without Eva is 3.
    await(controller().addGroupMembers(created.id, AddGroupMembersRequest{{leo.id}}));
    EXPECT_EQ(cachedMembers(created.id), 4);
    await(controller().removeGroupMember(created.id, eva.id));
    EXPECT_EQ(cachedMembers(created.id), 3);
    // The list is polled because its members come from the history. While the group is not listed
    // the predicate is false, so the wait goes on.
    ASSERT_TRUE(waitUntil([&] {
        for (const Conversation& c : controller().state().conversations) {
            if (c.id == created.id) return c.members.size() == 3;
        }
        return false;
    })) << "the listed group follows the history";
    EXPECT_TRUE(lists(created.id));
}

// Rui's group with Ana: when she leaves, the group leaves her list after the history's check, and
// its clean-up (seen as her draft cleared and the open conversation closed) runs once.
TEST_F(ConversationsDevServerTest, LeavingAGroupRunsTheCleanUpOnce) {
    // Rui creates the group with his own token, outside Ana's controller, so her list can learn of
    // it only from the server.
    const auto made = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                     Json{{"name", "Futebol"}, {"memberUserIds", Json::array({ana.id.toStdString()})}},
                                     rui.accessToken);
    ASSERT_EQ(made.status, 201) << made.body.dump();
    const QString group = QString::fromStdString(made.body.at("id").get<std::string>());
    ASSERT_TRUE(waitUntil([&] { return lists(group); }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();

    state::ProviderContainer& session = *scope->container();
    const std::shared_ptr<ConversationDrafts> drafts = session.read(conversationDraftsProvider);
    drafts->update(group, QStringLiteral("até logo"));
    // The listener is connected after the draft was written, so the write itself is not counted.
    // Changes of other keys, or ones that leave text in place, are filtered out too.
    int draftClears = 0;
    QObject::connect(drafts.get(), &ConversationDrafts::changed, [&](const QString& key) {
        if (key == group && drafts->textFor(key).isEmpty()) ++draftClears;
    });
    ActiveConversationId& active = session.read(activeConversationIdProvider.controller);
    // Opening the group gives the clean-up something to undo; without it the check for nullopt
    // below would hold from the start.
    active.set(group);

    await(controller().removeGroupMember(group, ana.id));
    // Both conditions are awaited together, as the removal from the list and the clean-up need not
    // be seen in the same turn.
    ASSERT_TRUE(waitUntil([&] { return !lists(group) && draftClears > 0; }))
        << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    EXPECT_EQ(active.state(), std::nullopt);
    EXPECT_TRUE(controller().isGroupRemoved(group));

    // Later revisions that still find the group unavailable clean nothing again.
    const std::int64_t revision = container->read(localHistoryControllerProvider).localRevision;
    const auto other = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                      Json{{"name", "Outro"}, {"memberUserIds", Json::array({ana.id.toStdString()})}},
                                      rui.accessToken);
    ASSERT_EQ(other.status, 201);
    // The revision was read before the second group was made, so a larger one shows that the
    // history has moved on since the clean-up.
    ASSERT_TRUE(waitUntil([&] { return container->read(localHistoryControllerProvider).localRevision > revision; }));
    // The extra turns give a repeated clean-up time to reach the counter before it is compared
    // with 1.
    trivalo::testing::pumpTurns(50);
    EXPECT_EQ(draftClears, 1);
}

}  // namespace
}  // namespace trivalo::conversations
