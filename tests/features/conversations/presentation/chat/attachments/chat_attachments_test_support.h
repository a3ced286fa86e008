#pragma once

#include "../../chat_page_test_support.h"
#include "features/conversations/application/chat_upload_queue.h"
#include "features/conversations/application/sticker_favorites.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <vector>

namespace trivalo::conversations::testing {

inline const QByteArray jpegHead = QByteArray::fromHex("ffd8ffe000104a464946000101");
inline const QByteArray pngHead = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
inline const QByteArray oggHead = QByteArray("OggS\0\x02\0\0\0\0\0\0", 12);
inline const QByteArray id3Head = QByteArray("ID3\x04\0\0\0\0\0\0\0\0", 12);

template <class T>
QCoro::Task<T> awaitOf(async::Future<T> future) {
    co_return co_await future;
}

// Uploads that answer at once, or wait for the test (`hold`), or fail (`failNext`).
class FakeUploadService final : public AttachmentUploadService {
public:
    bool hold = false;
    int failNext = 0;
    // Lets this many more uploads through, then fails the next one (once).
    std::optional<int> failAfter;
    std::vector<PickedAttachmentFile> uploaded;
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
            waiting.emplace_back();
            auto released = waiting.back().future();
            co_await released;
        }
        if (hooks.isCancelled && hooks.isCancelled()) throw AttachmentUploadCancelled();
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
        sent.push_back({conversationId, clientId, content, parts.attachmentIds});
        return made(conversationId, clientId, content, parts.attachmentIds);
    }
    QCoro::Task<ChatMessage> editText(QString, QString) override { return refused(); }
    QCoro::Task<ChatMessage> deleteMessage(QString, network::IsCurrent) override { return refused(); }
    QCoro::Task<ChatMessage> addReaction(QString, QString) override { return refused(); }
    QCoro::Task<ChatMessage> removeReaction(QString) override { return refused(); }

private:
    static QCoro::Task<MessagePage> refusedPage() {
        throw MessagesException(QStringLiteral("não"));
        co_return MessagePage{};
    }
    static QCoro::Task<ChatMessage> refused() {
        throw MessagesException(QStringLiteral("não"));
        co_return Msg{QStringLiteral("x"), me}.make();
    }
    static QCoro::Task<ChatMessage> made(QString conversationId, QString clientId, QString content, QStringList ids) {
        ChatMessage::Fields fields;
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
        return PhotoSticker{png, QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex())};
    }
    // A favourite whose file reads back.
    QString addValid(const QByteArray& png) {
        PhotoSticker made = sticker(png);
        saved.prepend(SavedSticker{made.id, QStringLiteral("/stickers/") + made.id + QStringLiteral(".png")});
        stickers[made.id] = made;
        return made.id;
    }

    QCoro::Task<QList<SavedSticker>> list() override { return listed(); }
    QCoro::Task<PhotoSticker> read(QString id) override {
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
        const auto found = stickers.find(id);
        if (found == stickers.end()) throw StickerFormatException(QStringLiteral("inválida"));
        PhotoSticker sticker = found->second;
        co_return sticker;
    }
};

// A chat page whose attachments run over a real in-memory upload queue with fake transfers, a
// file picker the test answers, a fake camera and a fake sticker store.
struct AttachHarness : ChatHarness {
    QTemporaryDir folder;
    std::shared_ptr<FakeUploadService> transfers = std::make_shared<FakeUploadService>();
    std::shared_ptr<FakeMessages> server = std::make_shared<FakeMessages>();
    std::optional<auth::SessionLife> life;
    std::shared_ptr<ChatUploadQueue> queue;
    std::shared_ptr<FakeStickerFavorites> favorites = std::make_shared<FakeStickerFavorites>();
    bool storeAvailable = true;

    std::vector<LocalAttachmentType> picks;
    std::deque<async::Completer<std::optional<QStringList>>> pickAnswers;
    std::vector<QString> cameraOpens;
    std::deque<async::Completer<std::optional<ChatCameraPhoto>>> photos;
    std::vector<QString> samplesAdded;

    AttachHarness() { newSession(); }

    ~AttachHarness() {
        for (auto& c : pickAnswers) if (!c.isCompleted()) c.complete(std::nullopt);
        for (auto& c : photos) if (!c.isCompleted()) c.complete(std::nullopt);
        transfers->releaseAll();
        clock.pump();
    }

    // A new upload queue for a new session life (the old one's batches stop).
    void newSession() {
        if (life) life->end();
        life.emplace(*auth.sessionIdentity());
        ChatUploadQueue::Deps deps;
        deps.uploads = transfers;
        deps.messages = server;
        deps.guard = life->guard();
        deps.clock = &clock;
        deps.captureFolder = folder.path() + QStringLiteral("/captures");
        queue = std::make_shared<ChatUploadQueue>(std::move(deps));
    }

    // A file with these bytes in the harness's folder.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(folder.path()).filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }

    ChatPageModel::Sources sources() {
        ChatPageModel::Sources s = ChatHarness::sources();
        s.uploads = [this] {
            std::vector<ChatUploadBatch> out;
            if (!queue) return out;
            for (const ChatUploadQueueBatch& b : queue->batches()) {
                ChatUploadBatch batch;
                batch.id = b.id;
                batch.conversationId = b.conversationId;
                batch.status = b.status == ChatUploadStatus::failed ? ChatUploadBatch::Status::failed
                                                                   : ChatUploadBatch::Status::uploading;
                for (const ChatUploadItem& item : b.items) batch.itemProgress.push_back(item.progress);
                out.push_back(std::move(batch));
            }
            return out;
        };
        ChatAttachmentsModel::Sources& a = s.attachments;
        a.queue = [this] { return queue; };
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

    // Answers the oldest open pick with these paths.
    void answerPick(QStringList paths) {
        for (auto& c : pickAnswers) {
            if (c.isCompleted()) continue;
            c.complete(std::move(paths));
            break;
        }
        clock.pump();
    }
};

}  // namespace trivalo::conversations::testing
