#include "features/auth/application/auth_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/remote_auth_data_source.h"

namespace trivalo::auth {

using state::Ref;

const state::Provider<std::shared_ptr<InstallationLoginKey>> installationLoginKeyProvider{
    [](Ref& ref) { return std::make_shared<InstallationLoginKey>(ref.watch(sessionSecureStoreProvider)); },
    {.name = QStringLiteral("installationLoginKey")}};

const state::Provider<LoginDeviceKeyFunction> loginDeviceKeyProvider{
    [](Ref& ref) -> LoginDeviceKeyFunction {
        // The function keeps the key object alive for as long as a data source holds it.
        std::shared_ptr<InstallationLoginKey> key = ref.watch(installationLoginKeyProvider);
        return [key] { return key->installationLoginKey(); };
    },
    {.name = QStringLiteral("loginDeviceKey")}};

const state::Provider<QString> loginPlatformProvider{
    [](Ref&) { return login_key::platformName; }, {.name = QStringLiteral("loginPlatform")}};

const state::Provider<std::shared_ptr<AuthRepositoryContract>> authRepositoryProvider{
    [](Ref& ref) -> std::shared_ptr<AuthRepositoryContract> {
        if (ref.watch(config::useApiServicesProvider)) {
            return std::make_shared<RemoteAuthDataSource>(ref.watch(accountApiClientProvider),
                                                          ref.watch(loginDeviceKeyProvider));
        }
        return std::make_shared<AuthRepository>(ref.watch(config::httpClientProvider),
                                                ref.watch(config::appEnvironmentProvider).apiBaseUrl);
    },
    {.name = QStringLiteral("authRepository")}};

const state::ControllerProvider<AuthController> authControllerProvider{
    [](Ref& ref) {
        std::shared_ptr<AuthSessionInvalidationSignal> signal = ref.watch(authSessionInvalidationProvider);
        auto controller = std::make_unique<AuthController>(
            ref.watch(authRepositoryProvider), ref.watch(sessionStoreProvider), ref.watch(config::apiTokenStoreProvider),
            ref.watch(config::useApiServicesProvider), *ref.watch(sessionClockProvider));
        QObject::connect(signal.get(), &AuthSessionInvalidationSignal::invalidated, controller.get(),
                         &AuthController::markSessionInvalidated);
        controller->restore();
        return controller;
    },
    {.name = QStringLiteral("authController")}};

}  // namespace trivalo::auth
