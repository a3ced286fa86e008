/*
 * Checks how a profile record is read from JSON and written back, and how the remote repository
 * turns server answers into a profile or a user text. The record tests start from one valid record
 * and change single keys. The repository tests script an answer before each call, then compare the
 * outcome and, for the successful calls, the request that was sent. Two helpers turn exceptions
 * into strings, so that success and failure fit in the same table column.
 */
#include "features/profile/data/profile.h"
#include "features/profile/data/profile_repository.h"

#include "features/conversations/data/conversations_scripted_api_client.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::profile {
namespace {

using conversations::testing::ScriptedApiClient;
using network::Json;
using network::ApiErrorKind;
using trivalo::testing::waitForTask;

// A record that passes all the checks, so that a refusal in the table below comes from the one key
// the case changed.
Json record() {
    return Json::parse(R"({"id":"u1","displayName":"Ana","username":"ana","about":"Olá",)"
                       R"("avatarUrl":"/api/v1/profile/avatars/u1","updatedAt":"2026-03-04T05:06:07.123Z"})");
}

// Gives "ok" or the text of the ProfileException. Another type of exception is not caught and
// fails the test.
QString readOutcome(const Json& json) {
    try {
        Profile::fromJson(json);
        return QStringLiteral("ok");
    } catch (const ProfileException& error) {
        return error.message();
    }
}

TEST(ProfileRecordTest, TheReaderRefusesEveryBrokenRule) {
    const QString ok = QStringLiteral("ok");
    const QString invalid = profile_texts::invalidResponse;
    const struct {
        const char* key;
        Json value;  // a discarded value removes the key
        QString expected;
    } cases[] = {
        {"id", Json::value_t::discarded, invalid},
        {"id", "", invalid},
        {"id", 7, invalid},
        {"displayName", "", invalid},
        {"displayName", " ", ok},  // raw length: one blank passes
        {"displayName", nullptr, invalid},
        {"username", Json::value_t::discarded, ok},
        {"username", nullptr, ok},
        {"username", "", ok},
        {"username", 3, invalid},
        {"about", Json::value_t::discarded, invalid},
        {"about", nullptr, invalid},
        {"about", "", ok},
        {"avatarUrl", nullptr, ok},
        {"avatarUrl", false, invalid},
        {"updatedAt", "ontem", invalid},
        {"updatedAt", 1700000000, invalid},
        {"updatedAt", Json::value_t::discarded, invalid},
        {"unknown", Json::object(), ok},
    };
    for (const auto& c : cases) {
        // Starts from a fresh copy, so that no change carries over into the next case.
        Json json = record();
        if (c.value.is_discarded()) {
            json.erase(c.key);
        } else {
            // Adds the key if the record lacks it, as in the "unknown" case, which shows that
            // extra keys are ignored.
            json[c.key] = c.value;
        }
        EXPECT_EQ(readOutcome(json), c.expected) << c.key << " " << c.value.dump();
    }
    // Valid JSON that is not an object is refused with the same text as a broken field.
    EXPECT_EQ(readOutcome(Json::array()), invalid);
}

TEST(ProfileRecordTest, TextsAreKeptAsReceivedAndTimesWrittenBackInUtc) {
    Json json = record();
    json["displayName"] = "  Ana  ";
    json["username"] = "";
    // 07:06:07 at two hours ahead of UTC is 05:06:07Z, and the six decimals must survive the
    // conversion.
    json["updatedAt"] = "2026-03-04T07:06:07.123456+02:00";
    const Profile profile = Profile::fromJson(json);
    EXPECT_EQ(profile.displayName, QStringLiteral("  Ana  "));
    // The field is optional, so this holds only if a value is present and empty; a missing
    // username would not equal an empty string.
    EXPECT_EQ(profile.username, QString());
    EXPECT_EQ(profile.toJson().dump(),
              R"({"id":"u1","displayName":"  Ana  ","username":"","about":"Olá",)"
              R"("avatarUrl":"/api/v1/profile/avatars/u1","updatedAt":"2026-03-04T05:06:07.123456Z"})");

    json.erase("username");
    json["avatarUrl"] = nullptr;
    json["updatedAt"] = "2026-03-04T05:06:07Z";
    // A missing username is left out again, while a missing picture is written as null. A time in
    // whole seconds gets three decimals. Comparing the dumped text also pins the order of the
    // keys.
    EXPECT_EQ(Profile::fromJson(json).toJson().dump(),
              R"({"id":"u1","displayName":"  Ana  ","about":"Olá","avatarUrl":null,)"
              R"("updatedAt":"2026-03-04T05:06:07.000Z"})");
}

QString outcome(QCoro::Task<Profile> task) {
    try {
        return waitForTask(std::move(task)).id;
    } catch (const ProfileException& error) {
        return error.message();
    }
}

TEST(ProfileRepositoryTest, ReadsAndSavesTheOwnProfile) {
    auto api = std::make_shared<ScriptedApiClient>();
    RemoteProfileRepository repository(api);
    api->script(ScriptedApiClient::ok(record()));
    EXPECT_EQ(outcome(repository.getMyProfile()), QStringLiteral("u1"));
    EXPECT_EQ(api->last().method, "GET");
    EXPECT_EQ(api->last().path, QStringLiteral("/api/v1/profile/me"));

    // Both texts go out whatever changed, exactly as given.
    api->script(ScriptedApiClient::ok(record()));
    // The null string must arrive as an empty text, not as JSON null or a missing key.
    EXPECT_EQ(outcome(repository.updateMyProfile(QStringLiteral("Ana"), QString())), QStringLiteral("u1"));
    EXPECT_EQ(api->last().method, "PATCH");
    EXPECT_EQ(api->last().path, QStringLiteral("/api/v1/profile/me"));
    EXPECT_EQ(api->last().body->dump(), R"({"displayName":"Ana","about":""})");
}

TEST(ProfileRepositoryTest, FailuresMapToUserTextsAndAFailedReadSaysSo) {
    // With a failure set, the body is unused; without one, the body is sent as a successful
    // answer. Status 400 and 500 give a text that depends on the operation, whereas a lost
    // session, a lost connection and an unreadable answer read the same for both.
    const struct {
        std::optional<network::ApiException> failure;
        Json body;
        QString read;
        QString update;
    } cases[] = {
        {ScriptedApiClient::http(401), nullptr, profile_texts::sessionExpired, profile_texts::sessionExpired},
        {ScriptedApiClient::transport(ApiErrorKind::network), nullptr, profile_texts::cannotConnect,
         profile_texts::cannotConnect},
        {ScriptedApiClient::transport(ApiErrorKind::timeout), nullptr, profile_texts::cannotConnect,
         profile_texts::cannotConnect},
        {ScriptedApiClient::http(500), nullptr, profile_texts::loadFailed, profile_texts::updateFailed},
        {ScriptedApiClient::http(400), nullptr, profile_texts::loadFailed, profile_texts::updateFailed},
        {std::nullopt, Json::array(), profile_texts::invalidResponse, profile_texts::invalidResponse},
        {std::nullopt, Json{{"id", "u1"}}, profile_texts::invalidResponse, profile_texts::invalidResponse},
    };
    auto api = std::make_shared<ScriptedApiClient>();
    RemoteProfileRepository repository(api);
    for (const auto& c : cases) {
        const auto answer = [&] {
            return c.failure ? ScriptedApiClient::failing(*c.failure) : ScriptedApiClient::ok(c.body);
        };
        // Scripted once for the read and again for the update, so that both meet the same answer.
        api->script(answer());
        EXPECT_EQ(outcome(repository.getMyProfile()), c.read) << c.body.dump();
        api->script(answer());
        EXPECT_EQ(outcome(repository.updateMyProfile(QStringLiteral("A"), QStringLiteral("B"))), c.update)
            << c.body.dump();
    }
}

}  // namespace
}  // namespace trivalo::profile
