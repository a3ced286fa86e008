#include "features/auth/presentation/gate/retained_history_page_model.h"

namespace trivalo::auth {

RetainedHistoryPageModel::RetainedHistoryPageModel(AuthReader readAuth, LocalHistoryHandle* history,
                                                   platform::AppLifecycle& lifecycle, std::function<void()> restore,
                                                   QObject* parent)
    : QObject(parent),
      _readAuth(std::move(readAuth)),
      _history(history),
      _restore(std::move(restore)),
      _lifecycle(lifecycle.state()) {
    connect(&lifecycle, &platform::AppLifecycle::stateChanged, this, &RetainedHistoryPageModel::onLifecycle);
    if (history != nullptr) connect(history, &LocalHistoryHandle::identityChanged, this, &RetainedHistoryPageModel::refresh);
    _changes.start();
}

void RetainedHistoryPageModel::refresh() { _changes.publish(); }

bool RetainedHistoryPageModel::visible() const {
    return _lifecycle == platform::AppLifecycleState::resumed || _lifecycle == platform::AppLifecycleState::inactive;
}

std::optional<StoredAuthenticatedSession> RetainedHistoryPageModel::owner() const {
    const AuthState state = _readAuth();
    if (const auto identity = state.sessionIdentity()) return StoredAuthenticatedSession{identity->userId, identity->generation};
    if (!state.retainedHistoryAllowed() || _history.isNull()) return std::nullopt;
    return _history->identity();
}

bool RetainedHistoryPageModel::hidden() const {
    const AuthState state = _readAuth();
    if (!state.retainedHistoryAllowed()) return true;
    // Signed out, the retained history is someone's private data left on screen: it hides as soon
    // as the user switches away.
    return signedOut() && !visible();
}

bool RetainedHistoryPageModel::hasHistoryView() const {
    if (_history.isNull()) return false;
    return _history->identity() == owner();
}

QString RetainedHistoryPageModel::homeKey() const {
    const std::optional<StoredAuthenticatedSession> who = owner();
    const QString ownerText = who ? QStringLiteral("%1#%2").arg(who->userId).arg(who->generation) : QStringLiteral("-");
    return QStringLiteral("%1|%2").arg(reinterpret_cast<quintptr>(_history.data()), 0, 16).arg(ownerText);
}

bool RetainedHistoryPageModel::buildsHome() const {
    if (owner()) return true;
    // A later loading state (reconnecting, an explicit sign-in or sign-out) means a stored
    // session is being worked on: its home shows the state of that work. Signed out, the gate
    // is replacing this page by the sign-in page, and a home made now would be thrown away.
    const AuthState state = _readAuth();
    return state.status() == AuthStatus::loading && state != AuthState::initial();
}

void RetainedHistoryPageModel::onLifecycle(platform::AppLifecycleState state) {
    if (state == _lifecycle) return;
    const bool wasVisible = visible();
    _lifecycle = state;
    if (visible() != wasVisible) _changes.publish();
    const AuthState auth = _readAuth();
    if (state == platform::AppLifecycleState::resumed && auth.retainedHistoryAllowed() &&
        auth.status() == AuthStatus::loading) {
        retryThenRestore(QPointer(this));
    }
}

QCoro::Task<void> RetainedHistoryPageModel::retryThenRestore(QPointer<RetainedHistoryPageModel> self) {
    if (self->_history) {
        try {
            auto retry = self->_history->retry();
            co_await std::move(retry);
        } catch (...) {
            // The restore below is still worth trying.
        }
    }
    if (self && self->_restore) self->_restore();
}

void RetainedHistoryPageModel::setNetworkAvailable(bool available) {
    const std::optional<bool> previous = _network;
    _network = available;
    if (!visible() || !_readAuth().retainedHistoryAllowed()) return;
    if (previous != false || !available) return;
    const AuthState auth = _readAuth();
    if (auth.status() == AuthStatus::loading) {
        if (_restore) _restore();
    } else if (auth.status() == AuthStatus::authenticated && _history) {
        _history->requestSynchronization();
    }
}

}  // namespace trivalo::auth
