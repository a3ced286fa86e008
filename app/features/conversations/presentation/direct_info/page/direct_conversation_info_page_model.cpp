/*
 * Holds the state and actions behind the page about one direct conversation. Host signals lead to
 * rebuild(), which gathers the host's and the repository's state, derives _view from it and
 * publishes it to the page and the panorama model. List changes go through run(), which allows one
 * run per operation at a time, reports failures through notices and rebuilds at the end.
 * Confirmations are futures that coroutines wait on. Since a wait can outlast the page or the
 * session, coroutines hold the model through a QPointer and check it again after resuming.
 * _closing keeps the page's route from being popped twice.
 */
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_page_model.h"

#include "base/instant.h"
#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/navigation/route.h"
#include "features/conversations/domain/group_conversation_exception.h"

#include <QDebug>
#include <QUrl>
#include <QVariant>

namespace trivalo::conversations {

namespace {

QString tr_(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

}  // namespace

DirectConversationInfoPageModel::DirectConversationInfoPageModel(DirectConversationInfoRouteArgs args,
                                                                 DirectConversationInfoHost* host, async::Clock& clock,
                                                                 QObject* parent)
    : QObject(parent),
      _args(std::move(args)),
      _host(host),
      _clock(clock),
      _groups(std::make_unique<models::IdListModelOf<DirectInfoGroupOption>>(
          [](const DirectInfoGroupOption& option) { return option.id; },
          std::vector<models::IdListModelOf<DirectInfoGroupOption>::Role>{
              {"groupId", [](const DirectInfoGroupOption& option) { return QVariant(option.id); }},
              {"title", [](const DirectInfoGroupOption& option) { return QVariant(option.title); }}})) {
    if (_host) {
        // The identity the page was opened under, taken once here: sameSession() and
        // closeForSessionChange() measure later session states against it.
        _captured = _host->authState().sessionIdentity();
        // The repository keeps an answer for this conversation while the page lives.
        if (_host->apiMode()) {
            if (DirectConversationLifecycleRepository* repository = _host->repository()) {
                _releaseLookup = repository->observeLookup(_args.conversationId);
            }
        }
        connect(_host, &DirectConversationInfoHost::changed, this, &DirectConversationInfoPageModel::rebuild);
        connect(_host, &DirectConversationInfoHost::authChanged, this, &DirectConversationInfoPageModel::applyAuth);
    }
    // Must exist before the first rebuild(), because publish() hands it inputs without a null
    // check. With no host it still gets made, with no calls or presences to read.
    _panorama = new DirectInfoPanoramaModel(_host ? _host->panoramaServices() : nullptr, this);
    connect(_panorama, &DirectInfoPanoramaModel::moreChosen, this, &DirectConversationInfoPageModel::runMoreChoice);
    rebuild();
    _changes.start();
}

DirectConversationInfoPageModel::~DirectConversationInfoPageModel() {
    // Set before anything is completed: a QPointer to this object is cleared only in the QObject
    // destructor, so code that an answer resumes here still sees a non-null self and needs the
    // flag to stop.
    _disposed = true;
    if (_releaseLookup) _releaseLookup();
    // Whatever waits on an open dialog or sheet resumes to find the page gone.
    if (_confirmation && !_confirmation->answer.isCompleted()) _confirmation->answer.complete(false);
    if (_muteSheet && !_muteSheet->isCompleted()) _muteSheet->complete(std::nullopt);
}

// Runs a task nobody waits for. An exception that escapes it is dropped without a trace, so tasks
// started this way report their own failures, as runOperation() and runEdit() do with notices.
void DirectConversationInfoPageModel::start(QCoro::Task<void> task) {
    async::toFuture(std::move(task)).then([] {}, [](std::exception_ptr) {});
}

// Holds only for a signed-in state whose identity equals the captured one. A page opened without
// an identity therefore never passes, even if someone signs in later, and a true answer also
// proves _host is set, which callers rely on before using it.
bool DirectConversationInfoPageModel::sameSession() const {
    if (!_host) return false;
    const auth::AuthState state = _host->authState();
    return state.isAuthenticated() && state.sessionIdentity().has_value() && state.sessionIdentity() == _captured;
}

bool DirectConversationInfoPageModel::english() const { return localization::UiLanguage::instance().english(); }

void DirectConversationInfoPageModel::publish() {
    if (_disposed) return;
    _panorama->setInputs(panoramaInputs());
    _changes.publish();
}

DirectInfoPanoramaInputs DirectConversationInfoPageModel::panoramaInputs() const {
    using Phase = DirectInfoPanoramaInputs::BlockPhase;
    DirectInfoPanoramaInputs in;
    in.apiMode = _view.apiMode;
    in.sameSession = sameSession();
    in.available = _view.available;
    in.pausedByCurrentUser = pausedByCurrentUser();
    in.blockedByMe = _view.blockedByMe;
    switch (_blockPhase) {
    case BlockPhase::idle: in.blockPhase = Phase::idle; break;
    case BlockPhase::loading: in.blockPhase = Phase::loading; break;
    case BlockPhase::loaded: in.blockPhase = Phase::loaded; break;
    case BlockPhase::failure: in.blockPhase = Phase::failure; break;
    }
    in.hasSummary = _view.summary.has_value();
    in.pinned = _view.pinned;
    in.archived = _view.archived;
    in.muted = _view.muted;
    in.muteDescription = _view.muted ? muteDescription() : QString();
    for (const Operation operation : {Operation::archive, Operation::mute, Operation::pin, Operation::remove,
                                      Operation::clearHistory, Operation::block}) {
        if (isBusy(operation)) in.busy.insert(operation);
    }
    in.conversationId = _args.conversationId;
    in.peerUserId = _args.peerUserId;
    if (_host) in.signedInUserId = _host->authState().userId().value_or(QString());
    in.displayName = _view.displayName;
    in.avatarUrl = avatarUrl();
    in.statusUserId = statusUserId();
    in.phone = phone();
    in.hasPersonalDetails = _view.personalDetails.has_value();
    in.canPop = _canPop;
    return in;
}

// Choices end in the same methods the tap handlers use, so removal, clearing and blocking still
// ask first; pin, archive and their opposites run at once. The boolean for blocking means unblock:
// false asks to block. A choice made after a session change is dropped.
void DirectConversationInfoPageModel::runMoreChoice(DirectInfoMoreChoice choice) {
    if (_disposed || !sameSession()) return;
    switch (choice) {
    case DirectInfoMoreChoice::pin: changePin(true); break;
    case DirectInfoMoreChoice::unpin: changePin(false); break;
    case DirectInfoMoreChoice::archive: changeArchive(true); break;
    case DirectInfoMoreChoice::unarchive: changeArchive(false); break;
    case DirectInfoMoreChoice::clearHistory: tapClearHistory(); break;
    case DirectInfoMoreChoice::remove: tapRemove(); break;
    case DirectInfoMoreChoice::block: confirmBlockChange(false); break;
    case DirectInfoMoreChoice::unblock: confirmBlockChange(true); break;
    case DirectInfoMoreChoice::reloadBlock:
        if (_view.apiMode) start(loadBlockStatus(this));
        break;
    }
}

// Collects one snapshot of what the page depends on, derives _view from it and publishes. Running
// it again is the way to take up a change, so signals and finished tasks all call it; without a
// host it leaves the view as it was.
void DirectConversationInfoPageModel::rebuild() {
    if (_disposed || !_host) return;
    DirectInfoInputs in;
    in.args = _args;
    in.apiMode = _host->apiMode();
    in.capturedIdentity = _captured;
    const auth::AuthState state = _host->authState();
    in.currentIdentity = state.sessionIdentity();
    in.currentUserId = state.userId();
    in.currentGeneration = state.generation();
    in.now = formatting::Instant::fromDateTime(_clock.now());
    // Without a repository the lifecycle, lookup and mute inputs keep their defaults, and isBusy()
    // then knows only the changes started by this page.
    DirectConversationLifecycleRepository* repository = in.apiMode ? _host->repository() : nullptr;
    in.hasRepository = repository != nullptr;
    if (repository) {
        in.lifecycle = repository->state();
        in.lookup = repository->conversationLookup(_args.conversationId);
        in.effectivelyMuted = repository->isEffectivelyMuted(_args.conversationId);
    }
    in.localHistoryEnabled = _host->localHistoryEnabled();
    if (in.apiMode) in.localConversation = _host->localConversation(_args.conversationId);
    if (in.localHistoryEnabled) {
        const DirectConversationInfoHost::HistoryStatus history = _host->historyStatus();
        in.historyReading = history.reading;
        in.historyIssue = history.issue;
        in.historyIdentity = history.identity;
    }
    // The card is handed over as a question, not a value, because asking the host starts following
    // the card. The guarded pointer and copied id keep the lambda independent of this model.
    QPointer<DirectConversationInfoHost> host = _host;
    const QString peer = _args.peerUserId;
    _view = deriveDirectInfoView(in, _presentKey, [host, peer]() -> std::optional<contacts::ContactPersonalDetails> {
        return host ? host->personalDetails(peer) : std::nullopt;
    });
    _lifecycle = in.lifecycle;
    _canPop = _host->canPop();

    // An absent conversation closes the page, but from a frame callback and not in the middle of a
    // rebuild. The flag lets a run of rebuilds schedule one callback; finishRemoved() then checks
    // the session and _closing for itself.
    if (_view.apiMode && _view.lookupPhase == DirectConversationLookupPhase::absent && !_absentScheduled) {
        _absentScheduled = true;
        async::scheduleFrameCallback(this, [this] {
            _absentScheduled = false;
            finishRemoved();
        });
    }
    if (_groupSheetOpen) updateGroups();
    publish();
}

void DirectConversationInfoPageModel::applyAuth() {
    if (_disposed || !_host) return;
    // Closing comes first: once it sets _closing, an absent lookup found by the rebuild can no
    // longer pop a second time.
    closeForSessionChange();
    rebuild();
}

// Leaves with the removed answer, once. Both an absent lookup and a finished removal end here,
// possibly for the same removal, and the second call stops at _closing.
void DirectConversationInfoPageModel::finishRemoved() {
    if (_disposed || _closing || !_host || !sameSession()) return;
    _closing = true;
    _host->pop(DirectConversationInfoResult::removed);
}

void DirectConversationInfoPageModel::closeForSessionChange() {
    // A page opened without a signed-in identity never closes itself this way.
    if (!_captured || _disposed || _closing || !_host) return;
    // A change of the session state that keeps the identity leaves the page open; a missing or
    // different identity sends the app back to its first page.
    if (_host->authState().sessionIdentity() == _captured) return;
    _closing = true;
    _host->popToFirst();
}

// ---- derived texts -------------------------------------------------------------------------

void DirectConversationInfoPageModel::setUsesPanoramaLayout(bool value) {
    if (_usesPanoramaLayout == value) return;
    _usesPanoramaLayout = value;
    emit usesPanoramaLayoutChanged();
}

// Outside API mode there is no lookup to wait for, so the answer is full. In API mode a failed
// lookup shows the failure view; an absent one shows loading, which bridges the frame until
// finishRemoved() pops the page.
QString DirectConversationInfoPageModel::viewKind() const {
    if (_view.apiMode && _view.lookupPhase == DirectConversationLookupPhase::failure) return QStringLiteral("failure");
    if (_view.apiMode && (_view.lookupPhase == DirectConversationLookupPhase::loading ||
                          _view.lookupPhase == DirectConversationLookupPhase::absent)) {
        return QStringLiteral("loading");
    }
    return QStringLiteral("full");
}

// Joins two sources: _running covers a change from its start here until its last notice, and the
// repository's mutations cover those it tracks itself. A mutation counts while running or
// refreshing; for example, a pin whose status is failure and which is not in _running reads as not
// busy.
bool DirectConversationInfoPageModel::isBusy(Operation operation) const {
    if (_running.contains(operation)) return true;
    if (!_lifecycle) return false;
    const auto conversation = _lifecycle->mutations.find(_args.conversationId);
    if (conversation == _lifecycle->mutations.end()) return false;
    const auto entry = conversation->second.find(operation);
    if (entry == conversation->second.end()) return false;
    return entry->second.status == DirectConversationMutationStatus::running ||
           entry->second.status == DirectConversationMutationStatus::refreshing;
}

QString DirectConversationInfoPageModel::muteDescription() const {
    return directInfoMuteDescription(_lifecycle.has_value(), _view.muted, _view.summary, english());
}

QString DirectConversationInfoPageModel::aboutConversationId() const {
    return _view.apiMode && _view.available ? _args.conversationId : QString();
}

QString DirectConversationInfoPageModel::editTooltip() const {
    return _view.personalDetails ? tr_("Editar contato") : tr_("Salvar ou editar contato");
}

QString DirectConversationInfoPageModel::phone() const {
    if (!_view.personalDetails || !_view.personalDetails->phone) return {};
    return *_view.personalDetails->phone;
}

QString DirectConversationInfoPageModel::muteTitle() const {
    return _view.muted ? tr_("Reativar notificações") : tr_("Silenciar notificações");
}

QString DirectConversationInfoPageModel::muteSubtitle() const {
    return _view.muted ? muteDescription() : tr_("Escolha durante quanto tempo pretende silenciar.");
}

QString DirectConversationInfoPageModel::pinTitle() const {
    return _view.pinned ? tr_("Desafixar conversa") : tr_("Fixar conversa");
}

// An archived conversation has to be unarchived before it can be pinned, so the hint says so.
// Archived but already pinned gets the usual text, because the row then offers to unpin.
QString DirectConversationInfoPageModel::pinSubtitle() const {
    return _view.archived && !_view.pinned ? tr_("Desarquive a conversa antes de fixá-la.")
                                           : tr_("Mantém esta conversa em destaque na lista.");
}

QString DirectConversationInfoPageModel::archiveTitle() const {
    return _view.archived ? tr_("Desarquivar conversa") : tr_("Arquivar conversa");
}

QString DirectConversationInfoPageModel::archiveSubtitle() const {
    return _view.archived ? tr_("Volta a mostrar a conversa na lista principal.")
                          : tr_("Move a conversa para a área de arquivadas.");
}

QString DirectConversationInfoPageModel::blockTitle() const {
    if (blockRetry()) return tr_("Tentar novamente");
    return _view.blockedByMe == true ? tr_("Desbloquear contacto") : tr_("Bloquear contacto");
}

QString DirectConversationInfoPageModel::blockSubtitle() const {
    if (blockRetry()) return tr_("Não foi possível verificar o estado do bloqueio.");
    if (_blockPhase == BlockPhase::loaded) {
        return _view.blockedByMe == true ? tr_("Você pausou esta conexão.") : tr_("Impedir novas mensagens individuais.");
    }
    return tr_("A verificar o estado do bloqueio…");
}

// A failed check leaves the row tappable in API mode, as the way to try again. Otherwise it needs
// a loaded phase and an actual status, so nobody can block or unblock before the present state is
// known.
bool DirectConversationInfoPageModel::blockEnabled() const {
    if (blockRetry()) return _view.apiMode;
    return _view.apiMode && _blockPhase == BlockPhase::loaded && _view.blockStatus.has_value();
}

// A row offering a retry is not busy; otherwise both the status read and a running block change
// count, and confirmBlockChange() refuses during either.
bool DirectConversationInfoPageModel::blockBusy() const {
    if (blockRetry()) return false;
    return _blockPhase == BlockPhase::loading || isBusy(Operation::block);
}

bool DirectConversationInfoPageModel::showsReport() const {
    if (!_view.apiMode || !_host || _args.peerUserId.isEmpty()) return false;
    const auth::AuthState state = _host->authState();
    // Nobody can report themselves: with a signed-in user u1 and peer u1 the row is hidden, with
    // peer u2 it shows.
    return state.isAuthenticated() && state.userId() && *state.userId() != _args.peerUserId;
}

QString DirectConversationInfoPageModel::groupSheetPhase() const {
    switch (_groupListPhase) {
    case ConversationsState::Phase::loading: return QStringLiteral("loading");
    case ConversationsState::Phase::error: return QStringLiteral("error");
    case ConversationsState::Phase::data: return QStringLiteral("data");
    }
    return QStringLiteral("loading");
}

QString DirectConversationInfoPageModel::groupSheetHeading() const {
    // Built here in both languages: the name sits in the middle.
    return english() ? QStringLiteral("Add ") + _view.displayName + QStringLiteral(" to a group")
                     : QStringLiteral("Adicionar ") + _view.displayName + QStringLiteral(" a um grupo");
}

// ---- loads ---------------------------------------------------------------------------------

void DirectConversationInfoPageModel::shown() {
    // Both loads wait for a frame callback, as loadBlockStatus() publishes before its first wait
    // and would otherwise change the page while it is being shown.
    async::scheduleFrameCallback(this, [this] {
        start(loadConversation(this, false));
        start(loadBlockStatus(this));
    });
}

void DirectConversationInfoPageModel::retryLookup() { start(loadConversation(this, true)); }

void DirectConversationInfoPageModel::retryBlockStatus() {
    if (blockEnabled()) start(loadBlockStatus(this));
}

// Refreshes the lookup unless one refresh is already under way. The outcome is not returned: the
// repository keeps it in the lookup's phase, and rebuild() reads it from there.
QCoro::Task<void> DirectConversationInfoPageModel::loadConversation(QPointer<DirectConversationInfoPageModel> self,
                                                                    bool force) {
    if (!self || self->_disposed || self->_lookupRefreshing || !self->_host || !self->_host->apiMode()) co_return;
    DirectConversationLifecycleRepository* repository = self->_host->repository();
    if (!repository) co_return;
    const QString id = self->_args.conversationId;
    // An available lookup is good enough for the first showing; only a retry, which forces, reads
    // it again.
    if (!force && repository->conversationLookup(id).phase == DirectConversationLookupPhase::available) co_return;
    self->_lookupRefreshing = true;
    try {
        auto refreshing = repository->refreshConversationLookup(id);
        co_await std::move(refreshing);
    } catch (const DirectConversationException& error) {
        if (error.kind() == DirectConversationErrorKind::sessionChanged) {
            // Each exit that leaves the page alive must clear _lookupRefreshing, or no later
            // refresh, not even a retry, would start.
            if (!self || self->_disposed) co_return;
            self->_lookupRefreshing = false;
            if (self->sameSession()) self->rebuild();
            co_return;
        }
        // The repository reports every other failure through the lookup's phase.
    } catch (const std::exception&) {
    }
    if (!self || self->_disposed) co_return;
    self->_lookupRefreshing = false;
    if (self->sameSession()) self->rebuild();
}

// The loading phase serves as the guard against a second read. The fetched status is not taken
// from the call; rebuild() picks up what the repository holds once the phase is set.
QCoro::Task<void> DirectConversationInfoPageModel::loadBlockStatus(QPointer<DirectConversationInfoPageModel> self) {
    if (!self || self->_disposed || self->_blockPhase == BlockPhase::loading || !self->_host) co_return;
    if (!self->_host->apiMode() || self->_args.peerUserId.isEmpty()) co_return;
    DirectConversationLifecycleRepository* repository = self->_host->repository();
    if (!repository) co_return;
    self->_blockPhase = BlockPhase::loading;
    self->publish();
    bool failed = false;
    try {
        auto reading = repository->fetchBlockStatus(self->_args.peerUserId);
        co_await std::move(reading);
    } catch (const DirectConversationException& error) {
        // After a session change the phase stays: the session rule closes the page.
        if (error.kind() == DirectConversationErrorKind::sessionChanged) co_return;
        failed = true;
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || self->_disposed || !self->sameSession()) co_return;
    self->_blockPhase = failed ? BlockPhase::failure : BlockPhase::loaded;
    self->rebuild();
}

// ---- the runner ----------------------------------------------------------------------------

void DirectConversationInfoPageModel::run(Operation operation, Action action, std::function<void()> onSuccess,
                                          bool reconciling) {
    // One run per operation: a second tap on archive is dropped while the first is going, but a
    // mute can run beside it. Nothing is queued.
    if (_disposed || _running.contains(operation) || !_host || !_host->apiMode()) return;
    start(runOperation(this, operation, std::move(action), std::move(onSuccess), reconciling));
}

// Runs one change from busy mark to final rebuild. The action's outcome is sorted into success, a
// failure with a known kind or any other failure; the branches after the wait pick the notice, and
// the busy mark goes last.
QCoro::Task<void> DirectConversationInfoPageModel::runOperation(QPointer<DirectConversationInfoPageModel> self,
                                                                Operation operation, Action action,
                                                                std::function<void()> onSuccess, bool reconciling) {
    DirectConversationLifecycleRepository* repository = self->_host ? self->_host->repository() : nullptr;
    if (!repository) co_return;
    // The repository may go away during the wait; committedElsewhere() sees that through this
    // pointer and answers no.
    const QPointer<DirectConversationLifecycleRepository> held(repository);
    const QString id = self->_args.conversationId;
    self->_running.insert(operation);
    self->rebuild();
    bool succeeded = false;
    bool failed = false;
    std::optional<DirectConversationErrorKind> kind;
    bool nothingPending = false;
    try {
        auto acting = action(*repository);
        co_await std::move(acting);
        succeeded = true;
    } catch (const DirectConversationException& error) {
        // kind is set only for this exception type, and that is how the branches below tell a
        // failure with a text of its own from the rest.
        failed = true;
        kind = error.kind();
    } catch (const Exception& error) {
        failed = true;
        nothingPending = error.message() == lifecycle_errors::noPendingReconciliation;
        qWarning() << "direct info: a change failed:" << error.message();
    } catch (const std::exception& error) {
        failed = true;
        qWarning() << "direct info: a change failed:" << error.what();
    }
    if (!self || self->_disposed) co_return;
    if (self->_closing) {
        // The page has left (removed, or the session changed): it shows and reads nothing more.
        self->_running.erase(operation);
        co_return;
    }
    // Tells whether the server accepted the change although the call failed, which needs both a
    // failure status and remoteCommitted. Take an archive that throws a timeout: with
    // remoteCommitted set the user is offered a state refresh, without it the notice says that the
    // server could not be reached and to try again.
    const auto committedElsewhere = [&held, &id, operation] {
        const std::optional<DirectConversationMutationState> mutation =
            held ? held->mutationState(id, operation) : std::nullopt;
        return mutation && mutation->status == DirectConversationMutationStatus::failure && mutation->remoteCommitted;
    };
    if (succeeded) {
        if (self->sameSession() && onSuccess) onSuccess();
    } else if (failed && kind) {
        if (self->sameSession() && *kind != DirectConversationErrorKind::sessionChanged) {
            // Asked before the kind, so a committed change offers the refresh whatever the error
            // was; even notFound does not close the page then.
            if (committedElsewhere()) {
                self->showReconciliationError(operation);
            } else if (*kind == DirectConversationErrorKind::notFound || *kind == DirectConversationErrorKind::removed) {
                self->showSafeError(*kind);
                self->finishRemoved();
            } else {
                self->showSafeError(*kind);
            }
        }
    } else if (failed && self->sameSession() && !nothingPending) {
        // A failure of another kind is still a failure and must not pass as success: the server
        // may have taken the change (then only the refresh is offered), or it did not. A status
        // refresh with nothing left to refresh ends quietly.
        if (committedElsewhere()) {
            self->showReconciliationError(operation);
        } else if (!reconciling) {
            self->_host->showNotice(tr_("Não foi possível concluir esta ação."));
        }
    }
    // Checked a second time, since onSuccess and the notices run code outside this method; after a
    // removal the page has been popped and may already be gone.
    if (!self || self->_disposed) co_return;
    self->_running.erase(operation);
    self->rebuild();
}

// Maps the kinds to a few fixed texts, with a general one for kinds not listed, so the error's own
// wording is not shown. Callers have passed sameSession(), which is why _host is used without a
// test.
void DirectConversationInfoPageModel::showSafeError(DirectConversationErrorKind kind) {
    using Kind = DirectConversationErrorKind;
    QString text;
    switch (kind) {
    case Kind::archived: text = tr_("Desarquive a conversa antes de fixá-la."); break;
    case Kind::reconciliationBusy: text = tr_("A conversa está a mudar. Tente atualizar novamente."); break;
    case Kind::sessionExpired:
    case Kind::unauthorized: text = tr_("A sessão já não permite esta operação."); break;
    case Kind::timeout:
    case Kind::network:
    case Kind::unavailable: text = tr_("Não foi possível conectar ao servidor. Tente novamente."); break;
    case Kind::notFound:
    case Kind::removed: text = tr_("A conversa já não está disponível."); break;
    default: text = tr_("Não foi possível concluir esta ação."); break;
    }
    _host->showNotice(text);
}

void DirectConversationInfoPageModel::showReconciliationError(Operation operation) {
    const QPointer<DirectConversationInfoPageModel> self(this);
    const QString id = _args.conversationId;
    // The notice can outlive the page, so its action holds a guarded pointer. It goes through
    // run() with the same operation, which keeps the busy mark and the error handling, but retries
    // the reconciliation and not the change itself. The last argument marks it as reconciling, so
    // a failure without a kind, and not committed, stays silent.
    _host->showPersistentNotice(tr_("A alteração foi concluída, mas o estado ainda não foi atualizado."),
                                tr_("Atualizar estado"), [self, operation, id] {
                                    if (!self) return;
                                    self->run(
                                        operation,
                                        [id, operation](DirectConversationLifecycleRepository& repository) {
                                            return repository.retryMutationReconciliation(id, operation);
                                        },
                                        {}, true);
                                });
}

// ---- dialogs -------------------------------------------------------------------------------

async::Future<bool> DirectConversationInfoPageModel::confirm(QString title, QString message, QString label,
                                                             bool destructive) {
    if (_disposed) return async::Future<bool>::ready(false);
    // A new question replaces one left open; the old one answers no.
    if (_confirmation && !_confirmation->answer.isCompleted()) _confirmation->answer.complete(false);
    _confirmation.emplace(Confirmation{std::move(title), std::move(message), std::move(label), destructive, {}});
    // Taken before publish(): a listener that answers straight away resets _confirmation, and the
    // future must be in hand by then.
    async::Future<bool> answer = _confirmation->answer.future();
    publish();
    return answer;
}

void DirectConversationInfoPageModel::answerConfirmation(bool confirmed) {
    if (!_confirmation) return;
    // The completer is copied out, the dialog cleared and the page told before the answer goes
    // out. Whatever resumes on it may ask the next question, which a later reset would wipe out.
    async::Completer<bool> answer = _confirmation->answer;
    _confirmation.reset();
    publish();
    if (!answer.isCompleted()) answer.complete(confirmed);
}

// Waits for the answer, then hands the change to run(), which does its own checks for a running
// operation and API mode. The action and onSuccess are coroutine parameters, so they live in its
// frame while the dialog is open.
QCoro::Task<void> DirectConversationInfoPageModel::confirmThenRun(QPointer<DirectConversationInfoPageModel> self,
                                                                  Operation operation, async::Future<bool> confirmed,
                                                                  Action action, std::function<void()> onSuccess) {
    const bool yes = co_await confirmed;
    if (!yes || !self || self->_disposed) co_return;
    self->run(operation, std::move(action), std::move(onSuccess));
}

// ---- list state and block ------------------------------------------------------------------

void DirectConversationInfoPageModel::tapMute() {
    if (!_view.apiMode) return;
    const QString id = _args.conversationId;
    if (_view.muted) {
        run(Operation::mute, [id](DirectConversationLifecycleRepository& r) { return r.unmute(id); });
        return;
    }
    if (_running.contains(Operation::mute) || _muteSheet) return;
    _muteSheet.emplace();
    publish();
}

void DirectConversationInfoPageModel::chooseMute(const QString& value) {
    if (!_muteSheet) return;
    // The sheet closes for every value, so an unknown or empty one works as a cancel: oneWeek
    // leads to mute() with Duration::oneWeek, an empty text to nothing.
    _muteSheet.reset();
    publish();
    // The rows are named after the choices, not their wire texts.
    using Duration = DirectConversationMuteDuration;
    std::optional<Duration> duration;
    if (value == QStringLiteral("oneHour")) duration = Duration::oneHour;
    if (value == QStringLiteral("eightHours")) duration = Duration::eightHours;
    if (value == QStringLiteral("oneWeek")) duration = Duration::oneWeek;
    if (value == QStringLiteral("forever")) duration = Duration::forever_;
    if (!duration || _disposed) return;
    const QString id = _args.conversationId;
    const DirectConversationMuteDuration chosen = *duration;
    run(Operation::mute, [id, chosen](DirectConversationLifecycleRepository& r) { return r.mute(id, chosen); });
}

void DirectConversationInfoPageModel::tapPin() {
    if (pinEnabled()) changePin(!_view.pinned);
}

// Pin and unpin share Operation::pin, so the one cannot start while the other runs; archive and
// unarchive do the same with theirs.
void DirectConversationInfoPageModel::changePin(bool pin) {
    if (!_view.apiMode) return;
    const QString id = _args.conversationId;
    if (pin) {
        run(Operation::pin, [id](DirectConversationLifecycleRepository& r) { return r.pin(id); });
    } else {
        run(Operation::pin, [id](DirectConversationLifecycleRepository& r) { return r.unpin(id); });
    }
}

void DirectConversationInfoPageModel::tapArchive() { changeArchive(!_view.archived); }

void DirectConversationInfoPageModel::changeArchive(bool archive) {
    if (!_view.apiMode) return;
    const QString id = _args.conversationId;
    if (archive) {
        run(Operation::archive, [id](DirectConversationLifecycleRepository& r) { return r.archive(id); });
    } else {
        run(Operation::archive, [id](DirectConversationLifecycleRepository& r) { return r.unarchive(id); });
    }
}

void DirectConversationInfoPageModel::tapBlock() {
    if (blockRetry()) {
        retryBlockStatus();
        return;
    }
    if (!blockEnabled() || blockBusy()) return;
    confirmBlockChange(_view.blockedByMe == true);
}

void DirectConversationInfoPageModel::confirmBlockChange(bool unblock) {
    // Also reached from the panorama's menu, without tapBlock()'s checks, so it tests for a
    // running read or change itself.
    if (!_view.apiMode || blockBusy()) return;
    const QString id = _args.conversationId;
    const QString peer = _args.peerUserId;
    async::Future<bool> confirmed =
        unblock ? confirm(tr_("Desbloquear contacto?"), tr_("Este contacto poderá voltar a enviar-lhe mensagens individuais."),
                          tr_("Desbloquear"), false)
                : confirm(tr_("Bloquear contacto?"),
                          tr_("As mensagens individuais deixarão de poder ser enviadas. O histórico existente e os grupos "
                              "partilhados não serão alterados. As preferências desta conversa continuam independentes."),
                          tr_("Bloquear"), true);
    // The two lambdas have different types, so each is wrapped in Action to give the conditional
    // one type. Ids are captured by value because the action runs only after the dialog is
    // answered.
    Action action = unblock ? Action([id, peer](DirectConversationLifecycleRepository& r) { return r.unblock(id, peer); })
                            : Action([id, peer](DirectConversationLifecycleRepository& r) { return r.block(id, peer); });
    start(confirmThenRun(this, Operation::block, std::move(confirmed), std::move(action), {}));
}

void DirectConversationInfoPageModel::tapClearHistory() {
    if (!_view.apiMode) return;
    const QString id = _args.conversationId;
    async::Future<bool> confirmed =
        confirm(tr_("Limpar histórico para si?"),
                tr_("Somente o histórico desta conta será ocultado. A outra pessoa continuará com o histórico dela e "
                    "novas mensagens voltarão a aparecer normalmente. A conversa e as preferências serão preservadas."),
                tr_("Limpar histórico"), true);
    // Nothing to do on success: the page stays open, and the rebuild that ends the run takes up
    // the result.
    start(confirmThenRun(this, Operation::clearHistory, std::move(confirmed),
                         [id](DirectConversationLifecycleRepository& r) { return r.clearHistory(id); }, {}));
}

void DirectConversationInfoPageModel::tapRemove() {
    if (!_view.apiMode) return;
    const QString id = _args.conversationId;
    async::Future<bool> confirmed =
        confirm(tr_("Remover da sua lista?"),
                tr_("Somente a entrada desta conta será removida. A conversa e o histórico da outra pessoa não serão "
                    "alterados. Uma nova mensagem poderá fazê-la reaparecer."),
                tr_("Remover conversa"), true);
    // A success closes the page with the removed answer. runOperation() calls this while the
    // operation is still marked busy, then finds by its second check whether the page survived the
    // pop.
    const QPointer<DirectConversationInfoPageModel> self(this);
    start(confirmThenRun(
        this, Operation::remove, std::move(confirmed),
        [id](DirectConversationLifecycleRepository& r) { return r.removeFromList(id); },
        [self] {
            if (self) self->finishRemoved();
        }));
}

// ---- navigation ----------------------------------------------------------------------------

void DirectConversationInfoPageModel::openWallpaper() {
    if (_disposed || !_host) return;
    const std::optional<QString> user = _host->authState().userId();
    if (user && !user->isEmpty()) _host->openWallpaper(*user);
}

bool DirectConversationInfoPageModel::canSearch() const { return _canPop; }

void DirectConversationInfoPageModel::search() {
    // Asks the host again because _canPop is only as fresh as the last rebuild. The search answer
    // travels with the pop, so with nowhere to pop to the page stays.
    if (_disposed || _closing || !_host || !_host->canPop()) return;
    _closing = true;
    _host->pop(DirectConversationInfoResult::search);
}

void DirectConversationInfoPageModel::back() {
    if (_disposed || _closing || !_host) return;
    _closing = true;
    _host->pop(std::nullopt);
}

void DirectConversationInfoPageModel::openStarred() {
    if (_host && _view.summary) _host->openStarred(_view.summary->toConversation());
}

void DirectConversationInfoPageModel::openSharedContent() {
    if (_host && _view.apiMode) _host->openSharedContent(_args.conversationId, false);
}

void DirectConversationInfoPageModel::openStorage() {
    if (_host && _view.apiMode) _host->openSharedContent(_args.conversationId, true);
}

void DirectConversationInfoPageModel::report() {
    // showsReport() is false without a host, so the pointer needs no test of its own here.
    if (showsReport()) _host->openReport(_args.conversationId);
}

void DirectConversationInfoPageModel::callToneRequested() {
    if (_host && !_host->openCallTonePicker()) _host->showNotice(tr_("Em breve. Esta função ainda não está disponível."));
}

// ---- sharing -------------------------------------------------------------------------------

void DirectConversationInfoPageModel::share() {
    if (canShare()) start(runShare(this));
}

QCoro::Task<void> DirectConversationInfoPageModel::runShare(QPointer<DirectConversationInfoPageModel> self) {
    // Remembers who shared and for whom. isCurrent goes along to the host, so the share screen can
    // ask at any time whether the page, the session and the peer are still the same; without a
    // signed-in identity it is false from the start.
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_host->authState().sessionIdentity();
    const QString peer = self->_args.peerUserId;
    const auto isCurrent = [self, identity, peer] {
        return self && !self->_disposed && self->_host && identity &&
               self->_host->authState().sessionIdentity() == identity && self->_args.peerUserId == peer;
    };
    if (!isCurrent()) co_return;
    auto sharing = self->_host->openContactShare(peer, isCurrent);
    const bool sent = co_await std::move(sharing);
    if (sent && isCurrent()) self->_host->showNotice(tr_("Contato compartilhado."));
}

// ---- the contact card ----------------------------------------------------------------------

void DirectConversationInfoPageModel::edit() {
    if (showsEdit()) start(runEdit(this));
}

// Opens the editor on the contact's card, going as far as needed to get one: first the card in the
// view, then a read, then an offer to add the contact followed by a save and a fresh read. Each
// wait before the editor is followed by current(), as the page or the session may have ended
// meanwhile. Answering no ends it quietly.
QCoro::Task<void> DirectConversationInfoPageModel::runEdit(QPointer<DirectConversationInfoPageModel> self) {
    if (!self->sameSession()) co_return;
    const auto current = [&self] { return self && !self->_disposed && self->_host && self->sameSession(); };
    const QString peer = self->_args.peerUserId;
    bool failed = false;
    try {
        std::optional<contacts::ContactPersonalDetails> details = self->_view.personalDetails;
        if (!details) {
            auto reading = self->_host->readPersonalDetails(peer, false);
            details = co_await std::move(reading);
        }
        if (!current()) co_return;
        if (!details) {
            const bool add = co_await self->confirm(tr_("Adicionar aos contatos?"), self->_view.displayName,
                                                    tr_("Adicionar"), false);
            if (!add || !current()) co_return;
            auto saving = self->_host->saveConversationContact(self->_args.conversationId);
            co_await std::move(saving);
            if (!current()) co_return;
            // Read afresh, because the earlier read found no card and that answer is out of date
            // after the save.
            auto reading = self->_host->readPersonalDetails(peer, true);
            details = co_await std::move(reading);
            if (!current()) co_return;
        }
        if (!details) {
            failed = true;
        } else {
            auto editing = self->_host->openPersonalEditor(peer, self->_args.fallback.name, *details);
            co_await std::move(editing);
        }
    } catch (const std::exception& error) {
        qWarning() << "direct info: the contact card did not open:" << error.what();
        failed = true;
    }
    if (failed && current()) self->_host->showNotice(tr_("Não foi possível abrir os dados do contato."));
}

// ---- add to a group ------------------------------------------------------------------------

void DirectConversationInfoPageModel::openGroupSheet() {
    if (!groupRowEnabled() || _groupSheetOpen) return;
    _groupSheetOpen = true;
    updateGroups();
    publish();
}

void DirectConversationInfoPageModel::reloadGroups() {
    // Does not touch the rows itself; they follow when the host signals changed and rebuild()
    // calls updateGroups().
    if (_groupSheetOpen && _host) _host->reloadConversationList();
}

// Offers the groups this user may add to: those they own or administer and that the peer is not in
// yet. Of a direct chat, a group where the user has another role, an administered group that has
// the peer and an owned group without the peer, only the last is offered.
void DirectConversationInfoPageModel::updateGroups() {
    const ConversationsState list = _host->conversationList();
    _groupListPhase = list.phase;
    std::vector<DirectInfoGroupOption> options;
    const QString peer = _args.peerUserId;
    for (const Conversation& conversation : list.conversations) {
        if (!conversation.isGroup()) continue;
        if (conversation.currentUserRole != GroupConversationRole::owner &&
            conversation.currentUserRole != GroupConversationRole::admin) {
            continue;
        }
        const bool member = std::any_of(conversation.members.begin(), conversation.members.end(),
                                        [&peer](const Contact& c) { return c.id == peer; });
        if (!member) options.push_back({conversation.id, conversation.title});
    }
    _groups->setItems(std::move(options));
}

void DirectConversationInfoPageModel::chooseGroup(const QString& groupId) {
    if (!_groupSheetOpen) return;
    // The title is looked up while the options are at hand, for the success notice; an id not
    // among them leaves it empty.
    QString title;
    for (const DirectInfoGroupOption& option : _groups->items()) {
        if (option.id == groupId) title = option.title;
    }
    _groupSheetOpen = false;
    publish();
    if (groupId.isEmpty() || _disposed || !sameSession()) return;
    start(runAddToGroup(this, groupId, title));
}

void DirectConversationInfoPageModel::createGroup() {
    if (!_groupSheetOpen) return;
    _groupSheetOpen = false;
    publish();
    if (_disposed || !sameSession()) return;
    _host->openGroupCreation(Contact{_args.peerUserId, _view.displayName, std::nullopt, std::nullopt, std::nullopt});
}

QCoro::Task<void> DirectConversationInfoPageModel::runAddToGroup(QPointer<DirectConversationInfoPageModel> self,
                                                                 QString groupId, QString groupTitle) {
    // Copied before the wait, because a rebuild may change the shown name or the page may be gone
    // when the notice is built.
    const QString name = self->_view.displayName;
    std::optional<QString> failure;
    try {
        auto adding = self->_host->addGroupMember(groupId, self->_args.peerUserId);
        co_await std::move(adding);
    } catch (const GroupConversationException& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = QStringLiteral("Não foi possível concluir esta operação. Tente novamente.");
    }
    // The member may have been added all the same; only the notice is dropped when the page or
    // session has ended.
    if (!self || self->_disposed || !self->_host || !self->sameSession()) co_return;
    if (failure) {
        self->_host->showNotice(*failure);
    } else {
        // Built here in both languages, like the sheet's heading.
        self->_host->showNotice(self->english() ? name + QStringLiteral(" is a member of ") + groupTitle + QLatin1Char('.')
                                                : name + QStringLiteral(" faz parte de ") + groupTitle + QLatin1Char('.'));
    }
}

// ---- route ---------------------------------------------------------------------------------

navigation::Route directConversationInfoRoute(const DirectConversationInfoRouteArgs& args,
                                              DirectConversationInfoPageModel* model) {
    // The variant carries a plain pointer and does not own the model, so the model has to live as
    // long as the page uses it.
    return navigation::Route(directConversationInfoRouteName(args.conversationId),
                             QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/DirectConversationInfoPage.qml")),
                             {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)},
                              {QStringLiteral("conversationId"), args.conversationId}});
}

}  // namespace trivalo::conversations
