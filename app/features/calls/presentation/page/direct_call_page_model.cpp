/*
 * Derives the call page's picture from its sources and runs the page's actions on the call. Every
 * watched change ends in refresh(), which derives the picture twice around the identity and
 * shared-screen lookups, stores it, and then feeds the controls, the stall timer, the texts and an
 * open confirmation. User actions go the other way, to the controller, the media controls or the
 * shared-screen runtime, and their failures are logged instead of thrown. The message reply is a
 * coroutine that checks the call again after its waits, since the page or the call may be gone by
 * then.
 */
#include "features/calls/presentation/page/direct_call_page_model.h"

#include "base/exception.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"
#include "features/calls/presentation/screen_share/call_screen_panel_model.h"

#include <QDebug>
#include <QUuid>

#include <exception>

namespace trivalo::calls {

namespace {

bool english() { return localization::UiLanguage::instance().english(); }

// The Portuguese text comes first. Both are decoded as UTF-8, which accented letters such as those
// in "não" need.
QString pick(bool en, const char* portuguese, const char* englishText) {
    return en ? QString::fromUtf8(englishText) : QString::fromUtf8(portuguese);
}

// Rethrowing is the only way to learn the type behind an exception_ptr. A null pointer, or a
// thrown value that none of the typed handlers match, gives the fixed text at the end.
QString failureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Exception& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

// Builds the whole dialog from the action alone, so refresh() can rebuild it in another language
// from the stored action. The default branch serves confirmEnd.
DirectCallBackConfirmation confirmationFor(DirectCallBackAction action, bool en) {
    DirectCallBackConfirmation c;
    c.action = action;
    c.open = true;
    switch (action) {
    case DirectCallBackAction::confirmCancel:
        c.confirmLabel = pick(en, "Cancelar", "Cancel");
        break;
    case DirectCallBackAction::confirmDecline:
        c.confirmLabel = pick(en, "Recusar", "Decline");
        break;
    default:
        c.confirmLabel = pick(en, "Encerrar", "End");
        break;
    }
    // The label doubles as the start of the title: "Decline" becomes "Decline call?", and
    // "Recusar" becomes "Recusar chamada?".
    c.title = c.confirmLabel + (en ? QStringLiteral(" call?") : QStringLiteral(" chamada?"));
    c.text = pick(en, "A chamada ativa não será ocultada sem atualizar o seu estado.",
                  "The active call will stay visible until its status updates.");
    c.stayLabel = pick(en, "Permanecer", "Stay");
    return c;
}

}  // namespace

// Leaves mediaChangeStalled untouched, because the picture does not know it; refresh() fills it in
// afterwards. Without a shown call or an error, callId and lastError keep their defaults.
DirectCallControlsInputs directCallControlsInputs(const DirectCallPicture& p, theme::TargetPlatform platform) {
    DirectCallControlsInputs in;
    in.platform = platform;
    if (p.shownCall) in.callId = p.shownCall->callId;
    in.hasCurrentCall = p.currentCall.has_value();
    in.accepted = p.accepted;
    in.showingEnd = p.showsEnd;
    in.ringingOut = p.outgoingRinging;
    in.ringingIn = p.incomingRinging;
    in.active = p.active;
    in.busy = p.busy;
    in.videoActive = p.videoActive;
    in.showsVideo = p.showsVideo;
    in.userId = p.userId.value_or(QString());
    in.media = p.media;
    in.hasMediaControls = p.hasMediaControls;
    applyMediaControlState(in, p.mediaControls);
    in.microphoneAvailable = p.microphoneAvailable;
    in.microphoneMuted = p.microphoneMuted();
    in.microphoneSwitching = p.microphoneChanging();
    in.speakerphoneAvailable = p.speakerAvailable;
    in.speakerphoneOn = p.speakerphone.enabled;
    in.speakerphoneSwitching = p.speakerphone.changing;
    in.cameraSwitchAvailable = p.cameraSwitchAvailable;
    in.cameraFacing = p.cameraFacing;
    in.cameraSwitching = p.camera.switching;
    in.windowsActive = p.windowsActive;
    in.screenToolbarAction = p.screenToolbarAction;
    // A start intent counts only while there is no current call; once one exists, the intent is
    // hidden from the controls even if the picture still carries it.
    in.hasStartIntent = !p.currentCall && p.startIntent.has_value();
    if (p.lastError) in.lastError = p.lastError->kind();
    return in;
}

DirectCallPageTexts DirectCallPageTexts::forLanguage(bool en) {
    DirectCallPageTexts t;
    t.replyWithMessage = pick(en, "Responder com mensagem", "Reply with message");
    t.replySheetHeader = pick(en, "Recusar e responder", "Decline and reply");
    // chooseReply() sends the text it is given unchanged, and that text is also part of the key
    // for the client message id. The same reply in the other language therefore counts as a
    // different message.
    t.replies = {pick(en, "Já te retorno", "I'll call you back"),
                 pick(en, "Não posso atender agora", "I can't answer right now"),
                 pick(en, "Estou ocupado(a)", "I'm busy")};
    t.retryStart = pick(en, "Tentar novamente", "Try again");
    t.abandonStart = pick(en, "Abandonar", "Leave");
    return t;
}

DirectCallPageModel::DirectCallPageModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      _sources(std::move(dependencies.sources)),
      _controls(std::make_unique<DirectCallControlsModel>()),
      _mediaChangeStall(dependencies.clock ? *dependencies.clock : callScreenClock(), [this] { refresh(); }),
      _messenger(std::move(dependencies.messenger)),
      _newClientId(std::move(dependencies.newClientId)) {
    if (!_newClientId) _newClientId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    _controls->setMessenger(_messenger);
    connect(_sources.get(), &DirectCallPageSources::changed, this, &DirectCallPageModel::refresh);
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &DirectCallPageModel::refresh);
    // Gives the getters a real picture as soon as the constructor returns, without waiting for the
    // first change signal.
    refresh();
}

DirectCallPageModel::~DirectCallPageModel() = default;

void DirectCallPageModel::setMinimizeAction(std::function<void()> minimize) {
    const bool before = minimizeAvailable();
    _minimize = std::move(minimize);
    // Only a switch between set and empty is announced; replacing one function with another is
    // silent. pictureChanged is needed too, because layoutCanMinimize depends on this action but
    // notifies through that signal.
    if (before != minimizeAvailable()) {
        emit minimizeAvailableChanged();
        emit pictureChanged();
    }
}

void DirectCallPageModel::setRestoreAction(std::function<void()> restore) {
    const bool before = restoreAvailable();
    _restore = std::move(restore);
    if (before != restoreAvailable()) emit restoreAvailableChanged();
}

// Computed from three values on each call, so code that changes one of them must read it before
// and after and emit replyEnabledChanged itself, as refresh() and setReplying() do.
bool DirectCallPageModel::replyEnabled() const {
    return _picture.secondaryAction == DirectCallSecondaryAction::replyWithMessage && !_picture.busy && !_replying;
}

DirectCallPictureIdentity DirectCallPageModel::resolveIdentity(const DirectCallPictureInputs& inputs,
                                                               const std::optional<QString>& peerUserId,
                                                               const std::optional<QString>& lookupCallId) {
    DirectCallPictureIdentity fallback{.userId = peerUserId.value_or(QString()),
                                       .displayName = QStringLiteral("Contacto"),
                                       .hasName = false,
                                       .avatarUrl = std::nullopt};
    // The cache belongs to one session and one peer. It is dropped before the early return below,
    // so a moment without a peer or session also forgets the old name.
    if (_identitySession != inputs.session || _identityPeerUserId != peerUserId) {
        _identitySession = inputs.session;
        _identityPeerUserId = peerUserId;
        _cachedIdentity.reset();
    }
    if (!peerUserId || peerUserId->isEmpty() || !inputs.session) return fallback;
    const DirectCallIdentityLookup lookup = _sources->lookupIdentity(*inputs.session, *peerUserId, lookupCallId);
    // The call lookup neither reads nor fills the cache. Until it settles, or if it finds another
    // user, the page shows the fallback contact.
    if (lookup.viaCallLookup) {
        if (lookup.settled && lookup.found && lookup.found->userId == *peerUserId) return *lookup.found;
        return fallback;
    }
    // An identity for a different user id is ignored, so a late result for a previous peer cannot
    // name the current one.
    if (lookup.found && lookup.found->userId == *peerUserId) {
        _cachedIdentity = lookup.found;
        return *lookup.found;
    }
    // The ordinary sources have nothing right now, so the last identity found for this same
    // session and peer stays on the page instead of flickering back to the fallback.
    if (_cachedIdentity) return *_cachedIdentity;
    return fallback;
}

DirectCallScreenShareInputs directCallScreenShareInputs(const QString& callId, const CallScreenPanelFacts& facts,
                                                        quorvel::RTCVideoRenderer* renderer) {
    DirectCallScreenShareInputs in;
    in.callId = callId;
    // Being expanded counts only with a visible frame: expanded true with frameVisible false gives
    // false here. The renderer is likewise passed on only when hasFrame holds, so the two always
    // agree.
    in.expanded = facts.expanded && facts.frameVisible;
    in.needsVisibleControls = facts.canRespond || facts.firstFrameOverdue || facts.needsNewInvitation;
    in.canRespond = facts.canRespond;
    in.hasFrame = facts.frameVisible && renderer != nullptr;
    in.toolbarAction = CallScreenPanelModel::hasToolbarAction(facts);
    in.renderer = in.hasFrame ? renderer : nullptr;
    return in;
}

// The order matters: identity and screen share must be known before the second derivation, and the
// stall timer must see the new picture before the controls are fed. It also runs when the stall
// timer fires, which is how the stalled flag reaches the controls.
void DirectCallPageModel::refresh() {
    DirectCallPictureInputs inputs = _sources->inputs();
    inputs.english = english();
    // A first pass finds the peer and the lookup; the identity then completes the picture.
    DirectCallPicture first = deriveDirectCallPicture(inputs);
    inputs.identity = resolveIdentity(inputs, first.peerUserId, first.lookupCallId);
    // This may emit screenRuntimeChanged before _picture is replaced, so a listener reading the
    // picture from that signal still gets the previous one.
    followScreenRuntime(first.callId());
    if (_screenRuntime) {
        const CallScreenPanelFacts facts = _screenRuntime->facts();
        if (facts.presented() && facts.consentActive)
            inputs.screenShare = directCallScreenShareInputs(first.callId(), facts, _screenRuntime->renderer());
    }
    DirectCallPicture picture = deriveDirectCallPicture(inputs);

    // Must be read before _picture is replaced, since replyEnabled() looks at the stored picture;
    // the comparison at the end relies on the old value.
    const bool replyBefore = replyEnabled();
    _picture = std::move(picture);
    DirectCallControlActions actions = _sources->controlActions();
    // Replaces whatever the sources supplied for this action, so the controls stop sharing through
    // the runtime this model follows. The QPointer makes the action do nothing if the controls'
    // copy outlives the model.
    actions.stopScreenSharing = [self = QPointer<DirectCallPageModel>(this)] {
        if (self) self->stopScreenSharing();
    };
    _controls->setActions(std::move(actions));
    const bool foreground = _sources->foreground();
    // Runs only on the step from background to foreground. _foreground starts as true, so the
    // first refresh never triggers it.
    if (foreground && !_foreground && _screenRuntime && _screenRuntime->facts().presented())
        runScreenStep(_screenRuntime, "check", [](CallScreenPanelRuntime& runtime) { return runtime.synchronize(); });
    _foreground = foreground;
    // Called on every refresh, even with no change being applied, because that is what clears an
    // old count. stalled() is read just after it, so the controls get the answer for this picture
    // and not the last one.
    _mediaChangeStall.observe(directCallApplyingMediaChange(_picture), _sources->foreground());
    DirectCallControlsInputs controlsInputs = directCallControlsInputs(_picture, inputs.platform);
    controlsInputs.mediaChangeStalled = _mediaChangeStall.stalled();
    _controls->setInputs(std::move(controlsInputs), _picture.peerName);
    emit pictureChanged();
    const DirectCallPageTexts texts = DirectCallPageTexts::forLanguage(inputs.english);
    if (!(texts == _texts)) {
        _texts = texts;
        emit textsChanged();
    }
    if (_confirmation.open) {
        // The dialog follows the language; it stays open until answered.
        DirectCallBackConfirmation again = confirmationFor(_confirmation.action, inputs.english);
        if (!(again == _confirmation)) {
            _confirmation = again;
            emit backConfirmationChanged();
        }
    }
    if (replyBefore != replyEnabled()) emit replyEnabledChanged();
}

// A refusal can arrive in two ways, as an exception thrown by the call itself or as a failed
// future, and both end in the log. Without a live controller nothing happens. The handler keeps
// the name as a bare pointer, so pass a string literal.
void DirectCallPageModel::runOperation(const char* name,
                                       const std::function<async::Future<void>(DirectCallController&)>& operation) {
    const QPointer<DirectCallController> controller = _sources->controller();
    if (!controller || controller->isDisposed()) return;
    try {
        operation(*controller).then([] {}, [name](std::exception_ptr error) {
            qDebug().noquote() << "calls: the call page's" << name << "was refused:" << failureText(error);
        });
    } catch (...) {
        qDebug().noquote() << "calls: the call page's" << name << "was refused:"
                           << failureText(std::current_exception());
    }
}

void DirectCallPageModel::cancelCall() {
    runOperation("cancel", [](DirectCallController& c) { return c.cancel(); });
}
void DirectCallPageModel::declineCall() {
    runOperation("decline", [](DirectCallController& c) { return c.decline(); });
}
void DirectCallPageModel::acceptCall() {
    runOperation("accept", [](DirectCallController& c) { return c.accept(); });
}
void DirectCallPageModel::endCall() {
    stopScreenSharing();
    runOperation("end", [](DirectCallController& c) { return c.end(); });
}

void DirectCallPageModel::showSharedScreen() {
    if (_screenRuntime && _screenRuntime->facts().presented()) _screenRuntime->showScreen();
}

void DirectCallPageModel::followScreenRuntime(const QString& callId) {
    CallScreenPanelRuntime* runtime = _sources->screenRuntime(callId);
    // Stopping here when the runtime is unchanged keeps repeated refreshes from adding a second
    // connection, which would run refresh() twice per change.
    if (runtime == _screenRuntime) return;
    disconnect(_screenChanges);
    _screenRuntime = runtime;
    if (runtime)
        _screenChanges = connect(runtime, &CallScreenPanelRuntime::changed, this, &DirectCallPageModel::refresh);
    emit screenRuntimeChanged();
}

void DirectCallPageModel::stopScreenSharing() {
    if (!_screenRuntime || !_screenRuntime->facts().presented()) return;
    runScreenStep(_screenRuntime, "stop", [](CallScreenPanelRuntime& runtime) { return runtime.stop(); });
}

// Static, with its arguments taken by value, so the coroutine frame owns what it needs and the
// model may be destroyed during the wait. Callers discard the task, so failures are caught and
// logged here.
QCoro::Task<void> DirectCallPageModel::runScreenStep(QPointer<CallScreenPanelRuntime> runtime, const char* name,
                                                     std::function<QCoro::Task<void>(CallScreenPanelRuntime&)> step) {
    if (!runtime) co_return;
    try {
        co_await step(*runtime);
    } catch (...) {
        qDebug().noquote() << "calls: the shared screen's" << name << "failed:" << failureText(std::current_exception());
    }
}

void DirectCallPageModel::retryStartCall() {
    runOperation("retry", [](DirectCallController& c) { return c.retryStartCall(); });
}
void DirectCallPageModel::abandonStartCall() {
    runOperation("abandon", [](DirectCallController& c) {
        // This step has no future to wait for, so a ready one is returned to fit runOperation().
        // An exception thrown by it is still logged there.
        c.abandonStartCall();
        return async::Future<void>::ready();
    });
}

void DirectCallPageModel::minimize() {
    // layoutCanMinimize() includes the check that _minimize is set; calling an empty std::function
    // would throw.
    if (layoutCanMinimize()) _minimize();
}

void DirectCallPageModel::restore() {
    if (_restore) _restore();
}

void DirectCallPageModel::toggleMicrophone() {
    // Goes through the controls model by action id, so the string must match the id used there.
    if (_picture.microphoneToggleEnabled) _controls->trigger(QStringLiteral("toggle-local-microphone"));
}

void DirectCallPageModel::floatingCameraAction() {
    if (!_picture.floatingCameraEnabled) return;
    switch (_picture.floatingCamera) {
    // Unlike the other cases, this asks the media controls directly. As in runOperation(), both a
    // thrown exception and a failed future are logged.
    case DirectCallFloatingCamera::switchToVideo: {
        const QPointer<CallMediaControls> media = _sources->mediaControls();
        if (!media) return;
        try {
            media->request(DirectCallMediaMode::video).then([] {}, [](std::exception_ptr error) {
                qDebug().noquote() << "calls: the switch to video failed:" << failureText(error);
            });
        } catch (...) {
            qDebug().noquote() << "calls: the switch to video failed:" << failureText(std::current_exception());
        }
        return;
    }
    case DirectCallFloatingCamera::switchCamera:
        _controls->trigger(QStringLiteral("switch-local-camera"));
        return;
    case DirectCallFloatingCamera::openVideoControls:
        // The floating form has no video controls of its own to open here, so the full page is
        // brought back. Without a restore action this does nothing.
        restore();
        return;
    case DirectCallFloatingCamera::none:
        return;
    }
}

void DirectCallPageModel::requestBack() {
    const DirectCallBackAction action = directCallBackAction(_picture, minimizeAvailable());
    switch (action) {
    case DirectCallBackAction::ignore:
    case DirectCallBackAction::nothing:
        return;
    case DirectCallBackAction::minimize:
        // Called without a check, so it relies on directCallBackAction() answering minimize only
        // when told that the action is available.
        _minimize();
        return;
    case DirectCallBackAction::confirmCancel:
    case DirectCallBackAction::confirmDecline:
    case DirectCallBackAction::confirmEnd:
        _confirmation = confirmationFor(action, english());
        emit backConfirmationChanged();
        return;
    }
}

void DirectCallPageModel::confirmBack(bool confirmed) {
    if (!_confirmation.open) return;
    // Copied first, because the next line resets the action along with the rest. Closing the
    // dialog before acting also means that a second answer finds it closed and is dropped.
    const DirectCallBackAction action = _confirmation.action;
    _confirmation = {};
    emit backConfirmationChanged();
    if (!confirmed) return;
    if (action == DirectCallBackAction::confirmCancel)
        cancelCall();
    else if (action == DirectCallBackAction::confirmDecline)
        declineCall();
    else if (action == DirectCallBackAction::confirmEnd)
        endCall();
}

void DirectCallPageModel::setReplying(bool replying) {
    if (_replying == replying) return;
    const bool before = replyEnabled();
    _replying = replying;
    emit replyingChanged();
    if (before != replyEnabled()) emit replyEnabledChanged();
}

void DirectCallPageModel::showSnackBar(const QString& text) {
    if (_messenger) {
        _messenger->showSnackBar(text);
    } else {
        qDebug().noquote() << "calls: the call page could not show:" << text;
    }
}

// Reads the sources afresh instead of _picture, which dates from the last refresh. Session, call
// id and ringing status must all match, so a new call from the same person does not pass for the
// old one.
bool DirectCallPageModel::stillRinging(const ReplyStart& start) const {
    const DirectCallPictureInputs now = _sources->inputs();
    if (now.session != start.session || !now.state || !now.state->call) return false;
    const DirectCallSession& call = *now.state->call;
    return call.callId == start.callId && call.status == DirectCallStatus::ringing;
}

void DirectCallPageModel::replyWithMessage() {
    if (_replying || _replySheetOpen || !replyEnabled() || !_picture.session || !_picture.shownCall) return;
    // Session, call and caller are fixed when the sheet opens. The later steps work from this
    // copy, so a call that arrives meanwhile cannot receive the reply.
    ReplyStart start{.session = *_picture.session,
                     .callId = _picture.shownCall->callId,
                     .callerUserId = _picture.shownCall->callerUserId};
    if (!stillRinging(start)) return;
    _sheetFor = start;
    _replySheetOpen = true;
    emit replySheetOpenChanged();
}

void DirectCallPageModel::dismissReplySheet() {
    if (!_replySheetOpen) return;
    _replySheetOpen = false;
    _sheetFor.reset();
    emit replySheetOpenChanged();
}

void DirectCallPageModel::chooseReply(const QString& text) {
    if (!_replySheetOpen || !_sheetFor) return;
    // A copy, not a reference, since _sheetFor is emptied below. The state is cleared before the
    // signal, so a listener that calls dismissReplySheet() finds nothing left to close.
    const ReplyStart start = *_sheetFor;
    _replySheetOpen = false;
    _sheetFor.reset();
    emit replySheetOpenChanged();
    runReply(QPointer<DirectCallPageModel>(this), start, text);
}

QCoro::Task<void> DirectCallPageModel::runReply(QPointer<DirectCallPageModel> self, ReplyStart start, QString text) {
    // The one guard after every wait: the page lives, the session and the call are the same, and
    // the call still rings.
    const auto current = [&self, &start] { return self && self->stillRinging(start); };
    if (!current() || self->_replying) co_return;
    self->setReplying(true);
    // Holding the shared pointer keeps the sender alive across both waits, even if the sources
    // hand out another one meanwhile.
    const std::shared_ptr<DirectCallReplySender> sender = self->_sources->replySender();
    bool failed = false;
    try {
        // Thrown inside the try so that a missing sender takes the same path as a failed send:
        // log, snack bar, and replying cleared.
        if (!sender) throw Exception(QStringLiteral("No conversation can take the reply."));
        const QString conversationId = co_await sender->createDirect(start.callerUserId);
        if (current()) {
            const QPair<QString, QString> key{start.callId, text};
            QString clientId = self->_replyClientIds.value(key);
            if (clientId.isEmpty()) {
                clientId = self->_newClientId();
                self->_replyClientIds.insert(key, clientId);
            }
            co_await sender->sendText(clientId, text, conversationId);
            if (current()) {
                // The decline comes only after the message was sent, so a failed send leaves the
                // call ringing. The controller is fetched here and not before the waits, as it may
                // have changed during them.
                const QPointer<DirectCallController> controller = self->_sources->controller();
                if (controller && !controller->isDisposed()) co_await controller->decline();
            }
        }
    } catch (...) {
        failed = true;
        qDebug().noquote() << "calls: the reply to a call failed:" << failureText(std::current_exception());
    }
    // The page may have closed during a wait, so self is checked before any further use. If the
    // call merely stopped ringing, no snack bar appears, but replying is still cleared so the
    // button can work again.
    if (!self) co_return;
    if (failed)
        self->showSnackBar(pick(english(), "Não foi possível concluir a resposta. Confira a conversa.",
                                "Could not complete the reply. Check the chat."));
    self->setReplying(false);
}

}  // namespace trivalo::calls
