/*
 * Opens the contact share page over the navigator and completes with whether a card was shared.
 * Both public entry points pass through one coroutine, which wires the page model to the session
 * through a set of closures, subscribes it to changes, pushes its route and waits for that route
 * to close. The closures look the open session up again at each call, while the directory stays
 * the one found at opening, so a change of session can be noticed. The shared route object has to
 * be filled before it is pushed, since the closures identify the page by it.
 */
#include "features/conversations/presentation/contact_share/chat_contact_share_pages.h"

#include "core/async/async_errors.h"
#include "core/navigation/navigator.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_texts.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/presentation/contact_share/chat_contact_share_page_model.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <vector>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// What the page follows in the session it opened in; let go when that session closes.
class ShareFollowing final : public QObject {
public:
    using QObject::QObject;
    std::vector<state::Subscription> subscriptions;
};

// The directory is taken by value so the coroutine's own frame keeps it alive until the page
// arrives, whatever becomes of the closure that started it. The throw below reaches the caller
// through the awaited task, like a failed listing.
QCoro::Task<contacts::ShareablePage> listPage(std::shared_ptr<contacts::ContactDirectory> directory,
                                             std::optional<QString> cursor) {
    // Opened while nobody is signed in: there is no directory to list, as after a sign-out.
    if (!directory) throw contacts::ContactStateError(contacts::contact_texts::sessionEnded);
    QCoro::Task<contacts::ShareablePage> asked = directory->listShareable(std::move(cursor));
    co_return co_await std::move(asked);
}

// A null controller, as when no session is open at the moment of sending, ends as a failed task,
// so the caller handles it the same way as a send that fails. The pointer is tested once, before
// the call, and does not keep the controller alive.
QCoro::Task<void> shareThrough(QPointer<MessagesController> controller, QString clientId,
                               std::function<bool()> isCurrent, QString contactId) {
    if (!controller) throw async::StateError(QStringLiteral("Conversa indisponível."));
    QCoro::Task<void> sharing = controller->shareContact(std::move(clientId), std::move(isCurrent), std::move(contactId));
    co_await std::move(sharing);
}

QCoro::Task<bool> openPage(ProviderContainer& process, navigation::Navigator& navigator,
                           std::optional<Conversation> conversation, std::optional<QString> contactId,
                           std::function<bool()> isCurrent) {
    // The closures below keep this raw pointer, so the process container has to outlive the page.
    ProviderContainer* p = &process;
    ProviderContainer* session = auth::openSessionContainer(process);
    std::shared_ptr<contacts::ContactDirectory> directory =
        session ? session->read(contacts::contactDirectoryProvider) : nullptr;
    // Starts as an empty route because the closures need something to hold before the model
    // exists; the real route is assigned into this same object further down.
    auto route = std::make_shared<navigation::Route>();
    QPointer<navigation::Navigator> on(&navigator);

    ChatContactSharePageModel::Sources sources;
    // The page stays with the directory it opened with: another session's is not its.
    sources.directoryCurrent = [p, directory] {
        // Being current takes both tests: the directory itself still says so, and the session open
        // now provides the very same object. Signing in again with a new directory therefore fails
        // the comparison of pointers.
        if (!directory || !directory->isCurrent()) return false;
        ProviderContainer* now = auth::openSessionContainer(*p);
        return now && now->read(contacts::contactDirectoryProvider) == directory;
    };
    sources.listShareable = [directory](std::optional<QString> cursor) { return listPage(directory, std::move(cursor)); };
    sources.conversations = [p, directory]() -> ShareConversations {
        ShareConversations watched;
        ProviderContainer* now = auth::openSessionContainer(*p);
        // Without an open session, or for a page opened without a directory, the answer stays at
        // its defaults: loading, no value and an empty list.
        if (!now || !directory) return watched;
        try {
            const ConversationsState state = now->read(conversationsProvider);
            watched.kind = state.phase == ConversationsState::Phase::data    ? ShareConversations::Kind::data
                           : state.phase == ConversationsState::Phase::error ? ShareConversations::Kind::error
                                                                             : ShareConversations::Kind::loading;
            // Kind and value are separate: an error phase that still holds three conversations
            // gives kind error with hasValue true and those three in the list.
            watched.hasValue = state.hasData() || !state.conversations.isEmpty();
            watched.list = state.conversations;
        } catch (const std::exception&) {
            watched.kind = ShareConversations::Kind::error;
        }
        return watched;
    };
    sources.reloadConversations = [p] {
        if (ProviderContainer* now = auth::openSessionContainer(*p)) now->invalidate(conversationsProvider);
    };
    // Read from the process container, so it needs no open session.
    sources.userId = [p] { return p->read(auth::sessionAuthStateProvider).userId(); };
    sources.shareContact = [p](Conversation target, QString clientId, std::function<bool()> stillCurrent,
                               QString contactId) {
        ProviderContainer* now = auth::openSessionContainer(*p);
        // The controller is looked up for the chosen conversation when the card is sent, not when
        // the page opens.
        QPointer<MessagesController> controller(now ? &now->read(messagesProvider(target).controller) : nullptr);
        return shareThrough(controller, std::move(clientId), std::move(stillCurrent), std::move(contactId));
    };
    sources.routeIsCurrent = [on, route] { return !on || on->isCurrent(*route); };
    sources.finish = [on, route](bool shared) {
        // Pops only while this page is on top; otherwise the pop would close whatever lies over
        // it. With the navigator gone nothing happens.
        if (on && on->isCurrent(*route)) on->pop(QVariant(shared));
    };

    auto model = std::make_unique<ChatContactSharePageModel>(std::move(conversation), std::move(contactId),
                                                             std::move(isCurrent), std::move(sources));
    // Taken before the model is moved into the push; the object keeps its address, and the pointer
    // turns null once it is destroyed.
    QPointer<ChatContactSharePageModel> page(model.get());
    // A child of the model, so the subscriptions end with the page at the latest.
    auto* following = new ShareFollowing(model.get());
    following->subscriptions.push_back(process.listen(
        auth::sessionAuthStateProvider,
        [page](const std::optional<auth::AuthState>&, const auth::AuthState&) {
            if (page) page->refresh();
        }));
    if (session) {
        following->subscriptions.push_back(session->listen(
            conversationsProvider, [page](const std::optional<ConversationsState>&, const ConversationsState&) {
                if (page) page->refresh();
            }));
        if (const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider)) {
            // Using the follower as context drops this connection when the page goes. Clearing
            // releases the sign-in subscription along with the list's, so the refresh after it is
            // the last one these subscriptions or this signal bring.
            QObject::connect(scope.get(), &auth::SessionScope::closing, following, [following, page] {
                following->subscriptions.clear();
                if (page) page->refresh();
            });
        }
    }

    *route = navigation::Route(QStringLiteral("contact-share"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatContactSharePage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
                                {QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&navigator)}});
    // The route already carries the raw model pointer, which must be read before this call moves
    // the model away.
    const async::Future<QVariant> closed = navigator.push(*route, navigation::sharePageModel(std::move(model)));
    // A back request while the review sends would leave its answer without a page.
    navigator.setPopGuard(*route, [page] { return !page || !page->review() || !page->review()->sending(); });
    const QVariant result = co_await closed;
    // A page closed without a result gives an invalid variant and counts as not shared; only a
    // valid result that converts to true gives true.
    co_return result.isValid() && result.toBool();
}

}  // namespace

QCoro::Task<bool> openChatContactSharePage(ProviderContainer& process, navigation::Navigator& navigator,
                                           Conversation conversation, std::function<bool()> isCurrent) {
    return openPage(process, navigator, std::move(conversation), std::nullopt, std::move(isCurrent));
}

// Leaves the conversation empty, which makes the model ask for one; the other entry point leaves
// the contact empty instead.
QCoro::Task<bool> openContactSharePageForContact(ProviderContainer& process, navigation::Navigator& navigator,
                                                 QString contactId, std::function<bool()> isCurrent) {
    return openPage(process, navigator, std::nullopt, std::move(contactId), std::move(isCurrent));
}

}  // namespace trivalo::conversations
