#pragma once

#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/presentation/location/live/live_location_environment.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace trivalo::conversations {

// The live locations of one open chat over the app's providers: the process's clock and
// lifecycle, the signed-in session's REST client, live sender and map configuration, the chat's
// route and the navigator the page is pushed onto. The chat page owns one and calls refresh()
// whenever the session may have changed.
class ChatLiveLocations final : public LiveLocationEnvironment {
    Q_OBJECT

public:
    ChatLiveLocations(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                      std::function<bool()> routeIsCurrent, QObject* parent = nullptr);
    ~ChatLiveLocations() override;

    // Follows the session open now and tells the views to look again.
    void refresh() override;

    async::Clock& clock() override;
    platform::AppLifecycle* lifecycle() override { return _lifecycle.get(); }
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const override;
    std::optional<QString> userId() const override;
    std::shared_ptr<network::ApiClient> apiClient() override;
    LiveLocationSharing* sharing() override;
    bool chatRouteIsCurrent() const override;
    void holdMapConfig() override;
    void releaseMapConfig() override;
    std::optional<ChatMapConfigState> mapConfig() const override;
    void openPage(const LiveLocationMessage& message) override;
    bool openUrl(const QUrl& url) override;

private:
    state::ProviderContainer* session() const;
    void follow();

    state::ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
    std::function<bool()> _routeIsCurrent;
    std::shared_ptr<platform::AppLifecycle> _lifecycle;
    // The session followed, its live sender kept alive while the chat shows shares, and its map
    // configuration while a page wants it.
    state::ProviderContainer* _session = nullptr;
    state::Subscription _sharing;
    state::Subscription _config;
    int _configHolders = 0;
};

}  // namespace trivalo::conversations
