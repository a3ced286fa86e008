/*
 * Measures and empties the session's attachment cache and publishes the outcome as controller
 * state. refresh() and clear() each pass through a single flight into a static coroutine, which
 * holds the controller through a QPointer and the service through its own shared pointer, so the
 * controller may go during a wait. After a wait the coroutine checks that the controller is still
 * current before it touches it. A generation counter, raised by measurements and clears alike,
 * decides whether a measurement's answer may still be published.
 */
#include "features/conversations/application/attachments/attachment_cache_management.h"

#include "features/conversations/application/attachments/attachment_texts.h"
#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace trivalo::conversations {

// A limit belongs to the larger unit: 1023 gives "1023 B", 1024 gives "1.0 KB", and 1536 is 1536 /
// 1024 = "1.5 KB". Plain bytes get no decimal.
QString formatAttachmentCacheBytes(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024;
    constexpr std::int64_t mib = kib * 1024;
    constexpr std::int64_t gib = mib * 1024;
    if (bytes < kib) return QString::number(bytes) + QStringLiteral(" B");
    const auto scaled = [bytes](std::int64_t unit, const char* suffix) {
        // QString::number never localises, so the separator stays a point.
        return QString::number(static_cast<double>(bytes) / static_cast<double>(unit), 'f', 1) + u' ' + QLatin1String(suffix);
    };
    if (bytes < mib) return scaled(kib, "KB");
    if (bytes < gib) return scaled(mib, "MB");
    return scaled(gib, "GB");
}

HttpAttachmentCacheManagementService::HttpAttachmentCacheManagementService(
    std::shared_ptr<HttpAttachmentDownloadService> service)
    : _service(std::move(service)) {}

QCoro::Task<AttachmentCacheUsage> HttpAttachmentCacheManagementService::calculateUsage() {
    // The service is held by the task, so the adapter may go while a measurement runs.
    const std::shared_ptr<HttpAttachmentDownloadService> service = _service;
    co_return co_await service->calculateUsage();
}

QCoro::Task<AttachmentCacheClearResult> HttpAttachmentCacheManagementService::clearCache() {
    const std::shared_ptr<HttpAttachmentDownloadService> service = _service;
    co_return co_await service->clearCache();
}

AttachmentCacheManagementController::AttachmentCacheManagementController(
    std::shared_ptr<AttachmentCacheManagementService> service,
    std::optional<auth::AuthenticatedSessionIdentity> identity, Invalidation invalidate, QObject* parent)
    : state::Controller<AttachmentCacheManagementState>(AttachmentCacheManagementState{}, parent),
      _service(std::move(service)),
      _identity(std::move(identity)),
      _invalidate(std::move(invalidate)) {}

AttachmentCacheManagementController::~AttachmentCacheManagementController() { dispose(); }

// Sets a flag and cancels nothing: a running coroutine sees it after its next wait and stops
// publishing. Repeating it changes nothing, so the destructor can call it after the provider did.
void AttachmentCacheManagementController::dispose() { _disposed = true; }

void AttachmentCacheManagementController::publish(AttachmentCacheManagementStatus status,
                                                  std::optional<QString> message) {
    // Carries the last measured figures into the new status, so calculating, clearing and error do
    // not reset the size.
    publish(status, AttachmentCacheUsage{state().bytes, state().files}, std::move(message));
}

void AttachmentCacheManagementController::publish(AttachmentCacheManagementStatus status, AttachmentCacheUsage usage,
                                                  std::optional<QString> message) {
    setState(AttachmentCacheManagementState{status, usage.bytes, usage.files, std::move(message)});
}

QCoro::Task<void> AttachmentCacheManagementController::refresh() {
    const async::Future<void> running =
        _refresh.run([this] { return runRefresh(QPointer<AttachmentCacheManagementController>(this)); });
    co_await running;
}

QCoro::Task<bool> AttachmentCacheManagementController::clear() {
    const async::Future<bool> running =
        _clear.run([this] { return runClear(QPointer<AttachmentCacheManagementController>(this)); });
    co_return co_await running;
}

QCoro::Task<void> AttachmentCacheManagementController::runRefresh(QPointer<AttachmentCacheManagementController> self) {
    if (!self->_identity || self->_disposed) co_return;
    // If this measurement takes 1 and a clear then raises the counter to 2, the comparison 2 == 1
    // fails and the answer is dropped.
    const std::uint64_t generation = ++self->_generation;
    // A newer measurement or a clear since this one started makes its answer stale.
    const auto stillCurrent = [&self, generation] { return current(self) && self->_generation == generation; };
    self->publish(AttachmentCacheManagementStatus::calculating);
    const std::shared_ptr<AttachmentCacheManagementService> service = self->_service;
    try {
        const AttachmentCacheUsage usage = co_await service->calculateUsage();
        if (!stillCurrent()) co_return;
        self->publish(AttachmentCacheManagementStatus::ready, usage);
    } catch (const std::exception& error) {
        // A stale failure is still logged, but it leaves the newer run's state alone.
        qWarning() << "attachments: the cache could not be measured:" << error.what();
        if (!stillCurrent()) co_return;
        self->publish(AttachmentCacheManagementStatus::error, attachment_texts::cacheUsageFailed());
    }
}

QCoro::Task<bool> AttachmentCacheManagementController::runClear(QPointer<AttachmentCacheManagementController> self) {
    if (!self->_identity || self->_disposed) co_return false;
    // Voids the answer of a measurement already running: it may have counted files this deletes.
    ++self->_generation;
    self->publish(AttachmentCacheManagementStatus::clearing);
    const std::shared_ptr<AttachmentCacheManagementService> service = self->_service;
    try {
        const AttachmentCacheClearResult cleared = co_await service->clearCache();
        // Tests the controller alone, not the generation: a measurement asked during the clear
        // raises the counter and must not cut the clear short.
        if (!current(self)) co_return false;
        // Runs before the second measurement, so download states let go of deleted files even if
        // that measurement throws. It gets the deleted names also when other files stayed.
        if (self->_invalidate) self->_invalidate(cleared.deletedCompleteNames);
        // Measured again rather than set to zero, since files that could not be deleted still take
        // space.
        const AttachmentCacheUsage usage = co_await service->calculateUsage();
        if (!current(self)) co_return false;
        if (cleared.failedFiles > 0) {
            self->publish(AttachmentCacheManagementStatus::ready, usage, attachment_texts::cacheFilesLeft());
            co_return false;
        }
        self->publish(AttachmentCacheManagementStatus::ready, usage);
        co_return true;
    } catch (const std::exception& error) {
        qWarning() << "attachments: the cache could not be cleared:" << error.what();
        if (current(self)) {
            self->publish(AttachmentCacheManagementStatus::error, attachment_texts::cacheClearFailed());
        }
    }
    co_return false;
}

}  // namespace trivalo::conversations
