#pragma once

#include "core/state/provider.h"

#include <QUrl>

#include <memory>

namespace trivalo::platform {

// Hands an outside address (a web page) to the system, which opens it in the user's browser.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when the system reports that nothing was opened.
    virtual bool open(const QUrl& url) = 0;
};

// The system's launcher (QDesktopServices). Tests override it with a fake.
extern const state::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider;

}  // namespace trivalo::platform
