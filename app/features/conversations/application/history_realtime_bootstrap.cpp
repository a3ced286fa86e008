/*
 * Turns realtime events into requests for a local history pass. One provider wraps the history
 * controller in a plain callback; the other hands that callback to every subscription made on the
 * realtime source. The events serve only as signals, since their content is never read. The
 * subscriptions live exactly as long as the second provider's current value.
 */
#include "features/conversations/application/history_realtime_bootstrap.h"

#include "core/async/stream.h"
#include "core/session/session_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace trivalo::conversations {
namespace {

// The request is captured by copy, so the listener does not depend on the caller's reference
// staying valid.
template<class T>
async::ScopedSubscription requestOnEach(const async::Stream<T>& stream, const HistorySynchronizationRequest& request) {
    return stream.listen([request](const T&) { request(); });
}

std::vector<async::ScopedSubscription> subscribe(const RemoteRealtimeDataSource& source,
                                                 const HistorySynchronizationRequest& request) {
    // The caller must keep the returned handles, because a subscription ends with its handle.
    std::vector<async::ScopedSubscription> subscriptions;
    subscriptions.push_back(requestOnEach(source.messages(), request));
    subscriptions.push_back(requestOnEach(source.receipts(), request));
    subscriptions.push_back(requestOnEach(source.reactions(), request));
    subscriptions.push_back(requestOnEach(source.edits(), request));
    subscriptions.push_back(requestOnEach(source.deletions(), request));
    subscriptions.push_back(requestOnEach(source.groupEvents(), request));
    subscriptions.push_back(requestOnEach(source.directUserStateEvents(), request));
    subscriptions.push_back(requestOnEach(source.userBlockEvents(), request));
    // The source passes on only the exact {"scope":"history"} hint.
    subscriptions.push_back(requestOnEach(source.historyChanged(), request));
    // A renewed connection may have missed events: catch up without waiting for one.
    subscriptions.push_back(requestOnEach(source.connected(), request));
    return subscriptions;
}

}  // namespace

const state::Provider<HistorySynchronizationRequest> historySynchronizationRequestProvider{
    [](state::Ref& ref) -> HistorySynchronizationRequest {
        if (!ref.watch(auth::localHistoryEnabledProvider)) return {};
        // A QPointer turns null when the controller is destroyed, so a request still held after
        // that does nothing.
        QPointer<LocalHistoryController> controller = &ref.watch(localHistoryControllerProvider.controller);
        return [controller] {
            if (controller) controller->requestSynchronization();
        };
    },
    {.name = QStringLiteral("historySynchronizationRequest")}};

const state::Provider<std::monostate> authenticatedHistoryRealtimeBootstrapProvider{
    [](state::Ref& ref) {
        // Both inputs are watched before either is tested, so a change of either one rebuilds this
        // provider even when the other is off.
        const bool historyEnabled = ref.watch(auth::localHistoryEnabledProvider);
        const bool authenticated = ref.watch(auth::sessionAuthStateProvider).isAuthenticated();
        if (!historyEnabled || !authenticated) return std::monostate{};
        const std::shared_ptr<RemoteRealtimeDataSource> source = ref.watch(remoteRealtimeDataSourceProvider);
        const HistorySynchronizationRequest request = ref.watch(historySynchronizationRequestProvider);
        // Calling an empty std::function throws, so nothing may subscribe with one.
        if (!request) return std::monostate{};
        auto subscriptions = std::make_shared<std::vector<async::ScopedSubscription>>(subscribe(*source, request));
        // The callback shares ownership of the handles, which keeps them alive after this function
        // returns.
        ref.onDispose([subscriptions] { subscriptions->clear(); });
        return std::monostate{};
    },
    {.name = QStringLiteral("authenticatedHistoryRealtimeBootstrap"), .autoDispose = true}};

}  // namespace trivalo::conversations
