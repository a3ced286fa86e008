#include "features/calls/presentation/page/direct_call_page_model.h"

namespace trivalo::calls {

namespace {

// Placeholder until the providers are wired in.
class ProviderSources final : public DirectCallPageSources {
public:
    ProviderSources(state::ProviderContainer& process, QObject* parent) : DirectCallPageSources(parent), _process(process) {}
    DirectCallPictureInputs inputs() const override { return {}; }
    QPointer<DirectCallController> controller() const override { return nullptr; }
    QPointer<CallMediaControls> mediaControls() const override { return nullptr; }
    DirectCallIdentityLookup lookupIdentity(const auth::AuthenticatedSessionIdentity&, const QString&,
                                            const std::optional<QString>&) override {
        return {};
    }
    std::shared_ptr<DirectCallReplySender> replySender() const override { return nullptr; }

private:
    [[maybe_unused]] state::ProviderContainer& _process;
};

}  // namespace

std::unique_ptr<DirectCallPageSources> makeDirectCallPageSources(state::ProviderContainer& process, QObject* parent) {
    return std::make_unique<ProviderSources>(process, parent);
}

}  // namespace trivalo::calls
