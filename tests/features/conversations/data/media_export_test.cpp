/*
 * Tests the path of an attachment from the cache to the Pictures folder, first in pieces and then
 * as a whole. A service checks that saving is switched on and that the request is valid, asks the
 * cache for the file, compares the description it gets back, and passes a name, type and path to a
 * gateway. The Pictures gateway narrows the name once more and copies without replacing existing
 * files. Files live in temporary directories, and the service tasks are driven by pumping a
 * FakeClock through run().
 */
#include "features/conversations/data/media_export/media_export_services.h"
#include "features/conversations/data/media_export/media_file_names.h"
#include "features/conversations/data/media_export/pictures_copy.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using async::FakeClock;

// Returns the path so that a call can directly initialise a source. The file is flushed and closed
// when `file` goes out of scope.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, so compare against non-empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MediaFileNamesTest, SafeNamesOfEachKind) {
    // Longer than the limit of 80 characters, which applies to the stem: with .gif the result has
    // 84.
    const QString stem100(100, u'a');
    // Image names keep few characters: é and the space become underscores, and .final is dropped.
    // Video names keep accents and spaces but replace : and ?. Folders are cut off in both slash
    // styles, the extension is lowercased, and a stem with nothing usable left becomes the
    // fallback name. The type is trimmed and compared without case; if it is unsupported or
    // disagrees with the extension, there is no name.
    const struct Case {
        AttachmentKind kind;
        QString fileName;
        QString mimeType;
        std::optional<QString> expected;
    } cases[] = {
        {AttachmentKind::image, "Férias 2024.final.JPG", "image/jpeg", "F_rias_2024.jpg"},
        {AttachmentKind::image, "C:\\photos/../é é.png", " IMAGE/PNG ", "trivalo_image.png"},
        {AttachmentKind::image, stem100 + ".gif", "image/gif", QString(80, u'a') + ".gif"},
        {AttachmentKind::image, "photo.jpg", "image/bmp", std::nullopt},
        {AttachmentKind::video, "clip.MP4", "video/mp4", "clip.mp4"},
        {AttachmentKind::video, "clip.mov", "video/mp4", std::nullopt},
        {AttachmentKind::video, "dir\\Meu vídeo: 1?.mov", "video/quicktime", "Meu vídeo_ 1_.mov"},
        {AttachmentKind::video, "trailing. .webm", "video/webm", "trailing.webm"},
        {AttachmentKind::video, "...webm", "video/webm", "trivalo_video.webm"},
        {AttachmentKind::video, ".mp4", "video/mp4", std::nullopt},
        {AttachmentKind::video, "..", "video/mp4", std::nullopt},
        {AttachmentKind::video, stem100 + ".mp4", "video/mp4", QString(80, u'a') + ".mp4"},
        {AttachmentKind::audio, "song.Mp3", "audio/mpeg", "song.mp3"},
        {AttachmentKind::document, "relatório\t1.DOCX",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "relatório_1.docx"},
    };
    for (const Case& c : cases) {
        const auto name = c.kind == AttachmentKind::image ? safeImageFileName(c.fileName, c.mimeType)
                                                          : safeMediaFileName(c.kind, c.fileName, c.mimeType);
        EXPECT_EQ(name, c.expected) << c.fileName.toStdString();
    }
}

// A video's safe name may hold what the Pictures copy refuses; the copy's name maps it.
TEST(MediaFileNamesTest, PicturesNamesOfVideosAreAcceptedByTheCopy) {
    // In the first row í and the spaces become underscores and the trailing underscore is dropped,
    // giving Meu_v_deo__1. An inner dot is replaced too, and a stem of underscores alone gives way
    // to the fallback passed in.
    const struct Case {
        QString safeName;
        QString expected;
    } cases[] = {
        {"Meu vídeo_ 1_.mov", "Meu_v_deo__1.mov"},
        {"clip.mp4", "clip.mp4"},
        {"ééé.webm", "trivalo_video.webm"},
        {"a.b c.mp4", "a_b_c.mp4"},
    };
    QTemporaryDir dir;
    const QString source = writeFile(dir.filePath("source"), "video");
    for (const Case& c : cases) {
        const QString name = picturesFileName(c.safeName, QStringLiteral("trivalo_video"));
        EXPECT_EQ(name, c.expected);
        // The Pictures folder does not exist before the first pass; the copy creates it.
        EXPECT_NO_THROW(copyToPictures(source, dir.filePath("Pictures"), name)) << name.toStdString();
    }
}

TEST(PicturesCopyTest, NeverOverwritesAndRefusesUnsafeNames) {
    QTemporaryDir dir;
    // Neither level exists yet, so the first copy must create both.
    const QString pictures = dir.filePath("Pictures/nested");
    const QString first = writeFile(dir.filePath("a"), "first");
    const QString second = writeFile(dir.filePath("b"), "second");

    EXPECT_EQ(copyToPictures(first, pictures, "photo.jpg"), pictures + "/photo.jpg");
    // The number goes before the extension, and counting starts at 1.
    EXPECT_EQ(copyToPictures(second, pictures, "photo.jpg"), pictures + "/photo (1).jpg");
    // A dangling link holds its name too: creating through it would write outside the folder.
    QFile::link(dir.filePath("nowhere"), pictures + "/photo (2).jpg");
    EXPECT_EQ(copyToPictures(second, pictures, "photo.jpg"), pictures + "/photo (3).jpg");
    EXPECT_EQ(readFile(pictures + "/photo.jpg"), "first");
    EXPECT_EQ(readFile(pictures + "/photo (1).jpg"), "second");
    // Had the copy followed the link, this file would now exist.
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere")));

    // Refused are a path, a space, a missing extension, a hyphen in the extension and a letter
    // outside ASCII. The rule covers the requested name only: the copy itself adds a space and
    // brackets when it numbers a duplicate.
    for (const QString& bad : {QStringLiteral("../photo.jpg"), QStringLiteral("a b.jpg"), QStringLiteral("photo"),
                               QStringLiteral("photo.j-g"), QStringLiteral("é.jpg")}) {
        // Written out as try and catch because the message is checked as well as the type.
        try {
            copyToPictures(first, pictures, bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const formatting::FormatException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Nome de arquivo inválido."));
        }
    }
    try {
        // An empty folder path stands for a Pictures folder that could not be found; it is refused
        // with an error of its own.
        saveReceivedFileToPictures(QString(), first, "photo.jpg");
        ADD_FAILURE();
    } catch (const MediaSaveFileException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Pasta Imagens indisponível."));
    }
}

TEST(PicturesCopyTest, AFailedCopyLeavesNoFile) {
    QTemporaryDir dir;
    const QString pictures = dir.filePath("Pictures");
    // Opens, but its first read fails: the copy fails after its file was created.
    EXPECT_THROW(copyToPictures(QStringLiteral("/proc/self/mem"), pictures, "photo.jpg"), MediaSaveFileException);
    // This one fails earlier, since the source cannot be opened at all.
    EXPECT_THROW(copyToPictures(dir.filePath("missing"), pictures, "photo.jpg"), MediaSaveFileException);
    // The System filter makes the listing include broken links and special files, which would
    // otherwise go unnoticed.
    EXPECT_TRUE(QDir(pictures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

// Notes each request as three consecutive entries and finishes at once without touching a file, so
// an empty list means the gateway was not reached.
struct RecordingGateway final : MediaSaveGateway {
    QStringList saved;  // name, type, source
    QCoro::Task<void> save(QString fileName, QString mimeType, QString sourceFile) override {
        saved << fileName << mimeType << sourceFile;
        co_return;
    }
};

template<class T>
std::optional<T> run(FakeClock& clock, QCoro::Task<T> task) {
    auto future = async::toFuture(std::move(task));
    // This pump lets the task finish; the one after then() delivers the callback. If no result has
    // arrived by then, the function returns nullopt, and the comparison fails instead of blocking.
    clock.pump();
    std::optional<T> value;
    future.then([&value](const T& result) { value = result; });
    clock.pump();
    return value;
}

// The size is taken as given and not measured, so callers pass 5 to match the five bytes they
// write. The id is the same for each attachment unless a test changes it.
Attachment attachmentOf(AttachmentKind kind, QString fileName, QString mimeType, std::int64_t size) {
    Attachment attachment;
    attachment.id = QStringLiteral("att-1");
    attachment.kind = kind;
    attachment.status = AttachmentStatus::attached;
    attachment.fileName = std::move(fileName);
    attachment.mimeType = std::move(mimeType);
    attachment.size = size;
    return attachment;
}

TEST(MediaExportServicesTest, VideoSaveChecksWhatTheCacheAnswers) {
    FakeClock clock;
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath("cached"), "12345");
    // Capitals in the name and type and the leading space are deliberate: the first case shows
    // that they do not prevent a save.
    const Attachment video = attachmentOf(AttachmentKind::video, "Meu vídeo.MP4", " Video/MP4", 5);
    // The source ignores what it is asked for, so a case can make the cache describe a different
    // attachment. Captures are copies because the parameters end with this call. The coroutine
    // reads them from the closure, which therefore has to outlive the task.
    const auto answer = [&](Attachment cachedAs, QString path) -> CachedFileSource {
        return [cachedAs, path](Attachment) -> QCoro::Task<std::optional<CachedAttachment>> {
            co_return CachedAttachment{cachedAs, path};
        };
    };
    Attachment otherSize = video;
    otherSize.size = 6;
    Attachment otherId = video;
    otherId.id = QStringLiteral("att-2");
    // A fault in the request itself, such as .mov with video/mp4 or a size of 0, gives
    // invalidVideo. A fault in the cache's answer, such as another size, another id or a missing
    // file, gives unavailable. An empty stillAllowed means that no such check is made.
    const struct Case {
        const char* name;
        Attachment asked;
        CachedFileSource cache;
        bool enabled;
        StillAllowed stillAllowed;
        VideoGalleryExportResult expected;
    } cases[] = {
        {"saved", video, answer(video, file), true, {}, VideoGalleryExportResult::saved},
        {"switched off", video, answer(video, file), false, {}, VideoGalleryExportResult::unsupported},
        {"wrong extension", attachmentOf(AttachmentKind::video, "clip.mov", "video/mp4", 5), answer(video, file), true,
         {}, VideoGalleryExportResult::invalidVideo},
        {"no size", attachmentOf(AttachmentKind::video, "clip.mp4", "video/mp4", 0), answer(video, file), true, {},
         VideoGalleryExportResult::invalidVideo},
        {"cache describes another size", video, answer(otherSize, file), true, {}, VideoGalleryExportResult::unavailable},
        {"cache describes another id", video, answer(otherId, file), true, {}, VideoGalleryExportResult::unavailable},
        {"file gone", video, answer(video, dir.filePath("gone")), true, {}, VideoGalleryExportResult::unavailable},
        {"discarded", video, answer(video, file), true, [] { return false; }, VideoGalleryExportResult::discarded},
    };
    for (const Case& c : cases) {
        // A new gateway for each case keeps an earlier save from hiding a wrong one.
        auto gateway = std::make_shared<RecordingGateway>();
        VideoGalleryExportService service(c.cache, gateway, [enabled = c.enabled] { return enabled; });
        EXPECT_EQ(run(clock, service.save(c.asked, c.stillAllowed)), c.expected) << c.name;
        // The gateway must be called exactly in the cases that expect `saved`; a refusal that came
        // after the call would fail here.
        EXPECT_EQ(gateway->saved.isEmpty(), c.expected != VideoGalleryExportResult::saved) << c.name;
    }
}

// End to end on the desktop: photo and video land in Pictures under names the copy takes; audio
// and documents are not offered and never reach a gateway.
TEST(MediaExportServicesTest, DesktopSavesPhotosAndVideosIntoPictures) {
    FakeClock clock;
    QTemporaryDir dir;
    const QString pictures = dir.filePath("Pictures");
    const QString cachedFile = writeFile(dir.filePath("cached"), "bytes");
    // Repeats the attachment it was asked for, so the comparison of id and size passes for
    // whatever a test sends.
    const CachedFileSource cache = [cachedFile](Attachment attachment) -> QCoro::Task<std::optional<CachedAttachment>> {
        co_return CachedAttachment{attachment, cachedFile};
    };
    const auto folder = [pictures] { return pictures; };

    ImageGalleryExportService images(
        cache, std::make_shared<PicturesGalleryGateway>(folder, QStringLiteral("trivalo_image")), desktopSavesImages);
    VideoGalleryExportService videos(
        cache, std::make_shared<PicturesGalleryGateway>(folder, QStringLiteral("trivalo_video")), desktopSavesVideos);
    // One gateway serves both services, so a single check covers them.
    auto unreachable = std::make_shared<RecordingGateway>();
    AudioMusicExportService audio(cache, unreachable, desktopSavesAudio);
    DocumentDownloadsExportService documents(cache, unreachable, desktopSavesDocuments);

    const Attachment photo = attachmentOf(AttachmentKind::image, "Férias 2024.final.JPG", "image/jpeg", 5);
    EXPECT_EQ(run(clock, images.save(photo)), ImageGalleryExportResult::saved);
    // The second save of the same photo succeeds under a numbered name and does not replace the
    // first.
    EXPECT_EQ(run(clock, images.save(photo)), ImageGalleryExportResult::saved);
    // The name changes in the gateway: the safe video name keeps the space and the í, and the
    // Pictures name turns both into underscores.
    EXPECT_EQ(run(clock, videos.save(attachmentOf(AttachmentKind::video, "Meu vídeo.mp4", "video/mp4", 5))),
              VideoGalleryExportResult::saved);
    EXPECT_EQ(run(clock, audio.save(attachmentOf(AttachmentKind::audio, "a.mp3", "audio/mpeg", 5))),
              AudioMusicExportResult::unsupported);
    EXPECT_EQ(run(clock, documents.save(attachmentOf(AttachmentKind::document, "a.pdf", "application/pdf", 5))),
              DocumentDownloadsExportResult::unsupported);
    EXPECT_TRUE(unreachable->saved.isEmpty());

    QStringList saved = QDir(pictures).entryList(QDir::Files, QDir::Name);
    // The numbered copy sorts first because a space comes before a dot.
    EXPECT_EQ(saved, (QStringList{"F_rias_2024 (1).jpg", "F_rias_2024.jpg", "Meu_v_deo.mp4"}));
    EXPECT_EQ(readFile(pictures + "/Meu_v_deo.mp4"), "bytes");

    const CachedFileSource nothing = [](Attachment) -> QCoro::Task<std::optional<CachedAttachment>> {
        co_return std::nullopt;
    };
    // The cache holds no file, so the service answers unavailable although saving images is
    // switched on.
    ImageGalleryExportService uncached(nothing, unreachable, desktopSavesImages);
    EXPECT_EQ(run(clock, uncached.save(photo)), ImageGalleryExportResult::unavailable);
    // The name and type suit an image, but the kind is video, and that alone makes the request
    // invalid.
    EXPECT_EQ(run(clock, images.save(attachmentOf(AttachmentKind::video, "a.jpg", "image/jpeg", 5))),
              ImageGalleryExportResult::invalidImage);
}

}  // namespace
}  // namespace trivalo::conversations
