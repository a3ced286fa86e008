/*
 * Checks how phone verification answers are parsed and how the API client sends requests, reads
 * results and guards them by session. Parsing is tested on JSON text alone. The client tests
 * launch an operation, which stops at the scripted API, then answer it by index and pump the clock
 * before they read the outcome. A shared flag plays the session guard and a counter records each
 * accepted confirmation, so a test can end the session between a request and its answer.
 */
#include "features/profile/data/phone_verification.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/network/api_exception.h"
#include "features/auth/auth_test_support.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::profile {
namespace {

using Json = nlohmann::ordered_json;
using auth::testing::launch;
using network::ApiRequest;
using network::ApiResponse;
using phone_fakes::ScriptedApi;

// Turns a failed outcome into one short string, so a test compares the kind of failure and its
// detail together. An API failure gives its code, or its class name when it has none; state and
// format failures give a prefix and their message, as in "state: " followed by the session text.
// Any other type gives "?" and so fails the comparison.
template <class T>
QString failureOf(const auth::testing::Outcome<T>& outcome) {
    EXPECT_TRUE(outcome.failed());
    try {
        std::rethrow_exception(outcome.error);
    } catch (const network::ApiException& failure) {
        return failure.code().value_or(QStringLiteral("ApiException"));
    } catch (const formatting::JsonTypeError&) {
        return QStringLiteral("JsonTypeError");
    } catch (const PhoneVerificationStateError& failure) {
        return QStringLiteral("state: ") + failure.message();
    } catch (const formatting::FormatException& failure) {
        return QStringLiteral("format: ") + failure.message();
    } catch (...) {
        return QStringLiteral("?");
    }
}

TEST(PhoneVerificationStateTest, ReadsTheStatusAnswer) {
    const auto read = [](const char* text) { return PhoneVerificationState::fromJson(Json::parse(text)); };
    const auto state =
        read(R"({"phone":"+5511987654321","verified":true,"whatsappAvailable":false,"canSetPhone":true})");
    // The two SMS flags are missing from the answer and must come out false, and canSetPhone is
    // the fifth value.
    EXPECT_EQ(state, (PhoneVerificationState{QStringLiteral("+5511987654321"), true, false, false, true, false}));

    // canRequestSms falls back to smsFallbackPossible only when absent; only JSON true counts.
    const struct {
        // In the second row an explicit false wins over a fallback of true. In the fourth, null
        // counts as false for the fallback, while canRequestSms stands on its own.
        const char* extra;
        bool smsFallback;
        bool canRequestSms;
    } flags[] = {
        {R"("smsFallbackPossible":true)", true, true},
        {R"("smsFallbackPossible":true,"canRequestSms":false)", true, false},
        {R"("smsFallbackPossible":"yes")", false, false},
        {R"("smsFallbackPossible":null,"canRequestSms":true)", false, true},
        {R"("canRequestSms":"true")", false, false},
    };
    for (const auto& each : flags) {
        // The flags are spliced in as text after the three base fields, so a row can leave a key
        // out altogether, which differs from giving it as null.
        const auto read = PhoneVerificationState::fromJson(
            Json::parse(std::string(R"({"phone":null,"verified":false,"whatsappAvailable":true,)") + each.extra + "}"));
        EXPECT_EQ(read.phone, std::nullopt);
        EXPECT_EQ(read.smsFallbackPossible, each.smsFallback) << each.extra;
        EXPECT_EQ(read.canRequestSms, each.canRequestSms) << each.extra;
    }

    // The base fields are strict where the extra flags are lenient: "yes" in a flag reads as
    // false, but "true" as a string in verified throws. So do a missing whatsappAvailable, a phone
    // given as a number and an answer that isn't an object.
    for (const char* broken : {R"({"verified":"true","whatsappAvailable":true})",
                               R"({"verified":true})",
                               R"({"phone":5511,"verified":true,"whatsappAvailable":true})",
                               R"([])"}) {
        EXPECT_THROW(read(broken), formatting::JsonTypeError) << broken;
    }
}

// An answer counts only if every field fits: a non-empty string id, the requested channel and a
// whole, non-negative delay. Zero is accepted and -1 is not. An SMS answer to a WhatsApp request
// is refused even though it is well formed by itself.
TEST(PhoneVerificationStateTest, ReadsAChallengeOnlyOnTheChannelAskedFor) {
    const QString invalid = phone_texts::invalidAnswer;
    const struct {
        const char* answer;
        bool valid;
    } cases[] = {
        {R"({"challengeId":"c1","deliveryChannel":"whatsapp","resendAfterSeconds":0})", true},
        {R"({"challengeId":"c1","deliveryChannel":"sms","resendAfterSeconds":60})", false},
        {R"({"challengeId":"","deliveryChannel":"whatsapp","resendAfterSeconds":60})", false},
        {R"({"challengeId":7,"deliveryChannel":"whatsapp","resendAfterSeconds":60})", false},
        {R"({"challengeId":"c1","deliveryChannel":"whatsapp","resendAfterSeconds":-1})", false},
        {R"({"challengeId":"c1","deliveryChannel":"whatsapp","resendAfterSeconds":1.5})", false},
        {R"({"challengeId":"c1","deliveryChannel":"whatsapp"})", false},
        {R"("c1")", false},
    };
    for (const auto& each : cases) {
        if (each.valid) {
            EXPECT_EQ(ProfilePhoneChallenge::fromJson(Json::parse(each.answer), QStringLiteral("whatsapp")),
                      (ProfilePhoneChallenge{QStringLiteral("c1"), QStringLiteral("whatsapp"), std::chrono::seconds(0)}));
            continue;
        }
        // Caught by hand and not with EXPECT_THROW, because the message matters too: every bad
        // answer must give the same text, whatever was wrong with it.
        try {
            ProfilePhoneChallenge::fromJson(Json::parse(each.answer), QStringLiteral("whatsapp"));
            ADD_FAILURE() << each.answer;
        } catch (const formatting::FormatException& failure) {
            EXPECT_EQ(failure.message(), invalid) << each.answer;
        }
    }
}

class PhoneVerificationApiTest : public ::testing::Test {
protected:
    // Starts an operation and pumps until it waits for its answer or ends. The outcome is shared
    // with the running task, so a test can keep it, answer later, pump again and then read the
    // result.
    template <class T>
    std::shared_ptr<auth::testing::Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = launch(std::move(task));
        clock.pump();
        return outcome;
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    bool current = true;
    int verifiedRuns = 0;
    // Declared last because its initializer copies api, and members are set up in the order they
    // are declared. The callbacks read the flag and the counter at each call, so a test can change
    // current in the middle of an operation.
    PhoneVerificationApi phone{api, [this] { return current; }, [this] { ++verifiedRuns; }};
};

// Each operation's request as the backend expects it: method, path, body keys in order, and
// whether it goes through the session's checkpoints.
TEST_F(PhoneVerificationApiTest, SendsEachRequestAsTheBackendReadsIt) {
    // The operations are wrapped in functions so that each starts only when its row runs, after
    // the call list is cleared. The two startForNumber rows show how the channel is chosen: no
    // earlier challenge means whatsapp, and an id such as w1 means sms with that id as
    // previousChallengeId.
    const struct {
        std::function<void()> start;
        QByteArray method;
        QString path;
        Json body;
    } cases[] = {
        {[&] { run(phone.status()); }, "GET", "/api/v1/profile/phone/verification", nullptr},
        {[&] { run(phone.start()); }, "POST", "/api/v1/profile/phone/whatsapp/start", {{"consent", true}}},
        {[&] { run(phone.startForNumber(QStringLiteral("+5511987654321"), std::nullopt)); },
         "POST",
         "/api/v1/profile/phone/verification/start",
         {{"phone", "+5511987654321"}, {"consent", true}, {"channel", "whatsapp"}}},
        {[&] { run(phone.startForNumber(QStringLiteral("+5511987654321"), QStringLiteral("w1"))); },
         "POST",
         "/api/v1/profile/phone/verification/start",
         {{"phone", "+5511987654321"}, {"consent", true}, {"channel", "sms"}, {"previousChallengeId", "w1"}}},
        {[&] { run(phone.verify(QStringLiteral("w1"), QStringLiteral("123456"))); },
         "POST",
         "/api/v1/profile/phone/whatsapp/verify",
         {{"challengeId", "w1"}, {"code", "123456"}}},
        {[&] { run(phone.verifyNumber(QStringLiteral("+5511987654321"), QStringLiteral("s1"), QStringLiteral("654321"))); },
         "POST",
         "/api/v1/profile/phone/verification/verify",
         {{"phone", "+5511987654321"}, {"challengeId", "s1"}, {"code", "654321"}}},
    };
    for (const auto& each : cases) {
        api->calls.clear();
        each.start();
        ASSERT_EQ(api->calls.size(), 1u) << each.path.toStdString();
        const ApiRequest& sent = api->calls[0]->request;
        EXPECT_EQ(sent.method, each.method);
        EXPECT_EQ(sent.path, each.path);
        // Comparing the dumped text makes the order of the keys count. A request with no body is
        // compared as null, which is how the status row is written.
        EXPECT_EQ(sent.body.value_or(nullptr).dump(), each.body.dump());
        // Only the requests that change something carry the session check down to the transport.
        // The status read relies on the client's own check before and after the call.
        EXPECT_EQ(bool(sent.isCurrent), each.method == "POST") << each.path.toStdString();
        // Ends the operation before its call is cleared, so no task from one row is left waiting
        // during the next.
        api->fail(0, network::ApiException(network::ApiErrorKind::network, QStringLiteral("done")));
        clock.pump();
    }
}

// Answers are matched to operations by the order of the launches, so each index below is that
// operation's place in the list. A launch added in between shifts all later ones.
TEST_F(PhoneVerificationApiTest, AnswersAndTheConfirmationsThatRunOnVerified) {
    auto status = run(phone.status());
    api->answer(0, {{"phone", "+5511987654321"}, {"verified", false}, {"whatsappAvailable", true}});
    auto start = run(phone.start());
    api->answer(1, {{"challengeId", "w1"}});
    auto startWithoutId = run(phone.start());
    // The id must be a string. A number is rejected as a type error and isn't converted to "12".
    api->answer(2, {{"challengeId", 12}});
    auto challenge = run(phone.startForNumber(QStringLiteral("+5511987654321"), QStringLiteral("w1")));
    api->answer(3, {{"challengeId", "s1"}, {"deliveryChannel", "sms"}, {"resendAfterSeconds", 30}});
    clock.pump();
    EXPECT_EQ(status->value->phone, QStringLiteral("+5511987654321"));
    EXPECT_EQ(*start->value, "w1");
    EXPECT_EQ(failureOf(*startWithoutId), "JsonTypeError");
    EXPECT_EQ(challenge->value->resendAfter, std::chrono::seconds(30));
    EXPECT_EQ(verifiedRuns, 0);

    // A confirmation of another number, or one that is not a JSON true, is not a confirmation.
    auto otherNumber = run(phone.verifyNumber(QStringLiteral("+5511987654321"), QStringLiteral("s1"), QStringLiteral("1")));
    // The backend says verified, but for +5511900000000 and not the number asked about. Accepting
    // it would mark the wrong phone as confirmed.
    api->answer(4, {{"verified", true}, {"phone", "+5511900000000"}});
    auto notVerified = run(phone.verify(QStringLiteral("w1"), QStringLiteral("1")));
    // The string "true" parses as an answer but doesn't confirm anything, so it ends as a state
    // failure and not as a malformed answer.
    api->answer(5, {{"verified", "true"}});
    clock.pump();
    EXPECT_EQ(failureOf(*otherNumber), "format: " + phone_texts::invalidAnswer);
    EXPECT_EQ(failureOf(*notVerified), "state: " + phone_texts::confirmationUnavailable);
    EXPECT_EQ(verifiedRuns, 0);

    auto number = run(phone.verifyNumber(QStringLiteral("+5511987654321"), QStringLiteral("s1"), QStringLiteral("2")));
    api->answer(6, {{"verified", true}, {"phone", "+5511987654321"}});
    auto older = run(phone.verify(QStringLiteral("w1"), QStringLiteral("2")));
    api->answer(7, {{"verified", true}});
    clock.pump();
    EXPECT_EQ(*number->value, "+5511987654321");
    EXPECT_TRUE(older->succeeded());
    // One run for each route: both kinds of confirmation report through the same callback, and the
    // two refused ones above added nothing.
    EXPECT_EQ(verifiedRuns, 2);

    // Server refusals reach the caller with their code, for the form to explain.
    auto refused = run(phone.verify(QStringLiteral("w1"), QStringLiteral("3")));
    api->fail(8, network::ApiException(network::ApiErrorKind::server, QStringLiteral("bad"), 401,
                                       QStringLiteral("PHONE_PROOF_INVALID")));
    clock.pump();
    EXPECT_EQ(failureOf(*refused), "PHONE_PROOF_INVALID");
}

// The guard is asked before every call and after every answer: nothing is sent for an ended
// session, and an answer that arrives after it ended is dropped without running onVerified.
TEST_F(PhoneVerificationApiTest, DropsEverythingOfAnEndedSession) {
    current = false;
    // A read and a change fail differently for an ended session: the status gives the client's own
    // state error, while the two changes give an API failure with a code.
    EXPECT_EQ(failureOf(*run(phone.status())), "state: " + phone_texts::sessionEnded);
    EXPECT_EQ(failureOf(*run(phone.start())), "MUTATION_SUPERSEDED");
    EXPECT_EQ(failureOf(*run(phone.verify(QStringLiteral("w1"), QStringLiteral("1")))), "MUTATION_SUPERSEDED");
    EXPECT_TRUE(api->calls.empty());

    current = true;
    // All five are launched while the session is current, so the check before sending lets them
    // through and only the check after the answer can stop them.
    auto status = run(phone.status());
    auto start = run(phone.start());
    auto challenge = run(phone.startForNumber(QStringLiteral("+5511987654321"), std::nullopt));
    auto verify = run(phone.verify(QStringLiteral("w1"), QStringLiteral("1")));
    auto verifyNumber = run(phone.verifyNumber(QStringLiteral("+5511987654321"), QStringLiteral("w1"), QStringLiteral("1")));
    current = false;
    api->answer(0, {{"verified", true}, {"whatsappAvailable", true}});
    api->answer(1, {{"challengeId", "w1"}});
    api->answer(2, {{"challengeId", "w1"}, {"deliveryChannel", "whatsapp"}, {"resendAfterSeconds", 60}});
    // The same answer confirmed a number in the test above, so what stops it here is the ended
    // session and not its content.
    api->answer(3, {{"verified", true}});
    api->answer(4, {{"verified", true}, {"phone", "+5511987654321"}});
    clock.pump();
    EXPECT_EQ(failureOf(*status), "state: " + phone_texts::sessionEnded);
    EXPECT_EQ(failureOf(*start), "state: " + phone_texts::sessionEnded);
    EXPECT_EQ(failureOf(*challenge), "state: " + phone_texts::sessionEnded);
    // The older confirmation reports an ended session with its own text, the one it also uses for
    // an answer that doesn't confirm. The other four share the session text.
    EXPECT_EQ(failureOf(*verify), "state: " + phone_texts::confirmationUnavailable);
    EXPECT_EQ(failureOf(*verifyNumber), "state: " + phone_texts::sessionEnded);
    // Two of the answers said verified, yet the callback must not run, since it would act for a
    // user who has already left.
    EXPECT_EQ(verifiedRuns, 0);
}

}  // namespace
}  // namespace trivalo::profile
