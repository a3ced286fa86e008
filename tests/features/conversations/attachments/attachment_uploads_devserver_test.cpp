/*
 * Drives Ana's attachment upload manager against a running dev server and checks the outcome from
 * Rui's side, by listing the conversation and downloading the files as him. The tests compare
 * three views of a batch: the manager's list, the queue stored in the preferences file and the
 * messages on the server. The restart test runs this same executable again, filtered to the child
 * test at the end, and hands it the server's addresses and the folders in an environment variable.
 * Both processes use one preferences file, which is how a batch queued by the child reaches the
 * parent's manager.
 */
#include "attachment_devserver_support.h"
#include "core/platform/file_locations.h"
#include "core/platform/json_file_preferences.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"
#include "features/conversations/data/attachments/attachment_upload_queue.h"
#include "support/api_mode_overrides.h"
#include "support/task_waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;
using namespace trivalo::conversations::testing;

// What the restart test hands its child: where the server and the folders are, and what to send.
const char* const childVariable = "TRIVALO_ATTACHMENT_UPLOAD_CHILD";
// The line the child prints once bytes of its file are on the way.
const QByteArray uploadingLine = "uploading-bytes";

// Opening for writing truncates, so a name used twice in one folder keeps only the last bytes. The
// size is taken from the byte array, not from the disk. A failed open is recorded but does not
// stop the caller.
PickedAttachmentFile writtenFile(const QString& folder, const QString& name, const QString& mimeType,
                                 AttachmentKind kind, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    PickedAttachmentFile picked;
    picked.path = path;
    picked.name = name;
    picked.mimeType = mimeType;
    picked.kind = kind;
    picked.size = bytes.size();
    return picked;
}

// Ana sends Rui files through her session's upload manager, with her queue in a preferences file
// and the application support folder (the capture files) under a temporary folder; what Rui gets
// is read from the server.
class AttachmentUploadsDevServerTest : public AttachmentsDevServerTest {
protected:
    // The test's reference to the manager goes first, so the base class does not take its own
    // parts down while the test still holds a manager from the session's container.
    void TearDown() override {
        manager.reset();
        AttachmentsDevServerTest::TearDown();
    }

    QString filesFolder() const { return root.path(); }

    // A fatal assertion in a helper returns only from that helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The server and the accounts exist before the call,
    // which lets the restart test put it off until its child has ended.
    void signInAndOpenManager() {
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        manager = scope->container()->read(attachmentUploadManagerProvider);
        ASSERT_NE(manager, nullptr);
        waitForTask(manager->whenReady());
    }

    // The queue as stored for Ana, read from the file anew (null when none is stored): the one key
    // of the queue's prefix that names her.
    Json storedQueue() const {
        // Each call builds a store object of its own, so values the manager's store holds in
        // memory cannot stand in for what was written.
        const platform::JsonFilePreferences stored(preferencesFile());
        // Percent-encoding turns a colon into %3A, so an id like a:b is looked for as a%3Ab. The
        // colon put in front of the owner below can then only match a separator in the key.
        const QString owner = QString::fromLatin1(QUrl::toPercentEncoding(ana.id));
        for (const QString& key : stored.keys()) {
            if (key.startsWith(SharedPreferencesAttachmentUploadQueue::keyPrefix) && key.endsWith(u':' + owner)) {
                const std::optional<QString> text = stored.getString(key);
                // Exceptions are off for this parse, so damaged text gives a discarded value. That
                // value is not null, which keeps it apart from the case where nothing is stored.
                return text ? Json::parse(text->toStdString(), nullptr, false) : Json();
            }
        }
        return nullptr;
    }

    // Ana's messages with attachments as Rui reads them, oldest first.
    std::vector<Json> received() {
        // The list is asked for with Rui's token, so a message counts only if he can read it.
        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), nullptr, rui.accessToken);
        std::vector<Json> out;
        for (const Json& m : listed.body["items"]) {
            if (m["senderId"] == ana.id.toStdString() && m.contains("attachments") && !m["attachments"].empty()) {
                out.push_back(m);
            }
        }
        // The stamps are compared as text, which follows time as long as they share one
        // fixed-width format. The stable sort keeps the server's order for equal stamps.
        std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
            return a["createdAt"].get<std::string>() < b["createdAt"].get<std::string>();
        });
        return out;
    }

    // Fetches by attachment id with Rui's access, so equal bytes show both that the file arrived
    // whole and that the receiver may read it.
    QByteArray downloadedByRui(const Json& attachment) {
        return downloadAs(server, rui, QString::fromStdString(attachment["id"].get<std::string>()));
    }

    // Empty until signInAndOpenManager has run.
    std::shared_ptr<AttachmentUploadManager> manager;
};

// Two picked files and a caption become one message for Rui carrying both files, in the order
// picked, with their bytes; the batch leaves the list and the stored queue.
TEST_F(AttachmentUploadsDevServerTest, TwoFilesWithACaptionArriveAsOneMessage) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpenManager());
    const QByteArray photo = pngBytes(Qt::blue);
    // 17 bytes repeated 200 times make 3400 bytes of text, clearly different from the photo, so
    // files swapped on the way would fail the comparisons below.
    const QByteArray notes = QByteArray("lista de compras\n").repeated(200);
    // The task ends with the sent message, so the server can be read right after the wait. The
    // blanks around the caption are deliberate: Rui must see it trimmed.
    const auto sent = waitForTask(manager->enqueue(
        conversation.id, QStringLiteral("  as duas  "),
        {writtenFile(filesFolder(), QStringLiteral("praia.png"), QStringLiteral("image/png"), AttachmentKind::image,
                     photo),
         writtenFile(filesFolder(), QStringLiteral("notas.txt"), QStringLiteral("text/plain"),
                     AttachmentKind::document, notes)}));
    ASSERT_TRUE(sent.has_value()) << server.stderrTail().toStdString();

    const std::vector<Json> messages = received();
    ASSERT_EQ(messages.size(), 1u);
    const Json& message = messages[0];
    EXPECT_EQ(QString::fromStdString(message["id"].get<std::string>()), sent->id());
    EXPECT_EQ(message["content"], "as duas");
    ASSERT_EQ(message["attachments"].size(), 2u);
    EXPECT_EQ(message["attachments"][0]["fileName"], "praia.png");
    EXPECT_EQ(message["attachments"][0]["kind"], "image");
    EXPECT_EQ(message["attachments"][1]["fileName"], "notas.txt");
    EXPECT_EQ(message["attachments"][1]["mimeType"], "text/plain");
    EXPECT_EQ(downloadedByRui(message["attachments"][0]), photo);
    EXPECT_EQ(downloadedByRui(message["attachments"][1]), notes);
    EXPECT_TRUE(manager->batches().isEmpty());
    const Json stored = storedQueue();
    // Both endings pass: the stored queue may be gone altogether or remain with an empty batch
    // list.
    EXPECT_TRUE(stored.is_null() || stored.value("batches", Json::array()).empty()) << stored.dump();
}

// A failure the backend was told to answer at each step stops the batch as failed with its text,
// kept in the stored queue; retry sends it, and the server keeps one message under the batch's
// client id.
TEST_F(AttachmentUploadsDevServerTest, AFailedStepShowsItsTextAndRetryLeavesOneMessage) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpenManager());
    struct Case {
        const char* phase;
        QString text;
    };
    // The first and last steps share one text while put has its own, so the put case shows that
    // the text depends on the step that failed.
    const std::vector<Case> cases = {
        {"create", QStringLiteral("Não foi possível enviar os anexos.")},
        {"put", QStringLiteral("Falha no envio do ficheiro.")},
        {"complete", QStringLiteral("Não foi possível enviar os anexos.")},
    };
    // All rounds use one conversation, so i is also the number of messages that earlier rounds
    // left. In the put round i is 1: one message is expected after the failure and two after the
    // retry.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.phase);
        // Queued before the upload starts, for Ana and this one phase. With times set to 1 the
        // first attempt uses the failure up; a lasting one would make the retry fail too.
        const auto queued = server.control("POST", QStringLiteral("/__dev/attachments/failures"),
                                           Json{{"userId", ana.id.toStdString()},
                                                {"phase", c.phase},
                                                {"status", 503},
                                                {"times", 1}});
        ASSERT_EQ(queued.status, 200) << queued.body.dump();
        const QString name = QStringLiteral("falha-%1.txt").arg(QString::fromLatin1(c.phase));
        const auto sent = waitForTask(manager->enqueue(
            conversation.id, QStringLiteral("tentativa"),
            {writtenFile(filesFolder(), name, QStringLiteral("text/plain"), AttachmentKind::document,
                         QByteArray("conteúdo ") + c.phase)}));
        // A failed batch ends the task with an empty optional and not with an exception, so the
        // wait returns normally and the batch can be inspected.
        EXPECT_FALSE(sent.has_value());
        ASSERT_EQ(manager->batches().size(), 1);
        // Taken as a copy because a successful retry empties the manager's list, while the batch's
        // id and client id are still needed afterwards.
        const AttachmentUploadBatch failed = manager->batches()[0];
        EXPECT_EQ(failed.status, AttachmentBatchStatus::failed);
        EXPECT_EQ(failed.error, c.text);
        EXPECT_EQ(failed.items[0].status, AttachmentUploadItemStatus::failed);
        EXPECT_EQ(failed.items[0].error, c.text);
        const Json stored = storedQueue();
        ASSERT_TRUE(stored.contains("batches") && stored["batches"].size() == 1) << stored.dump();
        EXPECT_EQ(stored["batches"][0]["clientId"], failed.clientId.toStdString());
        EXPECT_EQ(stored["batches"][0]["status"], "failed");
        EXPECT_EQ(stored["batches"][0]["error"], c.text.toStdString());
        // Rui must see nothing new yet, even when the failure came at the last step.
        EXPECT_EQ(received().size(), i);

        const auto retried = waitForTask(manager->retry(failed.id));
        ASSERT_TRUE(retried.has_value()) << server.stderrTail().toStdString();
        EXPECT_EQ(retried->clientId(), failed.clientId);
        EXPECT_TRUE(manager->batches().isEmpty());
        const std::vector<Json> messages = received();
        ASSERT_EQ(messages.size(), i + 1);
        // The total alone would also be right if the retry had sent its message under a fresh
        // client id, so the id is counted separately.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&](const Json& m) { return m["clientId"] == failed.clientId.toStdString(); }),
                  1);
        // The list runs oldest first, so the last entry is this round's message; its file name
        // carries the phase, as in falha-put.txt.
        EXPECT_EQ(messages.back()["attachments"][0]["fileName"], name.toStdString());
    }
}

// A batch whose process ended while its file was being sent resumes in the next manager of the same
// user over the same store, and the server keeps exactly one message with the whole file.
TEST_F(AttachmentUploadsDevServerTest, ABatchCutByEndingTheProcessResumesAfterARestart) {
    // Slow enough that the child is still sending when it is ended.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/attachments"),
                             Json{{"method", "PUT"}, {"bytesPerSecond", 64 * 1024}})
                  .status,
              200);
    // 1 MiB at the 64 KiB per second set above takes about 16 seconds, which leaves time to see
    // the first progress and end the child in mid-file.
    QByteArray bytes(1024 * 1024, Qt::Uninitialized);
    // Adding i / 7 keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
    // 36. A resumed upload that lost or shifted a block would therefore not compare equal.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31 + i / 7) & 0xff);
    const PickedAttachmentFile file = writtenFile(filesFolder(), QStringLiteral("grande.bin"),
                                                  QStringLiteral("application/octet-stream"),
                                                  AttachmentKind::document, bytes);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Gives the child Ana's token and the parent's own home folder and preferences file, so that
    // it writes to the queue this test reads later. The file entry is JSON text inside the outer
    // JSON, which the child parses in a second step; the kind is not passed, as the child sets it
    // itself.
    const QJsonObject handed{{"baseUrl", server.baseUrl().toString()},
                             {"socketUrl", server.socketUrl().toString()},
                             {"token", ana.accessToken},
                             {"userId", ana.id},
                             {"conversationId", conversation.id},
                             {"home", home()},
                             {"preferences", preferencesFile()},
                             {"file", QString::fromUtf8(QJsonDocument(QJsonObject{
                                                                          {"path", file.path},
                                                                          {"name", file.name},
                                                                          {"mimeType", file.mimeType},
                                                                          {"size", qint64(file.size)}})
                                                            .toJson(QJsonDocument::Compact))}};
    environment.insert(QString::fromLatin1(childVariable),
                       QString::fromUtf8(QJsonDocument(handed).toJson(QJsonDocument::Compact)));
    child.setProcessEnvironment(environment);
    // The loop below searches standard output alone; standard error is kept apart for the failure
    // message.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The filter is essential: without it the child would run the whole suite, this test included,
    // and start children of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AttachmentUploadRestartChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray childOutput;
    // Output is collected over the polls because the line may arrive in pieces. The wait also ends
    // when the child stops by itself, so an early failure does not cost the full 60 seconds; the
    // assertion further down tells the two endings apart.
    const bool sending = waitUntil([&] {
        childOutput += child.readAllStandardOutput();
        return childOutput.contains(uploadingLine) || child.state() == QProcess::NotRunning;
    }, std::chrono::seconds(60));
    // Killing gives the child's manager no chance to save or tidy up, which is the cut being
    // tested. The wait for its end comes before the parent reads or opens the queue, so the child
    // is no longer writing to it.
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(sending && childOutput.contains(uploadingLine))
        << childOutput.toStdString() << child.readAllStandardError().toStdString()
        << server.stderrTail().toStdString();

    // This body names no rate, unlike the one at the start, so the resumed upload is not asked to
    // take another 16 seconds.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/attachments"), Json{{"method", "PUT"}}).status, 200);
    EXPECT_TRUE(received().empty());
    // Cut while sending: the batch is stored as uploading, its file hashed.
    const Json stored = storedQueue();
    ASSERT_TRUE(stored.contains("batches") && stored["batches"].size() == 1) << stored.dump();
    // Copied before the parent's manager opens, since a finished batch leaves the store. Its
    // client id is what ties the final message to the batch the child began.
    const Json cut = stored["batches"][0];
    EXPECT_EQ(cut["status"], "uploading");
    EXPECT_TRUE(cut["items"][0].contains("checksum")) << cut.dump();

    // Opening the manager is the only trigger: this process neither enqueues nor retries anything,
    // so the message must come from the stored batch.
    ASSERT_NO_FATAL_FAILURE(signInAndOpenManager());
    ASSERT_TRUE(waitUntil([&] { return manager->batches().isEmpty() && received().size() == 1; }))
        << server.stderrTail().toStdString();
    // Gives pending work another chance to run, so that a second message could still show up
    // before the count is checked.
    trivalo::testing::pumpTurns();
    const std::vector<Json> messages = received();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["content"], "cortado");
    EXPECT_EQ(messages[0]["clientId"], cut["clientId"]);
    ASSERT_EQ(messages[0]["attachments"].size(), 1u);
    EXPECT_EQ(downloadedByRui(messages[0]["attachments"][0]), bytes);
}

// A photo from the chat camera is copied into the capture folder, uploaded from there, and the copy
// is gone once the message exists.
TEST_F(AttachmentUploadsDevServerTest, ACameraPhotoUploadsFromItsStagedFileWhichGoesAfterwards) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpenManager());
    const QByteArray photo = pngBytes(Qt::darkGreen);
    QList<AttachmentUploadBatch> staged;
    bool stagedFileThere = false;
    // Connected before staging starts, because the batch may already have been sent and removed by
    // the time a test could look. The handler keeps the first list that is not empty and measures
    // the file at that moment, while the copy should still exist.
    QObject::connect(manager.get(), &AttachmentUploadManager::batchesChanged, manager.get(), [&] {
        if (staged.isEmpty() && !manager->batches().isEmpty()) {
            staged = manager->batches();
            stagedFileThere = QFileInfo(staged[0].items[0].file.path).size() == photo.size();
        }
    });
    waitForTask(manager->stageCameraPhoto(QStringLiteral(" na praia "), conversation.id, ChatCameraPhoto(photo)));
    ASSERT_EQ(staged.size(), 1);
    EXPECT_TRUE(staged[0].cameraPhoto);
    const QString capture = staged[0].items[0].file.path;
    const QString captureFolder =
        QDir(home()).filePath(QStringLiteral("application-support/voice-outbox-v1"));
    // The canonical path resolves symbolic links in the temporary folder's path. The added slash
    // stops a sibling folder whose name merely begins the same way from matching.
    EXPECT_TRUE(capture.startsWith(QDir(captureFolder).canonicalPath() + u'/')) << capture.toStdString();
    EXPECT_TRUE(stagedFileThere);

    ASSERT_TRUE(waitUntil([&] { return manager->batches().isEmpty() && received().size() == 1; }))
        << server.stderrTail().toStdString();
    const Json message = received()[0];
    EXPECT_EQ(message["content"], "na praia");
    ASSERT_EQ(message["attachments"].size(), 1u);
    // The photo was handed over as bare bytes, so its name and type were supplied along the way.
    EXPECT_EQ(message["attachments"][0]["fileName"], "Foto.png");
    EXPECT_EQ(message["attachments"][0]["mimeType"], "image/png");
    EXPECT_EQ(downloadedByRui(message["attachments"][0]), photo);
    EXPECT_FALSE(QFileInfo::exists(capture));
}

// Not a test of its own: the child process of the restart test. It signs Ana in over the server and
// folders it is handed, starts a batch and reports once the file's bytes are on the way, then waits
// to be ended.
TEST(AttachmentUploadRestartChild, StartsABatchAndWaitsToBeEnded) {
    const QByteArray handed = qgetenv(childVariable);
    // An ordinary run of the suite selects this test as well, and without the variable it has no
    // server or folders to work with.
    if (handed.isEmpty()) GTEST_SKIP() << "runs only as the child of the restart test";
    const QJsonObject given = QJsonDocument::fromJson(handed).object();
    const QJsonObject fileFields = QJsonDocument::fromJson(given["file"].toString().toUtf8()).object();
    PickedAttachmentFile file;
    file.path = fileFields["path"].toString();
    file.name = fileFields["name"].toString();
    file.mimeType = fileFields["mimeType"].toString();
    file.kind = AttachmentKind::document;
    file.size = fileFields["size"].toInteger();

    const QString userId = given["userId"].toString();
    // Starts signed out because the session's generation is not known until the session has been
    // created. The override below reads this variable by reference, so a later assignment can sign
    // Ana in.
    auth::AuthState authState = auth::AuthState::signedOut();
    std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(
        QUrl(given["baseUrl"].toString()), QUrl(given["socketUrl"].toString()), given["token"].toString());
    overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return authState; }));
    overrides.push_back(state::overrideWithValue(
        platform::fileLocationsProvider, std::make_shared<platform::FileLocations>(given["home"].toString())));
    const std::shared_ptr<platform::Preferences> preferences =
        std::make_shared<platform::JsonFilePreferences>(given["preferences"].toString());
    overrides.push_back(state::overrideWithValue(platform::preferencesProvider, preferences));
    state::ProviderContainer container(std::move(overrides));
    const auto scope = container.read(auth::sessionScopeProvider);
    const auth::StoredAuthenticatedSession session =
        waitForTask(container.read(auth::sessionStoreProvider)->createAuthenticatedSession(userId));
    authState = auth::AuthState::signedIn(userId, session.generation);
    // The provider may already have handed out the signed-out state; invalidating it makes it read
    // the changed variable. The scope then follows the same user and generation as the state.
    container.invalidate(auth::sessionAuthStateProvider);
    scope->follow(auth::AuthenticatedSessionIdentity{userId, session.generation});
    ASSERT_NE(scope->container(), nullptr);

    const auto manager = scope->container()->read(attachmentUploadManagerProvider);
    QObject::connect(manager.get(), &AttachmentUploadManager::batchesChanged, manager.get(), [&] {
        for (const AttachmentUploadBatch& batch : manager->batches()) {
            for (const AttachmentUploadItem& item : batch.items) {
                // Progress above zero is asked for besides the status, since a batch marked as
                // uploading may not have sent anything yet.
                if (item.status == AttachmentUploadItemStatus::uploading && item.progress > 0.0) {
                    std::printf("%s\n", uploadingLine.constData());
                    // Standard output is a pipe here and normally buffered in blocks, so without
                    // the flush the parent might not see the line in time.
                    std::fflush(stdout);
                }
            }
        }
    });
    // Not waited for, as it would end only once the upload had; the wait below keeps the process
    // alive while the upload runs.
    async::toFuture(manager->enqueue(given["conversationId"].toString(), QStringLiteral("cortado"), {file}));
    // Ended by the parent long before this.
    waitUntil([] { return false; }, std::chrono::seconds(90));
    // Reached only after 90 seconds, well beyond the 60 the parent waits before it kills the child
    // in any case.
    ADD_FAILURE() << "the child was not ended";
}

}  // namespace
}  // namespace trivalo::conversations
