/*
 * Checks how VoiceDictationDialogModel turns the end of one utterance into either a result that
 * closes the dialog or a message that keeps it open. DialogFixture builds the model on a
 * ScriptedDictation and a fake app lifecycle, and listens for its result from the start. Tests
 * complete or fail the service's answer, change the lifecycle state or call the dialog, pump the
 * clock, and then read state(), answered and result. A dialog that closes without a value sets
 * answered but leaves result empty, so the two are checked separately.
 */
#include "voice_compose_test_support.h"

#include "features/conversations/presentation/chat/voice_compose/voice_dictation_dialog_model.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations {
namespace {

using dictation::DictationFailure;
using dictation::DictationResult;
using localization::AssistantStrings;

struct DialogFixture {
    explicit DialogFixture(bool windows = false, const char* language = "en")
        : dialog(service, QStringLiteral("en-US"), QString::fromLatin1(language), lifecycle, windows) {
        // transcribe replaces service->answer when it starts, so an answer completed before that
        // would be lost. The pump lets the dialog get as far as listening before a test speaks.
        clock.pump();
        // Subscribed in the body, not in the initialiser list, because answered and result are
        // declared after dialog and get their starting values only after it is built.
        dialog.result().then([this](const std::optional<DictationResult>& answer) {
            answered = true;
            result = answer;
        });
    }
    async::FakeClock clock;
    // service and lifecycle must stay above dialog: members are initialised in the order of
    // declaration, and the dialog's constructor takes both.
    std::shared_ptr<ScriptedDictation> service = std::make_shared<ScriptedDictation>();
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    VoiceDictationDialogModel dialog;
    bool answered = false;
    std::optional<DictationResult> result;

    // Ends an utterance left listening, so that the dialog's flow does not outlive the test.
    ~DialogFixture() {
        // cancel completes the answer only if it is still open, so this does no harm after a test
        // that has already answered.
        service->cancel();
        clock.pump();
    }
};

TEST(VoiceDictationDialogTest, EveryOutcomeClosesWithTheTextOrExplainsItself) {
    const AssistantStrings en(QStringLiteral("en"));
    // A row with closesWith expects the dialog to close with that text. A row without it expects
    // the dialog to stay open and show message.
    struct Case {
        const char* name;
        bool windows;
        std::function<void(ScriptedDictation&)> answer;
        std::optional<QString> closesWith;
        QString message;
        bool offersVoiceTyping;
    } cases[] = {
        {"text", false, [](ScriptedDictation& s) { s.answer.complete(QStringLiteral("  go forward ")); },
         QStringLiteral("go forward"), {}, false},
        {"nothing recognised", false, [](ScriptedDictation& s) { s.answer.complete(std::nullopt); }, {}, en.noSpeech(), false},
        {"only blanks", false, [](ScriptedDictation& s) { s.answer.complete(QStringLiteral("  ")); }, {}, en.noSpeech(), false},
        {"busy", false, [](ScriptedDictation& s) { s.fail(DictationFailure::busy); }, {}, en.speechBusy(), false},
        {"denied", false, [](ScriptedDictation& s) { s.fail(DictationFailure::denied); }, {}, en.speechDenied(), false},
        {"interrupted", false, [](ScriptedDictation& s) { s.fail(DictationFailure::interrupted); }, {},
         en.speechInterrupted(), false},
        {"unavailable here", false, [](ScriptedDictation& s) { s.fail(DictationFailure::unavailable); }, {},
         en.speechUnavailable(), false},
        {"unavailable on Windows", true, [](ScriptedDictation& s) { s.fail(DictationFailure::unavailable); }, {},
         en.windowsDictationUnavailable(), true},
        {"denied on Windows", true, [](ScriptedDictation& s) { s.fail(DictationFailure::denied); }, {}, en.speechDenied(),
         false},
        {"any other failure", false,
         [](ScriptedDictation& s) { s.answer.completeError(std::make_exception_ptr(std::runtime_error("limit"))); }, {},
         en.speechFailed(), false},
    };
    for (const Case& c : cases) {
        DialogFixture f(c.windows);
        // The state before any answer, the same in every row: listening, with a dismiss button
        // that cancels. Once a message is shown the button reads as close instead.
        EXPECT_EQ(f.dialog.state().body, en.listening()) << c.name;
        EXPECT_EQ(f.dialog.state().dismissLabel, QStringLiteral("Cancel")) << c.name;
        c.answer(*f.service);
        f.clock.pump();
        if (c.closesWith) {
            ASSERT_TRUE(f.answered && f.result) << c.name;
            EXPECT_EQ(f.result->text, c.closesWith) << c.name;
            continue;
        }
        EXPECT_FALSE(f.answered) << c.name << ": a message keeps the dialog open";
        EXPECT_EQ(f.dialog.state().body, c.message) << c.name;
        EXPECT_EQ(f.dialog.state().dismissLabel, en.close()) << c.name;
        EXPECT_EQ(f.dialog.state().offerVoiceTyping, c.offersVoiceTyping) << c.name;
        // Called in every message row, offered or not: only the row for unavailable speech on
        // Windows may close the dialog this way, and in the others the call must change nothing.
        f.dialog.openVoiceTyping();
        f.clock.pump();
        EXPECT_EQ(f.answered, c.offersVoiceTyping) << c.name;
        // An empty DictationResult is not the same as no result: the first says that voice typing
        // was opened, the second that the dialog was dismissed.
        if (c.offersVoiceTyping) EXPECT_EQ(f.result, DictationResult{}) << c.name << ": an answer without text";
    }
}

TEST(VoiceDictationDialogTest, SpeaksTheDialogsLanguage) {
    // The fixture's locale stays en-US in each round, so the texts must follow the language
    // argument and not the locale.
    for (const char* language : {"pt", "en", "es"}) {
        DialogFixture f(false, language);
        const AssistantStrings strings{QString::fromLatin1(language)};
        EXPECT_EQ(f.dialog.title(), strings.transcribe()) << language;
        EXPECT_EQ(f.dialog.state().body, strings.listening()) << language;
        EXPECT_EQ(f.dialog.state().dismissLabel,
                  QString::fromLatin1(QByteArray(language) == "en" ? "Cancel" : "Cancelar")) << language;
    }
    // The checks above compare the dialog with the same string table it may draw on; this one pins
    // a literal text.
    EXPECT_EQ(AssistantStrings(QStringLiteral("es")).transcribe(), QStringLiteral("Dictar texto"));
}

TEST(VoiceDictationDialogTest, FinishAsksOnceAndAFailedFinishCancelsAndSaysSo) {
    {
        DialogFixture f;
        f.dialog.finish();
        // The second call comes before any pump, so the dialog itself must remember that a finish
        // is under way; the service sees only one.
        f.dialog.finish();
        f.clock.pump();
        EXPECT_EQ(f.service->finishes, 1);
        // Finishing does not close the dialog. It stays in this state until the service delivers
        // the final words.
        EXPECT_TRUE(f.dialog.state().finishing);
        EXPECT_EQ(f.dialog.state().body, AssistantStrings(QStringLiteral("en")).finishing());
        f.service->answer.complete(QStringLiteral("ten meters"));
        f.clock.pump();
        ASSERT_TRUE(f.result);
        EXPECT_EQ(f.result->text, QStringLiteral("ten meters"));
    }
    {
        DialogFixture f;
        f.service->finishFails = true;
        f.dialog.finish();
        f.clock.pump();
        // The failed finish leads to cancel, which completes the answer with no text. That would
        // otherwise show the message for no speech, so the body checked next must still tell of
        // the failed finish.
        EXPECT_EQ(f.service->cancels, 1);
        EXPECT_EQ(f.dialog.state().body, AssistantStrings(QStringLiteral("en")).finishFailed())
            << "the cancelled utterance's empty answer does not replace the message";
        EXPECT_FALSE(f.answered);
    }
}

TEST(VoiceDictationDialogTest, LeavingTheForegroundOrClosingCancelsTheUtterance) {
    for (const platform::AppLifecycleState state :
         {platform::AppLifecycleState::hidden, platform::AppLifecycleState::paused}) {
        DialogFixture f;
        // Both states end the utterance without a call from the test: the dialog cancels the
        // service and closes with no value.
        f.lifecycle->setState(state);
        f.clock.pump();
        EXPECT_EQ(f.service->cancels, 1);
        EXPECT_TRUE(f.answered);
        EXPECT_FALSE(f.result) << "dismissed: no answer";
    }
    {
        DialogFixture f;
        f.lifecycle->setState(platform::AppLifecycleState::inactive);
        f.clock.pump();
        // Checked at 0 before dismiss, so that the one cancel counted below can only come from the
        // dismissal.
        EXPECT_EQ(f.service->cancels, 0) << "a window in the background is still in front of the user";
        f.dialog.dismiss();
        f.clock.pump();
        EXPECT_EQ(f.service->cancels, 1);
        EXPECT_TRUE(f.answered);
    }
}

}  // namespace
}  // namespace trivalo::conversations
