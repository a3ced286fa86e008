/*
 * Opens the phone verification page and keeps its form matched to the signed-in session. The
 * opening function reads the shared services from the root container, wraps them in a form factory
 * and pushes a route that carries the page model. The model listens to the session scope: an
 * opened session leads to a subscription on its client, and that client is turned into a form. A
 * closing session takes the same path with a null client, which leaves the page empty.
 */
#include "features/profile/presentation/phone_verification_page.h"

#include "core/navigation/navigator.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"

namespace trivalo::profile {
namespace {

// The view may still read a form on its way out: it goes on the next turn.
void releaseLater(PhoneVerificationFormModel* form) {
    if (form) form->deleteLater();
}

// Takes the client by value so the coroutine frame keeps it alive until the read ends, even if the
// form that asked is gone.
QCoro::Task<std::optional<QString>> readRegion(std::shared_ptr<platform::DeviceRegionClient> client) {
    auto region = client->region();
    co_return co_await std::move(region);
}

// Climbs to the container without a parent. A root container returns itself, so followSession can
// safely be given one that is already resolved.
state::ProviderContainer& processOf(state::ProviderContainer& container) {
    state::ProviderContainer* scope = &container;
    while (scope->parent()) scope = scope->parent();
    return *scope;
}

}  // namespace

PhoneVerificationPageModel::PhoneVerificationPageModel(FormFactory makeForm, std::function<void()> close,
                                                       QObject* parent)
    : QObject(parent), _makeForm(std::move(makeForm)), _close(std::move(close)) {}

// The listener captures this, so it ends before the members it touches are destroyed.
PhoneVerificationPageModel::~PhoneVerificationPageModel() { _client.close(); }

QVariantList PhoneVerificationPageModel::forms() const {
    if (!_form) return {};
    return {QVariant::fromValue<QObject*>(_form.get())};
}

void PhoneVerificationPageModel::showClient(std::shared_ptr<PhoneVerificationApi> api) {
    // A repeated client keeps its form and a repeated null does nothing, but a known client whose
    // form was never made gets another try.
    if (api == _api && (_form || !api)) return;
    _api = std::move(api);
    std::unique_ptr<PhoneVerificationFormModel> next = _api && _makeForm ? _makeForm(_api) : nullptr;
    // The member starts with a null deleter, so the pointer is replaced together with
    // releaseLater. The old form goes to the old deleter, which is never called for the initial
    // null form.
    _form = {next.release(), &releaseLater};
    emit formChanged();
}

void PhoneVerificationPageModel::followSession(state::ProviderContainer& container) {
    const std::shared_ptr<auth::SessionScope> scope = processOf(container).read(auth::sessionScopeProvider);
    if (!scope) return;
    connect(scope.get(), &auth::SessionScope::opened, this, &PhoneVerificationPageModel::followScope);
    connect(scope.get(), &auth::SessionScope::closing, this, [this] {
        _client.close();
        showClient(nullptr);
    });
    // The signal covers only later sessions; this call picks up the one already open.
    followScope(scope->container());
}

void PhoneVerificationPageModel::followScope(state::ProviderContainer* session) {
    // Ends the previous subscription first, so an earlier session's client can no longer replace
    // the form.
    _client.close();
    if (!session) {
        showClient(nullptr);
        return;
    }
    // Listening keeps the session's client alive for as long as the page shows its form.
    _client = session->listen(
        phoneVerificationApiProvider,
        [this](const auto&, const std::shared_ptr<PhoneVerificationApi>& api) { showClient(api); }, true);
}

void PhoneVerificationPageModel::back() {
    if (_close) _close();
}

void openPhoneVerificationPage(state::ProviderContainer& container, navigation::Navigator& navigator) {
    state::ProviderContainer& process = processOf(container);
    async::Clock* clock = process.read(platform::clockProvider);
    platform::AppLifecycle* lifecycle = process.read(platform::appLifecycleProvider).get();
    const std::shared_ptr<platform::DeviceRegionClient> region = process.read(platform::deviceRegionClientProvider);
    // Runs again for each new client, long after this function has returned, hence the captures by
    // value.
    auto makeForm = [clock, lifecycle, region](std::shared_ptr<PhoneVerificationApi> api) {
        PhoneVerificationFormServices services;
        services.api = std::move(api);
        services.clock = clock;
        services.lifecycle = lifecycle;
        services.regionReader = [region] { return readRegion(region); };
        return std::make_unique<PhoneVerificationFormModel>(std::move(services));
    };
    // The route is known only once built; the back button removes whichever route it is.
    auto route = std::make_shared<navigation::Route>();
    QPointer<navigation::Navigator> stack(&navigator);
    auto page = std::make_unique<PhoneVerificationPageModel>(std::move(makeForm), [stack, route] {
        if (stack && route->isValid()) stack->removeRoute(*route);
    });
    page->followSession(process);
    *route = navigation::Route(QStringLiteral("phone-verification"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Profile/PhoneVerificationPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.get())}});
    // Ownership moves only now, because the route above needed page.get(), which would be null
    // after the move.
    navigator.push(*route, navigation::sharePageModel(std::move(page)));
}

}  // namespace trivalo::profile
