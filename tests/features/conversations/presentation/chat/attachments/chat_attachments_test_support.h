/*
 * Builds a chat page over a real upload manager while everything around it is faked: transfers,
 * message server, stored queue, picker, camera and sticker store. A pick or photo waits on a
 * completer that the test completes; the files then pass through the manager to
 * `FakeUploadService`, and the resulting attachment ids reach `FakeMessages` through the message
 * creator. The sources read the harness's members at each call, so a test can swap the manager or
 * the store under an open page. The harness must outlive every page made from it, because the
 * sources capture its address.
 */
#pragma once

#include "../../chat_page_test_support.h"
#include "features/conversations/application/attachments/attachment_upload_manager.h"
#include "features/conversations/data/messages_data_source.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"
#include "features/conversations/application/sticker_favorites.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <vector>

namespace trivalo::conversations::testing {

// Only the start of a file, with no picture behind it, so tests that use it rest on checks of the
// leading bytes. `inline` lets several test files include this header without duplicate
// definitions.
inline const QByteArray jpegHead = QByteArray::fromHex("ffd8ffe000104a464946000101");
inline const QByteArray pngHead = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
// The length is given because the data contains zero bytes. Without it the constructor would stop
// at the first one and keep 4 bytes instead of 12.
inline const QByteArray oggHead = QByteArray("OggS\0\x02\0\0\0\0\0\0", 12);
inline const QByteArray id3Head = QByteArray("ID3\x04\0\0\0\0\0\0\0\0", 12);

// Turns a completer's future into the task type the sources return. The future is taken by value,
// so it lives in the coroutine's frame while it waits.
template <class T>
QCoro::Task<T> awaitOf(async::Future<T> future) {
    co_return co_await future;
}

// Uploads that answer at once, or wait for the test (`hold`), or fail (`failNext`).
class FakeUploadService final : public AttachmentUploadService {
public:
    // Read when an upload begins. Clearing it later does not free uploads already waiting;
    // `releaseAll` does that, and it leaves the flag as it is.
    bool hold = false;
    // Reported for the file just before it is held.
    std::optional<double> progressWhileHeld;
    // The number of uploads still to fail; each failure takes one off.
    int failNext = 0;
    // Lets this many more uploads through, then fails the next one (once).
    std::optional<int> failAfter;
    // Holds only uploads that got through, in the order they finished. Failed and cancelled ones
    // are missing, so its size counts successes.
    std::vector<PickedAttachmentFile> uploaded;
    // Released entries stay in the list, which is why every loop over it skips the completed ones.
    std::deque<async::Completer<void>> waiting;

    ~FakeUploadService() override {
        for (auto& c : waiting) if (!c.isCompleted()) c.complete();
    }

    QCoro::Task<Attachment> upload(PickedAttachmentFile file, AttachmentUploadHooks hooks) override {
        return run(std::move(file), std::move(hooks));
    }

    void releaseAll() {
        for (auto& c : waiting) if (!c.isCompleted()) c.complete();
    }

private:
    QCoro::Task<Attachment> run(PickedAttachmentFile file, AttachmentUploadHooks hooks) {
        if (hold) {
            if (progressWhileHeld && hooks.onProgress) hooks.onProgress(*progressWhileHeld);
            waiting.emplace_back();
            // The future is taken before suspending, so the coroutine does not go back to the list
            // after the wait.
            auto released = waiting.back().future();
            co_await released;
        }
        // Checked after the wait, so an upload cancelled while held ends as cancelled. It also
        // comes before the failure counters, so a cancelled upload uses up none of the planned
        // failures.
        if (hooks.isCancelled && hooks.isCancelled()) throw AttachmentUploadCancelled();
        // With a value of 2, two uploads pass and count it down to 0, the third throws, and the
        // reset lets the fourth through again.
        if (failAfter) {
            if (*failAfter == 0) {
                failAfter.reset();
                throw AttachmentUploadException(QStringLiteral("Falhou."));
            }
            --*failAfter;
        }
        if (failNext > 0) {
            --failNext;
            throw AttachmentUploadException(QStringLiteral("Falhou."));
        }
        if (hooks.onProgress) hooks.onProgress(1.0);
        uploaded.push_back(file);
        Attachment attachment;
        // Numbered after the push, so the first successful upload is `att-1`, and a failed one
        // leaves no gap.
        attachment.id = QStringLiteral("att-%1").arg(uploaded.size());
        attachment.fileName = file.name;
        attachment.mimeType = file.mimeType;
        attachment.kind = file.kind;
        attachment.size = file.size;
        attachment.status = AttachmentStatus::uploaded;
        co_return attachment;
    }
};

// The message each batch creates, built from what was sent.
class FakeMessages final : public MessagesDataSource {
public:
    struct Sent {
        QString conversationId;
        QString clientId;
        QString content;
        QStringList attachmentIds;
    };
    std::vector<Sent> sent;

    QCoro::Task<MessagePage> messagesPage(QString, std::optional<QString>) override { return refusedPage(); }
    QCoro::Task<ChatMessage> sendText(QString conversationId, QString clientId, QString content,
                                      OutgoingMessageParts parts) override {
        // Recorded when the call is made, not when the task is awaited.
        sent.push_back({conversationId, clientId, content, parts.attachmentIds});
        return made(conversationId, clientId, content, parts.attachmentIds);
    }
    QCoro::Task<ChatMessage> editText(QString, QString) override { return refused(); }
    QCoro::Task<ChatMessage> deleteMessage(QString, network::IsCurrent) override { return refused(); }
    QCoro::Task<ChatMessage> addReaction(QString, QString) override { return refused(); }
    QCoro::Task<ChatMessage> removeReaction(QString) override { return refused(); }

private:
    static QCoro::Task<MessagePage> refusedPage() {
        // The `co_return` after the throw makes this a coroutine, so the error travels in the task
        // and appears at the await. A plain function would throw at the call itself.
        throw MessagesException(QStringLiteral("não"));
        co_return MessagePage{};
    }
    static QCoro::Task<ChatMessage> refused() {
        throw MessagesException(QStringLiteral("não"));
        co_return Msg{QStringLiteral("x"), me}.make();
    }
    static QCoro::Task<ChatMessage> made(QString conversationId, QString clientId, QString content, QStringList ids) {
        ChatMessage::Fields fields;
        // Derived from the client id, so the id of the created message is predictable.
        fields.id = QStringLiteral("server-") + clientId;
        fields.clientId = clientId;
        fields.conversationId = conversationId;
        fields.senderId = me;
        fields.content = content;
        for (const QString& id : ids) {
            Attachment attachment;
            attachment.id = id;
            attachment.status = AttachmentStatus::attached;
            fields.attachments.append(attachment);
        }
        co_return ChatMessage(std::move(fields));
    }
};

// The stored queue of one user, kept in memory: what a manager writes, the next one made over the
// same queue reads back (a restart of the program).
class MemoryUploadQueue final : public AttachmentUploadQueue {
public:
    // Outlives any single manager, because the harness hands the same object to each one it makes.
    QList<AttachmentUploadBatch> stored;
    int writes = 0;

    QCoro::Task<AttachmentUploadQueueState> read() override { return readStored(); }
    // Replaces the whole list and leaves out completed and cancelled batches, so a manager started
    // later finds only work that is unfinished or failed.
    QCoro::Task<void> write(AttachmentUploadQueueState state) override {
        ++writes;
        stored.clear();
        for (const AttachmentUploadBatch& batch : state.batches) {
            if (batch.status != AttachmentBatchStatus::completed && batch.status != AttachmentBatchStatus::cancelled) {
                stored.append(batch);
            }
        }
        return written();
    }

private:
    QCoro::Task<AttachmentUploadQueueState> readStored() {
        AttachmentUploadQueueState state{stored, false};
        co_return state;
    }
    static QCoro::Task<void> written() { co_return; }
};

// Favourites held in memory; reads wait for the test while `holdReads` is set.
class FakeStickerFavorites final : public StickerFavorites {
public:
    QList<SavedSticker> saved;
    bool failList = false;
    bool holdReads = false;
    std::map<QString, PhotoSticker> stickers;  // what read answers; others fail the checks
    std::vector<QString> reads;
    std::deque<async::Completer<void>> readWaits;

    ~FakeStickerFavorites() override {
        for (auto& c : readWaits) if (!c.isCompleted()) c.complete();
    }

    static PhotoSticker sticker(const QByteArray& png) {
        // The id is the SHA-256 of the bytes as 64 hex characters, so equal bytes always give the
        // same id.
        return PhotoSticker{png, QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex())};
    }
    // A favourite whose file reads back.
    QString addValid(const QByteArray& png) {
        PhotoSticker made = sticker(png);
        // Put at the front, so the latest favourite is listed first. Adding the same bytes twice
        // gives two list entries but one readable sticker.
        saved.prepend(SavedSticker{made.id, QStringLiteral("/stickers/") + made.id + QStringLiteral(".png")});
        stickers[made.id] = made;
        return made.id;
    }

    QCoro::Task<QList<SavedSticker>> list() override { return listed(); }
    QCoro::Task<PhotoSticker> read(QString id) override {
        // Noted before any waiting, so a test can see that a read was asked for while it is still
        // held.
        reads.push_back(id);
        return readOne(std::move(id));
    }

private:
    QCoro::Task<QList<SavedSticker>> listed() {
        if (failList) throw StickerFormatException(QStringLiteral("lista"));
        // A copy: the task's return would otherwise move the member out.
        QList<SavedSticker> listed = saved;
        co_return listed;
    }
    QCoro::Task<PhotoSticker> readOne(QString id) {
        if (holdReads) {
            readWaits.emplace_back();
            auto released = readWaits.back().future();
            co_await released;
        }
        // Looked up after the wait, so a change made to `stickers` while the read was held counts.
        // An id that is only in `saved` is listed but fails here.
        const auto found = stickers.find(id);
        if (found == stickers.end()) throw StickerFormatException(QStringLiteral("inválida"));
        // Copied for the same reason as the list, so the stored sticker can be read again.
        PhotoSticker sticker = found->second;
        co_return sticker;
    }
};

// A chat page whose attachments run over a real upload manager with its queue in memory and
// fake transfers, a file picker the test answers, a fake camera and a fake sticker store.
struct AttachHarness : ChatHarness {
    // The directory and the files in it are removed with the harness, so paths from `file()` are
    // valid only as long as it lives.
    QTemporaryDir folder;
    std::shared_ptr<FakeUploadService> transfers = std::make_shared<FakeUploadService>();
    std::shared_ptr<FakeMessages> server = std::make_shared<FakeMessages>();
    std::shared_ptr<MemoryUploadQueue> stored = std::make_shared<MemoryUploadQueue>();
    std::optional<auth::SessionLife> life;
    std::shared_ptr<AttachmentUploadManager> queue;
    std::shared_ptr<FakeStickerFavorites> favorites = std::make_shared<FakeStickerFavorites>();
    bool storeAvailable = true;

    std::vector<LocalAttachmentType> picks;
    std::deque<async::Completer<std::optional<QStringList>>> pickAnswers;
    std::vector<QString> cameraOpens;
    std::deque<async::Completer<std::optional<ChatCameraPhoto>>> photos;
    std::vector<QString> samplesAdded;

    AttachHarness() { newSession(); }

    // Open picks and photos are closed as if nothing was chosen, and held uploads are released.
    // The pump then lets the waiting coroutines finish while the members they use still exist, and
    // the manager is disposed of last.
    ~AttachHarness() {
        for (auto& c : pickAnswers) if (!c.isCompleted()) c.complete(std::nullopt);
        for (auto& c : photos) if (!c.isCompleted()) c.complete(std::nullopt);
        transfers->releaseAll();
        clock.pump();
        if (queue) queue->dispose();
    }

    // A new upload manager for a new session life over the same stored queue: the old one's
    // batches stop where they are and the new one resumes them (a restart).
    void newSession() {
        // The old manager and its life end before new ones are made, so the two are never current
        // together.
        if (queue) queue->endSession();
        if (life) life->end();
        // Needs a signed-in state: the identity is dereferenced without a check.
        life.emplace(*auth.sessionIdentity());
        AttachmentUploadManager::Inputs inputs;
        // The guard belongs to this life and is kept by value. Once the life ends, the check turns
        // false for the old manager, even after `life` holds a new one.
        inputs.sessionCheck = [guard = life->guard()] { return guard.isCurrent(); };
        inputs.queue = stored;
        inputs.captureKey = QStringLiteral("attachment_upload_batches_v2:test:") + me;
        inputs.applicationSupport = folder.path() + QStringLiteral("/support");
        inputs.voiceKeeper = [](QString, QString, std::int64_t, QString) -> QCoro::Task<void> { co_return; };
        // Shares ownership of the server instead of capturing the harness, so the callback stays
        // valid for as long as the manager keeps it.
        inputs.messageCreator = [server = server](QString conversationId, QString clientId, QString content,
                                                  QStringList attachmentIds) {
            OutgoingMessageParts parts;
            parts.attachmentIds = std::move(attachmentIds);
            return server->sendText(std::move(conversationId), std::move(clientId), std::move(content),
                                    std::move(parts));
        };
        inputs.uploads = transfers;
        // Only an address is handed over, so the clock must outlast the manager's work; the
        // destructor disposes of the manager before the members go.
        inputs.clock = &clock;
        queue = std::make_shared<AttachmentUploadManager>(std::move(inputs));
        clock.pump();
    }

    // A file with these bytes in the harness's folder.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(folder.path()).filePath(name);
        // `out` is closed and flushed when it goes out of scope, so the bytes are on disk before
        // the caller uses the path. Writing the same name again replaces the content.
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }

    ChatPageModel::Sources sources() {
        ChatPageModel::Sources s = ChatHarness::sources();
        // Reads `queue` at each call, so after `newSession` an already open page sees the batches
        // of the new manager, and none when there is no manager.
        s.uploads = [this] {
            std::vector<ChatUploadBatch> out;
            if (!queue) return out;
            for (const AttachmentUploadBatch& b : queue->batches()) out.push_back(chatUploadBatch(b));
            return out;
        };
        s.cancelUpload = [this](QString batchId) {
            // Nobody waits for the cancellation here; the empty continuation just drops its
            // result.
            if (queue) async::toFuture(queue->cancel(std::move(batchId))).then([] {});
        };
        s.retryUpload = [this](QString batchId) -> QCoro::Task<std::optional<ChatMessage>> {
            if (!queue) return noMessage();
            return queue->retry(std::move(batchId));
        };
        ChatAttachmentsModel::Sources& a = s.attachments;
        a.manager = [this] { return queue; };
        // The filters are ignored, so a test can answer with files that a real dialog would not
        // offer. The pick is recorded even if it is never answered.
        a.pickFiles = [this](LocalAttachmentType type, QStringList) {
            picks.push_back(type);
            pickAnswers.emplace_back();
            return awaitOf(pickAnswers.back().future());
        };
        a.takePhoto = [this](QString title) {
            cameraOpens.push_back(title);
            photos.emplace_back();
            return awaitOf(photos.back().future());
        };
        a.stickerFavorites = [this]() -> std::shared_ptr<StickerFavorites> {
            // Evaluated at each call, so a test can replace the store or take it away while the
            // page is open.
            return storeAvailable ? favorites : nullptr;
        };
        a.assistantName = [] { return QStringLiteral("Vilo"); };
        a.addLocalSample = [this](const ChatMessage&, const LocalAttachment& sample) {
            samplesAdded.push_back(sample.id);
        };
        return s;
    }

    std::unique_ptr<ChatPageModel> page(Conversation conversation = directChat()) {
        ChatPageParameters parameters;
        parameters.conversation = std::move(conversation);
        return std::make_unique<ChatPageModel>(std::move(parameters), sources(), scroll());
    }

    static QCoro::Task<std::optional<ChatMessage>> noMessage() { co_return std::nullopt; }

    // Answers the oldest open pick with these paths.
    void answerPick(QStringList paths) {
        // Only one pick is answered per call, as the paths are moved into it. With no open pick
        // the paths are dropped and only the clock is pumped.
        for (auto& c : pickAnswers) {
            if (c.isCompleted()) continue;
            c.complete(std::move(paths));
            break;
        }
        clock.pump();
    }
};

}  // namespace trivalo::conversations::testing
