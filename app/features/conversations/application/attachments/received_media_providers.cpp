/*
 * Connects the automatic saving to the session, the download manager and the realtime feed. The
 * handler provider gathers the services for the current user's key, and the live provider passes
 * each realtime message to that handler. LiveReceivedMediaFeed stands outside the session: it
 * follows sessions as they open and close and holds a listener on the live provider, which keeps
 * the auto-disposed chain running. Closing that listener lets the feed and, if nothing else uses
 * it, the handler be disposed.
 */
#include "features/conversations/application/attachments/received_media_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/application/attachments/media_export_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/local_history/history_key_records.h"

#include <QDebug>

#include <memory>

namespace trivalo::conversations {

// The manager's state signal is forwarded directly as changed, which is what makes the handler
// look at its waiting media again. With a null manager nothing is connected, ensureAvailable
// completes without work and no file is reported.
ManagerReceivedMediaDownloads::ManagerReceivedMediaDownloads(AttachmentDownloadManager* manager) : _manager(manager) {
    if (manager) {
        connect(manager, &state::ControllerBase::stateChanged, this, &ReceivedMediaDownloads::changed);
    }
}

QCoro::Task<void> ManagerReceivedMediaDownloads::ensureAvailable(Attachment attachment) {
    if (_manager) {
        co_await _manager->ensureAvailable(std::move(attachment));
    }
}

bool ManagerReceivedMediaDownloads::hasCachedFile(const QString& attachmentId) const {
    if (!_manager) {
        return false;
    }
    const auto entry = _manager->state().constFind(attachmentId);
    // An attachment the manager has no entry for counts as not cached. Only the presence of a file
    // is tested, not the entry's status.
    return entry != _manager->state().constEnd() && entry->cachedFile.has_value();
}

const state::Provider<std::shared_ptr<ReceivedMediaDownloads>> receivedMediaDownloadsProvider{
    [](state::Ref& ref) -> std::shared_ptr<ReceivedMediaDownloads> {
        return std::make_shared<ManagerReceivedMediaDownloads>(&ref.watch(attachmentDownloadManagerProvider.controller));
    },
    {.name = QStringLiteral("receivedMediaDownloads"), .scope = state::ScopeKind::Identity}};

const state::Provider<std::optional<QString>> receivedMediaKeyProvider{
    [](state::Ref& ref) {
        // An empty user id gives no key, and the providers below treat that as the automatic
        // saving being unavailable.
        return receivedMediaKey(historyEnvironmentId(ref.watch(config::appEnvironmentProvider)),
                                ref.watch(auth::sessionIdentityProvider).userId);
    },
    {.name = QStringLiteral("receivedMediaKey"), .scope = state::ScopeKind::Identity}};

const state::Provider<async::Future<std::optional<std::int64_t>>> mediaEnabledSinceProvider{
    [](state::Ref& ref) {
        const std::optional<QString> key = ref.watch(receivedMediaKeyProvider);
        std::optional<std::int64_t> since;
        if (key) {
            since = ref.watch(platform::preferencesProvider)->getInt(*key);
        }
        // The preferences are read synchronously, so the future is already complete. It holds
        // nullopt both without a key and when no time is stored, meaning the switch is off.
        return async::Future<std::optional<std::int64_t>>::ready(since);
    },
    {.name = QStringLiteral("mediaEnabledSince"), .scope = state::ScopeKind::Identity}};

// Keyed by the preferences key, so the handler that sets the text and whoever displays it reach
// the same object, and one user's failure does not show under another's key.
const state::ProviderFamily<std::shared_ptr<MediaGalleryIssue>, QString> mediaGalleryIssueProvider{
    [](state::Ref&, const QString&) { return std::make_shared<MediaGalleryIssue>(); },
    {.name = QStringLiteral("mediaGalleryIssue")}};

const state::Provider<bool> supportsMediaGalleryProvider{
    [](state::Ref&) { return desktopSavesImages() && desktopSavesVideos(); },
    {.name = QStringLiteral("supportsMediaGallery")}};

const state::Provider<std::shared_ptr<ReceivedMediaHandler>> receivedMediaHandlerProvider{
    [](state::Ref& ref) {
        const QString userId = ref.watch(auth::sessionIdentityProvider).userId;
        const std::optional<QString> key = ref.watch(receivedMediaKeyProvider);
        const bool gallery = ref.watch(supportsMediaGalleryProvider);
        ReceivedMediaHandler::Services services;
        // The services are looked up only when the handler can become active. Otherwise they stay
        // null, which create allows because it returns before using them.
        if (key && gallery) {
            services.downloads = ref.watch(receivedMediaDownloadsProvider);
            services.images = ref.watch(imageGalleryExportServiceProvider);
            services.videos = ref.watch(videoGalleryExportServiceProvider);
            services.preferences = ref.watch(platform::preferencesProvider);
            services.issue = ref.watch(mediaGalleryIssueProvider(*key));
        }
        std::shared_ptr<ReceivedMediaHandler> handler =
            ReceivedMediaHandler::create(userId, key, gallery, std::move(services));
        // Whoever still holds a copy keeps an inert handler: its saves stop at their next step.
        ref.onDispose([handler] { handler->release(); });
        return handler;
    },
    {.name = QStringLiteral("receivedMediaHandler"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<bool> liveReceivedMediaProvider{
    [](state::Ref& ref) {
        // Watching the handler keeps this auto-disposed provider in use for as long as the feed
        // runs; the subscription itself holds it only weakly.
        const std::shared_ptr<ReceivedMediaHandler> handler = ref.watch(receivedMediaHandlerProvider);
        // Checked before the realtime source is touched, so without API services or a signed-in
        // user no subscription is made and the value is false.
        if (!ref.watch(config::useApiServicesProvider) || !ref.watch(receivedMediaKeyProvider)) {
            return false;
        }
        std::weak_ptr<ReceivedMediaHandler> weak = handler;
        auto feed = std::make_shared<async::ScopedSubscription>(
            ref.watch(remoteRealtimeDataSourceProvider)->messages().listen([weak](const ChatMessage& message) {
                if (const auto live = weak.lock()) {
                    live->handle(message);
                }
            }));
        // Once the builder returns, this callback holds the last reference to the subscription, so
        // it keeps the feed alive until disposal as well as ending it.
        ref.onDispose([feed] { feed->cancel(); });
        return true;
    },
    {.name = QStringLiteral("liveReceivedMedia"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

// The signals are connected first and an already open session is followed afterwards, so a feed
// created in the middle of a session starts too. If the scope cannot be read, the error is logged
// and the open session is still tried.
LiveReceivedMediaFeed::LiveReceivedMediaFeed(state::ProviderContainer& process, QObject* parent) : QObject(parent) {
    try {
        if (const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider)) {
            connect(scope.get(), &auth::SessionScope::opened, this, &LiveReceivedMediaFeed::follow);
            // Closed on closing, while the session still exists, so the listener does not outlast
            // the container it belongs to.
            connect(scope.get(), &auth::SessionScope::closing, this, [this] { _feed.close(); });
        }
    } catch (const std::exception& error) {
        qWarning() << "attachments: the live received-media feed cannot follow the session:" << error.what();
    }
    follow(auth::openSessionContainer(process));
}

LiveReceivedMediaFeed::~LiveReceivedMediaFeed() = default;

void LiveReceivedMediaFeed::follow(state::ProviderContainer* session) {
    // The previous listener goes first, also when the new session is null, so at most one session
    // is followed at a time.
    _feed.close();
    if (!session) {
        return;
    }
    try {
        // The callback is empty because the value does not matter here: listening is what builds
        // the live provider and keeps it from being disposed. The result must stay in _feed for
        // that to last.
        _feed = session->listen(liveReceivedMediaProvider, [](const std::optional<bool>&, const bool&) {});
    } catch (const std::exception& error) {
        // A failed start is only logged; the next opened session calls follow again.
        qWarning() << "attachments: the live received-media feed did not start:" << error.what();
    }
}

}  // namespace trivalo::conversations
