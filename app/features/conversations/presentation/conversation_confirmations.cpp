/*
 * Asks the user to confirm, then runs the deletion of direct conversations or the clearing of a
 * group's history. Each routine records the identity, environment and session guard it started
 * with, fills a struct of callbacks and awaits the application function that receives them. The
 * callbacks test the present state against that record, so a closed screen or a changed session is
 * noticed after any wait. The answer comes back through `PendingConfirmation`, which the dialog
 * models wrap with signals for QML. Several callbacks refer to locals of the routine, which stay
 * alive because it awaits the work to its end.
 */
#include "features/conversations/presentation/conversation_confirmations.h"

#include "core/config/app_environment_providers.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/application/direct_conversation_deletion.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/group_history_clearing.h"
#include "features/conversations/application/message_deletion_providers.h"

#include <QDebug>

#include <exception>
#include <memory>
#include <utility>

namespace trivalo::conversations {

// ---- the dialogs ---------------------------------------------------------------------------------

PendingConfirmation::~PendingConfirmation() {
    // The routine waiting on it must not wait forever for a dialog that is gone.
    if (_pending && !_pending->isCompleted()) _pending->complete(false);
}

// Releases whoever waits on an earlier question with a no before the new one takes the slot;
// otherwise that routine would stay suspended for good.
async::Future<bool> PendingConfirmation::ask() {
    if (_pending) answer(false);
    async::Completer<bool> question;
    // The stored copy and the local completer stand for the same question, so completing the
    // stored one later resolves the future returned here.
    _pending = question;
    return question.future();
}

bool PendingConfirmation::answer(bool yes) {
    if (!_pending) return false;
    // The slot is emptied before completing, since completing may resume the waiter and that code
    // may ask again. Resetting afterwards would wipe the new question.
    async::Completer<bool> question = *_pending;
    _pending.reset();
    question.complete(yes);
    return true;
}

DeleteDirectConversationsDialogModel::DeleteDirectConversationsDialogModel(QObject* parent) : QObject(parent) {
    // The title depends on the language as well as the count, so a language switch has to make QML
    // read it again. Passing `this` as context ends the connection with the model.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &DeleteDirectConversationsDialogModel::titleChanged);
}

async::Future<bool> DeleteDirectConversationsDialogModel::ask(int count) {
    async::Future<bool> answer = _question.ask();
    // Set after an older question has been answered and before the signals, so bindings that react
    // to them read the new number.
    _count = count;
    // This signal also notifies `count`, so it is sent even if the dialog was already open and
    // only the number differs.
    emit openChanged();
    emit titleChanged();
    return answer;
}

QString DeleteDirectConversationsDialogModel::title() const {
    // Zero, the value before the first question, takes the singular form too. The plural is built
    // below because the number stands inside the sentence: 3 gives "Apagar 3 conversas?".
    if (_count <= 1) return localization::translate(QStringLiteral("Apagar conversa?"));
    if (localization::UiLanguage::instance().english()) return QStringLiteral("Delete %1 chats?").arg(_count);
    return QStringLiteral("Apagar %1 conversas?").arg(_count);
}

void DeleteDirectConversationsDialogModel::answer(bool yes) {
    // Signals only when a question was really closed, so a repeated tap causes no second change in
    // QML.
    if (_question.answer(yes)) emit openChanged();
}

async::Future<bool> ClearGroupHistoryDialogModel::ask() {
    // Asking first means `open` is already true when QML reads it on the signal.
    async::Future<bool> answer = _question.ask();
    emit openChanged();
    return answer;
}

void ClearGroupHistoryDialogModel::answer(bool yes) {
    if (_question.answer(yes)) emit openChanged();
}

// ---- what both routines check ---------------------------------------------------------------------

namespace {

using state::ProviderContainer;

// What a routine read when it started. The guard is the open session scope's for that identity:
// once it ends, nothing the routine took from that scope may be used again.
struct RoutineStart {
    std::optional<auth::AuthenticatedSessionIdentity> identity;
    config::AppEnvironment environment;
    auth::SessionGuard session;
};

RoutineStart startOf(const ConversationScreenContext& context) {
    RoutineStart start;
    // Without a container the identity stays empty, which alone makes `stillCurrent` false for the
    // rest of the routine.
    if (context.process == nullptr) return start;
    start.identity = context.process->read(auth::sessionAuthStateProvider).sessionIdentity();
    start.environment = context.process->read(config::appEnvironmentProvider);
    if (!start.identity) return start;
    // The guard is taken only from a scope opened for the identity just read. If the two differ,
    // for instance midway through an account switch, the guard of another user's scope must not
    // vouch for this routine.
    if (const std::shared_ptr<auth::SessionScope> scope = context.process->read(auth::sessionScopeProvider);
        scope && scope->identity() == start.identity) {
        start.session = scope->guard();
    }
    return start;
}

// Still the screen, the environment and the signed-in session the routine started with.
bool stillCurrent(const ConversationScreenContext& context, const RoutineStart& start) {
    // The guard is tested beside the identity because the same user could sign out and in again:
    // the identity may then compare equal although the scope is a new one.
    if (!context.screen || context.process == nullptr || !start.identity || !start.session.isCurrent()) return false;
    const auth::AuthState auth = context.process->read(auth::sessionAuthStateProvider);
    return auth.isAuthenticated() && auth.sessionIdentity() == start.identity &&
           context.process->read(config::appEnvironmentProvider) == start.environment;
}

// The session container the routine started in, while it is still current.
ProviderContainer* sessionOf(const ConversationScreenContext& context, const RoutineStart& start) {
    // Callers ask for the container at the moment of use instead of keeping the pointer across a
    // wait, during which the session may close. They must handle null.
    if (!stillCurrent(context, start)) return nullptr;
    return auth::openSessionContainer(*context.process);
}

std::function<bool()> screenShown(const ConversationScreenContext& context) {
    // Copies the QPointer rather than referring to the context, so the test stays valid on its own
    // and turns false when the screen is destroyed.
    return [screen = context.screen] { return !screen.isNull(); };
}

std::function<void(const QString&)> noticeWhileShown(const ConversationScreenContext& context,
                                                     std::function<void(const QString&)> notice) {
    return [screen = context.screen, notice = std::move(notice)](const QString& text) {
        // An empty `notice` is skipped as well, since calling an empty std::function throws.
        if (screen && notice) notice(text);
    };
}

std::function<void(const QString&)> messengerNotice(const ConversationScreenContext& context) {
    return [messenger = context.messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
}

// ---- deleting direct conversations ----------------------------------------------------------------

QCoro::Task<void> removeThrough(QPointer<DirectConversationLifecycleRepository> repository, QString id, bool readBackOnly) {
    // The repository can vanish between two removals when the session closes. As this is a
    // coroutine, the error reaches the caller where it awaits the task. The parameters are taken
    // by value so that they survive suspension.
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
    // True only for a removal that failed after the remote side had committed it. A missing
    // repository, no recorded removal or a failure before the commit all give false, so
    // `retryReadBack` is not the answer to them.
    return removal && removal->status == DirectConversationMutationStatus::failure && removal->remoteCommitted;
}

// What the removals use of the session, taken once the user said yes. The subscription keeps the
// lifecycle repository alive (nobody else may be watching it) and closes when this goes.
struct RemovalSession {
    state::Subscription holding;
    // Turns null by itself if the repository is destroyed, and both helpers above test for that.
    QPointer<DirectConversationLifecycleRepository> repository;
    std::shared_ptr<MessageDeletionCache> cache;
};

void take(RemovalSession& taken, ProviderContainer* session) {
    // With no session, or after an exception below, the fields not yet filled stay empty. A
    // removal then throws the session-changed error and a capture gives an empty function.
    if (session == nullptr) return;
    try {
        // The subscription comes before the controller's address is taken, so the repository is
        // already held when the pointer is stored. The callback does nothing because only the
        // lifetime matters.
        taken.holding = session->listen(
            directConversationLifecycleRepositoryProvider,
            [](const std::optional<DirectConversationLifecycleState>&, const DirectConversationLifecycleState&) {});
        taken.repository = &session->read(directConversationLifecycleRepositoryProvider.controller);
        taken.cache = session->read(messageDeletionCacheProvider);
    } catch (const std::exception& e) {
        qWarning() << "conversation deletion: the session's lifecycle is out of reach:" << e.what();
    }
}

}  // namespace

QCoro::Task<QSet<QString>> confirmDeleteDirectConversations(ConversationScreenContext context, QStringList ids) {
    // Built in its own statement because the next line moves `context`. As arguments of one call
    // the two could be evaluated in either order, and the messenger might be read from a
    // moved-from context.
    std::function<void(const QString&)> notice = messengerNotice(context);
    return confirmDeleteDirectConversationsNoticing(std::move(context), std::move(ids), std::move(notice));
}

QCoro::Task<QSet<QString>> confirmDeleteDirectConversationsNoticing(ConversationScreenContext context, QStringList ids,
                                                                    std::function<void(const QString& text)> notice) {
    // `start`, `taken` and the `context` parameter live in this coroutine's frame. The callbacks
    // below refer to them, so `routine` must finish before the frame ends.
    const RoutineStart start = startOf(context);
    RemovalSession taken;
    DirectConversationDeletionSteps steps;
    steps.useApiServices = context.process != nullptr && context.process->read(config::useApiServicesProvider);
    steps.screenShown = screenShown(context);
    steps.isCurrent = [&context, &start] { return stillCurrent(context, start); };
    steps.notice = noticeWhileShown(context, std::move(notice));
    steps.confirm = [dialog = context.deleteDialog](int count) {
        // A dialog that no longer exists counts as a refusal, so nothing is deleted without an
        // answer.
        if (!dialog) return async::Future<bool>::ready(false);
        return dialog->ask(count);
    };
    // Only once the user said yes: a refused dialog touches nothing of the session.
    steps.begin = [&] { take(taken, sessionOf(context, start)); };
    // These callbacks read `taken` when they are called, not now, so they see what `begin` stored.
    // A removal before `begin` would find no repository and throw.
    steps.removeFromList = [&taken](QString id) { return removeThrough(taken.repository, std::move(id), false); };
    steps.retryReadBack = [&taken](QString id) { return removeThrough(taken.repository, std::move(id), true); };
    steps.removalAwaitsReadBack = [&taken](const QString& id) { return awaitsReadBack(taken.repository, id); };
    steps.capture = [&taken](const QString& id) -> std::function<void()> {
        // An empty function tells the caller that there is no captured cache work to run for this
        // conversation.
        if (!taken.cache) return {};
        return taken.cache->captureConversation(id, true);
    };

    QCoro::Task<QSet<QString>> routine = deleteDirectConversations(std::move(ids), std::move(steps));
    QSet<QString> removed = co_await routine;
    co_return removed;
}

// ---- clearing a group's history -------------------------------------------------------------------

QCoro::Task<bool> confirmClearGroupHistory(ConversationScreenContext context, Conversation group) {
    std::function<void(const QString&)> notice = messengerNotice(context);
    return confirmClearGroupHistoryNoticing(std::move(context), std::move(group), std::move(notice));
}

QCoro::Task<bool> confirmClearGroupHistoryNoticing(ConversationScreenContext context, Conversation group,
                                                   std::function<void(const QString& text)> notice) {
    if (!group.isGroup() || !context.screen) co_return false;
    const RoutineStart start = startOf(context);
    GroupHistoryClearSteps steps;
    // The action is read before the question, unlike the session in the delete routine, because
    // whether clearing is offered decides whether to ask at all. On a null session or an exception
    // it keeps its default.
    if (ProviderContainer* session = sessionOf(context, start)) {
        try {
            steps.action = session->read(clearGroupHistoryActionProvider);
        } catch (const std::exception& e) {
            qWarning() << "group clear: the clear action is out of reach:" << e.what();
        }
    }
    steps.screenShown = screenShown(context);
    steps.isCurrent = [&context, &start] { return stillCurrent(context, start); };
    steps.notice = noticeWhileShown(context, std::move(notice));
    steps.confirm = [dialog = context.clearDialog] {
        if (!dialog) return async::Future<bool>::ready(false);
        return dialog->ask();
    };
    steps.capture = [&context, &start](const QString& id) -> std::function<void()> {
        // The session and its cache are looked up again at the moment of capture, so a session
        // that ended while the dialog was open is not touched.
        ProviderContainer* session = sessionOf(context, start);
        if (session == nullptr) return {};
        try {
            const std::shared_ptr<MessageDeletionCache> cache = session->read(messageDeletionCacheProvider);
            if (cache) return cache->captureConversation(id, false);
        } catch (const std::exception& e) {
            qWarning() << "group clear: the deletion cache is out of reach:" << e.what();
        }
        // Reached when the cache is null or reading it threw; neither stops the routine with an
        // exception.
        return {};
    };

    QCoro::Task<bool> routine = clearGroupHistoryAfterConfirmation(std::move(group), std::move(steps));
    const bool cleared = co_await routine;
    co_return cleared;
}

}  // namespace trivalo::conversations
