/*
 * Opens a page over the current session and waits for the identity it returns. Message state runs
 * from the controller through snapshotOf into closures that the page model calls whenever it
 * refreshes, so the model never touches a container itself. Controller signals, attachment changes
 * and the star provider's listener all lead to that one refresh. The model is built and wired
 * before its route is pushed, and a choice comes back as the value the route is popped with.
 */
#include "features/conversations/presentation/starred/starred_messages_page.h"

#include "base/exception.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/conversations/presentation/starred/starred_messages_page_model.h"

#include <QPointer>
#include <QVariant>

#include <memory>
#include <vector>

namespace trivalo::conversations {

namespace {

// Rethrowing recovers the type of the stored error. Exception is tried first so that its own
// message is used; a null pointer or a thrown value of another type gives a null string.
QString failureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

// A null controller gives the default snapshot, and the loading state also leaves the kind at its
// default.
StarredMessagesSnapshot snapshotOf(const MessagesController* controller) {
    StarredMessagesSnapshot snapshot;
    if (!controller) return snapshot;
    // Kept so that the model can later tell whether a snapshot still comes from the same
    // controller.
    snapshot.controller = controller;
    const MessagesState& state = controller->state();
    switch (state.kind) {
    case MessagesState::Kind::loading:
        break;
    case MessagesState::Kind::error:
        snapshot.kind = StarredMessagesSnapshot::Kind::failed;
        snapshot.failure = failureText(state.error);
        break;
    case MessagesState::Kind::data:
        snapshot.kind = StarredMessagesSnapshot::Kind::loaded;
        snapshot.messages = state.messages;
        break;
    }
    snapshot.hasOlder = controller->hasMore();
    snapshot.lastLoadFailed = controller->loadIssue() != nullptr;
    return snapshot;
}

// Keeps the page's inputs observed for as long as its model lives.
struct Following {
    std::vector<state::Subscription> subscriptions;
};

// Both run from a tap: nothing they meet may leave them. The controller shows a failure as its
// list's error or load issue, which the page follows.
QCoro::Task<void> loadAgain(QPointer<MessagesController> controller) {
    // The pointer is null if the controller was destroyed before the tap arrived; there is nothing
    // to load then.
    if (!controller) co_return;
    try {
        auto loading = controller->load();
        co_await std::move(loading);
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> loadOlder(QPointer<MessagesController> controller) {
    if (!controller) co_return;
    try {
        auto loading = controller->older();
        co_await std::move(loading);
    } catch (const std::exception&) {
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> openStarredMessagesPage(state::ProviderContainer& process,
                                                            navigation::Navigator& navigator,
                                                            Conversation conversation) {
    const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider);
    state::ProviderContainer* session = scope ? scope->container() : nullptr;
    // Without a session the answer is none, and nothing has been pushed or subscribed yet.
    if (!session) co_return std::nullopt;
    const QPointer<navigation::Navigator> on(&navigator);
    state::ProviderContainer* processContainer = &process;
    const QString conversationId = conversation.id;

    auto following = std::make_shared<Following>();
    // The callback is empty because updates arrive through the controller's own signals; only the
    // subscription itself is needed.
    following->subscriptions.push_back(
        session->listen(messagesProvider(conversation), [](const auto&, const auto&) {}));
    const QPointer<MessagesController> controller(&session->read(messagesProvider(conversation).controller));
    // Read once, so a change of this setting while the page is open does not reach it.
    const bool historyInUse = process.read(auth::localHistoryEnabledProvider);
    const std::shared_ptr<LocalMessageAttachments> attachments = session->read(localMessageAttachmentsProvider);
    // The closures need the route before the model exists, and the route needs the model. An empty
    // Route is therefore shared now and assigned in place once the model is built.
    auto route = std::make_shared<navigation::Route>();

    StarredMessagesPageModel::Sources sources;
    sources.conversationId = conversationId;
    // Reads the provider on each call, so a replaced store is picked up at the next refresh.
    sources.stars = [processContainer] { return processContainer->read(starredMessagesProvider); };
    sources.messages = [controller] { return snapshotOf(controller.data()); };
    if (!historyInUse) {
        sources.localAttachments = [attachments, conversationId] { return attachments->messagesFor(conversationId); };
    }
    // A QCoro task starts at once and runs on after its Task object is dropped, so the tap does
    // not wait for it.
    sources.load = [controller] { loadAgain(controller); };
    sources.older = [controller] { loadOlder(controller); };
    // The identity passed to pop is what the wait below receives. The isCurrent check makes a
    // second tap, or one made while another route is on top, do nothing instead of popping the
    // wrong page.
    sources.choose = [on, route](const QString& identity) {
        if (on && on->isCurrent(*route)) on->pop(identity);
    };
    sources.leave = [on, route] {
        if (on && on->isCurrent(*route)) on->maybePop();
    };
    sources.clock = process.read(platform::clockProvider);
    auto model = std::make_unique<StarredMessagesPageModel>(std::move(sources));
    // Ownership of the model moves away at the push, so the refresh callbacks watch it through a
    // QPointer and do nothing once it is gone.
    const QPointer<StarredMessagesPageModel> page(model.get());
    const auto refresh = [page] {
        if (page) page->refresh();
    };
    if (controller) {
        // With the model as context object, Qt drops these connections when the model is
        // destroyed.
        QObject::connect(controller.data(), &MessagesController::stateChanged, page.data(), refresh);
        QObject::connect(controller.data(), &MessagesController::detailsChanged, page.data(), refresh);
    }
    QObject::connect(attachments.get(), &LocalMessageAttachments::changed, page.data(),
                     [refresh, conversationId](const QString& id) {
                         if (id == conversationId) refresh();
                     });
    following->subscriptions.push_back(process.listen(
        starredMessagesProvider, [refresh](const auto&, const auto&) { refresh(); }));
    // Ties the subscriptions to the model's lifetime; this coroutine's own reference lasts until
    // it finishes.
    model->hold(following);

    *route = navigation::Route(QStringLiteral("starred-messages"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/StarredMessagesPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    const async::Future<QVariant> shown = navigator.push(*route, navigation::sharePageModel(std::move(model)));
    QVariant chosen;
    try {
        chosen = co_await shown;
    } catch (const std::exception&) {
        // A wait that ends in an exception counts as no choice.
        co_return std::nullopt;
    }
    // Only a choice carries a string. Leaving without a value gives a variant of another type,
    // which must not turn into an empty identity.
    if (chosen.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return chosen.toString();
}

}  // namespace trivalo::conversations
