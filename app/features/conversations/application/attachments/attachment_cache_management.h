#pragma once

#include "core/async/completer.h"
#include "core/async/single_flight.h"
#include "core/session/auth_state.h"
#include "core/state/controller.h"
#include "features/conversations/data/attachment_cache/cached_attachment.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class HttpAttachmentDownloadService;

// The short size text of the attachment cache: "512 B", "1.5 KB", "12.0 MB", "1.2 GB". The decimal
// separator is a point in every language, so the figure reads the same on every screen that shows it.
QString formatAttachmentCacheBytes(std::int64_t bytes);

enum class AttachmentCacheManagementStatus { calculating, ready, clearing, error };

// What the storage row draws. `bytes` and `files` are those of the last measurement that
// succeeded, so a failure or a running clear keeps the last known size on screen.
struct AttachmentCacheManagementState {
    AttachmentCacheManagementStatus status = AttachmentCacheManagementStatus::calculating;
    std::int64_t bytes = 0;
    int files = 0;
    // The failure text in `error`; after a clear that left files behind, the notice saying so.
    std::optional<QString> message;

    friend bool operator==(const AttachmentCacheManagementState&, const AttachmentCacheManagementState&) = default;
};

// What the controller measures and empties.
class AttachmentCacheManagementService {
public:
    virtual ~AttachmentCacheManagementService() = default;
    virtual QCoro::Task<AttachmentCacheUsage> calculateUsage() = 0;
    virtual QCoro::Task<AttachmentCacheClearResult> clearCache() = 0;
};

// The signed-in session's attachment cache.
class HttpAttachmentCacheManagementService final : public AttachmentCacheManagementService {
public:
    explicit HttpAttachmentCacheManagementService(std::shared_ptr<HttpAttachmentDownloadService> service);
    QCoro::Task<AttachmentCacheUsage> calculateUsage() override;
    QCoro::Task<AttachmentCacheClearResult> clearCache() override;

private:
    std::shared_ptr<HttpAttachmentDownloadService> _service;
};

// The size of the session's attachment cache and its emptying, for the storage rows.
//
// One measurement and one clear run at a time; callers of either while it runs share it. A clear
// voids the answer of a measurement that was running when it started (that answer may predate the
// deletion), but a measurement asked during a clear is kept: the service measures only once the
// clear has ended. Nothing fails to the caller; failures become the `error` state. After dispose()
// nothing more is published.
class AttachmentCacheManagementController final : public state::Controller<AttachmentCacheManagementState> {
    Q_OBJECT

public:
    // Told the complete names of the files a clear deleted, so that no download state still
    // points at one of them.
    using Invalidation = std::function<void(const QSet<QString>& completeNames)>;

    // Without an identity (signed out) the controller measures nothing and clears nothing.
    AttachmentCacheManagementController(std::shared_ptr<AttachmentCacheManagementService> service,
                                        std::optional<auth::AuthenticatedSessionIdentity> identity,
                                        Invalidation invalidate, QObject* parent = nullptr);
    ~AttachmentCacheManagementController() override;

    // Ends when the measurement has ended.
    QCoro::Task<void> refresh();
    // True when every file was removed; false when some stayed, the clear failed, or the
    // controller has no identity or was disposed.
    QCoro::Task<bool> clear();
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    static QCoro::Task<void> runRefresh(QPointer<AttachmentCacheManagementController> self);
    static QCoro::Task<bool> runClear(QPointer<AttachmentCacheManagementController> self);
    // The one check after every wait: the controller still exists and was not disposed.
    static bool current(const QPointer<AttachmentCacheManagementController>& self) {
        return self && !self->_disposed;
    }
    void publish(AttachmentCacheManagementStatus status, std::optional<QString> message = std::nullopt);
    void publish(AttachmentCacheManagementStatus status, AttachmentCacheUsage usage,
                 std::optional<QString> message = std::nullopt);

    std::shared_ptr<AttachmentCacheManagementService> _service;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    Invalidation _invalidate;
    async::SingleFlight<void> _refresh;
    async::SingleFlight<bool> _clear;
    std::uint64_t _generation = 0;
    bool _disposed = false;
};

}  // namespace trivalo::conversations
