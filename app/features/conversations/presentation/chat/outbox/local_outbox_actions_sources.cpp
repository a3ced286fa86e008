/*
 * Connects the outbox sheet to the provider container. The source functions read the current
 * values on each call, which lets the sheet compare the present with what it was opened under.
 * Separately, one combined provider watches the same inputs, and a change in it triggers the
 * sheet's refresh.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_sources.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/local_outbox_providers.h"

#include <QPointer>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Everything the sheet must hear about. The outbox exists only while the local history is in
// use, so a configuration without one makes none.
struct SheetInputs {
    bool enabled = false;
    auth::AuthState auth = auth::AuthState::initial();
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    LocalOutboxView outbox;
};

// Gathers the inputs into one value so that a single subscription covers them all. The outbox is
// watched only while the history is enabled; with it off, the default view stands in and the
// outbox provider is not touched from here.
const state::Provider<SheetInputs> sheetInputsProvider{
    [](state::Ref& ref) {
        SheetInputs inputs;
        inputs.enabled = ref.watch(auth::localHistoryEnabledProvider);
        inputs.auth = ref.watch(auth::sessionAuthStateProvider);
        inputs.environment = ref.watch(config::appEnvironmentProvider);
        if (inputs.enabled) inputs.outbox = ref.watch(localOutboxProvider);
        return inputs;
    },
    {.name = QStringLiteral("localOutboxActionsInputs")}};

// Holds the sheet's subscription; a child of the sheet, so it ends with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    state::Subscription subscription;
};

}  // namespace

std::unique_ptr<LocalOutboxActionsModel> makeLocalOutboxActions(ProviderContainer& container,
                                                                std::function<void(const QString& text)> showSnackBar,
                                                                QObject* parent) {
    // The lambdas below keep this bare pointer, so they must not be called once the container is
    // gone.
    ProviderContainer* c = &container;
    LocalOutboxActionsModel::Sources s;
    s.outbox = [c] {
        return c->read(auth::localHistoryEnabledProvider) ? c->read(localOutboxProvider) : LocalOutboxView{};
    };
    s.auth = [c] { return c->read(auth::sessionAuthStateProvider); };
    s.environment = [c] { return c->read(config::appEnvironmentProvider); };
    s.outboxController = [c]() -> const QObject* {
        // Only the address matters, as the identity the sheet compares. Turning the history off
        // changes it to null, so a sheet opened under a real controller no longer matches.
        return c->read(auth::localHistoryEnabledProvider) ? &c->read(localOutboxProvider.controller) : nullptr;
    };
    // Looks the controller up at call time. The sheet calls this directly after its context check,
    // with no wait in between, so it reaches the controller the sheet was opened under.
    s.cancel = [c](QString clientId) { return c->read(localOutboxProvider.controller).cancel(std::move(clientId)); };
    s.showSnackBar = std::move(showSnackBar);

    auto sheet = std::make_unique<LocalOutboxActionsModel>(std::move(s), parent);
    auto* following = new Following(sheet.get());
    // The callback ignores the values it is given: they only signal a change, and refresh makes
    // the sheet read again through its sources. The subscription is stored in the child object
    // because dropping it here would leave the sheet without updates.
    following->subscription = container.listen(
        sheetInputsProvider, [sheet = QPointer(sheet.get())](const std::optional<SheetInputs>&, const SheetInputs&) {
            if (sheet) sheet->refresh();
        });
    return sheet;
}

}  // namespace trivalo::conversations
