#pragma once

#include "core/session/session_providers.h"
#include "core/session/stored_authenticated_session.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::auth {

// Something a gate keeps alive while someone is signed in; releasing the last lease stops it.
// A starter is given the open session's scope, so what it starts there (its session-bound
// providers) is disposed with the session at the latest.
using GateServiceLease = std::shared_ptr<void>;
using GateServiceStarter = std::function<GateServiceLease(state::ProviderContainer& session)>;

// The services of later subsystems that must run while a gate is built and a session is open.
// Each starter is empty until its subsystem plugs it in (by overriding authGateServicesProvider).
struct AuthGateServices {
    GateServiceStarter notificationRegistration;
    GateServiceStarter systemNoticeController;
    GateServiceStarter outboxBootstrap;
    GateServiceStarter conversationLifecycleBootstrap;
    GateServiceStarter presenceLifecycleBootstrap;
    GateServiceStarter callPeerRuntimeBootstrap;

    // Starts every plugged service in `session`, in the order above.
    std::vector<GateServiceLease> startAll(state::ProviderContainer& session) const;
};

extern const state::Provider<AuthGateServices> authGateServicesProvider;

// The local history as the sign-in side sees it: whose history is open, and the two nudges the
// start-up pages give it. Its subsystem provides the real one; a new object means a new history
// owner, so screens keyed on it start afresh.
class LocalHistoryHandle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored session whose history is open, or none.
    virtual std::optional<StoredAuthenticatedSession> identity() const = 0;
    // Re-opens or re-synchronises the history for the current session state.
    virtual QCoro::Task<void> retry() = 0;
    // One synchronisation pass of the signed-in session's open history.
    virtual void requestSynchronization() = 0;

signals:
    void identityChanged();
};

// The sign-in page and the maker of its view-model (from the session scope it runs in). The
// page is shown only once a maker is plugged in.
struct SignInPageHook {
    QUrl page;
    std::function<std::unique_ptr<QObject>(state::ProviderContainer& scope)> makeModel;
};
extern const state::Provider<SignInPageHook> signInPageProvider;

// The history controller; none until the local history subsystem plugs it in.
extern const state::Provider<std::shared_ptr<LocalHistoryHandle>> localHistoryHandleProvider;

}  // namespace trivalo::auth
