#pragma once

#include "core/state/provider.h"

#include <QUrl>

#include <memory>

namespace trivalo::platform {

// Hands an address to the system (the browser for a web page). Tests replace it with a fake.
class UrlLauncher {
public:
    virtual ~UrlLauncher();
    // Whether the system took the address; never throws.
    virtual bool open(const QUrl& address) = 0;
};

// The system's launcher (QDesktopServices).
std::shared_ptr<UrlLauncher> systemUrlLauncher();

extern const state::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider;

}  // namespace trivalo::platform
