/*
 * Follows uploads from the chat page through the upload manager and back: files are picked on the
 * page, the manager queues and sends them, and the rebuilt page shows at most one row for them.
 * Failure, retry, cancel and a restart over the same stored queue are checked on the row, the
 * messages sent and what remains stored. The last tests look at the manager from outside the rows,
 * as a list of batches per conversation and as the source for voice playback. Transfers are held
 * and released by hand, and each step needs a pump of the harness clock.
 */
#include "chat_attachments_test_support.h"

#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/presentation/chat/voice/chat_voice_sources.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using T = LocalAttachmentType;

// The chat page's upload rows over the upload manager: what a batch shows, and what cancel and
// retry do through it.
class ChatUploadRows : public ::testing::Test {
protected:
    AttachHarness h;
    // Built from the harness and declared after it, so the page is destroyed first.
    std::unique_ptr<ChatPageModel> page = h.page();

    // The options must be opened and pumped first, so that a pick is waiting when the answer
    // arrives.
    void send(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) paths << h.file(name, "pdf");
        page->attachments()->showAttachmentOptions(T::document);
        h.clock.pump();
        h.answerPick(paths);
    }
    // Null means no row or more than one, not just none. The pointer leads into the page's own
    // list, so it is fetched again after the batch changes and must not be kept past a reset of
    // the page.
    const ChatUploadTile* tile() {
        page->rebuild();
        return page->uploadTiles().size() == 1 ? &page->uploadTiles()[0] : nullptr;
    }
};

TEST_F(ChatUploadRows, TwoFilesWithACaptionShowOneRowWithTheirProgressAndEndInOneMessage) {
    h.transfers->hold = true;
    h.transfers->progressWhileHeld = 0.4;
    type(*page, QStringLiteral("  as fotos  "));
    send({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    // The first file is through and the second at 40 %.
    h.transfers->releaseAll();
    // Hold is still on, so the release lets the waiting file through and the next one is held in
    // turn at its progress.
    h.clock.pump();
    const ChatUploadTile* row = tile();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->key, QStringLiteral("attachment-upload-") + h.queue->batches()[0].id);
    EXPECT_TRUE(row->uploading);
    EXPECT_FALSE(row->failed);
    // One of two files is complete and the other is at 0.4, so (1 + 0.4) / 2 = 0.7.
    EXPECT_DOUBLE_EQ(row->progress, 0.7);
    EXPECT_EQ(row->title, QStringLiteral("Enviando anexos"));

    // Switched off before the release, so nothing is held again and the batch runs through to its
    // message.
    h.transfers->hold = false;
    h.transfers->releaseAll();
    h.clock.pump();
    ASSERT_EQ(h.server->sent.size(), 1u);
    EXPECT_EQ(h.server->sent[0].content, QStringLiteral("as fotos"));
    // The ids follow the order in which the files were picked.
    EXPECT_EQ(h.server->sent[0].attachmentIds, (QStringList{QStringLiteral("att-1"), QStringLiteral("att-2")}));
    EXPECT_EQ(tile(), nullptr);
    EXPECT_TRUE(page->composer()->text().isEmpty());
}

// A failed batch keeps its row with the upload's reason and a retry, also through a restart; the
// retry sends the one message and hands it to the list.
TEST_F(ChatUploadRows, AFailedBatchShowsItsReasonSurvivesARestartAndARetrySendsItOnce) {
    h.transfers->failNext = 1;
    send({QStringLiteral("a.pdf")});
    const ChatUploadTile* row = tile();
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->failed);
    EXPECT_FALSE(row->uploading);
    EXPECT_EQ(row->title, QStringLiteral("Falha ao enviar anexos"));
    EXPECT_EQ(row->error, QStringLiteral("Falhou."));
    // Copied because row points into the page that is about to be destroyed.
    const QString batchId = row->batchId;
    const QString clientId = h.queue->batches()[0].clientId;

    // The program starts again: a new manager over the same stored queue, a new page.
    page.reset();
    // The page is gone before the session it works on is replaced.
    h.newSession();
    page = h.page();
    row = tile();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->batchId, batchId);
    EXPECT_TRUE(row->failed);
    EXPECT_EQ(row->error, QStringLiteral("Falhou."));
    EXPECT_TRUE(h.server->sent.empty()) << "a failed batch waits for its retry";

    page->retryUpload(batchId);
    h.clock.pump();
    ASSERT_EQ(h.server->sent.size(), 1u);
    // The retry after the restart still uses the client id from the first attempt, so that id is
    // part of what is stored.
    EXPECT_EQ(h.server->sent[0].clientId, clientId);
    EXPECT_EQ(h.received, std::vector<QString>{QStringLiteral("server-") + clientId});
    EXPECT_EQ(tile(), nullptr);
    // Nothing is stored any more, so another restart would have nothing to resume.
    EXPECT_TRUE(h.stored->stored.isEmpty());

    // The batch has left the queue, so a second retry with its id must send nothing.
    page->retryUpload(batchId);
    h.clock.pump();
    EXPECT_EQ(h.server->sent.size(), 1u);
}

TEST_F(ChatUploadRows, ARunningBatchResumesAfterARestartAndCancelStopsItForGood) {
    h.transfers->hold = true;
    send({QStringLiteral("a.pdf")});
    ASSERT_TRUE(tile());
    const QString batchId = h.queue->batches()[0].id;

    // Cut while it uploads: the next start runs it again at once.
    page.reset();
    h.newSession();
    page = h.page();
    const ChatUploadTile* row = tile();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->batchId, batchId);
    // Hold is still on, so the resumed transfer waits as well and the row shows a running batch,
    // not a failed one.
    EXPECT_FALSE(row->failed);

    page->cancelUpload(batchId);
    // The transfer ends after the cancel and still yields no message and no stored batch.
    h.transfers->releaseAll();
    h.clock.pump();
    EXPECT_EQ(tile(), nullptr);
    EXPECT_TRUE(h.server->sent.empty());
    EXPECT_TRUE(h.stored->stored.isEmpty());
}

// A removed conversation's batches go through the manager; the others stay.
TEST(AttachmentUploadManagerBatches, ListsTheManagersBatchesAndCancelsOnlyTheOnesAsked) {
    AttachHarness h;
    h.transfers->hold = true;
    PickedAttachmentFile file{h.file(QStringLiteral("a.pdf"), "pdf"), QStringLiteral("a.pdf"),
                              QStringLiteral("application/pdf"), AttachmentKind::document, 3};
    // One batch for each of the two conversations, in this order, so refs[0] belongs to chatId and
    // refs[1] to "other".
    for (const QString& conversation : {chatId, QStringLiteral("other")}) {
        async::toFuture(h.queue->enqueue(conversation, QString(), {file})).then([](const std::optional<ChatMessage>&) {});
    }
    h.clock.pump();
    AttachmentUploadManagerBatches batches(h.queue);
    const QList<AttachmentUploadBatchRef> refs = batches.batches();
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs[0].conversationId, chatId);
    batches.cancel(refs[0].id);
    h.clock.pump();
    // The other batch is still held and stays listed, so the cancel touched only the id it was
    // given.
    ASSERT_EQ(batches.batches().size(), 1);
    EXPECT_EQ(batches.batches()[0].conversationId, QStringLiteral("other"));
    h.transfers->releaseAll();
    h.clock.pump();
    EXPECT_TRUE(batches.batches().isEmpty());
    ASSERT_EQ(h.server->sent.size(), 1u);
    EXPECT_EQ(h.server->sent[0].conversationId, QStringLiteral("other"));

    // Without a manager the list is empty and a cancel does nothing.
    AttachmentUploadManagerBatches none(nullptr);
    EXPECT_TRUE(none.batches().isEmpty());
    none.cancel(refs[1].id);
}

// A staged voice note as the chat's voice playback reads it: a pending bubble, no upload row, its
// staged file while the manager still holds that very note, and confirmed by its message.
TEST_F(ChatUploadRows, AStagedVoiceNoteIsAPendingBubbleWithItsStagedFileUntilItsMessage) {
    h.transfers->hold = true;
    const QByteArray bytes("m4a-bytes");
    PickedAttachmentFile note{h.file(QStringLiteral("take.m4a"), bytes), QStringLiteral("Mensagem de voz.m4a"),
                              QStringLiteral("audio/mp4"), AttachmentKind::audio, bytes.size(), true, 1800};
    // Set only if staging succeeds; a failure leaves it false and stops the test at the ASSERT
    // below.
    bool staged = false;
    async::toFuture(h.queue->stageVoiceNote(chatId, note)).then([&staged] { staged = true; });
    h.clock.pump();
    ASSERT_TRUE(staged);
    ASSERT_EQ(h.queue->batches().size(), 1);
    EXPECT_EQ(tile(), nullptr) << "a queued voice note shows no upload row";

    // The voice side's own form of the batch. It stays usable after the queue has dropped the
    // batch, which the last checks need.
    const ChatVoiceUploadBatch voice = chatVoiceUploadBatch(h.queue->batches()[0]);
    EXPECT_TRUE(isQueuedVoiceNote(voice));
    const std::optional<QString> file = stagedVoiceFileOf(*h.queue, voice);
    ASSERT_TRUE(file);
    // The path differs from the recording's, so playback reads the manager's copy.
    EXPECT_NE(*file, note.path);
    const struct {
        const char* name;
        std::function<void(ChatVoiceUploadBatch&)> change;
    } others[] = {
        {"another client id", [](ChatVoiceUploadBatch& b) { b.clientId = QStringLiteral("other"); }},
        {"another conversation", [](ChatVoiceUploadBatch& b) { b.conversationId = QStringLiteral("other"); }},
        {"another item", [](ChatVoiceUploadBatch& b) { b.items[0].id = QStringLiteral("other"); }},
        {"another batch", [](ChatVoiceUploadBatch& b) { b.id = QStringLiteral("other"); }},
        {"cancelled", [](ChatVoiceUploadBatch& b) { b.status = ChatVoiceUploadStatus::cancelled; }},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        ChatVoiceUploadBatch asked = voice;
        // One field differs at a time, and the file is given only when the whole identity still
        // matches and the note is not cancelled.
        other.change(asked);
        EXPECT_EQ(stagedVoiceFileOf(*h.queue, asked), std::nullopt);
    }

    std::optional<ChatMessage> announced;
    // Has to be read inside the signal handler: after the pump the queue is empty either way and
    // the order could no longer be seen.
    bool listedWhenAnnounced = false;
    QObject::connect(h.queue.get(), &AttachmentUploadManager::completedMessage, [&](const ChatMessage& message) {
        announced = message;
        listedWhenAnnounced = !h.queue->batches().isEmpty();
    });
    // With hold off, the release carries the note through upload and message within the single
    // pump below.
    h.transfers->hold = false;
    h.transfers->releaseAll();
    h.clock.pump();
    ASSERT_TRUE(announced);
    EXPECT_TRUE(listedWhenAnnounced) << "the bubble is replaced before the note leaves the queue";
    EXPECT_TRUE(confirmsQueuedVoice(*announced, voice, me));
    // The same batch that gave a file above gives none now, because its note has left the queue.
    EXPECT_EQ(stagedVoiceFileOf(*h.queue, voice), std::nullopt);
}

}  // namespace
}  // namespace trivalo::conversations::testing
