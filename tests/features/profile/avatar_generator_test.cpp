/*
 * Checks AvatarGenerator one HTTP exchange at a time: what it sends, how status, headers and body
 * become PNG bytes or a failure text, and when it gives up. The fixture's generate() launches the
 * coroutine and pumps the fake clock until the request is out or refused. The test then plays the
 * server, in pieces where size or timing matters, and pumps again to reach the outcome. The
 * refresher and the sessionCurrent flag stay within the test's reach, so it can change what a
 * renewal yields or end the session while a request is open.
 */
#include "features/profile/data/avatar_generator.h"

#include "core/network/api_exception.h"
#include "features/auth/auth_test_support.h"
#include "features/profile/data/avatar_exception.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace trivalo::profile {
namespace {

using namespace std::chrono_literals;
using auth::testing::launch;
using trivalo::testing::FakeHttpClient;
namespace texts = generation_texts;

// A signature with filler, not a decodable picture: the generator accepts it, so it does not
// decode. The size is 8 + 24 = 32 bytes, which the slow-body test sends as four pieces of 8.
const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(24, 'p');
// 5,242,880 bytes. A body may reach exactly this size; one byte more is too many.
constexpr qint64 limit = 5 * 1024 * 1024;

// Without a length the header is left out altogether, while 0 is sent as a declared length of
// zero. The two lead to different outcomes in the mapping test.
QMap<QString, QString> pngHeaders(std::optional<qint64> length) {
    QMap<QString, QString> headers{{QStringLiteral("content-type"), QStringLiteral("image/png")}};
    if (length) headers.insert(QStringLiteral("content-length"), QString::number(*length));
    return headers;
}

// Renews to "fresh" (or to nothing), counting the renewals.
class CountingRefresher final : public network::TokenRefresher {
public:
    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent stillCurrent) override {
        // Counted before the session check, so a count of 0 means that refresh() was not even
        // started. An empty check passes as current.
        ++calls;
        if (stillCurrent && !stillCurrent()) co_return std::nullopt;
        co_return next;
    }
    std::optional<QString> next = QStringLiteral("fresh");
    int calls = 0;
};

class AvatarGeneratorTest : public ::testing::Test {
protected:
    AvatarGeneratorTest() { tokens->setAccessToken(QStringLiteral("access")); }
    // Requests a test left open end here, so no generation is left suspended.
    void TearDown() override {
        http->failUnfinished();
        clock.pump();
    }

    // Comes back with the coroutine suspended on an open exchange, or already failed if nothing
    // could be sent. The caller shares the outcome and reads it after answering.
    std::shared_ptr<auth::testing::Outcome<QByteArray>> generate(const QString& description) {
        auto outcome = launch(generator->generate(description));
        clock.pump();
        return outcome;
    }

    static QString failureText(const auth::testing::Outcome<QByteArray>& outcome) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(outcome.failed());
        return outcome.errorMessage();
    }

    // Rethrows the stored exception to inspect its type; an ApiException of another kind and any
    // other exception give false. rethrow_exception needs a non-null pointer, so callers assert
    // failed() first.
    static bool isTimeout(const auth::testing::Outcome<QByteArray>& outcome) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const network::ApiException& failure) {
            return failure.kind() == network::ApiErrorKind::timeout;
        } catch (...) {
            return false;
        }
    }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens = std::make_shared<auth::InMemoryTokenStore>();
    std::shared_ptr<CountingRefresher> refresher = std::make_shared<CountingRefresher>();
    // The generator's lambda reads this through `this` at the time of a check, so a change made
    // during a request is seen. It is declared before the generator and therefore outlives it.
    bool sessionCurrent = true;
    std::unique_ptr<AvatarGenerator> generator = std::make_unique<AvatarGenerator>(
        http, QUrl(QStringLiteral("https://api.example.test/base/")), clock, tokens, refresher,
        [this] { return sessionCurrent; });
};

TEST_F(AvatarGeneratorTest, PostsTheTrimmedDescriptionWithTheTokenAndNoRedirects) {
    const auto outcome = generate(QStringLiteral("  Um farol à noite \n"));
    ASSERT_EQ(http->count(), 1u);
    const auto& sent = http->at(0);
    EXPECT_EQ(sent.request.method, "POST");
    // The path is added below /base/ and does not replace it.
    EXPECT_EQ(sent.request.url.toString(), "https://api.example.test/base/api/v1/profile/me/avatar-generation");
    EXPECT_EQ(sent.header("Authorization"), "Bearer access");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Accept"), "image/png");
    // A redirect comes back as an ordinary answer, which is how the 302 in the mapping test ends
    // as createFailed.
    EXPECT_EQ(sent.request.redirects, network::RedirectHandling::returnToCaller);
    // Compared as parsed JSON, so spacing does not matter but an additional field would fail.
    EXPECT_EQ(nlohmann::ordered_json::parse(sent.request.body.toStdString()),
              nlohmann::ordered_json({{"prompt", "Um farol à noite"}}));
    http->at(0).answer(FakeHttpClient::reply(200, png, pngHeaders(png.size())));
    clock.pump();
    ASSERT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();
    EXPECT_EQ(*outcome->value, png);
}

// Descriptions are measured after trimming, in UTF-16 units; a refused one, or a missing token,
// sends nothing.
TEST_F(AvatarGeneratorTest, RefusesBadDescriptionsAndAMissingTokenWithoutSending) {
    // The padded row is 504 units as given and 500 once trimmed, so measuring before trimming
    // would refuse it. The last row has only 251 characters, yet 251 * 2 = 502 units, so counting
    // characters would let it through.
    const struct {
        QString description;
        bool accepted;
    } cases[] = {
        {QStringLiteral("   \t"), false},
        {QString(500, u'a'), true},
        {QStringLiteral("  ") + QString(500, u'a') + QStringLiteral("  "), true},
        {QString(501, u'a'), false},
        // 251 characters outside the basic plane are 502 units.
        {QStringLiteral("\U0001F600").repeated(251), false},
    };
    for (const auto& each : cases) {
        // Accepted requests stay open until TearDown, so each case compares with the count just
        // before it.
        const std::size_t before = http->count();
        const auto outcome = generate(each.description);
        EXPECT_EQ(http->count() - before, each.accepted ? 1u : 0u) << each.description.size();
        if (!each.accepted) {
            EXPECT_EQ(failureText(*outcome), texts::describe);
        }
    }
    tokens->setAccessToken(QString());
    const std::size_t before = http->count();
    // The description is valid here, so the failure comes from the token.
    EXPECT_EQ(failureText(*generate(QStringLiteral("ok"))), texts::signInAgain);
    EXPECT_EQ(http->count(), before);
}

// Only a 200 PNG of a sound length is read as a picture; every other answer says why by status.
TEST_F(AvatarGeneratorTest, MapsEachAnswerToThePictureOrItsText) {
    const auto headers = [](const QString& type, std::optional<qint64> length = std::nullopt) {
        QMap<QString, QString> map{{QStringLiteral("content-type"), type}};
        if (length) map.insert(QStringLiteral("content-length"), QString::number(*length));
        return map;
    };
    // Status, type and a declared length of 0 or above the limit are judged from the head alone.
    // Other faults show only in the body: one row declares 33 bytes and delivers 32, one stops a
    // byte short of the 8-byte signature, and one has another format's signature. The type is
    // matched without regard to case, surrounding spaces or parameters.
    const struct {
        int status;
        QMap<QString, QString> headers;
        QByteArray body;
        QString expected;  // empty: the body is the answer
    } cases[] = {
        {200, pngHeaders(std::nullopt), png, {}},
        {200, headers(QStringLiteral(" Image/PNG ; charset=binary"), png.size()), png, {}},
        {200, headers(QStringLiteral("image/jpeg")), png, texts::createFailed},
        {200, pngHeaders(0), {}, texts::createFailed},
        {200, pngHeaders(limit + 1), png, texts::createFailed},
        {201, pngHeaders(png.size()), png, texts::createFailed},
        {200, pngHeaders(png.size() + 1), png, texts::invalidImage},
        {200, pngHeaders(std::nullopt), png.left(7), texts::invalidImage},
        {200, pngHeaders(std::nullopt), QByteArray("GIF89a") + QByteArray(20, 'g'), texts::invalidImage},
        {403, {}, "{}", texts::signInAgain},
        {422, {}, "{}", texts::refusedDescription},
        {429, {}, "{}", texts::limitReached},
        {503, {}, "{}", texts::unavailable},
        {500, {}, "{}", texts::createFailed},
        {302, {{QStringLiteral("location"), QStringLiteral("https://elsewhere.test/")}}, {}, texts::createFailed},
    };
    for (const auto& each : cases) {
        const auto outcome = generate(QStringLiteral("farol"));
        auto& exchange = *http->exchanges().back();
        // The head goes out alone, so that after the pump the generator has either aborted on it
        // or is waiting for the body.
        exchange.beginAnswer(each.status, each.headers);
        clock.pump();
        // Anything but a picture is told by its status: its body is never read.
        const bool refusedByHead = !each.expected.isEmpty() && each.expected != texts::invalidImage;
        EXPECT_EQ(exchange.aborted, refusedByHead) << each.status;
        if (!exchange.aborted) {
            exchange.sendBodyPiece(each.body);
            exchange.endAnswer();
            clock.pump();
        }
        // Refused answers are done here without finishAborted(): the text is known from the head,
        // and the generator does not wait for the aborted call to end.
        ASSERT_TRUE(outcome->done) << each.status;
        if (each.expected.isEmpty()) {
            EXPECT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();
        } else {
            EXPECT_EQ(failureText(*outcome), each.expected) << each.status << " " << each.body.size();
        }
    }
}

// Reading stops as soon as the body passes the limit, whatever the server still sends.
TEST_F(AvatarGeneratorTest, StopsReadingPastFiveMebibytes) {
    const auto outcome = generate(QStringLiteral("farol"));
    auto& exchange = http->at(0);
    exchange.beginAnswer(200, pngHeaders(std::nullopt));
    // Signature and filler together make exactly the limit, so the generation must still be
    // waiting.
    exchange.sendBodyPiece(png + QByteArray(limit - png.size(), 'x'));
    clock.pump();
    EXPECT_FALSE(outcome->done);
    // Crosses the limit by one byte. No length was declared and the answer is not ended, so only a
    // running count of received bytes can notice it.
    exchange.sendBodyPiece("y");
    clock.pump();
    EXPECT_EQ(failureText(*outcome), texts::tooLarge);
    EXPECT_TRUE(exchange.call->isFinished());
}

TEST_F(AvatarGeneratorTest, WaitsOneHundredEightySecondsForHeadersAndThirtyBetweenPieces) {
    // Silent server: nothing until 180 s, then the request is aborted and reported as a time-out.
    auto silent = generate(QStringLiteral("farol"));
    clock.advance(179s);
    EXPECT_FALSE(http->at(0).aborted);
    // The limit is reached at 180 s exactly: 179 s leaves the request alone, one more ends it.
    clock.advance(1s);
    EXPECT_TRUE(http->at(0).aborted);
    // Aborting does not end the exchange in the fake client; this does, and the outcome must then
    // be a time-out rather than a plain abort.
    http->finishAborted();
    clock.pump();
    ASSERT_TRUE(silent->failed());
    EXPECT_TRUE(isTimeout(*silent));

    // A slow but steady body is read to the end; a pause of 30 s ends it.
    auto steady = generate(QStringLiteral("farol"));
    auto& slow = http->at(1);
    // 170 s up to the head and 29 s before each of four pieces make 170 + 4 * 29 = 286 s. That is
    // far over 180 s, but no single wait reaches its own limit, because the wait for the body
    // starts afresh with each piece.
    clock.advance(170s);
    slow.beginAnswer(200, pngHeaders(png.size()));
    for (int piece = 0; piece < png.size(); piece += 8) {
        clock.advance(29s);
        slow.sendBodyPiece(png.mid(piece, 8));
    }
    slow.endAnswer();
    clock.pump();
    ASSERT_TRUE(steady->succeeded()) << steady->errorMessage().toStdString();
    EXPECT_EQ(*steady->value, png);

    auto stalled = generate(QStringLiteral("farol"));
    auto& stalling = http->at(2);
    stalling.beginAnswer(200, pngHeaders(png.size()));
    // 8 of the 32 declared bytes arrive, then nothing, so the 30 s count from this piece.
    stalling.sendBodyPiece(png.left(8));
    clock.advance(29s);
    EXPECT_FALSE(stalling.aborted);
    clock.advance(1s);
    EXPECT_TRUE(stalling.aborted);
    http->finishAborted();
    clock.pump();
    ASSERT_TRUE(stalled->failed());
    EXPECT_TRUE(isTimeout(*stalled));
    // Neither success nor a time-out may leave a timer behind to fire for a request that is over.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

// An expired access token is renewed once and the request repeated with the new one; a second
// 401, or a renewal that gives nothing, asks the user to sign in again.
TEST_F(AvatarGeneratorTest, RenewsAnExpiredTokenOnceAndRepeats) {
    // The 0 in the last row is never sent: a renewal that yields nothing leads to no second
    // request, and the block for it is skipped.
    const struct {
        std::optional<QString> renewedTo;
        int secondStatus;
        QString expected;  // empty: the picture
        std::size_t requests;
    } cases[] = {
        {QStringLiteral("fresh"), 200, {}, 2},
        {QStringLiteral("fresh"), 401, texts::signInAgain, 2},
        {std::nullopt, 0, texts::signInAgain, 1},
    };
    for (const auto& each : cases) {
        // Starting from an empty list keeps index 0 for the first try and 1 for the repeat in
        // every case.
        http->exchanges().clear();
        refresher->calls = 0;
        refresher->next = each.renewedTo;
        const auto outcome = generate(QStringLiteral("farol"));
        http->at(0).answer(FakeHttpClient::reply(401, R"({"error":{"code":"unauthorized"}})"));
        clock.pump();
        if (http->count() > 1) {
            EXPECT_EQ(http->at(1).header("Authorization"), "Bearer fresh");
            http->at(1).answer(FakeHttpClient::reply(each.secondStatus, each.secondStatus == 200 ? png : QByteArray("{}"),
                                                     each.secondStatus == 200 ? pngHeaders(png.size())
                                                                              : QMap<QString, QString>{}));
            clock.pump();
        }
        // Holds for the second 401 too: the repeated request does not lead to another renewal, so
        // the exchange cannot go round in circles.
        EXPECT_EQ(refresher->calls, 1);
        EXPECT_EQ(http->count(), each.requests);
        if (each.expected.isEmpty()) {
            EXPECT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();
        } else {
            EXPECT_EQ(failureText(*outcome), each.expected);
        }
    }
}

// A generation outliving its session renews nothing and answers nothing; closing aborts what is
// in flight and refuses what comes after.
TEST_F(AvatarGeneratorTest, EndsWithItsSessionAndWhenClosed) {
    const auto late = generate(QStringLiteral("farol"));
    sessionCurrent = false;
    http->at(0).answer(FakeHttpClient::reply(401, "{}"));
    clock.pump();
    EXPECT_TRUE(late->failed());
    // The 401 would normally start a renewal. A count of 0 shows that the session is checked
    // before the refresher is asked, not merely inside it.
    EXPECT_EQ(refresher->calls, 0);
    EXPECT_EQ(http->count(), 1u);

    // Makes the same generator usable again, so the failures below come from close().
    sessionCurrent = true;
    const auto running = generate(QStringLiteral("farol"));
    generator->close();
    // Checked before any pump, so close() has to abort within the call itself.
    EXPECT_TRUE(http->at(1).aborted);
    http->finishAborted();
    clock.pump();
    EXPECT_TRUE(running->failed());
    EXPECT_TRUE(generate(QStringLiteral("farol"))->failed());
    EXPECT_EQ(http->count(), 2u);
}

}  // namespace
}  // namespace trivalo::profile
