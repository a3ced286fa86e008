/*
 * Brings the camera, the video sender and the remote video into the negotiated audio or video
 * mode, one operation at a time, and keeps evidence of the result for as long as it holds. An
 * eligibility change or a freed admission lease schedules a drive, which runs runSteps and then
 * endRun; an exception on the way goes through abort and compensation first. Listeners run in the
 * middle of these steps, so currency is asked again after nearly every notification or suspension.
 * create comes before start, and beginTerminal ends everything once the running operation has
 * finished.
 */
#include "features/calls/data/call_media_physical_application_coordinator.h"

#include "core/async/scheduler.h"
#include "features/calls/data/call_local_video_capture.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_engine_remote_source_resolver.h"
#include "features/calls/data/call_peer_video_coordinator.h"
#include "features/calls/data/negotiation/call_media_callee_initial_video_graph.h"

#include <utility>

namespace trivalo::calls {

using Disposition = CallMediaPhysicalApplicationDisposition;
using Baseline = CallMediaPhysicalBaseline;
using Phase = CallMediaPhysicalApplicationPhase;
using Result = CallMediaPhysicalApplicationResult;

// Without an identity both of its fields read "none", so an idle snapshot still prints in the same
// six-part form.
QString toString(const CallMediaPhysicalApplicationSnapshot& snapshot) {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const auto& identity = snapshot.identity;
    return QStringLiteral("%1 mediaRevision=%2 target=%3 logicallyCurrent=%4 privacySafe=%5 structural=%6")
        .arg(toName(snapshot.phase),
             identity ? QString::number(identity->mediaRevision) : QStringLiteral("none"),
             identity ? toWire(identity->targetMode) : QStringLiteral("none"), flag(snapshot.logicallyCurrent),
             flag(snapshot.privacySafe), flag(snapshot.structural));
}

namespace {

// A resolved phase claims that evidence exists. The callers therefore pair this with a look at the
// current evidence, because that evidence can lapse while the stored phase stays as it was.
bool isResolved(Phase phase) { return phase == Phase::resolvedVideo || phase == Phase::resolvedAudio; }

// Whether `error` stops the run as stale rather than as a failure.
bool isStaleStop(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApplicationStopped& stopped) {
        // The answer becomes the stale argument of abort. ApplicationStopped(false) counts as
        // stale, ApplicationStopped(true) as a failure, and an exception of another type falls
        // through to false, thus also a failure.
        return !stopped.failure();
    } catch (...) {
    }
    return false;
}

// The probe's answer, or false as soon as the operation is aborted; a probe that fails has found
// nothing to rule the camera out.
async::Future<bool> probeUnlessAborted(const std::function<async::Future<bool>()>& probe,
                                        const async::Future<void>& aborted) {
    // The abort and the probe both hold this completer and the first one to answer wins. Each
    // checks isCompleted, since the other may have answered already; a probe that finishes after
    // an abort is simply ignored.
    async::Completer<bool> answer;
    aborted.then([answer]() mutable {
        if (!answer.isCompleted()) answer.complete(false);
    });
    try {
        probe().then(
            [answer](const bool& noCamera) mutable {
                if (!answer.isCompleted()) answer.complete(noCamera);
            },
            [answer](std::exception_ptr) mutable {
                if (!answer.isCompleted()) answer.complete(false);
            });
    } catch (...) {
        // Covers a probe that throws before it returns a future, so a synchronous failure gives
        // the same false as an asynchronous one.
        if (!answer.isCompleted()) answer.complete(false);
    }
    return answer.future();
}

// The distinction matters to step 3 of runSteps: admissionBusy lets the same eligibility be tried
// again, while the other refusals are final for it.
Disposition admissionRefusal(CallMediaPhysicalMutationAdmissionDisposition disposition) {
    using Admission = CallMediaPhysicalMutationAdmissionDisposition;
    switch (disposition) {
    case Admission::busy:
    case Admission::duplicateActive: return Disposition::admissionBusy;
    case Admission::conflict: return Disposition::conflict;
    case Admission::disposed: return Disposition::disposed;
    default: return Disposition::notEligible;
    }
}

}  // namespace

std::shared_ptr<CallMediaPhysicalApplicationCoordinator> CallMediaPhysicalApplicationCoordinator::create(
    Dependencies dependencies) {
    // Construction takes two stages because the device steps need a weak pointer to their host,
    // and that exists only once a shared pointer owns the coordinator. The steps hold it weakly,
    // so the two do not keep each other alive.
    auto self = std::make_shared<CallMediaPhysicalApplicationCoordinator>(Token{}, std::move(dependencies));
    const auto& d = self->_d;
    CallMediaPhysicalApplicationDeviceSteps::Dependencies steps;
    steps.callId = d.callId;
    steps.callRevision = d.callRevision;
    steps.localVideo = callMediaPhysicalLocalVideoOf(d.localVideoResources);
    steps.remoteVideo = callMediaPhysicalRemoteVideoOf(d.remoteVideoResources);
    steps.pauseRemoteVideoAutoAttachment = callMediaPhysicalAutoAttachmentPauseOf(d.peerVideoCoordinator);
    steps.remoteSourceResolver = d.remoteSourceResolver;
    steps.readPeerGeneration = d.readPeerGeneration;
    steps.readHandleToken = d.readHandleToken;
    steps.clock = d.clock;
    self->_steps = CallMediaPhysicalApplicationDeviceSteps::create(
        std::move(steps), std::weak_ptr<CallMediaPhysicalApplicationDeviceSteps::Host>(self));
    return self;
}

// The readers capture a raw this, which holds because the slot is a member and ends with the
// coordinator. They read the state at the moment of the question, not a copy taken here. The slot
// is built from _d, so _d has to be initialized first, and members initialize in the order of
// their declaration.
CallMediaPhysicalApplicationCoordinator::CallMediaPhysicalApplicationCoordinator(Token, Dependencies dependencies)
    : _d(std::move(dependencies)),
      _evidence(
          CallMediaPhysicalEvidenceSlot::Readers{
              _d.callId,
              _d.callRevision,
              [this] { return _terminal; },
              [this] { return sessionEnded(); },
              [this] { return currentEligibility(); },
              [this] { return _d.readPeerGeneration(); },
              [this] { return _d.readHandleToken(); },
              [this] { return _d.readLocalVideoSender(); },
              [this] { return _current != nullptr; },
              [this] {
                  const auto source = _d.admissionSource.lock();
                  return source ? source->physicalMutationAdmissionSnapshot()
                                : CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(true);
              },
          },
          _d.localVideoResources, _d.remoteVideoResources) {
    if (!_d.hasNoLocalCamera) {
        _d.hasNoLocalCamera = [] { return async::toFuture(QuorvelCallLocalVideoCaptureAdapter::hasNoLocalCamera()); };
    }
}

CallMediaPhysicalApplicationCoordinator::~CallMediaPhysicalApplicationCoordinator() {
    // Dropped without a terminal stop: nothing it subscribed to may keep calling it.
    for (auto* remove : {&_removeEligibilityListener, &_removeRemoteListener, &_removeAdmissionListener}) {
        // The member is emptied before the call, so a remover that leads back here finds nothing
        // to run twice. Exceptions are swallowed because one that leaves a destructor ends the
        // process.
        if (auto removal = std::exchange(*remove, {})) {
            try {
                removal();
            } catch (...) {
            }
        }
    }
    if (_localListenerKey && _d.localVideoResources) _d.localVideoResources->removeListener(*_localListenerKey);
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void CallMediaPhysicalApplicationCoordinator::start() {
    // A second start, or one after beginTerminal, does nothing. The callbacks below hold the
    // coordinator weakly, so a subscription neither keeps it alive nor calls into it after its
    // end.
    if (_started || _terminal) return;
    _started = true;
    const std::weak_ptr<CallMediaPhysicalApplicationCoordinator> weak = weak_from_this();
    if (const auto source = _d.eligibilitySource.lock()) {
        _removeEligibilityListener =
            source->listenPhysicalApplyEligibility([weak](const CallMediaNegotiationPhysicalApplyEligibilityPtr& e) {
                if (const auto self = weak.lock()) self->onEligibilityChanged(e);
            });
    }
    // Subscribing may call back at once and lead to beginTerminal, which then ran while the
    // remover was not stored yet. It is dropped here instead, and the remaining subscriptions are
    // not made.
    if (_terminal) {
        if (auto removal = std::exchange(_removeEligibilityListener, {})) {
            try {
                removal();
            } catch (...) {
            }
        }
        return;
    }
    if (_d.listenAdmissionChanges) {
        _removeAdmissionListener = _d.listenAdmissionChanges([weak] {
            if (const auto self = weak.lock()) self->onAdmissionChanged();
        });
    }
    if (_d.remoteVideoResources) {
        _removeRemoteListener = _d.remoteVideoResources->listen([weak](const CallRemoteVideoResourceSnapshot&) {
            if (const auto self = weak.lock()) self->onPhysicalChanged();
        });
    }
    if (_d.localVideoResources) {
        _localListenerKey = _d.localVideoResources->addListener(std::function<void()>([weak] {
            if (const auto self = weak.lock()) self->onPhysicalChanged();
        }));
    }
    // Picks up an eligibility that was there before the subscription, for which no change will be
    // announced.
    scheduleDrive();
}

// Callers during a run share the running operation's result, even if the eligibility has changed
// since. The operation becomes _current before run is called, because the coroutine starts at once
// and its listeners may call drive again. The future is taken first, as the operation is moved
// away and may already be finished when run returns.
async::Future<Result> CallMediaPhysicalApplicationCoordinator::drive() {
    if (_terminal) return async::Future<Result>::ready(Result(Disposition::disposed));
    if (_current) return _current->result.future();
    auto operation = std::make_shared<CallMediaPhysicalApplicationOperation>(++_operationCounter);
    _current = operation;
    auto result = operation->result.future();
    run(shared_from_this(), std::move(operation));
    return result;
}

// Repeated calls return the same future. _terminal is set before the evidence is retired and the
// run aborted, so whatever those trigger already sees the end. The local and remote resource
// listeners stay until completeDisposal, because resources can still change during the cleanup.
async::Future<void> CallMediaPhysicalApplicationCoordinator::beginTerminal() {
    if (_terminalCompleter) return _terminalCompleter->future();
    _terminalCompleter.emplace();
    const auto terminal = _terminalCompleter->future();
    _terminal = true;
    _evidence.retire();
    for (auto* remove : {&_removeEligibilityListener, &_removeAdmissionListener}) {
        if (auto removal = std::exchange(*remove, {})) {
            try {
                removal();
            } catch (...) {
            }
        }
    }
    if (_current) abort(_current, true);
    // Only after the abort: the remote release it started must not wait for an ended handle's
    // video to go away, since the peer session disposes that video only after this ends.
    _steps->beginTerminal();
    notify();
    // With an operation running, its endRun completes the disposal after the compensation, so the
    // returned future also waits for the devices to be cleaned up.
    if (!_current) completeDisposal();
    return terminal;
}

// Reached from beginTerminal or from endRun, whichever finds no operation left; the flag makes a
// second call harmless. Completing the future comes last, so whoever waits for it finds the
// listeners gone.
void CallMediaPhysicalApplicationCoordinator::completeDisposal() {
    if (_disposed) return;
    _disposed = true;
    if (auto removal = std::exchange(_removeRemoteListener, {})) {
        try {
            removal();
        } catch (...) {
        }
    }
    if (const auto key = std::exchange(_localListenerKey, std::nullopt); key && _d.localVideoResources) {
        _d.localVideoResources->removeListener(*key);
    }
    _listeners.clear();
    _publisher.reset();
    if (_terminalCompleter && !_terminalCompleter->isCompleted()) _terminalCompleter->complete();
}

// ---- Evidence and its listeners -----------------------------------------------------------------

std::function<void()> CallMediaPhysicalApplicationCoordinator::listenPhysicalApplicationEvidence(
    CallMediaPhysicalApplicationEvidenceListener listener) {
    if (_terminal || !listener) return [] {};
    // Ids are counted up and not reused here, so calling a remover twice cannot take out a
    // listener added later.
    const auto id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    const std::weak_ptr<CallMediaPhysicalApplicationCoordinator> weak = weak_from_this();
    return [weak, id] {
        if (const auto self = weak.lock()) self->_listeners.erase(id);
    };
}

CallMediaPhysicalApplicationEvidencePtr CallMediaPhysicalApplicationCoordinator::currentPhysicalApplicationEvidence() {
    return _evidence.currentEvidence();
}

CallMediaPhysicalApplicationSettlementPtr CallMediaPhysicalApplicationCoordinator::currentSettledPhysicalApplication() {
    return _evidence.settledApplication();
}

// Nested calls are not run inside the round but remembered as one flag: three notifications from
// within listeners give one further round, in a microtask, which keeps listeners from recursing.
// The round walks over a copy of the map, since a listener may add or remove entries; one removed
// during the round can still be called in it.
void CallMediaPhysicalApplicationCoordinator::notify() {
    if (_notifying) {
        _notifyPending = true;
        return;
    }
    _notifying = true;
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners) {
        try {
            // Read again for each listener, because an earlier one may have caused the evidence to
            // lapse.
            listener(currentPhysicalApplicationEvidence());
        } catch (...) {
        }
    }
    _notifying = false;
    if (_notifyPending) {
        _notifyPending = false;
        const std::weak_ptr<CallMediaPhysicalApplicationCoordinator> weak = weak_from_this();
        async::scheduleMicrotask([weak] {
            if (const auto self = weak.lock()) self->notify();
        });
    }
}

CallMediaPhysicalApplicationSnapshot CallMediaPhysicalApplicationCoordinator::currentSnapshot() {
    CallMediaPhysicalApplicationSnapshot snapshot;
    const auto running = _current;
    // A run that has not been admitted yet has no identity of its own, so the last known one is
    // shown until then; the capability below is chosen in the same way.
    snapshot.identity = running && running->identity ? running->identity : _lastIdentity;
    const auto evidence = currentPhysicalApplicationEvidence();
    if (_terminal) {
        snapshot.phase = Phase::disposed;
    } else if (isResolved(_phase) && !evidence) {
        snapshot.phase = Phase::idle;
    } else {
        snapshot.phase = _phase;
    }
    const auto capability = running && running->capability ? running->capability : _lastCapability;
    try {
        if (capability) snapshot.sender = capability->snapshot();
    } catch (...) {
    }
    snapshot.logicallyCurrent = running ? isLogicallyCurrent(running) : evidence != nullptr;
    try {
        const auto local = _d.localVideoResources->snapshot();
        const auto remote = _d.remoteVideoResources->resourceSnapshot();
        snapshot.privacySafe = physicalPrivacySafe(local, remote, _d.peerVideoCoordinator.get());
        snapshot.structural = physicalAudioClean(local, remote, snapshot.sender) || evidence != nullptr;
    } catch (...) {
        // Resources that cannot be read prove no clean shape, so what remains to vouch for the
        // structure is the evidence.
        snapshot.structural = evidence != nullptr;
    }
    return snapshot;
}

// ---- Currency -----------------------------------------------------------------------------------

CallMediaNegotiationPhysicalApplyEligibilityPtr CallMediaPhysicalApplicationCoordinator::currentEligibility() const {
    const auto source = _d.eligibilitySource.lock();
    return source ? source->currentPhysicalApplyEligibility() : nullptr;
}

bool CallMediaPhysicalApplicationCoordinator::sessionEnded() const {
    // A missing check counts as an ended session, so a coordinator built without one applies
    // nothing.
    return !_d.isSessionEnded || _d.isSessionEnded();
}

// The operation must still match the call, the peer generation, the live handle token and the very
// eligibility object it started with; an equal but newly issued eligibility does not count. The
// reads can run listeners that ask this again, and such a nested question is answered with false
// instead of recursing. An exception from a read also means no.
bool CallMediaPhysicalApplicationCoordinator::isLogicallyCurrent(const OperationPtr& operation) {
    if (_checkingLogical || !operation) return false;
    _checkingLogical = true;
    bool current = false;
    try {
        const auto& eligibility = operation->eligibility;
        const auto evidence = eligibility ? eligibility->evidence() : nullptr;
        if (!_terminal && !operation->aborted && !sessionEnded() && evidence) {
            const auto& identity = evidence->identity();
            const auto& token = evidence->handleToken();
            current = identity.callId == _d.callId && evidence->callRevision() == _d.callRevision &&
                      identity.peerGeneration == _d.readPeerGeneration() && token && token->isValid() &&
                      token == _d.readHandleToken() && eligibility == currentEligibility() &&
                      // Read last: the reads above may have run listeners.
                      !_terminal && !operation->aborted;
        }
    } catch (...) {
        current = false;
    }
    _checkingLogical = false;
    return current;
}

// Adds to logical currency what a run needs before it may go on: a current lease and, once step 8
// has chosen one, the matching sender. Before the lease is taken this is false, which is why the
// check right after the admitting phase asks isLogicallyCurrent instead.
bool CallMediaPhysicalApplicationCoordinator::isForwardCurrent(const OperationPtr& operation) {
    if (!isLogicallyCurrent(operation)) return false;
    try {
        if (!operation->lease || !operation->lease->isCurrent()) return false;
    } catch (...) {
        return false;
    }
    if (operation->capability && !senderMatches(operation)) return false;
    return !operation->aborted && !_terminal;
}

// Stops the run by exception, and the flag decides how it is treated afterwards. An operation
// already aborted keeps the reason it was aborted for; one that has merely lost its currency stops
// as stale.
void CallMediaPhysicalApplicationCoordinator::requireForward(const OperationPtr& operation) {
    if (operation->aborted || operation->cleanupIncomplete) throw ApplicationStopped(!operation->stale);
    if (!isForwardCurrent(operation)) throw ApplicationStopped(false);
}

// The operation number doubles as the application sequence. Operation 4 needs current evidence
// with sequence 4; evidence of operation 3, or none, stops the run as a failure.
void CallMediaPhysicalApplicationCoordinator::requirePublished(const OperationPtr& operation) {
    const auto evidence = currentPhysicalApplicationEvidence();
    if (!evidence || evidence->applicationSequence() != operation->number) throw ApplicationStopped(true);
}

// Selects the sender afresh and compares it with the one the operation holds by identity and
// lifetime token. A replaced sender is thus noticed even while the old capability still reports
// itself valid.
bool CallMediaPhysicalApplicationCoordinator::senderCurrent(const OperationPtr& operation) const {
    const auto selection = _d.readLocalVideoSender();
    if (selection.kind() != CallPeerLocalVideoSenderMutationSelectionKind::ready) return false;
    const auto& selected = selection.capability();
    const auto& own = operation->capability;
    return selected && own && own->identity() && selected->identity() == own->identity() &&
           selected->lifetimeToken() == own->lifetimeToken() && own->isValid();
}

bool CallMediaPhysicalApplicationCoordinator::senderMatches(const OperationPtr& operation) const {
    try {
        const auto& capability = operation->capability;
        const auto& eligibility = operation->eligibility;
        const auto evidence = eligibility ? eligibility->evidence() : nullptr;
        // An exception or a missing part counts as a mismatch, so a doubtful sender is left
        // unchanged.
        if (!capability || !evidence || !capability->isValid()) return false;
        if (capability->lifetimeToken() != evidence->handleToken()) return false;
        if (!senderCurrent(operation)) return false;
        const bool initialSender = capability->origin() == CallPeerLocalVideoSenderMutationOrigin::initialVideoSender;
        // A voice call's later video always goes through an ordinary video binding's sender.
        if (initialSender != (_d.callKind == DirectCallKind::video)) return false;

        const auto* callee = dynamic_cast<const CallMediaCalleeNegotiationCompletionEvidence*>(evidence.get());
        // The comparison with a prepared sender applies to a callee going to video. A caller, and
        // any change to audio, has passed once the checks above hold.
        if (!callee || evidence->targetMode() != DirectCallMediaMode::video) return true;
        // The callee prepared its answer with one sender; it must be the one about to be changed.
        const auto& preparation = callee->videoPreparation();
        if (initialSender) {
            const auto* graph =
                dynamic_cast<const CallMediaCalleeInitialVideoGraphPreparationEvidence*>(preparation.get());
            return graph && graph->isCurrent() && graph->graph() &&
                   graph->graph()->senderIdentity() == capability->identity() &&
                   graph->handleToken() == capability->lifetimeToken();
        }
        const auto* ordinary = dynamic_cast<const CallMediaCalleeOrdinaryVideoPreparationEvidence*>(preparation.get());
        return ordinary && ordinary->handleToken() == capability->lifetimeToken() &&
               capability->videoMediaBinding() != nullptr;
    } catch (...) {
        return false;
    }
}

// ---- Shapes -------------------------------------------------------------------------------------

bool CallMediaPhysicalApplicationCoordinator::videoCoherent(const OperationPtr& operation,
                                                           const CallLocalVideoResourceSnapshot& local,
                                                           const CallRemoteVideoResourceSnapshot& remote,
                                                           const CallPeerLocalVideoSenderMutationSnapshot& sender) const {
    // The local side must match the operation's receive-only setting. Then a send-only operation
    // expects the remote side off, while the others expect active remote video of this handle, as
    // a legacy stream for the initial video sender and as an exact track otherwise. Hence
    // receiveOnly and sendOnly must be settled before this is asked.
    if (!physicalLocalVideoMatches(local, sender, operation->receiveOnly)) return false;
    if (operation->sendOnly) return physicalRemoteOff(remote);
    const auto expectedKind = sender.origin == CallPeerLocalVideoSenderMutationOrigin::initialVideoSender
                                  ? CallRemoteVideoSourceKind::legacyStream
                                  : CallRemoteVideoSourceKind::exactTrack;
    return physicalRemoteActive(remote) && _d.remoteVideoResources->isSnapshotCurrent(remote) &&
           operation->identity && remote.lifetimeToken == operation->identity->handleToken &&
           remote.sourceKind == expectedKind;
}

// Reads what the devices are doing now, whatever an earlier run reported. The order of the tests
// counts: an unfinished cleanup outranks every shape, and an unknown or ended part is reported
// before shapes that could not be relied on.
CallMediaPhysicalBaseline CallMediaPhysicalApplicationCoordinator::classify(const OperationPtr& operation) const {
    const auto local = _d.localVideoResources->snapshot();
    const auto remote = _d.remoteVideoResources->resourceSnapshot();
    std::optional<CallPeerLocalVideoSenderMutationSnapshot> sender;
    if (operation->capability) sender = operation->capability->snapshot();

    if (local.cleanupIncomplete || remote.cleanupIncomplete) return Baseline::cleanupIncomplete;
    if (!sender || !sender->valid || sender->trackState == CallPeerLocalVideoSenderTrackState::unknown ||
        local.terminal || remote.terminal) {
        return Baseline::unknown;
    }
    if (physicalAudioClean(local, remote, sender)) return Baseline::audioClean;
    if (videoCoherent(operation, local, remote, *sender)) return Baseline::videoCoherent;
    if (_d.callKind != DirectCallKind::video || !operation->identity ||
        operation->identity->targetMode != DirectCallMediaMode::audio) {
        return Baseline::partialOrInconsistent;
    }
    // A video call leaving video whose remote side never came up.
    if (physicalLocalVideoMatches(local, *sender, false) && physicalRemoteOff(remote)) {
        return Baseline::localVideoWithoutRemote;
    }
    return Baseline::partialOrInconsistent;
}

// ---- The run ------------------------------------------------------------------------------------

void CallMediaPhysicalApplicationCoordinator::abort(const OperationPtr& operation, bool stale) {
    _steps->abort(operation, stale);
}

void CallMediaPhysicalApplicationCoordinator::setPhase(Phase phase) {
    // The phase is frozen once terminal, but the listeners are still told, so they can see the
    // evidence go.
    if (!_terminal) _phase = phase;
    notify();
}

// Taking the coordinator and the operation by value keeps both alive across suspensions, since
// drive drops the returned task. The exception is stored and handled after the catch block because
// co_await is not allowed inside a handler.
QCoro::Task<void> CallMediaPhysicalApplicationCoordinator::run(Self self, OperationPtr operation) {
    std::optional<Result> result;
    std::exception_ptr error;
    try {
        result = co_await runSteps(self, operation);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        self->abort(operation, isStaleStop(error));
        auto compensation = self->_steps->compensate(operation);
        result = co_await compensation;
    }
    co_await endRun(self, operation, std::move(result));
}

// There are two ways to stop early. A returned refusal leaves before mutating is set and needs no
// undoing; a thrown stop makes run abort the operation and compensate. The lease is released in
// endRun either way.
QCoro::Task<std::optional<Result>> CallMediaPhysicalApplicationCoordinator::runSteps(Self self, OperationPtr o) {
    auto& s = *self;
    const auto& d = s._d;

    // 1. What to apply.
    o->eligibility = s.currentEligibility();
    if (!o->eligibility || s._terminal || s.sessionEnded()) {
        co_return Result(s._terminal ? Disposition::disposed : Disposition::notEligible);
    }
    // 2. Already applied, and still so.
    if (const auto evidence = s.currentPhysicalApplicationEvidence();
        evidence && s._evidence.recordEligibility() == o->eligibility) {
        co_return Result(Disposition::alreadyPhysicallySatisfied, evidence);
    }
    // 3. An eligibility is applied at most once: a failed application is not retried for it, and
    // one whose evidence lapsed is not applied again.
    // A busy gate is not final: nothing was tried on the devices, and the lease may be free now.
    const bool lastBusy = s._lastResult && s._lastResult->disposition() == Disposition::admissionBusy;
    if (o->eligibility == s._lastEligibility && !lastBusy) {
        // Repeats the earlier refusal or failure. If that result carried evidence, which must have
        // lapsed for step 2 to be passed, the answer is conflict: an eligibility that ended in
        // audioApplied is not applied a second time.
        if (s._lastResult && !s._lastResult->evidence()) co_return *s._lastResult;
        co_return Result(Disposition::conflict);
    }

    // 4-6. Admission.
    s._evidence.retire();
    s.setPhase(Phase::admitting);
    // setPhase has just run listeners, and they may have ended the session or replaced the
    // eligibility.
    if (!s.isLogicallyCurrent(o)) throw ApplicationStopped(false);
    const auto admissionSource = d.admissionSource.lock();
    if (!admissionSource) co_return Result(Disposition::disposed);
    const auto admission = admissionSource->tryAcquirePhysicalMutation(o->eligibility);
    if (!admission.lease) co_return Result(admissionRefusal(admission.disposition));
    o->lease = admission.lease;
    o->identity = CallMediaPhysicalApplicationIdentity::fromAdmission(o->lease->identity(), o->number);
    s._lastIdentity = o->identity;
    // An invalidated lease aborts the run but leaves published evidence alone, since the lease is
    // released at the end of every run anyway. The handle token in the next line is watched for
    // both.
    s.watch(o, o->lease->invalidated(), false);
    if (const auto& token = o->eligibility->evidence()->handleToken()) s.watch(o, token->invalidated(), true);

    // 7. Preflight.
    s.requireForward(o);
    s.setPhase(Phase::preflighting);
    s.requireForward(o);
    const auto synchronized =
        d.localVideoResources->synchronizePeerGeneration(d.callId, d.callRevision, d.readPeerGeneration());
    if (synchronized != CallLocalVideoPeerGenerationDisposition::advanced &&
        synchronized != CallLocalVideoPeerGenerationDisposition::unchanged) {
        throw ApplicationStopped(false);
    }

    // 8. The sender the negotiation prepared, and nothing else, may be changed.
    const auto selection = d.readLocalVideoSender();
    // Stored before it is checked, so that snapshots can show the sender even when the run is
    // refused for it.
    o->capability = selection.capability();
    s._lastCapability = o->capability;
    if (selection.kind() != CallPeerLocalVideoSenderMutationSelectionKind::ready || !s.senderMatches(o)) {
        co_return Result(Disposition::conflict);
    }

    // 9. From here on a failure has devices to undo.
    s.requireForward(o);
    // endRun compensates an aborted operation only when this is set, so it must come before the
    // first step that changes a device.
    o->mutating = true;
    s.watch(o, o->capability->invalidated(), true);

    // 10. Camera check.
    const auto target = o->eligibility->evidence()->targetMode();
    const auto sender = o->capability->snapshot();
    const auto previous = s._evidence.recordEvidence();
    // Applies when the local side already looks like receiving without a camera. That shape alone
    // does not tell a missing camera from video that is simply off, so the camera is probed.
    // Example: leaving video on the handle whose last evidence was receive-only sets receiveOnly
    // without a probe, while the same shape with a different handle is probed again.
    if (physicalLocalVideoMatches(d.localVideoResources->snapshot(), sender, true)) {
        if (target == DirectCallMediaMode::audio &&
            !physicalRemoteActive(d.remoteVideoResources->resourceSnapshot())) {
            // Nothing of video is shown: there is nothing a camera could change.
        } else if (target == DirectCallMediaMode::video || !previous || !previous->receiveOnly() ||
                   previous->identity().handleToken != sender.lifetimeToken) {
            // The abort signal answers for the probe, so ending the call does not wait for a slow
            // camera lookup. The check after the wait then stops the aborted run.
            auto probe = probeUnlessAborted(d.hasNoLocalCamera, o->abortSignal.future());
            o->receiveOnly = co_await probe;
            s.requireForward(o);
            if (o->receiveOnly && target == DirectCallMediaMode::video) {
                d.localVideoResources->markCameraUnavailable();
                s.requireForward(o);
            }
        } else {
            // Leaving video that this same handle received without a camera.
            o->receiveOnly = true;
        }
    }

    // 11. A connection built for video may have negotiated its video as send-only.
    if (d.callKind == DirectCallKind::video && target == DirectCallMediaMode::video && !o->receiveOnly) {
        // Must be known before classify, since it decides whether the remote side is expected to
        // be off or active.
        o->sendOnly = co_await s._steps->negotiatedSendOnly(o);
    }

    // 12-16. The present devices decide what is left to do.
    const auto baseline = s.classify(o);
    s._lastBaseline = baseline;
    std::optional<Result> result;
    if ((baseline == Baseline::audioClean && target == DirectCallMediaMode::audio) ||
        (baseline == Baseline::videoCoherent && target == DirectCallMediaMode::video)) {
        s.requireForward(o);
        if (target == DirectCallMediaMode::audio || o->sendOnly) s._steps->pauseRemoteAutoAttachment(o);
        result = s.publish(o, Disposition::alreadyPhysicallySatisfied);
    } else if (baseline == Baseline::partialOrInconsistent || baseline == Baseline::cleanupIncomplete ||
               baseline == Baseline::unknown) {
        throw ApplicationStopped(true);
    } else if (target == DirectCallMediaMode::audio) {
        // Attachment is paused first so that remote video cannot come back while it is being taken
        // down. The sender is detached before the resources behind it are released, and currency
        // is asked after each wait because an abort can arrive during it.
        s._steps->pauseRemoteAutoAttachment(o);
        s.requireForward(o);
        co_await s._steps->detach(o);
        s.requireForward(o);
        co_await s._steps->releaseResources(o);
        s.requireForward(o);
        result = s.publish(o, Disposition::audioApplied);
    } else {
        co_await s._steps->applyVideo(o);
        if (o->sendOnly) {
            // The direction may have changed while video was being applied. Evidence marked
            // send-only must not be published for a connection that now also receives, so this
            // stops as a failure.
            const bool stillSendOnly = co_await s._steps->negotiatedSendOnly(o);
            if (!stillSendOnly) throw ApplicationStopped(true);
        }
        result = s.publish(o, Disposition::videoApplied);
    }

    // 17. The result is delivered now, even if the checks below then undo it.
    if (!o->result.isCompleted()) o->result.complete(*result);
    // Listeners run here and may abort the operation or make its evidence lapse, which is what the
    // following checks catch.
    s.notify();

    // 18-19.
    if (!s.isForwardCurrent(o)) throw ApplicationStopped(o->aborted ? !o->stale : false);
    s.requirePublished(o);
    if (target == DirectCallMediaMode::video && !o->sendOnly) {
        // Attachment resumes only after the evidence has proved to stand. Resuming can itself
        // touch the remote video, so both checks are repeated.
        if (d.peerVideoCoordinator) d.peerVideoCoordinator->resumeRemoteVideoAutoAttachment();
        s.requireForward(o);
        s.requirePublished(o);
    }
    co_return result;
}

// Measures the devices once more instead of trusting that the steps worked. A wrong shape throws
// as a failure, while lost currency throws as stale. A remote result the operation accepted must
// also still be current.
Result CallMediaPhysicalApplicationCoordinator::publish(const OperationPtr& o, Disposition disposition) {
    requireForward(o);
    const auto target = o->identity->targetMode;
    const auto local = _d.localVideoResources->snapshot();
    const auto remote = _d.remoteVideoResources->resourceSnapshot();
    const auto sender = o->capability->snapshot();
    const bool shaped =
        target == DirectCallMediaMode::video
            ? videoCoherent(o, local, remote, sender) &&
                  (!o->acceptedRemoteResult || _d.remoteVideoResources->isResultCurrent(*o->acceptedRemoteResult))
            : physicalAudioClean(local, remote, sender) && !o->cleanupIncomplete;
    if (!shaped) throw ApplicationStopped(true);
    requireForward(o);

    CallMediaPhysicalApplicationEvidence::Flags flags;
    flags.receiveOnly = target == DirectCallMediaMode::video && o->receiveOnly;
    flags.sendOnly = o->sendOnly;
    flags.nativeMutationAttempted = o->nativeMutationAttempted;
    flags.nativeMutationSucceeded = o->nativeMutationSucceeded;
    auto evidence = CallMediaPhysicalApplicationEvidence::create(*o->identity, local, remote, sender, flags);
    _evidence.publish({o->eligibility, o->capability, evidence, o->acceptedRemoteResult});
    // The remote result the record holds stays current only while its operation can still be
    // asked whether it is logically current, long after the run ended.
    _publisher = o;
    // Checked after storing, because storing or reading may have run listeners. Evidence that did
    // not survive this is retired at once, so no caller gets a result built on it.
    if (_evidence.isCurrent() && isForwardCurrent(o)) {
        setPhase(target == DirectCallMediaMode::video ? Phase::resolvedVideo : Phase::resolvedAudio);
        return Result(disposition, std::move(evidence));
    }
    _evidence.retire();
    throw ApplicationStopped(false);
}

// Runs after success, refusal and failure alike. Its order is fixed: compensation first, then the
// result, then the lease, and the settlement last, so that nothing is called settled while it
// could still be undone.
QCoro::Task<void> CallMediaPhysicalApplicationCoordinator::endRun(Self self, OperationPtr o,
                                                                  std::optional<Result> result) {
    auto& s = *self;
    // 1. A failed cancellation marks the operation and aborts it; the compensation below answers.
    if (o->observation) {
        auto cancellation = s._steps->cancelObservation(o);
        co_await cancellation;
    }
    // 2. Evidence that is no longer this operation's own must not stand as its result.
    if (result && result->evidence() && o->mutating && !o->aborted) {
        const auto current = s.currentPhysicalApplicationEvidence();
        // The evidence may have lapsed or been replaced after the run published it. The abort
        // leads into the compensation below, whose result takes the place of the success.
        if (!current || current->applicationSequence() != o->number) s.abort(o, !s.isLogicallyCurrent(o));
    }
    // 3-6.
    if (o->aborted && o->mutating) {
        auto compensation = s._steps->compensate(o);
        result = co_await compensation;
    }
    if (!result) result = Result(Disposition::notEligible);
    // Recorded whatever the outcome, because step 3 of the next run compares against it.
    s._lastEligibility = o->eligibility;
    s._lastResult = result;
    if (!o->result.isCompleted()) {
        // A success was delivered in runSteps already. Refusals and failures arrive here, so a
        // failure is announced only after its compensation has ended.
        o->result.complete(*result);
        s.notify();
    }
    if (o->aborted && o->mutating) {
        // The same single-flight compensation: a listener above may only just have aborted it.
        auto compensation = s._steps->compensate(o);
        s._lastResult = co_await compensation;
    }
    // 7-9.
    o->finished = true;
    if (o->lease) {
        try {
            // If the lease cannot be released, the outcome becomes cleanupIncomplete and the
            // evidence goes, even after a successful application.
            o->lease->release();
        } catch (...) {
            o->cleanupIncomplete = true;
            s._evidence.retire();
            s.setPhase(Phase::cleanupIncomplete);
            s._lastResult = Result(Disposition::cleanupIncomplete);
        }
    }
    // Cleared after the release, so an admission change announced during it still finds an
    // operation running and does not schedule a drive.
    if (s._current == o) s._current.reset();
    if (!o->done.isCompleted()) o->done.complete();
    // 10. Final only once the application has fully ended.
    if (!o->cleanupIncomplete && s._lastResult->evidence() && s._evidence.recordApplicationSequence() == o->number &&
        o->lease && o->lease->isReleased() && !s._terminal) {
        s._evidence.attachSettlement(std::weak_ptr<CallMediaSettledPhysicalApplicationSource>(self), o->number);
    }
    // 11-12.
    s.notify();
    if (s._terminal) {
        s.completeDisposal();
    } else if (s._rerunRequested) {
        // The drive scheduled by the eligibility change may have run in the meantime and merely
        // joined this operation. Without the flag the new eligibility would wait for another
        // trigger.
        s._rerunRequested = false;
        s.scheduleDrive();
    }
}

// ---- Triggers -----------------------------------------------------------------------------------

void CallMediaPhysicalApplicationCoordinator::watch(const OperationPtr& operation, async::Future<void> watched,
                                                    bool tracksEvidence) {
    // Weak pointers keep a long-lived future from holding the coordinator or the operation. The
    // number is copied separately because it is needed to find the evidence even when the
    // operation is gone. A future that fails counts the same as one that completes.
    const std::weak_ptr<CallMediaPhysicalApplicationCoordinator> weak = weak_from_this();
    const std::weak_ptr<CallMediaPhysicalApplicationOperation> weakOperation = operation;
    const auto number = operation->number;
    const auto triggered = [weak, weakOperation, number, tracksEvidence] {
        if (const auto self = weak.lock()) self->onWatchTriggered(weakOperation, number, tracksEvidence);
    };
    watched.then(triggered, [triggered](std::exception_ptr) { triggered(); });
}

void CallMediaPhysicalApplicationCoordinator::onWatchTriggered(
    const std::weak_ptr<CallMediaPhysicalApplicationOperation>& operation, std::int64_t number, bool tracksEvidence) {
    if (const auto running = operation.lock()) abort(running, true);
    // The watches outlive their operation: published evidence goes as soon as its handle ends or
    // its sender owner is disposed.
    if (tracksEvidence && _evidence.retireIfPublishedBy(number)) notify();
}

void CallMediaPhysicalApplicationCoordinator::onPhysicalChanged() {
    // Changes are expected during a run, since the run makes them. It is aborted, as a failure,
    // only for an unfinished cleanup, an ended resource, an unreadable state or a resolved phase
    // whose evidence has lapsed.
    if (const auto running = _current) {
        bool broken = false;
        try {
            const auto local = _d.localVideoResources->snapshot();
            const auto remote = _d.remoteVideoResources->resourceSnapshot();
            broken = local.cleanupIncomplete || local.terminal || remote.cleanupIncomplete || remote.terminal;
        } catch (...) {
            broken = true;
        }
        if (broken || (isResolved(_phase) && !currentPhysicalApplicationEvidence())) abort(running, false);
    }
    notify();
}

void CallMediaPhysicalApplicationCoordinator::onEligibilityChanged(
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    if (_terminal) return;
    // If B arrives while A is being applied, A is aborted as stale and B is driven once A has
    // ended. The same eligibility announced again leaves the run alone.
    if (_current && _current->eligibility != eligibility) {
        _rerunRequested = true;
        abort(_current, true);
    }
    _evidence.retireUnlessOf(eligibility);
    notify();
    if (eligibility) scheduleDrive();
}

void CallMediaPhysicalApplicationCoordinator::onAdmissionChanged() {
    // Only the eligibility last found busy is waiting for the lease; every other one has its own
    // drive already, from its eligibility change.
    if (_terminal || _current || !_lastResult || _lastResult->disposition() != Disposition::admissionBusy) return;
    // A different eligibility now in force means that the busy answer is out of date.
    if (!_lastEligibility || _lastEligibility != currentEligibility()) return;
    scheduleDrive();
}

// Several triggers in a row give one drive. The microtask takes it out of the listener that asked
// for it, and the flag is cleared before driving so that a trigger during the drive can schedule
// the next one.
void CallMediaPhysicalApplicationCoordinator::scheduleDrive() {
    if (_driveScheduled || _terminal) return;
    _driveScheduled = true;
    const std::weak_ptr<CallMediaPhysicalApplicationCoordinator> weak = weak_from_this();
    async::scheduleMicrotask([weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->_driveScheduled = false;
        if (!self->_terminal) self->drive();
    });
}

}  // namespace trivalo::calls
