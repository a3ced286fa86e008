#pragma once

#include "core/session/auth_state.h"

#include <QString>

namespace trivalo::auth {

// What the gate puts on screen.
enum class GatePage {
    retainedHistory,  // the home over the local history, while restoring and once signed in
    signIn,
    signedIn,         // the call layer around the gate's child, or around the home
    empty,            // a gate with a child while restoring over the local history
    startupPreview,   // the saved list while restoring without the local history
};

// "retained-history", "sign-in", "signed-in", "empty", "startup-preview": the keys QML switches on.
QString toKey(GatePage page);

struct GateView {
    GatePage page = GatePage::empty;
    // Only for startupPreview: whether the saved list may be shown at all.
    bool previewAllowed = false;

    friend bool operator==(const GateView&, const GateView&) = default;
};

// The gate's choice for one session state. With the local history on, a gate without a child
// leaves both restoring and signed-in to the retained history page, so the home is always built
// over the history there.
GateView decideGateView(const AuthState& state, bool localHistoryEnabled, bool hasChild);

// Whether a change of session state must take every private screen off the stack: the identity
// went away or changed, or retained history stopped being allowed (an explicit sign-in or
// sign-out has begun).
bool removesPrivateRoutes(const AuthState& previous, const AuthState& next);

}  // namespace trivalo::auth
