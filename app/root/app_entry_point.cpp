#include "root/app_entry_point.h"

#include "core/config/app_environment.h"
#include "core/config/app_environment_exception.h"
#include "core/config/app_environment_providers.h"
#include "core/async/scheduler.h"
#include "core/diagnostics/first_content_frame.h"
#include "core/diagnostics/gui_stall_report.h"
#include "core/localization/ui_language.h"
#include "core/network/network_availability.h"
#include "core/platform/chat_location.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/interface_catalog_providers.h"
#include "core/theme/theme_fonts.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/calls/presentation/call_peer_session_runtime.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/home/presentation/home_providers.h"
#include "features/profile/application/current_profile_controller.h"
#include "features/profile/data/phone_verification.h"
#include "quorvel/webrtc.h"
#include "root/conversation_lifecycle_wiring.h"
#include "root/local_history_wiring.h"
#include "root/outbox_wiring.h"
#include "root/presence_wiring.h"
#include "root/root_hooks.h"
#include "root/trivalo_app_model.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QtDebug>

#include <memory>

namespace trivalo {
namespace {

struct RunningApp {
    std::shared_ptr<theme::UiCatalogSession> catalogSession;
    std::unique_ptr<state::ProviderContainer> scope;
    std::unique_ptr<root::TrivaloAppModel> model;
    std::unique_ptr<QQmlEngine> engine;
    QMetaObject::Connection frameConnection;
    std::unique_ptr<QQuickItem> root;
};

std::unique_ptr<RunningApp>& runningApp() {
    static std::unique_ptr<RunningApp> app;
    return app;
}

// Deletes now what was handed to deleteLater() during this call.
void flushDeferredDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void prepareQmlEngine(QQmlEngine& engine) {
    // The app's QML modules live there, and Qt 6.4 does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    localization::UiLanguage::instance().watch(&engine);
}

}  // namespace

std::optional<config::AppEnvironment> readStartupEnvironment(const QVariantMap& buildValues) {
    try {
        return config::AppEnvironment::fromMap(buildValues);
    } catch (const config::AppEnvironmentException& error) {
        qCritical().noquote() << error.toString();
    } catch (const Exception& error) {
        qCritical().noquote() << "the build configuration could not be read:" << error.message();
    }
    return std::nullopt;
}

std::vector<state::Override> rootScopeOverrides(const config::AppEnvironment& environment,
                                                std::shared_ptr<theme::UiCatalogSession> catalogSession) {
    std::vector<state::Override> overrides{
        state::overrideWithValue(config::appEnvironmentProvider, environment),
        state::overrideWith(network::callNetworkAdapterProvider,
                            [](state::Ref&) -> std::shared_ptr<network::ConnectivityTransportAdapter> {
                                return std::make_shared<network::PlusConnectivityTransportAdapter>();
                            }),
        state::overrideWithValue(theme::uiCatalogSessionProvider, std::move(catalogSession)),
        // The interface choice follows the signed-in user; the theme cannot see the session.
        state::overrideWith(theme::appearanceSignedInUserProvider, [](state::Ref& ref) -> std::optional<QString> {
            const auto identity = ref.watch(auth::authControllerProvider).sessionIdentity();
            return identity ? std::optional<QString>(identity->userId) : std::nullopt;
        }),
        state::overrideWithValue(root::rootPagesProvider,
                                 root::RootPages{.groupCreation = QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupCreationPage.qml")),
                                                 .groupDetails = QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupDetailsPage.qml")),
                                                 .home = QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Home/TrivaloHomePage.qml"))}),
        state::overrideWithValue(home::homeConversationListPageProvider,
                                 QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ConversationListPage.qml"))),
        // A confirmed phone number reloads the own profile, which carries the number.
        state::overrideWith(profile::phoneVerifiedProfileReloadProvider, [](state::Ref& ref) -> std::function<void()> {
            state::ProviderContainer* root = &ref.container();
            return [root] { root->read(profile::currentProfileControllerProvider.controller).load(true); };
        }),
        // The services the gate starts with each session, as each subsystem plugs its own in.
        state::overrideWith(auth::authGateServicesProvider, [](state::Ref&) {
            auth::AuthGateServices services;
            root::plugOutboxBootstrap(services);
            services.conversationLifecycleBootstrap = root::startConversationLifecycle;
            services.presenceLifecycleBootstrap = root::startPresenceLifecycle;
            services.callPeerRuntimeBootstrap = calls::startCallPeerSessionRuntime;
            return services;
        }),
    };
    for (state::Override& local : root::localHistoryOverrides()) overrides.push_back(std::move(local));
    return overrides;
}

bool startApp(const AppLaunch& launch) {
    if (launch.window == nullptr) return false;
    stopApp();

    // A build with a missing or malformed key must not run at all: nothing is drawn.
    const std::optional<config::AppEnvironment> environment =
        readStartupEnvironment(config::buildDefineValues());
    if (!environment) return false;

    // Calls reach the media engine over the host's channels, from the first call object on.
    quorvel::WebRTC::bindMessenger(launch.hostChannels);
    // Position fixes are asked of the same host.
    platform::ChatLocation::attachHost(launch.hostChannels);
    // The bundled families (the theme's and the chat's emoji font) are known before anything
    // asks for them, so no text is drawn in a fallback first.
    theme::registerBundledFonts();
    auto app = std::make_unique<RunningApp>();
    // The layout is settled from the cached catalogue before anything is drawn; this never
    // fails and waits at most the catalogue's read limit.
    app->catalogSession = theme::openStartupUiCatalogSession(*environment, platform::processPreferences());
    std::vector<state::Override> overrides = rootScopeOverrides(*environment, app->catalogSession);
    overrides.push_back(state::overrideWithValue(platform::hostChannelsProvider, launch.hostChannels));
    // Where no host serves the window's visibility, the window's exposure stands for it.
    overrides.push_back(state::overrideWithValue(conversations::presenceWindowProvider,
                                                 QPointer<QWindow>(launch.window)));
    app->scope = std::make_unique<state::ProviderContainer>(std::move(overrides));
    app->model = std::make_unique<root::TrivaloAppModel>(*app->scope, launch.hostChannels);

    // "After the frame" work runs once each frame is on screen; asking for such work asks for a
    // frame, since an idle scene draws none.
    QQuickWindow* window = launch.window;
    app->frameConnection = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                            [] { async::flushFrameCallbacks(); }, Qt::QueuedConnection);
    async::setFrameRequester([window = QPointer<QQuickWindow>(window)] {
        if (window) window->update();
    });

    app->engine = std::make_unique<QQmlEngine>();
    prepareQmlEngine(*app->engine);
    QQmlComponent component(app->engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Root/Main.qml")));
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("appName"), environment->appName},
         {QStringLiteral("app"), QVariant::fromValue<QObject*>(app->model.get())}}));
    auto* item = qobject_cast<QQuickItem*>(created.get());
    if (item == nullptr) {
        qWarning().noquote() << "the root view could not be created:" << component.errorString();
        QObject::disconnect(app->frameConnection);
        async::setFrameRequester({});
        platform::ChatLocation::attachHost(nullptr);
        quorvel::WebRTC::bindMessenger(nullptr);
        return false;
    }
    created.release();
    app->root.reset(item);
    item->setParentItem(launch.window->contentItem());
    diagnostics::FirstContentFrameReport::instance().attachWindow(window);
    diagnostics::GuiStallReport::instance().attachWindow(window);
    window->update();
    runningApp() = std::move(app);
    return true;
}

void stopApp() {
    auto& app = runningApp();
    if (!app) return;
    // Views go before the state they show; the scope closes last, newest instance first.
    QObject::disconnect(app->frameConnection);
    diagnostics::FirstContentFrameReport::instance().detachWindow();
    diagnostics::GuiStallReport::instance().detachWindow();
    async::setFrameRequester({});
    app->root.reset();
    // The navigator's pages are deleted after the view that holds them, on the loop's next turn;
    // the app's views must all be gone before the state they read, or a page still alive after
    // the scope closed (a frame callback, a session that closes under it) reads a closed scope.
    flushDeferredDeletions();
    app->engine.reset();
    app->model.reset();
    // What the root's models let go of as they went (a page's shared model) goes before the scope.
    flushDeferredDeletions();
    if (app->catalogSession) app->catalogSession->dispose();
    app->scope.reset();
    app.reset();
    // Last: closing the scope may still release media over the channels; the host's messenger
    // dies after this returns.
    platform::ChatLocation::attachHost(nullptr);
    quorvel::WebRTC::bindMessenger(nullptr);
}

state::ProviderContainer* rootScope() {
    auto& app = runningApp();
    return app ? app->scope.get() : nullptr;
}

}  // namespace trivalo
