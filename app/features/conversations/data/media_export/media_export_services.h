#pragma once

#include "features/conversations/data/attachment_cache/cached_attachment.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/attachment_storage_values.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Places a copy of a cached file among the user's files. Each takes the safe file name, the
// normalised media type and the source file; failures are raised to the caller.
class MediaSaveGateway {
public:
    virtual ~MediaSaveGateway() = default;
    virtual QCoro::Task<void> save(QString fileName, QString mimeType, QString sourceFile) = 0;
};

// The Pictures folder copy used for photos and videos on the desktop. `picturesFolder` is read at
// every save; `fallbackStem` names a copy whose stem keeps no usable character.
class PicturesGalleryGateway final : public MediaSaveGateway {
public:
    PicturesGalleryGateway(std::function<QString()> picturesFolder, QString fallbackStem);
    QCoro::Task<void> save(QString fileName, QString mimeType, QString sourceFile) override;

private:
    std::function<QString()> _picturesFolder;
    QString _fallbackStem;
};

// Where a service finds the downloaded file of an attachment (none when it is not cached).
using CachedFileSource = std::function<QCoro::Task<std::optional<CachedAttachment>>(Attachment)>;
// Whether the platform offers this kind of save; read at every call.
using PlatformSwitch = std::function<bool()>;
// Whether a save that waited may still go ahead (the screen that asked may be gone).
using StillAllowed = std::function<bool()>;

// The four services share one shape: check the type, find the cached file, build the safe name,
// hand it to the gateway. Only expected outcomes are answered; the gateway's failures are raised.
// What they hold is the same: where cached files are found, where copies go, the platform switch.
class MediaExportService {
public:
    MediaExportService(CachedFileSource cache, std::shared_ptr<MediaSaveGateway> gateway, PlatformSwitch enabled);

protected:
    CachedFileSource _cache;
    std::shared_ptr<MediaSaveGateway> _gateway;
    PlatformSwitch _enabled;
};

class ImageGalleryExportService : private MediaExportService {
public:
    using MediaExportService::MediaExportService;
    QCoro::Task<ImageGalleryExportResult> save(Attachment attachment, StillAllowed stillAllowed = {});
};

class VideoGalleryExportService : private MediaExportService {
public:
    using MediaExportService::MediaExportService;
    QCoro::Task<VideoGalleryExportResult> save(Attachment attachment, StillAllowed stillAllowed = {});
};

class AudioMusicExportService : private MediaExportService {
public:
    using MediaExportService::MediaExportService;
    QCoro::Task<AudioMusicExportResult> save(Attachment attachment);
};

class DocumentDownloadsExportService : private MediaExportService {
public:
    using MediaExportService::MediaExportService;
    QCoro::Task<DocumentDownloadsExportResult> save(Attachment attachment);
};

// The desktop's switches: photos and videos are saved into Pictures; audio and documents are not
// offered (their targets exist only on phones).
bool desktopSavesImages();
bool desktopSavesVideos();
bool desktopSavesAudio();
bool desktopSavesDocuments();

}  // namespace trivalo::conversations
