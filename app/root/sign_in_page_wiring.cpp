/*
 * Collects the sign-in page's services by reading them from the given scope, then moves them into
 * a new LoginPageModel. The controller, the lifecycle and the messenger go in as raw pointers, so
 * their owners must outlive the model. The region is not looked up here: the page gets a reader to
 * call when it wants it.
 */
#include "root/sign_in_page_wiring.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/navigation/messenger.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/data/configured_login_api.h"
#include "features/auth/presentation/login_page_model.h"

namespace trivalo::root {
namespace {

// Takes the client by value, so the shared pointer lives in the coroutine's frame and the client
// stays alive until the region has arrived.
QCoro::Task<std::optional<QString>> readRegion(std::shared_ptr<platform::DeviceRegionClient> client) {
    auto region = client->region();
    co_return co_await std::move(region);
}

}  // namespace

std::unique_ptr<QObject> makeSignInPageModel(state::ProviderContainer& scope, navigation::Messenger& messenger) {
    auth::LoginPageServices services;
    services.loginPlatform = scope.read(auth::loginPlatformProvider);
    services.useApiServices = scope.read(config::useApiServicesProvider);
    services.codeForm.api = scope.read(auth::configuredLoginApiProvider);
    services.codeForm.controller = &scope.read(auth::authControllerProvider.controller);
    services.codeForm.clock = scope.read(platform::clockProvider);
    services.codeForm.lifecycle = scope.read(platform::appLifecycleProvider).get();
    services.files = scope.read(platform::filePickerProvider);
    services.codeForm.messenger = &messenger;
    // The onboarding photo goes up over the same HTTP client and server as every other call.
    services.codeForm.http = scope.read(config::httpClientProvider);
    services.codeForm.apiBaseUrl = scope.read(config::appEnvironmentProvider).apiBaseUrl;
    const std::shared_ptr<platform::DeviceRegionClient> region = scope.read(platform::deviceRegionClientProvider);
    // The lambda shares ownership of the client, so the reader may be called long after this
    // function has returned.
    services.codeForm.regionReader = [region] { return readRegion(region); };
    return std::make_unique<auth::LoginPageModel>(std::move(services));
}

}  // namespace trivalo::root
