/*
 * Checks how the conversations source turns scripted API answers into results, or into failures
 * made of a text and a retry flag. Tests queue answers on the client, call the source, wait for
 * the task, and compare both the outcome and the recorded requests with what is expected. The
 * fixture builds a new client and source for each test, so neither queued answers nor recorded
 * requests carry over. Answers are used up in the order they were queued, so one must be waiting
 * for each current request before the source sends it.
 */
#include "conversations_scripted_api_client.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::waitForTask;
using testing::queryText;
using testing::ScriptedApiClient;
using network::Json;
using network::ApiErrorKind;
namespace texts = conversations_texts;

// A list item the source accepts as it stands. ListAnswerShapes erases isMuted from a copy and
// expects the whole list to be refused, so removing a field here can break tests that only wanted
// a valid item.
Json directSummary(const std::string& id, const std::string& recipientId = "b0b0b0b0b0b0b0b0b0b0b0b0") {
    return Json{{"id", id},
                {"title", "Rui"},
                {"type", "direct"},
                {"members", Json::array({Json{{"id", recipientId}, {"name", "Rui"}}})},
                {"updatedAt", "2026-01-02T10:00:00.000Z"},
                {"isArchived", false},
                {"isPinned", false},
                {"isMuted", false},
                {"muteExpiresAt", nullptr}};
}

// Reuses the list item and replaces only the type, so a "group" preview still has the right id and
// recipient and can be refused for its type alone.
Json directConversation(const std::string& id, const std::string& recipientId, const std::string& type = "direct") {
    Json json = directSummary(id, recipientId);
    json["type"] = type;
    return json;
}

class ConversationsSourceTest : public ::testing::Test {
protected:
    // Declared before the source because members are initialised in declaration order and the
    // source is built from this pointer. Both share the one client, which is how a test sees what
    // the source sent.
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    RemoteConversationsDataSource source{client};

    // The text and retry flag of a failed call, or a test failure when it succeeded.
    template<class T>
    std::pair<QString, bool> failureOf(QCoro::Task<T> task) {
        // Only ConversationsException is turned into a pair. Any other exception type leaves this
        // helper and fails the test, so an untranslated error cannot pass for an expected one.
        try {
            waitForTask(std::move(task));
        } catch (const ConversationsException& failure) {
            return {failure.message(), failure.retryable()};
        }
        // ADD_FAILURE does not stop the function, so a value must still be returned; the empty
        // text with a false flag then reaches the caller's comparison as well.
        ADD_FAILURE() << "the call succeeded";
        return {};
    }
};

TEST_F(ConversationsSourceTest, ListQueryNamesTheScopeOnlyWhenAskedOrArchived) {
    struct Case { ConversationListScope scope; bool includeScope; QString query; bool hasQuery; };
    // The archived scope is named even with the flag off, while the active one needs the flag.
    // hasQuery is checked apart from the text because queryText gives an empty string both for
    // absent parameters and for an empty set of them.
    const Case cases[] = {
        {ConversationListScope::active, false, {}, false},
        {ConversationListScope::archived, false, QStringLiteral("scope=archived"), true},
        {ConversationListScope::active, true, QStringLiteral("scope=active"), true},
    };
    for (const Case& c : cases) {
        client->script(ScriptedApiClient::ok(Json::array()));
        waitForTask(source.listSummaries(c.scope, c.includeScope));
        EXPECT_EQ(client->last().method, "GET");
        EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/conversations"));
        EXPECT_EQ(client->last().queryParameters.has_value(), c.hasQuery);
        EXPECT_EQ(queryText(client->last()), c.query);
    }
}

TEST_F(ConversationsSourceTest, ListAnswerShapes) {
    struct Case { const char* name; Json answer; int count; };
    // The list may come bare or under "items", and an empty one is a valid answer in both forms.
    const Case accepted[] = {
        {"empty items", Json{{"items", Json::array()}}, 0},
        {"empty array", Json::array(), 0},
        {"items object", Json{{"items", Json::array({directSummary("a1"), directSummary("a2")})}}, 2},
    };
    for (const Case& c : accepted) {
        client->script(ScriptedApiClient::ok(c.answer));
        EXPECT_EQ(waitForTask(source.listSummaries()).size(), c.count) << c.name;
    }
    // One bad element refuses the whole list: the valid a1 ahead of it is not returned as a
    // partial result.
    Json malformed = directSummary("a3");
    malformed.erase("isMuted");
    const Case refused[] = {
        {"null items", Json{{"items", nullptr}}, 0},
        {"no items", Json{{"list", Json::array()}}, 0},
        {"text", Json("hello"), 0},
        {"number element", Json::array({1}), 0},
        {"one malformed element", Json::array({directSummary("a1"), malformed}), 0},
    };
    for (const Case& c : refused) {
        client->script(ScriptedApiClient::ok(c.answer));
        EXPECT_EQ(failureOf(source.listSummaries()), std::make_pair(texts::invalidListAnswer, false)) << c.name;
    }
}

TEST_F(ConversationsSourceTest, ListKeepsTheServerOrder) {
    // The ids arrive in descending order with equal update times, so sorting by id would put a1
    // first and fail the checks below.
    client->script(ScriptedApiClient::ok(Json::array({directSummary("z9"), directSummary("a1")})));
    const auto list = waitForTask(source.listSummaries());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id(), QStringLiteral("z9"));
    EXPECT_EQ(list[1].id(), QStringLiteral("a1"));
}

TEST_F(ConversationsSourceTest, SessionBoundReadFailuresAndTheirRetryFlag) {
    using S = ScriptedApiClient;
    struct Case { const char* name; network::ApiException failure; bool enteredRefresh; QString text; bool retryable; };
    // Timeouts, network failures, 408, 503 and a 500 coded INTERNAL_ERROR may be retried; the
    // other statuses here may not. The two 503 rows differ only in whether a token refresh was
    // entered, and that alone turns the flag from true to false. The 500 rows show that the error
    // code counts too, since DB_DOWN gives the same text but no retry.
    const Case cases[] = {
        {"timeout", S::transport(ApiErrorKind::timeout), false, texts::cannotConnect, true},
        {"network", S::transport(ApiErrorKind::network), false, texts::cannotConnect, true},
        {"503 after a refresh", S::http(503), true, texts::operationFailed, false},
        {"503", S::http(503), false, texts::operationFailed, true},
        {"408", S::http(408), false, texts::operationFailed, true},
        {"500 INTERNAL_ERROR", S::http(500, QStringLiteral("INTERNAL_ERROR")), false, texts::operationFailed, true},
        {"500 other code", S::http(500, QStringLiteral("DB_DOWN")), false, texts::operationFailed, false},
        {"404", S::http(404), false, texts::contactNotFound, false},
        {"401", S::http(401), false, texts::sessionExpired, false},
        {"403", S::http(403), false, texts::forbidden, false},
        {"409", S::http(409), false, texts::alreadyExists, false},
        {"422", S::http(422), false, texts::invalidData, false},
        {"429", S::http(429), false, texts::tooManyAttempts, false},
        {"400", S::http(400), false, texts::operationFailed, false},
    };
    for (const Case& c : cases) {
        client->script(S::failing(c.failure, c.enteredRefresh));
        // The predicate stays true so that the client hands out the scripted failure instead of
        // reporting the read as superseded.
        EXPECT_EQ(failureOf(source.listSummariesForInitialRecovery([] { return true; })),
                  std::make_pair(c.text, c.retryable))
            << c.name;
        // Confirms that the read went through sendWithDrain, the only call that reports a drain
        // and the refresh flag.
        EXPECT_TRUE(client->sent().back().withDrain) << c.name;
    }
}

// A caller that retries at once must never overlap what is still arriving for the first read.
TEST_F(ConversationsSourceTest, SessionBoundReadSettlesOnlyOnceDrained) {
    using S = ScriptedApiClient;
    struct Case { const char* name; S::Answer answer; bool fails; };
    const Case cases[] = {
        {"failure", S::failing(S::transport(ApiErrorKind::timeout)), true},
        {"success", S::ok(Json::array({directSummary("a1")})), false},
    };
    for (const Case& c : cases) {
        async::Completer<void> drained;
        S::Answer answer = c.answer;
        // The gate holds back the drain only; the client completes the response itself, success or
        // failure, before sendWithDrain returns. A task still unfinished after the turns below is
        // therefore waiting for the drain and not for its answer.
        answer.drainGate = drained.future();
        client->script(std::move(answer));
        auto task = source.listSummariesForInitialRecovery([] { return true; });
        ::trivalo::testing::pumpTurns();
        EXPECT_FALSE(task.isReady()) << c.name;
        drained.complete();
        // Both outcomes must be held back: a failure reported early would invite the overlapping
        // retry just as an early success would allow a second read.
        if (c.fails) {
            EXPECT_EQ(failureOf(std::move(task)), std::make_pair(texts::cannotConnect, true)) << c.name;
        } else {
            EXPECT_EQ(waitForTask(std::move(task)).size(), 1) << c.name;
        }
    }
}

TEST_F(ConversationsSourceTest, SupersededReadIsNeverRetryable) {
    // Nothing is queued because the client tests the predicate before it touches its script. The
    // text is the one a network failure gets in the table above, but here the flag is false.
    EXPECT_EQ(failureOf(source.listSummariesForInitialRecovery([] { return false; })),
              std::make_pair(texts::cannotConnect, false));
}

TEST_F(ConversationsSourceTest, PlainReadFailuresAreNeverRetryable) {
    // The same timeout is retryable through the session-bound read; the plain read gives the same
    // text with the flag off.
    client->script(ScriptedApiClient::failing(ScriptedApiClient::transport(ApiErrorKind::timeout)));
    EXPECT_EQ(failureOf(source.listSummaries()), std::make_pair(texts::cannotConnect, false));
}

TEST_F(ConversationsSourceTest, LookupRefusedByValidationFiltersTheWholeScope) {
    const QString wanted = QStringLiteral("a2");
    // The first answer refuses the filtered lookup with VALIDATION_ERROR, and the second serves
    // the unfiltered read that follows. The source then picks by id itself: from a1 and a2 it
    // returns a2.
    client->script(ScriptedApiClient::failing(ScriptedApiClient::http(422, QStringLiteral("VALIDATION_ERROR"))));
    client->script(ScriptedApiClient::ok(Json{{"items", Json::array({directSummary("a1"), directSummary("a2")})}}));
    const auto found = waitForTask(source.findForScope(wanted, ConversationListScope::archived));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id(), wanted);
    ASSERT_EQ(client->sent().size(), 2u);
    EXPECT_EQ(queryText(client->sent()[0].request), QStringLiteral("scope=archived&conversationId=a2"));
    // The second query drops the id but keeps the scope, so an archived lookup still searches
    // archived conversations only.
    EXPECT_EQ(queryText(client->sent()[1].request), QStringLiteral("scope=archived"));

    client->script(ScriptedApiClient::failing(ScriptedApiClient::http(422, QStringLiteral("VALIDATION_ERROR"))));
    client->script(ScriptedApiClient::ok(Json::array({directSummary("a1")})));
    // An id missing from the whole scope gives an empty optional, not a failure.
    EXPECT_FALSE(waitForTask(source.findForScope(wanted, ConversationListScope::active)).has_value());

    // Another 422 is a plain failure.
    client->script(ScriptedApiClient::failing(ScriptedApiClient::http(422, QStringLiteral("OTHER"))));
    // The status is again 422, but the code differs, so there is no second read. None is queued
    // either: the client throws when its script runs out.
    EXPECT_EQ(failureOf(source.findForScope(wanted, ConversationListScope::active)),
              std::make_pair(texts::invalidData, false));
}

TEST_F(ConversationsSourceTest, CreateDirectRefusesABlankRecipientWithoutSending) {
    // Spaces and a tab count as blank. The refusal is made locally, so no answer is queued and
    // nothing may be recorded as sent.
    EXPECT_EQ(failureOf(source.createDirect(QStringLiteral("  \t"))), std::make_pair(texts::selectValidContact, false));
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(ConversationsSourceTest, CreateDirectSendsTheRecipientUntrimmedAndTakesTheMatchingPreview) {
    // The outer spaces are deliberate test data: the blank check must not change the value. The
    // same untrimmed text has to appear in the request body and match the member id in the
    // preview.
    const std::string recipient = " b0b0b0b0b0b0b0b0b0b0b0b0 ";
    client->script(ScriptedApiClient::ok(Json{{"id", "c1"}, {"preview", directConversation("c1", recipient)}}, 201));
    const Conversation created = waitForTask(source.createDirect(QString::fromStdString(recipient)));
    EXPECT_EQ(created.id, QStringLiteral("c1"));
    EXPECT_EQ(client->last().method, "POST");
    EXPECT_EQ(client->last().path, QStringLiteral("/api/v1/conversations/direct"));
    EXPECT_EQ(*client->last().body, (Json{{"recipientId", recipient}}));
    // A matching preview settles the call, so the list is not read afterwards.
    EXPECT_EQ(client->sent().size(), 1u);
}

TEST_F(ConversationsSourceTest, CreateDirectRefusesAPreviewThatDoesNotMatch) {
    const std::string recipient = "b0b0b0b0b0b0b0b0b0b0b0b0";
    struct Case { const char* name; Json answer; };
    // The first three rows each break one condition: the type, the recipient among the members, or
    // the id shared by answer and preview. A null preview counts as a bad one, unlike an answer
    // without the key, which is resolved through the list.
    const Case cases[] = {
        {"group preview", Json{{"id", "c1"}, {"preview", directConversation("c1", recipient, "group")}}},
        {"recipient missing", Json{{"id", "c1"}, {"preview", directConversation("c1", "c0c0c0c0c0c0c0c0c0c0c0c0")}}},
        {"other id", Json{{"id", "c2"}, {"preview", directConversation("c1", recipient)}}},
        {"null preview", Json{{"id", "c1"}, {"preview", nullptr}}},
        {"malformed preview", Json{{"id", "c1"}, {"preview", Json{{"id", "c1"}}}}},
    };
    for (const Case& c : cases) {
        client->script(ScriptedApiClient::ok(c.answer));
        // The client keeps its record across the loop, so each case compares with the count taken
        // just before its own call.
        const auto before = client->sent().size();
        EXPECT_EQ(failureOf(source.createDirect(QString::fromStdString(recipient))),
                  std::make_pair(texts::invalidConversationAnswer, false))
            << c.name;
        EXPECT_EQ(client->sent().size(), before + 1) << c.name << ": no list may be read";
    }
}

TEST_F(ConversationsSourceTest, CreateDirectWithoutPreviewResolvesThroughTheActiveList) {
    // Without a preview the answer only supplies an id, here under "_id", and the conversation is
    // looked up in the list read next.
    client->script(ScriptedApiClient::ok(Json{{"_id", "a2"}}));
    client->script(ScriptedApiClient::ok(Json::array({directSummary("a1"), directSummary("a2")})));
    EXPECT_EQ(waitForTask(source.createDirect(QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0"))).id, QStringLiteral("a2"));
    EXPECT_FALSE(client->last().queryParameters.has_value());

    // A null "id" falls through to "_id", giving a9. The list holds only a1, so the call ends as
    // created but not found.
    client->script(ScriptedApiClient::ok(Json{{"id", nullptr}, {"_id", "a9"}}));
    client->script(ScriptedApiClient::ok(Json::array({directSummary("a1")})));
    EXPECT_EQ(failureOf(source.createDirect(QStringLiteral("b0"))), std::make_pair(texts::createdNotFound, false));

    struct Case { const char* name; Json answer; };
    // An empty or numeric id is refused and not converted. Only the creation answer is queued, so
    // these cases must fail before a list is read.
    const Case unusable[] = {{"no id", Json::object()}, {"empty id", Json{{"id", ""}}}, {"array", Json::array()},
                             {"numeric id", Json{{"id", 5}}}};
    for (const Case& c : unusable) {
        client->script(ScriptedApiClient::ok(c.answer));
        EXPECT_EQ(failureOf(source.createDirect(QStringLiteral("b0"))), std::make_pair(texts::invalidListAnswer, false))
            << c.name;
    }
}

TEST_F(ConversationsSourceTest, CreateDirectFailuresAreNotRetryable) {
    // A timeout, retryable for the session-bound read, is not retryable for a creation.
    client->script(ScriptedApiClient::failing(ScriptedApiClient::transport(ApiErrorKind::timeout)));
    EXPECT_EQ(failureOf(source.createDirect(QStringLiteral("b0"))), std::make_pair(texts::cannotConnect, false));
    client->script(ScriptedApiClient::failing(ScriptedApiClient::http(404)));
    EXPECT_EQ(failureOf(source.createDirect(QStringLiteral("b0"))), std::make_pair(texts::contactNotFound, false));
}

}  // namespace
}  // namespace trivalo::conversations
