/*
 * Defines the root's two hook providers: the page addresses, empty by default, and a wrapper over
 * the settings registration of the device model. The wrapper is built around one run of the
 * watched registration, so after a rerun the provider has to be read again to see the new answer.
 */
#include "root/root_hooks.h"

#include "core/async/completer.h"
#include "core/state/provider_container.h"
#include "features/settings/data/device_model_name.h"

namespace trivalo::root {
namespace {

// The settings registration seen through the root's narrow view: the last finished answer of the
// current run, and a re-run that starts a fresh one.
class ProviderDeviceModelRegistration final : public DeviceModelRegistration {
public:
    ProviderDeviceModelRegistration(state::ProviderContainer& container, const async::Future<bool>& run)
        : _container(&container), _result(std::make_shared<std::optional<bool>>()) {
        // The callback holds the shared result, not this object, so a run that finishes after the
        // wrapper is gone still writes to live memory. An error leaves the result empty.
        run.then([result = _result](bool done) { *result = done; }, [](std::exception_ptr) {});
    }

    std::optional<bool> lastResult() const override { return *_result; }
    void rerun() override { _container->invalidate(settings::registerDeviceModelProvider); }

private:
    state::ProviderContainer* _container;
    std::shared_ptr<std::optional<bool>> _result;
};

}  // namespace

const state::Provider<RootPages> rootPagesProvider{
    [](state::Ref&) { return RootPages{}; },
    {.name = QStringLiteral("rootPages")}};

const state::Provider<std::shared_ptr<DeviceModelRegistration>> deviceModelRegistrationProvider{
    [](state::Ref& ref) -> std::shared_ptr<DeviceModelRegistration> {
        const async::Future<bool> run = ref.watch(settings::registerDeviceModelProvider);
        return std::make_shared<ProviderDeviceModelRegistration>(ref.container(), run);
    },
    {.name = QStringLiteral("deviceModelRegistration"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::root
