#include "features/conversations/data/media_export/media_export_services.h"

#include "features/conversations/data/media_export/media_file_names.h"
#include "features/conversations/data/media_export/pictures_copy.h"

#include <QFileInfo>

namespace trivalo::conversations {

namespace {

QString normalised(const QString& mimeType) {
    return mimeType.trimmed().toLower();
}

bool fileHolds(const QString& path, std::int64_t size) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() == size;
}

// The cached answer must describe what was asked: a file of another attachment, type or size
// would be saved under this one's name.
bool describesSame(const std::optional<CachedAttachment>& cached, const Attachment& asked, bool sameKind) {
    return cached && cached->attachment.id == asked.id &&
           (!sameKind || cached->attachment.kind == asked.kind) &&
           normalised(cached->attachment.mimeType) == normalised(asked.mimeType) &&
           (!sameKind || cached->attachment.size == asked.size) && fileHolds(cached->file, asked.size);
}

}  // namespace

PicturesGalleryGateway::PicturesGalleryGateway(std::function<QString()> picturesFolder, QString fallbackStem)
    : _picturesFolder(std::move(picturesFolder)), _fallbackStem(std::move(fallbackStem)) {}

QCoro::Task<void> PicturesGalleryGateway::save(QString fileName, QString, QString sourceFile) {
    saveReceivedFileToPictures(_picturesFolder(), sourceFile, picturesFileName(fileName, _fallbackStem));
    co_return;
}

ImageGalleryExportService::ImageGalleryExportService(CachedFileSource cache, std::shared_ptr<MediaSaveGateway> gateway,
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
    const auto gateway = _gateway;
    const std::optional<CachedAttachment> cached = co_await _cache(attachment);
    if (!cached || !QFileInfo::exists(cached->file)) {
        co_return ImageGalleryExportResult::unavailable;
    }
    if (stillAllowed && !stillAllowed()) {
        co_return ImageGalleryExportResult::discarded;
    }
    co_await gateway->save(*name, normalised(attachment.mimeType), cached->file);
    co_return ImageGalleryExportResult::saved;
}

VideoGalleryExportService::VideoGalleryExportService(CachedFileSource cache, std::shared_ptr<MediaSaveGateway> gateway,
                                                     PlatformSwitch enabled)
    : _cache(std::move(cache)), _gateway(std::move(gateway)), _enabled(std::move(enabled)) {}

QCoro::Task<VideoGalleryExportResult> VideoGalleryExportService::save(Attachment attachment, StillAllowed stillAllowed) {
    if (!_enabled()) {
        co_return VideoGalleryExportResult::unsupported;
    }
    const auto name = safeMediaFileName(AttachmentKind::video, attachment.fileName, attachment.mimeType);
    if (attachment.kind != AttachmentKind::video || !name || attachment.size <= 0) {
        co_return VideoGalleryExportResult::invalidVideo;
    }
    const auto gateway = _gateway;
    const std::optional<CachedAttachment> cached = co_await _cache(attachment);
    if (!describesSame(cached, attachment, true)) {
        co_return VideoGalleryExportResult::unavailable;
    }
    if (stillAllowed && !stillAllowed()) {
        co_return VideoGalleryExportResult::discarded;
    }
    co_await gateway->save(*name, normalised(attachment.mimeType), cached->file);
    co_return VideoGalleryExportResult::saved;
}

AudioMusicExportService::AudioMusicExportService(CachedFileSource cache, std::shared_ptr<MediaSaveGateway> gateway,
                                                 PlatformSwitch enabled)
    : _cache(std::move(cache)), _gateway(std::move(gateway)), _enabled(std::move(enabled)) {}

QCoro::Task<AudioMusicExportResult> AudioMusicExportService::save(Attachment attachment) {
    if (!_enabled()) {
        co_return AudioMusicExportResult::unsupported;
    }
    const auto name = safeMediaFileName(AttachmentKind::audio, attachment.fileName, attachment.mimeType);
    if (!isSupportedAudio(attachment) || !name || attachment.size <= 0) {
        co_return AudioMusicExportResult::invalidAudio;
    }
    const auto gateway = _gateway;
    const std::optional<CachedAttachment> cached = co_await _cache(attachment);
    if (!describesSame(cached, attachment, true)) {
        co_return AudioMusicExportResult::unavailable;
    }
    co_await gateway->save(*name, normalised(attachment.mimeType), cached->file);
    co_return AudioMusicExportResult::saved;
}

DocumentDownloadsExportService::DocumentDownloadsExportService(CachedFileSource cache,
                                                               std::shared_ptr<MediaSaveGateway> gateway,
                                                               PlatformSwitch enabled)
    : _cache(std::move(cache)), _gateway(std::move(gateway)), _enabled(std::move(enabled)) {}

QCoro::Task<DocumentDownloadsExportResult> DocumentDownloadsExportService::save(Attachment attachment) {
    if (!_enabled()) {
        co_return DocumentDownloadsExportResult::unsupported;
    }
    const auto name = safeMediaFileName(AttachmentKind::document, attachment.fileName, attachment.mimeType);
    if (attachment.kind != AttachmentKind::document || !name) {
        co_return DocumentDownloadsExportResult::invalidDocument;
    }
    const auto gateway = _gateway;
    const std::optional<CachedAttachment> cached = co_await _cache(attachment);
    if (!describesSame(cached, attachment, false)) {
        co_return DocumentDownloadsExportResult::unavailable;
    }
    co_await gateway->save(*name, normalised(attachment.mimeType), cached->file);
    co_return DocumentDownloadsExportResult::saved;
}

bool desktopSavesImages() { return true; }
bool desktopSavesVideos() { return true; }
bool desktopSavesAudio() { return false; }
bool desktopSavesDocuments() { return false; }

}  // namespace trivalo::conversations
