/*
 * Checks the group repository against a scripted client: the requests it builds, the answers it
 * accepts and the GroupConversationException it raises otherwise. Each call takes the answer
 * queued just before it, and the client records what was sent, so tests can compare requests
 * afterwards or prove that none was made. Deletion is tested apart from the rest because it checks
 * the id locally and has its own failure mapping. The current flag stands for the session and
 * matters when members are added. The last test tries difficult ids in each path.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/group_conversation_repository.h"
#include "support/hostile_path_ids.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::waitForTask;
using testing::queryText;
using testing::ScriptedApiClient;
using S = ScriptedApiClient;
using network::ApiErrorKind;
using network::Json;
using Kind = GroupConversationErrorKind;

// Hexadecimal digits of the length deleteEmptyGroup insists on; a made-up id such as g1 would be
// refused before reaching the client.
const QString groupId = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");

// A complete, valid group answer. The count is a parameter so that a test can break just that
// field: details(0) is rejected, since a group has at least one member.
Json details(int memberCount = 2) {
    return Json{{"type", "group"}, {"id", groupId.toStdString()}, {"name", "Equipa"}, {"description", nullptr},
                {"avatarUrl", nullptr}, {"createdByUserId", "u1"}, {"memberCount", memberCount},
                {"currentUserRole", "owner"}, {"createdAt", "2026-01-02T03:04:05.000Z"},
                {"updatedAt", "2026-01-02T03:04:05.000Z"}};
}

// A valid member entry, used both inside member lists and as the whole answer to a role change.
Json member(const std::string& userId, const std::string& role = "member") {
    return Json{{"userId", userId}, {"displayName", "Rui"}, {"avatarUrl", nullptr}, {"role", role},
                {"joinedAt", "2026-01-02T03:04:05.000Z"}};
}

// Returns the failure for closer checks and throws a runtime_error if the operation succeeds.
// Foreign exceptions are not caught, so one leaking out of the repository fails the test.
template<class T>
GroupConversationException failureOf(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task));
    } catch (const GroupConversationException& failure) {
        return failure;
    }
    throw std::runtime_error("the operation did not fail");
}

class GroupRepositoryTest : public ::testing::Test {
protected:
    // client and current are declared before repository, which is built from the pointer and a
    // callback. The callback reads current on every call, so a test can end the session halfway
    // through.
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    bool current = true;
    RemoteGroupConversationRepository repository{client, [this] { return current; }};
};

// Works in two stages: first each operation runs with its own scripted answer, then all recorded
// requests are compared with one table. The table rows have to stay in the order of the calls.
TEST_F(GroupRepositoryTest, EveryOperationSendsItsRequestAndReadsItsAnswer) {
    const QString base = QStringLiteral("/api/v1/conversations/") + groupId + QStringLiteral("/group");

    client->script(S::ok(details()));
    EXPECT_EQ(waitForTask(repository.getGroupDetails(groupId)).name, QStringLiteral("Equipa"));

    client->script(S::ok(Json{{"members", Json::array({member("u2")})}, {"nextCursor", "n1"}, {"hasMore", true}}));
    EXPECT_EQ(waitForTask(repository.getGroupMembers(groupId, QStringLiteral("c 1"))).nextCursor, QStringLiteral("n1"));
    // A last page may leave out nextCursor altogether when hasMore is false.
    client->script(S::ok(Json{{"members", Json::array()}, {"hasMore", false}}));
    waitForTask(repository.getGroupMembers(groupId));

    client->script(S::ok(details(3)));
    // The name goes out trimmed, from " Equipa " to "Equipa", and a missing description is left
    // out of the body instead of being sent as null.
    waitForTask(repository.createGroup(CreateGroupRequest{QStringLiteral(" Equipa "), std::nullopt,
                                                          {QStringLiteral("u2"), QStringLiteral("u3")}}));
    client->script(S::ok(Json{{"members", Json::array({member("u4")})}}));
    EXPECT_EQ(waitForTask(repository.addGroupMembers(groupId, AddGroupMembersRequest{{QStringLiteral("u4")}}))
                  .members.size(),
              1);
    // Removing a member does not look at the content of a successful answer, so an unrelated
    // object must not turn it into an error.
    client->script(S::ok(Json{{"ignored", true}}));
    // The slash and question mark have to arrive as a%2Fb%3Fc, inside one path segment.
    waitForTask(repository.removeGroupMember(groupId, QStringLiteral("a/b?c")));
    client->script(S::ok(member("u2", "admin")));
    EXPECT_EQ(waitForTask(repository.updateGroupMemberRole(groupId, QStringLiteral("u2"),
                                                           UpdateGroupMemberRoleRequest{AssignableGroupRole::admin}))
                  .role,
              GroupConversationRole::admin);
    client->script(S::ok(details()));
    waitForTask(repository.transferGroupOwnership(groupId, TransferGroupOwnershipRequest{QStringLiteral("u2")}));
    client->script(S::ok(details()));
    // Clearing the description has to send an explicit null. Leaving the key out, as createGroup
    // does for a missing description, would not tell the server to remove it.
    waitForTask(repository.updateGroupMetadata(
        groupId, UpdateGroupMetadataRequest{QStringLiteral("Nova"), GroupDescriptionUpdate::cleared()}));
    client->script(S::ok(nullptr, 204));
    waitForTask(repository.deleteEmptyGroup(groupId));

    // A null body in this table stands for a request without one. withDrain also says whether the
    // request should carry an isCurrent callback, as the two are expected together.
    struct Expected {
        const char* method;
        QString path;
        QString query;
        Json body;
        bool withDrain;
    };
    const std::vector<Expected> expected{
        {"GET", base, {}, nullptr, false},
        {"GET", base + "/members", QStringLiteral("limit=30&after=c 1"), nullptr, false},
        {"GET", base + "/members", QStringLiteral("limit=30"), nullptr, false},
        {"POST", QStringLiteral("/api/v1/conversations/groups"), {}, Json{{"name", "Equipa"}, {"memberUserIds", {"u2", "u3"}}}, false},
        {"POST", base + "/members", {}, Json{{"userIds", {"u4"}}}, true},
        {"DELETE", base + "/members/a%2Fb%3Fc", {}, nullptr, false},
        {"PATCH", base + "/members/u2/role", {}, Json{{"role", "admin"}}, false},
        {"POST", base + "/transfer-ownership", {}, Json{{"newOwnerUserId", "u2"}}, false},
        {"PATCH", base, {}, Json{{"name", "Nova"}, {"description", nullptr}}, false},
        {"DELETE", base, {}, nullptr, false},
    };
    // Stops the test if a request is missing or extra, because the loop indexes both lists with
    // the same position.
    ASSERT_EQ(client->sent().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& sent = client->sent()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(sent.request.method, QByteArray(expected[i].method));
        EXPECT_EQ(sent.request.path, expected[i].path);
        // The query is compared as readable text, so the cursor's space shows as it was given. The
        // limit of 30 is sent even though neither call names one.
        EXPECT_EQ(queryText(sent.request), expected[i].query);
        // Falls back to null when there is no body, which matches the null entries in the table.
        EXPECT_EQ(sent.request.body.value_or(Json(nullptr)).dump(), expected[i].body.dump());
        EXPECT_EQ(sent.withDrain, expected[i].withDrain);
        // Adding members is the one operation here that hands the session check on to the client,
        // so the session can still be checked after the repository's own test.
        EXPECT_EQ(static_cast<bool>(sent.request.isCurrent), expected[i].withDrain);
    }
}

// Covers the general mapping, seen through getGroupDetails. For a 404 the code has to match
// exactly: GROUP_MEMBER_NOT_FOUND gives memberNotFound, while the code member or no code gives
// unavailable. 403 shares that kind and differs only in its text.
TEST_F(GroupRepositoryTest, TransportFailuresMapToKindsAndTexts) {
    struct Row {
        S::Answer answer;
        Kind kind;
        const char* message;
    };
    // The last two rows are successful answers with unusable content, an array and a group with no
    // members, and give invalidResponse. An invalidResponse raised by the client itself ends as
    // unexpected instead.
    const std::vector<Row> rows{
        {S::failing(S::transport(ApiErrorKind::timeout)), Kind::timeout, "O pedido demorou demasiado tempo."},
        {S::failing(S::transport(ApiErrorKind::network)), Kind::network, "Não foi possível conectar ao servidor."},
        {S::failing(S::http(400)), Kind::invalidInput, "Os dados do grupo são inválidos."},
        {S::failing(S::http(422)), Kind::invalidInput, "Os dados do grupo são inválidos."},
        {S::failing(S::http(401)), Kind::authentication, "A sessão expirou. Entre novamente."},
        {S::failing(S::http(403)), Kind::unavailable, "Não tem permissão para esta operação."},
        {S::failing(S::http(404, QStringLiteral("GROUP_MEMBER_NOT_FOUND"))), Kind::memberNotFound,
         "O membro não está disponível."},
        {S::failing(S::http(404, QStringLiteral("member"))), Kind::unavailable, "O grupo não está disponível."},
        {S::failing(S::http(404)), Kind::unavailable, "O grupo não está disponível."},
        {S::failing(S::http(409)), Kind::conflict, "O grupo foi alterado por outra operação."},
        {S::failing(S::http(429)), Kind::rateLimited, "Muitas tentativas. Tente novamente mais tarde."},
        {S::failing(S::http(500)), Kind::unexpected, "Não foi possível concluir a operação do grupo."},
        {S::failing(network::ApiException(ApiErrorKind::invalidResponse, QStringLiteral("x"))), Kind::unexpected,
         "Não foi possível concluir a operação do grupo."},
        {S::ok(Json::array()), Kind::invalidResponse, "O servidor devolveu dados de grupo inválidos."},
        {S::ok(details(0)), Kind::invalidResponse, "O servidor devolveu dados de grupo inválidos."},
    };
    for (const Row& row : rows) {
        client->script(row.answer);
        const auto failure = failureOf(repository.getGroupDetails(groupId));
        EXPECT_EQ(failure.kind(), row.kind) << failure.toString().toStdString();
        EXPECT_EQ(failure.message(), QString::fromUtf8(row.message));
    }
    // Anything that is not a transport failure is unexpected, never a foreign exception.
    EXPECT_EQ(failureOf(repository.getGroupDetails(groupId)).kind(), Kind::unexpected);  // nothing scripted

    // An object without members must be reported as invalid, not taken as an empty list of added
    // people.
    client->script(S::ok(Json::object()));
    EXPECT_EQ(failureOf(repository.addGroupMembers(groupId, {{QStringLiteral("u4")}})).kind(), Kind::invalidResponse);
}

// Known codes win over the status: 409 with GROUP_OWNER_REQUIRED gives ownerRequired, and 500 with
// GROUP_NOT_FOUND gives groupNotFound. Without a known code the status decides, so 409 with
// ANYTHING gives soleMemberRequired. A 404 means the group is gone, even when its code speaks of a
// member.
TEST_F(GroupRepositoryTest, DeletingAnEmptyGroupHasItsOwnTable) {
    // An empty status marks the row that has no HTTP answer; the loop turns it into a transport
    // timeout.
    struct Row {
        std::optional<int> status;
        std::optional<QString> code;
        Kind kind;
        const char* message;
    };
    const std::vector<Row> rows{
        {400, std::nullopt, Kind::invalidGroupId, "O identificador do grupo é inválido."},
        {422, QStringLiteral("INVALID_GROUP_ID"), Kind::invalidGroupId, "O identificador do grupo é inválido."},
        {403, std::nullopt, Kind::ownerRequired, "Já não é owner deste grupo."},
        {409, QStringLiteral("GROUP_OWNER_REQUIRED"), Kind::ownerRequired, "Já não é owner deste grupo."},
        {404, QStringLiteral("GROUP_MEMBER_NOT_FOUND"), Kind::groupNotFound, "Este grupo já não está disponível."},
        {500, QStringLiteral("GROUP_NOT_FOUND"), Kind::groupNotFound, "Este grupo já não está disponível."},
        {409, QStringLiteral("ANYTHING"), Kind::soleMemberRequired,
         "O grupo possui outros membros. Transfira a propriedade antes de sair."},
        {422, QStringLiteral("GROUP_DELETE_REQUIRES_SOLE_MEMBER"), Kind::soleMemberRequired,
         "O grupo possui outros membros. Transfira a propriedade antes de sair."},
        {401, std::nullopt, Kind::authentication, "A sessão expirou. Entre novamente."},
        {429, std::nullopt, Kind::rateLimited, "Muitas tentativas. Tente novamente mais tarde."},
        {std::nullopt, std::nullopt, Kind::timeout, "O pedido demorou demasiado tempo."},
    };
    for (const Row& row : rows) {
        client->script(row.status ? S::failing(S::http(*row.status, row.code))
                                  : S::failing(S::transport(ApiErrorKind::timeout)));
        const auto failure = failureOf(repository.deleteEmptyGroup(groupId));
        EXPECT_EQ(failure.kind(), row.kind) << row.status.value_or(0);
        EXPECT_EQ(failure.message(), QString::fromUtf8(row.message));
    }
}

// Covers the two checks made before anything is sent: the form of the id when deleting a group,
// and the session when adding members.
TEST_F(GroupRepositoryTest, LocalRefusalsSendNothing) {
    // Compared with groupId these are one digit short, ended by a g, one digit too long, split by
    // a slash, followed by a newline, and empty. The newline case matters because a pattern that
    // ends in a dollar sign can match just before a final newline.
    for (const QString& id : {QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c"), QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0cg"),
                              QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c"), QStringLiteral("c0c0c0c0c0c0c0c0c0c0c/c0"),
                              QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0\n"), QString()}) {
        const auto failure = failureOf(repository.deleteEmptyGroup(id));
        EXPECT_EQ(failure.kind(), Kind::invalidGroupId);
        EXPECT_EQ(failure.message(), QStringLiteral("O identificador do grupo é inválido."));
    }
    // Checked before the valid id below, which is the first to reach the client.
    EXPECT_TRUE(client->sent().empty());

    // Either case of hex digits is a valid id.
    client->script(S::ok(nullptr, 204));
    waitForTask(repository.deleteEmptyGroup(QStringLiteral("C0C0c0c0c0c0c0c0c0c0c0c0")));
    EXPECT_EQ(client->sent().size(), 1u);

    // The id is valid this time, so the refusal comes from the ended session. The count stays at
    // 1, from the deletion above.
    current = false;
    const auto failure = failureOf(repository.addGroupMembers(groupId, {{QStringLiteral("u4")}}));
    EXPECT_EQ(failure.kind(), Kind::network);
    EXPECT_EQ(client->sent().size(), 1u);
}

// Passes each id parameter through the probe, with the path it must stay in and the failure
// allowed for an id that is refused.
TEST(GroupRepositoryIds, EveryIdStaysInsideItsPathSegment) {
    ::trivalo::testing::HostileIdProbe probe;
    using Probe = ::trivalo::testing::HostileIdProbe;
    RemoteGroupConversationRepository repository(probe.client(), [] { return true; });
    // Builds a check for one exact kind, so refusing a bad id with the wrong kind also counts as
    // an error.
    const auto refusedAs = [](Kind kind) {
        return Probe::refusedAs<GroupConversationException>(
            [kind](const GroupConversationException& failure) { return failure.kind() == kind; });
    };
    // A bad group id and a bad member id are refused with different kinds, so callers can tell
    // which of the two was wrong.
    const auto badGroup = refusedAs(Kind::invalidGroupId);
    const auto badMember = refusedAs(Kind::invalidInput);
    const QString group = QStringLiteral("/api/v1/conversations/%1/group");
    // Here the group id is fixed and %1 stands for the member id, the reverse of the template
    // above.
    const QString member = QStringLiteral("/api/v1/conversations/") + groupId + QStringLiteral("/group/members/%1");

    probe.check("details", "GET", group, [&](QString id) { return repository.getGroupDetails(id); }, badGroup);
    // The expected target includes the query, since a list request carries its limit even without
    // a cursor.
    probe.check("members", "GET", group + QStringLiteral("/members?limit=30"),
                [&](QString id) { return repository.getGroupMembers(id); }, badGroup);
    probe.check("add members", "POST", group + QStringLiteral("/members"),
                [&](QString id) { return repository.addGroupMembers(id, {{QStringLiteral("u4")}}); }, badGroup);
    probe.check("transfer", "POST", group + QStringLiteral("/transfer-ownership"),
                [&](QString id) { return repository.transferGroupOwnership(id, {QStringLiteral("u2")}); }, badGroup);
    probe.check("rename", "PATCH", group,
                [&](QString id) { return repository.updateGroupMetadata(id, {QStringLiteral("Equipa"), {}}); },
                badGroup);
    probe.check("delete", "DELETE", group, [&](QString id) { return repository.deleteEmptyGroup(id); }, badGroup,
                true);
    probe.check("remove member", "DELETE", member,
                [&](QString id) { return repository.removeGroupMember(groupId, id); }, badMember);
    // Removing a member takes two ids. The check above varies the member, and this one varies the
    // group with the member fixed, so each is shown to stay in its own segment.
    probe.check("remove member of", "DELETE", group + QStringLiteral("/members/u2"),
                [&](QString id) { return repository.removeGroupMember(id, QStringLiteral("u2")); }, badGroup);
    probe.check("member role", "PATCH", member + QStringLiteral("/role"),
                [&](QString id) { return repository.updateGroupMemberRole(groupId, id, {}); }, badMember);
}

}  // namespace
}  // namespace trivalo::conversations
