#include "core/platform/url_launcher.h"

#include <QDesktopServices>

namespace trivalo::platform {

UrlLauncher::~UrlLauncher() = default;

namespace {

class SystemUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl& address) override { return address.isValid() && QDesktopServices::openUrl(address); }
};

}  // namespace

std::shared_ptr<UrlLauncher> systemUrlLauncher() { return std::make_shared<SystemUrlLauncher>(); }

const state::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider{
    [](state::Ref&) { return systemUrlLauncher(); }, {.name = QStringLiteral("urlLauncher")}};

}  // namespace trivalo::platform
