#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/network/download_network_context.h"
#include "core/state/controller.h"
#include "features/conversations/application/attachments/attachment_download_view_state.h"
#include "features/conversations/application/attachments/attachment_file_opener.h"
#include "features/conversations/data/attachment_cache/attachment_cache_policy.h"
#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"
#include "features/conversations/domain/attachment_auto_download.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// What the download manager uses of the attachment cache.
class AttachmentDownloadSource {
public:
    virtual ~AttachmentDownloadSource() = default;
    virtual QCoro::Task<std::optional<CachedAttachment>> getCachedAttachment(Attachment attachment, bool markUsed) = 0;
    virtual QCoro::Task<CachedAttachment> getOrDownloadAttachment(Attachment attachment) = 0;
    virtual QCoro::Task<void> evictAttachment(Attachment attachment) = 0;
    virtual QCoro::Task<void> applyConfiguredCachePolicyOnce(QString key) = 0;
    virtual async::Stream<AttachmentCachePolicyResult> cachePolicyResults() = 0;
};

// The signed-in session's cache service.
class HttpAttachmentDownloadSource final : public AttachmentDownloadSource {
public:
    explicit HttpAttachmentDownloadSource(std::shared_ptr<HttpAttachmentDownloadService> service);

    QCoro::Task<std::optional<CachedAttachment>> getCachedAttachment(Attachment attachment, bool markUsed) override;
    QCoro::Task<CachedAttachment> getOrDownloadAttachment(Attachment attachment) override;
    QCoro::Task<void> evictAttachment(Attachment attachment) override;
    QCoro::Task<void> applyConfiguredCachePolicyOnce(QString key) override;
    async::Stream<AttachmentCachePolicyResult> cachePolicyResults() override;

private:
    std::shared_ptr<HttpAttachmentDownloadService> _service;
};

// The user's automatic-download choices as the settings keep them; a missing or unreadable value
// loads as the defaults, a failing store throws.
class MediaAutoDownloadPreferencesRepository {
public:
    virtual ~MediaAutoDownloadPreferencesRepository() = default;
    virtual QCoro::Task<MediaAutoDownloadPreferences> load() = 0;
};

// Decides for every attachment a screen shows whether its file is here, whether it may be fetched
// now, and what to show meanwhile; its state maps attachment ids to what the tiles draw.
//
// One start runs per attachment id: a second start, automatic or manual, joins the running one
// (and so may end in the automatic block). Nothing is published after dispose(): every step that
// waited checks the manager first, so a manager replaced by a new session never shows late
// results. Starts never fail to their caller (every failure ends in a published state); open
// throws AttachmentOpenException.
class AttachmentDownloadManager final : public state::Controller<AttachmentDownloadStates> {
    Q_OBJECT

public:
    struct Inputs {
        std::shared_ptr<AttachmentDownloadSource> service;
        std::shared_ptr<AttachmentFileOpener> opener;
        std::shared_ptr<network::DownloadNetworkContextSource> network;       // absent: every start may download
        std::shared_ptr<MediaAutoDownloadPreferencesRepository> preferences;  // absent: any network that is online
        std::optional<QString> sessionKey;  // applies the configured cache policy once for it
    };

    explicit AttachmentDownloadManager(Inputs inputs, QObject* parent = nullptr);
    ~AttachmentDownloadManager() override;

    AttachmentDownloadViewState stateFor(const Attachment& attachment) const;

    // An automatic start under the user's rules.
    QCoro::Task<void> ensureAvailable(Attachment attachment);
    // A start by hand: only an offline network stops it.
    QCoro::Task<void> downloadNow(Attachment attachment);
    // Shows an already cached file as available without downloading and without counting it as
    // used; never overwrites an entry that changed meanwhile or one a start is working on.
    QCoro::Task<void> restoreCached(Attachment attachment);
    // Hands the cached file to the opener. Throws AttachmentOpenException ("Descarregue o anexo
    // antes de o abrir." when the file is gone, which also resets the entry to idle).
    QCoro::Task<void> open(Attachment attachment);
    QCoro::Task<void> evict(Attachment attachment);
    // Available entries whose cache file name is in `completeNames` become idle.
    void invalidateCachedEntries(const QSet<QString>& completeNames);
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Whether a start is running for the id (tests and the voice tile's second start read it).
    bool isStarting(const QString& attachmentId) const;

private:
    struct Start {
        std::uint64_t serial = 0;
        async::Future<void> done;
    };

    async::Future<void> start(const Attachment& attachment, bool automatic);
    static QCoro::Task<void> runStart(QPointer<AttachmentDownloadManager> self, Attachment attachment, bool automatic,
                                      std::uint64_t serial, async::Completer<void> completer);
    static QCoro::Task<void> availabilitySteps(QPointer<AttachmentDownloadManager> self, Attachment attachment,
                                               bool automatic);
    static QCoro::Task<bool> mayDownload(QPointer<AttachmentDownloadManager> self, Attachment attachment,
                                         bool automatic);
    static QCoro::Task<void> applyPolicyOnce(std::shared_ptr<AttachmentDownloadSource> service, QString key);
    // The one check after every wait: the manager still exists and was not disposed.
    static bool current(const QPointer<AttachmentDownloadManager>& self) { return self && !self->_disposed; }
    void put(const QString& attachmentId, AttachmentDownloadViewState entry);

    std::shared_ptr<AttachmentDownloadSource> _service;
    std::shared_ptr<AttachmentFileOpener> _opener;
    std::shared_ptr<network::DownloadNetworkContextSource> _network;
    std::shared_ptr<MediaAutoDownloadPreferencesRepository> _preferences;
    QHash<QString, Start> _starts;
    std::uint64_t _nextSerial = 0;
    async::ScopedSubscription _policyResults;
    bool _disposed = false;
};

}  // namespace trivalo::conversations
