/*
 * Exercises a data source for shared content and the repository above it against a scripted API
 * client. A test queues an answer, waits for the task and then looks at the request that went out
 * or the error that came back. The data source checks the conversation id and builds the path and
 * query; the repository adds a session, which must be active before a page can be fetched and
 * still be the same one when the answer arrives. Gates hold an answer back so that the session can
 * change while a read is in flight.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/shared_content_remote_source.h"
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

const QString conversationId = QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0");
const Json emptyPage = Json{{"items", Json::array()}, {"nextCursor", nullptr}, {"hasMore", false}};

class SharedContentTest : public ::testing::Test {
protected:
    // Declaration order matters: members are initialised from top to bottom, and each one here is
    // built from the one above it.
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    std::shared_ptr<RemoteSharedContentDataSource> source = std::make_shared<RemoteSharedContentDataSource>(client);
    RemoteSharedContentRepository repository{source};
};

TEST_F(SharedContentTest, RequestsAndLocalRefusals) {
    client->script(S::ok(emptyPage));
    // Upper-case hex digits are accepted and reach the path unchanged. The cursor of two spaces
    // counts as none, so the query has no "after" part.
    waitForTask(source->fetchSharedContent(QStringLiteral("A0a0a0a0a0a0a0a0a0a0a0aF"), SharedContentFilter::media,
                                           QStringLiteral("  ")));
    EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/conversations/A0a0a0a0a0a0a0a0a0a0a0aF/shared-content"));
    EXPECT_EQ(queryText(client->last()), QStringLiteral("limit=30&kind=media"));

    client->script(S::ok(emptyPage));
    // A cursor that is not blank is passed on exactly as given, outer spaces included, because
    // trimming could turn it into a different cursor.
    waitForTask(source->fetchSharedContent(conversationId, SharedContentFilter::all, QStringLiteral(" c1 ")));
    EXPECT_EQ(queryText(client->last()), QStringLiteral("limit=30&kind=all&after= c1 "));

    const auto sent = client->sent().size();
    // In order: 25 digits, 23 digits, a letter that is not hex, a slash in an id of the right
    // length, and a valid id followed by a newline. The last one catches a pattern whose end
    // anchor also matches before a final newline.
    for (const QString& id : {QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0a"), QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a"),
                              QStringLiteral("g0a0a0a0a0a0a0a0a0a0a0a0"), QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0/0"),
                              QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0\n")}) {
        EXPECT_THROW(waitForTask(source->fetchSharedContent(id, SharedContentFilter::all)), formatting::ArgumentError)
            << id.toStdString();
    }
    // An unchanged count shows that the id is checked before the client is called.
    EXPECT_EQ(client->sent().size(), sent);
}

TEST_F(SharedContentTest, UnreadableAnswersAreInvalidResponses) {
    // Both answers arrive as successes but lack a usable page: one is a list instead of an object,
    // the other has a number where the items belong.
    for (const Json& answer : {Json::array(), Json{{"items", 3}}}) {
        client->script(S::ok(answer));
        try {
            waitForTask(source->fetchSharedContent(conversationId, SharedContentFilter::document));
            ADD_FAILURE() << answer.dump();
        } catch (const network::ApiException& failure) {
            EXPECT_EQ(failure.kind(), ApiErrorKind::invalidResponse);
            EXPECT_EQ(failure.message(), QStringLiteral("O servidor devolveu dados inválidos."));
        }
    }
    client->script(S::failing(S::http(404)));
    EXPECT_THROW(waitForTask(source->fetchSharedContent(conversationId, SharedContentFilter::all)), network::ApiException);
}

TEST_F(SharedContentTest, PagesReachOnlyTheSessionThatAskedForThem) {
    // No session has been activated yet, so the fetch fails without using the client.
    EXPECT_THROW(waitForTask(repository.fetchPage(conversationId, SharedContentFilter::all)),
                 SharedContentSessionChangedException);
    EXPECT_TRUE(client->sent().empty());

    const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u1"), 1};
    repository.activateSession(ana);
    client->script(S::ok(emptyPage));
    EXPECT_FALSE(waitForTask(repository.fetchPage(conversationId, SharedContentFilter::all)).hasMore);

    // An equal identity activated again while the read is in flight is still another session.
    async::Completer<void> gate;
    S::Answer delayed = S::ok(emptyPage);
    delayed.gate = gate.future();
    client->script(delayed);
    auto task = repository.fetchPage(conversationId, SharedContentFilter::all);
    // This must happen before the gate opens; afterwards the read could finish within the session
    // that started it.
    repository.activateSession(ana);
    gate.complete();
    EXPECT_THROW(waitForTask(std::move(task)), SharedContentSessionChangedException);

    async::Completer<void> failingGate;
    S::Answer failed = S::failing(S::http(500));
    failed.gate = failingGate.future();
    client->script(failed);
    auto failing = repository.fetchPage(conversationId, SharedContentFilter::all);
    repository.clearSession();
    failingGate.complete();
    // The HTTP 500 is not what the caller sees: once the session is gone, a late failure is
    // reported as a session change, just like a late success.
    EXPECT_THROW(waitForTask(std::move(failing)), SharedContentSessionChangedException);
}

// Only an object id is ever sent, so every hostile id is refused.
TEST(SharedContentIds, EveryHostileIdIsRefusedUnsent) {
    using Probe = ::trivalo::testing::HostileIdProbe;
    Probe probe;
    RemoteSharedContentDataSource source(probe.client());
    probe.check("shared content", "GET", QStringLiteral("/api/v1/conversations/%1/shared-content"),
                [&](QString id) { return source.fetchSharedContent(id, SharedContentFilter::all); },
                Probe::refusedAs<formatting::ArgumentError>([](const auto&) { return true; }), true);
}

}  // namespace
}  // namespace trivalo::conversations
