#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/auth/token_store.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"
#include "features/conversations/data/attachment_cache/attachment_cache_policy.h"
#include "features/conversations/data/attachment_cache/cached_attachment.h"
#include "features/conversations/domain/attachment.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The signed-in user's attachment files on disk: downloads each attachment once into a
// content-addressed folder, answers what is already there, keeps the user's own voice notes after
// their upload, and trims the folder by the user's size and age policy.
//
// Files are written through partial files renamed into place, so a reader never sees half a file.
// Maintenance (clear, policy) runs behind a gate: it starts only once the reads and downloads that
// were running when it was asked have ended, later reads and downloads wait for it, and it never
// deletes a file whose name is being read or written.
//
// Operations may outlive the service object: what they need is shared with them. After dispose()
// downloads and voice copies stop; reads, eviction, usage and clear still work on the folder.
class HttpAttachmentDownloadService {
public:
    static constexpr std::chrono::milliseconds headersLimit{30000};
    static constexpr std::int64_t voiceNoteLimit = 10 * 1024 * 1024;

    struct Inputs {
        std::shared_ptr<network::HttpClient> http;
        QUrl apiBaseUrl;
        std::shared_ptr<auth::TokenStore> tokenStore;
        std::shared_ptr<network::TokenRefresher> refresher;
        std::shared_ptr<AttachmentCachePolicyRepository> policies;  // may be absent
        std::optional<QString> ownerKey;  // JSON text of [environment id, user id]; none signed out
        QString cacheRoot;                // application support + "/attachment-cache-v1"
        async::Clock* clock = nullptr;
    };

    explicit HttpAttachmentDownloadService(Inputs inputs);
    ~HttpAttachmentDownloadService();  // disposes
    HttpAttachmentDownloadService(const HttpAttachmentDownloadService&) = delete;
    HttpAttachmentDownloadService& operator=(const HttpAttachmentDownloadService&) = delete;

    // The complete file of the attachment, when its length is the attachment's size. With
    // `markUsed` a found file counts as used now and a file of another length is deleted.
    QCoro::Task<std::optional<CachedAttachment>> getCachedAttachment(Attachment attachment, bool markUsed = true);
    // The cached file, else one shared download of it for every caller.
    QCoro::Task<CachedAttachment> getOrDownloadAttachment(Attachment attachment);
    // Keeps the user's own voice note that was just uploaded, copied from `localFile`.
    QCoro::Task<void> retainUploadedVoice(QString attachmentId, QString localFile, std::int64_t size, QString checksum);
    QCoro::Task<void> evictAttachment(Attachment attachment);
    QCoro::Task<AttachmentCacheUsage> calculateUsage();
    QCoro::Task<AttachmentCacheClearResult> clearCache();

    QCoro::Task<AttachmentCachePolicyResult> applyConfiguredCachePolicy(QSet<QString> protectedCompleteNames = {});
    // One application per key during the service's life; later calls with the key share it.
    QCoro::Task<AttachmentCachePolicyResult> applyConfiguredCachePolicyOnce(QString key);
    // Results of the applications that ended before dispose().
    async::Stream<AttachmentCachePolicyResult> cachePolicyResults() const;

    void dispose();

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

}  // namespace trivalo::conversations
