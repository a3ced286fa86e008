/*
 * Starts the configured services for a session and defines the default values a gate reads: no
 * services, a sign-in page if its resource is built in, and no local history. The gate keeps the
 * returned leases until the session closes or the gate itself goes.
 */
#include "features/auth/presentation/gate/auth_gate_services.h"

#include <QFile>

namespace trivalo::auth {

std::vector<GateServiceLease> AuthGateServices::startAll(state::ProviderContainer& session) const {
    std::vector<GateServiceLease> leases;
    // List order is start order. Unset starters are skipped, so two set starters give two leases.
    for (const GateServiceStarter* starter :
         {&notificationRegistration, &systemNoticeController, &outboxBootstrap, &conversationLifecycleBootstrap,
          &presenceLifecycleBootstrap, &callPeerRuntimeBootstrap}) {
        if (*starter) leases.push_back((*starter)(session));
    }
    return leases;
}

const state::Provider<AuthGateServices> authGateServicesProvider{
    [](state::Ref&) { return AuthGateServices{}; }, {.name = QStringLiteral("authGateServices")}};

const state::Provider<SignInPageHook> signInPageProvider{
    [](state::Ref&) {
        SignInPageHook hook;
        // The sign-in pages' root, once their resources are part of the app.
        const QString path = QStringLiteral(":/qt/qml/Trivalo/Auth/LoginPage.qml");
        // QFile wants the ":/" form and QUrl the "qrc:/" form, hence the prefix. Without the
        // resource the hook keeps its default page.
        if (QFile::exists(path)) hook.page = QUrl(QStringLiteral("qrc") + path);
        return hook;
    },
    {.name = QStringLiteral("signInPage")}};

const state::Provider<std::shared_ptr<LocalHistoryHandle>> localHistoryHandleProvider{
    [](state::Ref&) -> std::shared_ptr<LocalHistoryHandle> { return nullptr; },
    {.name = QStringLiteral("localHistoryHandle")}};

}  // namespace trivalo::auth
