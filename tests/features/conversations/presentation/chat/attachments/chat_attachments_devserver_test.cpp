/*
 * Follows attachments from the chat page's actions through a real session to the messages a
 * development server lists. The fixture seeds two users and a conversation, signs in, and lets
 * `open` build the page with some of its sources replaced. Each step triggers an action, polls
 * until `settled` holds and the server shows the expected number of messages, then reads the JSON.
 * Messages pile up in one conversation within a test, so the expected count and index rise step by
 * step. The byte helpers near the top exist to build the recording for the voice test.
 */
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "../../../application/api_mode_session_fixture.h"
#include "../voice/voice_recording_test_support.h"
#include "chat_attachments_test_support.h"
#include "core/async/scheduler.h"
#include "features/conversations/presentation/camera/chat_photo_camera.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// The camera returns this array and the test compares its length with the size the server reports,
// so a photo altered in length on the way would show.
const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");

// A camera that always takes the same small JPEG.
class FakePhotoCamera final : public ChatPhotoCamera {
public:
    // No live picture is supplied; takePhoto answers at once without one.
    CameraFrameSource* preview() override { return nullptr; }
    QCoro::Task<ChatCameraPhoto> takePhoto() override { co_return ChatCameraPhoto(jpeg); }
    QCoro::Task<void> close() override { co_return; }
    bool hasAlternative() const override { return false; }
};

// Takes the pointer by value so the coroutine's frame keeps the camera alive until the photo is
// delivered. It also wraps the photo in the optional that the page's source has to return.
QCoro::Task<std::optional<ChatCameraPhoto>> shoot(std::shared_ptr<FakePhotoCamera> camera) {
    auto taking = camera->takePhoto();
    co_return co_await taking;
}

// The list is copied into the coroutine, so later changes to the caller's list do not reach it. An
// empty list is still a filled optional, not a missing answer.
QCoro::Task<std::optional<QStringList>> picked(QStringList paths) { co_return paths; }

// ---- a small real voice note: MPEG-4 audio holding one AAC-LC stream, 44.1 kHz mono ----

QByteArray be32(quint32 value) {
    // Left uninitialised because the next line writes all four bytes; 1000 becomes 00 00 03 e8.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}
QByteArray be16(quint16 value) {
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}
// The size in front counts itself and the four-character type, hence the 8: an empty body gives a
// box of size 8. `type` must be exactly four characters long.
QByteArray box(const char* type, const QByteArray& body) { return be32(quint32(8 + body.size())) + type + body; }
// Version and flags share one 32-bit word, the version in the top byte; 7 therefore means version
// 0 with flags 7.
QByteArray fullBox(const char* type, quint32 versionAndFlags, const QByteArray& body) {
    return box(type, be32(versionAndFlags) + body);
}
// The length goes in a single byte, which in this format can express at most 127. The largest body
// built here is 25 bytes.
QByteArray descriptor(char tag, const QByteArray& body) { return QByteArray(1, tag) + char(body.size()) + body; }
// Nine values for a transform that changes nothing. The first eight are 16.16 fixed point and the
// last is 2.30, so 0x00010000 and 0x40000000 both mean 1.0 in their places.
QByteArray unitMatrix() {
    return be32(0x00010000) + be32(0) + be32(0) + be32(0) + be32(0x00010000) + be32(0) + be32(0) + be32(0) +
           be32(0x40000000);
}

// `frames` silent AAC frames of 1024 samples each, muxed as an .m4a file.
QByteArray silentM4a(int frames) {
    const QByteArray silentFrame = QByteArray::fromHex("01402007");
    const quint32 samples = quint32(frames) * 1024;
    // Rounds down: 44 frames are 45056 samples, and 45056000 / 44100 gives 1021 ms. The product
    // fits 32 bits up to 4194 frames.
    const quint32 durationMs = samples * 1000 / 44100;
    const QByteArray ftyp = box("ftyp", QByteArray("M4A ") + be32(0) + "M4A " + "isom" + "mp42");
    // Builds the whole index for a given position of the audio data. The offset always takes four
    // bytes, so the length of the result does not depend on its value.
    const auto moovWith = [&](quint32 dataOffset) {
        // The movie header counts in units of 1000 per second, so its duration is in milliseconds.
        // The closing 2 is the next free track number, as the only track is 1.
        const QByteArray mvhd = fullBox("mvhd", 0,
                                        be32(0) + be32(0) + be32(1000) + be32(durationMs) + be32(0x00010000) +
                                            be16(0x0100) + QByteArray(10, 0) + unitMatrix() + QByteArray(24, 0) +
                                            be32(2));
        const QByteArray tkhd = fullBox("tkhd", 7,
                                        be32(0) + be32(0) + be32(1) + be32(0) + be32(durationMs) + QByteArray(8, 0) +
                                            be16(0) + be16(0) + be16(0x0100) + be16(0) + unitMatrix() + be32(0) +
                                            be32(0));
        // The media header has its own timescale of 44100, so here the duration is the sample
        // count, 45056 for 44 frames.
        const QByteArray mdhd =
            fullBox("mdhd", 0, be32(0) + be32(0) + be32(44100) + be32(samples) + be16(0x55C4) + be16(0));
        // Thirteen bytes: the twelve letters and the terminating zero the handler name needs.
        const QByteArray hdlr = fullBox("hdlr", 0, be32(0) + "soun" + QByteArray(12, 0) + QByteArray("SoundHandler", 13));
        // Descriptors are nested, and each length is taken from the finished inner bytes, so
        // changing an inner field corrects the outer lengths by itself.
        const QByteArray esds = fullBox(
            "esds", 0,
            descriptor(0x03, be16(0) + char(0) +
                                 descriptor(0x04, QByteArray(1, 0x40) + char(0x15) + QByteArray(3, 0) + be32(64000) +
                                                      be32(64000) + descriptor(0x05, QByteArray::fromHex("1208"))) +
                                 descriptor(0x06, QByteArray(1, 0x02))));
        // The sample rate is stored as 16.16 fixed point. Shifted by 16, 44100 exceeds a signed
        // 32-bit value, hence the unsigned literal.
        const QByteArray mp4a = box("mp4a", QByteArray(6, 0) + be16(1) + QByteArray(8, 0) + be16(1) + be16(16) +
                                                be16(0) + be16(0) + be32(44100u << 16) + esds);
        // One size entry per frame; they are read because the common size in the stsz box below is
        // 0.
        QByteArray sizes;
        for (int i = 0; i < frames; ++i) sizes += be32(quint32(silentFrame.size()));
        // These tables place every frame: one run of `frames` samples lasting 1024 each, all in a
        // single chunk that starts at `dataOffset`. A change to the data layout has to be matched
        // here.
        const QByteArray stbl = box("stbl", fullBox("stsd", 0, be32(1) + mp4a) +
                                                fullBox("stts", 0, be32(1) + be32(quint32(frames)) + be32(1024)) +
                                                fullBox("stsc", 0, be32(1) + be32(1) + be32(quint32(frames)) + be32(1)) +
                                                fullBox("stsz", 0, be32(0) + be32(quint32(frames)) + sizes) +
                                                fullBox("stco", 0, be32(1) + be32(dataOffset)));
        // Flag 1 says the media lies in this same file, which is why the url box has no body.
        const QByteArray dinf = box("dinf", fullBox("dref", 0, be32(1) + fullBox("url ", 1, {})));
        const QByteArray minf = box("minf", fullBox("smhd", 0, be16(0) + be16(0)) + dinf + stbl);
        return box("moov", mvhd + box("trak", tkhd + box("mdia", mdhd + hdlr + minf)));
    };
    // The audio starts after ftyp, moov and the 8-byte mdat header, but moov itself holds that
    // position. A first build with offset 0 yields the length, and the second carries the real
    // offset: 28 + moov + 8.
    const QByteArray moov = moovWith(quint32(ftyp.size() + moovWith(0).size() + 8));
    return ftyp + moov + box("mdat", silentFrame.repeated(frames));
}

// Ana signed in in API mode with her direct conversation with Rui; her chat page runs over the
// session's real upload manager, with the file picker, the camera and the sticker store faked.
class ChatAttachmentsDevServerTest : public testing::ApiModeSessionTest {
protected:
    // Users and conversation exist on the server before the session starts. The wrappers stop the
    // setup when a helper fails fatally, since an ASSERT inside a helper leaves only that helper.
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    // The page was built from the session's container, so it has to go before the base class takes
    // the session down.
    void TearDown() override {
        chat.reset();
        ApiModeSessionTest::TearDown();
    }

    // Begins with the sources the application itself would use and overwrites a few callbacks
    // before the model takes them over. Without a recorder argument the voice sources stay as they
    // were.
    void open(std::shared_ptr<platform::VoiceNoteRecorder> recorder = nullptr) {
        ChatPageHost host;
        host.showNotice = [this](const QString& text) { notices.push_back(text); };
        ChatPageModel::Sources sources = makeChatPageSources(*container, conversation, std::move(host));
        ChatAttachmentsModel::Sources& a = sources.attachments;
        // Reads `nextPick` when the picker is asked, so a test can choose the files after the page
        // is open.
        a.pickFiles = [this](LocalAttachmentType, QStringList) { return picked(nextPick); };
        a.takePhoto = [this](QString) { return shoot(camera); };
        // The return type is spelled out because the member is a pointer to the fake and the
        // source wants one to the interface.
        a.stickerFavorites = [this]() -> std::shared_ptr<StickerFavorites> { return favorites; };
        // The host's recorder is a stand-in here; the upload manager is the session's own.
        if (recorder) {
            // Captured by value, so the source shares ownership of the recorder with the test.
            // Both callbacks are replaced together to keep offer and recorder in step.
            sources.voiceRecorder = [recorder] { return recorder; };
            sources.hasVoiceRecorder = [] { return true; };
        }
        ChatPageParameters parameters;
        parameters.conversation = conversation;
        chat = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources));
        // No window drives the page, so the loop rebuilds it and flushes frame callbacks by hand
        // until it allows media. On a timeout the server's error output is printed.
        ASSERT_TRUE(waitUntil([&] {
            chat->rebuild();
            async::flushFrameCallbacks();
            return chat->composerEnabled() && chat->mediaAllowed();
        })) << server.stderrTail().toStdString();
    }

    // Ana's messages on the server that carry attachments, oldest first.
    std::vector<Json> withAttachments() {
        // Asks the server instead of the page, so a message counts only once it has really
        // arrived. A failed request yields an empty list, which makes a surrounding wait try
        // again.
        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), Json(), ana.accessToken);
        std::vector<Json> out;
        if (listed.status != 200) return out;
        for (const Json& m : listed.body["items"]) {
            // Messages with the key missing, null or empty are passed over; plain text messages
            // therefore do not shift the indexes.
            if (m.contains("attachments") && m["attachments"].is_array() && !m["attachments"].empty()) out.push_back(m);
        }
        return out;
    }

    // True when no upload runs and no tile is left. That also holds before an upload has begun, so
    // the tests pair it with the number of messages on the server.
    bool settled() {
        chat->rebuild();
        async::flushFrameCallbacks();
        return !chat->attachments()->uploading() && chat->uploadTiles().empty();
    }

    SeededUser rui;
    Conversation conversation;
    QTemporaryDir folder;
    QStringList nextPick;
    std::shared_ptr<FakePhotoCamera> camera = std::make_shared<FakePhotoCamera>();
    std::shared_ptr<testing::FakeStickerFavorites> favorites = std::make_shared<testing::FakeStickerFavorites>();
    // Texts the page asked its host to show. The tests expect none, so a failure reported to the
    // user is caught here.
    std::vector<QString> notices;
    std::unique_ptr<ChatPageModel> chat;
};

// A picked document with the composer's caption, a camera photo and a favourite sticker each end
// in one message on the server carrying its uploaded file.
TEST_F(ChatAttachmentsDevServerTest, AFileAPhotoAndAStickerReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(open());

    const QString path = folder.filePath(QStringLiteral("notas.txt"));
    {
        // The enclosing block closes the file, and so flushes it, before the upload reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("lista de compras");
    }
    nextPick = {path};
    // The number equals the length of the text, as does the 4 for "fica" further down.
    chat->composer()->userEdited(QStringLiteral("a lista"), 7);
    chat->attachments()->showAttachmentOptions(LocalAttachmentType::document);
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 1; }))
        << server.stderrTail().toStdString();
    Json message = withAttachments()[0];
    EXPECT_EQ(message["content"], "a lista");
    ASSERT_EQ(message["attachments"].size(), 1u);
    EXPECT_EQ(message["attachments"][0]["fileName"], "notas.txt");
    EXPECT_EQ(message["attachments"][0]["mimeType"], "text/plain");
    // The document took the draft as its caption, so the composer must be empty afterwards.
    EXPECT_EQ(chat->composer()->text(), QString());

    chat->attachments()->showAttachmentOptions(LocalAttachmentType::camera);
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 2; }))
        << server.stderrTail().toStdString();
    // Index 1 because the document's message is still there and the list runs oldest first.
    message = withAttachments()[1];
    EXPECT_EQ(message["attachments"][0]["fileName"], "Foto.jpg");
    EXPECT_EQ(message["attachments"][0]["mimeType"], "image/jpeg");
    EXPECT_EQ(message["attachments"][0]["size"], jpeg.size());

    const QString id = favorites->addValid(testing::pngHead + QByteArray("figurinha"));
    chat->composer()->userEdited(QStringLiteral("fica"), 4);
    chat->attachments()->requestSticker();
    // The picker may not exist right after the request, so the pointer is tested before its phase.
    // Choosing waits until it is ready.
    ASSERT_TRUE(waitUntil([&] {
        ChatStickerPickerModel* picker = chat->attachments()->stickerPicker();
        return picker && picker->phase() == ChatStickerPickerModel::Phase::Ready;
    }));
    chat->attachments()->stickerPicker()->choose(id);
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 3; }))
        << server.stderrTail().toStdString();
    message = withAttachments()[2];
    EXPECT_EQ(message["content"], "Figurinha");
    // A real sticker keeps the "sticker-v1-" name, the very form that a picked file is renamed
    // away from.
    EXPECT_EQ(message["attachments"][0]["fileName"], (QStringLiteral("sticker-v1-") + id + ".png").toStdString());
    // Unlike the document, a sticker leaves the draft alone: it carries its own text and "fica"
    // stays in the composer.
    EXPECT_EQ(chat->composer()->text(), QStringLiteral("fica"));
    EXPECT_TRUE(notices.empty());
}

// A recorded take goes through the session's upload manager and reaches Rui as a voice note with its
// length; the host is told to drop its own file only after the queue has its copy.
TEST_F(ChatAttachmentsDevServerTest, ARecordedVoiceNoteReachesThePeer) {
    const QString take = folder.filePath(QStringLiteral("take.m4a"));
    // 44 frames last 1021 ms when rounded down, the same duration the recorder reports below.
    const QByteArray m4a = silentM4a(44);
    {
        QFile file(take);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m4a);
    }
    auto recorder = std::make_shared<testing::FakeVoiceNoteRecorder>();
    // What the recorder will answer when stopped: where the take lies, how long it is and its size
    // in bytes, all matching the file just written.
    recorder->stopAnswer = platform::EncodableMap{{QStringLiteral("path"), take},
                                                  {QStringLiteral("durationMs"), 1021},
                                                  {QStringLiteral("size"), std::int64_t(m4a.size())}};
    ASSERT_NO_FATAL_FAILURE(open(recorder));
    ASSERT_TRUE(waitUntil([&] {
        chat->rebuild();
        return chat->voiceComposer() && chat->voiceComposer()->startOffered();
    }));
    VoiceNoteComposer* composer = chat->voiceComposer();
    composer->start();
    // Sending waits for the recording phase, because `start` may return before the recorder has
    // begun.
    ASSERT_TRUE(waitUntil([&] { return composer->phase() == VoiceNoteComposer::Phase::recording; }));
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 1; }))
        << server.stderrTail().toStdString();
    // The message can appear on the server before the composer has finished, so the recorder's log
    // is read only after it is idle again.
    ASSERT_TRUE(waitUntil([&] { return composer->phase() == VoiceNoteComposer::Phase::idle; }));
    // Discarding has to be the last thing asked of the recorder, with the id of the first call it
    // received.
    EXPECT_EQ(recorder->log().last(), QStringLiteral("discard ") + recorder->calls.front()->id);

    // Uses Rui's token, so the check covers what the other side is given and not just the sender's
    // view.
    const auto seen = server.control(
        "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), Json(), rui.accessToken);
    ASSERT_EQ(seen.status, 200);
    // Points into `seen.body` and is valid only while `seen` lives. If several messages matched,
    // the last one would win.
    const Json* note = nullptr;
    for (const Json& m : seen.body["items"]) {
        if (m.contains("attachments") && !m["attachments"].empty()) note = &m["attachments"][0];
    }
    ASSERT_TRUE(note);
    EXPECT_EQ((*note)["fileName"], "Mensagem de voz.m4a");
    EXPECT_EQ((*note)["mimeType"], "audio/mp4");
    EXPECT_EQ((*note)["kind"], "audio");
    EXPECT_EQ((*note)["voiceNote"], true);
    // The reported length has to survive the trip unchanged, in milliseconds.
    EXPECT_EQ((*note)["duration"], 1021);
    EXPECT_EQ((*note)["size"], m4a.size());
    // The fake was told to discard, yet the file remains, which shows that the upload path does
    // not remove it on its own.
    EXPECT_TRUE(QFile::exists(take)) << "the host's file is the host's to delete";
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace trivalo::conversations
