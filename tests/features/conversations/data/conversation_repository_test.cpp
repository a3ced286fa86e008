/*
 * Pins down what ConversationRepository sends and what it makes of the answers, with the API
 * client (Mode::api) and without it (Mode::local). The fixture wires both kinds over one fake HTTP
 * client that answers with a status and body chosen by the test. A test sets the answer, builds a
 * repository, starts an operation, pumps the fake clock and then looks at the recorded requests or
 * at the ending of the task as text. All repositories of a test share one session life, so ending
 * it affects every one of them.
 */
#include "features/conversations/data/conversation_repository.h"

#include "core/async/async_errors.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <functional>
#include <string>

namespace trivalo::conversations {
namespace {

using auth::testing::launch;
using network::Json;
using trivalo::testing::FakeHttpClient;
using Query = QList<QPair<QString, QString>>;

const QUrl baseUrl(QStringLiteral("https://api.test/"));
// The slash here and the question mark in the message id would change the URL if they were put in
// raw; encoded they become c%2F1 and m%3F1.
const QString conversationId = QStringLiteral("c/1");
const QString messageId = QStringLiteral("m?1");
const QString clientId = QStringLiteral("k-1");
const QString cardUserId = QStringLiteral("e0e0e0e0e0e0e0e0e0e0e0e0");

// For operations that ask whether their conversation is still current: this one says yes each
// time.
network::IsCurrent always() {
    return [] { return true; };
}

Json pollJson(bool withChoice) {
    Json poll = Json::parse(R"({"question":"Onde?","options":[{"id":"o1","label":"Praia","votes":1},
        {"id":"o2","label":"Serra","votes":0}],"totalVotes":1,"revision":3})");
    // The key present with null means that the user has not chosen, while a missing key means that
    // the answer does not say. The repository accepts the first and refuses the second when it
    // reads a poll.
    if (withChoice) poll["myOptionId"] = nullptr;
    return poll;
}

Json messageJson(const Json& patch = Json::object()) {
    Json message = Json::parse(R"({"id":"65f000000000000000000001","clientId":"k-1","conversationId":"c/1",
        "senderId":"ana","content":"Onde?","createdAt":"2024-05-01T10:00:00.000Z","deliveredTo":[],
        "readBy":[],"reactions":[],"attachments":[]})");
    // The patch works on top-level keys only: a key already there is replaced as a whole, a new
    // one is added. The default empty patch leaves the valid message as it is.
    for (const auto& [key, value] : patch.items()) message[key] = value;
    return message;
}

Json pollMessage(const Json& patch = Json::object()) {
    // The poll inside a message carries no personal choice, which is enough for confirming a
    // creation. The patch is applied after the poll is in place, so a case can spoil one field,
    // such as the client id, and keep the rest valid.
    Json message = messageJson(Json{{"poll", pollJson(false)}});
    for (const auto& [key, value] : patch.items()) message[key] = value;
    return message;
}

Json cardMessage(const QString& userId) {
    return messageJson(Json{{"content", "Contato: Eva"},
                            {"contactCard", {{"userId", userId.toStdString()}, {"name", "Eva"}}}});
}

const Json summary = Json::parse(R"({"id":"c2","title":"Rui","updatedAt":"2024-05-01T10:00:00.000Z",
    "members":[{"id":"u1","name":"Rui"}],"unreadCount":0,"isArchived":false,"isPinned":false,"isMuted":false,
    "muteExpiresAt":null})");

// "<kind>: <message>" of how a task ended, "ok" when it succeeded.
template<class T>
std::string endingOf(const auth::testing::Outcome<T>& outcome) {
    // The order matters: an unfinished task has no error yet, so testing the error first would
    // report it as "ok".
    if (!outcome.done) return "pending";
    if (!outcome.error) return "ok";
    try {
        // Rethrowing is how the stored exception gets its type back, so that the handlers below
        // can tell the kinds apart.
        std::rethrow_exception(outcome.error);
    } catch (const formatting::FormatException& e) {
        return "format: " + e.message().toStdString();
    } catch (const formatting::JsonTypeError&) {
        return "type";
    } catch (const async::StateError& e) {
        return "state: " + e.message().toStdString();
    } catch (const network::ApiException& e) {
        // The error code is preferred and the HTTP status is the fallback: code X with message
        // "no" gives "api X: no", while a 503 without a code would start with "api 503: ". With
        // neither, the number is 0.
        return "api " + e.code().value_or(QString::number(e.statusCode().value_or(0))).toStdString() + ": "
            + e.message().toStdString();
    } catch (const MessagesException& e) {
        return "messages: " + e.message().toStdString();
    } catch (const ConversationsException& e) {
        // The retryable flag is made part of the text, so a case table comparing plain strings
        // checks it too.
        return std::string(e.retryable() ? "conversations (retryable): " : "conversations: ")
            + e.message().toStdString();
    } catch (const network::SecondaryHttpException& e) {
        return "transport " + std::to_string(e.statusCode().value_or(0));
    } catch (const Exception& e) {
        // Handlers are tried from top to bottom, so the general one stays last and labels only
        // what none of the others took.
        return "other: " + e.message().toStdString();
    }
}

enum class Mode { api, local };

class ConversationRepositoryTest : public ::testing::Test {
public:  // the case tables call run() from lambdas
    void SetUp() override {
        // Status and body are read when a request arrives, not when SetUp runs, so answer() can
        // change them at any point before the request.
        http->responder = [this](const network::HttpRequest&) {
            return std::optional(FakeHttpClient::reply(answerStatus, QByteArray::fromStdString(answerBody.dump())));
        };
    }

    // Both clients use the same `http`, so requests are counted in one place whatever the mode. In
    // local mode `api` stays null, and that null is what selects the configuration.
    ConversationRepository repository(Mode mode) {
        auto secondary = network::SecondaryHttpClient::create(http, clock, tokens, nullptr, baseUrl);
        std::shared_ptr<network::ApiClient> api;
        if (mode == Mode::api) api = std::make_shared<network::HttpApiClient>(http, baseUrl, clock, tokens);
        return ConversationRepository(std::move(secondary), std::move(api), life.guard());
    }

    // The answer stays in force for every later request until the next call; it is not used up by
    // the first one.
    void answer(int status, Json body) {
        answerStatus = status;
        answerBody = std::move(body);
    }

    template<class T>
    std::string run(QCoro::Task<T> task) {
        // The outcome is read only after the pump, which gives the task its chance to finish; one
        // that needs more comes out as "pending".
        auto outcome = launch(std::move(task));
        clock.pump();
        return endingOf(*outcome);
    }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::TokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("token"), std::nullopt);
    // Each repository takes a guard from this one life, so life.end() also reaches repositories
    // built earlier in the test.
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    int answerStatus = 200;
    Json answerBody = Json::object();
};

// Ids are percent-encoded into paths in both configurations, pages always ask for 30, and each
// operation goes where it should with the body it should.
TEST_F(ConversationRepositoryTest, Requests) {
    struct Case {
        const char* name;
        Mode mode;
        std::function<void(ConversationRepository&)> call;
        QByteArray method;
        QString path;
        Query query;
        Json body;  // null: no body
    };
    // The calls pass " Praia ", "Serra " and "  Onde? ", so this body also demands that question
    // and labels are trimmed before they are sent.
    const Json pollBody = Json::parse(R"({"conversationId":"c/1","clientId":"k-1",
        "poll":{"question":"Onde?","options":["Praia","Serra"]}})");
    // A shared contact goes out with empty content and nothing but the user id; name and text are
    // left to the answer.
    const Json cardBody = Json::parse(R"({"conversationId":"c/1","clientId":"k-1","content":"",
        "contactCard":{"userId":"e0e0e0e0e0e0e0e0e0e0e0e0"}})");
    // The local send below expects the attachment and the reply in its body, but no trace of the
    // forward reference m9.
    const OutgoingMessageParts parts{{QStringLiteral("att-1")},
                                     MessageReply::fromJson(Json::parse(R"({"messageId":"m0","senderId":"u1",
                                         "senderName":"Rui","previewText":"oi"})")),
                                     MessageForwardReference{QStringLiteral("m9")}};
    // The returned task is dropped, since only the request matters here. A QCoro task starts
    // running when it is called, so it does not have to be awaited to send something.
    const auto createPoll = [](ConversationRepository& r) {
        r.createPoll(clientId, conversationId, always(), {QStringLiteral(" Praia "), QStringLiteral("Serra ")},
                     QStringLiteral("  Onde? "));
    };
    const QString pollPath = QStringLiteral("/api/v1/messages/m%3F1/poll");
    const QString pagePath = QStringLiteral("/api/v1/conversations/c%2F1/messages");
    // Where the body column is nullptr the request must have no body at all, which includes the
    // PATCH that deletes. The empty search still sends its parameter, as "q" with an empty value.
    const Case cases[] = {
        {"list", Mode::api, [](auto& r) { r.list(); }, "GET", "/api/v1/conversations", {}, nullptr},
        {"archived scope", Mode::api, [](auto& r) { r.listSummariesForScope(ConversationListScope::archived); },
         "GET", "/api/v1/conversations", {{"scope", "archived"}}, nullptr},
        {"page", Mode::api, [](auto& r) { r.messagesPage(conversationId); }, "GET", pagePath, {{"limit", "30"}}, nullptr},
        {"older page", Mode::api, [](auto& r) { r.messagesPage(conversationId, QStringLiteral("m5")); }, "GET",
         pagePath, {{"limit", "30"}, {"before", "m5"}}, nullptr},
        {"delete", Mode::api, [](auto& r) { r.deleteMessage(always(), messageId); }, "PATCH",
         "/api/v1/messages/m%3F1/delete", {}, nullptr},
        {"empty search", Mode::api, [](auto& r) { r.search(QString()); }, "GET", "/api/v1/users", {{"q", ""}}, nullptr},
        {"read poll", Mode::api, [](auto& r) { r.readPoll(messageId); }, "GET", pollPath, {}, nullptr},
        {"vote", Mode::api, [](auto& r) { r.votePoll(always(), messageId, QStringLiteral("o2")); }, "PUT",
         pollPath + "/vote", {}, Json{{"optionId", "o2"}}},
        {"create poll", Mode::api, createPoll, "POST", "/api/v1/messages", {}, pollBody},
        {"share contact", Mode::api, [](auto& r) { r.shareContact(clientId, conversationId, always(), cardUserId); },
         "POST", "/api/v1/messages", {}, cardBody},
        {"local list", Mode::local, [](auto& r) { r.listSummaries(); }, "GET", "/api/v1/conversations", {}, nullptr},
        {"local scope", Mode::local, [](auto& r) { r.findForScope(conversationId, ConversationListScope::active); },
         "GET", "/api/v1/conversations", {{"scope", "active"}}, nullptr},
        {"local page", Mode::local, [](auto& r) { r.messagesPage(conversationId, QStringLiteral("m5")); }, "GET",
         pagePath, {{"limit", "30"}, {"before", "m5"}}, nullptr},
        {"local send", Mode::local, [&parts](auto& r) { r.sendText(clientId, QStringLiteral(" oi "), conversationId, parts); },
         "POST", "/api/v1/messages", {},
         Json::parse(R"({"conversationId":"c/1","clientId":"k-1","content":"oi","replyTo":{"messageId":"m0",
             "senderId":"u1","senderName":"Rui","previewText":"oi"},"attachments":["att-1"]})")},
        {"local direct", Mode::local, [](auto& r) { r.createDirect(QStringLiteral("u1")); }, "POST",
         "/api/v1/conversations/direct", {}, Json{{"recipientId", "u1"}}},
        {"local search", Mode::local, [](auto& r) { r.search(QStringLiteral("a&b")); }, "GET", "/api/v1/users",
         {{"q", "a&b"}}, nullptr},
        {"local read poll", Mode::local, [](auto& r) { r.readPoll(messageId); }, "GET", pollPath, {}, nullptr},
        {"local vote", Mode::local, [](auto& r) { r.votePoll(always(), messageId, QStringLiteral("o1")); }, "PUT",
         pollPath + "/vote", {}, Json{{"optionId", "o1"}}},
        {"local create poll", Mode::local, createPoll, "POST", "/api/v1/messages", {}, pollBody},
    };
    for (const Case& c : cases) {
        // Clearing first makes the count below belong to this case alone and puts its request at
        // index 0.
        http->exchanges().clear();
        // The repository has to stay alive past the pump, because the call may still be using it
        // then.
        ConversationRepository subject = repository(c.mode);
        c.call(subject);
        clock.pump();
        // This one is an ASSERT because the next line takes the request at index 0, which must
        // exist.
        ASSERT_EQ(http->count(), 1u) << c.name;
        const network::HttpRequest& sent = http->at(0).request;
        EXPECT_EQ(sent.method, c.method) << c.name;
        // The path is compared in encoded form; decoded, c%2F1 and c/1 would look the same and a
        // missing encoding would go unnoticed.
        EXPECT_EQ(sent.url.path(QUrl::FullyEncoded), c.path) << c.name;
        // The query is split into pairs before decoding, so "a&b" has to arrive as one value. Sent
        // raw, it would split into q=a and a second item b.
        EXPECT_EQ(QUrlQuery(sent.url).queryItems(QUrl::FullyDecoded), c.query) << c.name;
        // An empty body becomes a null Json without being parsed, since an empty string is not
        // valid JSON. Parsing the rest keeps spacing from mattering.
        const Json body = sent.body.isEmpty() ? Json() : Json::parse(sent.body.toStdString());
        EXPECT_EQ(body, c.body) << c.name;
    }
}

// What comes back is checked before anyone may show it: a poll must state the user's own choice,
// a confirmation must be the message that was sent.
TEST_F(ConversationRepositoryTest, PollAndContactAnswers) {
    const auto readPoll = [](ConversationRepository& r) { return r.readPoll(messageId); };
    const auto vote = [](ConversationRepository& r) { return r.votePoll(always(), messageId, QStringLiteral("o1")); };
    const auto createPoll = [](ConversationRepository& r) {
        return r.createPoll(clientId, conversationId, always(), {QStringLiteral("a"), QStringLiteral("b")},
                            QStringLiteral("Onde?"));
    };
    const auto share = [](ConversationRepository& r) {
        return r.shareContact(clientId, conversationId, always(), cardUserId);
    };
    struct Case {
        const char* name;
        Mode mode;
        std::function<std::string(ConversationRepositoryTest&, ConversationRepository&)> call;
        Json answer;
        std::string ending;
    };
    // The operations know only the repository, while run() belongs to the fixture. This wrapper
    // joins them, and keeps its own copy of the operation so that it can live on in the table.
    const auto via = [](auto op) {
        return [op](ConversationRepositoryTest& t, ConversationRepository& r) { return t.run(op(r)); };
    };
    // Most of the refused answers differ from an accepted one in a single respect. Reading and
    // voting need the personal choice to be stated; creating a poll does not, but its answer must
    // match in client id and conversation and must contain a poll.
    const Case cases[] = {
        {"poll without a choice", Mode::api, via(readPoll), pollJson(false), "format: Missing personal poll choice."},
        {"poll with a null choice", Mode::api, via(readPoll), pollJson(true), "ok"},
        {"local poll without a choice", Mode::local, via(readPoll), pollJson(false),
         "format: Missing personal poll choice."},
        {"vote answer without a choice", Mode::api, via(vote), pollJson(false), "format: Missing personal poll choice."},
        {"vote answer with a choice", Mode::local, via(vote), pollJson(true), "ok"},
        {"poll message", Mode::api, via(createPoll), pollMessage(), "ok"},
        {"poll answer not an object", Mode::api, via(createPoll), Json::array(), "format: Invalid poll message."},
        {"poll of another client id", Mode::api, via(createPoll), pollMessage(Json{{"clientId", "k-2"}}),
         "format: Invalid poll confirmation."},
        {"poll of another conversation", Mode::local, via(createPoll), pollMessage(Json{{"conversationId", "c2"}}),
         "format: Invalid poll confirmation."},
        {"poll answered by a text", Mode::api, via(createPoll), messageJson(), "format: Invalid poll confirmation."},
        {"card", Mode::api, via(share), cardMessage(cardUserId), "ok"},
        {"card answer not an object", Mode::api, via(share), Json("ok"), "state: Contact confirmation unavailable."},
        {"card of another user", Mode::api, via(share), cardMessage(QStringLiteral("f0f0f0f0f0f0f0f0f0f0f0f0")),
         "format: Invalid contact confirmation."},
        {"card answered by a text", Mode::api, via(share), messageJson(), "format: Invalid contact confirmation."},
        {"card in the local configuration", Mode::local, via(share), cardMessage(cardUserId),
         "state: Contact sharing requires an active connection."},
    };
    for (const Case& c : cases) {
        // The answer has to be set before the call, because the responder takes it at the moment
        // of the request.
        answer(200, c.answer);
        ConversationRepository subject = repository(c.mode);
        EXPECT_EQ(c.call(*this, subject), c.ending) << c.name;
    }
}

// A conversation that is no longer the active one sends nothing.
TEST_F(ConversationRepositoryTest, InactiveConversationSendsNothing) {
    const network::IsCurrent inactive = [] { return false; };
    ConversationRepository subject = repository(Mode::api);
    const std::string refused = "state: Inactive conversation.";
    EXPECT_EQ(run(subject.votePoll(inactive, messageId, QStringLiteral("o1"))), refused);
    // Even with an empty option list the ending is the inactive conversation.
    EXPECT_EQ(run(subject.createPoll(clientId, conversationId, inactive, {}, QStringLiteral("?"))), refused);
    EXPECT_EQ(run(subject.shareContact(clientId, conversationId, inactive, cardUserId)), refused);
    // The count covers all three attempts together, so a request from any one of them would show.
    EXPECT_EQ(http->count(), 0u);
}

// The card may reach the server while the conversation that shared it is left: the transport's
// own checks have passed by then, and only the repository's check after the answer can refuse it.
TEST_F(ConversationRepositoryTest, ContactCardAnsweredAfterTheConversationWasLeft) {
    answer(200, cardMessage(cardUserId));
    ConversationRepository subject = repository(Mode::api);
    int asked = 0;
    // The first run only counts: the predicate is true each time, and `asked` ends as the number
    // of times it was consulted on a successful share.
    ASSERT_EQ(run(subject.shareContact(clientId, conversationId, [&asked] { return ++asked > 0; }, cardUserId)), "ok");
    // Measuring this keeps the test free of a fixed number. If the predicate was asked 3 times, 2
    // of them were on the way.
    const int checksOnTheWay = asked - 1;  // the last one is the repository's own
    int left = 0;
    // True for the checks on the way and false from then on: with 2 on the way the replies are
    // true, true, false, so the conversation is left exactly at the last check.
    const network::IsCurrent leftAfterTheAnswer = [&left, checksOnTheWay] { return ++left <= checksOnTheWay; };
    EXPECT_EQ(run(subject.shareContact(clientId, conversationId, leftAfterTheAnswer, cardUserId)),
              "state: Contact confirmation unavailable.");
    // Both shares were really sent, the second one too, so its refusal came after the request and
    // did not prevent it.
    EXPECT_EQ(http->count(), 2u);
}

// With the API services the REST sources' own errors reach the caller as they are; the local
// sources pass their client's failures on and read their answers strictly.
TEST_F(ConversationRepositoryTest, Failures) {
    struct Case {
        const char* name;
        Mode mode;
        std::function<std::string(ConversationRepositoryTest&, ConversationRepository&)> call;
        int status;
        Json answer;
        std::string ending;
        // One request is the normal case; the entries that must be refused before anything is sent
        // set 0.
        std::size_t sends = 1;
    };
    const auto list = [](ConversationRepositoryTest& t, ConversationRepository& r) { return t.run(r.list()); };
    const auto recovery = [](ConversationRepositoryTest& t, ConversationRepository& r) {
        return t.run(r.listForInitialRecovery(always()));
    };
    const auto page = [](ConversationRepositoryTest& t, ConversationRepository& r) {
        return t.run(r.messagesPage(conversationId));
    };
    const auto readPoll = [](ConversationRepositoryTest& t, ConversationRepository& r) {
        return t.run(r.readPoll(messageId));
    };
    const auto edit = [](ConversationRepositoryTest& t, ConversationRepository& r) {
        return t.run(r.editText(QStringLiteral("x"), messageId));
    };
    const auto react = [](ConversationRepositoryTest& t, ConversationRepository& r) {
        return t.run(r.addReaction(QStringLiteral("👍"), messageId));
    };
    const auto search = [](ConversationRepositoryTest& t, ConversationRepository& r) {
        return t.run(r.search(QStringLiteral("a")));
    };
    // A poll read passes this code and text on as "api X: no", while the 404 for a page is
    // replaced by the repository's own wording.
    const Json errorBody = Json{{"error", {{"code", "X"}, {"message", "no"}}}};
    // The same 503 ends differently by mode: a retryable conversations error with the API client,
    // the bare transport error without it. Lists and pages also differ in strictness: the local
    // list drops "x" and 1 and keeps the summary, but one bad timestamp fails the whole local
    // page.
    const Case cases[] = {
        {"list refused", Mode::api, list, 403, Json::object(), "conversations: Não tem permissão para esta operação."},
        {"first list unavailable", Mode::api, recovery, 503, Json::object(),
         "conversations (retryable): Não foi possível concluir a operação."},
        {"page of an unknown conversation", Mode::api, page, 404, errorBody, "messages: Conversa não encontrada."},
        {"poll unavailable", Mode::api, readPoll, 500, errorBody, "api X: no"},
        {"local list unavailable", Mode::local, recovery, 503, Json::object(), "transport 503"},
        {"local list as an object", Mode::local, list, 200, Json{{"items", Json::array({summary})}},
         "conversations: Resposta de conversas inválida."},
        {"local list skips non-objects", Mode::local, list, 200, Json::array({"x", 1, summary}), "ok"},
        {"local page with a bad message", Mode::local, page, 200,
         Json{{"items", Json::array({messageJson(), messageJson(Json{{"createdAt", "ontem"}})})}},
         "format: Invalid message timestamp."},
        {"local edit", Mode::local, edit, 200, messageJson(), "messages: Edição remota não está disponível.", 0},
        {"local reaction", Mode::local, react, 200, messageJson(), "messages: Reações remotas não estão disponíveis.", 0},
        {"search answered by an object", Mode::api, search, 200, Json::object(), "type"},
        {"search with a bad contact", Mode::api, search, 200, Json::array({Json{{"id", "u1"}}}), "format: Invalid name."},
    };
    for (const Case& c : cases) {
        // The number of sends is compared for each case, so requests of the case before must not
        // be left in the record.
        http->exchanges().clear();
        answer(c.status, c.answer);
        ConversationRepository subject = repository(c.mode);
        EXPECT_EQ(c.call(*this, subject), c.ending) << c.name;
        EXPECT_EQ(http->count(), c.sends) << c.name;
    }
}

// The local source takes the answer's preview only when it is the direct conversation with the
// recipient under the answer's id; any other preview leaves the answer itself as the conversation
// instead of failing the creation.
TEST_F(ConversationRepositoryTest, LocalDirectCreationPrefersAUsablePreview) {
    // The two titles tell which object was used: "Resposta" is the answer itself, "Prévia" its
    // preview. This local value hides the fixture member of the same name, which the responder
    // goes on reading and which answer() sets below.
    const Json answerBody = Json::parse(R"({"id":"c9","title":"Resposta","type":"direct",
        "members":[{"id":"u1","name":"Rui"}],"updatedAt":"2024-05-01T10:00:00.000Z"})");
    const auto withPreview = [&answerBody](const Json& patch) {
        Json preview = answerBody;
        preview["title"] = "Prévia";
        // The preview begins as a full copy of the answer, and the patch comes last, so each case
        // spoils one property and leaves the others usable.
        for (const auto& [key, value] : patch.items()) preview[key] = value;
        Json body = answerBody;
        body["preview"] = preview;
        return body;
    };
    struct Case {
        const char* name;
        Json answer;
        std::string ending;
    };
    // The null and the string preview are built by lambdas called on the spot, since withPreview()
    // can only produce an object. Only the last case fails: a bad preview is passed over, but an
    // answer that is no object leaves nothing to fall back on.
    const Case cases[] = {
        {"no preview", answerBody, "Resposta"},
        {"the recipient's direct conversation", withPreview(Json::object()), "Prévia"},
        {"a null preview", [&] { Json body = answerBody; body["preview"] = nullptr; return body; }(), "Resposta"},
        {"a preview that is not an object", [&] { Json body = answerBody; body["preview"] = "c9"; return body; }(), "Resposta"},
        {"a group preview", withPreview(Json{{"type", "group"}}), "Resposta"},
        {"a preview under another id", withPreview(Json{{"id", "c8"}}), "Resposta"},
        {"a preview without the recipient", withPreview(Json{{"members", Json::array({Json{{"id", "u2"}, {"name", "Eva"}}})}}), "Resposta"},
        {"an unreadable preview", withPreview(Json{{"updatedAt", "ontem"}}), "Resposta"},
        {"an answer that is not an object", Json::array(), "type"},
    };
    for (const Case& c : cases) {
        answer(201, c.answer);
        ConversationRepository subject = repository(Mode::local);
        // Launched by hand and not through run(), which would return only the ending; the title of
        // the created conversation is needed as well.
        auto created = launch(subject.createDirect(QStringLiteral("u1")));
        clock.pump();
        const std::string ending = endingOf(*created);
        // The value is read only when the ending is "ok"; otherwise the failure text is compared,
        // so one column serves both kinds of case.
        EXPECT_EQ(ending == "ok" ? created->value->title.toStdString() : ending, c.ending) << c.name;
    }
}

// Once the session is over nothing is sent, and an answer that arrives afterwards is not handed on,
// even through the secondary client, which knows no session.
TEST_F(ConversationRepositoryTest, NothingOutlivesTheSession) {
    // With no responder the requests stay open, which lets the test decide when their answers
    // arrive.
    http->responder = nullptr;
    ConversationRepository subject = repository(Mode::local);
    // The search is started before the vote, and the record keeps that order: index 0 is the
    // search, index 1 the vote.
    auto found = launch(subject.search(QStringLiteral("eva")));
    auto voted = launch(subject.votePoll(always(), messageId, QStringLiteral("o1")));
    clock.pump();
    // Both requests must already be out when the session ends; otherwise this would test refused
    // sending and not late answers.
    ASSERT_EQ(http->count(), 2u);
    life.end();
    // Both late answers are valid ones that would succeed in a live session, so only the ended
    // session can explain the failures.
    http->at(0).call->complete(FakeHttpClient::reply(200, R"([{"id":"u1","name":"Eva"}])"));
    http->at(1).call->complete(FakeHttpClient::reply(200, QByteArray::fromStdString(pollJson(true).dump())));
    clock.pump();
    // The code tells the caller what was cut off: a search counts as a read, a vote as a mutation.
    EXPECT_EQ(endingOf(*found), "api READ_SUPERSEDED: The session is no longer current.");
    EXPECT_EQ(endingOf(*voted), "api MUTATION_SUPERSEDED: The session is no longer current.");
    // This call starts after the end, unlike the two above; it fails with the read code, and the
    // unchanged count shows that it was stopped before sending.
    EXPECT_EQ(run(subject.list()), "api READ_SUPERSEDED: The session is no longer current.");
    EXPECT_EQ(http->count(), 2u);
}

}  // namespace
}  // namespace trivalo::conversations
