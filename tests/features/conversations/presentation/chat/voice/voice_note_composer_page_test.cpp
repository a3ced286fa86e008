#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"
#include "voice_recording_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Phase = VoiceNoteComposer::Phase;

// The chat page builds the voice-note composer over its recorder and upload queue, starts a take
// from its composer's microphone and sends the take through its upload queue.
class VoiceNoteComposerPageTest : public ::testing::Test {
public:
    ChatHarness h;
    // Shared between the page and the test, which reads from its log what the composer asked of
    // the host.
    std::shared_ptr<FakeVoiceNoteRecorder> recorder = std::make_shared<FakeVoiceNoteRecorder>();
    // Only the address of this number matters: the page tells one queue from another by identity,
    // so any two distinct objects serve as two queues.
    int queue = 0;
    const void* queueIdentity = &queue;

    std::unique_ptr<ChatPageModel> open() {
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        ChatPageModel::Sources s = h.sources();
        s.voiceRecorder = [this] { return recorder; };
        // Reads the member at each call, so a test switches queues by assigning queueIdentity and
        // then calling rebuild.
        s.voiceUploadQueue = [this] { return queueIdentity; };
        auto page = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
        h.frame();
        return page;
    }
};

TEST_F(VoiceNoteComposerPageTest, TheMicrophoneRecordsAndTheTakeIsStagedAsAVoiceMessage) {
    const auto page = open();
    VoiceNoteComposer* composer = page->voiceComposer();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->startOffered());
    ASSERT_TRUE(page->composer()->recordVisible());

    page->composer()->startRecording();
    h.clock.pump();
    ASSERT_EQ(composer->phase(), Phase::recording);
    composer->stop();
    h.clock.pump();
    composer->send();
    h.clock.pump();
    ASSERT_EQ(h.staged.size(), 1u);
    EXPECT_EQ(h.staged[0].first, chatId);
    // The size of 5,000 and the duration of 2,400 ms come from the recorder's answer to stop; the
    // file name shown to others is not the one on disk.
    EXPECT_EQ(h.staged[0].second, (ChatRecordedVoiceNote{QStringLiteral("/notes/take.m4a"),
                                                         QStringLiteral("Mensagem de voz.m4a"),
                                                         QStringLiteral("audio/mp4"), 5000, 2400}));
    // The host keeps its file until the queue has its copy.
    EXPECT_FALSE(recorder->log().last().startsWith(QStringLiteral("discard")));
    // Completing the staging stands for the queue having its copy; only then may the discard reach
    // the recorder.
    h.stagings.back().complete();
    h.clock.pump();
    EXPECT_TRUE(recorder->log().last().startsWith(QStringLiteral("discard")));
    EXPECT_EQ(composer->phase(), Phase::idle);
}

TEST_F(VoiceNoteComposerPageTest, AnotherSessionOrQueueReplacesTheComposerAndDropsItsTake) {
    const auto page = open();
    // A QPointer turns null if the rebuild destroys the composer, so the later comparison reads no
    // dangling pointer.
    QPointer<VoiceNoteComposer> first = page->voiceComposer();
    first->start();
    h.clock.pump();
    ASSERT_EQ(first->phase(), Phase::recording);
    // Copied out now, because after the rebuild the old composer can no longer be asked for its
    // take.
    const QString take = *first->takeId();

    int other = 0;
    queueIdentity = &other;
    page->rebuild();
    h.clock.pump();
    ASSERT_TRUE(page->voiceComposer());
    EXPECT_NE(page->voiceComposer(), first.data());
    EXPECT_EQ(recorder->log().last(), QStringLiteral("discard ") + take);
    // The new composer starts empty: it does not take over the recording of the one it replaced.
    EXPECT_FALSE(page->voiceComposer()->takeId());

    // Without a queue there is no composer at all.
    queueIdentity = nullptr;
    page->rebuild();
    EXPECT_FALSE(page->voiceComposer());
}

TEST_F(VoiceNoteComposerPageTest, ANoLongerCurrentRouteTurnsRecordingOff) {
    const auto page = open();
    VoiceNoteComposer* composer = page->voiceComposer();
    composer->start();
    h.clock.pump();
    ASSERT_EQ(composer->phase(), Phase::recording);
    // The change has no effect until the rebuild, which is when the page passes it on to the
    // composer.
    h.routeCurrent = false;
    page->rebuild();
    h.clock.pump();
    EXPECT_EQ(composer->phase(), Phase::idle);
    EXPECT_FALSE(composer->startOffered());
}

TEST_F(VoiceNoteComposerPageTest, AnOutboxReadingItsRecordsAgainKeepsTheTakeButAnUnboundOneEndsIt) {
    const auto page = open();
    VoiceNoteComposer* composer = page->voiceComposer();
    composer->start();
    h.clock.pump();
    ASSERT_EQ(composer->phase(), Phase::recording);

    // A message reached the history: the same owner's outbox is not ready until it has read again.
    h.outbox = LocalOutboxView{h.outbox.owner, false, {}};
    page->rebuild();
    h.clock.pump();
    EXPECT_EQ(composer->phase(), Phase::recording);
    h.outbox = LocalOutboxView{h.outbox.owner, true, {}};
    page->rebuild();
    h.clock.pump();
    EXPECT_EQ(composer->phase(), Phase::recording);

    // No outbox bound at all (the history closed): recording stops.
    h.outbox = LocalOutboxView{std::nullopt, false, {}};
    page->rebuild();
    h.clock.pump();
    EXPECT_EQ(composer->phase(), Phase::idle);
}

}  // namespace
}  // namespace trivalo::conversations::testing
