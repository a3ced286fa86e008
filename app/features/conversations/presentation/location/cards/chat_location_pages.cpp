/*
 * Builds details page models wired to the app's providers and pushes them on the navigator. The
 * session scope is read once while a page is built, and the page's closures then ask that scope,
 * or the process container, afresh on each call. Session signals, and for retained points the
 * history owner's subscription, lead back to the page's refresh. The container is held by
 * reference and captured by pointer, so it must outlive this object and the pages it makes.
 */
#include "features/conversations/presentation/location/cards/chat_location_pages.h"

#include "core/config/app_environment_providers.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/platform/url_launcher.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QVariant>

#include <exception>

Q_LOGGING_CATEGORY(locationPagesLog, "trivalo.location.pages")

namespace trivalo::conversations {

namespace {

ChatLocationPages*& sharedSlot() {
    static ChatLocationPages* pages = nullptr;
    return pages;
}

// A provider that throws counts as no session: the page is still built, but its identity source
// then answers empty.
std::shared_ptr<auth::SessionScope> scopeOf(state::ProviderContainer* process) {
    try {
        return process->read(auth::sessionScopeProvider);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

ChatLocationPages::ChatLocationPages(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator)
    : _process(process), _navigator(std::move(navigator)) {}

void ChatLocationPages::setShared(ChatLocationPages* pages) { sharedSlot() = pages; }

ChatLocationPages* ChatLocationPages::shared() { return sharedSlot(); }

std::unique_ptr<LocationDetailsPageModel> ChatLocationPages::makeDetails(const ChatMapPoint& point, bool retained) {
    state::ProviderContainer* process = &_process;
    const std::shared_ptr<auth::SessionScope> scope = scopeOf(process);
    // The closures hold only a weak pointer, so an open page does not keep the session scope
    // alive. Once the scope is destroyed, identity answers empty and api answers null.
    const QPointer<auth::SessionScope> session(scope.get());

    LocationDetailsPageModel::Sources sources;
    sources.identity = [session]() -> std::optional<auth::AuthenticatedSessionIdentity> {
        return session ? session->identity() : std::nullopt;
    };
    sources.useApiServices = [process] { return process->read(config::useApiServicesProvider); };
    sources.api = [session]() -> std::shared_ptr<network::ApiClient> {
        state::ProviderContainer* container = session ? session->container() : nullptr;
        return container ? container->read(auth::authApiClientProvider) : nullptr;
    };
    sources.historyOwner = [process]() -> std::optional<auth::StoredAuthenticatedSession> {
        try {
            return process->read(localHistoryOwnerProvider);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    sources.openUrl = [process](const QUrl& url) {
        const std::shared_ptr<platform::UrlLauncher> launcher = process->read(platform::urlLauncherProvider);
        return launcher && launcher->open(url);
    };

    auto model = std::make_unique<LocationDetailsPageModel>(point, retained, std::move(sources));
    LocationDetailsPageModel* page = model.get();
    if (session) {
        // The page is the context object of both connections, so Qt drops them when the page is
        // destroyed and the raw capture is not used afterwards.
        QObject::connect(session, &auth::SessionScope::opened, page, [page] { page->refresh(); });
        QObject::connect(session, &auth::SessionScope::closing, page, [page] { page->refresh(); });
    }
    // Only a retained page compares itself with the history owner, so only that page needs to hear
    // of owner changes.
    if (retained) {
        try {
            // The callback captures the page raw, so the page itself holds the subscription.
            page->hold(std::make_shared<state::Subscription>(
                process->listen(localHistoryOwnerProvider, [page](const auto&, const auto&) { page->refresh(); })));
        } catch (const std::exception& error) {
            qCWarning(locationPagesLog) << "history owner unavailable:" << error.what();
        }
    }
    return model;
}

void ChatLocationPages::openDetails(const ChatMapPoint& point, bool retained) {
    if (!_navigator) return;
    // The route carries the model as a plain QObject pointer, so the shared pointer is handed to
    // push as well to carry ownership.
    const std::shared_ptr<LocationDetailsPageModel> model = navigation::sharePageModel(makeDetails(point, retained));
    const navigation::Route route(QStringLiteral("location-details"),
                                  QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/LocationDetailsPage.qml")),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
                                   {QStringLiteral("navigator"), QVariant::fromValue<QObject*>(_navigator.data())}});
    try {
        const async::Future<QVariant> closed = _navigator->push(route, model);
        Q_UNUSED(closed);
    } catch (const std::exception& error) {
        // A push the navigator refused shows nothing.
        qCWarning(locationPagesLog) << "details page refused:" << error.what();
    }
}

}  // namespace trivalo::conversations
