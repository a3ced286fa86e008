#include "features/auth/presentation/gate/auth_gate_model.h"

#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "core/session/session_scope.h"
#include "features/auth/application/auth_providers.h"

namespace trivalo::auth {

AuthGateModel::AuthGateModel(AuthGateSetup setup, AuthState initial, QObject* parent)
    : QObject(parent), _setup(std::move(setup)), _state(std::move(initial)) {
    _view = decideGateView(_state, _setup.localHistoryEnabled, hasChild());
    applyView();
    _changes.start();
}

AuthGateModel::~AuthGateModel() {
    QObject::disconnect(_historyConnection);
    // The page models go before the services they may use.
    _startupPreview.reset();
    _retainedHistory.reset();
    _signIn.reset();
    for (const QPointer<QObject>& page : _retiring) delete page.data();
    _retiring.clear();
    _subscriptions.clear();
    _leases.clear();
}

void AuthGateModel::follow(state::ProviderContainer& container) {
    // The services first: they run in each session scope, whatever the gate shows, and let go
    // of it before it closes.
    const AuthGateServices services = container.read(authGateServicesProvider);
    const std::shared_ptr<SessionScope> session = container.read(sessionScopeProvider);
    connect(session.get(), &SessionScope::opened, this,
            [this, services](state::ProviderContainer* scope) { holdServices(services.startAll(*scope)); });
    connect(session.get(), &SessionScope::closing, this, [this] { _leases.clear(); });
    if (state::ProviderContainer* open = session->container()) holdServices(services.startAll(*open));
    _subscriptions.push_back(container.listen(
        authControllerProvider,
        [this](const std::optional<AuthState>&, const AuthState& next) { setAuthState(next); }, true));
    if (_setup.localHistoryEnabled) {
        _subscriptions.push_back(container.listen(
            localHistoryHandleProvider,
            [this](const std::optional<std::shared_ptr<LocalHistoryHandle>>&,
                   const std::shared_ptr<LocalHistoryHandle>& next) { setLocalHistory(next); },
            true));
    }
}

void AuthGateModel::setAuthState(const AuthState& next) {
    const AuthState previous = _state;
    _state = next;
    if (removesPrivateRoutes(previous, next)) removePrivateRoutes();
    const GateView view = decideGateView(_state, _setup.localHistoryEnabled, hasChild());
    const bool changed = view != _view || previous != next;
    _view = view;
    if (changed) applyView();
}

void AuthGateModel::setLocalHistory(std::shared_ptr<LocalHistoryHandle> history) {
    if (history == _history) return;
    const bool replaced = _history != nullptr;
    QObject::disconnect(_historyConnection);
    _history = std::move(history);
    _historyIdentity = _history ? _history->identity() : std::nullopt;
    if (_history) {
        _historyConnection =
            connect(_history.get(), &LocalHistoryHandle::identityChanged, this, &AuthGateModel::watchHistoryIdentity);
    }
    if (replaced) removePrivateRoutes();
    // The retained history page was made over the previous controller (or none, before the
    // first one arrived); a new controller gets a fresh page and with it a fresh home.
    std::unique_ptr<QObject> previousPage = std::move(_retainedHistory);
    applyView();
    retire(std::move(previousPage));
}

void AuthGateModel::watchHistoryIdentity() {
    if (!_history) return;
    const std::optional<StoredAuthenticatedSession> previous = _historyIdentity;
    _historyIdentity = _history->identity();
    if (previous && _historyIdentity != previous) removePrivateRoutes();
}

void AuthGateModel::applyView() {
    // Each start-up page keeps its own state only while it is shown.
    const bool showsPreview = _view.page == GatePage::startupPreview;
    const bool showsRetained = _view.page == GatePage::retainedHistory;
    const bool showsSignIn = _view.page == GatePage::signIn;
    std::vector<std::unique_ptr<QObject>> leaving;
    if (!showsSignIn) leaving.push_back(std::move(_signIn));
    if (showsSignIn && !_signIn && _setup.makeSignInPage) _signIn = _setup.makeSignInPage(*this);
    // The start-up page takes whether it may show the list as a fixed input: a new answer is a
    // new page.
    if (!showsPreview || _startupPreviewAllowed != _view.previewAllowed) leaving.push_back(std::move(_startupPreview));
    _startupPreviewAllowed = _view.previewAllowed;
    if (!showsRetained) leaving.push_back(std::move(_retainedHistory));
    if (showsPreview && !_startupPreview && _setup.makeStartupPreview) _startupPreview = _setup.makeStartupPreview(*this);
    if (showsRetained && !_retainedHistory && _setup.makeRetainedHistory) {
        _retainedHistory = _setup.makeRetainedHistory(*this);
    }
    emit viewChanged();
    _changes.publish();
    for (std::unique_ptr<QObject>& page : leaving) retire(std::move(page));
}

void AuthGateModel::retire(std::unique_ptr<QObject> page) {
    if (!page) return;
    std::erase_if(_retiring, [](const QPointer<QObject>& retired) { return retired.isNull(); });
    // Posted after the view's own deletion of the item it replaced, so it runs after it.
    page->deleteLater();
    _retiring.emplace_back(page.release());
}

LocalListStartupPageModel* AuthGateModel::startupPreviewPage() const {
    return qobject_cast<LocalListStartupPageModel*>(_startupPreview.get());
}

RetainedHistoryPageModel* AuthGateModel::retainedHistoryPage() const {
    return qobject_cast<RetainedHistoryPageModel*>(_retainedHistory.get());
}

void AuthGateModel::removePrivateRoutes() {
    navigation::Navigator* navigator = _setup.navigator.data();
    if (navigator == nullptr || !_setup.gateRoute.isValid() || navigator->isCurrent(_setup.gateRoute)) return;
    // After the change being delivered, so that every listener of it sees the same stack.
    async::scheduleMicrotask(this, [this] { runRemoval(); });
}

void AuthGateModel::runRemoval() {
    navigation::Navigator* navigator = _setup.navigator.data();
    const navigation::Route& gate = _setup.gateRoute;
    if (navigator == nullptr || !navigator->contains(gate)) return;
    while (!navigator->isCurrent(gate)) {
        const std::optional<navigation::Route> top = navigator->current();
        if (!top || *top == gate) return;
        const std::vector<navigation::Route> stack = navigator->routes();
        if (stack.front() == *top) return;
        if (_setup.isRouterPage && _setup.isRouterPage(*top)) return;
        if (!navigator->removeRoute(*top)) return;
    }
}

}  // namespace trivalo::auth
