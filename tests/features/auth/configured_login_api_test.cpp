#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/network/api_client.h"
#include "core/session/auth_exception.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/data/configured_login_api.h"
#include "features/auth/data/installation_login_key.h"
#include "support/hostile_path_ids.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <deque>
#include <vector>

namespace trivalo::auth {
namespace {

using network::ApiException;
using network::ApiRequest;
using network::ApiResponse;
using network::Json;
using testing::launch;

const QString deviceKey = QStringLiteral("kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk");
const QString linkId = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde");

QCoro::Task<QString> fixedKey() {
    co_return deviceKey;
}

// Answers each request with the next scripted response (or failure) and keeps what was sent.
class ScriptedApiClient final : public network::ApiClient {
public:
    struct Answer {
        int status = 200;
        Json body;
        std::exception_ptr failure;
    };

    QCoro::Task<ApiResponse<Json>> send(ApiRequest request) override {
        sent.push_back(request);
        if (request.isCurrent) {
            currentAsked.push_back(request.isCurrent());
        }
        if (answers.empty()) {
            throw std::logic_error("no scripted answer");
        }
        Answer answer = answers.front();
        answers.pop_front();
        if (answer.failure) {
            std::rethrow_exception(answer.failure);
        }
        co_return ApiResponse<Json>{answer.body, answer.status, {}};
    }
    network::ApiReadOperation<Json> sendWithDrain(ApiRequest) override {
        throw std::logic_error("not used");
    }

    void answer(int status, Json body) { answers.push_back({status, std::move(body), nullptr}); }

    std::deque<Answer> answers;
    std::vector<ApiRequest> sent;
    std::vector<bool> currentAsked;
};

// The outcome of an API call whose fake answers at once.
template <class T>
std::shared_ptr<testing::Outcome<T>> run(QCoro::Task<T> task) {
    auto outcome = launch(std::move(task));
    EXPECT_TRUE(outcome->done);
    return outcome;
}

template <class T>
QString failureText(const std::shared_ptr<testing::Outcome<T>>& outcome) {
    EXPECT_TRUE(outcome->failed());
    return outcome->errorMessage();
}

Json validPolicy() {
    return Json{{"configured", true}, {"mobileMethod", "email"}, {"windowsMethod", "qr"},
                {"maxDevices", 4},    {"revision", 0}};
}

Json with(Json base, const std::string& key, Json value) {
    base[key] = std::move(value);
    return base;
}

Json without(Json base, const std::string& key) {
    base.erase(key);
    return base;
}

TEST(LoginPolicyTest, RefusesMalformedPolicies) {
    const std::vector<Json> invalid{
        Json::array(),
        without(validPolicy(), "configured"),
        with(validPolicy(), "configured", "true"),
        with(validPolicy(), "mobileMethod", "sms"),
        with(validPolicy(), "windowsMethod", "password"),
        with(validPolicy(), "maxDevices", 5),
        with(validPolicy(), "maxDevices", 0),
        with(validPolicy(), "maxDevices", 2.0),
        with(validPolicy(), "revision", -1),
        without(validPolicy(), "revision"),
    };
    for (const Json& body : invalid) {
        try {
            LoginPolicy::parse(body);
            ADD_FAILURE() << body.dump();
        } catch (const formatting::FormatException& failure) {
            EXPECT_EQ(failure.message(), "Política de acesso inválida.") << body.dump();
        }
    }
}

TEST(LoginPolicyTest, DemoAndOptionalFlagsFollowTheirConditions) {
    struct Case {
        Json body;
        bool demoEmailOnly, demoPhoneOnly, mobileQrEnabled;
        std::optional<QString> demoCode;
    };
    const Json demo = with(with(validPolicy(), "publicDemo", true), "demoCode", "123456");
    const std::vector<Case> cases{
        {with(with(with(validPolicy(), "configured", false), "publicDemo", true), "demoEmailOnly", true),
         true, false, false, std::nullopt},
        {with(demo, "demoPhoneOnly", true), false, true, false, QStringLiteral("123456")},
        {with(with(demo, "configured", false), "demoPhoneOnly", true), false, false, false, std::nullopt},
        {with(demo, "demoCode", "12345a"), false, false, false, std::nullopt},
        {with(demo, "demoCode", 123456), false, false, false, std::nullopt},
        {with(demo, "demoCode", "1234567"), false, false, false, std::nullopt},
        {with(validPolicy(), "demoCode", "123456"), false, false, false, std::nullopt},
        {with(validPolicy(), "mobileQrEnabled", true), false, false, true, std::nullopt},
        {with(with(validPolicy(), "configured", false), "mobileQrEnabled", true), false, false, false, std::nullopt},
        {with(validPolicy(), "mobileQrEnabled", "true"), false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const LoginPolicy policy = LoginPolicy::parse(c.body);
        EXPECT_EQ(policy.demoEmailOnly, c.demoEmailOnly) << c.body.dump();
        EXPECT_EQ(policy.demoPhoneOnly, c.demoPhoneOnly) << c.body.dump();
        EXPECT_EQ(policy.mobileQrEnabled, c.mobileQrEnabled) << c.body.dump();
        EXPECT_EQ(policy.demoCode, c.demoCode) << c.body.dump();
    }
}

TEST(LoginDecisionTest, ParsesProfileRequestsAndSignIns) {
    const auto profile = LoginDecision::parse(Json{{"requiresProfile", true}, {"profileToken", "p"}, {"name", "Ana"}});
    ASSERT_TRUE(profile.requiresProfile());
    EXPECT_EQ(profile.profileRequest->profileToken, "p");
    EXPECT_EQ(profile.profileRequest->name, "Ana");

    const auto signedIn = LoginDecision::parse(Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", {{"id", "u1"}}}});
    ASSERT_TRUE(signedIn.auth);
    EXPECT_EQ(signedIn.auth->userId, "u1");

    const std::vector<std::pair<Json, QString>> failures{
        {Json::array(), QStringLiteral("Resposta de login inválida.")},
        {Json{{"requiresProfile", true}, {"profileToken", ""}}, QStringLiteral("Resposta de autenticação inválida.")},
        {Json{{"accessToken", "a"}, {"refreshToken", "r"}}, QStringLiteral("Sessão inválida.")},
        {Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", {{"id", ""}}}}, QStringLiteral("Sessão inválida.")},
    };
    for (const auto& [body, text] : failures) {
        try {
            LoginDecision::parse(body);
            ADD_FAILURE() << body.dump();
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.message(), text) << body.dump();
        }
    }
}

TEST(DeviceLinkTest, ParsesOnlyTheExactPayloadForm) {
    const QString prefix = QStringLiteral("trivalo://link-device/v1/");
    EXPECT_EQ(DeviceLink::parsePayload(prefix + linkId), linkId);
    const std::vector<std::optional<QString>> rejected{
        std::nullopt,
        prefix + linkId.left(42),
        prefix + linkId + QStringLiteral("x"),
        prefix + linkId.left(42) + QStringLiteral("="),
        prefix + linkId + QStringLiteral("\n"),
        QStringLiteral("TRIVALO://link-device/v1/") + linkId,
        QStringLiteral("trivalo://link-device/v2/") + linkId,
        QStringLiteral("https://example.com/") + linkId,
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(DeviceLink::parsePayload(text)) << text.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(LoginProblemTest, CodesWinOverStatuses) {
    const auto api = [](std::optional<int> status, std::optional<QString> code = std::nullopt) {
        return std::make_exception_ptr(ApiException(network::ApiErrorKind::server, QStringLiteral("x"), status, code));
    };
    const std::vector<std::pair<std::exception_ptr, QString>> cases{
        {api(401, QStringLiteral("DEVICE_LIMIT_REACHED")), login_texts::deviceLimit},
        {api(409, QStringLiteral("USERNAME_UNAVAILABLE")), login_texts::usernameUnavailable},
        {api(400, QStringLiteral("PHONE_REQUIRED")), login_texts::phoneRequired},
        {api(400), login_texts::checkData},
        {api(401), login_texts::checkData},
        {api(422), login_texts::checkData},
        {api(403), login_texts::methodUnavailable},
        {api(410), login_texts::codeExpired},
        {api(429), login_texts::tooManyAttempts},
        {api(500), login_texts::generic},
        {api(std::nullopt), login_texts::generic},
        {std::make_exception_ptr(formatting::FormatException(QStringLiteral("QR inválido."))), login_texts::generic},
        {std::make_exception_ptr(std::runtime_error("x")), login_texts::generic},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(loginProblem(error), text);
    }
}

class ConfiguredLoginApiTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedApiClient> client = std::make_shared<ScriptedApiClient>();
    ConfiguredLoginApi api{client, fixedKey};
};

TEST_F(ConfiguredLoginApiTest, StartSendsTheBodyInOrderAndNeedsA201) {
    client->answer(201, Json{{"challengeId", "c1"}});
    EXPECT_EQ(run(api.start(QStringLiteral("android"), QStringLiteral("didit"), QStringLiteral("+5511"), true))->value, "c1");
    const ApiRequest& sent = client->sent.at(0);
    EXPECT_EQ(sent.path, "/api/v1/auth/challenges");
    EXPECT_FALSE(sent.authenticated);
    EXPECT_EQ(sent.body->dump(), R"({"clientPlatform":"android","method":"didit","phone":"+5511","deviceKey":")" +
                                     deviceKey.toStdString() + R"(","deliveryChannel":"sms"})");

    client->answer(201, Json{{"challengeId", "c2"}});
    run(api.start(QStringLiteral("windows"), QStringLiteral("email"), QStringLiteral("a@b.c"), true));
    EXPECT_EQ(client->sent.at(1).body->dump(), R"({"clientPlatform":"windows","method":"email","email":"a@b.c","deviceKey":")" +
                                                   deviceKey.toStdString() + R"("})");

    for (const auto& [status, body] : std::vector<std::pair<int, Json>>{
             {200, Json{{"challengeId", "c"}}}, {201, Json{{"challengeId", ""}}}, {201, Json{{"challengeId", 3}}}, {201, Json()}}) {
        client->answer(status, body);
        EXPECT_EQ(failureText(run(api.start(QStringLiteral("windows"), QStringLiteral("email"), QStringLiteral("a@b.c")))),
                  "Desafio de acesso inválido.");
    }
}

TEST_F(ConfiguredLoginApiTest, VerifyEncodesTheChallengeIdAndOnboardNeedsTokens) {
    client->answer(200, Json{{"requiresProfile", true}, {"profileToken", "p"}});
    EXPECT_TRUE(run(api.verify(QStringLiteral("a/b?c"), QStringLiteral("123456")))->value->requiresProfile());
    EXPECT_EQ(client->sent.at(0).path, "/api/v1/auth/challenges/a%2Fb%3Fc/verify");
    EXPECT_EQ(client->sent.at(0).body->dump(), R"({"code":"123456"})");

    client->answer(200, Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", {{"id", "u"}}}});
    run(api.verify(QStringLiteral("c"), QStringLiteral("token"), true));
    EXPECT_EQ(client->sent.at(1).body->dump(), R"({"idToken":"token"})");

    client->answer(200, Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", {{"id", "u"}}}});
    EXPECT_EQ(run(api.onboard(QStringLiteral("p"), QStringLiteral("Ana"), QString()))->value->userId, "u");
    EXPECT_EQ(client->sent.at(2).body->dump(), R"({"profileToken":"p","name":"Ana"})");

    client->answer(200, Json{{"requiresProfile", true}, {"profileToken", "again"}});
    EXPECT_EQ(failureText(run(api.onboard(QStringLiteral("p"), QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("+55")))),
              "Sessão inválida.");
    EXPECT_EQ(client->sent.at(3).body->dump(), R"({"profileToken":"p","name":"Ana","username":"ana","phone":"+55"})");
}

TEST_F(ConfiguredLoginApiTest, CreateLinkSendsOnlyTheProofAndChecksThePayload) {
    const QString verifier = newLoginSecret();
    const QString payload = DeviceLink::payloadPrefix + linkId;
    client->answer(201, Json{{"id", linkId.toStdString()}, {"qrPayload", payload.toStdString()},
                             {"expiresAt", "2026-01-01T10:00:00-03:00"}});
    const auto created = run(api.createLink(verifier, QStringLiteral("windows")));
    ASSERT_TRUE(created->succeeded()) << created->errorMessage().toStdString();
    EXPECT_EQ(created->value->expiresAt, QDateTime(QDate(2026, 1, 1), QTime(13, 0), QTimeZone::utc()));
    EXPECT_EQ(created->value->expiresAt.timeSpec(), Qt::UTC);
    const Json& body = *client->sent.at(0).body;
    EXPECT_EQ(body["challenge"], loginProof(verifier).toStdString());
    EXPECT_EQ(body.dump().find(verifier.toStdString()), std::string::npos);

    const QString otherId = QString(linkId).replace(0, 1, u'Z');
    for (const Json& answer : std::vector<Json>{
             Json{{"id", otherId.toStdString()}, {"qrPayload", payload.toStdString()}, {"expiresAt", "2026-01-01T10:00:00Z"}},
             Json{{"id", linkId.toStdString()}, {"qrPayload", ("x" + payload).toStdString()}, {"expiresAt", "2026-01-01T10:00:00Z"}},
             Json{{"id", linkId.toStdString()}, {"qrPayload", payload.toStdString()}},
             Json::array()}) {
        client->answer(201, answer);
        EXPECT_EQ(failureText(run(api.createLink(verifier, QStringLiteral("windows")))), "QR inválido.") << answer.dump();
    }
    const auto wrongPlatform = run(api.createLink(verifier, QStringLiteral("linux")));
    EXPECT_TRUE(wrongPlatform->failed());
    EXPECT_EQ(client->sent.size(), 5u);  // refused before any request
}

TEST_F(ConfiguredLoginApiTest, ConsumeTellsPendingFromTokensAndOddStatuses) {
    client->answer(202, Json{{"status", "pending"}});
    const auto pending = run(api.consume(linkId, QStringLiteral("v")));
    ASSERT_TRUE(pending->succeeded());
    EXPECT_FALSE(pending->value->has_value());
    EXPECT_EQ(client->sent.at(0).path, "/api/v1/auth/device-links/" + linkId + "/consume");
    EXPECT_EQ(client->sent.at(0).body->dump(), R"({"verifier":"v"})");

    client->answer(200, Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", {{"id", "u"}}}});
    EXPECT_EQ((*run(api.consume(linkId, QStringLiteral("v")))->value)->accessToken, "a");

    const std::vector<std::pair<std::pair<int, Json>, QString>> failures{
        {{202, Json{{"status", "approved"}}}, QStringLiteral("Resposta inválida.")},
        {{201, Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"user", {{"id", "u"}}}}}, QStringLiteral("Resposta inválida.")},
        {{200, Json{{"requiresProfile", true}, {"profileToken", "p"}}}, QStringLiteral("Sessão inválida.")},
    };
    for (const auto& [answer, text] : failures) {
        client->answer(answer.first, answer.second);
        EXPECT_EQ(failureText(run(api.consume(linkId, QStringLiteral("v")))), text);
    }
}

TEST_F(ConfiguredLoginApiTest, ApprovingSideChecksIdSessionAndAnswers) {
    const network::IsCurrent current = [] { return true; };
    const network::IsCurrent gone = [] { return false; };
    for (const auto& [id, isCurrent] : std::vector<std::pair<QString, network::IsCurrent>>{
             {linkId.left(42), current}, {linkId + QStringLiteral("/x"), current}, {linkId, gone}, {linkId, {}}}) {
        EXPECT_EQ(failureText(run(api.inspectDevice(id, isCurrent))), "Solicitação inválida.");
        EXPECT_EQ(failureText(run(api.approve(id, isCurrent))), "Solicitação inválida.");
    }
    EXPECT_TRUE(client->sent.empty());

    client->answer(200, Json{{"id", linkId.toStdString()}, {"clientPlatform", "windows"}, {"expiresAt", "2026-01-01T10:00:00Z"}});
    const auto inspected = run(api.inspectDevice(linkId, current));
    ASSERT_TRUE(inspected->succeeded());
    EXPECT_EQ(inspected->value->clientPlatform, "windows");
    EXPECT_TRUE(client->sent.at(0).authenticated);
    EXPECT_TRUE(client->sent.at(0).isCurrent);

    for (const Json& answer : std::vector<Json>{
             Json{{"id", "other"}, {"clientPlatform", "windows"}, {"expiresAt", "2026-01-01T10:00:00Z"}},
             Json{{"id", linkId.toStdString()}, {"clientPlatform", "linux"}, {"expiresAt", "2026-01-01T10:00:00Z"}},
             Json{{"id", linkId.toStdString()}, {"clientPlatform", "ios"}}}) {
        client->answer(200, answer);
        EXPECT_EQ(failureText(run(api.inspectDevice(linkId, current))), "Dispositivo desconhecido.");
    }

    client->answer(204, Json());
    EXPECT_TRUE(run(api.approve(linkId, current))->succeeded());
    EXPECT_EQ(client->sent.back().path, "/api/v1/auth/device-links/" + linkId + "/approve");
    client->answer(200, Json::object());
    EXPECT_EQ(failureText(run(api.approve(linkId, current))), "Aprovação não confirmada.");
}

TEST(ConfiguredLoginApiIds, EveryIdStaysInsideItsPathSegment) {
    using Probe = ::trivalo::testing::HostileIdProbe;
    Probe probe;
    ConfiguredLoginApi api(probe.client(), fixedKey);
    const network::IsCurrent current = [] { return true; };
    const auto refusedWith = [](const QString& text) {
        return [text](const Exception& failure) { return failure.message() == text; };
    };
    probe.check("verify", "POST", QStringLiteral("/api/v1/auth/challenges/%1/verify"),
                [&](QString id) { return api.verify(id, QStringLiteral("123456")); },
                Probe::refusedAs<formatting::FormatException>(refusedWith(login_texts::invalidChallenge)));
    // Link ids have one shape, which no hostile id has.
    const auto badLink = Probe::refusedAs<async::StateError>(refusedWith(login_texts::invalidRequest));
    const QString link = QStringLiteral("/api/v1/auth/device-links/%1");
    probe.check("consume", "POST", link + QStringLiteral("/consume"),
                [&](QString id) { return api.consume(id, QStringLiteral("v")); }, badLink, true);
    probe.check("inspect", "GET", link, [&](QString id) { return api.inspectDevice(id, current); }, badLink, true);
    probe.check("approve", "POST", link + QStringLiteral("/approve"),
                [&](QString id) { return api.approve(id, current); }, badLink, true);
}

}  // namespace
}  // namespace trivalo::auth
