/*
 * Builds the conversation list's state over the provider container. Access to the session, the
 * history and the repository is handed over as closures that read the providers when called, so a
 * later change is seen at the next read. Once the state exists, subscriptions push changes the
 * other way: a new session, history choice or history view calls refresh(). A signed-in list
 * without the local history is also fed by the gateway's messages and the conversations
 * controller. The subscriptions hang on a child object of the state and end with it.
 */
#include "features/conversations/presentation/list/conversation_list_state_sources.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"

#include <QDebug>
#include <QPointer>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Everything whose change rebuilds the list. The history is only looked at while it is in use,
// so the local runtime mode makes no history controller.
struct ListInputs {
    bool enabled = false;
    auth::AuthState auth = auth::AuthState::initial();
    LocalHistoryViewState history;
};

const state::Provider<ListInputs> listInputsProvider{
    [](state::Ref& ref) {
        ListInputs inputs;
        inputs.enabled = ref.watch(auth::localHistoryEnabledProvider);
        inputs.auth = ref.watch(auth::sessionAuthStateProvider);
        // The switch is watched first, so turning the local history on runs this again and adds
        // the dependency. While it is off, `history` keeps its default value.
        if (inputs.enabled) inputs.history = ref.watch(localHistoryControllerProvider);
        return inputs;
    },
    {.name = QStringLiteral("conversationListInputs")}};

QCoro::Task<QList<ConversationSummary>> listFrom(std::shared_ptr<ConversationRepository> repository,
                                                 network::IsCurrent isCurrent) {
    // `repository` is taken by value, so the coroutine frame shares its ownership and keeps it
    // alive until the load has ended, even if the provider lets go of it meanwhile.
    auto task = repository->listSummariesForDisplay(std::move(isCurrent));
    QList<ConversationSummary> summaries = co_await task;
    co_return summaries;
}

QCoro::Task<QList<ConversationSummary>> failWith(std::exception_ptr error) {
    // The co_return below is never reached, but it makes this function a coroutine: the exception
    // is kept in the task and comes out where the task is awaited, not at the call.
    std::rethrow_exception(error);
    co_return QList<ConversationSummary>{};
}

QCoro::Task<void> retryHistory(LocalHistoryController* controller) {
    auto task = controller->retry();
    co_await task;
}

// Holds the state's subscriptions; a child of the state, so they end with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    std::vector<state::Subscription> subscriptions;
};

}  // namespace

std::unique_ptr<ConversationListState> makeConversationListState(ProviderContainer& container, bool signedOut,
                                                                 ConversationListHooks hooks, QObject* parent) {
    ProviderContainer* c = &container;
    ConversationListState::Sources s;
    s.ordering = std::move(hooks.ordering);
    s.localHistoryEnabled = [c] { return c->read(auth::localHistoryEnabledProvider); };
    s.apiServices = [c] { return c->read(config::useApiServicesProvider); };
    s.auth = [c] { return c->read(auth::sessionAuthStateProvider); };
    s.history = [c] {
        return c->read(auth::localHistoryEnabledProvider) ? c->read(localHistoryControllerProvider)
                                                           : LocalHistoryViewState{};
    };
    s.heldConversation = [c](const QString& conversationId) -> std::optional<ConversationSummary> {
        if (!c->read(auth::localHistoryEnabledProvider)) return std::nullopt;
        return c->read(localHistoryControllerProvider.controller).heldConversation(conversationId);
    };
    s.environment = [c] { return c->read(config::appEnvironmentProvider); };
    s.listSummaries = [c](network::IsCurrent isCurrent) {
        try {
            // The provider is read before the coroutine starts, so a read that throws lands in the
            // catch here, while an error during the load itself travels in the task.
            return listFrom(c->read(conversationRepositoryProvider), std::move(isCurrent));
        } catch (...) {
            // No session scope to read from: the load fails like any other.
            return failWith(std::current_exception());
        }
    };
    s.retryHistory = [c] {
        // Nobody awaits the retry, so both outcomes end in empty handlers and a failure goes no
        // further.
        async::toFuture(retryHistory(&c->read(localHistoryControllerProvider.controller)))
            .then([] {}, [](std::exception_ptr) {});
    };
    s.archiveSettings = std::move(hooks.archiveSettings);
    s.invalidateArchiveSettings = std::move(hooks.invalidateArchiveSettings);
    s.rememberDisplayedList = std::move(hooks.rememberDisplayedList);
    s.onUnreadCountChanged = std::move(hooks.onUnreadCountChanged);
    s.activeConversationId = [c] { return c->read(activeConversationIdProvider); };
    // The state gets a bare pointer and no share in the ownership.
    s.lifecycle = c->read(platform::appLifecycleProvider).get();
    s.clock = c->read(platform::clockProvider);

    // Decided once, before `s` is moved into the state. Signed in with the local history on gives
    // false: neither the gateway nor the conversations controller is read then.
    const bool directLoad = !signedOut && !c->read(auth::localHistoryEnabledProvider);
    if (directLoad) s.messages = c->read(socketGatewayProvider)->messages();

    auto list = std::make_unique<ConversationListState>(std::move(s), signedOut, parent);
    auto* following = new Following(list.get());
    // A QPointer turns null while the QObject base is torn down, before the children holding the
    // subscriptions are deleted, so a callback arriving then does nothing.
    QPointer<ConversationListState> self(list.get());
    following->subscriptions.push_back(container.listen(
        listInputsProvider, [self](const std::optional<ListInputs>&, const ListInputs&) {
            if (self) self->refresh();
        }));
    if (directLoad) {
        try {
            following->subscriptions.push_back(container.listen(
                conversationsProvider, [self](const std::optional<ConversationsState>&, const ConversationsState& next) {
                    if (self && next.hasData()) self->onConversationState(next.conversations);
                }));
            // The list is the context object, so Qt drops this connection when the list is
            // destroyed.
            QObject::connect(&c->read(conversationsProvider.controller), &ConversationsController::conversationConfirmed,
                             list.get(), [self](const QString& conversationId) {
                                 if (self) self->onConfirmedActivity(conversationId);
                             });
        } catch (const std::exception& e) {
            // The list is still returned; it then goes without the controller's pushes.
            qWarning() << "conversation list: the conversations controller is out of reach:" << e.what();
        }
    }
    return list;
}

}  // namespace trivalo::conversations
