/*
 * Tests the upload queue against fake transfers, a fake server and a fake clock. Files, stickers
 * and voice notes go in as asynchronous tasks; after a pump the tests compare the batches still
 * queued, the files uploaded and the messages sent. Holding the transfers keeps a batch in the
 * queue long enough to inspect or cancel it, and releasing them lets it finish. The voice note
 * tests also follow the queue's own copy on disk, from staging until its batch leaves.
 */
#include "chat_attachments_test_support.h"

#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// Writes the three bytes "pdf" to disk, so the size of 3 given here matches the file.
PickedAttachmentFile pdf(AttachHarness& h, const QString& name) {
    PickedAttachmentFile file;
    file.path = h.file(name, "pdf");
    file.name = name;
    file.mimeType = QStringLiteral("application/pdf");
    file.size = 3;
    return file;
}

// Pumps once and returns what the task gave. An empty result can mean no message or a task still
// waiting, so tests with held transfers keep their own result holder.
std::optional<ChatMessage> run(AttachHarness& h, QCoro::Task<std::optional<ChatMessage>> task) {
    // Shared with the callback, which may run after this function has returned if the task is
    // still waiting.
    auto out = std::make_shared<std::optional<ChatMessage>>();
    async::toFuture(std::move(task)).then([out](const std::optional<ChatMessage>& m) { *out = m; });
    h.clock.pump();
    return *out;
}

TEST(ChatUploadQueue, ARetryKeepsTheClientIdAndSkipsWhatWasUploaded) {
    AttachHarness h;
    auto files = QList<PickedAttachmentFile>{pdf(h, QStringLiteral("a.pdf")), pdf(h, QStringLiteral("b.pdf"))};
    EXPECT_TRUE(run(h, h.queue->enqueue(QStringLiteral(" oi "), chatId, files)).has_value());
    ASSERT_EQ(h.server->sent.size(), 1u);
    // The caption is sent without its surrounding blanks: " oi " becomes "oi".
    EXPECT_EQ(h.server->sent[0].content, QStringLiteral("oi"));

    // Now the first file goes up and the second fails: the retry sends only the second.
    h.transfers->uploaded.clear();
    // One upload succeeds and the next one fails, so the batch stops half done.
    h.transfers->failAfter = 1;
    EXPECT_FALSE(run(h, h.queue->enqueue(QString(), chatId, files)).has_value());
    ASSERT_EQ(h.queue->batches().size(), 1u);
    // A copy, because the successful retry removes the batch and its client id is compared
    // afterwards.
    const ChatUploadQueueBatch failed = h.queue->batches()[0];
    EXPECT_EQ(failed.status, ChatUploadStatus::failed);

    EXPECT_EQ(h.transfers->uploaded.size(), 1u);
    const std::optional<ChatMessage> message = run(h, h.queue->retry(failed.id));
    // One upload before the retry and two after it: only b.pdf was sent again. Had a.pdf been
    // repeated, this would be three.
    EXPECT_EQ(h.transfers->uploaded.size(), 2u);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->clientId(), failed.clientId);
    EXPECT_EQ(h.server->sent.back().clientId, failed.clientId);
    // Both ids are in the message, so the id from the first attempt was kept with the failed
    // batch.
    EXPECT_EQ(h.server->sent.back().attachmentIds.size(), 2);
    EXPECT_TRUE(h.queue->batches().empty());
}

TEST(ChatUploadQueue, CountsOutsideOneToTenAndAnEndedSessionStoreNothing) {
    AttachHarness h;
    QList<PickedAttachmentFile> eleven;
    for (int i = 0; i < 11; ++i) eleven << pdf(h, QStringLiteral("%1.pdf").arg(i));
    EXPECT_FALSE(run(h, h.queue->enqueue(QString(), chatId, {})).has_value());
    EXPECT_FALSE(run(h, h.queue->enqueue(QString(), chatId, eleven)).has_value());
    h.life->end();
    // One file is an allowed count, so here the refusal can come only from the ended session.
    EXPECT_FALSE(run(h, h.queue->enqueue(QString(), chatId, eleven.mid(0, 1))).has_value());
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_TRUE(h.server->sent.empty());
}

TEST(ChatUploadQueue, ACancelledBatchLeavesWithoutAMessage) {
    AttachHarness h;
    h.transfers->hold = true;
    // The outer optional says whether the task has finished, the inner one whether it gave a
    // message. A cancelled batch must finish and give none.
    auto out = std::make_shared<std::optional<std::optional<ChatMessage>>>();
    async::toFuture(h.queue->enqueue(QString(), chatId, {pdf(h, QStringLiteral("a.pdf"))}))
        .then([out](const std::optional<ChatMessage>& m) { *out = m; });
    h.clock.pump();
    ASSERT_EQ(h.queue->batches().size(), 1u);
    h.queue->cancel(h.queue->batches()[0].id);
    // The held transfer ends only after the cancel, and its late end must not send a message.
    h.transfers->releaseAll();
    h.clock.pump();
    ASSERT_TRUE(out->has_value());
    EXPECT_FALSE(out->value().has_value());
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_TRUE(h.server->sent.empty());
}

TEST(ChatUploadQueue, AStickerIsRefusedWhenTheChoiceIsNoLongerCurrent) {
    AttachHarness h;
    const PhotoSticker sticker = FakeStickerFavorites::sticker(pngHead);
    // Set only for the expected exception type with the expected text. Success, another type or
    // another message leaves it false and fails the test.
    bool failed = false;
    async::toFuture(h.queue->stageSticker(chatId, [] { return false; }, sticker))
        .then([] {}, [&failed](std::exception_ptr e) {
            // An exception_ptr has to be rethrown before its type can be matched.
            try {
                std::rethrow_exception(e);
            } catch (const AttachmentUploadCancelled& c) {
                failed = QString::fromUtf8(c.what()) == QStringLiteral("Envio cancelado.");
            } catch (...) {
            }
        });
    h.clock.pump();
    EXPECT_TRUE(failed);
    EXPECT_TRUE(h.queue->batches().empty());
}

}  // namespace
}  // namespace trivalo::conversations::testing

namespace trivalo::conversations::testing {
namespace {

// What the rest of the app sees of the queue: a removed conversation's batches can be cancelled.
TEST(ChatUploadQueueBatches, ListsTheQueuesBatchesAndCancelsThem) {
    AttachHarness h;
    h.transfers->hold = true;
    async::toFuture(h.queue->enqueue(QString(), chatId, {pdf(h, QStringLiteral("a.pdf"))}))
        .then([](const std::optional<ChatMessage>&) {});
    h.clock.pump();
    // Works on the same queue as the test, so the cancel below empties the queue itself and not a
    // separate list.
    ChatUploadQueueBatches batches(h.queue);
    const QList<AttachmentUploadBatchRef> refs = batches.batches();
    ASSERT_EQ(refs.size(), 1);
    EXPECT_EQ(refs[0].conversationId, chatId);
    batches.cancel(refs[0].id);
    h.transfers->releaseAll();
    h.clock.pump();
    EXPECT_TRUE(batches.batches().isEmpty());
    EXPECT_TRUE(h.server->sent.empty());
}

}  // namespace
}  // namespace trivalo::conversations::testing

namespace trivalo::conversations::testing {
namespace {

// Meets all the conditions for staging: audio marked as a voice note, a duration, and a size equal
// to the bytes on disk. The refusal cases each break one of them.
PickedAttachmentFile recordedNote(AttachHarness& h, const QByteArray& bytes) {
    PickedAttachmentFile file;
    file.path = h.file(QStringLiteral("take.m4a"), bytes);
    file.name = QStringLiteral("Mensagem de voz.m4a");
    file.mimeType = QStringLiteral("audio/mp4");
    file.kind = AttachmentKind::audio;
    file.size = bytes.size();
    file.voiceNote = true;
    file.durationMs = 1800;
    return file;
}

// The failure text of a staging, or none when it staged.
std::optional<QString> stageFailure(AttachHarness& h, const QString& conversationId, PickedAttachmentFile file) {
    // Stays empty when staging succeeds, and also when it has not finished after the single pump.
    // Shared because the callback may outlive this call.
    auto failure = std::make_shared<std::optional<QString>>();
    async::toFuture(h.queue->stageVoiceNote(conversationId, std::move(file))).then([] {}, [failure](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            *failure = QString::fromUtf8(error.what());
        }
    });
    h.clock.pump();
    return *failure;
}

TEST(ChatUploadQueueVoice, AStagedNoteIsACopyThatUploadsAsAVoiceNote) {
    AttachHarness h;
    // Keeps the batch queued after staging. Staging itself must still settle, so it does not wait
    // for the upload.
    h.transfers->hold = true;
    const PickedAttachmentFile note = recordedNote(h, QByteArray("m4a-bytes"));
    EXPECT_EQ(stageFailure(h, chatId, note), std::nullopt);

    ASSERT_EQ(h.queue->batches().size(), 1u);
    // Copied from the queue because the batch, its item and its path are still compared after the
    // queue has dropped it.
    const ChatUploadQueueBatch batch = h.queue->batches()[0];
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_TRUE(batch.caption.isEmpty());
    const PickedAttachmentFile& staged = batch.items[0].file;
    EXPECT_NE(staged.path, note.path);
    EXPECT_TRUE(QFile::exists(note.path));  // the host's file stays for the host to discard
    QFile copy(staged.path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("m4a-bytes"));
    EXPECT_EQ(h.queue->stagedVoiceFile(batch), staged.path);

    h.transfers->releaseAll();
    h.clock.pump();
    ASSERT_EQ(h.transfers->uploaded.size(), 1u);
    const PickedAttachmentFile& uploaded = h.transfers->uploaded[0];
    EXPECT_EQ(uploaded.name, QStringLiteral("Mensagem de voz.m4a"));
    EXPECT_EQ(uploaded.mimeType, QStringLiteral("audio/mp4"));
    EXPECT_TRUE(uploaded.voiceNote);
    EXPECT_EQ(uploaded.durationMs, 1800);
    ASSERT_EQ(h.server->sent.size(), 1u);
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_FALSE(QFile::exists(staged.path));  // the queue's copy leaves with its batch
    // The copied batch still carries its ids and path, but the queue answers none once the batch
    // has left.
    EXPECT_EQ(h.queue->stagedVoiceFile(batch), std::nullopt);
}

TEST(ChatUploadQueueVoice, RefusesWhatIsNoRecordedNoteOrChangedOnDisk) {
    const QString unavailable = QStringLiteral("Nota de voz indisponível para envio.");
    const QString changed = QStringLiteral("A gravação foi alterada.");
    // Two kinds of refusal: a note or session that does not qualify is unavailable, while a file
    // that disagrees with the size told counts as changed. The recording has 9 bytes, so telling 8
    // makes the file longer than told and telling 10 makes it shorter.
    const struct {
        const char* name;
        std::function<void(AttachHarness&, PickedAttachmentFile&, QString&)> change;
        QString failure;
    } cases[] = {
        {"blank conversation", [](AttachHarness&, PickedAttachmentFile&, QString& id) { id = QStringLiteral("  "); },
         unavailable},
        {"ended session", [](AttachHarness& h, PickedAttachmentFile&, QString&) { h.life->end(); }, unavailable},
        {"not a voice note", [](AttachHarness&, PickedAttachmentFile& f, QString&) { f.voiceNote = false; },
         unavailable},
        {"no duration", [](AttachHarness&, PickedAttachmentFile& f, QString&) { f.durationMs.reset(); }, unavailable},
        {"longer than told", [](AttachHarness&, PickedAttachmentFile& f, QString&) { f.size -= 1; }, changed},
        {"shorter than told", [](AttachHarness&, PickedAttachmentFile& f, QString&) { f.size += 1; }, changed},
        {"gone", [](AttachHarness&, PickedAttachmentFile& f, QString&) { QFile::remove(f.path); }, changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, because one of them ends the session for good.
        AttachHarness h;
        PickedAttachmentFile note = recordedNote(h, QByteArray("m4a-bytes"));
        QString conversation = chatId;
        c.change(h, note, conversation);
        EXPECT_EQ(stageFailure(h, conversation, note), c.failure);
        EXPECT_TRUE(h.queue->batches().empty());
    }
}

TEST(ChatUploadQueueVoice, TheStagedFileIsAnsweredOnlyForTheSameQueuedNote) {
    AttachHarness h;
    // The note has to stay queued during the whole test, since a finished one would be answered
    // with none for any question.
    h.transfers->hold = true;
    ASSERT_EQ(stageFailure(h, chatId, recordedNote(h, QByteArray("m4a-bytes"))), std::nullopt);
    const ChatUploadQueueBatch batch = h.queue->batches()[0];
    const QString path = batch.items[0].file.path;
    const struct {
        const char* name;
        // Changes one field of an otherwise matching copy, so each refusal is due to that field
        // alone.
        std::function<void(ChatUploadQueueBatch&)> change;
    } others[] = {
        {"another client id", [](ChatUploadQueueBatch& b) { b.clientId = QStringLiteral("other"); }},
        {"another conversation", [](ChatUploadQueueBatch& b) { b.conversationId = QStringLiteral("other"); }},
        {"another item", [](ChatUploadQueueBatch& b) { b.items[0].id = QStringLiteral("other"); }},
        {"cancelled", [](ChatUploadQueueBatch& b) { b.status = ChatUploadStatus::cancelled; }},
        {"two items", [](ChatUploadQueueBatch& b) { b.items.push_back(b.items[0]); }},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        ChatUploadQueueBatch asked = batch;
        other.change(asked);
        EXPECT_EQ(h.queue->stagedVoiceFile(asked), std::nullopt);
    }

    // A copy left under the batch's name is taken back; one of another length is not.
    const QString left = QFileInfo(path).dir().filePath(batch.id + QStringLiteral(".m4a"));
    ASSERT_TRUE(QFile::rename(path, left));
    // The answer is the item's own path again, and the file is back there: the lookup moves the
    // leftover into place.
    EXPECT_EQ(h.queue->stagedVoiceFile(batch), path);
    EXPECT_TRUE(QFile::exists(path));
    QFile grown(path);
    ASSERT_TRUE(grown.open(QIODevice::Append));
    grown.write("x");
    // Closing flushes the extra byte, so the file has 10 bytes on disk instead of 9 when the queue
    // is asked again.
    grown.close();
    EXPECT_EQ(h.queue->stagedVoiceFile(batch), std::nullopt);
}

}  // namespace
}  // namespace trivalo::conversations::testing
