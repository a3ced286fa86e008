/*
 * Checks when a voice note gets a transcript body, when that body fetches, and when a result is
 * thrown away. Most tests use a Fixture: shown() obtains the body and reports it visible, then
 * answer() or fail() settles a stored fetch and pumps the clock so that the result reaches the
 * body. A change of account state goes through the fake's signal and may replace the body, so
 * tests ask for it again afterwards. The last test works on the row builder alone, which decides
 * the notes that are offered a transcript.
 */
#include "features/conversations/presentation/chat/transcripts/chat_voice_transcripts.h"

#include "../rows/chat_row_fixtures.h"
#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "fake_voice_transcript_account.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using localization::VoiceTranscriptMode;
using testing::FakeVoiceTranscriptAccount;

const QString message = QStringLiteral("m1");
const QString note = QStringLiteral("voice-1");

// The account is declared before the transcripts that point to it, so it is also destroyed after
// them.
struct Fixture {
    async::FakeClock clock;
    FakeVoiceTranscriptAccount account;
    ChatVoiceTranscripts transcripts{&account};

    // A fetch left waiting would keep its body's coroutine alive past the test.
    ~Fixture() {
        for (FakeVoiceTranscriptAccount::Fetch& fetch : account.fetches) {
            // Fetches already settled by the test are skipped, since a completer takes one result.
            // The destructor's body runs before the members go, so the released coroutines still
            // find the account and the transcripts.
            if (!fetch.answer.isCompleted()) fetch.answer.complete(std::nullopt);
        }
        clock.pump();
    }

    // Does what a row does when it comes on screen. The result is null when no transcript is
    // offered, and the pump lets an automatic fetch get as far as the account.
    VoiceNoteTranscriptModel* shown() {
        VoiceNoteTranscriptModel* body = transcripts.body(message, note);
        if (body) body->shown();
        clock.pump();
        return body;
    }
    void answer(std::size_t fetch, std::optional<QString> text) {
        // The index follows the order of the requests, and at() throws if that fetch was not made.
        account.fetches.at(fetch).answer.complete(std::move(text));
        clock.pump();
    }
    void fail(std::size_t fetch, std::exception_ptr error) {
        account.fetches.at(fetch).answer.completeError(error);
        clock.pump();
    }
};

// Kind and status are the same for every error, so the code alone decides which line is shown.
std::exception_ptr apiError(std::optional<QString> code) {
    return std::make_exception_ptr(
        network::ApiException(network::ApiErrorKind::server, QStringLiteral("failed"), 503, std::move(code)));
}

// Seven cases, of which two show a body. Unknown values count as a refusal: neither a mode that is
// not restored nor an unknown availability is enough.
TEST(VoiceNoteTranscript, ShownOnlyForAKnownModeOtherThanNeverWhereTheServerOffersIt) {
    const struct Case {
        const char* name;
        bool signedIn;
        std::optional<VoiceTranscriptMode> mode;
        std::optional<bool> available;
        bool shown;
    } cases[] = {
        {"automatic", true, VoiceTranscriptMode::automatic, true, true},
        {"manual", true, VoiceTranscriptMode::manual, true, true},
        {"never", true, VoiceTranscriptMode::never, true, false},
        {"mode not restored yet", true, std::nullopt, true, false},
        {"the server offers none", true, VoiceTranscriptMode::automatic, false, false},
        {"availability not known", true, VoiceTranscriptMode::automatic, std::nullopt, false},
        {"nobody signed in", false, VoiceTranscriptMode::automatic, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        // All three values change under one signal, so no state in between is seen.
        f.account.set([&c](FakeVoiceTranscriptAccount& a) {
            if (!c.signedIn) a.who.reset();
            a.current = c.mode;
            a.offered = c.available;
        });
        EXPECT_EQ(f.shown() != nullptr, c.shown) << c.name;
        // Where nothing is shown, nothing may be requested either.
        EXPECT_TRUE(f.account.fetches.empty() || c.shown) << c.name;
    }
}

TEST(VoiceNoteTranscript, AutomaticFetchesOnceWhenShownAndKeepsItsResultAcrossRows) {
    Fixture f;
    VoiceNoteTranscriptModel* body = f.shown();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(f.account.fetches.size(), 1u);
    EXPECT_EQ(f.account.fetches[0].messageId, message);
    EXPECT_EQ(f.account.fetches[0].attachmentId, note);
    EXPECT_EQ(body->view(), QStringLiteral("loading"));
    EXPECT_EQ(body->loadingText(), QStringLiteral("Transcrevendo…"));

    // The row scrolls away and back: the same body, no second request.
    EXPECT_EQ(f.shown(), body);
    body->start();
    EXPECT_EQ(f.account.fetches.size(), 1u) << "a tap while loading is ignored";

    f.answer(0, QStringLiteral("Bom dia"));
    EXPECT_EQ(body->view(), QStringLiteral("transcript"));
    EXPECT_EQ(body->transcript(), QStringLiteral("Bom dia"));
    EXPECT_EQ(body->labelText(), QStringLiteral("Transcrição"));
    EXPECT_FALSE(body->loading());
}

TEST(VoiceNoteTranscript, ManualAsksFirstAndANoFetchesNothing) {
    Fixture f;
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::manual; });
    VoiceNoteTranscriptModel* body = f.shown();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->view(), QStringLiteral("idle"));
    EXPECT_TRUE(f.account.fetches.empty()) << "manual mode waits for a tap";

    body->start();
    EXPECT_TRUE(body->confirming());
    // A second tap while the question is open must not stack another one: the single refusal below
    // is enough to close it.
    body->start();
    body->answer(false);
    f.clock.pump();
    EXPECT_FALSE(body->confirming());
    EXPECT_TRUE(f.account.fetches.empty());

    body->start();
    // The fetch starts from the confirmation and not from the tap, so the count goes from zero to
    // one here.
    body->answer(true);
    f.clock.pump();
    ASSERT_EQ(f.account.fetches.size(), 1u);
    EXPECT_TRUE(body->loading());
    f.answer(0, QStringLiteral("Oi"));
    EXPECT_EQ(body->transcript(), QStringLiteral("Oi"));
}

// Two codes have lines of their own. INTERNAL keeps its code but shares the general line, while an
// API error without a code and an exception of another type both report "error".
TEST(VoiceNoteTranscript, AFailureShowsItsLineAndTheButtonTriesAgain) {
    const struct Case {
        std::exception_ptr error;
        const char* code;
        const char* pt;
        const char* en;
    } cases[] = {
        {apiError(QStringLiteral("TRANSCRIPTION_UNREADABLE")), "TRANSCRIPTION_UNREADABLE",
         "Não foi possível reconhecer a fala.", "Could not recognize speech."},
        {apiError(QStringLiteral("TRANSCRIPTION_BUSY")), "TRANSCRIPTION_BUSY", "Servidor ocupado. Tente em instantes.",
         "Server busy. Try again shortly."},
        {apiError(QStringLiteral("INTERNAL")), "INTERNAL", "Transcrição indisponível.", "Transcript unavailable."},
        {apiError(std::nullopt), "error", "Transcrição indisponível.", "Transcript unavailable."},
        {std::make_exception_ptr(std::runtime_error("format")), "error", "Transcrição indisponível.",
         "Transcript unavailable."},
    };
    for (const Case& c : cases) {
        Fixture f;
        VoiceNoteTranscriptModel* body = f.shown();
        f.fail(0, c.error);
        EXPECT_EQ(body->view(), QStringLiteral("error")) << c.code;
        EXPECT_EQ(body->errorCode(), QString::fromLatin1(c.code));
        EXPECT_EQ(body->errorText(), QString::fromUtf8(c.pt));
        // The same failed body is read again in the other language, so its text must be worked out
        // when asked for and not stored at the failure.
        localization::UiLanguage::instance().setEnglish(true);
        EXPECT_EQ(body->errorText(), QString::fromUtf8(c.en));
        EXPECT_EQ(body->buttonText(), QStringLiteral("Transcribe"));
        // The language is one instance shared by the process, so it is put back before the next
        // case and the next test.
        localization::UiLanguage::instance().setEnglish(false);

        body->start();
        EXPECT_EQ(body->view(), QStringLiteral("loading")) << "a new try clears the failure";
        // The retry is a second request, hence index 1. The failed one stays in the list at index
        // 0.
        f.answer(1, QStringLiteral("Oi"));
        EXPECT_EQ(body->transcript(), QStringLiteral("Oi"));
    }
}

// The cases where a transcript is still allowed expect a new body, and the others expect none. In
// both, the answer to the old request must reach neither body.
TEST(VoiceNoteTranscript, AResultAfterTheModeOrTheAccountChangedIsDropped) {
    const struct Case {
        const char* name;
        std::function<void(FakeVoiceTranscriptAccount&)> change;
        bool freshBody;
    } cases[] = {
        {"mode changed", [](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::manual; }, true},
        {"mode set to never", [](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::never; }, false},
        {"another account", [](FakeVoiceTranscriptAccount& a) { a.who->userId = QStringLiteral("rui"); }, true},
        {"signed out", [](FakeVoiceTranscriptAccount& a) { a.who.reset(); }, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The change may delete the body, so it is held by a pointer that turns null, and it is
        // tested before use below.
        QPointer<VoiceNoteTranscriptModel> body = f.shown();
        const int revision = f.transcripts.revision();
        f.account.set(c.change);
        EXPECT_FALSE(f.account.fetches[0].stillCurrent()) << c.name << ": the fetch stops at its next check";
        // The revision is how rows learn that they must ask for their bodies again.
        EXPECT_GT(f.transcripts.revision(), revision) << c.name;
        VoiceNoteTranscriptModel* next = f.transcripts.body(message, note);
        EXPECT_EQ(next != nullptr, c.freshBody) << c.name;
        EXPECT_NE(next, body.data()) << c.name;
        // Answers the old request after the change, which is the moment a stale result could slip
        // in.
        f.answer(0, QStringLiteral("late"));
        if (body) EXPECT_FALSE(body->hasTranscript()) << c.name;
        if (next) EXPECT_FALSE(next->hasTranscript()) << c.name;
    }
}

TEST(VoiceNoteTranscript, SwitchingToAutomaticFetchesTheOpenChatsNotes) {
    Fixture f;
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::never; });
    // Under never there is no body at all, so the switch below has nothing to wake and the rows
    // must ask again.
    EXPECT_EQ(f.transcripts.body(message, note), nullptr);
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::automatic; });
    // The rows ask again after the revision moved.
    for (const char* id : {"voice-1", "voice-2"}) {
        VoiceNoteTranscriptModel* body = f.transcripts.body(message, QString::fromLatin1(id));
        ASSERT_NE(body, nullptr);
        body->shown();
    }
    f.clock.pump();
    // The fake records requests without queueing them, so both are visible at once.
    EXPECT_EQ(f.account.fetches.size(), 2u) << "the account's queue runs them one after another";
}

// Closing does not complete the open fetch. It makes stillCurrent() false, and later requests for
// a body get null.
TEST(VoiceNoteTranscript, LeavingTheChatEndsItsFetches) {
    Fixture f;
    f.shown();
    f.transcripts.close();
    EXPECT_FALSE(f.account.fetches[0].stillCurrent());
    EXPECT_EQ(f.transcripts.body(message, note), nullptr);
}

TEST(VoiceNoteTranscript, RowsOfferTranscriptsOnlyUnderOthersAttachedVoiceNotes) {
    Attachment pendingNote = test::voiceNote();
    pendingNote.id = QStringLiteral("voice-2");
    // The status is uploaded and not attached, which alone must keep this note from being offered.
    pendingNote.status = AttachmentStatus::uploaded;
    // The viewer is "ana", so notes from "rui" count as received. The shown list holds the
    // attachment ids expected on the row.
    const struct Case {
        const char* name;
        test::Msg m;
        bool hidden;
        QList<Attachment> attachments;
        QStringList shown;
    } cases[] = {
        {"a received note", {.id = "m1", .sender = "rui", .content = ""}, false, {test::voiceNote()}, {"voice-1"}},
        {"an own note", {.id = "m1", .sender = "ana", .content = ""}, false, {test::voiceNote()}, {}},
        {"a deleted note", {.id = "m1", .sender = "rui", .content = "", .deleted = true}, false, {test::voiceNote()}, {}},
        {"a note hidden for me", {.id = "m1", .sender = "rui", .content = ""}, true, {test::voiceNote()}, {}},
        {"a file and a note not attached yet", {.id = "m1", .sender = "rui"}, false,
         {test::document("a.pdf", 10), pendingNote}, {}},
        {"a note beside a file", {.id = "m1", .sender = "rui"}, false, {test::document("a.pdf", 10), test::voiceNote()},
         {"voice-1"}},
    };
    for (const Case& c : cases) {
        ChatMessage::Fields fields = test::fields(c.m);
        fields.attachments = c.attachments;
        // Any time will do, since being set is what marks the message as hidden.
        if (c.hidden) fields.hiddenForMeAt = fields.createdAt;
        ChatRowsInput in;
        in.messages = {ChatMessage(fields)};
        in.userId = QStringLiteral("ana");
        const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].transcriptAttachmentIds, c.shown) << c.name;
        // The message id is filled in only together with attachment ids, so a row without
        // transcripts carries neither.
        EXPECT_EQ(rows[0].transcriptMessageId, c.shown.isEmpty() ? QString() : QStringLiteral("m1")) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations
