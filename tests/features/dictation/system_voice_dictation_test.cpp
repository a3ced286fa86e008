/*
 * Checks SystemVoiceDictation against a FakeRecognizer and a FakeClock: how the recogniser's
 * callbacks become text, none or a failure, and when an utterance ends. Fixture starts a
 * transcribe and turns its future into an Outcome, a string that changes when the future
 * completes. Tests then play callbacks through the listener stored by initialize, or advance the
 * clock, and read the string. An utterance must end and be forgotten before the next can start, so
 * several tests also check hasUtterance and the number of cancels.
 */
#include "dictation_fakes.h"

#include "features/dictation/application/system_voice_dictation.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::dictation {
namespace {

using namespace std::chrono_literals;

// The outcome of a transcribe as it stands: "pending", its text ("<none>" for none), or the
// failure's name.
using Outcome = std::shared_ptr<QString>;

// The string is shared with both callbacks, so the caller's copy shows the end whenever it comes,
// and the callbacks can still write to it if the caller has let go.
Outcome watch(const async::Future<std::optional<QString>>& future) {
    auto outcome = std::make_shared<QString>(QStringLiteral("pending"));
    future.then([outcome](const std::optional<QString>& value) { *outcome = value.value_or(QStringLiteral("<none>")); },
                [outcome](std::exception_ptr error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const VoiceDictationException& failure) {
                        // Indexed by the value of the enum, so the names must stand in the same
                        // order as the values of DictationFailure.
                        static const char* const names[] = {"busy", "denied", "interrupted", "unavailable"};
                        *outcome = QString::fromLatin1(names[static_cast<int>(failure.failure())]);
                    } catch (...) {
                        *outcome = QStringLiteral("other failure");
                    }
                });
    return outcome;
}

struct Fixture {
    async::FakeClock clock;
    FakeRecognizer recognizer;
    // Declared last because it is built from the recogniser and the clock, and so that it is
    // destroyed before them.
    SystemVoiceDictation dictation{recognizer, clock};

    Outcome transcribe(const char* locale = "en-US") {
        Outcome outcome = watch(async::toFuture(dictation.transcribe(QString::fromLatin1(locale))));
        // Lets the start run, so that with the default fake the recogniser is already listening
        // and listener is set when this returns.
        clock.pump();
        return outcome;
    }
    // Pumps before reading, so that a callback just played can reach the outcome. Reading *outcome
    // directly shows it without running anything more.
    QString settle(const Outcome& outcome) {
        clock.pump();
        return *outcome;
    }
};

TEST(SystemVoiceDictationTest, WhatTheRecogniserSaysBecomesTextNoneOrAFailure) {
    using Play = std::function<void(SpeechListener&)>;
    struct Case {
        const char* name;
        Play play;
        const char* outcome;
    } cases[] = {
        {"final words, trimmed", [](SpeechListener& l) { l.onSpeechResult(QStringLiteral("  go forward  "), true); },
         "go forward"},
        {"partial, then done", [](SpeechListener& l) {
             // Partial words are kept, so the status "done" can end the utterance with "go"
             // although no final result came.
             l.onSpeechResult(QStringLiteral("go"), false);
             l.onSpeechStatus(QStringLiteral("done"));
         }, "go"},
        {"notListening does not end it", [](SpeechListener& l) {
             l.onSpeechResult(QStringLiteral("go"), false);
             // Were this status taken as the end, the outcome would be "go"; the final words after
             // it must still count and give "go on".
             l.onSpeechStatus(QStringLiteral("notListening"));
             l.onSpeechResult(QStringLiteral("go on"), true);
         }, "go on"},
        {"speech time-out after words", [](SpeechListener& l) {
             // A time-out is not a failure: with "ten meters" already heard it yields those words,
             // and in the next case, with nothing heard, it yields none.
             l.onSpeechResult(QStringLiteral("ten meters"), false);
             l.onSpeechError(QStringLiteral("error_speech_timeout"));
         }, "ten meters"},
        {"speech time-out before any word", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_speech_timeout")); },
         "<none>"},
        {"no match", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_no_match")); }, "<none>"},
        {"only blanks heard", [](SpeechListener& l) { l.onSpeechResult(QStringLiteral("   "), true); }, "<none>"},
        {"permission", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_permission")); }, "denied"},
        {"insufficient permissions", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_insufficient_permissions")); },
         "denied"},
        {"no recogniser", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_recognizer_unavailable")); },
         "unavailable"},
        {"language not supported", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_language_not_supported")); },
         "unavailable"},
        {"language unavailable", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_language_unavailable")); },
         "unavailable"},
        {"anything else", [](SpeechListener& l) { l.onSpeechError(QStringLiteral("error_audio")); }, "interrupted"},
        {"late words after the end are ignored", [](SpeechListener& l) {
             // The first final result decides the outcome. Neither the second result nor the
             // permission error, which alone would give "denied", may change it.
             l.onSpeechResult(QStringLiteral("first"), true);
             l.onSpeechResult(QStringLiteral("second"), true);
             l.onSpeechError(QStringLiteral("error_permission"));
         }, "first"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto future = f.transcribe();
        // Stops the test here if listening did not start, since the next line uses the listener
        // pointer that initialize sets.
        ASSERT_EQ(f.recognizer.listens.size(), 1u) << c.name;
        c.play(*f.recognizer.listener);
        EXPECT_EQ(f.settle(future), QString::fromLatin1(c.outcome)) << c.name;
        // The recogniser is cancelled once after every ending, even when it reported the end
        // itself.
        EXPECT_EQ(f.recognizer.cancels, 1) << c.name;
        EXPECT_FALSE(f.dictation.hasUtterance()) << c.name << ": the utterance is forgotten";
    }
}

TEST(SystemVoiceDictationTest, ListensWithTheLocaleAPauseTimeOutAndALimit) {
    Fixture f;
    const auto future = f.transcribe("pt-BR");
    ASSERT_EQ(f.recognizer.listens.size(), 1u);
    const ListenOptions& options = f.recognizer.listens[0];
    EXPECT_EQ(options.localeId, QStringLiteral("pt-BR"));
    EXPECT_TRUE(options.partialResults);
    EXPECT_FALSE(options.onDeviceOnly);
    // The fake only stores the options, so this shows that the pause and the limit are passed on,
    // not that they take effect.
    EXPECT_EQ(options.pauseFor, 4s);
    EXPECT_EQ(options.listenFor, 60s);
    // Nothing else would end this utterance, as the fake never speaks by itself.
    f.dictation.cancel();
    EXPECT_EQ(f.settle(future), QStringLiteral("<none>"));
}

TEST(SystemVoiceDictationTest, ARecogniserThatCannotStartIsUnavailable) {
    struct Case {
        const char* name;
        std::function<void(FakeRecognizer&)> arrange;
    } cases[] = {
        {"initialise answers false", [](FakeRecognizer& r) { r.answerAtOnce = false; }},
        {"listen fails", [](FakeRecognizer& r) { r.listenThrows = true; }},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Must come before transcribe, because the fake reads both settings while the utterance
        // starts.
        c.arrange(f.recognizer);
        // An exception from listen is turned into the same failure as a false from initialize;
        // left as it is, it would read "other failure".
        EXPECT_EQ(f.settle(f.transcribe()), QStringLiteral("unavailable")) << c.name;
        EXPECT_FALSE(f.dictation.hasUtterance()) << c.name;
    }
}

TEST(SystemVoiceDictationTest, OneUtterancePerProcessASecondIsBusyAtOnce) {
    Fixture f;
    const auto first = f.transcribe();
    // Refused while the first still runs. The refusal must not disturb the first, which goes on to
    // receive its words through the same recogniser.
    const auto second = f.transcribe();
    EXPECT_EQ(f.settle(second), QStringLiteral("busy"));
    EXPECT_EQ(*first, QStringLiteral("pending")) << "the running one goes on";
    f.recognizer.listener->onSpeechResult(QStringLiteral("hello"), true);
    EXPECT_EQ(f.settle(first), QStringLiteral("hello"));
    // Started only after settle has let the first finish its cleanup; until then the answer would
    // be "busy" again.
    const auto third = f.transcribe();
    EXPECT_EQ(*third, QStringLiteral("pending")) << "free again once the first has ended";
    f.dictation.cancel();
    EXPECT_EQ(f.settle(third), QStringLiteral("<none>"));
}

TEST(SystemVoiceDictationTest, FinishSendsOneStopThenWaitsTwoSecondsForTheFinalWords) {
    {
        Fixture f;
        const auto future = f.transcribe();
        f.recognizer.listener->onSpeechResult(QStringLiteral("go forward"), false);
        auto firstFinish = async::toFuture(f.dictation.finish());
        // Called before any pump, so the first finish is still waiting. The second returns at once
        // and sends no further stop.
        auto secondFinish = async::toFuture(f.dictation.finish());
        f.clock.pump();
        EXPECT_EQ(f.recognizer.stops, 1);
        EXPECT_TRUE(secondFinish.isCompleted()) << "a second finish has nothing to do";
        // The grace runs from the stop: at 1999 ms the outcome is still open, and one more
        // millisecond makes 2000 and ends it with the partial words.
        f.clock.advance(1999ms);
        EXPECT_EQ(*future, QStringLiteral("pending"));
        f.clock.advance(1ms);
        EXPECT_EQ(f.settle(future), QStringLiteral("go forward")) << "the words heard so far";
        EXPECT_TRUE(firstFinish.isCompleted());
    }
    {
        Fixture f;
        const auto future = f.transcribe();
        auto finish = async::toFuture(f.dictation.finish());
        f.clock.pump();
        // A final result during the grace ends the wait at once, without the clock being advanced.
        f.recognizer.listener->onSpeechResult(QStringLiteral("go forward ten meters"), true);
        EXPECT_EQ(f.settle(future), QStringLiteral("go forward ten meters")) << "the final words before the grace";
        EXPECT_TRUE(finish.isCompleted());
        // Neither the timer of the grace nor the one for the overall limit may stay behind once
        // the utterance has ended.
        EXPECT_EQ(f.clock.pendingTimerCount(), 0u);
    }
}

TEST(SystemVoiceDictationTest, CancellingWhileTheRecogniserStartsAnswersNoneAndCancelsItOnceStarted) {
    Fixture f;
    // Emptying the optional makes initialize wait for pendingInit, which holds the utterance in
    // its start.
    f.recognizer.answerAtOnce.reset();
    const auto future = f.transcribe();
    f.dictation.cancel();
    f.clock.pump();
    EXPECT_EQ(*future, QStringLiteral("pending")) << "waits for the start before cleaning up";
    EXPECT_EQ(f.recognizer.cancels, 0);
    // Completed only after transcribe has run, because initialize replaces pendingInit. The start
    // succeeds, yet the flow sees the earlier cancel, cancels the recogniser and skips listen.
    f.recognizer.pendingInit.complete(true);
    EXPECT_EQ(f.settle(future), QStringLiteral("<none>"));
    EXPECT_EQ(f.recognizer.cancels, 1);
    EXPECT_TRUE(f.recognizer.listens.empty()) << "a cancelled utterance never starts listening";
}

TEST(SystemVoiceDictationTest, ListeningThatNeverEndsFailsAtTwoMinutes) {
    Fixture f;
    const auto future = f.transcribe();
    f.recognizer.listener->onSpeechResult(QStringLiteral("and so on"), false);
    // 119,999 ms and one more make 120,000, or two minutes. The 60 seconds of listenFor do not cut
    // in here, because the fake only records them.
    f.clock.advance(119999ms);
    EXPECT_EQ(*future, QStringLiteral("pending"));
    f.clock.advance(1ms);
    // The partial words are dropped here, unlike after a finish, and the error is not a
    // VoiceDictationException, so watch gives it the general name.
    EXPECT_EQ(f.settle(future), QStringLiteral("other failure"));
    EXPECT_EQ(f.recognizer.cancels, 1);
    EXPECT_FALSE(f.dictation.hasUtterance());
}

}  // namespace
}  // namespace trivalo::dictation
