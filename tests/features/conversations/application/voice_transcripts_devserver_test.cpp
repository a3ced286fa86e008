/*
 * Runs the voice transcript classes against a live dev server instead of a scripted fake. Setup
 * seeds two users, their chat and one audio message without text, then signs in; each test scripts
 * the server's transcript behaviour before it builds the account and the transcripts on top of it.
 * The answers arrive asynchronously, so the tests wait for a state and then check it. One test
 * follows a note from the question to the shown text, the other covers a server that offers no
 * transcripts.
 */
#include "features/conversations/application/voice_transcripts.h"

#include "api_mode_session_fixture.h"
#include "features/conversations/presentation/chat/transcripts/chat_voice_transcripts.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::waitUntil;

// Ana signed in as the app does it in API mode; Rui sent her a voice note in their chat.
class VoiceTranscriptsDevServerTest : public testing::ApiModeSessionTest {
protected:
    // The seed copies the ids of Rui and of the conversation, so both must exist before it is
    // sent. Sign-in comes last, when the note is already on the server.
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        const std::string at = "2025-03-01T12:00:00.000Z";
        const auto seeded = server.control(
            "POST", QStringLiteral("/__dev/seed"),
            Json{{"collections",
                  {{"chat_messages",
                    Json::array({{{"id", messageId.toStdString()},
                                  {"conversationId", conversation.id.toStdString()},
                                  {"senderId", rui.id.toStdString()},
                                  {"clientId", "rui-voice-1"},
                                  {"content", ""},
                                  {"createdAt", at},
                                  {"attachments", Json::array({{{"id", noteId.toStdString()},
                                                                {"kind", "audio"},
                                                                {"status", "attached"},
                                                                {"fileName", "Mensagem de voz.m4a"},
                                                                {"mimeType", "audio/mp4"},
                                                                {"size", 1000},
                                                                {"version", 1},
                                                                {"duration", 1500},
                                                                {"voiceNote", true},
                                                                {"createdAt", at},
                                                                {"updatedAt", at}}})}}})}}}});
        ASSERT_LT(seeded.status, 300) << seeded.body.dump();
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }
    // The transcripts hold a bare pointer to the account, and the account was built from the
    // container, so they go in that order before the base class tears down its part.
    void TearDown() override {
        transcripts.reset();
        account.reset();
        testing::ApiModeSessionTest::TearDown();
    }

    // The same two ids go into the seed and into the lookup by `body()`, so a change here keeps
    // both sides matched.
    const QString messageId = QStringLiteral("d9d9d9d9d9d9d9d9d9d9d9d9");
    const QString noteId = QStringLiteral("f9f9f9f9f9f9f9f9f9f9f9f9");
    trivalo::testing::SeededUser rui;
    Conversation conversation;
    std::unique_ptr<SessionVoiceTranscriptAccount> account;
    std::unique_ptr<ChatVoiceTranscripts> transcripts;
};

TEST_F(VoiceTranscriptsDevServerTest, ABusyServerIsAskedAgainAndTheTranscriptShowsUnderTheNote) {
    // One busy answer and one pending poll make the client try more than once before it gets the
    // text. The spaces around the text are deliberate: the last check expects it without them.
    const auto scripted = server.control("POST", QStringLiteral("/__dev/transcripts"),
                                         Json{{"busy", 1}, {"pendingPolls", 1}, {"text", "  Bom dia, Ana. "}});
    ASSERT_EQ(scripted.status, 200) << scripted.body.dump();

    account = std::make_unique<SessionVoiceTranscriptAccount>(*container);
    transcripts = std::make_unique<ChatVoiceTranscripts>(account.get());
    // `available()` and `mode()` are optionals that stay empty until they are known, and an empty
    // one does not equal true, so this wait covers both the delay and the answer.
    ASSERT_TRUE(waitUntil([this] { return account->available() == true && account->mode().has_value(); }));
    EXPECT_EQ(account->mode(), VoiceTranscriptMode::manual) << "nothing stored yet";

    VoiceNoteTranscriptModel* body = transcripts->body(messageId, noteId);
    ASSERT_NE(body, nullptr);
    body->shown();
    body->start();
    // In manual mode `start()` stops at a question; the work begins once `answer(true)` is given.
    ASSERT_TRUE(body->confirming());
    body->answer(true);
    // Loading must be seen to begin first. Without this wait, the next one could pass before the
    // request had started.
    ASSERT_TRUE(waitUntil([body] { return body->loading(); }));
    ASSERT_TRUE(waitUntil([body] { return !body->loading(); }, std::chrono::seconds(60)));
    EXPECT_EQ(body->errorCode(), QString());
    EXPECT_EQ(body->view(), QStringLiteral("transcript"));
    EXPECT_EQ(body->transcript(), QStringLiteral("Bom dia, Ana."));

    // The count falls from 1 to 0 when the server gives its busy answer. This proves the retry
    // took place, which the transcript text alone would not.
    const auto state = server.control("GET", QStringLiteral("/__dev/state"));
    EXPECT_EQ(state.body["collections"]["voice_transcripts"].dump().find("\"busy\":0") != std::string::npos, true)
        << "the busy answer was used up: " << state.body["collections"]["voice_transcripts"].dump();
}

TEST_F(VoiceTranscriptsDevServerTest, NothingShowsWhereTheServerOffersNoTranscripts) {
    server.control("POST", QStringLiteral("/__dev/transcripts"), Json{{"available", false}});
    account = std::make_unique<SessionVoiceTranscriptAccount>(*container);
    transcripts = std::make_unique<ChatVoiceTranscripts>(account.get());
    // Waits for an answer of either kind. While availability is still unknown, a null body would
    // not show that the server's refusal was the cause.
    ASSERT_TRUE(waitUntil([this] { return account->available().has_value() && account->mode().has_value(); }));
    EXPECT_EQ(account->available(), false);
    EXPECT_EQ(transcripts->body(messageId, noteId), nullptr);
}

}  // namespace
}  // namespace trivalo::conversations
