/*
 * Plays voice notes from end to end: a generated audio file is uploaded to the development backend
 * and played through a real transport into a private sound server, where a listener counts the
 * samples heard. One test has the recipient download the note, pause, resume and speed it up. The
 * other starts from the sender's staged file and changes to the server's attachment during
 * playback. Real time passes here, so the tests poll for conditions up to a limit and compare
 * durations with a tolerance. Both are skipped when no sound server could be started.
 */
#include "features/conversations/presentation/chat/voice/local_voice_note_transport.h"
#include "features/conversations/presentation/chat/voice/transport_inline_voice_note_controller.h"

#include "core/async/real_clock.h"
#include "features/conversations/application/attachments/attachment_upload_manager.h"
#include "features/conversations/data/messages_remote_data_source.h"
#include "features/conversations/presentation/chat/voice/chat_voice_sources.h"
#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"
#include "features/conversations/data/attachment_upload_service.h"
#include "features/conversations/data/conversations_rest_fixture.h"
#include "support/private_sound_server.h"
#include "support/sound_output_listener.h"
#include "support/task_waiting.h"
#include "support/voice_note_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace trivalo::conversations::testing {
namespace {

using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

const QString chatId = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");

// Ana records and sends a voice note through the development backend; Rui's chat player downloads
// it into his attachment cache and plays it on a private sound server.
class VoicePlaybackDevServerTest : public RestSourcesTest {
protected:
    // Qt Multimedia connects to the sound server once per process: it starts first.
    static void SetUpTestSuite() {
        // Held as a raw pointer from here until TearDownTestSuite deletes it. Null means that no
        // server started, which the tests check before anything else.
        sound = trivalo::testing::PrivateSoundServer::startedOrNone().release();
        RestSourcesTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        RestSourcesTest::TearDownTestSuite();
        delete sound;
        sound = nullptr;
    }

    void SetUp() override {
        RestSourcesTest::SetUp();
        // Both users are members of this direct chat, so Ana can post to it.
        seed(Json{{"collections",
                   {{"chat_conversations",
                     Json::array({{{"id", utf8(chatId)}, {"type", "direct"}, {"memberIds", {utf8(anaId), utf8(ruiId)}}}})}}}});
    }

    // Writes a real audio file first, because the size is then read from disk. The length is
    // passed in milliseconds: 3.0 seconds becomes 3000. The path is fixed, so a second call in the
    // same test replaces the first take.
    PickedAttachmentFile recorded(double seconds) {
        const QString path = dir.filePath(QStringLiteral("take.m4a"));
        EXPECT_TRUE(trivalo::testing::writeVoiceNoteFile(path.toStdString(), seconds));
        return PickedAttachmentFile{path, QStringLiteral("Mensagem de voz.m4a"), QStringLiteral("audio/mp4"),
                                    AttachmentKind::audio, QFileInfo(path).size(), true, std::int64_t(seconds * 1000)};
    }

    // The token decides whose upload it is; both the client and the token store get the same one.
    std::shared_ptr<HttpAttachmentUploadService> uploadsOf(const QString& token) {
        config::AppEnvironment environment;
        environment.apiBaseUrl = server->baseUrl();
        return std::make_shared<HttpAttachmentUploadService>(
            clientFor(token), std::make_shared<network::NetworkHttpClient>(manager), environment,
            std::make_shared<auth::InMemoryTokenStore>(token, std::nullopt), life.guard(), async::systemClock());
    }

    // Ana's note of `seconds`, uploaded and sent: the attachment as the message carries it.
    Attachment sendNote(double seconds) {
        // The upload gives an id, and the message then refers to it. What is returned is read from
        // the posted message and not from the upload, so the test plays what the chat carries.
        const Attachment uploaded = waitForTask(uploadsOf(QStringLiteral("token-ana"))->upload(recorded(seconds), {}));
        Json message{{"conversationId", utf8(chatId)}, {"clientId", "voice-1"}, {"content", ""},
                     {"attachments", Json::array({utf8(uploaded.id)})}};
        const auto posted = waitForTask(client->post(QStringLiteral("/api/v1/messages"), network::PostOptions{true, message}));
        const QList<Attachment> attached = readMessageAttachments(posted.data["attachments"]);
        EXPECT_EQ(attached.size(), 1);
        // Gives a default attachment when the list is empty instead of reading past its end.
        return attached.value(0);
    }

    // Rui's player over his own attachment cache; every transport it makes is counted.
    void openRuisChat() {
        // The empty function means that this player has no staged files to turn to, so the note
        // has to come from the cache.
        openChat(QStringLiteral("rui"), QStringLiteral("token-rui"), {});
    }

    void openChat(const QString& user, const QString& token, std::function<std::optional<QString>(const PlayableVoiceNote&)> staged) {
        // The folder carries the user's name, so one user's cache never serves another's player.
        cache = std::make_unique<HttpAttachmentDownloadService>(HttpAttachmentDownloadService::Inputs{
            std::make_shared<network::NetworkHttpClient>(manager), server->baseUrl(),
            std::make_shared<auth::InMemoryTokenStore>(token, std::nullopt), nullptr, nullptr,
            std::nullopt, dir.filePath(user + QStringLiteral("/attachment-cache-v1")), &async::systemClock()});
        InlineVoiceNoteHooks hooks;
        hooks.stagedFile = std::move(staged);
        // Only looks into the cache; a note not there yet has to be downloaded by other means, as
        // with toggleWhenReady.
        hooks.loadCached = [this](Attachment a) { return cache->getCachedAttachment(std::move(a)); };
        hooks.mayPlay = [](const PlayableVoiceNote&) { return true; };
        TransportInlineVoiceNoteController::Deps deps;
        deps.createTransport = [this] {
            // The count lets a test tell a playback that went on from one that was opened again.
            ++transports;
            return createLocalVoiceNoteTransport(async::systemClock());
        };
        player = std::make_unique<TransportInlineVoiceNoteController>(std::move(hooks), std::move(deps));
    }

    // Waits combine this with finished() or with playing() being false, so that the next command
    // isn't given while the player is still busy.
    bool settled() const { return !player->busy(); }
    // Returns false after 20 seconds, so a playback that hangs fails the test rather than blocking
    // it.
    bool waitFor(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(20)); }

    // Plays the selected note from where it stands to its end: the wall time it took.
    std::chrono::milliseconds playToEnd(const PlayableVoiceNote& note) {
        player->toggle(note);
        EXPECT_TRUE(waitFor([&] { return player->playing(); }));
        // The clock starts once the note is playing, which keeps the time for opening the file out
        // of the measurement.
        QElapsedTimer wall;
        wall.start();
        EXPECT_TRUE(waitFor([&] { return player->finished() && settled(); }));
        return std::chrono::milliseconds(wall.elapsed());
    }

    static inline trivalo::testing::PrivateSoundServer* sound = nullptr;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{anaId, 1}};
    // Holds the takes, the caches and the upload folder. It is declared before the cache and the
    // player, so it is removed after they are gone.
    QTemporaryDir dir;
    // Declared before the player, whose loadCached hook reads it, so the player is destroyed
    // first.
    std::unique_ptr<HttpAttachmentDownloadService> cache;
    std::unique_ptr<TransportInlineVoiceNoteController> player;
    int transports = 0;
};

TEST_F(VoicePlaybackDevServerTest, RuiHearsAnasNotePausesResumesAndPlaysItTwiceAsFast) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    const Attachment sent = sendNote(3.0);
    ASSERT_TRUE(sent.voiceNote);
    openRuisChat();
    const PlayableVoiceNote note{sent, std::nullopt};

    // Not downloaded yet: the player waits for the download, then plays the cached copy.
    trivalo::testing::SoundOutputListener output(*sound);
    // A static coroutine with parameters keeps its own copies while it is suspended. A lambda's
    // captures live in the lambda object, which may be gone by the time the download resumes.
    struct Download {
        static QCoro::Task<bool> run(HttpAttachmentDownloadService* cache, Attachment a) {
            co_await cache->getOrDownloadAttachment(std::move(a));
            co_return true;
        }
    };
    player->toggleWhenReady(note, [this, sent] { return Download::run(cache.get(), sent); });
    ASSERT_TRUE(waitFor([&] { return player->playing(); }));
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(waitFor([&] { return player->finished() && settled(); }));
    const auto normal = std::chrono::milliseconds(wall.elapsed());
    // A position that moves proves little; more than a thousand samples louder than 4,000 show
    // that sound, not silence, came out.
    EXPECT_GT(output.samplesHeardAbove(4'000), 1'000) << "the note reached the output";
    EXPECT_EQ(player->positionMs(), 3'000);

    // Pause after a second; playing again opens the file anew and goes on from the pause.
    player->toggle(note);
    ASSERT_TRUE(waitFor([&] { return player->playing() && player->positionMs() >= 1'000; }));
    player->toggle(note);
    ASSERT_TRUE(waitFor([&] { return !player->playing() && settled(); }));
    const std::int64_t paused = player->positionMs();
    std::optional<std::int64_t> resumedAt;
    // Catches the first position that differs from the paused one while playing, as right after
    // resuming the player may still report the old value.
    QObject::connect(player.get(), &InlineVoiceNoteController::changed, [&] {
        if (!resumedAt && player->playing() && player->positionMs() != paused) resumedAt = player->positionMs();
    });
    // Taken before the toggle so that exactly one new transport can be attributed to resuming.
    const int before = transports;
    player->toggle(note);
    ASSERT_TRUE(waitFor([&] { return resumedAt.has_value(); }));
    EXPECT_EQ(transports, before + 1);
    EXPECT_GE(*resumedAt, paused);
    // Paused at 1,040 ms, for example, the first new position must lie between 1,040 and 1,340. A
    // restart from the beginning would fall below that.
    EXPECT_LE(*resumedAt, paused + 300) << "the first position after resuming";
    ASSERT_TRUE(waitFor([&] { return player->finished() && settled(); }));

    // 1× → 1,5× → 2×: the note takes half the time.
    player->cycleRate(note);
    player->cycleRate(note);
    // The rate is awaited, not read at once, so that the timed run starts at double speed.
    ASSERT_TRUE(waitFor([&] { return player->rateFor(note) == 2.0; }));
    const auto faster = playToEnd(note);
    const double ratio = double(faster.count()) / double(normal.count());
    // The tolerance is 15% of one half, so the ratio may lie between 0.425 and 0.575: with 3,000
    // ms at normal speed, the fast run must take about 1,275 to 1,725 ms.
    EXPECT_NEAR(ratio, 0.5, 0.5 * 0.15) << normal.count() << " ms at 1x, " << faster.count() << " ms at 2x";
    EXPECT_FALSE(player->failed());
}

// Ana's note is still uploading (the backend takes its bytes slowly) when she plays it: it plays
// from the upload manager's staged file, and when the server's copy arrives the same playback goes
// on as that copy, to its end, on the one transport it started with.
TEST_F(VoicePlaybackDevServerTest, AnAsYetUnsentNotePlaysFromItsStagedFileIntoTheServersCopy) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    const PickedAttachmentFile take = recorded(3.0);
    // About two seconds for the bytes to arrive.
    const auto paced = server->control("POST", QStringLiteral("/__dev/attachments"),
                                       Json{{"method", "PUT"}, {"bytesPerSecond", std::max<std::int64_t>(1, take.size / 2)}});
    ASSERT_EQ(paced.status, 200) << paced.body.dump();

    // The stored queue of this run only: staging needs a queue, and its capture folder lies in the
    // test's folder.
    class RunQueue final : public AttachmentUploadQueue {
    public:
        // Reading gives an empty state and writing keeps nothing, so the manager starts with no
        // batches and stores none between runs.
        QCoro::Task<AttachmentUploadQueueState> read() override { co_return AttachmentUploadQueueState{}; }
        QCoro::Task<void> write(AttachmentUploadQueueState) override { co_return; }
    };
    const std::shared_ptr<RemoteMessagesDataSource> messages =
        std::make_shared<RemoteMessagesDataSource>(client, life.guard().predicate());
    AttachmentUploadManager::Inputs inputs;
    inputs.sessionCheck = [guard = life.guard()] { return guard.isCurrent(); };
    inputs.queue = std::make_shared<RunQueue>();
    inputs.captureKey = QStringLiteral("attachment_upload_batches_v2:test:ana");
    inputs.applicationSupport = dir.filePath(QStringLiteral("support"));
    inputs.voiceKeeper = [](QString, QString, std::int64_t, QString) -> QCoro::Task<void> { co_return; };
    // Sends through the real data source, so the finished batch becomes a message on the backend.
    // The shared pointer is captured by value, which keeps the source alive as long as this
    // function.
    inputs.messageCreator = [messages](QString conversationId, QString clientId, QString content, QStringList ids) {
        OutgoingMessageParts parts;
        parts.attachmentIds = std::move(ids);
        return messages->sendText(std::move(conversationId), std::move(clientId), std::move(content), std::move(parts));
    };
    inputs.uploads = uploadsOf(QStringLiteral("token-ana"));
    inputs.clock = &async::systemClock();
    AttachmentUploadManager queue(std::move(inputs));
    std::optional<ChatMessage> delivered;
    // Connected before the note is staged, so the completion can't be missed. Until then,
    // delivered stays empty, which the test reads as "not on the server yet".
    QObject::connect(&queue, &AttachmentUploadManager::completedMessage, [&](const ChatMessage& m) { delivered = m; });
    // Waits for the staging, not for the slow upload, so the batch is still in the queue when it
    // is read below.
    waitForTask(queue.stageVoiceNote(chatId, take));
    ASSERT_EQ(queue.batches().size(), 1);
    const PlayableVoiceNote staged =
        stagedVoiceAttachment(chatVoiceUploadBatch(queue.batches().front()), *formatting::Instant::utc(2024, 1, 1));

    // Only a note that names a staged batch is looked up in the queue; others give no file.
    openChat(QStringLiteral("ana"), QStringLiteral("token-ana"), [&queue](const PlayableVoiceNote& note) {
        return note.stagedBatch ? stagedVoiceFileOf(queue, *note.stagedBatch) : std::nullopt;
    });
    trivalo::testing::SoundOutputListener output(*sound);
    player->toggle(staged);
    ASSERT_TRUE(waitFor([&] { return player->playing(); }));
    EXPECT_FALSE(delivered) << "the note plays before the server has it";

    ASSERT_TRUE(waitFor([&] { return delivered.has_value(); }));
    ASSERT_EQ(delivered->attachments().size(), 1);
    const Attachment server = delivered->attachments().front();
    // Read before the change of source, so the check at the end shows that playback moved on from
    // here.
    const std::int64_t before = player->positionMs();
    // Swaps the note being played for the server's attachment. The current id must change at once
    // while the player keeps playing.
    player->confirmStagedNote(staged, server);
    ASSERT_TRUE(player->current());
    EXPECT_EQ(player->current()->attachment.id, server.id);
    EXPECT_TRUE(player->playing());
    ASSERT_TRUE(waitFor([&] { return player->finished() && settled(); }));
    EXPECT_GT(player->positionMs(), before);
    EXPECT_EQ(player->positionMs(), 3'000);
    EXPECT_FALSE(player->failed());
    // Opening the server's copy separately would have made this 2.
    EXPECT_EQ(transports, 1) << "the staged file's transport played on";
    EXPECT_GT(output.samplesHeardAbove(4'000), 1'000);
}

}  // namespace
}  // namespace trivalo::conversations::testing
