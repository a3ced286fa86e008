/*
 * Checks how the lifecycle source turns calls into requests and answers into results or
 * DirectConversationException, using a client that replays scripted answers and keeps the last
 * request. A test scripts one answer, makes one call, then inspects the recorded request or the
 * failure. Success rules, the failure mapping and the reading of block status are covered
 * separately. The final test uses a probe with its own client to try difficult ids on each
 * operation.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/direct_conversation_lifecycle_remote_data_source.h"
#include "support/hostile_path_ids.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::waitForTask;
using testing::ScriptedApiClient;
using S = ScriptedApiClient;
using network::ApiErrorKind;
using network::Json;
using Kind = DirectConversationErrorKind;

class DirectLifecycleSourceTest : public ::testing::Test {
protected:
    // Must stay above source: members are initialised in declaration order, and source is built
    // from this pointer.
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    RemoteDirectConversationLifecycleDataSource source{client};

    // Returns the whole exception so that kind, message, status and code can be compared. A call
    // that succeeds is recorded as a failure without stopping the test, so callers have to ASSERT
    // on the optional before they dereference it.
    template<class T>
    std::optional<DirectConversationException> failureOf(QCoro::Task<T> task) {
        try {
            waitForTask(std::move(task));
        } catch (const DirectConversationException& failure) {
            return failure;
        }
        ADD_FAILURE() << "the call succeeded";
        return std::nullopt;
    }
};

// The ids hold characters with a meaning in a URL. A raw slash in c/1 would add a path segment and
// a raw question mark in u?1 would start the query, so the expected paths contain c%2F1 and u%3F1.
TEST_F(DirectLifecycleSourceTest, Requests) {
    const QString id = QStringLiteral("c/1");
    const QString user = QStringLiteral("u?1");
    // The call is stored as a function and not as a task, because a QCoro task starts running as
    // soon as it is created, and the loop has to script the answer first.
    struct Case { const char* name; std::function<QCoro::Task<void>()> call; QByteArray method; QString path; };
    const Case cases[] = {
        {"archive", [&] { return source.archive(id); }, "PUT", QStringLiteral("/api/v1/conversations/c%2F1/archive")},
        {"unarchive", [&] { return source.unarchive(id); }, "DELETE", QStringLiteral("/api/v1/conversations/c%2F1/archive")},
        {"mute", [&] { return source.mute(id, DirectConversationMuteDuration::forever_); }, "PUT",
         QStringLiteral("/api/v1/conversations/c%2F1/mute")},
        {"unmute", [&] { return source.unmute(id); }, "DELETE", QStringLiteral("/api/v1/conversations/c%2F1/mute")},
        {"pin", [&] { return source.pin(id); }, "PUT", QStringLiteral("/api/v1/conversations/c%2F1/pin")},
        {"unpin", [&] { return source.unpin(id); }, "DELETE", QStringLiteral("/api/v1/conversations/c%2F1/pin")},
        {"remove", [&] { return source.removeFromList(id); }, "DELETE",
         QStringLiteral("/api/v1/conversations/c%2F1/list-entry")},
        {"clear", [&] { return source.clearHistory(id); }, "DELETE", QStringLiteral("/api/v1/conversations/c%2F1/history")},
        {"block", [&] { return source.blockUser(user); }, "PUT", QStringLiteral("/api/v1/users/u%3F1/block")},
        {"unblock", [&] { return source.unblockUser(user); }, "DELETE", QStringLiteral("/api/v1/users/u%3F1/block")},
    };
    for (const Case& c : cases) {
        // A 204 with a null body is the one answer these operations accept, so a fresh one is
        // queued for each call.
        client->script(S::ok(nullptr, 204));
        waitForTask(c.call());
        EXPECT_EQ(client->last().method, c.method) << c.name;
        EXPECT_EQ(client->last().path, c.path) << c.name;
        // Mute has to send its duration, here forever_ as the text forever. For the others even an
        // empty body would be wrong. The name is wrapped in QByteArray to compare text, not
        // pointers.
        if (QByteArray(c.name) == "mute") {
            EXPECT_EQ(*client->last().body, (Json{{"duration", "forever"}}));
        } else {
            EXPECT_FALSE(client->last().body.has_value()) << c.name;
        }
    }
}

// These operations return nothing, so status and body together are the only proof that the server
// did the work.
TEST_F(DirectLifecycleSourceTest, OnlyAnEmpty204IsSuccess) {
    struct Case { const char* name; S::Answer answer; };
    // The rows break the rule in different ways: an empty body with status 200, the right status
    // with a body, and an empty body with status 201. A check for any 2xx status would let all
    // three through.
    const Case cases[] = {{"200 empty", S::ok(nullptr, 200)}, {"204 with a body", S::ok(Json{{"ok", true}}, 204)},
                          {"201 empty", S::ok(nullptr, 201)}};
    for (const Case& c : cases) {
        client->script(c.answer);
        const auto failure = failureOf(source.pin(QStringLiteral("c1")));
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), Kind::invalidResponse) << c.name;
        EXPECT_EQ(failure->message(), QStringLiteral("O servidor devolveu uma resposta inesperada.")) << c.name;
    }
}

// The status picks the kind, except for 409, where the server's code decides: CONVERSATION_REMOVED
// gives removed, CONVERSATION_ARCHIVED gives archived and another code, such as OTHER, falls back
// to conflict. Timeout and network keep separate kinds but share one text with the 5xx rows.
TEST_F(DirectLifecycleSourceTest, FailureTable) {
    struct Case { const char* name; network::ApiException failure; Kind kind; QString text; };
    const Case cases[] = {
        {"timeout", S::transport(ApiErrorKind::timeout), Kind::timeout, QStringLiteral("Não foi possível conectar ao servidor.")},
        {"network", S::transport(ApiErrorKind::network), Kind::network, QStringLiteral("Não foi possível conectar ao servidor.")},
        {"400", S::http(400), Kind::invalidInput, QStringLiteral("Os dados são inválidos.")},
        {"422", S::http(422), Kind::invalidInput, QStringLiteral("Os dados são inválidos.")},
        {"401", S::http(401), Kind::sessionExpired, QStringLiteral("A sessão expirou. Entre novamente.")},
        {"403", S::http(403), Kind::unauthorized, QStringLiteral("Não tem permissão para esta operação.")},
        {"404", S::http(404), Kind::notFound, QStringLiteral("A conversa não foi encontrada ou não está acessível.")},
        {"409 removed", S::http(409, QStringLiteral("CONVERSATION_REMOVED")), Kind::removed,
         QStringLiteral("A conversa foi removida da sua lista.")},
        {"409 archived", S::http(409, QStringLiteral("CONVERSATION_ARCHIVED")), Kind::archived,
         QStringLiteral("Desarquive a conversa antes de a fixar.")},
        {"409 other", S::http(409, QStringLiteral("OTHER")), Kind::conflict,
         QStringLiteral("A conversa foi alterada. Atualize e tente novamente.")},
        {"500", S::http(500), Kind::unavailable, QStringLiteral("Não foi possível conectar ao servidor.")},
        {"503", S::http(503, QStringLiteral("DOWN")), Kind::unavailable, QStringLiteral("Não foi possível conectar ao servidor.")},
    };
    for (const Case& c : cases) {
        client->script(S::failing(c.failure));
        const auto failure = failureOf(source.archive(QStringLiteral("c1")));
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), c.kind) << c.name;
        EXPECT_EQ(failure->message(), c.text) << c.name;
        // Status and code are compared with the scripted failure itself, so a mapping that keeps
        // the kind but loses these details is caught, for transport rows as well as HTTP ones.
        EXPECT_EQ(failure->statusCode(), c.failure.statusCode()) << c.name;
        EXPECT_EQ(failure->code(), c.failure.code()) << c.name;
    }
}

// A true blockedByMe has to become pausedByCurrentUser.
TEST_F(DirectLifecycleSourceTest, BlockStatusAnswers) {
    client->script(S::ok(Json{{"blockedByMe", true}}));
    EXPECT_EQ(waitForTask(source.getBlockStatus(QStringLiteral("u1"))).availability,
              DirectConnectionAvailability::pausedByCurrentUser);
    EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/users/u1/block-status"));
    // Three malformed answers: a string where a boolean belongs, an array instead of an object,
    // and null. The text yes must not be read as true.
    for (const Json& answer : {Json{{"blockedByMe", "yes"}}, Json::array(), Json(nullptr)}) {
        client->script(S::ok(answer));
        const auto failure = failureOf(source.getBlockStatus(QStringLiteral("u1")));
        ASSERT_TRUE(failure) << answer.dump();
        EXPECT_EQ(failure->kind(), Kind::invalidResponse);
        // The kind is the same as for a wrong status on pin, but the text differs: here the data
        // is invalid, there the response was unexpected.
        EXPECT_EQ(failure->message(), QStringLiteral("O servidor devolveu dados inválidos."));
    }
}

TEST(DirectLifecycleSourceIds, EveryIdStaysInsideItsPathSegment) {
    using Probe = ::trivalo::testing::HostileIdProbe;
    Probe probe;
    RemoteDirectConversationLifecycleDataSource source(probe.client());
    // Defines the one acceptable way to refuse an id locally: a DirectConversationException of
    // kind invalidInput.
    const auto refused = Probe::refusedAs<DirectConversationException>(
        [](const DirectConversationException& failure) { return failure.kind() == Kind::invalidInput; });
    using Call = std::function<QCoro::Task<void>(QString)>;
    // The path is a template that still holds %1 where the id goes, for example
    // /api/v1/conversations/%1/archive.
    struct Operation {
        const char* name;
        QByteArray method;
        QString path;
        Call call;
    };
    const QString conversation = QStringLiteral("/api/v1/conversations/%1/");
    const QString user = QStringLiteral("/api/v1/users/%1/");
    const Operation operations[] = {
        {"archive", "PUT", conversation + "archive", [&](QString id) { return source.archive(id); }},
        {"unarchive", "DELETE", conversation + "archive", [&](QString id) { return source.unarchive(id); }},
        {"mute", "PUT", conversation + "mute",
         [&](QString id) { return source.mute(id, DirectConversationMuteDuration::oneHour); }},
        {"unmute", "DELETE", conversation + "mute", [&](QString id) { return source.unmute(id); }},
        {"pin", "PUT", conversation + "pin", [&](QString id) { return source.pin(id); }},
        {"unpin", "DELETE", conversation + "pin", [&](QString id) { return source.unpin(id); }},
        {"remove", "DELETE", conversation + "list-entry", [&](QString id) { return source.removeFromList(id); }},
        {"clear", "DELETE", conversation + "history", [&](QString id) { return source.clearHistory(id); }},
        {"block", "PUT", user + "block", [&](QString id) { return source.blockUser(id); }},
        {"unblock", "DELETE", user + "block", [&](QString id) { return source.unblockUser(id); }},
    };
    // Each operation goes through the same probe, so a new operation that takes an id needs a row
    // in the table above.
    for (const Operation& operation : operations) {
        probe.check(operation.name, operation.method, operation.path, operation.call, refused);
    }
    // Checked outside the table because getBlockStatus returns a value, while Call is fixed to
    // tasks of void.
    probe.check("block status", "GET", user + "block-status", [&](QString id) { return source.getBlockStatus(id); },
                refused);
}

}  // namespace
}  // namespace trivalo::conversations
