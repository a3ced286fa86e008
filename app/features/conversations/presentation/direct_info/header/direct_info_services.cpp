/*
 * Gives pages one shared way to the app's clock, lifecycle, session state and realtime history
 * signal by reading the app's provider container. Provider changes come in through subscriptions
 * and go out as Qt signals. The realtime source is followed from the first connection to
 * historyChanged onwards, and followed anew when its provider changes. The about note is read
 * through the client of the session open at that moment. setShared() must run before shared() can
 * answer with anything but null.
 */
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"

#include "core/async/stream.h"
#include "core/network/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "features/conversations/presentation/direct_info/header/contact_status_source.h"
#include "features/profile/application/avatar_providers.h"

#include <QDebug>
#include <QMetaMethod>

namespace trivalo::conversations {

namespace {

// A function-local static behind a reference lets the setter and the getter share one pointer,
// null until set. It does not own the services.
DirectInfoServices*& sharedSlot() {
    static DirectInfoServices* services = nullptr;
    return services;
}

}  // namespace

void DirectInfoServices::setShared(DirectInfoServices* services) { sharedSlot() = services; }

DirectInfoServices* DirectInfoServices::shared() { return sharedSlot(); }

struct AppDirectInfoServices::Following {
    state::Subscription scope;
    state::Subscription auth;
    state::Subscription realtime;
    bool followingRealtime = false;
    async::ScopedSubscription history;
};

AppDirectInfoServices::AppDirectInfoServices(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                                             QPointer<navigation::Messenger> messenger,
                                             std::function<void(const QString& userId)> openChatWallpaper,
                                             QObject* parent)
    : DirectInfoServices(parent),
      _process(process),
      _navigator(std::move(navigator)),
      _messenger(std::move(messenger)),
      _openChatWallpaper(std::move(openChatWallpaper)),
      _status(std::make_unique<NoContactStatusPosts>()),
      _following(std::make_unique<Following>()) {
    _following->scope = _process.listen(
        profile::avatarSessionScopeProvider,
        [this](const auto&, const auto&) { emit avatarScopeChanged(); });
    _following->auth =
        _process.listen(auth::sessionAuthStateProvider, [this](const auto&, const auto&) { emit sessionChanged(); });
}

void AppDirectInfoServices::connectNotify(const QMetaMethod& signal) {
    // Qt calls this for each connection to a signal of this object; the flag lets the first one
    // for historyChanged start the listening and later ones pass.
    if (signal != QMetaMethod::fromSignal(&DirectInfoServices::historyChanged) || _following->followingRealtime) return;
    _following->followingRealtime = true;
    // A new connection (another configuration or token holder) brings a new stream to follow.
    _following->realtime = _process.listen(
        remoteRealtimeDataSourceProvider, [this](const auto&, const auto&) { followRealtime(); });
    followRealtime();
}

// Defaulted here because the header only declares Following and ContactStatusSource, and
// destroying their unique_ptrs needs the complete types.
AppDirectInfoServices::~AppDirectInfoServices() = default;

void AppDirectInfoServices::followRealtime() {
    // The old subscription goes first, so a missing source or a failed read leaves nothing
    // listening to the earlier stream.
    _following->history = {};
    try {
        const std::shared_ptr<RemoteRealtimeDataSource> source = _process.read(remoteRealtimeDataSourceProvider);
        if (!source) return;
        QPointer<AppDirectInfoServices> self(this);
        _following->history = source->historyChanged().listen([self](const RealtimeSignal&) {
            if (self) emit self->historyChanged();
        });
    } catch (const std::exception& e) {
        qWarning() << "info: the realtime connection is out of reach:" << e.what();
    }
}

async::Clock& AppDirectInfoServices::clock() { return *_process.read(platform::clockProvider); }

platform::AppLifecycle* AppDirectInfoServices::lifecycle() { return _process.read(platform::appLifecycleProvider).get(); }

ContactStatusSource& AppDirectInfoServices::status() { return *_status; }

std::optional<profile::AvatarSessionScope> AppDirectInfoServices::avatarScope() const {
    return _process.read(profile::avatarSessionScopeProvider);
}

std::optional<auth::AuthenticatedSessionIdentity> AppDirectInfoServices::sessionIdentity() const {
    return _process.read(auth::sessionAuthStateProvider).sessionIdentity();
}

QCoro::Task<network::Json> AppDirectInfoServices::readAbout(QString conversationId) {
    // The id becomes part of the request path, so it is checked before any session or client is
    // touched. Being thrown in a coroutine, the error reaches the caller when it awaits the task.
    if (!network::isPathSegmentId(conversationId)) throw std::invalid_argument("invalid conversation id");
    state::ProviderContainer* session = auth::openSessionContainer(_process);
    if (!session) throw std::runtime_error("no session is open");
    // Held in the coroutine's frame, so the client lives until the answer has come, even when the
    // session closes meanwhile.
    const std::shared_ptr<network::ApiClient> client = session->read(auth::authApiClientProvider);
    auto reading = client->get(QStringLiteral("/api/v1/profile/conversations/") + network::pathSegment(conversationId) +
                               QStringLiteral("/about"));
    const network::ApiResponse<network::Json> answer = co_await std::move(reading);
    co_return answer.data;
}

bool AppDirectInfoServices::openCallTonePicker() {
    // An empty std::function would throw when called; false lets the page show its own notice
    // instead.
    if (!_openCallTonePicker) return false;
    _openCallTonePicker();
    return true;
}

void AppDirectInfoServices::openChatWallpaper(const QString& userId) {
    if (_openChatWallpaper) _openChatWallpaper(userId);
}

}  // namespace trivalo::conversations
