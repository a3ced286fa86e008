/*
 * Saves already downloaded attachments among the user's files through a gateway, and supplies the
 * gateway that copies into the Pictures folder. Each service's save tests its platform switch
 * first, then the attachment's kind and file name, and only then starts the cache lookup. The
 * lookup goes to one shared coroutine, which differs per service only in the result type, the
 * check on the cached file and the optional permission callback. Refusals come back as result
 * values, while exceptions from the lookup or the gateway reach whoever awaits the save.
 */
#include "features/conversations/data/media_export/media_export_services.h"

#include "features/conversations/data/media_export/media_file_names.h"
#include "features/conversations/data/media_export/pictures_copy.h"

#include <QFileInfo>

namespace trivalo::conversations {

namespace {

// Both sides of a type comparison pass through here, so " Image/PNG " equals "image/png".
// Parameters stay in place: "text/plain; charset=utf-8" does not equal "text/plain".
QString normalised(const QString& mimeType) {
    return mimeType.trimmed().toLower();
}

// The exact size rules out a partly written file, and isFile() rules out a directory. An asked
// size of 0 is met only by an empty file.
bool fileHolds(const QString& path, std::int64_t size) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() == size;
}

// The cached answer must describe what was asked: a file of another attachment, type or size
// would be saved under this one's name.
bool describesSame(const std::optional<CachedAttachment>& cached, const Attachment& asked, bool sameKind) {
    // The empty case must be tested first, since the later terms dereference it. Without sameKind
    // the recorded kind and size are ignored, but the file on disk must still have the asked size:
    // asked 500, recorded 0, on disk 500 passes for a document and fails for a video.
    return cached && cached->attachment.id == asked.id &&
           (!sameKind || cached->attachment.kind == asked.kind) &&
           normalised(cached->attachment.mimeType) == normalised(asked.mimeType) &&
           (!sameKind || cached->attachment.size == asked.size) && fileHolds(cached->file, asked.size);
}

// Whether the cache's answer may be saved for the attachment asked.
using CachedCheck = bool (*)(const std::optional<CachedAttachment>&, const Attachment&);

bool cachedFileExists(const std::optional<CachedAttachment>& cached, const Attachment&) {
    return cached && QFileInfo::exists(cached->file);
}
bool cachedIsTheAttachment(const std::optional<CachedAttachment>& cached, const Attachment& asked) {
    return describesSame(cached, asked, true);
}
bool cachedIsTheFile(const std::optional<CachedAttachment>& cached, const Attachment& asked) {
    return describesSame(cached, asked, false);
}

// The steps every kind shares once the attachment passed its own checks: wait for the cached file,
// check it, ask whether the save is still wanted, hand it to the gateway. The task holds what it
// uses, so the service may go while the cache answers.
template <class Result>
QCoro::Task<Result> saveCached(QCoro::Task<std::optional<CachedAttachment>> lookup,
                               std::shared_ptr<MediaSaveGateway> gateway, Attachment attachment, QString name,
                               CachedCheck usable, StillAllowed stillAllowed) {
    const std::optional<CachedAttachment> cached = co_await std::move(lookup);
    // Every check returns false for an empty answer, which is what makes the cached->file access
    // below valid. A new check must keep that rule.
    if (!usable(cached, attachment)) {
        co_return Result::unavailable;
    }
    // Asked after the wait because the answer can change during it. An empty callback counts as
    // permission, and nothing asks again once the gateway has started.
    if (stillAllowed && !stillAllowed()) {
        co_return Result::discarded;
    }
    auto saving = gateway->save(name, normalised(attachment.mimeType), cached->file);
    co_await saving;
    co_return Result::saved;
}

}  // namespace

PicturesGalleryGateway::PicturesGalleryGateway(std::function<QString()> picturesFolder, QString fallbackStem)
    : _picturesFolder(std::move(picturesFolder)), _fallbackStem(std::move(fallbackStem)) {}

// There is no suspension point before the copy, and a QCoro task starts at once, so the copy runs
// on the calling thread. A failure is kept in the task and rethrown when it is awaited.
QCoro::Task<void> PicturesGalleryGateway::save(QString fileName, QString, QString sourceFile) {
    saveReceivedFileToPictures(_picturesFolder(), sourceFile, picturesFileName(fileName, _fallbackStem));
    co_return;
}

MediaExportService::MediaExportService(CachedFileSource cache, std::shared_ptr<MediaSaveGateway> gateway,
                                       PlatformSwitch enabled)
    : _cache(std::move(cache)), _gateway(std::move(gateway)), _enabled(std::move(enabled)) {}

QCoro::Task<ImageGalleryExportResult> ImageGalleryExportService::save(Attachment attachment, StillAllowed stillAllowed) {
    if (!_enabled()) {
        co_return ImageGalleryExportResult::unsupported;
    }
    const auto name = safeImageFileName(attachment.fileName, attachment.mimeType);
    if (attachment.kind != AttachmentKind::image || !name) {
        co_return ImageGalleryExportResult::invalidImage;
    }
    // Members are read only up to this call; code added after the await below must not touch them.
    // The attachment is copied into both arguments because their evaluation order is unspecified,
    // so moving it into one could empty the other.
    auto saving = saveCached<ImageGalleryExportResult>(_cache(attachment), _gateway, attachment, *name,
                                                       cachedFileExists, std::move(stillAllowed));
    co_return co_await std::move(saving);
}

QCoro::Task<VideoGalleryExportResult> VideoGalleryExportService::save(Attachment attachment, StillAllowed stillAllowed) {
    if (!_enabled()) {
        co_return VideoGalleryExportResult::unsupported;
    }
    const auto name = safeMediaFileName(AttachmentKind::video, attachment.fileName, attachment.mimeType);
    // A size of zero or less is refused before any lookup, so the later size comparison always
    // works with a positive number.
    if (attachment.kind != AttachmentKind::video || !name || attachment.size <= 0) {
        co_return VideoGalleryExportResult::invalidVideo;
    }
    auto saving = saveCached<VideoGalleryExportResult>(_cache(attachment), _gateway, attachment, *name,
                                                       cachedIsTheAttachment, std::move(stillAllowed));
    co_return co_await std::move(saving);
}

QCoro::Task<AudioMusicExportResult> AudioMusicExportService::save(Attachment attachment) {
    if (!_enabled()) {
        co_return AudioMusicExportResult::unsupported;
    }
    const auto name = safeMediaFileName(AttachmentKind::audio, attachment.fileName, attachment.mimeType);
    if (!isSupportedAudio(attachment) || !name || attachment.size <= 0) {
        co_return AudioMusicExportResult::invalidAudio;
    }
    // The empty callback means this save never answers discarded.
    auto saving = saveCached<AudioMusicExportResult>(_cache(attachment), _gateway, attachment, *name,
                                                     cachedIsTheAttachment, {});
    co_return co_await std::move(saving);
}

QCoro::Task<DocumentDownloadsExportResult> DocumentDownloadsExportService::save(Attachment attachment) {
    if (!_enabled()) {
        co_return DocumentDownloadsExportResult::unsupported;
    }
    const auto name = safeMediaFileName(AttachmentKind::document, attachment.fileName, attachment.mimeType);
    // Size is not tested here: an empty document with an empty cached file is saved, while a
    // negative size matches no file and ends as unavailable.
    if (attachment.kind != AttachmentKind::document || !name) {
        co_return DocumentDownloadsExportResult::invalidDocument;
    }
    auto saving = saveCached<DocumentDownloadsExportResult>(_cache(attachment), _gateway, attachment, *name,
                                                            cachedIsTheFile, {});
    co_return co_await std::move(saving);
}

// These four fit PlatformSwitch as they stand. A service given one that returns false answers
// unsupported without starting a lookup.
bool desktopSavesImages() { return true; }
bool desktopSavesVideos() { return true; }
bool desktopSavesAudio() { return false; }
bool desktopSavesDocuments() { return false; }

}  // namespace trivalo::conversations
