/*
 * Checks the contact directory against a scripted transport and a fake clock, so each request can
 * be inspected and each answer chosen by hand. An operation is wrapped as a Start; run launches it
 * and pumps the clock until its request is out, and answered also supplies the answer and gives
 * the end as a text such as "ok" or "format: ...". The directory's guard reads the fixture's
 * `current` flag, which a test can flip before a request or between request and answer. The last
 * test uses a probe client in place of the scripted one to try ids that could break out of a path.
 */
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_personal_details.h"

#include "features/contacts/contact_test_support.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"
#include "support/hostile_path_ids.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using auth::testing::launch;
using profile::phone_fakes::ScriptedApi;
using testing::failureOf;
using testing::sessionEnded;
using testing::settled;

// The token has 24 characters, a dot and 32 more, including an underscore and a hyphen, so it can
// stand in a link as it is.
const QString token = QStringLiteral("0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");
const ContactLookup byPhone{ContactLookupKind::phone, QStringLiteral("+5511987654321")};
const ContactLookup byToken{ContactLookupKind::token, token};

// u2 is the person the operations below ask for or confirm. She is also a member of directChat
// beside u1, which openChat requires of its answer.
const Json ana = {{"id", "u2"}, {"name", "Ana"}};
const Json directChat = {{"id", "c1"},
                         {"title", "Ana"},
                         {"type", "direct"},
                         {"updatedAt", "2026-12-18T08:00:00.000Z"},
                         {"members", Json::array({{{"id", "u1"}, {"name", "Eu"}}, ana})}};

// update replaces whole top-level values and adds missing ones; it does not merge inside them, so
// a new "members" takes the place of the old array. The by-value parameter leaves the shared
// constant untouched.
Json withChanges(Json json, const Json& changes) {
    json.update(changes);
    return json;
}

using Start = std::function<QCoro::Task<void>(ContactDirectory&)>;

// Every operation with an answer it accepts; `posts` marks the four that leave the first check to
// the transport's session-bound POST.
struct Operation {
    const char* name;
    Start start;
    Json answer;
    // openSharedChat sends a POST as well but stays false: with an ended session it is stopped by
    // the directory's own guard and reads as sessionEnded.
    bool posts = false;
};

const std::vector<Operation>& operations() {
    // The operations return different types, and settled reduces them to Task<void> so that one
    // table can hold them. Each answer is a valid one, which the tests use as their baseline.
    static const std::vector<Operation> all = {
        {"list", [](ContactDirectory& d) { return settled(d.list()); }, {{"items", Json::array({ana})}, {"nextCursor", nullptr}}},
        {"listShareable", [](ContactDirectory& d) { return settled(d.listShareable()); },
         {{"items", Json::array({{{"id", "u2"}, {"name", "Ana"}, {"publicName", "Ana S."}}})}}},
        {"frequent", [](ContactDirectory& d) { return settled(d.frequent()); }, {{"items", Json::array({ana})}}},
        {"resolve", [](ContactDirectory& d) { return settled(d.resolve(byPhone)); }, {{"contact", ana}}, true},
        {"add", [](ContactDirectory& d) { return settled(d.add(byPhone, QStringLiteral("u2"))); }, {{"contact", ana}}, true},
        {"share", [](ContactDirectory& d) { return settled(d.share()); },
         {{"url", "trivalo://contact/" + token.toStdString()}}, true},
        {"openChat", [](ContactDirectory& d) { return settled(d.openChat(token)); },
         {{"conversation", directChat}, {"contact", ana}, {"saved", false}}, true},
        {"openSharedChat", [](ContactDirectory& d) { return settled(d.openSharedChat("m1", "u2")); },
         {{"id", "c1"}, {"preview", directChat}}},
        {"sharedContact", [](ContactDirectory& d) { return settled(d.sharedContact("m1", "u2")); },
         {{"contact", ana}, {"saved", false}}},
        {"sharedContact save", [](ContactDirectory& d) { return settled(d.sharedContact("m1", "u2", true)); },
         {{"contact", ana}, {"saved", true}}},
        {"saveConversationContact", [](ContactDirectory& d) { return settled(d.saveConversationContact("c1")); },
         {{"saved", true}}},
        {"isConversationContactSaved", [](ContactDirectory& d) { return settled(d.isConversationContactSaved("c1")); },
         {{"saved", true}}},
    };
    return all;
}

class ContactDirectoryTest : public ::testing::Test {
protected:
    // This body runs before the members are destroyed. Operations still waiting are failed and
    // pumped to their end while the directory and the transport they use exist.
    ~ContactDirectoryTest() override {
        api->failOutstanding();
        clock.pump();
    }

    // The pump runs the operation up to where it waits for the transport, so on return its request
    // is in api->calls, or the operation has already ended without one.
    std::shared_ptr<testing::Outcome<void>> run(const Start& start) {
        auto outcome = launch(start(directory));
        clock.pump();
        return outcome;
    }

    // Starts `start`, answers its one request with `answer` and gives how it ended.
    std::string answered(const Start& start, const Json& answer) {
        // Clearing first makes index 0 this operation's own request.
        api->calls.clear();
        auto outcome = run(start);
        // A wrong number of requests is returned as text, so it shows up in the caller's
        // comparison and no answer is given to a call that does not exist.
        if (api->calls.size() != 1) return "sent " + std::to_string(api->calls.size()) + " requests";
        api->answer(0, answer);
        clock.pump();
        return failureOf(*outcome);
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    bool current = true;
    // The guard captures the fixture and reads `current` at each check, so flipping the flag also
    // affects an operation already under way.
    ContactDirectory directory{api, [this] { return current; }};
};

// The guard before each call (nothing is sent for an ended session) and after each answer (an
// answer that arrives once the session ended is never handed out).
TEST_F(ContactDirectoryTest, AnEndedSessionGetsNothingSentAndNoAnswer) {
    // Each operation goes through three rounds: session ended before the start, session live
    // throughout, and session ended while the request is out.
    for (const Operation& each : operations()) {
        SCOPED_TRACE(each.name);
        api->calls.clear();
        current = false;
        EXPECT_EQ(failureOf(*run(each.start)), each.posts ? "api: MUTATION_SUPERSEDED" : sessionEnded);
        EXPECT_TRUE(api->calls.empty());

        current = true;
        // This round proves that the answer is acceptable. When the same answer fails in the next
        // round, the cause can only be the session and not its content.
        EXPECT_EQ(answered(each.start, each.answer), "ok");

        api->calls.clear();
        auto late = run(each.start);
        ASSERT_EQ(api->calls.size(), 1u);
        // Flipped after the request went out and before its answer, so only the check after the
        // answer can catch it. Here the posting operations read as sessionEnded too.
        current = false;
        api->answer(0, each.answer);
        clock.pump();
        EXPECT_EQ(failureOf(*late), sessionEnded);
    }
}

TEST_F(ContactDirectoryTest, SendsEachRequestAsTheServerReadsIt) {
    // The space shows that a cursor goes into the query parameters unencoded. Ids in a path are
    // encoded by then: "m/1" becomes m%2F1 and "c?1" becomes c%3F1.
    const QString cursor = QStringLiteral("c 2");
    // An add by phone sends the confirmed id along, while an add by token sends the token alone
    // and leaves that comparison to the directory. openSharedChat carries its message id in the
    // body, so "m/1" stays as it is there.
    const struct {
        Start start;
        QByteArray method;
        QString path;
        QString query;
        std::string body;  // "none" without one
    } cases[] = {
        {[](ContactDirectory& d) { return settled(d.list()); }, "GET", "/api/v1/contacts", "", "none"},
        {[&](ContactDirectory& d) { return settled(d.list(cursor)); }, "GET", "/api/v1/contacts", "after=c 2", "none"},
        {[](ContactDirectory& d) { return settled(d.listShareable()); }, "GET", "/api/v1/contacts",
         "includePublicName=1&includeCardDetails=1", "none"},
        {[&](ContactDirectory& d) { return settled(d.listShareable(cursor)); }, "GET", "/api/v1/contacts",
         "includePublicName=1&includeCardDetails=1&after=c 2", "none"},
        {[](ContactDirectory& d) { return settled(d.frequent()); }, "GET", "/api/v1/contacts/frequent", "", "none"},
        {[](ContactDirectory& d) { return settled(d.resolve(byToken)); }, "POST", "/api/v1/contacts/resolve", "",
         R"({"token":")" + token.toStdString() + R"("})"},
        {[](ContactDirectory& d) { return settled(d.add(byPhone, "u2")); }, "POST", "/api/v1/contacts/add", "",
         R"({"phone":"+5511987654321","confirmUserId":"u2"})"},
        {[](ContactDirectory& d) { return settled(d.add(byToken, "u2")); }, "POST", "/api/v1/contacts/add", "",
         R"({"token":")" + token.toStdString() + R"("})"},
        {[](ContactDirectory& d) { return settled(d.share()); }, "POST", "/api/v1/contacts/share-link", "", "{}"},
        {[](ContactDirectory& d) { return settled(d.openChat("t")); }, "POST", "/api/v1/contacts/open-chat", "",
         R"({"token":"t"})"},
        {[](ContactDirectory& d) { return settled(d.openSharedChat("m/1", "u2")); }, "POST",
         "/api/v1/conversations/direct", "", R"({"recipientId":"u2","contactCardMessageId":"m/1"})"},
        {[](ContactDirectory& d) { return settled(d.sharedContact("m/1", "u2")); }, "GET",
         "/api/v1/contacts/cards/m%2F1", "", "none"},
        {[](ContactDirectory& d) { return settled(d.sharedContact("m/1", "u2", true)); }, "PUT",
         "/api/v1/contacts/cards/m%2F1", "", "none"},
        {[](ContactDirectory& d) { return settled(d.saveConversationContact("c?1")); }, "PUT",
         "/api/v1/contacts/conversations/c%3F1", "", "none"},
        {[](ContactDirectory& d) { return settled(d.isConversationContactSaved("c?1")); }, "GET",
         "/api/v1/contacts/conversations/c%3F1", "", "none"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path.toStdString() + " " + each.body);
        api->calls.clear();
        // The outcome is dropped, since only the request matters here and it is never answered
        // with data.
        run(each.start);
        ASSERT_EQ(api->calls.size(), 1u);
        const network::ApiRequest& sent = api->calls[0]->request;
        EXPECT_EQ(sent.method, each.method);
        EXPECT_EQ(sent.path, each.path);
        // The parameters are joined in the order they were set, so the comparison covers their
        // order as well as their values.
        QStringList query;
        for (const auto& [key, value] : sent.queryParameters.value_or(network::QueryParameters{})) query << key + "=" + value;
        EXPECT_EQ(query.join(u'&'), each.query);
        // Compared as text, so the order of the keys counts too: phone comes before confirmUserId.
        // An empty object "{}" is a body and differs from "none".
        EXPECT_EQ(sent.body ? sent.body->dump() : "none", each.body);
        // Writes carry the session's check to the transport's checkpoints.
        EXPECT_EQ(bool(sent.isCurrent), each.method != "GET");
        // Ends the operation before the next case clears the calls, so none is left waiting.
        api->failOutstanding();
        clock.pump();
    }
}

// A plain read checks its answer inside the request, where the transport turns a broken answer
// into its own network failure; writes and the list's entries are checked after the request.
TEST_F(ContactDirectoryTest, WhereAnAnswerIsCheckedDecidesHowItFails) {
    const std::string unreachable = "network: " + std::string(network::api_texts::unreachable);
    const std::string invalidCard = "format: " + contact_texts::invalidCard.toStdString();
    // The same nameless contact goes to two reads. list checks entries after the request and gives
    // "format: Invalid name."; frequent checks inside it, and the transport reports the server as
    // unreachable.
    const Json namelessItems = {{"items", Json::array({{{"id", "u2"}, {"name", ""}}})}};
    // One character over the limit of 80 for a card's name. Reading such a card gives the network
    // failure and saving it the format failure, again by where the check sits.
    const Json longCard = {{"contact", {{"id", "u2"}, {"name", std::string(81, 'a')}}}, {"saved", true}};
    const Start list = [](ContactDirectory& d) { return settled(d.list()); };
    const Start frequent = [](ContactDirectory& d) { return settled(d.frequent()); };
    const Start readCard = [](ContactDirectory& d) { return settled(d.sharedContact("m1", "u2")); };
    const Start saveCard = [](ContactDirectory& d) { return settled(d.sharedContact("m1", "u2", true)); };
    // openChat accepts only a direct conversation that has the contact among its members. The rows
    // break one condition at a time, starting from the valid directChat.
    const Start openChat = [](ContactDirectory& d) { return settled(d.openChat(token)); };
    // A value of the wrong JSON type keeps its own outcome "type" in these rows, even inside a
    // request: frequent with a text for items does not become a network failure. A well-formed
    // "saved": false after saving a conversation's contact is a failure of its own kind, "state".
    const struct {
        const char* what;
        Start start;
        Json answer;
        std::string outcome;
    } cases[] = {
        {"contact broken in list", list, namelessItems, "format: Invalid name."},
        {"contact broken in frequent", frequent, namelessItems, unreachable},
        {"items not a list", list, {{"items", {{"id", "u2"}}}}, "type"},
        {"items not a list, inside", frequent, {{"items", "u2"}}, "type"},
        {"cursor not a text", list, {{"items", Json::array()}, {"nextCursor", 2}}, "type"},
        {"answer not an object", list, Json::array(), "type"},
        {"shareable without public name", [](ContactDirectory& d) { return settled(d.listShareable()); },
         {{"items", Json::array({ana})}}, invalidCard},
        {"card name of 81 read", readCard, longCard, unreachable},
        {"card name of 81 saved", saveCard, longCard, invalidCard},
        {"saved not a boolean", [](ContactDirectory& d) { return settled(d.isConversationContactSaved("c1")); },
         {{"saved", "yes"}}, "type"},
        {"conversation contact not saved", [](ContactDirectory& d) { return settled(d.saveConversationContact("c1")); },
         {{"saved", false}}, "state: " + contact_texts::notAdded.toStdString()},
        {"url not a text", [](ContactDirectory& d) { return settled(d.share()); }, {{"url", 5}}, "type"},
        {"open chat with a group", openChat,
         {{"conversation", withChanges(directChat, {{"type", "group"}})}, {"contact", ana}, {"saved", false}},
         "format: " + contact_texts::invalidContactChat.toStdString()},
        {"open chat without the contact", openChat,
         {{"conversation", withChanges(directChat, {{"members", Json::array({{{"id", "u1"}, {"name", "Eu"}}})}})},
          {"contact", ana},
          {"saved", false}},
         "format: " + contact_texts::invalidContactChat.toStdString()},
        {"open chat saved not a boolean", openChat,
         {{"conversation", directChat}, {"contact", ana}, {"saved", "no"}}, "type"},
        {"shared chat without preview", [](ContactDirectory& d) { return settled(d.openSharedChat("m1", "u2")); },
         {{"id", "c1"}}, "format: " + contact_texts::previewUnavailable.toStdString()},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(answered(each.start, each.answer), each.outcome) << each.what;
    }
}

// The person added must be the person the user confirmed, whichever way they were named.
TEST_F(ContactDirectoryTest, AddGivesOnlyThePersonTheUserConfirmed) {
    const std::string otherPerson = "format: " + contact_texts::otherPerson.toStdString();
    // Rui is a valid contact in himself, so only his id, u3 against the confirmed u2, can make the
    // add fail.
    const Json rui = {{"contact", {{"id", "u3"}, {"name", "Rui"}}}};
    for (const ContactLookup& lookup : {byPhone, byToken}) {
        SCOPED_TRACE(toWire(lookup.kind).toStdString());
        const Start add = [lookup](ContactDirectory& d) { return settled(d.add(lookup, "u2")); };
        EXPECT_EQ(answered(add, rui), otherPerson);
        EXPECT_EQ(answered(add, {{"contact", ana}}), "ok");
    }

    // All four are launched before the clock is pumped, and their requests are then answered in
    // the order of launching.
    auto added = launch(directory.add(byPhone, QStringLiteral("u2")));
    auto nobody = launch(directory.add(byToken, QStringLiteral("u2")));
    auto match = launch(directory.resolve(byPhone));
    auto noMatch = launch(directory.resolve(byToken));
    clock.pump();
    // Counts back from the end because a call from the loop above may still be in the list. With
    // one left over, the size is 5 and these four start at index 1.
    const std::size_t first = api->calls.size() - 4;
    api->answer(first, {{"contact", withChanges(ana, {{"phoneStatus", "declared"}, {"phone", "+5511987654321"}})}});
    // A null contact is a valid answer that says nobody was found. It succeeds with an empty
    // result, even for an add with a confirmed id.
    api->answer(first + 1, {{"contact", nullptr}});
    api->answer(first + 2, {{"contact", withChanges(ana, {{"phoneStatus", "declared"}})}});
    api->answer(first + 3, {{"contact", nullptr}});
    clock.pump();
    // Checked with ASSERT because the lines below dereference the values. Each has two layers: the
    // outcome's value and the optional contact inside it.
    ASSERT_TRUE(added->succeeded() && nobody->succeeded() && match->succeeded() && noMatch->succeeded());
    EXPECT_EQ((*added->value)->id, "u2");
    EXPECT_EQ(*nobody->value, std::nullopt);
    EXPECT_TRUE((*match->value)->phoneDeclared);
    EXPECT_EQ(*noMatch->value, std::nullopt);
}

TEST_F(ContactDirectoryTest, ASharedCardNamesItsPersonWithAShortNameAndIsSavedWhenSaving) {
    // Both parts are plain JSON, so the rows can put a null, a number or a text where the card
    // needs something else.
    const auto card = [](Json contact, Json saved) { return Json{{"contact", std::move(contact)}, {"saved", std::move(saved)}}; };
    const std::string invalid = "format: " + contact_texts::invalidCard.toStdString();
    // The failing rows share one text: a name or a saved flag of the wrong type is an invalid card
    // here, not the "type" outcome. The last two rows differ only in `save`: "saved": false merely
    // tells a reader the state, but contradicts a request to save.
    const struct {
        const char* what;
        Json answer;
        bool save;
        std::string outcome;
    } cases[] = {
        {"80 characters", card({{"id", "u2"}, {"name", std::string(80, 'a')}}, true), true, "ok"},
        {"81 characters", card({{"id", "u2"}, {"name", std::string(81, 'a')}}, true), true, invalid},
        {"blank name", card({{"id", "u2"}, {"name", " \t"}}, true), true, invalid},
        {"name not a text", card({{"id", "u2"}, {"name", 5}}, true), true, invalid},
        {"another person", card({{"id", "u3"}, {"name", "Rui"}}, true), true, invalid},
        {"no person", card(nullptr, true), true, invalid},
        {"saved not a boolean", card(ana, "true"), true, invalid},
        {"not saved when saving", card(ana, false), true, invalid},
        {"not saved when reading", card(ana, false), false, "ok"},
    };
    for (const auto& each : cases) {
        const bool save = each.save;
        EXPECT_EQ(answered([save](ContactDirectory& d) { return settled(d.sharedContact("m1", "u2", save)); },
                           each.answer),
                  each.outcome)
            << each.what;
    }

    auto read = launch(directory.sharedContact(QStringLiteral("m1"), QStringLiteral("u2")));
    clock.pump();
    // The loop above leaves its last call behind, so the newest request is addressed from the end.
    api->answer(api->calls.size() - 1,
                card({{"id", "u2"}, {"name", " Ana "}, {"avatarUrl", ""}, {"phone", "+55 11 98765-4321"}}, false));
    clock.pump();
    ASSERT_TRUE(read->succeeded()) << read->errorMessage().toStdString();
    // The name keeps its outer spaces, although a name of nothing but blanks is refused. An empty
    // avatar address becomes none, and the phone loses its spaces and hyphen.
    EXPECT_EQ(*read->value, (SharedContactCard{std::nullopt, " Ana ", QStringLiteral("+5511987654321"), false}));
}

// Ids reach the path as one encoded segment; one that no encoding keeps there is refused unsent.
TEST(ContactDirectoryIds, HostileIdsStayInTheirSegment) {
    using Probe = ::trivalo::testing::HostileIdProbe;
    Probe probe;
    // The guard lets everything through, so a refusal in this test can only come from the id.
    ContactDirectory directory(probe.client(), [] { return true; });
    // A refused id must raise ArgumentError; the predicate accepts it whatever its message says.
    const auto refused = Probe::refusedAs<formatting::ArgumentError>([](const auto&) { return true; });
    // The %1 marks the one segment where the encoded id has to stay.
    probe.check("card", "GET", QStringLiteral("/api/v1/contacts/cards/%1"),
                [&](QString id) { return settled(directory.sharedContact(id, "u2")); }, refused);
    probe.check("card save", "PUT", QStringLiteral("/api/v1/contacts/cards/%1"),
                [&](QString id) { return settled(directory.sharedContact(id, "u2", true)); }, refused);
    probe.check("conversation", "PUT", QStringLiteral("/api/v1/contacts/conversations/%1"),
                [&](QString id) { return settled(directory.saveConversationContact(id)); }, refused);
    probe.check("conversation read", "GET", QStringLiteral("/api/v1/contacts/conversations/%1"),
                [&](QString id) { return settled(directory.isConversationContactSaved(id)); }, refused);
    // The two personal-details calls are free functions. They take the client and the session
    // check as arguments at each call, where the directory holds its own.
    const network::IsCurrent current = [] { return true; };
    probe.check("details", "PUT", QStringLiteral("/api/v1/contacts/%1/details"),
                [&](QString id) { return updateContactDetails(probe.client(), id, {}, current); }, refused);
    probe.check("details removal", "DELETE", QStringLiteral("/api/v1/contacts/%1/details"),
                [&](QString id) { return removePersonalContact(probe.client(), id, current); }, refused);
}

}  // namespace
}  // namespace trivalo::contacts
