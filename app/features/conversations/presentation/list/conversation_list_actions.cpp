/*
 * Carries out what the user asks of the rows in the conversation list: toggles, deletion,
 * clearing, the group preview, group details and batches over a selection. A toggle is routed by
 * the kind of row and the services in use: kept on the page, written to the group's archive
 * settings, or sent through the direct conversation's lifecycle. Coroutines that change something
 * remember the session before they wait and touch the list afterwards only if it still holds. What
 * they need from outside comes through a shared set of source functions, which may be empty and
 * which the factory at the end fills from the providers.
 */
#include "features/conversations/presentation/list/conversation_list_actions.h"

#include "base/exception.h"
#include "core/config/app_environment_providers.h"
#include "core/formatting/chat_date_labels.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/archive_preferences_providers.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_list_batch.h"
#include "features/conversations/presentation/conversation_list_rules.h"
#include "features/conversations/presentation/list/group_preview_dialog_model.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <utility>

namespace trivalo::conversations {

namespace {

using Overlay = ConversationListState::Overlay;

// `notice` passes these Portuguese texts through `translate` before they are shown. They hold
// accented letters as UTF-8 bytes, hence the `QString::fromUtf8` where they are used.
const char* const waitForSession = "Aguarde a confirmação da sessão para esta ação.";
const char* const groupUpdateFailed = "Não foi possível atualizar o grupo.";
const char* const pinFailed = "Não foi possível alterar a fixação. Tente novamente.";
const char* const changeSent = "A alteração foi enviada. Aguardando sincronizar o histórico.";
const char* const directChangeFailed = "Não foi possível alterar a conversa. Tente novamente.";

// Runs an action nobody waits for. Its expected failures are shown inside it; what is left (a
// confirmation's own failure that propagates) ends here, in the log, never in a Qt slot.
void start(QCoro::Task<void> run) {
    // An `exception_ptr` has no message of its own, so it is rethrown to get at `what()`. The
    // catch-all takes whatever does not derive from `std::exception`.
    async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "conversation list action failed:" << e.what();
        } catch (...) {
            qWarning() << "conversation list action failed";
        }
    });
}

// A synchronisation pass nobody waits for.
void startSynchronization(const ConversationListActionSources& sources) {
    if (!sources.requestSynchronization) return;
    // The try covers the call itself, which can throw before there is a task at all, for instance
    // while a provider is read. A failure inside the task is logged by `start`.
    try {
        start(sources.requestSynchronization());
    } catch (const std::exception& e) {
        qWarning() << "conversation list: no history synchronisation:" << e.what();
    }
}

}  // namespace

struct ConversationListActions::Private {
    // Guarded, because the list state is not owned here and can go first. Code that runs after a
    // wait has to ask `mounted()` before it dereferences this.
    QPointer<ConversationListState> state;
    ConversationScreenContext context;
    // Shared, so that a coroutine can hold its own reference and go on using the functions after
    // the actions have been destroyed.
    std::shared_ptr<const ConversationListActionSources> sources;
    DeleteDirectConversationsDialogModel* deleteDialog = nullptr;
    ClearGroupHistoryDialogModel* clearDialog = nullptr;
    GroupPreviewDialogModel* groupPreview = nullptr;
    bool mounted = true;

    // This accessor and the ones below turn an unset source into a neutral value: signed out, a
    // default environment, an empty history view, no controller. Their callers therefore need no
    // test for empty functions, and without an `auth` source whatever requires an identity simply
    // does not run.
    auth::AuthState auth() const { return sources->auth ? sources->auth() : auth::AuthState::signedOut(); }
    std::optional<auth::AuthenticatedSessionIdentity> identity() const { return auth().sessionIdentity(); }
    config::AppEnvironment environment() const {
        return sources->environment ? sources->environment() : config::AppEnvironment{};
    }
    LocalHistoryViewState history() const { return sources->history ? sources->history() : LocalHistoryViewState{}; }
    QPointer<QObject> historyController() const {
        return sources->historyController ? sources->historyController() : QPointer<QObject>();
    }
};

ConversationListActions::ConversationListActions(ConversationListState& state, ConversationScreenContext context,
                                                 std::shared_ptr<const ConversationListActionSources> sources,
                                                 QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {
    _d->state = &state;
    // A null `sources` becomes an empty set, so the rest of the class can dereference the pointer
    // without a check.
    _d->sources = sources ? std::move(sources) : std::make_shared<const ConversationListActionSources>();
    _d->deleteDialog = new DeleteDirectConversationsDialogModel(this);
    _d->clearDialog = new ClearGroupHistoryDialogModel(this);
    // The context is stored before its dialogs are set: in the other order this move would
    // overwrite them with the caller's values.
    _d->context = std::move(context);
    // The confirmations ask through the dialogs the page shows, which are these.
    _d->context.deleteDialog = _d->deleteDialog;
    _d->context.clearDialog = _d->clearDialog;
    if (!_d->context.screen) _d->context.screen = this;
    GroupPreviewDialogModel::Sources preview;
    preview.clearAvailable = _d->sources->clearGroupHistoryAvailable;
    preview.clock = _d->sources->clock;
    // Taken once, at construction; nothing in this class updates it later.
    preview.use24Hours = formatting::systemUses24HourFormat();
    _d->groupPreview = new GroupPreviewDialogModel(state, std::move(preview), this);
}

ConversationListActions::~ConversationListActions() = default;

DeleteDirectConversationsDialogModel* ConversationListActions::deleteDialog() const { return _d->deleteDialog; }
ClearGroupHistoryDialogModel* ConversationListActions::clearDialog() const { return _d->clearDialog; }
GroupPreviewDialogModel* ConversationListActions::groupPreview() const { return _d->groupPreview; }

void ConversationListActions::setMounted(bool mounted) {
    if (_d->mounted == mounted) return;
    _d->mounted = mounted;
    // The check that `showPreview` hands to the preview includes `mounted()`, whose answer has
    // just changed, so an open preview is told to look again.
    _d->groupPreview->refresh();
}

// True needs both the page's own flag and a list state that still exists. Callers rely on the
// second half: after a true answer they dereference `_d->state` without another test.
bool ConversationListActions::mounted() const { return _d->mounted && _d->state; }

bool ConversationListActions::apiOn() const { return _d->sources->apiServices && _d->sources->apiServices(); }

void ConversationListActions::notice(const QString& portuguese) {
    // A notice with no page or no messenger to show it on is dropped without a trace, so callers
    // need not check first.
    if (!mounted() || !_d->context.messenger) return;
    _d->context.messenger->showSnackBar(localization::translate(portuguese));
}

bool ConversationListActions::authenticatedActionAllowed() {
    // The order decides what the user hears. A missing or read-only list refuses silently; a list
    // without local history needs no session; with local history the session must be confirmed and
    // allowed to read the history shown, or the notice explains the refusal. A true result also
    // guarantees that `_d->state` is not null, which the coroutines use right after.
    if (!_d->state || _d->state->readOnly()) return false;
    if (!_d->state->usesLocalHistory()) return true;
    if (_d->state->canReadHistory(_d->history()) && _d->auth().isAuthenticated()) return true;
    notice(QString::fromUtf8(waitForSession));
    return false;
}

std::optional<ConversationSummary> ConversationListActions::displayed(const QString& conversationId) {
    if (!_d->state) return std::nullopt;
    for (const ConversationSummary& summary : _d->state->items()) {
        // Returned as a copy, so a coroutine can keep the row while the list changes or
        // disappears. An id that is not among the shown items gives no value, which callers treat
        // as nothing to do.
        if (summary.id() == conversationId) return summary;
    }
    return std::nullopt;
}

// ---- the four toggles ---------------------------------------------------------------------------

void ConversationListActions::localToggle(const ConversationSummary& summary, Overlay which, bool value) {
    // A change has two halves: overlays, which start with the toggled attribute, and row fields,
    // filled in per case below. Archiving a pinned row over the local history gives the overlays
    // archived = true and pinned = false, and the same two fields; unarchiving gives archived =
    // false alone. The list state must exist here, which the callers know from `displayed` having
    // found the row.
    ConversationListState::LocalChange change{summary.id(), {{which, value}}, {}};
    const bool localHistory = _d->state->usesLocalHistory();
    switch (which) {
    case Overlay::favorite: change.changes.isFavorite = value; break;
    case Overlay::archived:
        change.changes.isArchived = value;
        // An archived row is never pinned; unarchiving keeps the pin it has.
        if (value) {
            change.changes.isPinned = false;
            if (localHistory) change.overlays.emplace_back(Overlay::pinned, false);
        }
        break;
    case Overlay::muted:
        change.changes.isMuted = value;
        // A mute expiry without the mute is no valid state of a direct row.
        change.changes.clearMuteExpiresAt = !value;
        break;
    case Overlay::pinned:
        change.changes.isPinned = value;
        // The loaded rows keep their own pin across reloads; only the history's rows need the overlay.
        if (!localHistory) change.overlays.clear();
        break;
    }
    try {
        // The state may refuse a change by throwing. That ends here in the log, since the toggles
        // are called directly and not through `start`.
        _d->state->applyLocalChange(change);
    } catch (const std::exception& e) {
        qWarning() << "conversation list: local change refused:" << e.what();
    }
}

void ConversationListActions::toggleFavorite(const QString& conversationId) {
    const std::optional<ConversationSummary> summary = displayed(conversationId);
    if (!summary) return;
    // Favourites take this one path for groups and direct conversations alike: the change stays on
    // the page.
    localToggle(*summary, Overlay::favorite, !summary->isFavorite());
}

void ConversationListActions::toggleArchived(const QString& conversationId) {
    const std::optional<ConversationSummary> summary = displayed(conversationId);
    if (!summary) return;
    const bool archived = !summary->isArchived();
    // Three routes: a group goes to the server when the API services are on, a direct row goes
    // through its lifecycle when the list shows the local history, and the rest stays on the page.
    // A group without API services, for example, is archived locally even over the local history.
    if (summary->isGroup() && apiOn()) {
        start(setGroupArchived(this, conversationId, archived));
    } else if (!summary->isGroup() && _d->state->usesLocalHistory()) {
        start(mutateDirect(this, conversationId, DirectChange::archive, archived));
    } else {
        localToggle(*summary, Overlay::archived, archived);
    }
}

void ConversationListActions::toggleMuted(const QString& conversationId) {
    const std::optional<ConversationSummary> summary = displayed(conversationId);
    if (!summary) return;
    const bool muted = !summary->isMuted();
    if (!summary->isGroup() && _d->state->usesLocalHistory()) {
        start(mutateDirect(this, conversationId, DirectChange::mute, muted));
    } else {
        // Group muting never leaves the page.
        localToggle(*summary, Overlay::muted, muted);
    }
}

void ConversationListActions::togglePinned(const QString& conversationId) {
    const std::optional<ConversationSummary> summary = displayed(conversationId);
    if (!summary) return;
    const bool pinned = !summary->isPinned();
    // Refuses a pin on an archived row, in line with `localToggle`, which drops the pin on
    // archiving. Unpinning is let through.
    if (pinned && summary->isArchived()) return;
    if (summary->isGroup() && apiOn()) {
        start(setRemotePin(this, conversationId, pinned));
    } else if (!summary->isGroup() && _d->state->usesLocalHistory()) {
        start(mutateDirect(this, conversationId, DirectChange::pin, pinned));
    } else {
        localToggle(*summary, Overlay::pinned, pinned);
    }
}

// ---- group settings on the server ---------------------------------------------------------------

QCoro::Task<void> ConversationListActions::setGroupArchived(QPointer<ConversationListActions> self, QString groupId,
                                                            bool archived) {
    // The coroutine takes a guarded pointer because the actions can be deleted while it waits.
    // After a `co_await`, `self` has to be tested before it is used again.
    if (!self || !self->_d->state) co_return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_d->identity();
    if (!identity || self->_d->state->readOnly()) co_return;
    // This copy keeps the source functions alive until the coroutine ends, even if the actions go
    // first.
    const std::shared_ptr<const ConversationListActionSources> sources = self->_d->sources;
    if (!sources->setGroupArchived) co_return;
    // Given to the write and also asked after it. The whole identity is compared, so signing out,
    // or signing in as someone else in the meantime, makes the result stale.
    const network::IsCurrent isCurrent = [self, identity] {
        return self && self->mounted() && self->_d->identity() == identity;
    };
    bool failed = false;
    try {
        QCoro::Task<void> write = sources->setGroupArchived(groupId, archived, isCurrent);
        co_await write;
    } catch (...) {
        // The handler merely records the failure. Whether anyone should hear of it depends on the
        // check that follows, as a notice about an earlier session's group would mislead the new
        // one.
        failed = true;
    }
    if (!isCurrent()) co_return;
    if (failed) {
        self->notice(QString::fromUtf8(groupUpdateFailed));
    } else if (sources->invalidateArchivePreferences) {
        // No optimistic change: the list shows the group as the server now has it.
        sources->invalidateArchivePreferences();
    }
}

QCoro::Task<void> ConversationListActions::setRemotePin(QPointer<ConversationListActions> self, QString groupId,
                                                        bool pinned) {
    if (!self || !self->_d->state) co_return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_d->identity();
    if (!identity || !self->authenticatedActionAllowed()) co_return;
    const std::shared_ptr<const ConversationListActionSources> sources = self->_d->sources;
    // `addPending` stands last so that a call refused for another reason leaves no mark on the
    // row. A false from it ends the call before anything is written.
    if (!sources->setGroupPinned || !self->_d->state->addPending(groupId)) co_return;
    const network::IsCurrent isCurrent = [self, identity] {
        return self && self->mounted() && self->_d->identity() == identity;
    };
    bool failed = false;
    try {
        QCoro::Task<void> write = sources->setGroupPinned(groupId, pinned, isCurrent);
        co_await write;
    } catch (...) {
        failed = true;
    }
    if (!isCurrent()) co_return;
    if (failed) {
        self->notice(QString::fromUtf8(pinFailed));
    } else if (sources->invalidateArchivePreferences) {
        sources->invalidateArchivePreferences();
    }
    // Reached after success and failure alike, as long as the session is the same. A new early
    // return above would have to release the mark too, or the row would stay pending.
    self->_d->state->removePending(groupId);
}

// ---- direct conversations through their lifecycle -----------------------------------------------

QCoro::Task<void> ConversationListActions::mutateDirect(QPointer<ConversationListActions> self, QString conversationId,
                                                        DirectChange change, bool value) {
    if (!self || !self->authenticatedActionAllowed()) co_return;
    // A row with an action under way takes no second one. `addPending` further down is what claims
    // the row; this test ends the call before the context is gathered.
    if (self->_d->state->pendingActionIds().contains(conversationId)) co_return;

    const std::shared_ptr<const ConversationListActionSources> sources = self->_d->sources;
    const std::uint64_t scope = self->_d->state->overlayScopeGeneration();
    const QPointer<QObject> controller = self->_d->historyController();
    // A QPointer also reads null once its object has been destroyed, so null alone cannot tell
    // "there was none" from "it has gone". The flag keeps them apart: none at the start and none
    // now still counts as current, while a controller that was there and has been destroyed does
    // not.
    const bool hadController = !controller.isNull();
    const std::optional<auth::StoredAuthenticatedSession> viewIdentity = self->_d->history().identity;
    const config::AppEnvironment environment = self->_d->environment();
    // Has to live as long as the coroutine, because its `hold` keeps the repository's provider
    // listened to while the calls run and while `mutationState` is asked afterwards.
    const DirectConversationLifecycleAccess lifecycle =
        sources->directLifecycle ? sources->directLifecycle() : DirectConversationLifecycleAccess{};
    // Names the same change in the repository's terms; it is needed after a failure, to look up
    // the record of this very operation and not of another on the same conversation.
    const DirectConversationOperation operation = change == DirectChange::archive ? DirectConversationOperation::archive
                                                  : change == DirectChange::mute  ? DirectConversationOperation::mute
                                                                                  : DirectConversationOperation::pin;
    // The page, its overlay scope, the environment, the history shown and its controller, and a
    // confirmed session that may read that history: a result that arrives under anything else
    // belongs to a list that is no longer on screen.
    const auto stillCurrent = [self, scope, controller, hadController, viewIdentity, environment] {
        // Must come first: the lines below dereference both `self` and the list state.
        if (!self || !self->mounted()) return false;
        ConversationListState& state = *self->_d->state;
        if (state.overlayScopeGeneration() != scope || self->_d->environment() != environment) return false;
        const LocalHistoryViewState view = self->_d->history();
        if (view.identity != viewIdentity || !state.canReadHistory(view) || !self->_d->auth().isAuthenticated()) {
            return false;
        }
        return hadController == !controller.isNull() && self->_d->historyController() == controller;
    };

    if (!self->_d->state->addPending(conversationId)) co_return;
    std::exception_ptr failure;
    bool accepted = false;
    try {
        QPointer<DirectConversationLifecycleRepository> repository = lifecycle.repository;
        // Thrown inside the try so that a missing repository takes the same way as a failed call:
        // the user gets the notice and the pending mark is released.
        if (!repository) throw Exception(QString::fromUtf8(directChangeFailed));
        // The lambda contains no `co_await`, so it runs at once as a plain function and its
        // reference captures are done with when it returns the task. `pin` breaks out of the
        // switch to the last line, which gives the function a return for every path.
        QCoro::Task<void> call = [&]() -> QCoro::Task<void> {
            switch (change) {
            case DirectChange::archive:
                return value ? repository->archive(conversationId) : repository->unarchive(conversationId);
            case DirectChange::mute:
                return value ? repository->mute(conversationId, DirectConversationMuteDuration::forever_)
                             : repository->unmute(conversationId);
            case DirectChange::pin: break;
            }
            return value ? repository->pin(conversationId) : repository->unpin(conversationId);
        }();
        co_await call;
        // Set between the two waits, because it separates their failures. If archiving succeeds
        // and the synchronisation then throws, `accepted` is true and the user reads that the
        // change was sent; if archiving itself throws, it is still false and the failure is
        // examined further below.
        accepted = true;
        if (stillCurrent() && sources->requestSynchronization) {
            QCoro::Task<void> sync = sources->requestSynchronization();
            co_await sync;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure && stillCurrent()) {
        // The record tells in which phase the operation failed. A failure in the refresh phase is
        // treated like an accepted change, while one in another phase, or no record at all, leaves
        // the decision to `accepted`.
        const std::optional<DirectConversationMutationState> record =
            lifecycle.repository ? lifecycle.repository->mutationState(conversationId, operation) : std::nullopt;
        const bool refreshFailed = record && record->status == DirectConversationMutationStatus::failure &&
                                   record->failurePhase == DirectConversationMutationFailurePhase::refresh;
        // The server holds the change when its re-read failed, and also when only the history
        // pass after it failed: telling the user to try again would invite them to undo it.
        if (refreshFailed || accepted) {
            // Not waited for, so the row is released without waiting for this further pass, whose
            // own failure only reaches the log.
            startSynchronization(*sources);
            self->notice(QString::fromUtf8(changeSent));
        } else {
            try {
                // Rethrown to sort it by type: a `DirectConversationException` brings a message
                // meant for the user, anything else gets the general text.
                std::rethrow_exception(failure);
            } catch (const DirectConversationException& e) {
                self->notice(e.message());
            } catch (...) {
                self->notice(QString::fromUtf8(directChangeFailed));
            }
        }
    }
    // Asked again, since the waits above may have outlasted the list they started from. This line
    // runs after success and after a reported failure, so the row becomes usable in both cases.
    if (stillCurrent()) self->_d->state->removePending(conversationId);
}

// ---- deleting and clearing ----------------------------------------------------------------------

void ConversationListActions::deleteConversations(const QSet<QString>& conversationIds) {
    // Deletes without a waiting caller: a failure ends in the log. `runDeleteConversations`
    // returns the task instead, for a caller that wants to wait for it and receive the exception.
    start(runDeleteConversations(conversationIds));
}

QCoro::Task<void> ConversationListActions::runDeleteConversations(QSet<QString> conversationIds) {
    return removeConversations(this, std::move(conversationIds));
}

QCoro::Task<void> ConversationListActions::removeConversations(QPointer<ConversationListActions> self,
                                                               QSet<QString> ids) {
    if (!self || ids.isEmpty() || !self->authenticatedActionAllowed()) co_return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_d->identity();
    const config::AppEnvironment environment = self->_d->environment();
    // This reference is for use before the wait only. Afterwards the code goes through
    // `self->_d->state` again, because the list may have been destroyed meanwhile.
    ConversationListState& state = *self->_d->state;
    QStringList ordered;
    for (const ConversationSummary& summary : state.items()) {
        if (ids.contains(summary.id())) {
            // One group or one row that is already pending cancels the whole request, before any
            // row has been marked.
            if (summary.isGroup() || state.pendingActionIds().contains(summary.id())) co_return;
            ordered.append(summary.id());
        }
    }
    // The sizes differ when an id is not on display. With three ids asked for and two of them
    // shown, 2 != 3 and nothing is deleted, so the user never confirms a different set from the
    // one selected.
    if (ordered.size() != ids.size()) co_return;
    const std::shared_ptr<const ConversationListActionSources> sources = self->_d->sources;
    if (!sources->confirmDelete) co_return;

    // All rows are marked before the confirmation opens, so that no other action can start on them
    // while the user is still deciding.
    for (const QString& id : ordered) state.addPending(id);
    std::exception_ptr failure;
    QSet<QString> removed;
    try {
        QCoro::Task<QSet<QString>> routine = sources->confirmDelete(self->_d->context, ordered);
        // The result holds the ids that were really removed, which can be fewer than were asked
        // for. Just those leave the selection below, while the pending marks are taken off all of
        // them.
        removed = co_await routine;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->mounted() && self->_d->identity() == identity && self->_d->environment() == environment) {
        self->_d->state->deselect(removed);
        for (const QString& id : ordered) self->_d->state->removePending(id);
    }
    // Comes after the clean-up on purpose: an earlier throw would leave the rows marked as
    // pending. The exception reaches the awaiting caller, or the log through `start`.
    if (failure) std::rethrow_exception(failure);
}

void ConversationListActions::clearGroupConversation(const QString& conversationId) {
    start(runClearGroupConversation(conversationId));
}

QCoro::Task<void> ConversationListActions::runClearGroupConversation(QString conversationId) {
    return clearGroup(this, std::move(conversationId));
}

QCoro::Task<void> ConversationListActions::clearGroup(QPointer<ConversationListActions> self, QString conversationId) {
    if (!self || !self->authenticatedActionAllowed()) co_return;
    const std::shared_ptr<const ConversationListActionSources> sources = self->_d->sources;
    // The entry is disabled while clearing is not offered; a choice that arrives anyway does nothing.
    if (!sources->confirmClearGroup || !sources->clearGroupHistoryAvailable || !sources->clearGroupHistoryAvailable()) {
        co_return;
    }
    // Looked up after the permission check and kept as a copy, since the confirmation below needs
    // the group's data. Unknown ids, direct conversations and rows with an action under way end
    // here.
    const std::optional<ConversationSummary> summary = self->displayed(conversationId);
    if (!summary || !summary->isGroup() || self->_d->state->pendingActionIds().contains(conversationId)) co_return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_d->identity();
    const config::AppEnvironment environment = self->_d->environment();
    self->_d->state->addPending(conversationId);
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> routine = sources->confirmClearGroup(self->_d->context, summary->toConversation());
        // The answer itself is not used: the pending mark goes away whether the user confirmed or
        // cancelled.
        co_await routine;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the page gone the coroutine ends here, ahead of the rethrow. With the page still there
    // but another session or environment, the mark is left alone and a failure is still passed on.
    if (!self || !self->mounted()) co_return;
    if (self->_d->identity() == identity && self->_d->environment() == environment) {
        self->_d->state->removePending(conversationId);
    }
    if (failure) std::rethrow_exception(failure);
}

// ---- row menu, group preview, group details ----------------------------------------------------

void ConversationListActions::performRowAction(const QString& conversationId, const QString& value) {
    // `mounted()` is asked first because the second half dereferences the list state. A value that
    // matches none of the names below does nothing, and the called methods make their own checks
    // as well.
    if (!mounted() || _d->state->readOnly()) return;
    if (value == QStringLiteral("pin")) {
        togglePinned(conversationId);
    } else if (value == QStringLiteral("mute")) {
        toggleMuted(conversationId);
    } else if (value == QStringLiteral("archive")) {
        toggleArchived(conversationId);
    } else if (value == QStringLiteral("favorite")) {
        toggleFavorite(conversationId);
    } else if (value == QStringLiteral("delete")) {
        deleteConversations({conversationId});
    } else if (value == QStringLiteral("clear-group")) {
        clearGroupConversation(conversationId);
    } else if (value == QStringLiteral("leave-group")) {
        // Leaving does not happen here: the entry opens the group's details.
        openGroupDetails(conversationId);
    }
}

void ConversationListActions::showGroupPreview(const QString& conversationId) {
    start(runShowGroupPreview(conversationId));
}

QCoro::Task<void> ConversationListActions::runShowGroupPreview(QString conversationId) {
    return showPreview(this, std::move(conversationId));
}

QCoro::Task<void> ConversationListActions::showPreview(QPointer<ConversationListActions> self, QString conversationId) {
    if (!self || !self->authenticatedActionAllowed()) co_return;
    const std::optional<ConversationSummary> summary = self->displayed(conversationId);
    if (!summary || !summary->isGroup()) co_return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_d->identity();
    const config::AppEnvironment environment = self->_d->environment();
    // Used twice: the preview gets it for the time it is open, and it is asked again once an
    // answer has arrived. It compares identity and environment with those from before the preview
    // opened.
    const auto stillCurrent = [self, identity, environment] {
        if (!self || !self->mounted()) return false;
        const auth::AuthState auth = self->_d->auth();
        return auth.isAuthenticated() && auth.sessionIdentity() == identity && self->_d->environment() == environment;
    };
    const async::Future<std::optional<QString>> answer = self->_d->groupPreview->ask(conversationId, stillCurrent);
    const std::optional<QString> value = co_await answer;
    // No value means the preview closed without a choice. The row is looked up again because it
    // may have left the list while the preview was open.
    if (!value || !stillCurrent() || !self->displayed(conversationId)) co_return;
    // These names belong to the preview and differ in part from the row menu's: "clear" and
    // "leave" here, "clear-group" and "leave-group" in `performRowAction`.
    if (*value == QStringLiteral("pin")) {
        self->togglePinned(conversationId);
    } else if (*value == QStringLiteral("mute")) {
        self->toggleMuted(conversationId);
    } else if (*value == QStringLiteral("archive")) {
        self->toggleArchived(conversationId);
    } else if (*value == QStringLiteral("favorite")) {
        self->toggleFavorite(conversationId);
    } else if (*value == QStringLiteral("select")) {
        self->_d->state->toggleSelection(conversationId);
    } else if (*value == QStringLiteral("clear")) {
        // Awaited, unlike the toggles above, so `runShowGroupPreview` finishes only after the
        // clearing has, and passes its failure on.
        co_await clearGroup(self, conversationId);
    } else if (*value == QStringLiteral("leave")) {
        co_await openDetails(self, conversationId);
    }
}

void ConversationListActions::openGroupDetails(const QString& conversationId) {
    start(runOpenGroupDetails(conversationId));
}

QCoro::Task<void> ConversationListActions::runOpenGroupDetails(QString conversationId) {
    return openDetails(this, std::move(conversationId));
}

QCoro::Task<void> ConversationListActions::openDetails(QPointer<ConversationListActions> self, QString conversationId) {
    if (!self || !self->authenticatedActionAllowed()) co_return;
    const std::optional<ConversationSummary> summary = self->displayed(conversationId);
    const std::shared_ptr<const ConversationListActionSources> sources = self->_d->sources;
    // The hook is optional; without one the call ends quietly. No pending mark is set, since
    // opening the details changes nothing in the list.
    if (!summary || !summary->isGroup() || !sources->hooks.openGroupDetails) co_return;
    QCoro::Task<void> page = sources->hooks.openGroupDetails(summary->toConversation());
    co_await page;
}

// ---- the selection ------------------------------------------------------------------------------

bool ConversationListActions::canDeleteSelection(const ConversationListIndex& index) const {
    if (!_d->state) return false;
    return canDeleteConversationSelection(_d->state->selectedIds(), index,
                                          {_d->state->readOnly(), apiOn(), _d->state->pendingActionIds()});
}

void ConversationListActions::applyBatch(const QString& menuValue, const QSet<QString>& visibleIds,
                                         const ConversationListIndex& index, ConversationFolders& folders) {
    if (!mounted()) return;
    const std::optional<ConversationBatchAction> action = ConversationBatchAction::fromMenuValue(menuValue);
    if (!action) return;
    ConversationListState& state = *_d->state;
    const ConversationBatchPlan plan = planConversationBatch(*action, state.selectedIds(), visibleIds, index,
                                                             {state.readOnly(), state.usesLocalHistory()});
    using Route = ConversationBatchPlan::Route;
    using Kind = ConversationBatchAction::Kind;
    switch (plan.route) {
    case Route::none: return;
    case Route::remove:
        // The set is copied on the way into the coroutine, so later changes to the selection do
        // not alter what gets deleted. The selection is not cleared here: `removeConversations`
        // deselects the rows that were really removed.
        deleteConversations(state.selectedIds());
        return;
    case Route::pin:
        // `togglePinned` flips whatever the row has now, so the plan must list just those rows
        // whose pin differs from the wanted state. The selection is cleared at once, without
        // waiting for the writes this starts.
        for (const QString& id : plan.pinToggles) togglePinned(id);
        state.clearSelection();
        return;
    case Route::lifecycle: {
        // Asked once for the batch, before anything starts, so that a missing session stops it as
        // a whole and not halfway through.
        if (plan.needsConfirmedSession && !authenticatedActionAllowed()) return;
        // Everything other than archive is taken as mute, so the plan must not send a further kind
        // of action down this route.
        const DirectChange change = action->kind == Kind::archive ? DirectChange::archive : DirectChange::mute;
        std::vector<ConversationListState::LocalChange> local;
        for (const QString& id : plan.targets) {
            if (plan.directMutations.contains(id)) {
                // Each direct conversation runs as a task of its own, with its own pending mark
                // and its own failure notice; one that fails does not stop the others.
                start(mutateDirect(this, id, change, action->value));
            } else if (plan.groupArchives.contains(id)) {
                ConversationListState::LocalChange archive{id, {}, {}};
                // Example of archiving a group: with the API services on, the change holds just
                // the overlay pinned = false and the archive goes to the server. Without them it
                // holds pinned = false and archived = true as overlays, plus the same two as row
                // fields.
                if (action->value) archive.overlays.emplace_back(Overlay::pinned, false);
                if (apiOn()) {
                    start(setGroupArchived(this, id, action->value));
                } else {
                    // No archive settings without the API services: the group's archive stays on
                    // the page, as a single toggle keeps it.
                    archive.overlays.emplace_back(Overlay::archived, action->value);
                    archive.changes.isArchived = action->value;
                    if (action->value) archive.changes.isPinned = false;
                }
                local.push_back(std::move(archive));
            } else if (plan.groupMutes.contains(id)) {
                ConversationListState::LocalChange mute{id, {{Overlay::muted, action->value}}, {}};
                mute.changes.isMuted = action->value;
                local.push_back(std::move(mute));
            }
        }
        try {
            // The changes are collected first and handed over in one call, together with the
            // plan's decision on the selection. If the state refuses them, the direct and server
            // changes started in the loop carry on regardless.
            state.applyLocalChanges(local, plan.clearsSelection);
        } catch (const std::exception& e) {
            qWarning() << "conversation list: batch change refused:" << e.what();
        }
        return;
    }
    case Route::overrides: {
        ConversationOverrides overrides;
        // The batch is worked out on the shown items and comes back as finished rows, while
        // `overrides` receives what it set. The code below translates both into changes for the
        // list state.
        const QList<ConversationSummary> rows =
            applyConversationBatch(*action, plan.targets, state.items(), overrides, folders);
        const QSet<QString> targets(plan.targets.cbegin(), plan.targets.cend());
        std::vector<ConversationListState::LocalChange> local;
        for (const ConversationSummary& row : rows) {
            if (!targets.contains(row.id())) continue;
            ConversationListState::LocalChange change{row.id(), {}, {}};
            // Copies an override only where the batch recorded one. A missing entry differs from
            // false: it adds no overlay, so the attribute stays as the list has it.
            const auto carry = [&](const QHash<QString, bool>& from, Overlay which) {
                if (auto it = from.constFind(row.id()); it != from.cend()) change.overlays.emplace_back(which, *it);
            };
            carry(overrides.archived, Overlay::archived);
            carry(overrides.muted, Overlay::muted);
            carry(overrides.favorite, Overlay::favorite);
            // The history's rows only keep an unpin through the overlay.
            if (state.usesLocalHistory() && row.isArchived() && action->kind == Kind::archive) {
                change.overlays.emplace_back(Overlay::pinned, false);
            }
            // The row fields are copied whole from the finished row, so an attribute the batch did
            // not touch is written with the value it already has there.
            change.changes.isArchived = row.isArchived();
            change.changes.isMuted = row.isMuted();
            change.changes.isFavorite = row.isFavorite();
            change.changes.isPinned = row.isPinned();
            change.changes.clearMuteExpiresAt = !row.isMuted();
            local.push_back(std::move(change));
        }
        try {
            state.applyLocalChanges(local, plan.clearsSelection);
        } catch (const std::exception& e) {
            qWarning() << "conversation list: batch change refused:" << e.what();
        }
        return;
    }
    }
}

// ---- over the app's providers -------------------------------------------------------------------

namespace {

using state::ProviderContainer;

// The session's container while one is open for the signed-in identity, else none.
ProviderContainer* sessionOf(ProviderContainer* process) {
    try {
        const std::shared_ptr<auth::SessionScope> scope = process->read(auth::sessionScopeProvider);
        if (!scope) return nullptr;
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            process->read(auth::sessionAuthStateProvider).sessionIdentity();
        // Scope and sign-in state are read separately and can disagree for a moment while the
        // session changes; without this comparison a write could go to the previous account. The
        // pointer is not owned, so the functions below ask for it afresh at each call and do not
        // store it.
        return scope->identity() == identity ? scope->container() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A coroutine of its own so that the `shared_ptr` sits in its frame: the settings then survive
// until the write has ended, even if the session's container closes meanwhile. `writeGroupPinned`
// does the same.
QCoro::Task<void> writeGroupArchived(std::shared_ptr<ArchiveSettings> settings, QString groupId, bool archived,
                                     network::IsCurrent isCurrent) {
    QCoro::Task<void> write = settings->setGroupArchived(std::move(groupId), archived, std::move(isCurrent));
    co_await write;
}

QCoro::Task<void> writeGroupPinned(std::shared_ptr<ArchiveSettings> settings, QString groupId, bool pinned,
                                   network::IsCurrent isCurrent) {
    QCoro::Task<void> write = settings->setGroupPinned(std::move(groupId), pinned, std::move(isCurrent));
    co_await write;
}

QCoro::Task<void> synchronize(QPointer<LocalHistoryController> controller) {
    // Thrown inside a coroutine, so the caller meets it when it awaits the task and not at the
    // call.
    if (!controller) throw Exception(QStringLiteral("history_unavailable"));
    QCoro::Task<void> pass = controller->requestSynchronization();
    co_await pass;
}

std::shared_ptr<ArchiveSettings> archiveSettingsOf(ProviderContainer* process) {
    ProviderContainer* session = sessionOf(process);
    // This one is thrown at the call itself, before a task exists. Both group coroutines therefore
    // call their source inside the try, and a lost session ends like a failed write.
    if (!session) throw Exception(QStringLiteral("session_changed"));
    return session->read(archiveSettingsProvider);
}

// Holds the actions' subscriptions; a child of the actions, so they end with them.
class Following final : public QObject {
public:
    using QObject::QObject;
    std::vector<state::Subscription> subscriptions;
};

bool localHistoryOn(ProviderContainer* process) {
    try {
        // A flag that cannot be read counts as off, so the history functions below then report no
        // history.
        return process->read(auth::localHistoryEnabledProvider);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::unique_ptr<ConversationListActions> makeConversationListActions(ConversationListState& state,
                                                                     ConversationScreenContext context,
                                                                     ConversationListActionHooks hooks, QObject* parent) {
    auto sources = std::make_shared<ConversationListActionSources>();
    // Copied out now because `context` is moved into the actions further down, and the pointer is
    // needed again after that.
    ProviderContainer* process = context.process;
    sources->hooks = std::move(hooks);
    // Without a process container the functions in this block stay empty, and the accessors in
    // `Private` answer with their neutral values. The lambdas keep the bare pointer, so the
    // container has to outlive the actions and the coroutines they have started.
    if (process != nullptr) {
        sources->apiServices = [process] { return process->read(config::useApiServicesProvider); };
        sources->auth = [process] { return process->read(auth::sessionAuthStateProvider); };
        sources->environment = [process] { return process->read(config::appEnvironmentProvider); };
        // Read inside every still-current check: a history that cannot be reached reads as none.
        sources->history = [process] {
            try {
                return localHistoryOn(process) ? process->read(localHistoryControllerProvider) : LocalHistoryViewState{};
            } catch (const std::exception&) {
                return LocalHistoryViewState{};
            }
        };
        sources->historyController = [process] {
            try {
                if (!localHistoryOn(process)) return QPointer<QObject>();
                return QPointer<QObject>(&process->read(localHistoryControllerProvider.controller));
            } catch (const std::exception&) {
                return QPointer<QObject>();
            }
        };
        sources->requestSynchronization = [process] {
            QPointer<LocalHistoryController> controller;
            // With the local history off the controller stays null and `synchronize` fails when
            // awaited. The read can also throw right here, which the callers cover by making the
            // call inside a try.
            if (localHistoryOn(process)) controller = &process->read(localHistoryControllerProvider.controller);
            return synchronize(controller);
        };
        sources->setGroupArchived = [process](QString groupId, bool archived, network::IsCurrent isCurrent) {
            return writeGroupArchived(archiveSettingsOf(process), std::move(groupId), archived, std::move(isCurrent));
        };
        sources->setGroupPinned = [process](QString groupId, bool pinned, network::IsCurrent isCurrent) {
            return writeGroupPinned(archiveSettingsOf(process), std::move(groupId), pinned, std::move(isCurrent));
        };
        sources->invalidateArchivePreferences = [process] {
            // With no open session there is nothing to refresh, and the call does nothing.
            if (ProviderContainer* session = sessionOf(process)) session->invalidate(archivePreferencesProvider);
        };
        sources->directLifecycle = [process] {
            DirectConversationLifecycleAccess access;
            ProviderContainer* session = sessionOf(process);
            // The access goes back without a repository, which `mutateDirect` turns into its
            // failure notice.
            if (!session) return access;
            try {
                // Listened to until the change has ended: nobody else may be watching it.
                auto held = std::make_shared<state::Subscription>(session->listen(
                    directConversationLifecycleRepositoryProvider,
                    [](const std::optional<DirectConversationLifecycleState>&, const DirectConversationLifecycleState&) {}));
                access.repository = &session->read(directConversationLifecycleRepositoryProvider.controller);
                // Filled in last: if the read above throws, `held` goes out of scope, the
                // subscription ends with it and the access goes back empty.
                access.hold = std::move(held);
            } catch (const std::exception& e) {
                qWarning() << "conversation list: no direct-conversation lifecycle:" << e.what();
            }
            return access;
        };
        sources->clearGroupHistoryAvailable = [process] {
            ProviderContainer* session = sessionOf(process);
            try {
                // Clearing is offered only if there is an open session whose provider holds an
                // action. A read that throws counts as not offered, and `clearGroup` then stops
                // before it asks the user.
                return session != nullptr && session->read(clearGroupHistoryActionProvider).has_value();
            } catch (const std::exception&) {
                return false;
            }
        };
        try {
            sources->clock = process->read(platform::clockProvider);
        } catch (const std::exception&) {
            sources->clock = nullptr;
        }
    }
    // Both confirmations are set with or without a process container.
    sources->confirmDelete = confirmDeleteDirectConversations;
    sources->confirmClearGroup = confirmClearGroupHistory;
    auto actions = std::make_unique<ConversationListActions>(state, std::move(context), std::move(sources), parent);
    if (process != nullptr) {
        // The list follows the session and the history; a replaced configuration must empty an
        // open preview too, even when the list itself has nothing new to show.
        auto* following = new Following(actions.get());
        // Preview and subscription holder are both children of the actions, and Qt deletes
        // children in the order they were added. The preview therefore goes first, and the guarded
        // pointer covers a change reported in between.
        QPointer<GroupPreviewDialogModel> preview = actions->groupPreview();
        try {
            following->subscriptions.push_back(process->listen(
                config::appEnvironmentProvider,
                [preview](const std::optional<config::AppEnvironment>&, const config::AppEnvironment&) {
                    if (preview) preview->refresh();
                }));
        } catch (const std::exception& e) {
            // Failing to subscribe does not prevent the actions from being made; they merely lack
            // this trigger for refreshing the preview.
            qWarning() << "conversation list: the configuration is out of reach:" << e.what();
        }
    }
    return actions;
}

}  // namespace trivalo::conversations
