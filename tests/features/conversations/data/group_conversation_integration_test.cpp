/*
 * Runs the group repository against the fixture's server as two users, Ana and Rui, who share one
 * group created in the set-up. The tests follow the group from creation to deletion, compare the
 * server's refusals with the kinds and texts callers see, and check that an ended session adds
 * nobody. The last test also opens a realtime connection as Rui and matches the events it receives
 * with the changes made over REST. Roles change along the way, so the order of calls decides what
 * each user may do.
 */
#include "conversations_rest_fixture.h"
#include "features/conversations/data/group_conversation_repository.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/task_waiting.h"

#include <QElapsedTimer>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;
using Kind = GroupConversationErrorKind;

class GroupRepositoryRestTest : public RestSourcesTest {
protected:
    // Each test starts with a group of two: Ana, who creates it and becomes its owner, and Rui as
    // a plain member. The spaces around the name are deliberate, since the first test expects the
    // trimmed form.
    void SetUp() override {
        RestSourcesTest::SetUp();
        ana = repositoryFor(client);
        rui = repositoryFor(clientFor(QStringLiteral("token-rui")));
        group = waitForTask(ana->createGroup(CreateGroupRequest{QStringLiteral(" Equipa "), QStringLiteral("Planos"), {ruiId}}));
    }

    // The callback reads current when it is called, not when the repository is built, so changing
    // the flag affects ana and rui at once, even after SetUp.
    std::unique_ptr<RemoteGroupConversationRepository> repositoryFor(std::shared_ptr<network::ApiClient> transport) {
        return std::make_unique<RemoteGroupConversationRepository>(std::move(transport), [this] { return current; });
    }

    // An operation that succeeds throws a runtime_error here, which ends the test, so a returned
    // pair always comes from a real group failure.
    template<class T>
    std::pair<Kind, QString> failureOf(QCoro::Task<T> task) {
        try {
            waitForTask(std::move(task));
        } catch (const GroupConversationException& failure) {
            return {failure.kind(), failure.message()};
        }
        throw std::runtime_error("the operation did not fail");
    }

    bool current = true;
    std::unique_ptr<RemoteGroupConversationRepository> ana;
    std::unique_ptr<RemoteGroupConversationRepository> rui;
    GroupConversationDetails group;
};

TEST_F(GroupRepositoryRestTest, AGroupFromCreationToDeletion) {
    EXPECT_EQ(group.name, QStringLiteral("Equipa"));
    EXPECT_EQ(group.currentUserRole, GroupConversationRole::owner);
    EXPECT_EQ(waitForTask(rui->getGroupDetails(group.id)).currentUserRole, GroupConversationRole::member);

    // Rui is already a member. Adding him again is not an error, but the answer lists just the
    // newly added Eva.
    const auto added = waitForTask(ana->addGroupMembers(group.id, AddGroupMembersRequest{{evaId, ruiId}}));
    ASSERT_EQ(added.members.size(), 1);
    EXPECT_EQ(added.members.first().displayName, QStringLiteral("Eva"));

    const auto firstPage = waitForTask(ana->getGroupMembers(group.id));
    // Ana, Rui and Eva; the owner is expected first.
    EXPECT_EQ(firstPage.members.size(), 3);
    EXPECT_FALSE(firstPage.hasMore);
    EXPECT_EQ(firstPage.members.first().role, GroupConversationRole::owner);

    EXPECT_EQ(waitForTask(ana->updateGroupMemberRole(group.id, ruiId, {AssignableGroupRole::admin})).role,
              GroupConversationRole::admin);
    // Rui may rename the group only because he was made admin just above; as a plain member he is
    // refused in the next test.
    const auto renamed = waitForTask(rui->updateGroupMetadata(
        group.id, UpdateGroupMetadataRequest{QStringLiteral("Nova"), GroupDescriptionUpdate::cleared()}));
    EXPECT_EQ(renamed.name, QStringLiteral("Nova"));
    EXPECT_FALSE(renamed.description.has_value());

    waitForTask(rui->removeGroupMember(group.id, evaId));
    // With Eva gone two members remain. Ana's answer shows her own new role: handing over
    // ownership leaves her as admin, not as a plain member.
    const auto handed = waitForTask(ana->transferGroupOwnership(group.id, {ruiId}));
    EXPECT_EQ(handed.currentUserRole, GroupConversationRole::admin);
    EXPECT_EQ(handed.memberCount, 2);

    waitForTask(ana->removeGroupMember(group.id, anaId));  // leaving
    // Deletion needs an owner who is the sole member, so Ana has to hand over the group and leave
    // before Rui can delete it.
    waitForTask(rui->deleteEmptyGroup(group.id));
    EXPECT_EQ(failureOf(rui->getGroupDetails(group.id)).first, Kind::unavailable);
}

TEST_F(GroupRepositoryRestTest, ServerRefusalsReachTheCallerAsGroupFailures) {
    const QString unknown = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");
    // This repository reports its session as current, so the refusal has to come from the server
    // rejecting the token and not from a local check.
    RemoteGroupConversationRepository stale(clientFor(QStringLiteral("stale-token")), [] { return true; });
    struct Row {
        const char* what;
        std::pair<Kind, QString> actual;
        Kind kind;
        const char* message;
    };
    // The operations run while this array is being filled, from top to bottom, against the same
    // group. Later rows rely on the earlier refusals having changed nothing. For an unknown group
    // the kind depends on the operation: unavailable for the details, groupNotFound for deletion.
    const Row rows[] = {
        {"member renames", failureOf(rui->updateGroupMetadata(group.id, {QStringLiteral("X"), {}})), Kind::unavailable,
         "Não tem permissão para esta operação."},
        {"unknown group", failureOf(ana->getGroupDetails(unknown)), Kind::unavailable, "O grupo não está disponível."},
        {"blank name", failureOf(ana->updateGroupMetadata(group.id, {QStringLiteral("  "), {}})), Kind::invalidInput,
         "Os dados do grupo são inválidos."},
        {"not a member", failureOf(ana->removeGroupMember(group.id, evaId)), Kind::memberNotFound,
         "O membro não está disponível."},
        {"id with a slash", failureOf(ana->removeGroupMember(group.id, ruiId + QStringLiteral("/../") + ruiId)),
         Kind::memberNotFound, "O membro não está disponível."},
        {"owner's role", failureOf(ana->updateGroupMemberRole(group.id, anaId, {AssignableGroupRole::member})),
         Kind::conflict, "O grupo foi alterado por outra operação."},
        {"stale token", failureOf(stale.getGroupDetails(group.id)), Kind::authentication,
         "A sessão expirou. Entre novamente."},
        {"delete with members", failureOf(ana->deleteEmptyGroup(group.id)), Kind::soleMemberRequired,
         "O grupo possui outros membros. Transfira a propriedade antes de sair."},
        {"delete by a member", failureOf(rui->deleteEmptyGroup(group.id)), Kind::ownerRequired,
         "Já não é owner deste grupo."},
        {"delete unknown", failureOf(ana->deleteEmptyGroup(unknown)), Kind::groupNotFound,
         "Este grupo já não está disponível."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.actual.first, row.kind) << row.what;
        EXPECT_EQ(row.actual.second, QString::fromUtf8(row.message)) << row.what;
    }
}

// The local check gives kind network. The member count read afterwards is still 2, Ana and Rui,
// which shows that Eva was not added on the server.
TEST_F(GroupRepositoryRestTest, AddingMembersForAnEndedSessionSendsNothing) {
    current = false;
    EXPECT_EQ(failureOf(ana->addGroupMembers(group.id, {{evaId}})).first, Kind::network);
    current = true;
    EXPECT_EQ(waitForTask(ana->getGroupDetails(group.id)).memberCount, 2);
}

// Runs the event loop until `done` holds; the bound only matters when the server never answers.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // The limit is 20 seconds. It is tested after done, so a condition that already holds
        // returns at once.
        if (elapsed.hasExpired(20000)) return false;
        // Events are processed here instead of sleeping, since the callbacks that make done true
        // need this thread's event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What the server announces must pass the client's strict event reader, which drops anything else.
TEST_F(GroupRepositoryRestTest, EveryChangeReachesMembersAsAReadableEvent) {
    RemoteRealtimeDataSource::Dependencies dependencies;
    dependencies.socketUrl = server->socketUrl().toString();
    // The connection belongs to Rui, so the events below are seen from his side, including the
    // changes he makes himself.
    dependencies.tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token-rui"), std::nullopt);
    dependencies.clock = &async::systemClock();
    RemoteRealtimeDataSource realtime(std::move(dependencies));
    int connects = 0;
    std::vector<GroupConversationEvent> events;
    // Declared after events and connects so that it is destroyed first; the listeners write to
    // both through references.
    std::vector<async::ScopedSubscription> subscriptions;
    subscriptions.emplace_back(realtime.connected().listen([&connects](RealtimeSignal) { ++connects; }));
    subscriptions.emplace_back(
        realtime.groupEvents().listen([&events](const GroupConversationEvent& event) { events.push_back(event); }));
    // The listeners are registered before connecting so that the first connected signal is not
    // missed. The changes wait for it too, because an event lost at the start would shift all the
    // positions compared below.
    realtime.connect(QStringLiteral("token-rui"));
    ASSERT_TRUE(waitUntil([&] { return connects == 1; }));

    waitForTask(ana->addGroupMembers(group.id, {{evaId}}));
    waitForTask(ana->updateGroupMemberRole(group.id, ruiId, {AssignableGroupRole::admin}));
    waitForTask(rui->updateGroupMetadata(group.id, {QStringLiteral("Nova"), GroupDescriptionUpdate::set(QStringLiteral("D"))}));
    waitForTask(rui->removeGroupMember(group.id, evaId));
    waitForTask(ana->transferGroupOwnership(group.id, {ruiId}));
    waitForTask(ana->removeGroupMember(group.id, anaId));
    waitForTask(rui->deleteEmptyGroup(group.id));

    using Type = GroupConversationEventType;
    // One type for each of the seven calls above, in the same order. memberRemoved appears twice:
    // Rui removes Eva, and later Ana leaves.
    const std::vector<Type> expected{Type::membersAdded, Type::memberRoleUpdated, Type::updated, Type::memberRemoved,
                                     Type::ownershipTransferred, Type::memberRemoved, Type::deleted};
    // Has to be an ASSERT, as the loop and the checks after it index into events.
    ASSERT_TRUE(waitUntil([&] { return events.size() >= expected.size(); })) << events.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].type, expected[i]) << i;
        EXPECT_EQ(events[i].conversationId, group.id) << i;
    }
    EXPECT_EQ(events[0].members.size(), 1);
    EXPECT_EQ(events[1].member->role, GroupConversationRole::admin);
    EXPECT_EQ(events[2].group->description, QStringLiteral("D"));
    EXPECT_EQ(events[3].removedUserId, evaId);
    // False because the removed user is Eva, not Rui, who receives the event.
    EXPECT_EQ(events[3].removed, false);
    // The group in an event describes its receiver: Rui sees himself as owner, while the answer to
    // Ana's own transfer call gives her role as admin.
    EXPECT_EQ(events[4].group->currentUserRole, GroupConversationRole::owner);
    EXPECT_EQ(events[5].removedUserId, anaId);
    EXPECT_FALSE(events[6].group.has_value());
    realtime.disconnect();
}

}  // namespace
}  // namespace trivalo::conversations::testing
