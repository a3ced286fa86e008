/*
 * Checks how a caller's identity is fetched and published for a call notice, with HTTP and time
 * both faked. The first fixture scripts one answer and runs a single fetch; the derived one queues
 * several answers and runs the whole load, which fetches, loads a picture, fetches again and hands
 * its result to a publish callback. Tests start from an answer that passes the checks and then
 * change one thing, so an empty result points at that change. Waiting for the task inside the
 * helpers matters, because the callbacks refer to the fixture and its fakes.
 */
#include "features/notifications/application/cold_call_notice_identity.h"

#include "base/instant.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace trivalo::notifications {
namespace {

using Json = nlohmann::ordered_json;

// Contains the letters a to f on purpose: the invite test upper-cases this id and expects a
// refusal, which an id of digits alone could not show.
const QString callId = QStringLiteral("0123456789abcdef01234567");
const QString userId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");

// Runs one fetch against a scripted answer. The expiry in the invite and the expiry in the answer
// both come from expiresAt, so they agree to the millisecond unless a test changes one.
class ColdCallerFetchTest : public ::testing::Test {
public:
    async::FakeClock clock;
    std::shared_ptr<testing::FakeHttpClient> http = std::make_shared<testing::FakeHttpClient>();
    // Reads the clock, so it must stay declared after it: members are initialised in declaration
    // order. The value is fixed at construction and does not move when a test advances the clock.
    std::int64_t expiresAt = clock.now().toMSecsSinceEpoch() + 30'000;

    // The spaces around the name are there to be trimmed: "  Ana  " has to come back as "Ana".
    Json answer() const {
        return {{"callId", callId.toStdString()},
                {"recipientId", userId.toStdString()},
                {"kind", "video"},
                {"callerId", "bbbbbbbbbbbbbbbbbbbbbbbb"},
                {"name", "  Ana  "},
                {"avatarUrl", "/api/v1/profile/avatars/bbbbbbbbbbbbbbbbbbbbbbbb-1.png"},
                {"expiresAt", formatting::Instant::fromMillisecondsSinceEpoch(expiresAt).toUtcIso8601().toStdString()}};
    }

    std::optional<ColdCaller> fetch(QByteArray body, QMap<QString, QString> headers = {}, int status = 200) {
        // The responder copies status, body and headers, so it does not depend on the arguments of
        // this call. Each fetch replaces the previous responder, while the count of recorded
        // requests is not reset here.
        http->responder = [=](const network::HttpRequest&) { return testing::FakeHttpClient::reply(status, body, headers); };
        ColdCallerLoad load;
        load.accessToken = QStringLiteral("token-1");
        load.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
        load.http = http;
        load.clock = &clock;
        // The session check passes here, so an empty result comes from the answer, the address or
        // the expiry and not from a lost session.
        load.stillValid = []() -> QCoro::Task<bool> { co_return true; };
        return testing::waitForTask(loadColdCallerFetch(load, ColdCallInvite{callId, userId, expiresAt}));
    }
};

TEST_F(ColdCallerFetchTest, AGoodAnswerGivesTheTrimmedCallerAndTheRequestCarriesTheToken) {
    const std::optional<ColdCaller> caller = fetch(QByteArray::fromStdString(answer().dump()));
    ASSERT_TRUE(caller);
    // The values stand in the order avatar URL, caller id, kind, name. The avatar stays the
    // relative path that the server sent.
    EXPECT_EQ(*caller, (ColdCaller{QStringLiteral("/api/v1/profile/avatars/bbbbbbbbbbbbbbbbbbbbbbbb-1.png"),
                                   QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), QStringLiteral("video"),
                                   QStringLiteral("Ana")}));
    ASSERT_EQ(http->count(), 1u);
    EXPECT_EQ(http->at(0).request.url.toString(),
              QStringLiteral("https://api.example.test/api/v1/calls/%1/incoming-identity").arg(callId));
    EXPECT_EQ(http->at(0).header("Authorization"), "Bearer token-1");
    // A redirect is handed back instead of followed, so the request with its bearer token goes
    // only to the address checked above.
    EXPECT_EQ(http->at(0).request.redirects, network::RedirectHandling::returnToCaller);
}

TEST_F(ColdCallerFetchTest, AnAnswerThatBreaksARuleGivesNothing) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // Writes an instant in the same format as answer(), so the expiry case differs in its value
    // and not in its form.
    const auto at = [this](std::int64_t ms) {
        return formatting::Instant::fromMillisecondsSinceEpoch(ms).toUtcIso8601().toStdString();
    };
    // Every entry spoils one field of a good answer. The expiry has to match the invite exactly,
    // since one millisecond more is refused. The avatar path must keep its depth: the good one has
    // five segments (api, v1, profile, avatars, file), and b/a.png makes six.
    const std::vector<Case> cases = {
        {"expiry one millisecond later", [&](Json& j) { j["expiresAt"] = at(expiresAt + 1); }},
        {"expiry not a time", [](Json& j) { j["expiresAt"] = 5; }},
        {"caller is the recipient", [](Json& j) { j["callerId"] = userId.toStdString(); }},
        {"caller id in upper case", [](Json& j) { j["callerId"] = "BBBBBBBBBBBBBBBBBBBBBBBB"; }},
        {"another call", [](Json& j) { j["callId"] = "fedcba9876543210fedcba98"; }},
        {"another recipient", [](Json& j) { j["recipientId"] = "cccccccccccccccccccccccc"; }},
        {"an unknown kind", [](Json& j) { j["kind"] = "screen"; }},
        {"a blank name", [](Json& j) { j["name"] = "   "; }},
        {"a name of 257 units", [](Json& j) { j["name"] = std::string(257, 'a'); }},
        {"an avatar with a query", [](Json& j) { j["avatarUrl"] = "/api/v1/profile/avatars/a.png?x=1"; }},
        {"an avatar with ..", [](Json& j) { j["avatarUrl"] = "/api/v1/profile/avatars/.."; }},
        {"an avatar of six segments", [](Json& j) { j["avatarUrl"] = "/api/v1/profile/avatars/b/a.png"; }},
        {"an avatar elsewhere", [](Json& j) { j["avatarUrl"] = "https://elsewhere.test/api/v1/profile/avatars/a"; }},
        {"an avatar that is no text", [](Json& j) { j["avatarUrl"] = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh answer for each case keeps one change from carrying over into the next.
        Json changed = answer();
        c.change(changed);
        EXPECT_EQ(fetch(QByteArray::fromStdString(changed.dump())), std::nullopt);
    }
}

TEST_F(ColdCallerFetchTest, TheAnswerMustBeA200OfAtMost8192Bytes) {
    Json small = answer();
    // Without an avatar the answer is still accepted, as the first expectation below shows; the
    // field is optional, but a wrong value in it is not.
    small.erase("avatarUrl");
    const QByteArray good = QByteArray::fromStdString(small.dump());
    EXPECT_TRUE(fetch(good).has_value());
    EXPECT_EQ(fetch(good, {}, 201), std::nullopt);
    // The body itself is short here. The declared length alone, one byte over 8192, is enough for
    // a refusal.
    EXPECT_EQ(fetch(good, {{QStringLiteral("content-length"), QStringLiteral("8193")}}), std::nullopt);
    // 8193 bytes, no declared length: the padding keeps it valid JSON.
    QByteArray padded = good;
    // Fills up to exactly 8193 bytes: a body of 200 bytes would get 7993 spaces. The size limit is
    // thus the only rule that this answer breaks.
    padded.append(QByteArray(8193 - good.size(), ' '));
    ASSERT_EQ(padded.size(), 8193);
    EXPECT_EQ(fetch(padded), std::nullopt);
    // Valid JSON that is not an object, then JSON that is cut off. Both must end in an empty
    // result and not in an exception that reaches the caller.
    EXPECT_EQ(fetch("[1, 2]"), std::nullopt);
    EXPECT_EQ(fetch("{"), std::nullopt);
}

TEST_F(ColdCallerFetchTest, NoRequestOnceTheInviteExpired) {
    // Moves the clock to exactly expiresAt, 30,000 ms after the start. The boundary already counts
    // as expired.
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(fetch(QByteArray::fromStdString(answer().dump())), std::nullopt);
    EXPECT_EQ(http->count(), 0u);
}


// The same instant is given once as a 64-bit integer and once as decimal text, and both must read
// as 1,700,000,000,000.
TEST(ColdCallInvite, TheExpiryMayBeANumberOrDecimalTextAndIdsMustBeServerIds) {
    const auto invite = [](platform::EncodableValue expires, QString call = callId) {
        return platform::EncodableValue(platform::EncodableMap{
            {"type", "call.invite"}, {"callId", call}, {"recipientId", userId}, {"expiresAt", expires}});
    };
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(readColdCallInvite(invite(std::int64_t(1'700'000'000'000))));
    EXPECT_EQ(readColdCallInvite(invite(std::int64_t(1'700'000'000'000)))->expiresAt, 1'700'000'000'000);
    EXPECT_EQ(readColdCallInvite(invite("1700000000000"))->expiresAt, 1'700'000'000'000);
    EXPECT_EQ(readColdCallInvite(invite("soon")), std::nullopt);
    // The expiry is good here, so the refusal comes from the upper-case id alone.
    EXPECT_EQ(readColdCallInvite(invite("1700000000000", callId.toUpper())), std::nullopt);
}

// Two fetches around the picture: what the second one says is what is published.
class ColdCallerLoadTest : public ColdCallerFetchTest {
public:
    std::vector<std::pair<std::optional<ColdCaller>, std::optional<QByteArray>>> published;
    // Counts the session checks across a load; together with validUntil it decides at which check
    // the session is lost.
    int validChecks = 0;
    // Number of checks that answer true before the rest answer false.
    int validUntil = 100;

    // The coroutines are static and take what they need as parameters, which are kept in the
    // coroutine's own frame. A capturing lambda that was itself a coroutine would depend on its
    // closure living until the end.
    static QCoro::Task<void> record(ColdCallerLoadTest* self, std::optional<ColdCaller> caller,
                                    std::optional<QByteArray> picture) {
        self->published.emplace_back(std::move(caller), std::move(picture));
        co_return;
    }
    // Counts before comparing: with validUntil at 2 the first and second check pass and the third
    // fails.
    static QCoro::Task<bool> valid(ColdCallerLoadTest* self) { co_return ++self->validChecks <= self->validUntil; }
    static QCoro::Task<std::optional<QByteArray>> picture(QString) { co_return QByteArray("png"); }

    void run(std::vector<QByteArray> answers) {
        // Shared, so that copies of the responder take answers from one queue.
        auto queue = std::make_shared<std::vector<QByteArray>>(std::move(answers));
        http->responder = [queue](const network::HttpRequest&) {
            // Needs at least one answer, since front() on an empty vector is undefined. The last
            // answer stays in the queue and is repeated for further requests.
            const QByteArray body = queue->front();
            if (queue->size() > 1) queue->erase(queue->begin());
            return testing::FakeHttpClient::reply(200, body);
        };
        ColdCallerLoad load;
        load.accessToken = QStringLiteral("token-1");
        load.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
        load.http = http;
        load.clock = &clock;
        load.stillValid = [this] { return valid(this); };
        // The expiry travels as decimal text here, while the test for a plain http address sends
        // it as a number.
        load.invite = platform::EncodableMap{
            {"type", "call.invite"}, {"callId", callId}, {"recipientId", userId}, {"expiresAt", QString::number(expiresAt)}};
        load.publish = [this](std::optional<ColdCaller> caller, std::optional<QByteArray> thumbnail) {
            return record(this, std::move(caller), std::move(thumbnail));
        };
        load.loadPicture = [](QString url) { return picture(std::move(url)); };
        testing::waitForTask(loadColdCaller(std::move(load)));
    }
};

TEST_F(ColdCallerLoadTest, TheSameCallerTwiceIsPublishedWithThePicture) {
    const QByteArray body = QByteArray::fromStdString(answer().dump());
    run({body, body});
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].first->name, QStringLiteral("Ana"));
    EXPECT_EQ(published[0].second, QByteArray("png"));
}

// The second answer decides the name. As it differs from the first, the picture loaded in between
// is dropped and the caller is published without it.
TEST_F(ColdCallerLoadTest, ANameChangedBetweenTheFetchesIsPublishedWithoutThePicture) {
    Json renamed = answer();
    renamed["name"] = "Ana Souza";
    run({QByteArray::fromStdString(answer().dump()), QByteArray::fromStdString(renamed.dump())});
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].first->name, QStringLiteral("Ana Souza"));
    EXPECT_EQ(published[0].second, std::nullopt);
}

// Nothing at all is published, not even a pair of empty values: the callback must not run for a
// session that is gone.
TEST_F(ColdCallerLoadTest, ASignOutBetweenTheFetchesPublishesNothing) {
    // Valid for the first fetch and the check after it, then the stored session changed.
    validUntil = 2;
    const QByteArray body = QByteArray::fromStdString(answer().dump());
    run({body, body});
    EXPECT_TRUE(published.empty());
}

TEST_F(ColdCallerLoadTest, NoTokenLeavesForAnAddressThatIsNotHttps) {
    http->responder = [](const network::HttpRequest&) { return testing::FakeHttpClient::reply(500); };
    ColdCallerLoad load;
    load.accessToken = QStringLiteral("token-1");
    // The scheme is the only thing wrong with this load, so the count of zero shows that it is
    // checked before a request is made.
    load.apiBaseUrl = QUrl(QStringLiteral("http://api.example.test/"));
    load.http = http;
    load.clock = &clock;
    load.stillValid = [this] { return valid(this); };
    load.invite = platform::EncodableMap{
        {"type", "call.invite"}, {"callId", callId}, {"recipientId", userId}, {"expiresAt", expiresAt}};
    testing::waitForTask(loadColdCaller(std::move(load)));
    EXPECT_EQ(http->count(), 0u);
}

}  // namespace
}  // namespace trivalo::notifications
