/*
 * Checks the rules by which ChatVoicePlayback starts, stops and hands over voice notes. The
 * harness's plain fields feed its conditions, and a fake player counts the interrupts, refusals
 * and confirmations that reach it. The conditions are read anew at each question, so a test
 * changes a field and asks mayPlay again or sends a trigger such as pageBuilt. A queued note plays
 * under an id made from its batch until the list holds the server's copy; an own note reported
 * sent is kept until the list carries it. The last test covers the function that merges queued
 * notes into the list.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_playback.h"

#include "voice_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations::testing {
namespace {

using platform::AppLifecycleState;

// Sets up the least that plays: one received note, listed and downloaded. Tests take something
// away from this or add to it.
class ChatVoicePlaybackTest : public ::testing::Test {
public:
    VoiceHarness h;
    const Attachment received = voiceAttachment(QStringLiteral("att-1"));

    void SetUp() override {
        h.messages = {VoiceMsg{QStringLiteral("m1"), voicePeer, {received}}.make()};
        h.downloaded = {received.id};
    }
    // The empty second part marks a plain attachment; queued notes are built with
    // stagedVoiceAttachment instead.
    static PlayableVoiceNote note(const Attachment& a) { return PlayableVoiceNote{a, std::nullopt}; }
};

// Each line turns one condition of the test off, everything else holding: none may be skipped.
TEST_F(ChatVoicePlaybackTest, EveryConditionAloneRefusesPlayback) {
    // A new condition in mayPlay needs a line here. The function changes a harness of its own, so
    // the cases do not affect each other.
    const struct {
        const char* name;
        std::function<void(VoiceHarness&)> breakIt;
    } cases[] = {
        {"page no longer shown", [](VoiceHarness& v) { v.attached = false; }},
        {"a call start runs", [](VoiceHarness& v) { v.callStarting = true; }},
        {"opened without a session", [](VoiceHarness& v) { v.pageIdentity.reset(); }},
        {"removal from the group handled", [](VoiceHarness& v) { v.groupRemovedHandled = true; }},
        {"another screen covers the chat", [](VoiceHarness& v) { v.routeCurrent = false; }},
        {"the app is in the background", [](VoiceHarness& v) { v.lifecycle = AppLifecycleState::paused; }},
        {"the app is inactive", [](VoiceHarness& v) { v.lifecycle = AppLifecycleState::inactive; }},
        {"another session signed in", [](VoiceHarness& v) { v.live = auth::AuthenticatedSessionIdentity{voiceMe, 4}; }},
        {"signed out", [](VoiceHarness& v) { v.live.reset(); }},
        {"without the API services", [](VoiceHarness& v) { v.apiMode = false; }},
        {"the direct connection is unavailable", [](VoiceHarness& v) { v.available = false; }},
        {"a call is in progress", [](VoiceHarness& v) { v.callInProgress = true; }},
        {"the group header reports the user removed", [](VoiceHarness& v) { v.groupRemoved = true; }},
        {"not downloaded", [](VoiceHarness& v) { v.downloaded.clear(); }},
        {"the message was deleted",
         [](VoiceHarness& v) { v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1")}, {}, voiceChat, true}.make()}; }},
        {"the message was hidden for the user",
         [](VoiceHarness& v) { v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1")}, {}, voiceChat, false, true}.make()}; }},
        {"the message is of another conversation",
         [](VoiceHarness& v) { v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1")}, {}, "bbbbbbbbbbbbbbbbbbbbbbbb"}.make()}; }},
        {"the message left the list", [](VoiceHarness& v) { v.messages.clear(); }},
        {"the listed copy has another version",
         [](VoiceHarness& v) {
             // The note asked for keeps its old version. The listed copy has to agree with it in
             // more than the id, as the cases after this one show for size, status and the voice
             // note flag.
             Attachment a = voiceAttachment("att-1");
             a.version = 2;
             v.messages = {VoiceMsg{"m1", voicePeer, {a}}.make()};
         }},
        {"the listed copy has another size",
         [](VoiceHarness& v) { v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1", 24'001)}}.make()}; }},
        {"the listed copy is no longer attached",
         [](VoiceHarness& v) {
             Attachment a = voiceAttachment("att-1");
             a.status = AttachmentStatus::expired;
             v.messages = {VoiceMsg{"m1", voicePeer, {a}}.make()};
         }},
        {"the listed copy is not a voice note",
         [](VoiceHarness& v) { v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1").withVoiceNote(false)}}.make()}; }},
    };
    {
        // Without this the refusals below would prove nothing, since a set-up that never plays
        // would pass them all.
        auto playback = h.playback();
        EXPECT_TRUE(playback->mayPlay(note(received))) << "the baseline plays";
    }
    for (const auto& c : cases) {
        VoiceHarness v;
        v.messages = h.messages;
        v.downloaded = h.downloaded;
        // Applied before the playback is built, because the session the page was opened with is
        // handed over at construction and a later change would come too late for that case.
        c.breakIt(v);
        auto playback = v.playback();
        EXPECT_FALSE(playback->mayPlay(note(received))) << c.name;
    }
}

// Having no lifecycle at all is not read as being in the background: paused and inactive refuse,
// an empty value does not.
TEST_F(ChatVoicePlaybackTest, AnUnknownLifecycleAndAnUnknownRouteDoNotHoldPlaybackBack) {
    h.lifecycle.reset();
    auto playback = h.playback();
    EXPECT_TRUE(playback->mayPlay(note(received)));
}

// The note to play is a picture of the batch at one moment, and the queue is the present truth.
// Playing needs both to describe the same voice note, still in the queue, in this conversation.
TEST_F(ChatVoicePlaybackTest, AQueuedNotePlaysOnlyWhileItsBatchStaysTheSameQueuedNote) {
    const ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b1"), QStringLiteral("c1"));
    const struct {
        const char* name;
        std::function<void(ChatVoiceUploadBatch&)> change;
        bool plays;
    } cases[] = {
        {"unchanged and uploading", [](ChatVoiceUploadBatch&) {}, true},
        {"failed: still queued", [](ChatVoiceUploadBatch& b) { b.status = ChatVoiceUploadStatus::failed; }, true},
        {"cancelled", [](ChatVoiceUploadBatch& b) { b.status = ChatVoiceUploadStatus::cancelled; }, false},
        {"completed", [](ChatVoiceUploadBatch& b) { b.status = ChatVoiceUploadStatus::completed; }, false},
        {"another client id", [](ChatVoiceUploadBatch& b) { b.clientId = "c2"; }, false},
        {"another item", [](ChatVoiceUploadBatch& b) { b.items.front().id = "item-other"; }, false},
        {"another size", [](ChatVoiceUploadBatch& b) { b.items.front().file.size += 1; }, false},
        {"a caption makes it no voice note", [](ChatVoiceUploadBatch& b) { b.text = "oi"; }, false},
        {"moved to another conversation", [](ChatVoiceUploadBatch& b) { b.conversationId = "bbbbbbbbbbbbbbbbbbbbbbbb"; }, false},
    };
    // The queue gets the changed batch while the note is staged from the unchanged one. With
    // "another size" the note says 24'000 bytes and the queue 24'001, so it is refused; a failed
    // upload changes nothing the comparison looks at and still plays.
    for (const auto& c : cases) {
        VoiceHarness v;
        ChatVoiceUploadBatch now = batch;
        c.change(now);
        v.batches = {now};
        auto playback = v.playback();
        EXPECT_EQ(playback->mayPlay(stagedVoiceAttachment(batch, playback->openedAt())), c.plays) << c.name;
    }
    // An empty queue refuses too: the staged note alone is not enough.
    VoiceHarness gone;
    auto playback = gone.playback();
    EXPECT_FALSE(playback->mayPlay(stagedVoiceAttachment(batch, playback->openedAt()))) << "the batch left the queue";
    // A note staged for another conversation never plays here, whatever the queue says.
    VoiceHarness elsewhere;
    ChatVoiceUploadBatch foreign = batch;
    foreign.conversationId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    // Queue and staged note agree here, unlike in the case of the moved batch above, so the
    // refusal comes from the conversation of the page.
    elsewhere.batches = {foreign};
    auto other = elsewhere.playback();
    EXPECT_FALSE(other->mayPlay(stagedVoiceAttachment(foreign, other->openedAt())));
}

// The opening time comes from the harness's clock, which starts at 00:00 on 1 January 2024. Moved
// on by three minutes before the playback is built, it gives 00:03 as the stamp.
TEST_F(ChatVoicePlaybackTest, AStagedNoteWithoutACreationTimeIsStampedWithTheOpeningTime) {
    h.clock.advance(std::chrono::minutes(3));
    auto playback = h.playback();
    ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b1"), QStringLiteral("c1"));
    // With its own time the batch would keep that one; the opening time only fills the gap.
    batch.createdAt.reset();
    const PlayableVoiceNote staged = stagedVoiceAttachment(batch, playback->openedAt());
    EXPECT_EQ(staged.attachment.id, "voice-outbox:b1");
    EXPECT_EQ(staged.attachment.createdAt, *formatting::Instant::utc(2024, 1, 1, 0, 3));
    EXPECT_EQ(staged.attachment.size, 24'000);
    EXPECT_TRUE(staged.attachment.voiceNote);
}

// What stops the player, what has it look again, and what leaves it alone.
TEST_F(ChatVoicePlaybackTest, TheTriggersStopOrRecheckThePlayer) {
    // An interrupt is a stop the playback orders itself. A refusal is the player asking again
    // whether it may go on and being told no. The two numbers keep these ways apart, so a trigger
    // that changes from one to the other fails its case.
    const struct {
        const char* name;
        std::function<void(VoiceHarness&, ChatVoicePlayback&)> act;
        int interrupts;
        int refusals;
    } cases[] = {
        {"the app goes to the background",
         [](VoiceHarness&, ChatVoicePlayback& p) { p.lifecycleChanged(AppLifecycleState::paused); }, 1, 0},
        {"the app becomes inactive",
         [](VoiceHarness&, ChatVoicePlayback& p) { p.lifecycleChanged(AppLifecycleState::inactive); }, 1, 0},
        {"the app resumes", [](VoiceHarness&, ChatVoicePlayback& p) { p.lifecycleChanged(AppLifecycleState::resumed); }, 0, 0},
        {"another session", [](VoiceHarness&, ChatVoicePlayback& p) { p.sessionChanged(); }, 1, 0},
        {"another conversation", [](VoiceHarness&, ChatVoicePlayback& p) { p.conversationChanged(); }, 1, 0},
        {"a call arrives",
         [](VoiceHarness& v, ChatVoicePlayback& p) {
             // The trigger is the page's build, not the change of the field. A call or a removal
             // from the group stops the player outright at that point, whereas a deleted message
             // or a blocked peer only makes it check again.
             v.callInProgress = true;
             p.pageBuilt();
         }, 1, 0},
        {"the group reports the user removed",
         [](VoiceHarness& v, ChatVoicePlayback& p) {
             v.groupRemoved = true;
             p.pageBuilt();
         }, 1, 0},
        {"the message is deleted while it plays",
         [](VoiceHarness& v, ChatVoicePlayback& p) {
             v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1")}, {}, voiceChat, true}.make()};
             p.pageBuilt();
         }, 0, 1},
        {"the message is hidden for the user while it plays",
         [](VoiceHarness& v, ChatVoicePlayback& p) {
             v.messages = {VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1")}, {}, voiceChat, false, true}.make()};
             p.pageBuilt();
         }, 0, 1},
        {"the peer gets blocked",
         [](VoiceHarness& v, ChatVoicePlayback& p) {
             v.available = false;
             p.pageBuilt();
         }, 0, 1},
        {"a screen is pushed over the chat: the next step stops",
         [](VoiceHarness& v, ChatVoicePlayback&) {
             // The playback gets no call at all here; the check made at the player's own next step
             // is what stops it.
             v.routeCurrent = false;
             v.player->step();
         }, 0, 1},
        {"a build with nothing changed", [](VoiceHarness&, ChatVoicePlayback& p) { p.pageBuilt(); }, 0, 0},
    };
    for (const auto& c : cases) {
        // New for each case, so that the player's counts start from zero.
        VoiceHarness v;
        v.messages = h.messages;
        v.downloaded = h.downloaded;
        auto playback = v.playback();
        playback->toggle(received.id);
        // A note that never started would satisfy the checks for silence, so the start is made
        // certain first.
        ASSERT_TRUE(playback->playing()) << c.name;
        c.act(v, *playback);
        // A stop may finish only after queued work has run, so the clock is pumped before
        // counting.
        v.clock.pump();
        EXPECT_EQ(v.player->interrupts, c.interrupts) << c.name;
        EXPECT_EQ(v.player->refusals, c.refusals) << c.name;
        // The expected state follows from the counts: 1 + 0 means stopped, 0 + 0 means the note
        // still plays.
        EXPECT_EQ(playback->playing(), c.interrupts + c.refusals == 0) << c.name;
    }
}

// A recording blocks playback from its start until the take with the same id ends. Everything else
// stays as in the baseline, so the open take is the only reason to refuse.
TEST_F(ChatVoicePlaybackTest, RecordingStopsPlaybackUntilItsOwnTakeEnds) {
    auto playback = h.playback();
    playback->toggle(received.id);
    ASSERT_TRUE(playback->playing());

    // The change is a task. toFuture lets the test go on without awaiting it, and the pump carries
    // it through.
    async::toFuture(playback->voiceTakeChanged(QStringLiteral("take-1"), true));
    h.clock.pump();
    EXPECT_EQ(h.player->interrupts, 1);
    EXPECT_FALSE(playback->mayPlay(note(received)));
    playback->toggle(received.id);
    EXPECT_FALSE(playback->playing()) << "no note plays over a recording";

    // An older take ending changes nothing.
    async::toFuture(playback->voiceTakeChanged(QStringLiteral("take-0"), false));
    h.frame();
    // The open take is "take-1", so the end of "take-0" must neither lift the block nor cause a
    // rebuild. The frame has passed by now, so a rebuild put off until then would show in the
    // count.
    EXPECT_FALSE(playback->mayPlay(note(received)));
    EXPECT_EQ(h.rebuilds, 0);

    async::toFuture(playback->voiceTakeChanged(QStringLiteral("take-1"), false));
    h.clock.pump();
    // The block is lifted as soon as the take ends, while the rebuild waits for the frame: the
    // count is 0 after the pump and 1 after h.frame().
    EXPECT_TRUE(playback->mayPlay(note(received)));
    EXPECT_EQ(h.rebuilds, 0) << "the bubbles come back after the frame";
    h.frame();
    EXPECT_EQ(h.rebuilds, 1);
    playback->toggle(received.id);
    EXPECT_TRUE(playback->playing());
}

// Follows one note through the whole handover: queued, confirmed by the server, restored from the
// cache. It must not stop at any of these points.
TEST_F(ChatVoicePlaybackTest, AQueuedNoteThatPlaysKeepsPlayingOnTheServersCopyUntilItsCacheIsRestored) {
    const ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b1"), QStringLiteral("c1"));
    h.batches = {batch};
    // Removes the received note, so the queued one is all there is to play.
    h.messages.clear();
    auto playback = h.playback();
    playback->toggle(QStringLiteral("voice-outbox:b1"));
    ASSERT_TRUE(playback->playing());
    ASSERT_EQ(playback->currentAttachmentId(), "voice-outbox:b1");

    // The server's copy lands in the list; the batch is still in the queue until it completes.
    const Attachment server = voiceAttachment(QStringLiteral("att-server"));
    // An own message with the batch's client id "c1", which is how the playback sees that both are
    // the same note.
    h.messages = {VoiceMsg{QStringLiteral("m9"), voiceMe, {server}, QStringLiteral("c1")}.make()};
    playback->pageBuilt();
    h.clock.pump();
    // The player is told the old id and the new one. After that the server's attachment counts as
    // being confirmed, and one restore of its cached copy has begun.
    ASSERT_EQ(h.player->confirmations.size(), 1u);
    EXPECT_EQ(h.player->confirmations[0], (std::pair<QString, QString>{"voice-outbox:b1", "att-server"}));
    EXPECT_EQ(playback->currentAttachmentId(), "att-server");
    ASSERT_TRUE(playback->confirmingVoice());
    EXPECT_EQ(playback->confirmingVoice()->id, "att-server");
    EXPECT_EQ(h.restored, std::vector<QString>{"att-server"});
    // Not downloaded, yet it keeps playing while its cached copy is restored.
    h.batches.clear();
    // The batch has gone and the server's copy is not downloaded, so either would be a reason to
    // refuse. The note being confirmed is exempt for as long as its restore runs.
    playback->pageBuilt();
    EXPECT_TRUE(playback->playing());
    EXPECT_EQ(h.player->refusals, 0);

    // The copy becomes available before the restore is completed. Once the exemption ends, the
    // usual conditions apply again, and a copy that is not downloaded would be refused.
    h.downloaded.insert(server.id);
    h.restores.front().complete();
    h.clock.pump();
    EXPECT_FALSE(playback->confirmingVoice());
    EXPECT_TRUE(playback->playing());
    EXPECT_EQ(h.player->refusals, 0);
}

// The player hears of every handover, but the exemption and the restore are only for a note that
// is playing. Here the received note plays on undisturbed.
TEST_F(ChatVoicePlaybackTest, TheHandOverOfANoteThatIsNotPlayingOnlyTellsThePlayer) {
    const ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b1"), QStringLiteral("c1"));
    h.batches = {batch};
    auto playback = h.playback();
    playback->toggle(received.id);  // another note plays
    const Attachment server = voiceAttachment(QStringLiteral("att-server"));
    // Confirmed by the uploaded attachment id rather than the client id.
    h.batches.front().items.front().uploadedAttachmentId = server.id;
    // Carries no client id, so the uploaded attachment id set on the batch is the only link
    // between the two.
    h.messages.append(VoiceMsg{QStringLiteral("m9"), voiceMe, {server}}.make());
    playback->pageBuilt();
    EXPECT_EQ(h.player->confirmations.size(), 1u);
    EXPECT_FALSE(playback->confirmingVoice());
    EXPECT_TRUE(h.restored.empty());
    EXPECT_EQ(playback->currentAttachmentId(), received.id);
}

// The exemption protects a player that goes over to the server's copy. If it does not, no
// confirming note may be left behind, as that would keep an unplayed note exempt.
TEST_F(ChatVoicePlaybackTest, APlayerThatMovedOnDropsTheConfirmingNoteAtOnce) {
    h.batches = {queuedNote(QStringLiteral("b1"), QStringLiteral("c1"))};
    auto playback = h.playback();
    playback->toggle(QStringLiteral("voice-outbox:b1"));
    // Set after the start and before the build that confirms the note, so only the player's answer
    // to the confirmation changes.
    h.player->movesOnConfirm = false;
    h.messages = {VoiceMsg{QStringLiteral("m9"), voiceMe, {voiceAttachment("att-server")}, QStringLiteral("c1")}.make()};
    playback->pageBuilt();
    EXPECT_FALSE(playback->confirmingVoice());
    EXPECT_TRUE(h.restored.empty());
}

// A failed restore does not cut off the sound: the note stays exempt and plays on. The exemption
// ends at the latest when the conversation changes.
TEST_F(ChatVoicePlaybackTest, AFailedRestoreKeepsTheConfirmingNoteUntilAnotherConversation) {
    h.batches = {queuedNote(QStringLiteral("b1"), QStringLiteral("c1"))};
    auto playback = h.playback();
    playback->toggle(QStringLiteral("voice-outbox:b1"));
    h.messages = {VoiceMsg{QStringLiteral("m9"), voiceMe, {voiceAttachment("att-server")}, QStringLiteral("c1")}.make()};
    playback->pageBuilt();
    ASSERT_EQ(h.restores.size(), 1u);
    // The error has to be taken in by the playback; the pump after it runs whatever follows the
    // failure.
    h.restores.front().completeError(std::make_exception_ptr(std::runtime_error("disk")));
    h.clock.pump();
    ASSERT_TRUE(playback->confirmingVoice());
    EXPECT_TRUE(playback->playing());
    playback->conversationChanged();
    h.clock.pump();
    EXPECT_FALSE(playback->confirmingVoice());
}

// Every case would match but for one thing. A confirming message has to be the user's own, neither
// deleted nor hidden, with exactly one attachment and the client id of the batch.
TEST_F(ChatVoicePlaybackTest, QueuedNotesAreNotHandedOverForAConfirmingMessageThatCannotStandForThem) {
    const struct {
        const char* name;
        ChatMessage message;
    } cases[] = {
        {"deleted", VoiceMsg{"m9", voiceMe, {voiceAttachment("s")}, "c1", voiceChat, true}.make()},
        {"hidden", VoiceMsg{"m9", voiceMe, {voiceAttachment("s")}, "c1", voiceChat, false, true}.make()},
        {"two attachments", VoiceMsg{"m9", voiceMe, {voiceAttachment("s"), voiceAttachment("t")}, "c1"}.make()},
        {"someone else's", VoiceMsg{"m9", voicePeer, {voiceAttachment("s")}, "c1"}.make()},
        {"another client id", VoiceMsg{"m9", voiceMe, {voiceAttachment("s")}, "c2"}.make()},
    };
    for (const auto& c : cases) {
        VoiceHarness v;
        v.batches = {queuedNote(QStringLiteral("b1"), QStringLiteral("c1"))};
        auto playback = v.playback();
        // Passes the message in directly instead of through the list and pageBuilt, so only the
        // matching is under test.
        playback->confirmQueuedVoices({c.message});
        EXPECT_TRUE(v.player->confirmations.empty()) << c.name;
    }
    // Nor for a page that no longer belongs to the signed-in session.
    VoiceHarness v;
    v.batches = {queuedNote(QStringLiteral("b1"), QStringLiteral("c1"))};
    auto playback = v.playback();
    // Changed after the playback was built, so the page still belongs to the earlier session and
    // the otherwise fitting message is ignored.
    v.live = auth::AuthenticatedSessionIdentity{voiceMe, 4};
    playback->confirmQueuedVoices({VoiceMsg{"m9", voiceMe, {voiceAttachment("s")}, "c1"}.make()});
    EXPECT_TRUE(v.player->confirmations.empty());
}

// Follows a sent note through the time in which the upload has ended but the list does not know it
// yet.
TEST_F(ChatVoicePlaybackTest, ASentOwnNoteIsShownOnceUntilTheListCarriesIt) {
    auto playback = h.playback();
    const ChatMessage sent = VoiceMsg{QStringLiteral("m9"), voiceMe, {voiceAttachment("att-9")}, QStringLiteral("c9")}.make();
    playback->uploadCompleted(sent);
    // A second report asks for a rebuild again, hence 2, but does not add a second copy.
    playback->uploadCompleted(sent);
    EXPECT_EQ(h.rebuilds, 2);
    // The flag says whether the page can send. The messages to add come back; those already in the
    // list are left out.
    QList<ChatMessage> shown = playback->acknowledgedToShow(h.messages, true);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id(), "m9");
    // Kept ones count as shown: the note plays although the list does not carry it yet.
    h.downloaded.insert(QStringLiteral("att-9"));
    // Being kept replaces being listed and nothing more, which is why the download is entered
    // first.
    EXPECT_TRUE(playback->mayPlay(note(voiceAttachment("att-9"))));

    // The list's copy (the same client id, the server id not known there yet) replaces it.
    h.messages.append(VoiceMsg{QString(), voiceMe, {voiceAttachment("att-9")}, QStringLiteral("c9")}.make());
    // This call also tidies up: a kept message found in the list is dropped for good, so the next
    // line finds nothing left.
    EXPECT_TRUE(playback->acknowledgedToShow(h.messages, true).isEmpty());
    EXPECT_TRUE(playback->completedVoiceMessages().isEmpty());
}

// Keeping a message means showing it, so anything that is not plainly an own sent note, or that
// the list has already, is passed over without an error.
TEST_F(ChatVoicePlaybackTest, OnlyOwnSingleVoiceNotesWithAServerIdAreKept) {
    const struct {
        const char* name;
        ChatMessage message;
    } cases[] = {
        {"someone else's", VoiceMsg{"m9", voicePeer, {voiceAttachment("a")}}.make()},
        {"no server id", VoiceMsg{"", voiceMe, {voiceAttachment("a")}, "c9"}.make()},
        {"two attachments", VoiceMsg{"m9", voiceMe, {voiceAttachment("a"), voiceAttachment("b")}}.make()},
        {"not a voice note", VoiceMsg{"m9", voiceMe, {voiceAttachment("a").withVoiceNote(false)}}.make()},
        {"already listed", VoiceMsg{"m1", voicePeer, {voiceAttachment("att-1")}}.make()},
    };
    for (const auto& c : cases) {
        VoiceHarness v;
        v.messages = h.messages;
        auto playback = v.playback();
        playback->uploadCompleted(c.message);
        EXPECT_TRUE(playback->completedVoiceMessages().isEmpty()) << c.name;
    }
}

// With the flag false the kept messages are not merely held back but deleted: the second check
// finds none, so they would not return if the page could send again.
TEST_F(ChatVoicePlaybackTest, TheKeptNotesAreDroppedWhileThePageCannotSend) {
    auto playback = h.playback();
    playback->uploadCompleted(VoiceMsg{QStringLiteral("m9"), voiceMe, {voiceAttachment("att-9")}}.make());
    EXPECT_TRUE(playback->acknowledgedToShow(h.messages, false).isEmpty());
    EXPECT_TRUE(playback->completedVoiceMessages().isEmpty());
}

// Sender and conversation must agree before the ids count; then either the server id or the client
// id is enough. Against "m9" and "c9", an entry without a server id but with "c9" matches, while
// "m8" with "c8" does not. Two empty ids are not a match, or any two messages without ids would be
// the same.
TEST(ChatVoiceAcknowledgement, SameAcknowledgedVoiceMatchesByServerIdOrTheOwnClientId) {
    const ChatMessage ack = VoiceMsg{"m9", voiceMe, {}, "c9"}.make();
    const struct {
        const char* name;
        ChatMessage listed;
        bool same;
    } cases[] = {
        {"same server id", VoiceMsg{"m9", voiceMe, {}, "other"}.make(), true},
        {"same client id", VoiceMsg{"", voiceMe, {}, "c9"}.make(), true},
        {"other sender", VoiceMsg{"m9", voicePeer, {}, "c9"}.make(), false},
        {"other conversation", VoiceMsg{"m9", voiceMe, {}, "c9", "bbbbbbbbbbbbbbbbbbbbbbbb"}.make(), false},
        {"neither id", VoiceMsg{"m8", voiceMe, {}, "c8"}.make(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatVoicePlayback::sameAcknowledgedVoice(ack, c.listed), c.same) << c.name;
    // An empty client id matches nothing by client id.
    EXPECT_FALSE(ChatVoicePlayback::sameAcknowledgedVoice(VoiceMsg{"", voiceMe, {}, ""}.make(), VoiceMsg{"", voiceMe}.make()));
}

// After dispose the playback object can still be asked, and each answer is no, although the note
// is listed and downloaded as before.
TEST_F(ChatVoicePlaybackTest, DisposingStopsThePlayerForGoodAndRefusesEverything) {
    auto playback = h.playback();
    playback->dispose();
    EXPECT_TRUE(h.player->disposed);
    EXPECT_FALSE(playback->mayPlay(note(received)));
    EXPECT_FALSE(playback->offeredToRows());
}

TEST_F(ChatVoicePlaybackTest, TheBubblesGetAPlayerOnlyInTheSessionThePageWasOpenedFor) {
    auto playback = h.playback();
    EXPECT_TRUE(playback->offeredToRows());
    // The user is the same and only the session number differs, which is enough to take the player
    // away from the bubbles.
    h.live = auth::AuthenticatedSessionIdentity{voiceMe, 4};
    EXPECT_FALSE(playback->offeredToRows());
    // Each condition is put back before the next one is changed, so every refusal has a single
    // cause.
    h.live = h.pageIdentity;
    h.apiMode = false;
    EXPECT_FALSE(playback->offeredToRows());
    h.apiMode = true;
    h.player->isAvailable = false;
    EXPECT_FALSE(playback->offeredToRows());
}

// With no factory for a player the playback must still be usable: toggling does nothing and
// stopping finishes, so callers need no special case.
TEST(ChatVoicePlaybackDefault, TheProductsDefaultPlayerOffersNothing) {
    VoiceHarness v;
    ChatVoicePlayback::Sources s = v.sources();
    s.makePlayer = {};
    ChatVoicePlayback playback(v.pageIdentity, std::move(s));
    EXPECT_FALSE(playback.available());
    EXPECT_FALSE(playback.offeredToRows());
    playback.toggle(QStringLiteral("att-1"));
    EXPECT_FALSE(playback.playing());
    // Even with nothing to stop, the task has to complete, or code awaiting it would hang.
    auto stopping = async::toFuture(playback.stop());
    v.clock.pump();
    EXPECT_TRUE(stopping.isCompleted());
}

TEST(ChatPendingVoiceNotes, QueuedNotesJoinTheListInTimeOrderUntilTheirCopyIsListed) {
    // Makes a received message whose id tells its time: at(5) is "m5", sent at 00:05.
    const auto at = [](int minute) { return VoiceMsg{QStringLiteral("m") + QString::number(minute), voicePeer, {}, "",
                                                     voiceChat, false, false, minute}.make(); };
    const QList<ChatMessage> listed{at(1), at(5), at(9)};
    // Later than every listed message, so a note stamped with it has to come last.
    const formatting::Instant opened = *formatting::Instant::utc(2024, 1, 1, 0, 30);
    const auto ids = [](const QList<ChatMessage>& messages) {
        QStringList out;
        for (const ChatMessage& m : messages) out << m.id();
        return out.join(',');
    };
    // Gives each case a new batch with one change. The argument type is left open so that every
    // case can pass its own lambda.
    const auto with = [](auto change) {
        ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b1"), QStringLiteral("c1"));  // stamped 00:05
        change(batch);
        return batch;
    };
    // The batch is stamped 00:05, the same as "m5", and on a tie the listed message comes first:
    // "m1,m5,voice-outbox:b1,m9". Without a time it takes the opening time, 00:30, and goes behind
    // "m9". In the last case "m7" has the client id "c1", so the list already holds the note and
    // the queued one is left out.
    const struct {
        const char* name;
        std::vector<ChatVoiceUploadBatch> batches;
        QList<ChatMessage> messages;
        const char* expected;
    } cases[] = {
        {"after the message of the same minute", {with([](auto&) {})}, listed, "m1,m5,voice-outbox:b1,m9"},
        {"without a time: when the page opened", {with([](auto& b) { b.createdAt.reset(); })}, listed,
         "m1,m5,m9,voice-outbox:b1"},
        {"cancelled", {with([](auto& b) { b.status = ChatVoiceUploadStatus::cancelled; })}, listed, "m1,m5,m9"},
        {"completed", {with([](auto& b) { b.status = ChatVoiceUploadStatus::completed; })}, listed, "m1,m5,m9"},
        {"another conversation", {with([](auto& b) { b.conversationId = "bbbbbbbbbbbbbbbbbbbbbbbb"; })}, listed,
         "m1,m5,m9"},
        {"with a caption: an attachment upload", {with([](auto& b) { b.text = "oi"; })}, listed, "m1,m5,m9"},
        {"its copy is listed",
         {with([](auto&) {})},
         {at(1), VoiceMsg{"m7", voiceMe, {voiceAttachment("s")}, "c1", voiceChat, false, false, 7}.make()},
         "m1,m7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(presentPendingVoiceNotes(c.batches, voiceChat, opened, c.messages, voiceMe)).toStdString(),
                  std::string(c.expected))
            << c.name;
    }
    // Without a user there is no sender for the queued note, so the list comes back as it was.
    EXPECT_EQ(ids(presentPendingVoiceNotes({with([](auto&) {})}, voiceChat, opened, listed, std::nullopt)), "m1,m5,m9")
        << "nobody signed in";
    // A failed upload stays in view, marked as failed. The message made for it takes its client id
    // from the batch and the signed-in user as its sender, and has no text.
    ChatVoiceUploadBatch failed = with([](auto& b) { b.status = ChatVoiceUploadStatus::failed; });
    const QList<ChatMessage> shown = presentPendingVoiceNotes({failed}, voiceChat, opened, {}, voiceMe);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].localStatus(), LocalMessageStatus::failed);
    EXPECT_EQ(shown[0].clientId(), "c1");
    EXPECT_EQ(shown[0].senderId(), voiceMe);
    EXPECT_TRUE(shown[0].content().isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations::testing
