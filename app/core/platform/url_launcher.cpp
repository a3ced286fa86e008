/*
 * Opens addresses through QDesktopServices, with the implementing class kept local so that other
 * code gets it through the provider.
 */
#include "core/platform/url_launcher.h"

#include <QDesktopServices>

namespace trivalo::platform {

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    // The validity check comes first, so an empty QUrl returns false without reaching the desktop.
    bool open(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

}  // namespace

const state::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider{
    [](state::Ref&) -> std::shared_ptr<UrlLauncher> { return std::make_shared<DesktopUrlLauncher>(); },
    {.name = QStringLiteral("urlLauncher")}};

}  // namespace trivalo::platform
