/*
 * Maps a session state and two gate settings to a page, and compares two states to tell whether
 * the screens above a gate are stale. The functions keep no state and change nothing; the gate
 * model applies their answers.
 */
#include "features/auth/presentation/gate/auth_gate_decision.h"

namespace trivalo::auth {

QString toKey(GatePage page) {
    switch (page) {
    case GatePage::retainedHistory: return QStringLiteral("retained-history");
    case GatePage::signIn: return QStringLiteral("sign-in");
    case GatePage::signedIn: return QStringLiteral("signed-in");
    case GatePage::empty: return QStringLiteral("empty");
    case GatePage::startupPreview: return QStringLiteral("startup-preview");
    }
    return QStringLiteral("empty");
}

GateView decideGateView(const AuthState& state, bool localHistoryEnabled, bool hasChild) {
    const AuthStatus status = state.status();
    if (localHistoryEnabled && !hasChild && status != AuthStatus::unauthenticated) {
        return {GatePage::retainedHistory, false};
    }
    switch (status) {
    case AuthStatus::unauthenticated: return {GatePage::signIn, false};
    case AuthStatus::authenticated: return {GatePage::signedIn, false};
    case AuthStatus::loading: break;
    }
    // Only loading gets here. With the local history on, the gate must have a child, since one
    // without was answered above.
    if (localHistoryEnabled) return {GatePage::empty, false};
    return {GatePage::startupPreview, state.retainedHistoryAllowed() && !hasChild};
}

bool removesPrivateRoutes(const AuthState& previous, const AuthState& next) {
    const auto before = previous.sessionIdentity();
    // A first sign-in has no earlier identity, so it falls through to the retained history check.
    if (before && next.sessionIdentity() != before) return true;
    return previous.retainedHistoryAllowed() && !next.retainedHistoryAllowed();
}

}  // namespace trivalo::auth
