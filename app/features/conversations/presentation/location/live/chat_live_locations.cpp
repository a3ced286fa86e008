/*
 * Ties the live-location views of one chat to whichever signed-in session is open. `follow`
 * compares the open session's container with the one last followed and, on a change, drops the old
 * subscriptions and takes new ones; the constructor and `refresh` run it. The REST client and the
 * live sender are looked up anew at each call and come back null when no session is open or a
 * provider throws, so callers must check. The map configuration is subscribed to only while its
 * holder count is above zero.
 */
#include "features/conversations/presentation/location/live/chat_live_locations.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/presentation/location/live/live_location_details_model.h"

#include <QDebug>
#include <QDesktopServices>
#include <QVariant>

#include <exception>

namespace trivalo::conversations {

ChatLiveLocations::ChatLiveLocations(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                                     std::function<bool()> routeIsCurrent, QObject* parent)
    : LiveLocationEnvironment(parent),
      _process(process),
      _navigator(std::move(navigator)),
      _routeIsCurrent(std::move(routeIsCurrent)),
      _lifecycle(process.read(platform::appLifecycleProvider)) {
    // Nobody can be connected to `changed` yet, so the first follow goes unannounced.
    follow();
}

ChatLiveLocations::~ChatLiveLocations() = default;

void ChatLiveLocations::refresh() {
    // Follows before it signals, so a view that reads back in its handler already gets the new
    // session's services.
    follow();
    emit changed();
}

state::ProviderContainer* ChatLiveLocations::session() const { return auth::openSessionContainer(_process); }

// Moves the subscriptions to the session open now; the same session again changes nothing.
// `_configHolders` is left alone, so a page that took the configuration under the old session gets
// the new one's without asking again.
void ChatLiveLocations::follow() {
    state::ProviderContainer* now = session();
    if (now == _session) return;
    _sharing.close();
    _config.close();
    _session = now;
    if (!_session) return;
    try {
        // The listener does nothing: holding the subscription is what counts here.
        _sharing = _session->listen(liveLocationControllerProvider,
                                    [](const std::optional<LiveLocationShares>&, const LiveLocationShares&) {});
        if (_configHolders > 0) {
            _config = _session->listen(chatMapConfigProvider,
                                       [this](const std::optional<ChatMapConfigState>&, const ChatMapConfigState&) {
                                           emit changed();
                                       });
        }
    } catch (const std::exception& error) {
        qWarning() << "chat: the live locations' session services are out of reach:" << error.what();
    }
}

async::Clock& ChatLiveLocations::clock() {
    async::Clock* clock = _process.read(platform::clockProvider);
    return clock ? *clock : async::systemClock();
}

std::optional<auth::AuthenticatedSessionIdentity> ChatLiveLocations::sessionIdentity() const {
    return _process.read(auth::sessionAuthStateProvider).sessionIdentity();
}

// The test and the id come from one read of the state, so they belong together.
std::optional<QString> ChatLiveLocations::userId() const {
    const auth::AuthState state = _process.read(auth::sessionAuthStateProvider);
    return state.isAuthenticated() ? state.userId() : std::nullopt;
}

// Null in three cases: the app runs without API services, no session is open, or the provider
// throws.
std::shared_ptr<network::ApiClient> ChatLiveLocations::apiClient() {
    if (!_process.read(config::useApiServicesProvider)) return nullptr;
    state::ProviderContainer* open = session();
    if (!open) return nullptr;
    try {
        return open->read(auth::authApiClientProvider);
    } catch (const std::exception& error) {
        qWarning() << "chat: the session's REST client is out of reach:" << error.what();
        return nullptr;
    }
}

// The pointer leads to a controller of the session's container and does not pass ownership; a
// caller that waits must hold it weakly, as `runStop` of the details model does.
LiveLocationSharing* ChatLiveLocations::sharing() {
    state::ProviderContainer* open = session();
    if (!open) return nullptr;
    try {
        return &open->read(liveLocationControllerProvider.controller);
    } catch (const std::exception& error) {
        qWarning() << "chat: the live sender is out of reach:" << error.what();
        return nullptr;
    }
}

// Without a check the chat's route counts as current.
bool ChatLiveLocations::chatRouteIsCurrent() const { return !_routeIsCurrent || _routeIsCurrent(); }

// Only the step from 0 to 1 holders subscribes. With no session open the count still rises, and
// `follow` subscribes once there is one. Each hold needs one release.
void ChatLiveLocations::holdMapConfig() {
    if (_configHolders++ > 0 || !_session) return;
    try {
        _config = _session->listen(chatMapConfigProvider,
                                   [this](const std::optional<ChatMapConfigState>&, const ChatMapConfigState&) {
                                       emit changed();
                                   });
    } catch (const std::exception& error) {
        qWarning() << "chat: the map configuration is out of reach:" << error.what();
    }
}

// With two holders the first release goes from 2 to 1 and keeps the subscription, the second
// reaches 0 and closes it. A release without a hold returns at the first test, so the count cannot
// go below zero.
void ChatLiveLocations::releaseMapConfig() {
    if (_configHolders == 0 || --_configHolders > 0) return;
    _config.close();
}

// The followed session must still be the open one: between a session change and the next
// `refresh`, `_session` can point at a container that is no longer open, so the pointers are
// compared before it is read.
std::optional<ChatMapConfigState> ChatLiveLocations::mapConfig() const {
    if (_configHolders == 0 || !_config.isActive() || !_session || _session != session()) return std::nullopt;
    try {
        return _session->read(chatMapConfigProvider);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The page gets a model of its own, fully set up before `appear`, so the setters only publish and
// no read starts before the push.
void ChatLiveLocations::openPage(const LiveLocationMessage& message) {
    if (!_navigator) return;
    auto model = std::make_unique<LiveLocationDetailsModel>();
    model->setEnvironment(this);
    model->setMessage(message);
    model->setInlineView(false);
    model->setInteractive(true);
    model->setRetained(false);
    // Watches the model once its ownership has moved into the route.
    QPointer<LiveLocationDetailsModel> page = model.get();
    const navigation::Route route(QStringLiteral("live-location"),
                                  QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/LiveLocationPage.qml")),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.data())},
                                   {QStringLiteral("navigator"), QVariant::fromValue<QObject*>(_navigator.data())}});
    // The check captures its own weak copy, as the page may ask after this object is gone; a
    // navigator that is gone counts as current.
    QPointer<navigation::Navigator> navigator = _navigator;
    page->setRouteCheck([navigator, route] { return !navigator || navigator->isCurrent(route); });
    navigator->push(route, navigation::sharePageModel(std::move(model))).then([](const QVariant&) {},
                                                                           [](std::exception_ptr) {});
    // A refused route takes its model with it.
    if (page) page->appear();
}

bool ChatLiveLocations::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace trivalo::conversations
