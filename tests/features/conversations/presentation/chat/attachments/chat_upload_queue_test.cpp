#include "chat_attachments_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

PickedAttachmentFile pdf(AttachHarness& h, const QString& name) {
    PickedAttachmentFile file;
    file.path = h.file(name, "pdf");
    file.name = name;
    file.mimeType = QStringLiteral("application/pdf");
    file.size = 3;
    return file;
}

std::optional<ChatMessage> run(AttachHarness& h, QCoro::Task<std::optional<ChatMessage>> task) {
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
    EXPECT_EQ(h.server->sent[0].content, QStringLiteral("oi"));

    // Now the first file goes up and the second fails: the retry sends only the second.
    h.transfers->uploaded.clear();
    h.transfers->failAfter = 1;
    EXPECT_FALSE(run(h, h.queue->enqueue(QString(), chatId, files)).has_value());
    ASSERT_EQ(h.queue->batches().size(), 1u);
    const ChatUploadQueueBatch failed = h.queue->batches()[0];
    EXPECT_EQ(failed.status, ChatUploadStatus::failed);

    EXPECT_EQ(h.transfers->uploaded.size(), 1u);
    const std::optional<ChatMessage> message = run(h, h.queue->retry(failed.id));
    EXPECT_EQ(h.transfers->uploaded.size(), 2u);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->clientId(), failed.clientId);
    EXPECT_EQ(h.server->sent.back().clientId, failed.clientId);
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
    EXPECT_FALSE(run(h, h.queue->enqueue(QString(), chatId, eleven.mid(0, 1))).has_value());
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_TRUE(h.server->sent.empty());
}

TEST(ChatUploadQueue, ACancelledBatchLeavesWithoutAMessage) {
    AttachHarness h;
    h.transfers->hold = true;
    auto out = std::make_shared<std::optional<std::optional<ChatMessage>>>();
    async::toFuture(h.queue->enqueue(QString(), chatId, {pdf(h, QStringLiteral("a.pdf"))}))
        .then([out](const std::optional<ChatMessage>& m) { *out = m; });
    h.clock.pump();
    ASSERT_EQ(h.queue->batches().size(), 1u);
    h.queue->cancel(h.queue->batches()[0].id);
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
    bool failed = false;
    async::toFuture(h.queue->stageSticker(chatId, [] { return false; }, sticker))
        .then([] {}, [&failed](std::exception_ptr e) {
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
