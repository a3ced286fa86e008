/*
 * Opens the location editor as a route and wires its model to the process container, the navigator
 * and the signed-in session. The model receives its surroundings as callbacks in Sources, and
 * those that need the session look it up again when called instead of holding on to one. The
 * subscriptions to the auth state and the live shares only call refresh() on the model, which then
 * reads the current values itself. Ownership of the model passes on with the push, so everything
 * after that reaches it through a QPointer.
 */
#include "features/conversations/presentation/location/editor/chat_location_editor_page.h"

#include "core/config/app_environment_providers.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/chat_location.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/live_location_shares.h"
#include "features/conversations/application/nearby_places.h"
#include "features/conversations/presentation/location/editor/chat_location_editor_page_model.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <vector>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// What the page follows while it is open; a child of its model, so it ends with it.
class EditorFollowing final : public QObject {
public:
    using QObject::QObject;
    std::vector<state::Subscription> subscriptions;
    // Let go before the session they follow closes.
    std::vector<state::Subscription> sessionSubscriptions;
};

// Runs one nearby lookup in the session that is open at the moment of the call. No open session,
// an empty predicate or one that already says no all end in the same "cancelled" exception, which
// the model's runNearby catches like any other failure.
QCoro::Task<std::vector<NearbyPlace>> lookupIn(ProviderContainer* process, ChatMapPoint point,
                                               network::IsCurrent isCurrent) {
    ProviderContainer* session = auth::openSessionContainer(*process);
    if (!session || !isCurrent || !isCurrent()) throw platform::PlatformException(QStringLiteral("cancelled"));
    std::shared_ptr<network::ApiClient> client = session->read(auth::authApiClientProvider);
    auto asking = lookupNearbyPlaces(std::move(client), std::move(isCurrent), std::move(point));
    co_return co_await asking;
}

}  // namespace

QCoro::Task<void> openChatLocationEditorPage(ProviderContainer& process, navigation::Navigator& navigator,
                                             ChatLocationEditorInput input) {
    ProviderContainer* p = &process;
    // Shared because the close and leave callbacks need the route before the model exists, while
    // the route needs the model as a property. They capture this empty route, and the assignment
    // further down fills in the same object.
    auto route = std::make_shared<navigation::Route>();
    QPointer<navigation::Navigator> on(&navigator);

    ChatLocationEditorPageModel::Sources sources;
    sources.input = std::move(input);
    sources.location = platform::ChatLocationOperations::system();
    // Only a page that works against the server belongs to a session.
    if (process.read(config::useApiServicesProvider)) {
        // Remembered once as the session the page belongs to; the model compares it with
        // currentSession() later. While it is unset, no live shares are followed.
        sources.session = process.read(auth::sessionAuthStateProvider).sessionIdentity();
    }
    sources.currentSession = [p] { return p->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    ProviderContainer* session = sources.session ? auth::openSessionContainer(process) : nullptr;
    sources.sharing = [p]() -> LiveLocationSharing* {
        ProviderContainer* now = auth::openSessionContainer(*p);
        if (!now) return nullptr;
        try {
            return &now->read(liveLocationControllerProvider.controller);
        } catch (const std::exception& e) {
            qWarning() << "location editor: the live sender is out of reach:" << e.what();
            return nullptr;
        }
    };
    sources.nearby = [p](ChatMapPoint point, network::IsCurrent isCurrent) {
        return lookupIn(p, std::move(point), std::move(isCurrent));
    };
    // Acts only while this route is the current one, so a send that finishes late cannot pop a
    // different page.
    sources.close = [on, route] {
        if (on && on->isCurrent(*route)) on->pop();
    };
    sources.leave = [on, route] {
        if (on && on->isCurrent(*route)) on->maybePop();
    };

    auto model = std::make_unique<ChatLocationEditorPageModel>(std::move(sources));
    const QPointer<ChatLocationEditorPageModel> page(model.get());
    // Also the context object of the closing connection below: Qt drops that connection when this
    // object is destroyed, so the captured raw pointer is valid whenever the lambda runs.
    auto* following = new EditorFollowing(model.get());
    following->subscriptions.push_back(
        process.listen(auth::sessionAuthStateProvider, [page](const std::optional<auth::AuthState>&, const auth::AuthState&) {
            if (page) page->refresh();
        }));
    if (session) {
        // Listening also keeps the session's live sender alive while the page shows its shares.
        try {
            following->sessionSubscriptions.push_back(session->listen(
                liveLocationControllerProvider,
                [page](const std::optional<LiveLocationShares>&, const LiveLocationShares&) {
                    if (page) page->refresh();
                }));
        } catch (const std::exception& e) {
            qWarning() << "location editor: the live sender is out of reach:" << e.what();
        }
        if (const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider)) {
            QObject::connect(scope.get(), &auth::SessionScope::closing, following, [following, page] {
                following->sessionSubscriptions.clear();
                if (page) page->refresh();
            });
        }
    }

    *route = navigation::Route(QStringLiteral("location-editor"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatLocationEditorPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    try {
        // The route took model.get() before this line because the move leaves the unique_ptr
        // empty.
        auto leaving = navigator.push(*route, navigation::sharePageModel(std::move(model)));
        // Asked through the QPointer, so a model that is already gone does not hold the route
        // back.
        navigator.setPopGuard(*route, [page] { return !page || page->canLeave(); });
        co_await leaving;
    } catch (...) {
        // A push the navigator refused shows nothing: nothing was sent.
    }
    // The page's model may outlive the route while its view leaves; nothing it started counts now.
    if (page) page->dispose();
}

}  // namespace trivalo::conversations
