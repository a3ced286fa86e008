/*
 * Supplies the view-models a gate shows while a session is being restored, and the providers
 * behind the saved list preview. Setting up a gate only installs two factories; the gate calls
 * them when a page is shown, and they read their services from the scope at that moment. Session
 * changes reach the preview controller through a subscription, and the retained history page
 * through the gate's viewChanged.
 */
#include "features/auth/presentation/gate/auth_gate_pages.h"

#include "core/config/app_environment_providers.h"
#include "core/network/network_availability.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_model.h"
#include "features/auth/presentation/gate/local_list_startup_page_model.h"
#include "features/auth/presentation/gate/retained_history_page_model.h"

namespace trivalo::auth {
namespace {

// Captures the scope by reference and looks the controller up on each call, so the scope must
// outlive the callback.
std::function<void()> restorer(state::ProviderContainer& scope) {
    return [&scope] { scope.read(authControllerProvider.controller).restore(); };
}

// The retained history page with its network nudge: "some transport is up", repeats dropped.
class RetainedHistoryPage final : public RetainedHistoryPageModel {
public:
    // The session state is read from the gate on demand, but the history handle is fixed at
    // construction. That works because the gate makes a new page when its handle is replaced.
    RetainedHistoryPage(AuthGateModel& gate, state::ProviderContainer& scope)
        : RetainedHistoryPageModel([&gate] { return gate.authState(); }, gate.localHistory(),
                                   *scope.read(platform::appLifecycleProvider), restorer(scope)) {
        // The gate stores its new state before it emits viewChanged, so the refresh reads the
        // current one.
        QObject::connect(&gate, &AuthGateModel::viewChanged, this, &RetainedHistoryPageModel::refresh);
        if (const auto adapter = scope.read(network::callNetworkAdapterProvider)) {
            _network = adapter->watch().listen([this](const network::ConnectivitySignals& signalList) {
                // One transport other than none is enough: none plus a real transport gives true,
                // while an empty list or only none gives false.
                bool available = false;
                for (const network::ConnectivityTransportSignal signal : signalList) {
                    available = available || signal != network::ConnectivityTransportSignal::none;
                }
                setNetworkAvailable(available);
            });
        }
    }

private:
    // As a member of the derived class it is destroyed before the base model that its callback
    // calls into.
    async::ScopedSubscription _network;
};

}  // namespace

const state::Provider<std::shared_ptr<SavedListPreviewStore>> savedListPreviewStoreProvider{
    [](state::Ref& ref) { return std::make_shared<SavedListPreviewStore>(ref.watch(sessionStoreProvider)); },
    {.name = QStringLiteral("savedListPreviewStore")}};

const state::Provider<std::shared_ptr<LocalListPreviewController>> localListPreviewProvider{
    [](state::Ref& ref) {
        state::ProviderContainer& scope = ref.container();
        auto controller = std::make_shared<LocalListPreviewController>(
            ref.watch(savedListPreviewStoreProvider), localListScope(ref.watch(config::appEnvironmentProvider)),
            *ref.watch(sessionClockProvider), ref.watch(config::useApiServicesProvider),
            [&scope] { return scope.read(authControllerProvider); });
        // The dispose callback below shares ownership of this subscription, which keeps it open
        // after this function returns.
        auto following = std::make_shared<state::Subscription>(scope.listen(
            authControllerProvider,
            [raw = controller.get()](const std::optional<AuthState>&, const AuthState& next) { raw->authChanged(next); }));
        // The listener holds a raw pointer to the controller, so it is closed before the
        // controller is disposed.
        ref.onDispose([controller, following] {
            following->close();
            controller->dispose();
        });
        // Comes after the listener is in place, so a session change during loading still reaches
        // the controller.
        controller->hydrate();
        return controller;
    },
    {.name = QStringLiteral("localListPreview")}};

void addStartupPages(AuthGateSetup& setup, state::ProviderContainer& scope) {
    setup.makeStartupPreview = [&scope](AuthGateModel& gate) -> std::unique_ptr<QObject> {
        const std::shared_ptr<LocalListPreviewController> controller = scope.read(localListPreviewProvider);
        // The page gets the controller by reference and the local pointer ends with this call, so
        // the provider's value must stay alive as long as the page.
        return std::make_unique<LocalListStartupPageModel>(*controller, gate.previewAllowed(),
                                                           *scope.read(platform::appLifecycleProvider),
                                                           restorer(scope));
    };
    setup.makeRetainedHistory = [&scope](AuthGateModel& gate) -> std::unique_ptr<QObject> {
        return std::make_unique<RetainedHistoryPage>(gate, scope);
    };
}

}  // namespace trivalo::auth
