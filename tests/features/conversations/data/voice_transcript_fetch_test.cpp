/*
 * Runs the voice transcript fetch on a fake clock against an API that answers from a script, so
 * minutes of polling pass at once and request times can be compared exactly. A fetch posts the
 * message id, repeats the post while the server is busy, and reads every two seconds while the
 * transcript is pending. It ends with a text, a failure, or nothing when its caller is no longer
 * current. The fixture ties clock, API and that flag together and turns the result into an
 * Outcome; later tests cover the one-at-a-time queue and the availability answer.
 */
#include "features/conversations/data/voice_transcript_fetch.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/network/api_exception.h"
#include "features/conversations/application/voice_transcripts.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <variant>
#include <vector>

namespace trivalo::conversations {
namespace {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;
using namespace std::chrono_literals;

ApiException coded(const char* code, int status = 503) {
    return ApiException(ApiErrorKind::server, QStringLiteral("failed"), status, QString::fromLatin1(code));
}
const Json pending{{"status", "pending"}};
Json ready(const char* text) { return Json{{"status", "ready"}, {"text", text}}; }

// Answers from a script and notes when (in seconds of the fake clock) each request was sent.
class TimedApi final : public network::ApiClient {
public:
    using Answer = std::variant<Json, ApiException>;
    // One recorded request; the time counts in seconds from the creation of the TimedApi.
    struct Sent {
        QByteArray method;
        QString path;
        std::optional<Json> body;
        QString query;
        double at = 0;
    };

    explicit TimedApi(async::FakeClock& clock) : _clock(clock), _start(clock.now()) {}

    // Appends to the queue, so several calls add up. Queued answers are used before the one set by
    // answerAlways.
    void script(std::initializer_list<Answer> answers) { _answers.insert(_answers.end(), answers); }
    // Every later answer is this one.
    void answerAlways(Answer answer) { _always = std::move(answer); }
    std::vector<Sent> sent;

    std::vector<double> timesOf(const char* method) const {
        std::vector<double> times;
        for (const Sent& s : sent)
            if (s.method == method) times.push_back(s.at);
        return times;
    }

    // Without a co_await or co_return this is an ordinary function, so the exception leaves the
    // call itself instead of being stored in a task.
    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest) override {
        throw std::logic_error("the transcript fetch sends session-bound requests only");
    }

    // Records the request first and then picks its answer. The answer is complete before the
    // future is handed out, so the delays seen in the tests come from the waits of the fetch and
    // not from this API.
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        Sent s{request.method, request.path, request.body, {}, _start.msecsTo(_clock.now()) / 1000.0};
        // Pairs are joined without a separator or escaping, which stays readable as long as a
        // request has a single parameter, as in "messageId=m1".
        if (request.queryParameters)
            for (const auto& [key, value] : *request.queryParameters) s.query += key + QLatin1Char('=') + value;
        sent.push_back(s);
        async::Completer<network::ApiResponse<Json>> response;
        // A JSON null stands in when the script has run out: the test is marked as failed, yet the
        // fetch still gets an answer and does not hang.
        Answer answer = Json();
        if (!_answers.empty()) {
            answer = _answers.front();
            _answers.pop_front();
        } else if (_always) {
            answer = *_always;
        } else {
            ADD_FAILURE() << "no answer left for " << request.method.constData() << " " << request.path.toStdString();
        }
        if (const ApiException* failure = std::get_if<ApiException>(&answer)) {
            response.completeError(std::make_exception_ptr(*failure));
        } else {
            response.complete(network::ApiResponse<Json>{std::get<Json>(answer), 200, {}});
        }
        return {response.future(), async::Future<void>::ready(), std::make_shared<bool>(false)};
    }

private:
    async::FakeClock& _clock;
    QDateTime _start;
    std::deque<Answer> _answers;
    std::optional<Answer> _always;
};

// A fetch's outcome: its text, or the failure's code ("format" for a format error).
struct Outcome {
    // Set however the fetch ends. Done with neither text nor failure means that the fetch stopped
    // because it was no longer current.
    bool done = false;
    std::optional<QString> text;
    std::optional<QString> failure;
};

struct Fixture {
    async::FakeClock clock;
    std::shared_ptr<TimedApi> api = std::make_shared<TimedApi>(clock);
    // Read by the fetch through a callback, so changing it in the middle of a wait takes effect
    // when the fetch next asks.
    bool current = true;

    // The callbacks keep a reference to the outcome, so it must outlive the future's completion.
    void watch(async::Future<std::optional<QString>> future, Outcome& outcome) {
        future.then([&outcome](const std::optional<QString>& text) { outcome = {true, text, std::nullopt}; },
                    [&outcome](std::exception_ptr error) {
                        outcome.done = true;
                        try {
                            std::rethrow_exception(error);
                        } catch (const ApiException& api) {
                            outcome.failure = api.code().value_or(QStringLiteral("api"));
                        } catch (const formatting::FormatException&) {
                            outcome.failure = QStringLiteral("format");
                        } catch (...) {
                            outcome.failure = QStringLiteral("other");
                        }
                    });
    }
    // The default of 400 s lies past the 360 s deadline, so a fetch that keeps polling has given
    // up by then. The pump runs what is ready at time zero, before any time passes.
    Outcome run(std::chrono::milliseconds for_ = 400s) {
        Outcome outcome;
        watch(async::toFuture(fetchVoiceTranscript(api, clock, QStringLiteral("m1"), QStringLiteral("a/1"),
                                                   [this] { return current; })),
              outcome);
        clock.pump();
        clock.advance(for_);
        return outcome;
    }
};

TEST(VoiceTranscriptFetch, AnswersAndTheirOutcomes) {
    // Each case expects either a text or a failure. Malformed answers give "format", while API
    // failures keep their own code; of those codes, just the busy one leads to another try.
    const struct Case {
        const char* name;
        std::vector<TimedApi::Answer> answers;
        std::optional<QString> text;
        std::optional<QString> failure;
    } cases[] = {
        {"ready at once, trimmed", {ready("  Bom dia \n")}, QStringLiteral("Bom dia"), std::nullopt},
        {"pending, then ready", {pending, pending, ready("Oi")}, QStringLiteral("Oi"), std::nullopt},
        {"ready with only spaces", {ready("   ")}, std::nullopt, QStringLiteral("format")},
        {"ready without a text", {Json{{"status", "ready"}}}, std::nullopt, QStringLiteral("format")},
        {"another status", {Json{{"status", "failed"}, {"text", "x"}}}, std::nullopt, QStringLiteral("format")},
        {"not an object", {Json::array({"ready"})}, std::nullopt, QStringLiteral("format")},
        {"no speech", {coded("TRANSCRIPTION_UNREADABLE", 422)}, std::nullopt, QStringLiteral("TRANSCRIPTION_UNREADABLE")},
        {"busy, then no speech", {coded("TRANSCRIPTION_BUSY"), coded("TRANSCRIPTION_UNREADABLE", 422)}, std::nullopt,
         QStringLiteral("TRANSCRIPTION_UNREADABLE")},
        {"pending, then a failed read", {pending, coded("INTERNAL", 500)}, std::nullopt, QStringLiteral("INTERNAL")},
    };
    for (const Case& c : cases) {
        // A fresh fixture resets the clock and the script, so cases cannot use up each other's
        // answers.
        Fixture f;
        for (const TimedApi::Answer& answer : c.answers) f.api->script({answer});
        const Outcome outcome = f.run();
        EXPECT_TRUE(outcome.done) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
    }
}

TEST(VoiceTranscriptFetch, PostsTheMessageThenReadsEveryTwoSeconds) {
    Fixture f;
    // The first answer goes to the post at 0 s, the second to the read at 2 s and the third to the
    // read at 4 s.
    f.api->script({pending, pending, ready("Oi")});
    EXPECT_EQ(f.run().text, QStringLiteral("Oi"));
    ASSERT_EQ(f.api->sent.size(), 3u);
    EXPECT_EQ(f.api->sent[0].method, "POST");
    // The slash in the attachment id is percent-encoded; left as it is, it would split the id into
    // two path segments.
    EXPECT_EQ(f.api->sent[0].path, QStringLiteral("/api/v1/attachments/a%2F1/transcript"));
    EXPECT_EQ(*f.api->sent[0].body, (Json{{"messageId", "m1"}}));
    EXPECT_EQ(f.api->sent[1].method, "GET");
    EXPECT_EQ(f.api->sent[1].query, QStringLiteral("messageId=m1"));
    EXPECT_EQ(f.api->timesOf("GET"), (std::vector<double>{2, 4}));
}

// A busy answer leads to another post, not to a read. The wait after the n-th busy answer is 2n
// seconds, at most 16: after the third it is 6 s, which moves the post from 6 s to 12 s.
TEST(VoiceTranscriptFetch, BusyAnswersWaitLongerEachTimeUpToSixteenSeconds) {
    const struct Case {
        int busy;
        std::vector<double> posts;  // seconds
    } cases[] = {
        // Waits of 2, 4, 6, 8 and 10 s before the sixth request.
        {5, {0, 2, 6, 12, 20, 30}},
        // Past eight busy answers each wait stays at 16 s.
        {10, {0, 2, 6, 12, 20, 30, 42, 56, 72, 88, 104}},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Five busy answers and the ready one make six posts.
        for (int i = 0; i < c.busy; ++i) f.api->script({coded("TRANSCRIPTION_BUSY")});
        f.api->script({ready("Oi")});
        EXPECT_EQ(f.run().text, QStringLiteral("Oi")) << c.busy;
        EXPECT_EQ(f.api->timesOf("POST"), c.posts) << c.busy;
    }
}

TEST(VoiceTranscriptFetch, GivesUpAtTheDeadline) {
    // Busy all along: the answer that comes at 360 s or later is passed on.
    Fixture busy;
    busy.api->answerAlways(coded("TRANSCRIPTION_BUSY"));
    Outcome outcome = busy.run(600s);
    EXPECT_EQ(outcome.failure, QStringLiteral("TRANSCRIPTION_BUSY"));
    ASSERT_FALSE(busy.api->sent.empty());
    // With waits held at 16 s, the post at 104 s is followed by sixteen more, and 104 + 16 × 16 =
    // 360. The busy answer to that last post is the one passed on.
    EXPECT_GE(busy.api->sent.back().at, 360);
    // The post before it went out at 344 s. Together the two checks show that just one request is
    // sent at or after the deadline, although the clock runs to 600 s.
    EXPECT_LT(busy.api->sent[busy.api->sent.size() - 2].at, 360);

    // Pending all along: no read after 360 s, then a format error.
    Fixture slow;
    slow.api->answerAlways(pending);
    outcome = slow.run(600s);
    EXPECT_EQ(outcome.failure, QStringLiteral("format"));
    // Reads at 2, 4, and so on up to 360 s make 180; the read at exactly 360 s still takes place.
    EXPECT_EQ(slow.api->timesOf("GET").size(), 180u);
    EXPECT_EQ(slow.api->timesOf("GET").back(), 360);
}

// Being no longer current is a quiet end: the future completes with no text and no error, so the
// caller has nothing to show.
TEST(VoiceTranscriptFetch, StopsWithoutAnotherRequestOnceNoLongerCurrent) {
    const struct Case {
        const char* name;
        TimedApi::Answer first;
        std::chrono::milliseconds leaveAt;
    } cases[] = {
        {"during the poll's wait", pending, 1s},
        {"during a busy wait", coded("TRANSCRIPTION_BUSY"), 1s},
    };
    for (const Case& c : cases) {
        Fixture f;
        // With a single answer queued, a second request would also fail the test inside the API.
        f.api->script({c.first});
        Outcome outcome;
        f.watch(async::toFuture(fetchVoiceTranscript(f.api, f.clock, QStringLiteral("m1"), QStringLiteral("a1"),
                                                     [&f] { return f.current; })),
                outcome);
        f.clock.pump();
        f.clock.advance(c.leaveAt);
        // One second is halfway through the two-second wait, so the fetch finds the change when it
        // wakes, before it would send again.
        f.current = false;
        f.clock.advance(60s);
        EXPECT_TRUE(outcome.done) << c.name;
        EXPECT_EQ(outcome.text, std::nullopt) << c.name;
        EXPECT_EQ(outcome.failure, std::nullopt) << c.name;
        EXPECT_EQ(f.api->sent.size(), 1u) << c.name;
    }

    Fixture gone;
    // The flag is already false at the start, so even the first post must be held back.
    gone.current = false;
    const Outcome outcome = gone.run();
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(gone.api->sent.empty()) << "nothing is asked for a view that is gone";
}

// The fetcher runs one fetch at a time and starts the next when the current one ends, whether that
// went well or not. The 360 s of a fetch are counted from its own start and not from the moment it
// was queued.
TEST(VoiceTranscriptFetch, OneAccountFetchesOneAtATimeEachWithItsOwnDeadline) {
    Fixture f;
    VoiceTranscriptFetcher fetcher(f.api, f.clock);
    // The first fails after being pending for 300 s; the second then starts and may poll for its
    // own 360 s.
    f.api->script({pending});
    // One pending answer for the post at 0 s and 149 for the reads at 2 to 298 s put the failure
    // on the read at 300 s.
    for (int i = 0; i < 149; ++i) f.api->script({pending});
    f.api->script({coded("INTERNAL", 500)});
    f.api->answerAlways(pending);
    Outcome first, second;
    f.watch(fetcher.fetch(QStringLiteral("m1"), QStringLiteral("a1"), [] { return true; }), first);
    f.watch(fetcher.fetch(QStringLiteral("m2"), QStringLiteral("a2"), [] { return true; }), second);
    f.clock.pump();
    ASSERT_EQ(f.api->sent.size(), 1u) << "the second waits for its turn";
    // Stops one second short of the failing read, so the first fetch is still running and the
    // second has sent nothing.
    f.clock.advance(299s);
    EXPECT_FALSE(first.done);
    for (const TimedApi::Sent& s : f.api->sent) EXPECT_TRUE(s.path.contains(QStringLiteral("/a1/"))) << "one at a time";
    // Reaching 300 s ends the first fetch, and the second posts at that same moment.
    f.clock.advance(1s);
    EXPECT_EQ(first.failure, QStringLiteral("INTERNAL"));
    EXPECT_EQ(f.api->sent.back().path, QStringLiteral("/api/v1/attachments/a2/transcript"))
        << "a failed fetch does not block the next";
    // This is 659 s on the clock. The second fetch began at 300 s, so its deadline falls at 660 s.
    f.clock.advance(359s);
    EXPECT_FALSE(second.done) << "its 360 s count from its turn";
    f.clock.advance(1s);
    EXPECT_EQ(second.failure, QStringLiteral("format"));
}

// The value must be the JSON boolean true. The text "true", the number 1 and answers that are not
// objects count as unavailable instead of raising an error.
TEST(VoiceTranscriptAvailability, OnlyAnObjectWithAvailableTrueOffersTranscripts) {
    const struct Case {
        Json answer;
        bool available;
    } cases[] = {
        {Json{{"available", true}}, true},     {Json{{"available", false}}, false},
        {Json{{"available", "true"}}, false},  {Json{{"available", 1}}, false},
        {Json::object(), false},               {Json::array({true}), false},
        {Json(nullptr), false},                {Json("available"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(voiceTranscriptAvailableFromAnswer(c.answer), c.available) << c.answer.dump();
}

}  // namespace
}  // namespace trivalo::conversations
