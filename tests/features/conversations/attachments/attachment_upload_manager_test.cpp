/*
 * Runs the attachment upload manager against a scripted queue, upload service, message creator and
 * clock, and checks what it lists, stores, uploads and announces. A test fills in the fakes, calls
 * start(), launches a manager call and pumps the clock until nothing more can move. Gates and held
 * writes stop a run at a chosen point, so that cancelling, ending the session or retrying can be
 * tried there before release() lets it go on. States are compared as short text pictures made by
 * describe(), both for the manager's list and for the queue's stored one. Captured files are real
 * files in a temporary folder, while plain picked files are just paths.
 */
#include "features/conversations/application/attachments/attachment_upload_manager.h"

#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "core/network/api_exception.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using BatchStatus = AttachmentBatchStatus;
using ItemStatus = AttachmentUploadItemStatus;

// Given to the manager as captureKey and used again by captures(), so both work out the same
// capture folder.
const QString queueKey = QStringLiteral("attachment_upload_batches_v2:dev:u1");

// A wait the test releases by hand.
struct Gate {
    // Empty until close() is called, so a gate nobody closed lets pass() through without waiting.
    std::optional<async::Completer<void>> completer;
    bool reached = false;
    // Makes a fresh completer, so a gate that was opened can be closed again.
    void close() { completer.emplace(); }
    // Does nothing on a gate that was never closed or is already open; release() relies on this
    // when it opens three gates at once.
    void open() {
        if (completer && !completer->isCompleted()) completer->complete();
    }
    QCoro::Task<void> pass() {
        reached = true;
        if (completer) co_await completer->future();
    }
};

// A short picture of a stored or published list: "uploading(completed+#,hashing#)", where "+"
// marks an attachment id and "#" a checksum, and ":text" the error.
QString describe(const QList<AttachmentUploadBatch>& batches) {
    static const QHash<BatchStatus, QString> batchNames{
        {BatchStatus::pending, "pending"},   {BatchStatus::uploading, "uploading"},
        {BatchStatus::creatingMessage, "creatingMessage"}, {BatchStatus::completed, "completed"},
        {BatchStatus::failed, "failed"},     {BatchStatus::cancelled, "cancelled"}};
    static const QHash<ItemStatus, QString> itemNames{
        {ItemStatus::pending, "pending"},       {ItemStatus::hashing, "hashing"},
        {ItemStatus::creatingUpload, "creatingUpload"}, {ItemStatus::uploading, "uploading"},
        {ItemStatus::completing, "completing"}, {ItemStatus::completed, "completed"},
        {ItemStatus::failed, "failed"},         {ItemStatus::cancelled, "cancelled"}};
    QStringList parts;
    for (const AttachmentUploadBatch& batch : batches) {
        QStringList items;
        for (const AttachmentUploadItem& item : batch.items) {
            // The marks follow the optional fields, not the status: a failed item whose checksum
            // was set before the failure shows as "failed#".
            items.append(itemNames.value(item.status) + (item.attachmentId ? "+" : "") + (item.checksum ? "#" : ""));
        }
        // A failed batch with one completed and one unhashed failed item and the error X gives
        // "failed(completed+#,failed):X".
        parts.append(batchNames.value(batch.status) + u'(' + items.join(u',') + u')' +
                     (batch.error ? u':' + *batch.error : QString()));
    }
    // An empty list gives an empty string, which is why the tests compare with QString() to say
    // that no batch is left.
    return parts.join(u' ');
}

// The user's stored queue: logs every write, refuses or holds the ones the test picks.
struct FakeQueue final : AttachmentUploadQueue {
    AttachmentUploadQueueState stored;
    QStringList writes;  // describe() of every write, in call order
    // Asked when the write's turn comes, after the waits, and given the list being written.
    std::function<bool(const QList<AttachmentUploadBatch>&)> refuse;
    // Works once: the first write that matches is held and the predicate is then cleared.
    std::function<bool(const QList<AttachmentUploadBatch>&)> hold;
    Gate gate;
    Gate readGate;

    // The stored state is returned after the gate, so what a test puts in `stored` before start()
    // is what the manager restores.
    QCoro::Task<AttachmentUploadQueueState> read() override {
        co_await readGate.pass();
        co_return stored;
    }
    // Like the real store, writes land in call order: a held write holds the ones after it.
    QCoro::Task<void> write(AttachmentUploadQueueState state) override {
        // Logged before any wait, so the list counts write calls: held and refused writes are in
        // it too.
        writes.append(describe(state.batches));
        const bool held = hold && hold(state.batches);
        // Without this, a later write with the same picture would be held as well.
        if (held) hold = {};
        // The previous tail is taken before it is replaced; otherwise this write would wait for
        // itself. With write A held and write B called after it, B waits for A's future even
        // though B itself is not held.
        const std::optional<async::Future<void>> previous = tail;
        async::Completer<void> mine;
        // Set before the first co_await, so a write called while this one waits already finds it
        // and queues behind it.
        tail = mine.future();
        if (previous) co_await *previous;
        if (held) co_await gate.pass();
        const bool refused = refuse && refuse(state.batches);
        // A refused write leaves `stored` at the last accepted list, as the tests of refused
        // writes expect.
        if (!refused) {
            stored.batches = state.batches;
            stored.rewrite = false;
        }
        // Completed before the throw: a refused write must still let the writes behind it go on.
        mine.complete();
        if (refused) throw AttachmentQueueWriteError();
    }

private:
    // The future of the latest write called; empty until the first one.
    std::optional<async::Future<void>> tail;
};

// The points where upload() calls at(), in the order an upload passes them.
enum class Step { hash, create, put, complete };

// The upload service: reports the phases, waits for the checksum to be stored, and can fail or
// wait at any step. A held transfer ends only by the abort signal (or `transfer` by hand).
struct FakeUploads final : AttachmentUploadService {
    QStringList paths;  // the path of every upload, in order
    QHash<QString, QString> checksums;  // file name -> the hash the file now gives
    // Works together with failStep and failure: the upload fails where both the file name and the
    // step match, and not at all while failure is empty.
    QString failName;
    Step failStep = Step::hash;
    std::function<void()> failure;
    QString holdName;
    // Empty means no step is held, whatever holdName says.
    std::optional<Step> holdStep;
    Gate gate;
    // Set when a put is held; the waiting upload and the abort handler share its completion.
    std::optional<async::Completer<void>> transfer;
    // Makes upload() finish normally but answer with an attachment still marked pending.
    bool answerNotUploaded = false;

    // Hashes the file's name instead of its contents, so a test knows the expected checksum
    // without reading a file.
    static QString checksumOf(const QString& name) {
        return QStringLiteral("sha256:") + attachment_cache::sha256Hex(name);
    }

    // The order matters: the hold comes first, then the chosen failure, then the cancel check. A
    // step that was held therefore notices a cancel that arrived during the wait and throws
    // instead of going on.
    QCoro::Task<void> at(Step step, const PickedAttachmentFile& file, const AttachmentUploadHooks& hooks) {
        if (holdStep == step && file.name == holdName) {
            // A transfer is held differently from the other steps: the abort signal can end it at
            // once, while a step held by the gate ends when the test opens the gate.
            if (step == Step::put) {
                async::Completer<void> done;
                transfer = done;
                hooks.abortSignal->then([done]() mutable {
                    // The test may have completed the transfer by hand already, and a completer
                    // must not be completed twice.
                    if (!done.isCompleted()) done.completeError(std::make_exception_ptr(AttachmentUploadCancelled()));
                });
                co_await done.future();
            } else {
                co_await gate.pass();
            }
        }
        // The function is expected to throw; its exception leaves upload() as a real service error
        // would.
        if (failure && step == failStep && file.name == failName) failure();
        if (hooks.isCancelled()) throw AttachmentUploadCancelled();
    }

    QCoro::Task<Attachment> upload(PickedAttachmentFile file, AttachmentUploadHooks hooks) override {
        paths.append(file.path);
        if (hooks.isCancelled()) throw AttachmentUploadCancelled();
        hooks.onPhase(AttachmentUploadPhase::hashing);
        co_await at(Step::hash, file, hooks);
        // A name without an entry falls back to checksumOf(); an entry lets a test pretend that
        // the contents changed.
        auto checking = hooks.onChecksum(checksums.value(file.name, checksumOf(file.name)));
        // Waits until the manager has dealt with the checksum. If the hook throws, the upload ends
        // here, before the creatingUpload phase.
        co_await checking;
        hooks.onPhase(AttachmentUploadPhase::creatingUpload);
        co_await at(Step::create, file, hooks);
        hooks.onPhase(AttachmentUploadPhase::uploading);
        hooks.onProgress(0.0);
        co_await at(Step::put, file, hooks);
        hooks.onProgress(1.0);
        hooks.onPhase(AttachmentUploadPhase::completing);
        co_await at(Step::complete, file, hooks);
        Attachment attachment;
        // The id is derived from the name, so tests can expect "att-f1.jpg" for f1.jpg.
        attachment.id = QStringLiteral("att-") + file.name;
        attachment.status = answerNotUploaded ? AttachmentStatus::pending : AttachmentStatus::uploaded;
        attachment.kind = file.kind;
        attachment.fileName = file.name;
        attachment.mimeType = file.mimeType;
        attachment.size = file.size;
        co_return attachment;
    }
};

// One call of the message creator, with its arguments as they arrived.
struct MessageCall {
    QString conversationId;
    QString clientId;
    QString content;
    QStringList attachmentIds;
    // How many queue writes had been called by then; it shows that a state was written before the
    // message was asked for.
    int writesBefore = 0;
};

// The arguments of one voiceKeeper call.
struct VoiceKept {
    QString attachmentId;
    QString file;
    std::int64_t size = 0;
    QString checksum;
};

// The result of a launched task, readable while the task still waits. The fields are shared
// pointers, so the copy inside settle() and the copy the test holds see the same values.
template <typename T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    // Stays false while the task is held, which is how tests tell a waiting run from one that
    // ended with nothing.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::shared_ptr<Value> value = std::make_shared<Value>();
    std::shared_ptr<QString> failure = std::make_shared<QString>();
};

// Takes the task and the outcome by value, so they live in the coroutine frame for as long as the
// task waits, whatever the caller does with its own copy.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, Outcome<T> outcome) {
    // Exceptions become text in `failure`, so a test can tell three endings apart: a value,
    // nothing without a failure, and a failure message. `done` is set after any of them. The more
    // specific message() is tried before what().
    try {
        // The result of a void task cannot be assigned, so the two kinds need separate branches.
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            *outcome.value = co_await task;
        }
    } catch (const Exception& e) {
        *outcome.failure = e.message();
    } catch (const std::exception& e) {
        *outcome.failure = QString::fromUtf8(e.what());
    }
    *outcome.done = true;
}

using Sending = Outcome<std::optional<ChatMessage>>;

// Owns the fakes and the manager wired to them. The manager gets a raw pointer to the clock and
// callbacks that capture the fixture, so the fixture must stay in place once start() has run. The
// clock, queue and uploads are declared before the manager and outlive it.
struct Fixture {
    QTemporaryDir dir;
    FakeClock clock;
    // Read through sessionCheck on every check, so changing it after start() signs the running
    // manager out.
    bool signedIn = true;
    std::shared_ptr<FakeQueue> queue = std::make_shared<FakeQueue>();
    std::shared_ptr<FakeUploads> uploads = std::make_shared<FakeUploads>();
    QList<MessageCall> messages;
    // Closed by a test to keep a run waiting inside the message creator, after the call was
    // recorded.
    Gate messageGate;
    bool messageFails = false;
    QList<VoiceKept> kept;
    // Counts the ids handed out; the first is 1.
    int ids = 0;
    std::unique_ptr<AttachmentUploadManager> manager;
    QStringList announced;  // message ids, in order
    QStringList listedWhenAnnounced;  // describe() of the list at each announcement
    QStringList published;  // describe() of every published list

    // withQueue false gives the manager neither a queue nor a capture key. scoped false keeps the
    // queue but leaves the capture key empty, so captured files have no folder.
    void start(bool withQueue = true, bool scoped = true) {
        AttachmentUploadManager::Inputs inputs;
        inputs.sessionCheck = [this] { return signedIn; };
        inputs.queue = withQueue ? queue : nullptr;
        inputs.captureKey = withQueue && scoped ? queueKey : QString();
        inputs.applicationSupport = dir.filePath(QStringLiteral("support"));
        inputs.uploads = uploads;
        inputs.clock = &clock;
        // The number is padded to twelve digits with zeros: the first id ends in 000000000001, the
        // second in 000000000002. They keep the shape of a UUID, and tests can name them in
        // advance.
        inputs.newId = [this] { return QStringLiteral("00000000-0000-4000-8000-%1").arg(++ids, 12, 10, QChar(u'0')); };
        inputs.voiceKeeper = [this](QString id, QString file, std::int64_t size, QString checksum) -> QCoro::Task<void> {
            kept.append({id, file, size, checksum});
            co_return;
        };
        inputs.messageCreator = [this](QString conversationId, QString clientId, QString content,
                                       QStringList attachmentIds) -> QCoro::Task<ChatMessage> {
            // Recorded before the gate, so a held creation already counts as a call and its write
            // count is that of the moment it was asked for.
            messages.append({conversationId, clientId, content, attachmentIds, int(queue->writes.size())});
            co_await messageGate.pass();
            // Checked after the gate, so a creation can be held first and then fail.
            if (messageFails) throw network::ApiException(network::ApiErrorKind::server, QStringLiteral("HTTP 500"));
            ChatMessage::Fields fields;
            // Derived from the client id, so an expected message id can be written down from the
            // id counter.
            fields.id = QStringLiteral("m-") + clientId;
            fields.clientId = clientId;
            fields.conversationId = conversationId;
            fields.senderId = QStringLiteral("u1");
            fields.content = content;
            co_return ChatMessage(fields);
        };
        queue->readGate.close();  // so the test sees the restored list published
        manager = std::make_unique<AttachmentUploadManager>(std::move(inputs));
        // The manager is also the context object, so the connection goes away with it.
        QObject::connect(manager.get(), &AttachmentUploadManager::completedMessage, manager.get(),
                         [this](const ChatMessage& message) {
                             announced.append(message.id());
                             // Taken during the signal, which shows whether the batch was still
                             // listed when its message was announced.
                             listedWhenAnnounced.append(describe(manager->batches()));
                         });
        QObject::connect(manager.get(), &AttachmentUploadManager::batchesChanged, manager.get(),
                         [this] { published.append(describe(manager->batches())); });
        // Opened once both signals are connected; a list published earlier would be missed. The
        // pump then runs the restore and any resumed runs up to the first hold.
        queue->readGate.open();
        clock.pump();
    }

    // Starts a manager call and runs it as far as it can go. A held task goes on after launch()
    // returns, and its outcome is filled in by a later pump, so the returned outcome may still be
    // unfinished.
    template <typename T>
    Outcome<T> launch(QCoro::Task<T> task) {
        Outcome<T> outcome;
        settle<T>(std::move(task), outcome);
        clock.pump();
        return outcome;
    }

    // Just a description: the fixture creates no such file, and FakeUploads never opens the path.
    PickedAttachmentFile picked(const QString& name, std::int64_t size = 100) {
        return PickedAttachmentFile{.path = QStringLiteral("/home/ana/") + name,
                                    .name = name,
                                    .mimeType = QStringLiteral("image/jpeg"),
                                    .kind = AttachmentKind::image,
                                    .size = size,
                                    .voiceNote = false,
                                    .durationMs = std::nullopt};
    }
    // Names count from 1: files(2) gives f1.jpg and f2.jpg, and files(0) an empty list.
    QList<PickedAttachmentFile> files(int count) {
        QList<PickedAttachmentFile> list;
        for (int i = 1; i <= count; ++i) list.append(picked(QStringLiteral("f%1.jpg").arg(i)));
        return list;
    }
    // Unlike picked(), this writes a real file of exactly `size` bytes, because the capture tests
    // move it or have it staged. It lies beside the support folder, not in the capture folder. A
    // second call overwrites the first file.
    PickedAttachmentFile recording(std::int64_t size = 500) {
        const QString path = dir.filePath(QStringLiteral("Mensagem de voz.m4a"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.write(QByteArray(size, 'v')) == size);
        file.close();
        return PickedAttachmentFile{.path = path,
                                    .name = QStringLiteral("Mensagem de voz.m4a"),
                                    .mimeType = QStringLiteral("audio/mp4"),
                                    .kind = AttachmentKind::audio,
                                    .size = size,
                                    .voiceNote = true,
                                    .durationMs = 3000};
    }
    // Built from the same folder and key as the manager's inputs, so tests can work out the
    // capture paths on their own.
    AttachmentCaptureFiles captures() { return AttachmentCaptureFiles(dir.filePath(QStringLiteral("support")), queueKey); }
    // Hidden and system files are included, so a leftover under such a name would be noticed as
    // well.
    QStringList captureNames() {
        return QDir(captures().folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // The manager's list in memory; stored() below is the last list the queue accepted. The two
    // differ when a write is refused or held.
    QString listed() const { return describe(manager->batches()); }
    QString stored() const { return describe(queue->stored.batches); }
};

// Four leading bytes and 200 more make 204, the size the camera photo has in the test of missing
// captured files.
QByteArray jpegBytes() { return QByteArray::fromHex("ffd8ffe0") + QByteArray(200, 'j'); }
QByteArray pngBytes() { return QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(100, 'p'); }

TEST(AttachmentUploadManagerTest, EveryStepIsStoredBeforeTheNextAndTheBatchEndsInOneMessage) {
    Fixture f;
    f.start();
    const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QStringLiteral("  as fotos  "), f.files(2)));

    ASSERT_TRUE(*sent.done) << sent.failure->toStdString();
    ASSERT_TRUE(sent.value->has_value());
    // The client id is the second id handed out; the batch takes the first.
    EXPECT_EQ((*sent.value)->id(), QStringLiteral("m-00000000-0000-4000-8000-000000000002"));
    // The writes show what is worth storing: the phases after the checksum and the progress
    // reports cause none, so an item goes from hashing# straight to completed+#. Files go one
    // after the other, and the last, empty picture is the batch leaving the queue.
    EXPECT_EQ(f.queue->writes, (QStringList{
                                   "pending(pending,pending)",
                                   "uploading(pending,pending)",
                                   "uploading(hashing,pending)",
                                   "uploading(hashing#,pending)",
                                   "uploading(completed+#,pending)",
                                   "uploading(completed+#,hashing)",
                                   "uploading(completed+#,hashing#)",
                                   "uploading(completed+#,completed+#)",
                                   "creatingMessage(completed+#,completed+#)",
                                   "",
                               }));
    ASSERT_EQ(f.messages.size(), 1);
    const MessageCall& call = f.messages.front();
    EXPECT_EQ(call.conversationId, QStringLiteral("c1"));
    // The content was trimmed at both ends.
    EXPECT_EQ(call.content, QStringLiteral("as fotos"));
    EXPECT_EQ(call.attachmentIds, (QStringList{"att-f1.jpg", "att-f2.jpg"}));
    EXPECT_EQ(call.writesBefore, 9);  // creatingMessage was stored first
    EXPECT_EQ(f.uploads->paths, (QStringList{"/home/ana/f1.jpg", "/home/ana/f2.jpg"}));
    EXPECT_EQ(f.announced, QStringList((*sent.value)->id()));
    EXPECT_EQ(f.listedWhenAnnounced, QStringList(QString()));  // a plain batch is announced once it left the list
    EXPECT_EQ(f.listed(), QString());
}

TEST(AttachmentUploadManagerTest, FileCountOutOfRangeOrInactiveManagerMakesNoBatch) {
    // Just outside the accepted number of files on either side, and one valid file with nobody
    // signed in.
    const struct Case {
        const char* name;
        int files;
        bool signedIn;
    } cases[] = {{"no file", 0, true}, {"eleven files", 11, true}, {"signed out", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.start();
        // Changed after start(), so the manager restored its queue as a signed-in one and must
        // notice the change at the call.
        f.signedIn = c.signedIn;
        const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(c.files)));
        EXPECT_TRUE(*sent.done);
        // Such a call ends quietly: no batch and no exception, unlike a refused queue write.
        EXPECT_FALSE(sent.value->has_value());
        EXPECT_TRUE(sent.failure->isEmpty());
        EXPECT_TRUE(f.queue->writes.isEmpty());
        EXPECT_TRUE(f.manager->batches().isEmpty());
        EXPECT_TRUE(f.uploads->paths.isEmpty());
    }
}

TEST(AttachmentUploadManagerTest, AFailureAtAnyStepFailsTheRestOfTheBatchAndRetrySendsOnlyThat) {
    using network::ApiErrorKind;
    using network::ApiException;
    const QString generic = QStringLiteral("Não foi possível enviar os anexos.");
    const struct Case {
        const char* name;
        QString failName;  // the file that fails; "" for the message
        // Has no effect in the message case, where the upload failure is empty.
        Step step;
        std::function<void()> failure;
        // The message of an AttachmentUploadException is shown as it is; the REST, format and
        // message errors get the generic text.
        QString text;
        // Completed items keep their state and every other item becomes failed, also those not
        // reached yet. A "#" on a failed item means its checksum was stored before the failure: it
        // is missing when the hash step fails and present from the create step on.
        QString failedList;
        // The files a retry must send: those not completed before. It is empty for the message
        // case, where just the message is tried again.
        QStringList retriedPaths;
    } cases[] = {
        {"hash of the second", "f2.jpg", Step::hash,
         [] { throw AttachmentUploadException(QStringLiteral("Ficheiro inválido ou vazio.")); },
         "Ficheiro inválido ou vazio.", "failed(completed+#,failed,failed):Ficheiro inválido ou vazio.",
         {"/home/ana/f2.jpg", "/home/ana/f3.jpg"}},
        {"create of the first (REST)", "f1.jpg", Step::create,
         [] { throw ApiException(ApiErrorKind::server, QStringLiteral("HTTP 503")); }, generic,
         "failed(failed#,failed,failed):" + generic, {"/home/ana/f1.jpg", "/home/ana/f2.jpg", "/home/ana/f3.jpg"}},
        {"transfer of the third", "f3.jpg", Step::put,
         [] { throw AttachmentUploadException(QStringLiteral("Falha no envio do ficheiro.")); },
         "Falha no envio do ficheiro.", "failed(completed+#,completed+#,failed#):Falha no envio do ficheiro.",
         {"/home/ana/f3.jpg"}},
        {"complete of the second (format)", "f2.jpg", Step::complete,
         [] { throw formatting::FormatException(QStringLiteral("Invalid attachment.")); }, generic,
         "failed(completed+#,failed#,failed):" + generic, {"/home/ana/f2.jpg", "/home/ana/f3.jpg"}},
        {"the message", "", Step::hash, {}, generic,
         "failed(completed+#,completed+#,completed+#):" + generic, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.start();
        f.uploads->failName = c.failName;
        f.uploads->failStep = c.step;
        f.uploads->failure = c.failure;
        // The case without a failing file lets all uploads pass and fails in the message creator.
        f.messageFails = c.failName.isEmpty();
        const Sending first = f.launch(f.manager->enqueue(QStringLiteral("c1"), QStringLiteral("x"), f.files(3)));
        ASSERT_TRUE(*first.done);
        // An upload error does not reach the caller as an exception; it is found in the batch and
        // its items.
        EXPECT_FALSE(first.value->has_value());
        EXPECT_TRUE(first.failure->isEmpty());
        EXPECT_EQ(f.listed(), c.failedList);
        EXPECT_EQ(f.stored(), c.failedList);
        for (const AttachmentUploadItem& item : f.manager->batches().front().items) {
            // In the message case all three items are done, so there the error text is checked
            // through the list picture alone.
            if (!item.isDone()) {
                EXPECT_EQ(item.error, c.text);
            }
        }
        EXPECT_TRUE(f.announced.isEmpty());

        // The cause is removed and the log emptied, so that `paths` afterwards holds the files of
        // the retry alone.
        f.uploads->failure = {};
        f.uploads->paths.clear();
        f.messageFails = false;
        // Read before the retry, since a batch that succeeds leaves the list.
        const QString batchId = f.manager->batches().front().id;
        const Sending again = f.launch(f.manager->retry(batchId));
        ASSERT_TRUE(*again.done);
        ASSERT_TRUE(again.value->has_value()) << again.failure->toStdString();
        EXPECT_EQ(f.uploads->paths, c.retriedPaths);
        ASSERT_FALSE(f.messages.isEmpty());
        // Ids from the first attempt and from the retry come together in the order of the files.
        EXPECT_EQ(f.messages.back().attachmentIds, (QStringList{"att-f1.jpg", "att-f2.jpg", "att-f3.jpg"}));
        // In the message case the creator was called twice and must get the same client id both
        // times; in the other cases there is one call, compared with itself.
        EXPECT_EQ(f.messages.back().clientId, f.messages.front().clientId);
        EXPECT_EQ(f.stored(), QString());
        EXPECT_EQ(f.announced.size(), 1);
        // A batch that left the list cannot be retried again.
        const Sending gone = f.launch(f.manager->retry(batchId));
        EXPECT_FALSE(gone.value->has_value());
    }
}

TEST(AttachmentUploadManagerTest, AnAnswerThatIsNotAnUploadedAttachmentFailsTheBatch) {
    Fixture f;
    f.start();
    f.uploads->answerNotUploaded = true;
    const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
    EXPECT_FALSE(sent.value->has_value());
    // The checksum mark stays but there is no "+": the id of an attachment that is not uploaded is
    // not taken over.
    EXPECT_EQ(f.stored(), "failed(failed#):Resposta de upload inválida.");
    EXPECT_TRUE(f.messages.isEmpty());
}

// Where a run can be waiting when the user cancels or the session ends.
enum class Wait { uploadingStored, hashingStored, checksumStored, creatingUpload, sending, completing,
                  itemStored, creatingMessageStored, messageCreation };

// Prepares one hold for a batch with a single file, f1.jpg. Five of the waits are queue writes
// held by their picture, three are steps of the upload service, and the last is the message
// creator.
void holdAt(Fixture& f, Wait wait) {
    const auto when = [&f](QString picture) {
        // The picture is copied into the predicate, which is called long after this function has
        // returned.
        f.queue->hold = [picture](const QList<AttachmentUploadBatch>& list) { return describe(list) == picture; };
    };
    switch (wait) {
    case Wait::uploadingStored: when("uploading(pending)"); break;
    case Wait::hashingStored: when("uploading(hashing)"); break;
    case Wait::checksumStored: when("uploading(hashing#)"); break;
    case Wait::itemStored: when("uploading(completed+#)"); break;
    case Wait::creatingMessageStored: when("creatingMessage(completed+#)"); break;
    case Wait::creatingUpload:
    case Wait::sending:
    case Wait::completing:
        f.uploads->holdName = QStringLiteral("f1.jpg");
        f.uploads->holdStep = wait == Wait::creatingUpload ? Step::create
                              : wait == Wait::sending      ? Step::put
                                                           : Step::complete;
        // Matters for the create and complete steps; a held put waits for its transfer instead.
        f.uploads->gate.close();
        // Returns early, so that the queue gate stays open and the wait is the one asked for.
        return;
    case Wait::messageCreation: f.messageGate.close(); return;
    }
    f.queue->gate.close();
}

// Lists every value of Wait. A new one must be added here too, or the loops below will not try it.
const Wait allWaits[] = {Wait::uploadingStored, Wait::hashingStored, Wait::checksumStored,
                         Wait::creatingUpload,  Wait::sending,       Wait::completing,
                         Wait::itemStored,      Wait::creatingMessageStored, Wait::messageCreation};

// One file sent until the run waits at `wait`.
Sending sendHeldAt(Fixture& f, Wait wait) {
    f.start();
    holdAt(f, wait);
    const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
    // Makes sure the run really waits; a hold that never matched would otherwise let the test go
    // on with a finished run.
    EXPECT_FALSE(*sent.done);
    return sent;
}

// Opens whatever may be closed, so callers need not know which hold was used. It does not complete
// a held transfer, which has to end through the abort signal.
void release(Fixture& f) {
    f.queue->gate.open();
    f.uploads->gate.open();
    f.messageGate.open();
    f.clock.pump();
}

TEST(AttachmentUploadManagerTest, CancelAtAnyWaitEndsTheRunWithNothingAndRemovesTheBatch) {
    for (const Wait wait : allWaits) {
        SCOPED_TRACE(int(wait));
        Fixture f;
        const Sending sent = sendHeldAt(f, wait);
        // The id is taken while the batch is listed; it is needed again after the cancel has
        // removed it.
        const QString batchId = f.manager->batches().front().id;
        const Outcome<void> cancelled = f.launch(f.manager->cancel(batchId));
        if (wait == Wait::sending) {
            // The transfer was aborted, not waited for.
            EXPECT_TRUE(*sent.done);
            EXPECT_TRUE(*cancelled.done);
        }
        release(f);
        ASSERT_TRUE(*sent.done);
        EXPECT_TRUE(*cancelled.done);
        // A cancelled run ends like one that made nothing: no message and no exception.
        EXPECT_FALSE(sent.value->has_value());
        EXPECT_TRUE(sent.failure->isEmpty());
        EXPECT_EQ(f.listed(), QString());
        EXPECT_EQ(f.stored(), QString());
        // Looks through every write, not just the last, so a passing failed state would be noticed
        // too.
        EXPECT_FALSE(f.queue->writes.join(u' ').contains(QStringLiteral("failed")));
        // At the last wait the creator had been called before the cancel and that call cannot be
        // taken back; at the earlier waits the cancel must keep it from being made.
        EXPECT_EQ(f.messages.size(), wait == Wait::messageCreation ? 1 : 0);
        EXPECT_TRUE(f.announced.isEmpty());
        EXPECT_FALSE(f.manager->isRunning(batchId));
        // Gone for good.
        const Sending retried = f.launch(f.manager->retry(batchId));
        EXPECT_FALSE(retried.value->has_value());
    }
}

TEST(AttachmentUploadManagerTest, EndSessionAtAnyWaitLeavesTheStoredQueueAsLastWritten) {
    for (const Wait wait : allWaits) {
        SCOPED_TRACE(int(wait));
        Fixture f;
        const Sending sent = sendHeldAt(f, wait);
        // Taken while the run waits. The count includes a held write, because writes are logged
        // when they are called.
        const QString listedBefore = f.listed();
        const qsizetype writesBefore = f.queue->writes.size();
        f.manager->endSession();
        f.clock.pump();
        if (wait == Wait::sending) {
            EXPECT_TRUE(*sent.done);  // the transfer was aborted, not waited for
        }
        release(f);
        ASSERT_TRUE(*sent.done);
        EXPECT_FALSE(sent.value->has_value());
        // Unlike a cancel, ending the session must not touch the queue: the batch stays stored and
        // the next start can take it up again.
        EXPECT_EQ(f.queue->writes.size(), writesBefore);
        EXPECT_EQ(f.listed(), listedBefore);
        EXPECT_FALSE(f.stored().contains(QStringLiteral("failed")));
        EXPECT_TRUE(f.announced.isEmpty());
        EXPECT_FALSE(f.manager->isActive());
        // The ended manager takes no new batch either, and again without an exception.
        const Sending later = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
        EXPECT_FALSE(later.value->has_value());
        EXPECT_EQ(f.queue->writes.size(), writesBefore);
    }
}

TEST(AttachmentUploadManagerTest, DisposeWhileTheMessageIsCreatedAnnouncesNothing) {
    Fixture f;
    f.start();
    f.messageGate.close();
    const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
    // Shows that the run had reached the message creator before the manager is disposed.
    ASSERT_EQ(f.messages.size(), 1);
    f.manager->dispose();
    release(f);
    EXPECT_TRUE(*sent.done);
    EXPECT_FALSE(sent.value->has_value());
    EXPECT_TRUE(f.announced.isEmpty());
    // The creator did return a message, yet the batch is not removed. A later start restores this
    // state as pending and sends it with the stored client id.
    EXPECT_EQ(f.stored(), "creatingMessage(completed+#)");  // resumes at the next start
}

TEST(AttachmentUploadManagerTest, ARetryWhileTheRunGoesOnGetsNothingAndAJoinedRunIsOne) {
    Fixture f;
    f.start();
    f.uploads->failName = QStringLiteral("f1.jpg");
    f.uploads->failStep = Step::hash;
    f.uploads->failure = [] { throw AttachmentUploadException(QStringLiteral("O ficheiro foi alterado.")); };
    // Leaves a failed batch behind, which is what the retries below need.
    f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
    const QString batchId = f.manager->batches().front().id;
    f.uploads->failure = {};
    // Keeps the first retry running, so that the second one meets a run in progress.
    f.messageGate.close();
    const Sending first = f.launch(f.manager->retry(batchId));
    EXPECT_TRUE(f.manager->isRunning(batchId));
    const Sending second = f.launch(f.manager->retry(batchId));
    // The second call returns at once instead of waiting for the run, which is still held here.
    EXPECT_TRUE(*second.done);
    EXPECT_FALSE(second.value->has_value());
    release(f);
    EXPECT_TRUE(first.value->has_value());
    EXPECT_EQ(f.uploads->paths.size(), 2);  // the failed attempt and the retry, nothing twice
    EXPECT_EQ(f.messages.size(), 1);
}

TEST(AttachmentUploadManagerTest, RefusedWritesFailTheCallOrTheRun) {
    {
        SCOPED_TRACE("the new batch");
        Fixture f;
        f.start();
        // Refuses every write, so the very first one, which stores the new batch, fails.
        f.queue->refuse = [](const auto&) { return true; };
        const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
        EXPECT_EQ(*sent.failure, QStringLiteral("Failed to save the attachment queue."));
        EXPECT_TRUE(f.manager->batches().isEmpty());  // never stored, so it would never run
        EXPECT_TRUE(f.uploads->paths.isEmpty());
    }
    {
        SCOPED_TRACE("the start of the run");
        Fixture f;
        f.start();
        // Refuses one picture and accepts the others: the batch is stored as pending, but its run
        // cannot be marked as started.
        f.queue->refuse = [](const QList<AttachmentUploadBatch>& list) {
            return describe(list) == "uploading(pending)";
        };
        const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
        EXPECT_EQ(*sent.failure, QStringLiteral("Failed to save the attachment queue."));
        EXPECT_TRUE(f.uploads->paths.isEmpty());
        // The last accepted write is still in place, so the batch is not lost.
        EXPECT_EQ(f.stored(), "pending(pending)");
    }
    {
        SCOPED_TRACE("the checksum");
        Fixture f;
        f.start();
        // This write is made inside the upload, through the checksum hook, so the refusal comes
        // back as an upload error. It fails the batch with the generic text instead of reaching
        // the caller.
        f.queue->refuse = [](const QList<AttachmentUploadBatch>& list) {
            return describe(list) == "uploading(hashing#)";
        };
        const Sending sent = f.launch(f.manager->enqueue(QStringLiteral("c1"), QString(), f.files(1)));
        EXPECT_TRUE(sent.failure->isEmpty());
        // The later write of the failed state is accepted, and its "#" shows that the item kept
        // the checksum whose own write was refused.
        EXPECT_EQ(f.stored(), "failed(failed#):Não foi possível enviar os anexos.");
        EXPECT_TRUE(f.messages.isEmpty());
    }
}

// Builds a batch as an earlier start would have left it in the queue.
AttachmentUploadBatch storedBatch(const QString& id, BatchStatus status, QList<AttachmentUploadItem> items,
                                  const QString& clientId = QStringLiteral("client-1")) {
    AttachmentUploadBatch batch;
    batch.id = id;
    batch.conversationId = QStringLiteral("c1");
    batch.clientId = clientId;
    batch.content = QStringLiteral("legenda");
    batch.items = std::move(items);
    batch.status = status;
    // The error goes with the failed status, so the other pictures have no text after the colon.
    if (status == BatchStatus::failed) batch.error = QStringLiteral("Falha no envio do ficheiro.");
    return batch;
}

// The default progress is neither 0 nor 1, so an unfinished item looks as if it had been
// interrupted midway.
AttachmentUploadItem storedItem(const QString& name, ItemStatus status, bool done = false, bool hashed = false,
                                double progress = 0.4) {
    AttachmentUploadItem item;
    item.id = QStringLiteral("item-") + name;
    item.file = PickedAttachmentFile{QStringLiteral("/home/ana/") + name, name, QStringLiteral("image/jpeg"),
                                     AttachmentKind::image, 100, false, std::nullopt};
    item.status = status;
    // A done item gets full progress, an attachment id and a checksum together; `hashed` adds the
    // checksum alone.
    item.progress = done ? 1.0 : progress;
    if (done) item.attachmentId = QStringLiteral("att-") + name;
    if (done || hashed) item.checksum = FakeUploads::checksumOf(name);
    return item;
}

TEST(AttachmentUploadManagerTest, RestartResumesEachStoredStatusAsItShould) {
    const struct Case {
        const char* name;
        BatchStatus status;
        ItemStatus secondItem;
        // Unfinished batches and items go back to pending but keep their checksums, and completed
        // items stay as they are. A failed batch is left for the user to retry, and a cancelled
        // one disappears.
        QString restored;  // the list right after the restore, before any run step
        QStringList uploaded;
        bool sent;
    } cases[] = {
        {"pending", BatchStatus::pending, ItemStatus::pending, "pending(completed+#,pending)",
         {"/home/ana/b.jpg"}, true},
        {"uploading", BatchStatus::uploading, ItemStatus::uploading, "pending(completed+#,pending#)",
         {"/home/ana/b.jpg"}, true},
        {"creatingMessage", BatchStatus::creatingMessage, ItemStatus::completing, "pending(completed+#,pending#)",
         {"/home/ana/b.jpg"}, true},
        {"failed", BatchStatus::failed, ItemStatus::failed,
         "failed(completed+#,failed#):Falha no envio do ficheiro.", {}, false},
        {"cancelled", BatchStatus::cancelled, ItemStatus::cancelled, "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A pending item was never hashed; the later statuses had a checksum, which must survive
        // the restore.
        const bool hashed = c.secondItem != ItemStatus::pending;
        f.queue->stored.batches = {storedBatch(QStringLiteral("b1"), c.status,
                                               {storedItem("a.jpg", ItemStatus::completed, true),
                                                storedItem("b.jpg", c.secondItem, false, hashed)})};
        // Both holds are set before start(), because a resumed run begins during its pump.
        f.messageGate.close();
        f.uploads->holdName = QStringLiteral("b.jpg");
        f.uploads->holdStep = Step::hash;
        f.uploads->gate.close();
        f.start();
        // The restored list is published before its run takes a step.
        EXPECT_EQ(f.published.value(0, "<none>"), c.restored);
        release(f);
        // a.jpg was completed before the restart and is not sent again.
        EXPECT_EQ(f.uploads->paths, c.uploaded);
        if (c.sent) {
            ASSERT_EQ(f.messages.size(), 1);
            // The client id comes from the stored batch, so the message is sent under the same id
            // as before the restart.
            EXPECT_EQ(f.messages.front().clientId, QStringLiteral("client-1"));
            EXPECT_EQ(f.messages.front().attachmentIds, (QStringList{"att-a.jpg", "att-b.jpg"}));
            EXPECT_EQ(f.stored(), QString());
            EXPECT_EQ(f.announced.size(), 1);
        } else {
            EXPECT_TRUE(f.messages.isEmpty());
            EXPECT_EQ(f.listed(), c.restored);
        }
    }
}

TEST(AttachmentUploadManagerTest, TheRestoredListIsPublishedAndRewrittenBeforeItsRunsStart) {
    Fixture f;
    f.queue->stored.batches = {
        storedBatch(QStringLiteral("b1"), BatchStatus::uploading,
                    {storedItem("a.jpg", ItemStatus::uploading, false, true, 0.7)}),
        storedBatch(QStringLiteral("b2"), BatchStatus::failed, {storedItem("b.jpg", ItemStatus::failed)}, "client-2"),
    };
    // Asks the manager to store the restored list again, which must happen before a run writes its
    // own changes.
    f.queue->stored.rewrite = true;
    f.uploads->holdName = QStringLiteral("a.jpg");
    // Held before the first progress report, so the progress checked below is the one left by the
    // restore: 0.7 becomes 0.0.
    f.uploads->holdStep = Step::create;
    f.uploads->gate.close();
    f.start();
    ASSERT_GE(f.queue->writes.size(), 2);
    EXPECT_EQ(f.queue->writes.front(), "pending(pending#) failed(failed):Falha no envio do ficheiro.");
    // Each write holds the whole list, so the failed batch is written along with the one that
    // starts.
    EXPECT_EQ(f.queue->writes.at(1), "uploading(pending#) failed(failed):Falha no envio do ficheiro.");
    EXPECT_EQ(f.manager->batches().front().items.front().progress, 0.0);  // stepped back to 0 when restored
    // Let the held run finish, so that nothing still waits when the fixture goes.
    f.uploads->gate.open();
    f.clock.pump();
}

TEST(AttachmentUploadManagerTest, AStoredChecksumIsComparedWithEachNewHash) {
    const struct Case {
        const char* name;
        QString hashNow;
        QString stored;
    } cases[] = {
        {"same content", FakeUploads::checksumOf("a.jpg"), ""},
        {"content changed at the same size", QStringLiteral("sha256:") + QString(64, u'0'),
         "failed(failed#):O ficheiro foi alterado. Volte a selecioná-lo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The item was interrupted after its checksum was stored; the resumed upload hashes the
        // file again and the manager compares the two.
        f.queue->stored.batches = {storedBatch(QStringLiteral("b1"), BatchStatus::uploading,
                                               {storedItem("a.jpg", ItemStatus::creatingUpload, false, true)})};
        f.uploads->checksums.insert(QStringLiteral("a.jpg"), c.hashNow);
        f.start();
        EXPECT_EQ(f.stored(), c.stored);
        // A changed file stops the batch before any message; an unchanged one goes through and
        // leaves the queue empty.
        EXPECT_EQ(f.messages.size(), c.stored.isEmpty() ? 1 : 0);
        // The first checksum is kept, so a retry still sees the change.
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(f.manager->batches().front().items.front().checksum, FakeUploads::checksumOf("a.jpg"));
        }
    }
}

// ---- captured files -------------------------------------------------------------------------

TEST(AttachmentUploadManagerTest, AVoiceNoteIsUploadedFromItsCaptureFileKeptAndAnnouncedBeforeItLeaves) {
    // The voice note takes a longer way than a picked file: it is copied under the batch's id,
    // uploaded from there, handed to the voice keeper, and its copy is removed at the end.
    Fixture f;
    f.start();
    const PickedAttachmentFile note = f.recording();
    const Outcome<void> staged = f.launch(f.manager->stageVoiceNote(QStringLiteral("c1"), note));
    ASSERT_TRUE(*staged.done);
    EXPECT_TRUE(staged.failure->isEmpty()) << staged.failure->toStdString();
    ASSERT_EQ(f.uploads->paths.size(), 1);
    // The batch gets the first id handed out, and the copy is named after it.
    const QString owned = f.captures().ownedCaptureFile(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(f.uploads->paths.front(), owned);
    ASSERT_EQ(f.kept.size(), 1);
    EXPECT_EQ(f.kept.front().attachmentId, QStringLiteral("att-Mensagem de voz.m4a"));
    EXPECT_EQ(f.kept.front().file, owned);
    // The default size of recording().
    EXPECT_EQ(f.kept.front().size, 500);
    EXPECT_EQ(f.kept.front().checksum, FakeUploads::checksumOf("Mensagem de voz.m4a"));
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_EQ(f.messages.front().content, QString());
    // A plain batch gives an empty picture here; a voice batch is still listed, in its last state,
    // when its message is announced.
    EXPECT_EQ(f.listedWhenAnnounced, QStringList(QStringLiteral("creatingMessage(completed+#)")));
    EXPECT_EQ(f.listed(), QString());
    EXPECT_TRUE(f.captureNames().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(note.path));  // the composer's own file is its own business
}

TEST(AttachmentUploadManagerTest, AVoiceNoteCancelledWhileItsMessageIsCreatedIsNotAnnounced) {
    Fixture f;
    f.start();
    f.messageGate.close();
    f.launch(f.manager->stageVoiceNote(QStringLiteral("c1"), f.recording()));
    // The upload is over and the message asked for, so the cancel comes at the last moment it can
    // still matter.
    ASSERT_EQ(f.messages.size(), 1);
    f.launch(f.manager->cancel(f.manager->batches().front().id));
    release(f);
    EXPECT_TRUE(f.announced.isEmpty());
    // The cancel removes the batch, and the capture file goes with it even though the upload had
    // succeeded.
    EXPECT_EQ(f.stored(), QString());
    EXPECT_TRUE(f.captureNames().isEmpty());
}

TEST(AttachmentUploadManagerTest, ARestoredVoiceNoteUnderTheOlderNameIsMovedAndUploaded) {
    Fixture f;
    // Used both as the batch id and in the file name, since a capture file is found through the id
    // of its batch.
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    AttachmentUploadItem item;
    item.id = QStringLiteral("i1");
    item.file = f.recording(300);
    const QString older = QDir(f.captures().folder()).filePath(id + QStringLiteral(".m4a"));
    // The recording becomes a capture file under the id and the extension alone, without going
    // through staging.
    ASSERT_TRUE(QFile::rename(item.file.path, older));
    item.file.path = older;
    f.queue->stored.batches = {storedBatch(id, BatchStatus::uploading, {item})};
    f.start();
    ASSERT_EQ(f.uploads->paths.size(), 1);
    // The path in the stored item is the older one, but the upload gets the current name.
    EXPECT_EQ(f.uploads->paths.front(), f.captures().ownedCaptureFile(id));
    EXPECT_EQ(f.messages.size(), 1);
    // Neither name is left once the message is sent.
    EXPECT_TRUE(f.captureNames().isEmpty());
}

TEST(AttachmentUploadManagerTest, ACapturedFileThatIsGoneFailsItsBatchWithItsOwnText) {
    const struct Case {
        const char* name;
        bool sticker;
        bool voice;
        QString text;
    } cases[] = {
        {"camera photo", false, false, "Foto indisponível. Tire outra foto."},
        {"sticker", true, false, "Figurinha indisponível. Escolha a figurinha novamente."},
        {"voice note", false, true, "Gravação indisponível."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        AttachmentUploadItem item;
        item.id = QStringLiteral("i1");
        // No capture file is made for the batch. The voice case does have a recording on disk, but
        // outside the capture folder, and that does not count.
        item.file = c.voice ? f.recording() : f.picked("Foto.jpg", 204);
        AttachmentUploadBatch batch = storedBatch(id, BatchStatus::pending, {item});
        // Neither flag set in the case means a camera photo; the voice case is told by the file's
        // own voiceNote field.
        batch.cameraPhoto = !c.sticker && !c.voice;
        batch.sticker = c.sticker;
        f.queue->stored.batches = {batch};
        f.start();
        // The missing file is noticed before the upload service is called.
        EXPECT_TRUE(f.uploads->paths.isEmpty());
        EXPECT_EQ(f.stored(), "failed(failed):" + c.text);
    }
}

TEST(AttachmentUploadManagerTest, ACameraPhotoKeepsItsFileWhileFailedAndLosesItWhenCancelled) {
    Fixture f;
    // Fails during the transfer, so the batch stays in the queue as failed and still needs its
    // file.
    f.start();
    f.uploads->failName = QStringLiteral("Foto.jpg");
    f.uploads->failStep = Step::put;
    f.uploads->failure = [] { throw AttachmentUploadException(QStringLiteral("Falha no envio do ficheiro.")); };
    const Outcome<void> staged =
        f.launch(f.manager->stageCameraPhoto(QStringLiteral("  olá  "), QStringLiteral("c1"), ChatCameraPhoto(jpegBytes())));
    ASSERT_TRUE(*staged.done);
    ASSERT_TRUE(staged.failure->isEmpty()) << staged.failure->toStdString();
    ASSERT_EQ(f.manager->batches().size(), 1);
    // A copy, because the cancel below takes the batch out of the manager's list.
    const AttachmentUploadBatch batch = f.manager->batches().front();
    EXPECT_TRUE(batch.cameraPhoto);
    EXPECT_EQ(batch.content, QStringLiteral("olá"));
    EXPECT_EQ(batch.items.front().file.name, QStringLiteral("Foto.jpg"));
    // Pumping did not move the fake clock, so the batch carries its start time.
    EXPECT_EQ(batch.createdAt, formatting::Instant::fromDateTime(FakeClock::defaultStart()));
    EXPECT_EQ(f.stored(), "failed(failed#):Falha no envio do ficheiro.");
    // The copy is kept under the batch's id for as long as a retry could need it.
    EXPECT_EQ(f.captureNames(), QStringList{AttachmentCaptureFiles::captureName(batch.id)});

    // With the batch gone no retry is possible, so the file goes too.
    f.launch(f.manager->cancel(batch.id));
    EXPECT_TRUE(f.captureNames().isEmpty());
    EXPECT_EQ(f.stored(), QString());
}

TEST(AttachmentUploadManagerTest, AStickerCarriesItsIdAsTheChecksumTheUploadMustMatch) {
    const struct Case {
        const char* name;
        bool sameBytes;
        QString stored;
    } cases[] = {
        {"the file holds the sticker", true, ""},
        {"the file changed", false, "failed(failed#):O ficheiro foi alterado. Volte a selecioná-lo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.start();
        // The id here is the hash of a word, not of the picture's bytes. That is enough, as the
        // fake service never hashes the contents and answers from its table.
        const PhotoSticker sticker{pngBytes(), attachment_cache::sha256Hex(QStringLiteral("sticker"))};
        const QString name = stickerAttachmentFileName(sticker.id);
        // With the id as the expected checksum, "sha256:" plus the id matches and anything else
        // counts as a changed file.
        f.uploads->checksums.insert(name, c.sameBytes ? QStringLiteral("sha256:") + sticker.id
                                                      : FakeUploads::checksumOf(QStringLiteral("other")));
        const Outcome<void> staged =
            f.launch(f.manager->stageSticker(QStringLiteral("c1"), [] { return true; }, sticker));
        ASSERT_TRUE(staged.failure->isEmpty()) << staged.failure->toStdString();
        // A mismatch ends like a changed picked file, with the same text, although this is the
        // first upload of the sticker.
        EXPECT_EQ(f.stored(), c.stored);
        if (c.sameBytes) {
            ASSERT_EQ(f.messages.size(), 1);
            // A sticker gets a fixed text as its message content.
            EXPECT_EQ(f.messages.front().content, QStringLiteral("Figurinha"));
            EXPECT_TRUE(f.captureNames().isEmpty());
        }
    }
}

// Tries the three kinds of staging one after another on the same manager. Each must fail with its
// own text and leave nothing behind, so the next one starts from an empty list.
TEST(AttachmentUploadManagerTest, AFailedStagingLeavesNoBatchAndNoFile) {
    const struct Case {
        const char* name;
        bool signedIn = true;
        bool withQueue = true;
        bool scoped = true;
        bool refuseWrite = false;
        bool currentChat = true;
        // What each kind of staging is expected to fail with; the same cause can give different
        // texts.
        QString voiceText, photoText, stickerText;
    } cases[] = {
        {"signed out", false, true, true, false, true, "Nota de voz indisponível para envio.",
         "A foto não está disponível para envio.", "Envio cancelado."},
        {"no queue", true, false, true, false, true, "Nota de voz indisponível para envio.",
         "A foto não está disponível para envio.", "Envio cancelado."},
        {"no capture folder", true, true, false, false, true, "A voice note requires a scoped upload directory.",
         "A voice note requires a scoped upload directory.", "A voice note requires a scoped upload directory."},
        {"the queue refuses the batch", true, true, true, true, true, "Failed to save the attachment queue.",
         "Failed to save the attachment queue.", "Failed to save the attachment queue."},
        {"the sticker's chat is gone", true, true, true, false, false, "", "", "Envio cancelado."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The manager starts signed in, and the sign-out follows, so the staging call itself has
        // to notice it.
        f.start(c.withQueue, c.scoped);
        f.signedIn = c.signedIn;
        if (c.refuseWrite) f.queue->refuse = [](const auto&) { return true; };
        // Copied into a local so that the chat check below can hold the value itself.
        const bool current = c.currentChat;
        // An empty text: that staging is not tried.
        if (!c.voiceText.isEmpty()) {
            const Outcome<void> voice = f.launch(f.manager->stageVoiceNote(QStringLiteral("c1"), f.recording()));
            EXPECT_EQ(*voice.failure, c.voiceText);
        }
        if (!c.photoText.isEmpty()) {
            const Outcome<void> photo =
                f.launch(f.manager->stageCameraPhoto(QString(), QStringLiteral("c1"), ChatCameraPhoto(pngBytes())));
            EXPECT_EQ(*photo.failure, c.photoText);
        }
        // Tried in every case. The second argument is asked whether the sticker's chat is still
        // the current one; when it answers no, the staging is cancelled.
        const Outcome<void> sticker = f.launch(f.manager->stageSticker(
            QStringLiteral("c1"), [current] { return current; },
            PhotoSticker{pngBytes(), attachment_cache::sha256Hex(QStringLiteral("s"))}));
        EXPECT_EQ(*sticker.failure, c.stickerText);
        EXPECT_TRUE(f.manager->batches().isEmpty());
        EXPECT_EQ(f.stored(), QString());
        EXPECT_TRUE(f.uploads->paths.isEmpty());
        // Without a capture key the manager has no folder that captureNames() could look into.
        if (c.scoped) {
            EXPECT_TRUE(f.captureNames().isEmpty());
        }
    }
}

TEST(AttachmentUploadManagerTest, StagedVoiceFileAnswersOnlyForTheBatchStillQueued) {
    Fixture f;
    f.start();
    f.uploads->holdName = QStringLiteral("Mensagem de voz.m4a");
    // Held in the middle of the upload, so the batch stays queued and its capture file stays on
    // disk while it is asked about.
    f.uploads->holdStep = Step::create;
    f.uploads->gate.close();
    f.launch(f.manager->stageVoiceNote(QStringLiteral("c1"), f.recording()));
    ASSERT_EQ(f.manager->batches().size(), 1);
    const AttachmentUploadBatch batch = f.manager->batches().front();
    const QString owned = f.captures().ownedCaptureFile(batch.id);
    EXPECT_EQ(f.manager->stagedVoiceFile(batch), owned);

    // Each of the three copies differs from the queued batch in one id: that of the client, of the
    // item or of the batch. The answer must depend on every one of them.
    AttachmentUploadBatch otherClient = batch;
    otherClient.clientId = QStringLiteral("x");
    AttachmentUploadBatch otherItem = batch;
    otherItem.items.front().id = QStringLiteral("x");
    AttachmentUploadBatch notQueued = batch;
    notQueued.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    for (const AttachmentUploadBatch& other : {otherClient, otherItem, notQueued}) {
        EXPECT_EQ(f.manager->stagedVoiceFile(other), std::nullopt);
    }
    // A file of another size is not the recording.
    {
        // In a block of its own, so that the file is closed and the extra byte written out before
        // the size is compared: 501 bytes instead of 500.
        QFile file(owned);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
    }
    EXPECT_EQ(f.manager->stagedVoiceFile(batch), std::nullopt);
    // The upload waits at the gate and sees the cancel after release(), so the file is checked for
    // removal after that.
    f.launch(f.manager->cancel(batch.id));
    release(f);
    EXPECT_EQ(f.manager->stagedVoiceFile(batch), std::nullopt);
    EXPECT_TRUE(f.captureNames().isEmpty());
}

TEST(AttachmentUploadManagerTest, StartupPruningSparesRestoredAndRecentCaptureFiles) {
    Fixture f;
    const QString restoredId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString goneId = QStringLiteral("1f8fad5b-d9cb-469f-a165-70867728950e");
    const QString recentId = QStringLiteral("2f8fad5b-d9cb-469f-a165-70867728950e");
    const QDir folder(f.captures().folder());
    // Makes a file that was last changed the given number of hours before the fake clock's start.
    const auto put = [&](const QString& name, int hours) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Written out before the time is set; a later write on closing would change the time
        // again.
        file.flush();
        ASSERT_TRUE(file.setFileTime(FakeClock::defaultStart().addSecs(-hours * 3600), QFileDevice::FileModificationTime));
    };
    // Far older than the others but still needed by a stored batch, so it stays.
    put(AttachmentCaptureFiles::captureName(restoredId), 100);
    // No batch has this id, and at 25 hours both the current and the older form of the name are
    // removed.
    put(AttachmentCaptureFiles::captureName(goneId), 25);
    put(goneId + QStringLiteral(".m4a"), 25);
    // Has no batch either, but 20 hours is recent enough to be spared; the limit lies between the
    // two ages.
    put(AttachmentCaptureFiles::captureName(recentId), 20);
    // Old, but not named like a capture file, so the pruning leaves it alone.
    put(QStringLiteral("notes.txt"), 100);
    AttachmentUploadBatch failed = storedBatch(restoredId, BatchStatus::failed, {storedItem("Foto.jpg", ItemStatus::failed)});
    // Marks the batch as one with a capture file. Being failed, it also starts no run that could
    // remove the file.
    failed.cameraPhoto = true;
    f.queue->stored.batches = {failed};
    f.start();
    QStringList expected{AttachmentCaptureFiles::captureName(restoredId), AttachmentCaptureFiles::captureName(recentId),
                         QStringLiteral("notes.txt")};
    // captureNames() gives the names sorted, so the expected ones are sorted as well.
    expected.sort();
    EXPECT_EQ(f.captureNames(), expected);
}

}  // namespace
}  // namespace trivalo::conversations
