/*
 * Runs a whole ChatPageModel on the chat harness and checks how its events reach the voice player
 * and the message rows. The page gets a fake player through its own factory hook, and the fixture
 * keeps a pointer to it to count stops or trigger a step. A test changes the harness's state,
 * which the page reads through its sources, and then tells the page with a call such as rebuild or
 * authChanged. The later tests follow an own note from the upload queue to the server's copy in
 * the list.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"
#include "voice_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// The page's own listeners reach its voice playback: its lifecycle, its session, another
// conversation, the calls, its disposal, and the notes the upload queue reports sent.
class ChatVoicePageTest : public ::testing::Test {
public:
    ChatHarness h;
    // The player made for the page opened last. The page's side owns it, so the pointer is good
    // only as long as that page exists, and each open() replaces it.
    FakeVoicePlayer* player = nullptr;
    const Attachment note = voiceAttachment(QStringLiteral("att-1"));
    // Holds the id of the note above from the start, so the note counts as downloaded in every
    // test that uses open().
    QSet<QString> downloaded{QStringLiteral("att-1")};

    // The sources capture the fixture, which therefore has to outlive the page; a page kept in a
    // local variable of the test does. The frame at the end lets work queued by the opening run
    // before the test acts.
    std::unique_ptr<ChatPageModel> open(Conversation conversation = directChat()) {
        ChatPageParameters parameters;
        parameters.conversation = std::move(conversation);
        ChatPageModel::Sources s = h.sources();
        s.makeVoicePlayer = [this](InlineVoiceNoteHooks hooks) {
            auto made = std::make_unique<FakeVoicePlayer>(std::move(hooks));
            // Taken before the return hands the ownership over; afterwards there is no other way
            // to reach the player.
            player = made.get();
            return made;
        };
        s.voiceDownloadAvailable = [this](const Attachment& a) { return downloaded.contains(a.id); };
        // The page's own stop, not the harness's stand-in, so the calls reach the player.
        s.interruptVoice = {};
        auto page = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
        h.frame();
        return page;
    }

    // Starts the note the way a tap would. The rebuild has to come before the toggle, because a
    // note plays only if the message that holds it is in the list.
    void playing(ChatPageModel& page) {
        h.snapshot = listOf({VoiceMsg{QStringLiteral("m1"), peer, {note}, {}, chatId}.make()});
        page.rebuild();
        page.voice()->toggle(note.id);
        ASSERT_TRUE(page.voice()->playing());
    }
};

// Each case starts a note on a new page, causes one event and expects silence. Cases that change
// the harness do so before telling the page, so that the page finds the new state when it looks.
TEST_F(ChatVoicePageTest, ThePagesEventsStopThePlayer) {
    const struct {
        const char* name;
        std::function<void(ChatHarness&, ChatPageModel&)> act;
    } cases[] = {
        {"the app leaves the foreground",
         [](ChatHarness& v, ChatPageModel& p) {
             // The state is changed in the harness as well as passed in the call: the playback
             // reacts to the event, but its conditions are read from the source.
             v.lifecycle = platform::AppLifecycleState::hidden;
             p.lifecycleChanged(platform::AppLifecycleState::hidden);
         }},
        {"another account signs in",
         [](ChatHarness& v, ChatPageModel& p) {
             v.auth = AuthState::signedIn(QStringLiteral("user-other"), 1);
             p.authChanged(v.auth);
         }},
        {"another conversation",
         [](ChatHarness&, ChatPageModel& p) {
             ChatPageParameters other;
             other.conversation = directChat();
             // The rest equals the first conversation, so the id alone makes it another one.
             other.conversation.id = QStringLiteral("cccccccccccccccccccccccc");
             p.setParameters(other);
         }},
        {"an incoming call",
         [](ChatHarness& v, ChatPageModel& p) {
             // The call state is not sent to the page as an event in this case; the page notices
             // it when it is rebuilt.
             v.callState = ChatCallState{false, true, false};
             p.rebuild();
         }},
        {"the call controller restores a call",
         [](ChatHarness& v, ChatPageModel& p) {
             v.callState = ChatCallState{true, false, false};
             p.rebuild();
         }},
        {"a call started from the page", [](ChatHarness&, ChatPageModel& p) { p.startVoiceCall(); }},
    };
    for (const auto& c : cases) {
        auto page = open();
        playing(*page);
        c.act(h, *page);
        h.frame();
        EXPECT_FALSE(page->voice()->playing()) << c.name;
        // A stop can come as an interrupt or as a refused recheck, and either will do here. The
        // playback tests pin down which trigger causes which.
        EXPECT_GE(player->interrupts + player->refusals, 1) << c.name;
        page.reset();
        // Back to the harness's start for the next case.
        h.lifecycle = platform::AppLifecycleState::resumed;
        // Restores the user and the session number together, since the case of another account
        // changed both.
        h.auth = AuthState::signedIn(me, 3);
        h.callState = ChatCallState{};
        // Starting a call from the page leaves a run open. It is finished here so that nothing
        // waits on into the next case; runs already completed are passed over.
        for (async::Completer<void>& run : h.callRuns) if (!run.isCompleted()) run.complete();
        h.clock.pump();
    }
}

// The page is not told about the covering screen. The player asks again at each step whether it
// may go on, and that check finds the route no longer current.
TEST_F(ChatVoicePageTest, APushedScreenStopsTheNoteAtItsNextStep) {
    auto page = open();
    playing(*page);
    h.routeCurrent = false;
    player->step();
    EXPECT_FALSE(page->voice()->playing());
}

// Only dispose() is called and the page itself stays alive, so the player can still be read
// through the pointer.
TEST_F(ChatVoicePageTest, DisposalDisposesThePlayer) {
    auto page = open();
    page->dispose();
    EXPECT_TRUE(player->disposed);
}

// Looks at the row data instead of the player: a received, downloaded note gets the compact voice
// bubble with its attachment id and a key made from the message id.
TEST_F(ChatVoicePageTest, TheRowsCarryThePlayerOnlyWhileThePageBelongsToTheSignedInSession) {
    auto page = open();
    h.snapshot = listOf({VoiceMsg{QStringLiteral("m1"), peer, {note}, {}, chatId}.make()});
    page->rebuild();
    ASSERT_EQ(page->messageRows().size(), 1u);
    EXPECT_TRUE(page->messageRows()[0].voicePlayable);
    EXPECT_TRUE(page->messageRows()[0].compactVoice);
    EXPECT_EQ(page->messageRows()[0].voiceAttachmentId, "att-1");
    EXPECT_EQ(page->messageRows()[0].voiceSenderKey, "voice-sender-m1");

    // The same user with another session number is already a different session. No rebuild
    // follows, so authChanged itself has to bring the rows up to date.
    h.auth = AuthState::signedIn(me, 4);
    page->authChanged(h.auth);
    EXPECT_FALSE(page->messageRows()[0].voicePlayable);
    EXPECT_FALSE(page->messageRows()[0].compactVoice);
}

// Covers the gap between the upload's end and the list's update: the page presents the reported
// message itself and also passes it on to the harness.
TEST_F(ChatVoicePageTest, AnOwnNoteReportedSentShowsOnceUntilTheListCarriesIt) {
    auto page = open();
    const ChatMessage sent =
        VoiceMsg{QStringLiteral("m9"), me, {voiceAttachment(QStringLiteral("att-9"))}, QStringLiteral("c9"), chatId, false,
                 false, 3}
            .make();
    page->uploadCompleted(sent);
    EXPECT_EQ(h.received, std::vector<QString>{"m9"});
    ASSERT_EQ(page->presentedMessages().size(), 1);
    EXPECT_EQ(page->presentedMessages()[0].id(), "m9");

    // Now the list has the message too. Had the kept copy stayed, "m9" would be presented twice;
    // the empty list of completed messages shows that it was dropped.
    h.snapshot = listOf({sent});
    page->rebuild();
    ASSERT_EQ(page->presentedMessages().size(), 1) << "never twice";
    EXPECT_TRUE(page->voice()->completedVoiceMessages().isEmpty());
}

TEST_F(ChatVoicePageTest, AQueuedNotePlaysFromItsBubbleAndKeepsPlayingOnceTheServerConfirmsIt) {
    // The sources below capture this list by reference, so it is declared before the page and can
    // be changed while the page is open. The same goes for the set of available downloads.
    std::vector<ChatVoiceUploadBatch> batches{queuedNote(QStringLiteral("b1"), uuid(1))};
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    ChatPageModel::Sources s = h.sources();
    s.makeVoicePlayer = [this](InlineVoiceNoteHooks hooks) {
        auto made = std::make_unique<FakeVoicePlayer>(std::move(hooks));
        player = made.get();
        return made;
    };
    s.voiceUploadBatches = [&batches] { return batches; };
    // The sent copy is in the download cache: restoring it makes it available.
    QSet<QString> available;
    // Starts out empty, unlike the fixture's set, so the server's copy cannot play until the
    // restore has run.
    s.voiceDownloadAvailable = [&available](const Attachment& a) { return available.contains(a.id); };
    // Makes the attachment available and finishes without waiting, so one pump of the clock is
    // enough for the handover.
    s.restoreCachedVoice = [&available](Attachment a) -> QCoro::Task<void> {
        available.insert(a.id);
        return VoiceHarness::awaitVoid(async::Future<void>::ready());
    };
    s.interruptVoice = {};
    auto page = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
    h.frame();
    ASSERT_EQ(page->messageRows().size(), 1u);
    // A copy, because the rebuild below replaces the rows.
    const ChatMessageRow pending = page->messageRows()[0];
    EXPECT_EQ(pending.rowKind, ChatRowKind::pendingVoiceNote);
    // A queued note has no server attachment yet, so its id is made from the batch id: "b1"
    // becomes "voice-outbox:b1".
    EXPECT_EQ(pending.voiceAttachmentId, "voice-outbox:b1");
    EXPECT_TRUE(pending.voicePlayable);
    page->voice()->toggle(pending.voiceAttachmentId);
    ASSERT_TRUE(page->voice()->playing());

    // The list gets the server's copy (same client id) while the batch is still in the queue.
    const Attachment server = voiceAttachment(QStringLiteral("att-server"));
    // The attachment id is new; the client id, the same as in the batch, ties this message to the
    // queued note.
    h.snapshot = listOf({VoiceMsg{QStringLiteral("m9"), me, {server}, uuid(1), chatId, false, false, 6}.make()});
    page->rebuild();
    h.clock.pump();
    ASSERT_EQ(page->messageRows().size(), 1u) << "the bubble of the queued note gives way to the sent one";
    EXPECT_EQ(page->messageRows()[0].rowKind, ChatRowKind::message);
    EXPECT_EQ(page->voice()->currentAttachmentId(), "att-server");
    EXPECT_TRUE(page->voice()->playing()) << "it goes on from the restored copy";
    // The end of the batch is a separate, later step. By then the playback is on the server's
    // copy, so losing the queued note must not stop it.
    batches.front().status = ChatVoiceUploadStatus::completed;
    page->rebuild();
    EXPECT_TRUE(page->voice()->playing());
}

}  // namespace
}  // namespace trivalo::conversations::testing
