#pragma once

#include "core/models/property_changes.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/auth/presentation/gate/auth_gate_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::auth {

// The page the gate shows while the session restores or is signed in, when the local history is
// in use: it builds the home over the history and decides when the home must hide its content.
// The home is keyed by (history controller object, owner session): a new controller or another
// owner gets a fresh home, a restore that keeps the generation keeps it. It also nudges the
// restore and the synchronisation when the app returns to the foreground or the network comes
// back.
// Until the first restore has answered and while no retained history is known, the home is not
// built: on a fresh installation the next page is the sign-in page, and a home built for that
// moment would only be torn down again.
class RetainedHistoryPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the authentication gate")
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY signedOutChanged)
    Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool hasHistoryView READ hasHistoryView NOTIFY hasHistoryViewChanged)
    Q_PROPERTY(QString homeKey READ homeKey NOTIFY homeKeyChanged)
    Q_PROPERTY(bool buildsHome READ buildsHome NOTIFY buildsHomeChanged)
    Q_PROPERTY(bool callLayerActive READ signedIn NOTIFY callLayerActiveChanged)

public:
    using AuthReader = std::function<AuthState()>;

    RetainedHistoryPageModel(AuthReader readAuth, LocalHistoryHandle* history, platform::AppLifecycle& lifecycle,
                             std::function<void()> restore, QObject* parent = nullptr);

    // Re-reads the session state (the gate calls it on every change).
    void refresh();
    // A new value of "some network transport is up".
    void setNetworkAvailable(bool available);

    bool signedOut() const { return !_readAuth().sessionIdentity().has_value(); }
    bool signedIn() const { return !signedOut(); }
    // The session whose history the home shows (none: no history).
    std::optional<StoredAuthenticatedSession> owner() const;
    bool hidden() const;
    bool hasHistoryView() const;
    QString homeKey() const;
    // False while the session is in its first restore and no history owner is known yet, and
    // once signed out (the gate leaves this page then).
    bool buildsHome() const;
    bool visible() const;

signals:
    void signedOutChanged();
    void hiddenChanged();
    void hasHistoryViewChanged();
    void homeKeyChanged();
    void buildsHomeChanged();
    void callLayerActiveChanged();

private:
    void onLifecycle(platform::AppLifecycleState state);
    static QCoro::Task<void> retryThenRestore(QPointer<RetainedHistoryPageModel> self);

    AuthReader _readAuth;
    QPointer<LocalHistoryHandle> _history;
    std::function<void()> _restore;
    platform::AppLifecycleState _lifecycle;
    std::optional<bool> _network;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
