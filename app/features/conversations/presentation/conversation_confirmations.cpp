#include "features/conversations/presentation/conversation_confirmations.h"

#include "core/config/app_environment_providers.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/direct_conversation_deletion.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/message_deletion_providers.h"

#include <memory>
#include <utility>

namespace trivalo::conversations {

DeleteDirectConversationsDialogModel::DeleteDirectConversationsDialogModel(QObject* parent) : QObject(parent) {
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &DeleteDirectConversationsDialogModel::titleChanged);
}

DeleteDirectConversationsDialogModel::~DeleteDirectConversationsDialogModel() {
    // The routine waiting on it must not wait forever for a dialog that is gone.
    if (_pending && !_pending->isCompleted()) _pending->complete(false);
}

async::Future<bool> DeleteDirectConversationsDialogModel::ask(int count) {
    if (_pending) answer(false);
    async::Completer<bool> question;
    _pending = question;
    _count = count;
    emit openChanged();
    emit titleChanged();
    return question.future();
}

QString DeleteDirectConversationsDialogModel::title() const {
    if (_count <= 1) return localization::translate(QStringLiteral("Apagar conversa?"));
    if (localization::UiLanguage::instance().english()) return QStringLiteral("Delete %1 chats?").arg(_count);
    return QStringLiteral("Apagar %1 conversas?").arg(_count);
}

void DeleteDirectConversationsDialogModel::answer(bool yes) {
    if (!_pending) return;
    async::Completer<bool> question = *_pending;
    _pending.reset();
    emit openChanged();
    question.complete(yes);
}

namespace {

struct RoutineStart {
    std::optional<auth::AuthenticatedSessionIdentity> identity;
    config::AppEnvironment environment;
};

// Still the screen, the environment and the signed-in session the routine started with.
bool stillCurrent(const ConversationScreenContext& context, const RoutineStart& start) {
    if (!context.screen || context.process == nullptr || !start.identity) return false;
    const auth::AuthState auth = context.process->read(auth::sessionAuthStateProvider);
    return auth.isAuthenticated() && auth.sessionIdentity() == start.identity &&
           context.process->read(config::appEnvironmentProvider) == start.environment;
}

QCoro::Task<void> removeThrough(QPointer<DirectConversationLifecycleRepository> repository, QString id, bool readBackOnly) {
    if (!repository) throw lifecycle_errors::sessionChanged();
    QCoro::Task<void> step = readBackOnly
                                 ? repository->retryMutationReconciliation(std::move(id), DirectConversationOperation::remove)
                                 : repository->removeFromList(std::move(id));
    co_await step;
}

bool awaitsReadBack(const QPointer<DirectConversationLifecycleRepository>& repository, const QString& id) {
    if (!repository) return false;
    const std::optional<DirectConversationMutationState> removal =
        repository->mutationState(id, DirectConversationOperation::remove);
    return removal && removal->status == DirectConversationMutationStatus::failure &&
           removal->failurePhase == DirectConversationMutationFailurePhase::refresh;
}

}  // namespace

QCoro::Task<QSet<QString>> confirmDeleteDirectConversations(ConversationScreenContext context, QStringList ids) {
    std::function<void(const QString&)> notice = [messenger = context.messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
    return confirmDeleteDirectConversationsNoticing(std::move(context), std::move(ids), std::move(notice));
}

QCoro::Task<QSet<QString>> confirmDeleteDirectConversationsNoticing(ConversationScreenContext context, QStringList ids,
                                                                    std::function<void(const QString& text)> notice) {
    DirectConversationDeletionSteps steps;
    RoutineStart start;
    if (context.process != nullptr) {
        start.identity = context.process->read(auth::sessionAuthStateProvider).sessionIdentity();
        start.environment = context.process->read(config::appEnvironmentProvider);
        steps.useApiServices = context.process->read(config::useApiServicesProvider);
    }
    steps.screenShown = [screen = context.screen] { return !screen.isNull(); };
    steps.isCurrent = [context, start] { return stillCurrent(context, start); };
    steps.notice = [screen = context.screen, notice = std::move(notice)](const QString& text) {
        if (screen && notice) notice(text);
    };
    steps.confirm = [dialog = context.deleteDialog](int count) {
        if (!dialog) return async::Future<bool>::ready(false);
        return dialog->ask(count);
    };

    // The repository stays alive while the routine runs: it is listened to until the end.
    std::shared_ptr<state::Subscription> holding;
    QPointer<DirectConversationLifecycleRepository> repository;
    std::shared_ptr<MessageDeletionCache> cache;
    state::ProviderContainer* session = nullptr;
    if (context.process != nullptr && start.identity) {
        const std::shared_ptr<auth::SessionScope> scope = context.process->read(auth::sessionScopeProvider);
        if (scope && scope->identity() == start.identity) session = scope->container();
    }
    // Only taken once the user said yes: a refused dialog touches nothing of the session.
    steps.removeFromList = [&](QString id) {
        return removeThrough(repository, std::move(id), false);
    };
    steps.retryReadBack = [&](QString id) {
        return removeThrough(repository, std::move(id), true);
    };
    steps.removalAwaitsReadBack = [&](const QString& id) { return awaitsReadBack(repository, id); };
    steps.capture = [&](const QString& id) -> std::function<void()> {
        if (!repository && session != nullptr && stillCurrent(context, start)) {
            holding = std::make_shared<state::Subscription>(session->listen(
                directConversationLifecycleRepositoryProvider,
                [](const std::optional<DirectConversationLifecycleState>&, const DirectConversationLifecycleState&) {}));
            repository = &session->read(directConversationLifecycleRepositoryProvider.controller);
            cache = session->read(messageDeletionCacheProvider);
        }
        if (!cache) return {};
        return cache->captureConversation(id, true);
    };

    QCoro::Task<QSet<QString>> routine = deleteDirectConversations(std::move(ids), std::move(steps));
    QSet<QString> removed = co_await routine;
    if (holding) holding->close();
    co_return removed;
}

QCoro::Task<bool> confirmClearGroupHistory(ConversationScreenContext, Conversation) { co_return false; }

}  // namespace trivalo::conversations
