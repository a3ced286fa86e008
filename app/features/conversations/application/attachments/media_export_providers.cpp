/*
 * Wires the saving of photos and videos into the user's Pictures folder. A gateway provider
 * supplies the destination, an export service combines it with a way to find the local file, and a
 * controller on top takes that service, the session identity and the clock. The two kinds differ
 * in where the file comes from: images ask the download service's cache, videos ask the download
 * manager and accept only an available entry. Everything that touches session data is
 * identity-scoped, while the platform flags and gateways are not.
 */
#include "features/conversations/application/attachments/media_export_providers.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"

#include <QPointer>

namespace trivalo::conversations {

namespace {

// The folder is asked for inside the lambda, each time the gateway calls it, rather than once
// while the provider is built. The lambda owns a share of the locations object, so it stays valid
// for as long as the gateway keeps the lambda.
std::shared_ptr<MediaSaveGateway> picturesGateway(state::Ref& ref, const QString& fallbackStem) {
    const std::shared_ptr<platform::FileLocations> locations = ref.watch(platform::fileLocationsProvider);
    return std::make_shared<PicturesGalleryGateway>([locations] { return locations->pictures(); }, fallbackStem);
}

}  // namespace

const state::Provider<bool> imageGalleryPlatformSupportedProvider{[](state::Ref&) { return desktopSavesImages(); },
                                                                  {.name = QStringLiteral("imageGalleryPlatformSupported")}};

const state::Provider<bool> videoGalleryPlatformSupportedProvider{[](state::Ref&) { return desktopSavesVideos(); },
                                                                  {.name = QStringLiteral("videoGalleryPlatformSupported")}};

// Photos and videos share one gateway type and one folder; only the fallback stem tells them
// apart.
const state::Provider<std::shared_ptr<MediaSaveGateway>> imageGalleryGatewayProvider{
    [](state::Ref& ref) { return picturesGateway(ref, QStringLiteral("trivalo_image")); },
    {.name = QStringLiteral("imageGalleryGateway")}};

const state::Provider<std::shared_ptr<MediaSaveGateway>> videoGalleryGatewayProvider{
    [](state::Ref& ref) { return picturesGateway(ref, QStringLiteral("trivalo_video")); },
    {.name = QStringLiteral("videoGalleryGateway")}};

const state::Provider<std::shared_ptr<ImageGalleryExporter>> imageGalleryExportServiceProvider{
    [](state::Ref& ref) -> std::shared_ptr<ImageGalleryExporter> {
        const std::shared_ptr<HttpAttachmentDownloadService> cache = ref.watch(attachmentDownloadServiceProvider);
        // Read once here and captured as a plain bool, so the service's question is answered
        // without going back to the ref, which belongs to this build call.
        const bool offered = ref.watch(imageGalleryPlatformSupportedProvider);
        auto service = std::make_shared<ImageGalleryExportService>(
            [cache](Attachment attachment) { return cache->getCachedAttachment(std::move(attachment)); },
            ref.watch(imageGalleryGatewayProvider), [offered] { return offered; });
        // The wrapper turns the concrete service and its result type into the ImageGalleryExporter
        // interface that the controller and the received-media handler use.
        return std::make_shared<ServiceMediaExporter<ImageGalleryExportResult, ImageGalleryExportService>>(service);
    },
    {.name = QStringLiteral("imageGalleryExportService"), .scope = state::ScopeKind::Identity}};

namespace {

// The manager's file of an available entry; a manager of an ended session has none.
QCoro::Task<std::optional<CachedAttachment>> availableFile(QPointer<AttachmentDownloadManager> manager,
                                                           Attachment attachment) {
    // Both parameters are taken by value, so they live in the coroutine frame and not in the
    // caller's. Nothing is awaited between this check and the use of the manager below.
    if (!manager) {
        co_return std::nullopt;
    }
    const AttachmentDownloadViewState entry = manager->stateFor(attachment);
    // The status decides, not the presence of a file: an entry in any other status gives nothing,
    // even if its cachedFile is set.
    if (entry.status != AttachmentDownloadStatus::available) {
        co_return std::nullopt;
    }
    co_return entry.cachedFile;
}

}  // namespace

const state::Provider<std::shared_ptr<VideoGalleryExporter>> videoGalleryExportServiceProvider{
    [](state::Ref& ref) -> std::shared_ptr<VideoGalleryExporter> {
        // A QPointer turns null when the manager is destroyed, so an exporter that outlives the
        // manager finds no file instead of following a dangling pointer.
        QPointer<AttachmentDownloadManager> manager(&ref.watch(attachmentDownloadManagerProvider.controller));
        const bool offered = ref.watch(videoGalleryPlatformSupportedProvider);
        auto service = std::make_shared<VideoGalleryExportService>(
            [manager](Attachment attachment) { return availableFile(manager, std::move(attachment)); },
            ref.watch(videoGalleryGatewayProvider), [offered] { return offered; });
        return std::make_shared<ServiceMediaExporter<VideoGalleryExportResult, VideoGalleryExportService>>(service);
    },
    {.name = QStringLiteral("videoGalleryExportService"), .scope = state::ScopeKind::Identity}};

// Built on the exporter provider rather than on the service itself, so the controller sees only
// the interface and shares that exporter with the automatic saving of the same session.
const state::ControllerProvider<ImageGalleryExportController> imageGalleryExportControllerProvider{
    [](state::Ref& ref) {
        return std::make_unique<ImageGalleryExportController>(ref.watch(imageGalleryExportServiceProvider),
                                                              ref.watch(auth::sessionIdentityProvider),
                                                              *ref.watch(platform::clockProvider));
    },
    {.name = QStringLiteral("imageGalleryExportController"), .scope = state::ScopeKind::Identity}};

const state::ControllerProvider<VideoGalleryExportController> videoGalleryExportControllerProvider{
    [](state::Ref& ref) {
        return std::make_unique<VideoGalleryExportController>(ref.watch(videoGalleryExportServiceProvider),
                                                              ref.watch(auth::sessionIdentityProvider),
                                                              *ref.watch(platform::clockProvider));
    },
    {.name = QStringLiteral("videoGalleryExportController"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
