#pragma once

#include "core/state/provider_base.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace trivalo::testing {

class DevServer;

// The process providers of the app with the server's services, pointed at `server` and holding
// `accessToken`: the system clock, and a secure store of its own. Callers add how the session
// state is supplied.
std::vector<state::Override> apiModeOverrides(const DevServer& server, const QString& accessToken);
// The same for a server known only by its addresses (a child process of the test that runs it).
std::vector<state::Override> apiModeOverrides(const QUrl& baseUrl, const QUrl& socketUrl, const QString& accessToken);

}  // namespace trivalo::testing
