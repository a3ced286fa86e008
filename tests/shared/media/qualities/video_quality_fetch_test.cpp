/*
 * Exercises a single catalogue fetch, below the providers: the request it sends, the answers it
 * accepts, the one renewal after a 401, and its limits on body size and waiting time. The fixture
 * starts the fetch as a coroutine and keeps its outcome, while the tests play the server through a
 * fake HTTP client and move a fake clock. Token and session state are read through callbacks into
 * the fixture, so a test can change them in the middle of a fetch. Failures are told apart by
 * exception type as well as by text.
 */
#include "shared/media/data/qualities/video_quality_catalog.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/network/api_exception.h"
#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using namespace std::chrono_literals;
using auth::testing::launch;
using auth::testing::Outcome;
using trivalo::testing::FakeHttpClient;
namespace texts = quality_texts;

const QUrl catalogueUrl(QStringLiteral(
    "https://api.example.test/api/v1/channels/0b7e2a4c-1f1d-4c3e-9a55-2f4d7c1e9b01/posts/"
    "7c9e6679-7425-40de-944b-e07fc1f90ae7/media/qualities"));

// Both arguments are pasted in as raw JSON, so a test can pass malformed heights without building
// the whole envelope again.
QByteArray catalogue(const QByteArray& heights, const QByteArray& preparing = "false") {
    return R"({"success":true,"data":{"heights":)" + heights + R"(,"preparing":)" + preparing + "}}";
}

// Renews to "fresh" (or to nothing), counting the renewals, and writes the new token where the
// repeated request reads it.
class CountingRefresher final : public network::TokenRefresher {
public:
    explicit CountingRefresher(std::shared_ptr<auth::TokenStore> tokens) : _tokens(std::move(tokens)) {}
    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent stillCurrent) override {
        // Counted before the session check, so a renewal asked for after the session ended would
        // still show in the count.
        ++calls;
        // An empty callback counts as a current session; calling it unchecked would throw.
        if (stillCurrent && !stillCurrent()) co_return std::nullopt;
        // With no next token the store stays as it was, and the empty result tells the fetch that
        // the renewal failed.
        if (next) _tokens->setAccessToken(next);
        co_return next;
    }
    std::optional<QString> next = QStringLiteral("fresh");
    int calls = 0;

private:
    std::shared_ptr<auth::TokenStore> _tokens;
};

class VideoQualityFetchTest : public ::testing::Test {
protected:
    VideoQualityFetchTest() { tokens->setAccessToken(QStringLiteral("access")); }
    // A fetch still waiting holds callbacks into this fixture, so it is failed and run to its end
    // before the members go.
    void TearDown() override {
        http->failUnfinished();
        clock.pump();
    }

    std::shared_ptr<Outcome<VideoQualityCatalog>> fetch() {
        // The callbacks read the fixture's members when called, not when the fetch starts. That is
        // how a renewed token reaches the repeated request and how setting sessionCurrent to false
        // takes effect halfway.
        auto outcome = launch(fetchVideoQualityCatalog(
            http, &clock, catalogueUrl, [this] { return tokens->accessToken(); }, refresher,
            [this] { return sessionCurrent; }));
        // After this pump the request is out, or the fetch has already failed without sending; the
        // outcome is filled in later through the shared pointer.
        clock.pump();
        return outcome;
    }

    void answer(std::size_t index, int status, const QByteArray& body = {}) {
        http->at(index).answer(FakeHttpClient::reply(status, body));
        clock.pump();
    }

    // The failure's text, and whether it was of the expected kind.
    template <class E>
    static QString failure(const Outcome<VideoQualityCatalog>& outcome) {
        EXPECT_TRUE(outcome.failed());
        // Rethrowing sorts the stored exception by type. A wrong kind comes back with a prefix
        // that no expected text has, so the caller's comparison fails and shows what was thrown.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const E& expected) {
            return expected.message();
        } catch (const Exception& other) {
            return QStringLiteral("unexpected kind: ") + other.message();
        } catch (...) {
            return QStringLiteral("unexpected kind");
        }
    }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens = std::make_shared<auth::InMemoryTokenStore>();
    // Takes the token store as its argument, so it has to be declared after tokens.
    std::shared_ptr<CountingRefresher> refresher = std::make_shared<CountingRefresher>(tokens);
    bool sessionCurrent = true;
};

TEST_F(VideoQualityFetchTest, AsksWithTheBearerAndKeepsOnlyTheKnownWholeHeightsInOrder) {
    // In the first case the second 720 is a duplicate, 1080 is not a known height and "720" is a
    // string, which leaves 360 and 720 in rising order. In the last, 360.0 and 7.2e2 equal known
    // heights but are written as fractions or exponents, so the plain 720 alone remains.
    const struct {
        QByteArray body;
        QList<int> heights;
        bool preparing;
    } cases[] = {
        {catalogue(R"([720, 360, 720, 1080, "720"])"), {360, 720}, false},
        {catalogue("[]"), {}, false},
        {catalogue("[]", "true"), {}, true},
        // Not whole numbers as the wire writes them, and nonsense, are left out.
        {catalogue(R"([360.0, 7.2e2, -360, null, {"h":720}, [360], 720])", "true"), {720}, true},
    };
    for (const auto& each : cases) {
        const std::size_t index = http->count();
        const auto outcome = fetch();
        ASSERT_EQ(http->count(), index + 1);
        const auto& sent = http->at(index);
        EXPECT_EQ(sent.request.method, "GET");
        EXPECT_EQ(sent.request.url, catalogueUrl);
        EXPECT_EQ(sent.header("Authorization"), "Bearer access");
        // Redirects are handed back instead of followed, which is what lets a 302 be refused like
        // other statuses.
        EXPECT_EQ(sent.request.redirects, network::RedirectHandling::returnToCaller);
        answer(index, 200, each.body);
        ASSERT_TRUE(outcome->succeeded()) << each.body.toStdString() << outcome->errorMessage().toStdString();
        EXPECT_EQ(*outcome->value, (VideoQualityCatalog{each.heights, each.preparing})) << each.body.toStdString();
    }
}

TEST_F(VideoQualityFetchTest, RefusesAnAnswerOfTheWrongShape) {
    // The envelope is strict where the list is lenient: success must be the boolean true, data an
    // object, heights a list and preparing a boolean, or the whole answer is refused. A bad entry
    // inside heights is merely dropped.
    const QByteArray wrongShapes[] = {
        R"({"success":false,"data":{"heights":[360],"preparing":false}})",
        R"({"success":"true","data":{"heights":[360],"preparing":false}})",
        R"({"data":{"heights":[360],"preparing":false}})",
        R"({"success":true})",
        R"({"success":true,"data":[]})",
        R"({"success":true,"data":{"heights":360,"preparing":false}})",
        R"({"success":true,"data":{"heights":[360]}})",
        R"({"success":true,"data":{"heights":[360],"preparing":"false"}})",
        R"([{"success":true}])",
    };
    for (const QByteArray& body : wrongShapes) {
        const std::size_t index = http->count();
        const auto outcome = fetch();
        answer(index, 200, body);
        EXPECT_EQ(failure<formatting::FormatException>(*outcome), texts::invalidQualities) << body.toStdString();
    }
    // Text that is not JSON at all, or not UTF-8, fails too, whatever the reader calls it.
    const QByteArray notUtf8 = R"({"note":")" + QByteArray("\xff\xfe") + R"(","success":true,"data":{"heights":[360],"preparing":false}})";
    // The second body has the right shape apart from two invalid bytes in a field the catalogue
    // does not use, so it fails for its encoding alone.
    for (const QByteArray& body : {QByteArray(R"({"success":tru)"), notUtf8}) {
        const std::size_t index = http->count();
        const auto outcome = fetch();
        answer(index, 200, body);
        EXPECT_TRUE(outcome->failed()) << body.toStdString();
    }
}

// One 401 renews the token and asks once more; every other answer, a redirect included, is a
// refusal and is never followed.
TEST_F(VideoQualityFetchTest, RenewsOnceAfterA401AndRefusesEveryOtherStatus) {
    // Two 401s in a row make two requests but one renewal, so a rejected new token cannot start a
    // loop. A renewal that yields nothing sends no second request, and 204 shows that success
    // means exactly 200, not any 2xx.
    const struct {
        std::vector<int> statuses;  // answers, in order
        std::optional<QString> renewed;
        int requests;
        int refreshes;
        bool succeeds;
    } cases[] = {
        {{401, 200}, QStringLiteral("fresh"), 2, 1, true},
        {{401, 401}, QStringLiteral("fresh"), 2, 1, false},
        {{401}, std::nullopt, 1, 1, false},
        {{302}, QStringLiteral("fresh"), 1, 0, false},
        {{403}, QStringLiteral("fresh"), 1, 0, false},
        {{500}, QStringLiteral("fresh"), 1, 0, false},
        {{204}, QStringLiteral("fresh"), 1, 0, false},
    };
    for (const auto& each : cases) {
        // An earlier round may have left "fresh" in the store, so each round starts again from the
        // old token.
        tokens->setAccessToken(QStringLiteral("access"));
        refresher->next = each.renewed;
        refresher->calls = 0;
        const std::size_t first = http->count();
        const auto outcome = fetch();
        for (std::size_t step = 0; step < each.statuses.size(); ++step) {
            // Checked before each answer: for 401 then 200 with first at 0, the count is 1 at step
            // 0 and has to be 2 at step 1, which proves that the repeat was sent.
            ASSERT_EQ(http->count(), first + step + 1) << each.statuses.front();
            answer(first + step, each.statuses[step], each.statuses[step] == 200 ? catalogue("[360]") : QByteArray());
        }
        // Catches a request sent after the last planned answer, which the loop itself would not
        // notice.
        EXPECT_EQ(int(http->count() - first), each.requests) << each.statuses.front();
        EXPECT_EQ(refresher->calls, each.refreshes) << each.statuses.front();
        if (each.requests == 2) EXPECT_EQ(http->at(first + 1).header("Authorization"), "Bearer fresh");
        if (each.succeeds) {
            ASSERT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();
            EXPECT_EQ(outcome->value->heights, QList<int>{360});
        } else {
            EXPECT_EQ(failure<async::StateError>(*outcome), texts::unavailable) << each.statuses.back();
        }
    }
}

TEST_F(VideoQualityFetchTest, StopsReadingABodyPastFourKilobytes) {
    const QByteArray fits = catalogue("[720]");
    const struct {
        // The limit is inclusive: 4096 bytes are accepted, one more is refused.
        qsizetype size;
        bool accepted;
    } cases[] = {{4096, true}, {4097, false}};
    for (const auto& each : cases) {
        const std::size_t index = http->count();
        const auto outcome = fetch();
        // White space after the object keeps it valid JSON of exactly the size wanted.
        const QByteArray body = fits + QByteArray(each.size - fits.size(), ' ');
        auto& exchange = http->at(index);
        exchange.beginAnswer(200);
        // Cut at 4000, the rest is 96 or 97 bytes. Neither piece passes the limit by itself, so
        // the refusal has to come from the running total.
        exchange.sendBodyPiece(body.left(4000));
        exchange.sendBodyPiece(body.mid(4000));
        exchange.endAnswer();
        clock.pump();
        if (each.accepted) {
            ASSERT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();
        } else {
            EXPECT_EQ(failure<async::StateError>(*outcome), texts::invalidAnswer);
        }
    }
}

TEST_F(VideoQualityFetchTest, AnEndedSessionOrNoTokenStopsTheFetch) {
    // Nothing is sent without a token or a session.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional(QString())}) {
        tokens->setAccessToken(token);
        EXPECT_EQ(failure<async::StateError>(*fetch()), texts::sessionEnded);
    }
    tokens->setAccessToken(QStringLiteral("access"));
    sessionCurrent = false;
    EXPECT_EQ(failure<async::StateError>(*fetch()), texts::sessionEnded);
    EXPECT_EQ(http->count(), 0u);

    // Ending while the body arrives stops reading it.
    sessionCurrent = true;
    // Nothing has been sent so far in this test, so this fetch is request 0.
    auto outcome = fetch();
    http->at(0).beginAnswer(200);
    http->at(0).sendBodyPiece(R"({"success":true,)");
    // The two pieces together form a valid answer, so the failure can come only from the session
    // ending between them. It is reported as an invalid answer, unlike an end noticed before the
    // body is read.
    sessionCurrent = false;
    http->at(0).sendBodyPiece(R"("data":{"heights":[360],"preparing":false}})");
    http->at(0).endAnswer();
    clock.pump();
    EXPECT_EQ(failure<async::StateError>(*outcome), texts::invalidAnswer);

    // Ending before the answer came in: the answer is dropped, and a 401 renews nothing.
    for (const int status : {200, 401}) {
        // The session has to be current for the request to go out, and is ended again before the
        // answer is delivered.
        sessionCurrent = true;
        const std::size_t index = http->count();
        outcome = fetch();
        sessionCurrent = false;
        answer(index, status, catalogue("[360]"));
        EXPECT_EQ(failure<async::StateError>(*outcome), texts::sessionEnded) << status;
    }
    // Covers the 401 above as well: the session is checked before a renewal is asked for.
    EXPECT_EQ(refresher->calls, 0);
}

TEST_F(VideoQualityFetchTest, TheHeadAndEachPieceMustComeWithinFifteenSeconds) {
    // The kind is compared rather than the text, since other network failures may share the
    // exception type.
    const auto isTimeout = [](const Outcome<VideoQualityCatalog>& outcome) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const network::ApiException& failure) {
            return failure.kind() == network::ApiErrorKind::timeout;
        } catch (...) {
            return false;
        }
    };
    auto outcome = fetch();
    // The edge is exact: the request still runs at 14999 ms and is aborted at 15000 ms.
    clock.advance(14999ms);
    EXPECT_FALSE(http->at(0).aborted);
    clock.advance(1ms);
    EXPECT_TRUE(http->at(0).aborted);
    // The fetch's outcome is read once the aborted exchange has been finished and the clock
    // pumped, not at the moment the abort is requested.
    http->finishAborted();
    clock.pump();
    ASSERT_TRUE(outcome->failed());
    EXPECT_TRUE(isTimeout(*outcome));

    // Pieces 14 s apart are in time however long the whole body takes; a 15 s pause is not.
    const QByteArray body = catalogue("[360]");
    outcome = fetch();
    http->at(1).beginAnswer(200);
    // Three waits of 14 s add up to 42 s, far beyond the limit, yet the fetch succeeds because
    // each piece starts the 15 s afresh.
    for (const QByteArray& piece : {body.left(10), body.mid(10, 10), body.mid(20)}) {
        clock.advance(14000ms);
        http->at(1).sendBodyPiece(piece);
    }
    http->at(1).endAnswer();
    clock.pump();
    ASSERT_TRUE(outcome->succeeded()) << outcome->errorMessage().toStdString();

    outcome = fetch();
    http->at(2).beginAnswer(200);
    http->at(2).sendBodyPiece(body.left(10));
    // The head and ten bytes came at once, so here it is the silence after a piece that runs into
    // the limit, not the wait for the head.
    clock.advance(15000ms);
    EXPECT_TRUE(http->at(2).aborted);
    http->finishAborted();
    clock.pump();
    ASSERT_TRUE(outcome->failed());
    EXPECT_TRUE(isTimeout(*outcome));
}

}  // namespace
}  // namespace trivalo::media
