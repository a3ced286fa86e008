#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// The size limit of the attachment cache. storageValue is what the cache policy stores.
enum class AttachmentCacheSizeLimit { mb500, gb1, gb2, gb5, unlimited };

QString storageValue(AttachmentCacheSizeLimit limit);
// Exact comparison; none for a text that names no member (the policy store then falls back).
std::optional<AttachmentCacheSizeLimit> attachmentCacheSizeLimitFromStorage(const QString& text);
// The Portuguese text shown; the screens translate it through the text lookup.
QString label(AttachmentCacheSizeLimit limit);
// None for `unlimited`.
std::optional<std::int64_t> maxBytes(AttachmentCacheSizeLimit limit);

// How long a cached file stays.
enum class AttachmentCacheRetention { days7, days30, days90, year1, keepForever };

QString storageValue(AttachmentCacheRetention retention);
std::optional<AttachmentCacheRetention> attachmentCacheRetentionFromStorage(const QString& text);
QString label(AttachmentCacheRetention retention);
// None for `keepForever` (stored as "forever"; the bare word is a Qt macro).
std::optional<std::chrono::seconds> maxAge(AttachmentCacheRetention retention);

// Results of saving a received attachment to one of the user's folders.
enum class ImageGalleryExportResult { saved, unsupported, invalidImage, unavailable, discarded };
enum class VideoGalleryExportResult { saved, unsupported, invalidVideo, unavailable, discarded };
enum class AudioMusicExportResult { saved, unsupported, invalidAudio, unavailable, discarded };
enum class DocumentDownloadsExportResult { saved, unsupported, invalidDocument, unavailable, discarded };

}  // namespace trivalo::conversations
