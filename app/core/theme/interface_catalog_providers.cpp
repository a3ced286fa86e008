/*
 * Decides which interface layout is active and opens the catalogue session at start-up. The
 * providers form a chain: the active layout takes the user's choice when it names a layout,
 * otherwise the default, which in turn asks the session. openStartupUiCatalogSession returns the
 * session to its caller and does not place it in the provider itself.
 */
#include "core/theme/interface_catalog_providers.h"

#include "core/async/clock.h"
#include "core/config/app_environment.h"
#include "core/theme/appearance_providers.h"

#include <QEventLoop>
#include <QNetworkAccessManager>

namespace trivalo::theme {

namespace {

// Takes everything by value because the coroutine can outlive the call that started it. The shared
// slot carries the result back, and it is filled before the loop is told to quit.
QCoro::Task<void> openInto(std::shared_ptr<UiCatalogStore> store, std::shared_ptr<UiCatalogRemote> remote,
                           std::shared_ptr<std::shared_ptr<UiCatalogSession>> opened, QEventLoop* loop) {
    *opened = co_await UiCatalogSession::open(std::move(store), std::move(remote), async::systemClock());
    if (loop) loop->quit();
}

}  // namespace

const state::Provider<std::shared_ptr<UiCatalogSession>> uiCatalogSessionProvider{
    [](state::Ref&) { return std::shared_ptr<UiCatalogSession>(); }, {.name = QStringLiteral("uiCatalogSession")}};

const state::Provider<TrivaloUiLayout> defaultUiLayoutProvider{
    [](state::Ref& ref) {
        const std::shared_ptr<UiCatalogSession>& session = ref.watch(uiCatalogSessionProvider);
        return session ? session->initialSelection().layoutId : TrivaloUiLayout::panoramaDark;
    },
    {.name = QStringLiteral("defaultUiLayout")}};

const state::Provider<TrivaloUiLayout> activeUiLayoutProvider{
    [](state::Ref& ref) {
        const std::optional<QString>& choice = ref.watch(demoInterfacePreferenceProvider);
        if (choice) {
            // A stored name that matches no layout is ignored and the default applies.
            if (const auto chosen = uiLayoutFromWire(*choice)) return *chosen;
        }
        return ref.watch(defaultUiLayoutProvider);
    },
    {.name = QStringLiteral("activeUiLayout")}};

std::shared_ptr<UiCatalogSession> openStartupUiCatalogSession(const config::AppEnvironment& environment,
                                                              std::shared_ptr<platform::Preferences> preferences) {
    auto store = std::make_shared<PreferencesUiCatalogStore>(std::move(preferences), environment.apiBaseUrl);
    // Stays null when the app does not use the API services, and the session is then opened
    // without a remote.
    std::shared_ptr<UiCatalogRemote> remote;
    if (environment.usesApiServices()) {
        remote = std::make_shared<HttpUiCatalogRemote>(
            environment.apiBaseUrl, [] { return std::make_unique<QNetworkAccessManager>(); }, async::systemClock());
    }
    auto opened = std::make_shared<std::shared_ptr<UiCatalogSession>>();
    QEventLoop loop;
    // The coroutine runs at once up to its first suspension. If it finishes there, its quit comes
    // before exec and has no effect, so the slot is checked first; otherwise the loop would start
    // with nothing left to end it.
    openInto(std::move(store), std::move(remote), opened, &loop);
    // Still reading: the loop runs until the read answers or its limit passes.
    if (!*opened) loop.exec();
    return *opened;
}

}  // namespace trivalo::theme
