#pragma once

#include "core/models/property_changes.h"
#include "core/navigation/route.h"
#include "core/session/auth_state.h"
#include "core/state/subscription.h"
#include "features/auth/presentation/gate/auth_gate_decision.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/auth/presentation/gate/local_list_startup_page_model.h"
#include "features/auth/presentation/gate/retained_history_page_model.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::auth {

class AuthGateModel;

// How a gate is put together. The root view fills it per router page.
struct AuthGateSetup {
    bool localHistoryEnabled = false;
    // The page shown instead of the home once signed in; empty for the "/" gate.
    QUrl childComponent;
    QVariantMap childArguments;
    // The sign-in page the gate shows whenever nobody is signed in, and the view-model it is
    // given as `model` (made when the page is shown, dropped when it goes). Without a model the
    // page is not loaded.
    QUrl signInPage;
    std::function<std::unique_ptr<QObject>(AuthGateModel& gate)> makeSignInPage;
    // The signed-in home; empty until the home exists, when the gate shows a page of its own.
    QUrl homePage;
    // The navigator that holds the gate and the gate's own route on it.
    QPointer<navigation::Navigator> navigator;
    navigation::Route gateRoute;
    // True for routes the router made from its page list: those are replaced by the router,
    // never removed by a gate.
    std::function<bool(const navigation::Route&)> isRouterPage;
    // The view-models of the two start-up pages, made when the page is shown and dropped when
    // it goes. Empty factories leave the page without a model.
    std::function<std::unique_ptr<QObject>(AuthGateModel& gate)> makeStartupPreview;
    std::function<std::unique_ptr<QObject>(AuthGateModel& gate)> makeRetainedHistory;
};

// The gate behind every route: chooses the sign-in page, the start-up pages or the signed-in
// page from the session state, and takes every private screen off the navigator when the
// session changes, so nothing of one session stays visible in the next.
class AuthGateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root for each router page")
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool previewAllowed READ previewAllowed NOTIFY previewAllowedChanged)
    Q_PROPERTY(bool retainedHistoryAllowed READ retainedHistoryAllowed NOTIFY retainedHistoryAllowedChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool hasChild READ hasChild CONSTANT)
    Q_PROPERTY(QUrl childComponent READ childComponent CONSTANT)
    Q_PROPERTY(QVariantMap childArguments READ childArguments CONSTANT)
    Q_PROPERTY(QUrl signInPage READ signInPage CONSTANT)
    Q_PROPERTY(QUrl homePage READ homePage CONSTANT)
    Q_PROPERTY(trivalo::auth::LocalListStartupPageModel* startupPreview READ startupPreviewPage
                   NOTIFY startupPreviewChanged)
    Q_PROPERTY(trivalo::auth::RetainedHistoryPageModel* retainedHistory READ retainedHistoryPage
                   NOTIFY retainedHistoryChanged)
    // The view-model of `signInPage`, whichever page is plugged in; it reaches the page as its
    // `model`.
    Q_PROPERTY(QObject* signInModel READ signInModel NOTIFY signInModelChanged)

public:
    explicit AuthGateModel(AuthGateSetup setup, AuthState initial, QObject* parent = nullptr);
    ~AuthGateModel() override;

    // Follows the session controller and the local history of `container` for as long as this
    // gate lives, and holds the gate services in each session scope while it is open.
    void follow(state::ProviderContainer& container);

    // The route the gate stands on, once the router has made it.
    void attachRoute(navigation::Route route) { _setup.gateRoute = std::move(route); }

    // A new session state: decides the page again and removes private routes when the session
    // changed in a way that makes them stale.
    void setAuthState(const AuthState& next);
    // A replaced history controller, or an open history whose owner changed, takes private
    // screens away too.
    void setLocalHistory(std::shared_ptr<LocalHistoryHandle> history);
    // Keeps the services alive until the session they were started in closes.
    void holdServices(std::vector<GateServiceLease> leases) { _leases = std::move(leases); }

    const AuthState& authState() const { return _state; }
    GateView view() const { return _view; }
    QString page() const { return toKey(_view.page); }
    bool previewAllowed() const { return _view.previewAllowed; }
    bool retainedHistoryAllowed() const { return _state.retainedHistoryAllowed(); }
    QString message() const { return _state.message().value_or(QString()); }
    bool hasChild() const { return !_setup.childComponent.isEmpty(); }
    QUrl childComponent() const { return _setup.childComponent; }
    QVariantMap childArguments() const { return _setup.childArguments; }
    QUrl signInPage() const { return _setup.signInPage; }
    QUrl homePage() const { return _setup.homePage; }
    QObject* startupPreview() const { return _startupPreview.get(); }
    QObject* retainedHistory() const { return _retainedHistory.get(); }
    QObject* signInModel() const { return _signIn.get(); }
    LocalHistoryHandle* localHistory() const { return _history.get(); }

    // Takes every screen pushed above this gate off its navigator, top first, right after the
    // current callback. Nothing is scheduled when the gate is already on top.
    void removePrivateRoutes();

signals:
    // The page decided again (whether or not anything changed for QML).
    void viewChanged();
    void pageChanged();
    void previewAllowedChanged();
    void retainedHistoryAllowedChanged();
    void messageChanged();
    void startupPreviewChanged();
    void retainedHistoryChanged();
    void signInModelChanged();

private:
    // Lets a page model go once the view has let go of it: a Loader deletes the item it replaces
    // only later, and until then that item's bindings read the model; deleting the model at once
    // would make each of them fail on null.
    void retire(std::unique_ptr<QObject> page);
    LocalListStartupPageModel* startupPreviewPage() const;
    RetainedHistoryPageModel* retainedHistoryPage() const;
    void applyView();
    void watchHistoryIdentity();
    void runRemoval();

    AuthGateSetup _setup;
    AuthState _state;
    GateView _view;
    std::shared_ptr<LocalHistoryHandle> _history;
    std::optional<StoredAuthenticatedSession> _historyIdentity;
    QMetaObject::Connection _historyConnection;
    std::unique_ptr<QObject> _startupPreview;
    bool _startupPreviewAllowed = false;
    std::unique_ptr<QObject> _retainedHistory;
    std::unique_ptr<QObject> _signIn;
    // Pages the view no longer shows but whose items it has not deleted yet (see retire()).
    std::vector<QPointer<QObject>> _retiring;
    std::vector<GateServiceLease> _leases;
    std::vector<state::Subscription> _subscriptions;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
