#pragma once

#include "core/state/provider_base.h"

#include <QString>

#include <vector>

namespace trivalo::testing {

class DevServer;

// The process providers of the app with the server's services, pointed at `server` and holding
// `accessToken`: the system clock, and a secure store of its own. Callers add how the session
// state is supplied.
std::vector<state::Override> apiModeOverrides(const DevServer& server, const QString& accessToken);

}  // namespace trivalo::testing
