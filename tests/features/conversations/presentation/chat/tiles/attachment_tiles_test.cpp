/*
 * Checks attachment tiles from their text formatting up to their behaviour in a chat. The first
 * tests call the pure functions that turn an attachment and a download state into a face, with its
 * keys, icon and texts. The later ones run the tiles over a real AttachmentDownloadManager, with
 * only its source and file opener faked. There, sync() creates or drops tiles per message,
 * setShown() allows their checks, and frame() must run before the results of checks, downloads and
 * opens can be read.
 */
#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/tiles/attachment_tile_faces.h"
#include "features/conversations/presentation/chat/tiles/remote_message_attachments.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using Status = AttachmentDownloadStatus;
using Reason = AttachmentDownloadBlockReason;
using Icon = AttachmentTileButtonIcon;

// The fixed size of 2048 is what later shows up as the subtitle "2.0 KB".
Attachment attachmentOf(const char* id, AttachmentKind kind, const char* name, const char* mime) {
    Attachment a;
    a.id = QString::fromUtf8(id);
    a.kind = kind;
    a.status = AttachmentStatus::attached;
    a.fileName = QString::fromUtf8(name);
    a.mimeType = QString::fromUtf8(mime);
    a.size = 2048;
    return a;
}
// The default ids p1 and d1 are part of the widget keys and cache paths expected below, so
// changing them breaks those expectations.
Attachment photo(const char* id = "p1") { return attachmentOf(id, AttachmentKind::image, "praia.jpg", "image/jpeg"); }
Attachment pdf(const char* id = "d1") {
    return attachmentOf(id, AttachmentKind::document, "contrato.pdf", "application/pdf");
}

TEST(AttachmentTileFormatsTest, SizesDurationsNamesAndIcons) {
    using namespace attachment_tiles;
    // The unit is chosen from the byte count before rounding. 1048575 is still below 1048576, so
    // it stays in KB, and 1023.999 rounds to "1024.0 KB". The last case is 5347738 bytes, just
    // over 5.1 MB.
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"},
                 {1048576, "1.0 MB"}, {5 * 1048576 + 104858, "5.1 MB"}};
    for (const auto& c : sizes) EXPECT_EQ(formatBytes(c.bytes).toStdString(), c.text) << c.bytes;

    // Seconds are cut, not rounded, with one second as the minimum: 59'999 ms gives 0:59, while 0
    // and 999 ms both give 0:01.
    const struct {
        std::int64_t ms;
        const char* text;
    } durations[] = {{0, "0:01"}, {999, "0:01"}, {1000, "0:01"}, {59'999, "0:59"}, {61'000, "1:01"}, {600'000, "10:00"}};
    for (const auto& c : durations) EXPECT_EQ(formatVoiceDuration(c.ms).toStdString(), c.text) << c.ms;

    // Names are held to 36 characters including the ellipsis. Here 36 letters plus ".pdf" make 40,
    // so 31 letters, the ellipsis and the 4 characters of the extension remain, which is 36 again.
    const QString letters36 = QString(36, QLatin1Char('a'));
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(displayName(letters36 + QStringLiteral(".pdf")), QString(31, QLatin1Char('a')) + ellipsis + ".pdf");
    EXPECT_EQ(displayName(letters36), letters36) << "36 characters stay whole";
    // Fifty characters with the only dot in front: treated as having no extension, the name is cut
    // to its first 35 characters plus the ellipsis.
    const QString dotFirst = QStringLiteral(".") + QString(49, QLatin1Char('b'));
    EXPECT_EQ(displayName(dotFirst), dotFirst.left(35) + ellipsis) << "a leading dot is no extension";
    // The extension alone takes 41 characters with its dot, more than the whole limit, so the
    // plain cut applies.
    const QString longExtension = QStringLiteral("a.") + QString(40, QLatin1Char('x'));
    EXPECT_EQ(displayName(longExtension), longExtension.left(35) + ellipsis) << "an extension too long to keep";

    EXPECT_EQ(documentIcon(QStringLiteral("application/pdf")), DocumentIcon::pdf);
    EXPECT_EQ(documentIcon(QStringLiteral("video/mp4")), DocumentIcon::video);
    EXPECT_EQ(documentIcon(QStringLiteral("audio/ogg")), DocumentIcon::audio);
    EXPECT_EQ(documentIcon(QStringLiteral("application/zip")), DocumentIcon::generic);

    // The kind is still document here, so only the MIME type can make it an image, and its upper
    // case must not matter.
    Attachment byType = pdf();
    byType.mimeType = QStringLiteral("IMAGE/PNG");
    EXPECT_TRUE(isImage(byType)) << "a document declared as an image is drawn as one";
}

// Builds the manager's state directly, without a manager. The reason counts for blocked alone, and
// the available state carries the photo's cached file even when a test pairs it with a document.
AttachmentDownloadViewState stateOf(Status status, Reason reason = Reason::automaticPolicy) {
    switch (status) {
    case Status::idle: return AttachmentDownloadViewState::idle();
    case Status::downloading: return AttachmentDownloadViewState::downloading();
    case Status::available:
        return AttachmentDownloadViewState::available(CachedAttachment{photo(), QStringLiteral("/cache/p1")});
    case Status::blocked: return AttachmentDownloadViewState::blocked(reason);
    case Status::error: return AttachmentDownloadViewState::failed();
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

// Runs one table over images and documents, in Portuguese and English. An empty buttonKey together
// with Icon::none stands for a tile without a button. The reason column has an effect only in the
// blocked rows; elsewhere it is a filler.
TEST(AttachmentTileFaceTest, EachDownloadStateGivesItsKeysAndTexts) {
    const struct {
        const char* name;
        Attachment attachment;
        Status status;
        Reason reason;
        bool english;
        const char* buttonKey;
        Icon icon;
        const char* text;     // the image button's caption
        const char* tooltip;
        const char* label;    // what a screen reader says for the button
    } cases[] = {
        {"image idle", photo(), Status::idle, Reason::automaticPolicy, false, "", Icon::none, "", "", ""},
        {"image downloading", photo(), Status::downloading, Reason::automaticPolicy, false, "", Icon::none, "", "", ""},
        {"image available", photo(), Status::available, Reason::automaticPolicy, false, "", Icon::none, "", "", ""},
        {"image offline", photo(), Status::blocked, Reason::offline, false, "offline-attachment-p1", Icon::cloudOff,
         "Sem ligação", "", "Sem ligação"},
        {"image by policy", photo(), Status::blocked, Reason::automaticPolicy, false, "download-now-attachment-p1",
         Icon::download, "Baixar agora", "", "Baixar agora"},
        {"image by policy, English", photo(), Status::blocked, Reason::automaticPolicy, true,
         "download-now-attachment-p1", Icon::download, "Download now", "", "Download now"},
        {"image error", photo(), Status::error, Reason::automaticPolicy, false, "retry-attachment-download-p1",
         Icon::refresh, "", "Tentar descarregar novamente", "Tentar descarregar novamente"},
        {"document idle", pdf(), Status::idle, Reason::automaticPolicy, false, "download-attachment-d1", Icon::download,
         "", "Descarregar", "Descarregar contrato.pdf"},
        {"document idle, English", pdf(), Status::idle, Reason::automaticPolicy, true, "download-attachment-d1",
         Icon::download, "", "Download", "Download contrato.pdf"},
        {"document downloading", pdf(), Status::downloading, Reason::automaticPolicy, false, "", Icon::none, "", "", ""},
        {"document available", pdf(), Status::available, Reason::automaticPolicy, true, "open-attachment-d1",
         Icon::openInNew, "", "Open", "Open contrato.pdf"},
        {"document offline", pdf(), Status::blocked, Reason::offline, false, "offline-attachment-d1", Icon::cloudOff, "",
         "Sem ligação. Tentar novamente", "Sem ligação. Tentar descarregar contrato.pdf"},
        {"document offline, English", pdf(), Status::blocked, Reason::offline, true, "offline-attachment-d1",
         Icon::cloudOff, "", "Sem ligação. Tentar novamente", "Offline. Try downloading contrato.pdf"},
        {"document by policy", pdf(), Status::blocked, Reason::automaticPolicy, false, "download-attachment-d1",
         Icon::download, "", "Descarregar", "Descarregar contrato.pdf"},
        {"document error", pdf(), Status::error, Reason::automaticPolicy, false, "retry-attachment-d1", Icon::refresh,
         "", "Tentar novamente", "Tentar descarregar contrato.pdf"},
    };
    for (const auto& c : cases) {
        const AttachmentTileFace face = attachmentTileFace(c.attachment, stateOf(c.status, c.reason), false, c.english);
        const bool image = c.attachment.kind == AttachmentKind::image;
        EXPECT_EQ(face.kind, image ? AttachmentTileKind::image : AttachmentTileKind::document) << c.name;
        // The keys are spelled out with p1 and d1, so a new row has to use photo() or pdf() with
        // their default ids.
        EXPECT_EQ(face.tileKey, (image ? QStringLiteral("remote-image-attachment-p1")
                                       : QStringLiteral("remote-document-attachment-d1")))
            << c.name;
        EXPECT_EQ(face.buttonKey.toStdString(), c.buttonKey) << c.name;
        EXPECT_EQ(face.buttonIcon, c.icon) << c.name;
        EXPECT_EQ(face.buttonText.toStdString(), c.text) << c.name;
        EXPECT_EQ(face.buttonTooltip.toStdString(), c.tooltip) << c.name;
        EXPECT_EQ(face.buttonLabel.toStdString(), c.label) << c.name;
        // Tapping the tile itself is for images whose file is there; a document acts through its
        // button.
        EXPECT_EQ(face.tappable, image && c.status == Status::available) << c.name;
        // This holds for documents as well: an available document face carries a URL too.
        EXPECT_EQ(face.imageUrl.isEmpty(), c.status != Status::available) << c.name;
    }
}

// Covers what the state table leaves out: the spoken tile labels, stickers, voice notes and long
// file names.
TEST(AttachmentTileFaceTest, ImagesStickersAndVoiceRowsNameThemselves) {
    const AttachmentTileFace image = attachmentTileFace(photo(), stateOf(Status::available), false, false);
    EXPECT_EQ(image.tileLabel, QStringLiteral("Imagem praia.jpg"));
    EXPECT_EQ(attachmentTileFace(photo(), stateOf(Status::idle), false, true).tileLabel,
              QStringLiteral("Image praia.jpg"));

    // The same photo and state as above; only the third argument turns the face into a sticker.
    const AttachmentTileFace sticker = attachmentTileFace(photo(), stateOf(Status::available), true, false);
    EXPECT_EQ(sticker.kind, AttachmentTileKind::sticker);
    EXPECT_EQ(sticker.tileKey, QStringLiteral("remote-sticker-attachment-p1"));
    EXPECT_EQ(sticker.tileLabel, QStringLiteral("Figurinha"));
    EXPECT_FALSE(sticker.tappable) << "a sticker opens nothing";

    // A voice note is an audio attachment with the voiceNote flag. It uses the document tile's key
    // but has its own title, icon and button label. Its subtitle joins both formats: 61'000 ms
    // becomes "1:01" and 1536 bytes "1.5 KB".
    Attachment voice = attachmentOf("v1", AttachmentKind::audio, "nota.m4a", "audio/mp4");
    voice.voiceNote = true;
    voice.duration = 61'000;
    voice.size = 1536;
    const AttachmentTileFace row = attachmentTileFace(voice, stateOf(Status::idle), false, false);
    EXPECT_EQ(row.tileKey, QStringLiteral("remote-document-attachment-v1"));
    EXPECT_EQ(row.title, QStringLiteral("Mensagem de voz"));
    EXPECT_EQ(row.subtitle, QStringLiteral("1:01 · 1.5 KB"));
    EXPECT_EQ(row.icon, attachment_tiles::DocumentIcon::microphone);
    EXPECT_EQ(row.buttonLabel, QStringLiteral("Descarregar mensagem de voz"));
    EXPECT_TRUE(row.voiceNote);
    EXPECT_EQ(attachmentTileFace(voice, stateOf(Status::idle), false, true).title, QStringLiteral("Voice message"));

    // The name has 44 characters, so the title is shortened, while the button label must keep all
    // of it.
    Attachment longName = pdf();
    longName.fileName = QString(40, QLatin1Char('c')) + QStringLiteral(".pdf");
    const AttachmentTileFace document = attachmentTileFace(longName, stateOf(Status::idle), false, false);
    EXPECT_EQ(document.title, attachment_tiles::displayName(longName.fileName));
    EXPECT_TRUE(document.buttonLabel.endsWith(longName.fileName)) << "the spoken name is the whole name";
    EXPECT_EQ(document.subtitle, QStringLiteral("2.0 KB"));
    EXPECT_TRUE(document.documentKind);
}

// ---- the tiles over a real download manager -------------------------------------------------

struct FakeSource final : AttachmentDownloadSource {
    // Stands in for cache and network at once: a test inserts an entry to make a file count as
    // cached, and a download adds its own.
    QHash<QString, QString> cached;  // attachment id -> file
    int downloads = 0;
    QList<bool> lookups;  // markUsed of each lookup
    async::StreamController<AttachmentCachePolicyResult> policy;

    QCoro::Task<std::optional<CachedAttachment>> getCachedAttachment(Attachment a, bool markUsed) override {
        lookups.append(markUsed);
        // A miss is an empty optional, not an exception, and it is still recorded in lookups.
        if (!cached.contains(a.id)) co_return std::nullopt;
        co_return CachedAttachment{a, cached.value(a.id)};
    }
    QCoro::Task<CachedAttachment> getOrDownloadAttachment(Attachment a) override {
        // Counts calls, whether or not the file was cached before, so a test sees each time the
        // manager asks for a download.
        ++downloads;
        cached.insert(a.id, QStringLiteral("/cache/") + a.id);
        co_return CachedAttachment{a, cached.value(a.id)};
    }
    QCoro::Task<void> evictAttachment(Attachment a) override {
        cached.remove(a.id);
        co_return;
    }
    QCoro::Task<void> applyConfiguredCachePolicyOnce(QString) override { co_return; }
    async::Stream<AttachmentCachePolicyResult> cachePolicyResults() override { return policy.stream(); }
};

struct FakeOpener final : AttachmentFileOpener {
    QStringList opened;
    bool refuses = false;
    QCoro::Task<void> open(CachedAttachment file) override {
        // Thrown inside a coroutine, this reaches the caller when it awaits the task. A refused
        // file is not added to opened.
        if (refuses) throw AttachmentOpenException(QStringLiteral("Não foi possível abrir este ficheiro neste dispositivo."));
        opened.append(file.file);
        co_return;
    }
};

// One login's worth of download state: a manager with its own source and opener, so replacing the
// Session starts from an empty cache and zeroed counters.
struct Session {
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    // Must stay below source and opener, because members are initialised in the order of
    // declaration and the manager takes both.
    std::unique_ptr<AttachmentDownloadManager> manager = std::make_unique<AttachmentDownloadManager>(
        AttachmentDownloadManager::Inputs{source, opener, nullptr, nullptr, std::nullopt});
};

ChatMessage messageWith(const char* id, QList<Attachment> attachments, bool deleted = false,
                        const QString& content = {}) {
    ChatMessage::Fields f;
    f.content = content;
    f.id = QString::fromUtf8(id);
    f.conversationId = QStringLiteral("c1");
    f.senderId = QStringLiteral("rui");
    f.createdAt = *formatting::Instant::utc(2025, 3, 1, 12);
    f.attachments = std::move(attachments);
    // A message counts as deleted once deletedAt is set; one microsecond keeps it later than
    // createdAt.
    if (deleted) f.deletedAt = f.createdAt.addMicroseconds(1);
    return ChatMessage(f);
}

// Connects the tiles to a session and records what they ask of their host. The tiles are declared
// last and so destroyed first, while the clock, session and lists that the host callbacks use
// still exist.
struct TilesFixture {
    FakeClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>();
    QStringList notices;
    QStringList previews;
    QStringList handed;  // messages seen by the received-media hook
    QStringList saveButtonsMade;
    std::unique_ptr<ChatAttachmentTiles> tiles;

    TilesFixture() {
        AttachmentTilesHost host;
        // Looks the session up on each call instead of keeping the manager's pointer. That lets a
        // test swap the session under living tiles.
        host.manager = [this] { return session ? session->manager.get() : nullptr; };
        host.notice = [this](const QString& text) { notices.append(text); };
        host.openImagePreview = [this](const Attachment& a, const QString& file) {
            previews.append(a.id + QStringLiteral(" ") + file);
        };
        host.receivedMedia = [this](const ChatMessage& m) { handed.append(m.id()); };
        // Fixed to Portuguese, so the notices the tests expect are the Portuguese ones.
        host.english = [] { return false; };
        host.videoSaveButton = [this](const Attachment& a, QObject* parent) {
            saveButtonsMade.append(a.id);
            return std::make_unique<MediaSaveButton>(MediaSaveButton::Texts{}, MediaSaveButton::Inputs{a}, parent);
        };
        tiles = std::make_unique<ChatAttachmentTiles>(std::move(host));
    }
    // After the frame: the checks the tiles scheduled, and what they started.
    void frame() {
        // The order matters: the first pump runs work already queued, the flush runs the checks
        // put off until after the frame, and the second pump carries the lookups and downloads
        // they started to their end.
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
    }
    // Null when the message has no tiles, which tests use to see that tiles were refused or
    // dropped.
    RemoteMessageAttachments* of(const ChatMessage& m) const { return tiles->tiles(chatMessageIdentity(m)); }
    Status statusOf(const Attachment& a) const { return session->manager->stateFor(a).status; }
};

// Uses three attachments to tell the cases apart: an image that is not cached, a cached document
// and an uncached one. Only the image may start a download; the documents are merely looked up.
TEST(RemoteMessageAttachmentsTest, ChecksRunAfterTheFrameOnlyWhileShownAndOnlyImagesDownload) {
    TilesFixture f;
    const Attachment image = photo();
    const Attachment cachedPdf = pdf("d1");
    const Attachment otherPdf = pdf("d2");
    f.session->source->cached.insert(cachedPdf.id, QStringLiteral("/cache/d1"));
    const ChatMessage m = messageWith("m1", {image, cachedPdf, otherPdf});

    // Syncing creates the tiles hidden, so the whole frame that follows must leave the source
    // untouched.
    f.tiles->sync({m}, {});
    RemoteMessageAttachments* tiles = f.of(m);
    ASSERT_TRUE(tiles);
    f.frame();
    EXPECT_EQ(f.session->source->downloads, 0) << "nothing is checked for tiles nobody shows";
    EXPECT_TRUE(f.session->source->lookups.isEmpty());

    EXPECT_TRUE(f.handed.isEmpty()) << "a message nobody shows is nobody's media yet";
    // The received-media hook fires at once inside setShown, while the cache lookups wait for the
    // next frame.
    tiles->setShown(true);
    EXPECT_EQ(f.handed, QStringList{QStringLiteral("m1")}) << "a shown message reaches the received-media handler";
    EXPECT_TRUE(f.session->source->lookups.isEmpty()) << "never while the rows are made";
    f.frame();
    EXPECT_EQ(f.session->source->downloads, 1) << "the image alone downloads by itself";
    EXPECT_EQ(f.statusOf(image), Status::available);
    EXPECT_EQ(f.statusOf(cachedPdf), Status::available) << "a cached document shows Open at once";
    EXPECT_EQ(f.statusOf(otherPdf), Status::idle);
    const std::vector<AttachmentTileFace>& faces = tiles->faces();
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[1].buttonKey, QStringLiteral("open-attachment-d1")) << "the faces follow the manager";
    EXPECT_EQ(faces[2].buttonKey, QStringLiteral("download-attachment-d2"));

    // The same message again checks nothing; a new version of a file checks that one.
    const int lookups = int(f.session->source->lookups.size());
    f.tiles->sync({m}, {});
    f.frame();
    EXPECT_EQ(int(f.session->source->lookups.size()), lookups);
    Attachment newer = otherPdf;
    // Raising the version under the same attachment id marks the file as changed. The other two
    // are unchanged, so exactly one more lookup follows.
    newer.version = 2;
    f.tiles->sync({messageWith("m1", {image, cachedPdf, newer})}, {});
    f.frame();
    EXPECT_EQ(int(f.session->source->lookups.size()), lookups + 1);
    EXPECT_FALSE(f.session->source->lookups.last()) << "a document's check never counts as a use";
}

// Follows one button through its states: the same press() call downloads an idle document and
// opens an available one. The image needs no press to download, since showing the tile did that.
TEST(RemoteMessageAttachmentsTest, TapsDownloadOpenAndPreviewAndSnackBarsNeedTheTileOnScreen) {
    TilesFixture f;
    const Attachment document = pdf();
    const Attachment image = photo();
    const ChatMessage m = messageWith("m1", {document, image});
    f.tiles->sync({m}, {});
    RemoteMessageAttachments* tiles = f.of(m);
    tiles->setShown(true);
    f.frame();

    tiles->press(document.id);
    f.frame();
    EXPECT_EQ(f.statusOf(document), Status::available) << "a tap downloads";
    tiles->press(document.id);
    f.frame();
    EXPECT_EQ(f.session->opener->opened, QStringList{QStringLiteral("/cache/d1")}) << "the next one opens";

    // The preview opens synchronously, so no frame is needed before the check.
    tiles->press(image.id);
    EXPECT_EQ(f.previews, QStringList{QStringLiteral("p1 /cache/p1")});

    f.session->opener->refuses = true;
    tiles->press(document.id);
    f.frame();
    // The notice is the tile's own text, not the message of the exception the opener threw.
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("Não foi possível abrir o ficheiro.")});
    // The opener still refuses, so being hidden is the only difference from the press before; the
    // count staying at 1 shows that the failure was kept quiet.
    tiles->setShown(false);
    tiles->press(document.id);
    f.frame();
    EXPECT_EQ(f.notices.size(), 1) << "no snack bar for a tile that left the screen";
}

// Syncs three messages, of which only the sticker may get tiles: one of the others is deleted and
// the last is claimed as local by the predicate.
TEST(RemoteMessageAttachmentsTest, StickersNeverPreviewAndNoTilesForDeletedOrLocalMessages) {
    TilesFixture f;
    Attachment sticker = photo("s1");
    // Being a sticker depends on the message as a whole. The file name, PNG type, 512 square and
    // sticker text are set together, and the assertion below stops the test if they no longer
    // qualify.
    sticker.fileName = stickerAttachmentFileName(QString(64, QLatin1Char('a')));
    sticker.mimeType = QStringLiteral("image/png");
    sticker.width = sticker.height = 512;
    const ChatMessage stickerMessage = messageWith("m1", {sticker}, false, message_texts::sticker);
    ASSERT_TRUE(stickerMessage.isSticker());
    const ChatMessage gone = messageWith("m2", {pdf()}, true);
    const ChatMessage local = messageWith("m3", {pdf("d3")});
    // The revision is compared, not checked against a number, because only its growth on a change
    // of tiles matters here.
    const int before = f.tiles->revision();
    f.tiles->sync({stickerMessage, gone, local}, [](const ChatMessage& m) { return m.id() == QStringLiteral("m3"); });
    EXPECT_GT(f.tiles->revision(), before);
    EXPECT_FALSE(f.of(gone));
    EXPECT_FALSE(f.of(local));
    RemoteMessageAttachments* tiles = f.of(stickerMessage);
    ASSERT_TRUE(tiles);
    tiles->setShown(true);
    f.frame();
    EXPECT_EQ(f.statusOf(sticker), Status::available) << "a sticker downloads like an image";
    EXPECT_EQ(tiles->faces().front().tileKey, QStringLiteral("remote-sticker-attachment-s1"));
    // The file is available at this point, so a plain image would open its preview; the sticker
    // must not.
    tiles->press(sticker.id);
    EXPECT_TRUE(f.previews.isEmpty());

    // A message that leaves takes its tiles along.
    const int shown = f.tiles->revision();
    // An empty list removes the tiles of messages that are no longer there, and the revision has
    // to grow for that as well.
    f.tiles->sync({}, {});
    EXPECT_FALSE(f.of(stickerMessage));
    EXPECT_GT(f.tiles->revision(), shown);
}

// Save buttons are made through the host's factory, whose log shows how often it ran and for which
// attachment.
TEST(RemoteMessageAttachmentsTest, OnlyVideosGetASaveButtonWhoseSnackBarsNeedTheTileOnScreen) {
    TilesFixture f;
    const Attachment video = attachmentOf("v1", AttachmentKind::video, "passeio.mp4", "video/mp4");
    const ChatMessage m = messageWith("m1", {pdf(), photo(), video});
    f.tiles->sync({m}, {});
    RemoteMessageAttachments* tiles = f.of(m);
    EXPECT_FALSE(tiles->saveButton(QStringLiteral("d1"))) << "documents stay where they are";
    EXPECT_FALSE(tiles->saveButton(QStringLiteral("p1"))) << "photos save from their preview";
    MediaSaveButton* button = tiles->saveButton(QStringLiteral("v1"));
    ASSERT_TRUE(button);
    // Asking again returns the same object, so signal connections made on the first one stay good.
    // The log below confirms that the factory ran once.
    EXPECT_EQ(tiles->saveButton(QStringLiteral("v1")), button) << "one button per video";
    EXPECT_EQ(f.saveButtonsMade, QStringList{QStringLiteral("v1")});

    // The signal is emitted directly, without any saving, to test just the path from button to
    // host notice. The tile has not been shown yet, so the first message is dropped, not kept for
    // later: after setShown only the second one arrives.
    emit button->snackBar(QStringLiteral("Vídeo salvo na galeria."));
    EXPECT_TRUE(f.notices.isEmpty()) << "nobody shows the tile";
    tiles->setShown(true);
    emit button->snackBar(QStringLiteral("Vídeo salvo na galeria."));
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("Vídeo salvo na galeria.")});
}

// Swaps the session while a tile is on screen, as happens when the manager behind the tiles is
// replaced.
TEST(RemoteMessageAttachmentsTest, ANewSessionsManagerMakesShownTilesCheckAgain) {
    TilesFixture f;
    const Attachment image = photo();
    const ChatMessage m = messageWith("m1", {image});
    f.tiles->sync({m}, {});
    f.of(m)->setShown(true);
    f.frame();
    ASSERT_EQ(f.statusOf(image), Status::available);

    // The old manager, source and opener go away here, and the new source starts with no cached
    // files and downloads at 0.
    f.session = std::make_unique<Session>();
    // The message list is identical, so the different manager is all that can make this sync reset
    // the faces and schedule checks.
    f.tiles->sync({m}, {});
    EXPECT_EQ(f.of(m)->faces().front().status, Status::idle) << "the new manager knows nothing yet";
    f.frame();
    // setShown was not called again: the tile is still known as shown, which is why the image
    // downloads from the new source. The count is 1 because it belongs to that source alone.
    EXPECT_EQ(f.session->source->downloads, 1);
    EXPECT_EQ(f.of(m)->faces().front().status, Status::available);
}

}  // namespace
}  // namespace trivalo::conversations
