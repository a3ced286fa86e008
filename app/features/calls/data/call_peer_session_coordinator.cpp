/*
 * Builds one call's peer connection step by step and takes it down again in a fixed order. start()
 * checks the call and launches run(), whose runSteps() goes through endpoint lease, media
 * bootstrap, relay credentials, engine, local audio, local video unless the base is voice,
 * speakerphone and negotiation. Shared state sits in one PeerSessionState, and callbacks reach it
 * through a weak pointer to the coordinator. Because a callback may end the session while a step
 * is suspended, the steps test active again after waiting and compare the media bootstrap with the
 * base. A failure, a lease loss and dispose() stop physical media, clear active and share one
 * cleanupResources(), and the lifecycle result settles after that cleanup.
 */
#include "features/calls/data/call_peer_session_coordinator.h"

#include "core/async/scheduler.h"
#include "features/calls/data/call_endpoint_lease_controller.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_local_audio_mute_controller.h"
#include "features/calls/data/call_local_speakerphone.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/data/call_local_video_presentation.h"
#include "features/calls/data/call_media_application_acknowledgement_coordinator.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"
#include "features/calls/data/call_peer_audio_coordinator.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_peer_engine_remote_source_resolver.h"
#include "features/calls/data/call_peer_negotiation_coordinator.h"
#include "features/calls/data/call_peer_video_coordinator.h"
#include "features/calls/data/call_turn_credentials_realtime_client.h"

#include <map>
#include <utility>

namespace trivalo::calls {

using Kind = CallPeerSessionFailureKind;
using Phase = CallPeerSessionPhase;

QString toName(CallPeerSessionFailureKind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("disposed");
    case Kind::alreadyStarted: return QStringLiteral("alreadyStarted");
    case Kind::invalidCallId: return QStringLiteral("invalidCallId");
    case Kind::invalidRevision: return QStringLiteral("invalidRevision");
    case Kind::notParticipant: return QStringLiteral("notParticipant");
    case Kind::invalidCallState: return QStringLiteral("invalidCallState");
    case Kind::endpointLease: return QStringLiteral("endpointLease");
    case Kind::mediaBootstrapUnavailable: return QStringLiteral("mediaBootstrapUnavailable");
    case Kind::mediaBootstrapSuperseded: return QStringLiteral("mediaBootstrapSuperseded");
    case Kind::turnCredentials: return QStringLiteral("turnCredentials");
    case Kind::engineCreation: return QStringLiteral("engineCreation");
    case Kind::localAudio: return QStringLiteral("localAudio");
    case Kind::localVideo: return QStringLiteral("localVideo");
    case Kind::negotiation: return QStringLiteral("negotiation");
    case Kind::cleanup: return QStringLiteral("cleanup");
    }
    // Reached when no case matches; without a default in the switch, a compiler can warn about an
    // enumerator that was left out.
    return {};
}

QString toName(CallPeerSessionPhase phase) {
    switch (phase) {
    case Phase::endpointLease: return QStringLiteral("endpointLease");
    case Phase::turnCredentials: return QStringLiteral("turnCredentials");
    case Phase::engineCreation: return QStringLiteral("engineCreation");
    case Phase::localAudio: return QStringLiteral("localAudio");
    case Phase::localVideo: return QStringLiteral("localVideo");
    case Phase::negotiation: return QStringLiteral("negotiation");
    }
    return {};
}

// Used when the refresh under the lease brings no bootstrap. The kind stays
// mediaBootstrapUnavailable, so code that tests the kind sees no difference; the text alone tells
// the two situations apart.
QString CallPeerSessionFailure::mediaBootstrapAfterLeaseMessage() {
    return QStringLiteral("Midia apos a posse indisponivel ou sem bootstrap seguro.");
}

QString CallPeerSessionFailure::messageOf(CallPeerSessionFailureKind kind) {
    switch (kind) {
    case Kind::disposed: return QStringLiteral("Peer session encerrada.");
    case Kind::alreadyStarted: return QStringLiteral("Uma peer session ja foi iniciada.");
    case Kind::invalidCallId: return QStringLiteral("Identificador de chamada invalido.");
    case Kind::invalidRevision: return QStringLiteral("Revisao de chamada invalida.");
    case Kind::notParticipant: return QStringLiteral("Utilizador nao participa desta chamada.");
    case Kind::invalidCallState: return QStringLiteral("Estado da chamada nao autoriza peer signaling.");
    case Kind::endpointLease: return QStringLiteral("Falha ao adquirir ou manter ownership do endpoint.");
    case Kind::mediaBootstrapUnavailable: return QStringLiteral("Midia autoritativa indisponivel para iniciar o peer.");
    case Kind::mediaBootstrapSuperseded: return QStringLiteral("Modo-base substituido durante a criacao do peer.");
    case Kind::turnCredentials: return QStringLiteral("Falha ao obter configuracao relay temporaria.");
    case Kind::engineCreation: return QStringLiteral("Falha ao criar a peer connection.");
    case Kind::localAudio: return QStringLiteral("Falha ao preparar audio da peer session.");
    case Kind::localVideo: return QStringLiteral("Falha ao preparar video da peer session.");
    case Kind::negotiation: return QStringLiteral("Falha na negociacao inicial da peer session.");
    case Kind::cleanup: return QStringLiteral("Falha ao encerrar resources da peer session.");
    }
    return {};
}

// An explicit message replaces the kind's own text in the base class, while _text is built from
// toString() and so carries the kind alone. toString() reads _kind, and members are initialised in
// declaration order, so _kind has to stay declared ahead of _text.
CallPeerSessionFailure::CallPeerSessionFailure(CallPeerSessionFailureKind kind, std::exception_ptr cause,
                                               std::optional<QString> message)
    : Exception(message.value_or(messageOf(kind))), _kind(kind), _cause(std::move(cause)), _text(toString().toUtf8()) {}

// Rethrows to look at the dynamic type. Null and exceptions of other types give nullptr. The
// caller must keep its exception_ptr for as long as it uses the returned pointer.
const CallPeerSessionFailure* CallPeerSessionFailure::of(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const CallPeerSessionFailure& failure) {
        // The exception object lives as long as `error` does.
        return &failure;
    } catch (...) {
    }
    return nullptr;
}

// Works on a copy because the original may sit inside an exception object that others share
// through an exception_ptr. Kind, cause and message carry over unchanged.
CallPeerSessionFailure CallPeerSessionFailure::withProgress(CallPeerSessionPhase phase,
                                                            bool afterNegotiationStarted) const {
    CallPeerSessionFailure copy(*this);
    copy._phase = phase;
    copy._afterNegotiationStarted = afterNegotiationStarted;
    return copy;
}

QString CallPeerSessionFailure::toString() const {
    return QStringLiteral("CallPeerSessionFailure(CallPeerSessionFailureKind.%1)").arg(toName(_kind));
}

namespace {

// Looks at the cause and not at the session failure itself, since the kinds localAudio and
// localVideo also cover failures that have nothing to do with opening a device.
bool isCaptureFailure(const std::exception_ptr& cause) {
    if (const auto* audio = CallPeerAudioFailure::of(cause)) return audio->kind() == CallPeerAudioFailureKind::capture;
    if (const auto* video = CallPeerVideoFailure::of(cause)) return video->kind() == CallPeerVideoFailureKind::capture;
    return false;
}

}  // namespace

// Three things must hold: the failure was stamped with a phase, negotiation had not started, and
// the kind belongs to the set-up. Rejections made in start() never pass through withProgress(), so
// they carry no phase from it. For example, engineCreation before negotiation gives true, and the
// same kind stamped with afterNegotiationStarted gives false.
bool isRetryableCallPeerSessionSetUpFailure(std::exception_ptr error) {
    const auto* failure = CallPeerSessionFailure::of(error);
    if (!failure || !failure->phase() || failure->afterNegotiationStarted()) return false;
    switch (failure->kind()) {
    case Kind::endpointLease:
    case Kind::mediaBootstrapUnavailable:
    case Kind::mediaBootstrapSuperseded:
    case Kind::turnCredentials:
    case Kind::engineCreation:
    case Kind::localAudio:
    case Kind::localVideo:
        // A localAudio failure caused by an engine error may be tried again; one whose cause is a
        // microphone capture failure may not.
        return !isCaptureFailure(failure->cause());
    // Negotiation, cleanup and the kinds that reject a start end up here.
    default:
        return false;
    }
}

namespace {

// A teardown step that did not settle in time: the teardown moves on without it.
class TeardownStepTimeout : public Exception {
public:
    TeardownStepTimeout() : Exception(QStringLiteral("Peer session teardown step timed out.")) {}
};

// Attached to futures whose error is recorded elsewhere or no longer changes anything, so that
// they do not go without an error handler.
void ignoreError(std::exception_ptr) {}

// `future`, or a TeardownStepTimeout once `limit` has passed on `clock` without it settling.
async::Future<void> bounded(async::Clock& clock, async::Future<void> future, std::chrono::milliseconds limit) {
    // The step and the timer race, and the first to settle wins; the isCompleted() tests drop the
    // loser. With a limit of 100 ms, a step that settles after 40 ms passes its result on and
    // cancels the timer, while one that settles after 150 ms finds the timeout already reported.
    async::Completer<void> result;
    std::shared_ptr<async::Timer> timer = clock.createTimer(limit, [result]() mutable {
        if (!result.isCompleted()) result.completeError(std::make_exception_ptr(TeardownStepTimeout()));
    });
    future.then(
        [result, timer]() mutable {
            timer->cancel();
            if (!result.isCompleted()) result.complete();
        },
        [result, timer](std::exception_ptr error) mutable {
            timer->cancel();
            if (!result.isCompleted()) result.completeError(error);
        });
    // The bounded result keeps the timer: a step that drops its own result (nobody left to settle
    // it) would otherwise take the timer with it and hold the teardown forever.
    result.future().then([timer] {}, [timer](std::exception_ptr) {});
    return result.future();
}

// The outcome of a step as a value, so that a failed step never stops the teardown.
struct Outcome {
    // Null when the step succeeded.
    std::exception_ptr error;
};

// Takes the future by value, so the coroutine frame owns it while suspended. Awaiting this task
// does not throw for a failed step; the caller has to look at error itself.
QCoro::Task<Outcome> outcomeOf(async::Future<void> future) {
    Outcome outcome;
    try {
        co_await future;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Renewing counts as held, because the lease still belongs to this endpoint while it is being
// extended. The id comparison keeps a lease for another call from being taken for this one.
bool holdsLeaseFor(const CallEndpointLeaseState& state, const QString& callId) {
    return (state.phase == CallEndpointLeasePhase::claimed || state.phase == CallEndpointLeasePhase::renewing) &&
           state.callId == callId;
}

}  // namespace

namespace detail {

// The static functions take Self by value or reference and not just the state: a coroutine that
// holds Self keeps the coordinator alive across its suspensions, while callbacks hold weak
// pointers so that the objects owned here do not own their owner.
struct PeerSessionState {
    using Self = std::shared_ptr<CallPeerSessionCoordinator>;

    CallPeerSessionDependencies d;
    // Not owned. It is the injected clock or the system clock and has to outlive the session,
    // since timers are created on it up to the end of the cleanup.
    async::Clock* clock = nullptr;
    // The real role is written in start() before the run begins.
    CallPeerNegotiationRole role = CallPeerNegotiationRole::callee;

    std::shared_ptr<CallLocalVideoResourceLifecycle> localVideo;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> remoteVideo;

    std::shared_ptr<CallEndpointLeaseController> lease;
    // Empty until the lease listeners are attached. The cleanup takes it out with exchange, so it
    // runs once.
    std::function<void()> detachLeaseListeners;
    // Replaced by a fresh completer for each round of the lease wait; a completed one cannot be
    // waited on again.
    std::optional<async::Completer<void>> acquisitionWaiter;
    CallEndpointLeaseState lastLeaseState;
    // Separates losing a lease from never getting one. Before the first claim a lost or error
    // phase is left to the wait loop in runSteps(); afterwards it goes to
    // handleEndpointLeaseLoss().
    bool claimedOnce = false;
    // A rejected claim() ends the session only while this is set; once the lease is held, its
    // state changes decide.
    bool inLeaseWait = false;
    bool leaseWaitExpired = false;
    // The epoch seen when the lease wait ended. If 4 was noted and the lease now reports 5, the
    // claim is no longer the one this session was built on, even though it is ready.
    std::int64_t ownershipEpoch = 0;

    std::shared_ptr<CallPeerConnectionEngine> engine;
    // Fixed just before the engine is created. Later bootstrap checks compare against it, so a
    // change of kind during the set-up is noticed.
    DirectCallKind baseKind = DirectCallKind::voice;
    std::shared_ptr<CallPeerAudioCoordinator> audio;
    std::shared_ptr<CallPeerVideoCoordinator> video;
    // The bound members record what was handed to an outside controller, so the cleanup unbinds
    // exactly that object; null means there is nothing to unbind.
    std::shared_ptr<CallLocalVideoResourceLifecycle> boundLocalVideoPresentation;
    std::shared_ptr<CallLocalVideoResourceLifecycle> boundCamera;
    std::shared_ptr<CallRemoteVideoResourceLifecycle> boundRemoteVideoPresentation;
    std::shared_ptr<CallPeerAudioCoordinator> boundAudio;
    // Kept apart from boundSpeakerphone because the cleanup unbinds the session from its
    // controller first and disposes it later.
    std::shared_ptr<CallLocalSpeakerphoneSession> speakerphone;
    std::shared_ptr<CallLocalSpeakerphoneSession> boundSpeakerphone;

    std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiation;
    // The transport as the media-establishment probes read it: a loss after the transport had
    // been connected makes the media count as gone until the transport is connected again.
    async::ScopedSubscription establishmentTransport;
    // Guards against reading the first connection attempt as a loss: a disconnect before any
    // connected state does not count.
    bool transportEverConnected = false;
    bool mediaInterrupted = false;
    std::shared_ptr<CallPeerSessionScreenBinding> screen;
    std::shared_ptr<CallMediaPhysicalApplicationCoordinator> physical;
    std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator> acknowledgement;
    // Present only if an application was under way when the end began; the cleanup then waits for
    // it before touching video.
    std::optional<async::Future<void>> physicalTerminal;
    std::function<void()> eligibilityListenerRemoval;
    // Keyed by a growing number, so iteration follows subscription order and removal by id cannot
    // hit a later listener.
    std::map<std::uint64_t, CallMediaPhysicalApplyEligibilityListener> eligibilityListeners;
    std::uint64_t nextEligibilityListener = 0;
    std::map<std::uint64_t, CallMediaPhysicalApplicationEvidenceListener> evidenceListeners;
    std::uint64_t nextEvidenceListener = 0;

    // The result start() hands out. It is settled through finishLifecycle() alone, and the first
    // settlement stands.
    async::Completer<void> lifecycle;
    // Holds the one cleanup run that all ends share; see ensureCleanup().
    std::optional<async::Future<void>> cleanup;
    std::optional<async::Future<void>> disposal;
    // Present while a lease loss waits to learn whether the call has ended anyway. dispose()
    // answers it early so as not to sit out the timeout.
    std::optional<async::Completer<bool>> leaseLossReconciliation;

    // Left at the step that was reached last, so a failure can be stamped with where it happened.
    Phase phase = Phase::endpointLease;
    bool started = false;
    bool active = false;
    // Also set by dispose(), so that fail() ignores whatever breaks during an intended end. It
    // therefore does not prove that something went wrong.
    bool failed = false;
    bool disposed = false;
    bool negotiationStarted = false;

    const QString& callId() const { return d.call.callId; }
    // Also true before start(), because active is still false then.
    bool isTerminal() const { return failed || disposed || !active; }

    // Calls after the first are ignored, which lets the different ends finish in whatever order
    // their cleanup allows.
    void finishLifecycle(std::exception_ptr error = nullptr) {
        if (lifecycle.isCompleted()) return;
        if (error) {
            lifecycle.completeError(error);
        } else {
            lifecycle.complete();
        }
    }

    // Stamps phase and negotiationStarted as they are now, so it has to be called at the moment of
    // the failure and not after further steps.
    std::exception_ptr failure(Kind kind, std::exception_ptr cause = nullptr,
                               std::optional<QString> message = std::nullopt) const {
        return std::make_exception_ptr(
            CallPeerSessionFailure(kind, std::move(cause), std::move(message)).withProgress(phase, negotiationStarted));
    }

    // Does nothing when nobody waits. That loses no wake-up, because the wait loop reads the
    // fields it depends on before it suspends.
    void wakeEndpointAcquisition() {
        if (acquisitionWaiter && !acquisitionWaiter->isCompleted()) acquisitionWaiter->complete();
    }

    // Needs a ready snapshot and the same epoch. A lease that was lost and claimed anew fails the
    // second test, so work begun under the old claim is not carried on under the new one.
    bool isClaimCurrent() const {
        if (!active || !lease) return false;
        const auto snapshot = lease->currentSnapshot();
        return snapshot.ready && snapshot.ownershipEpoch == ownershipEpoch;
    }

    // Throws unless the authoritative media state still supports the base this session builds.
    void ensureBootstrapCurrent(std::optional<DirectCallKind> expectedKind) const {
        // An absent source is treated like an absent bootstrap.
        const auto bootstrap = d.mediaBootstrapSource ? d.mediaBootstrapSource->currentBootstrap() : std::nullopt;
        // A claim that is no longer current is reported the same way, since media state read
        // without the lease cannot back this session.
        if (!bootstrap || !isClaimCurrent()) throw CallPeerSessionFailure(Kind::mediaBootstrapUnavailable);
        // With a voice base, a bootstrap of another kind gives mediaBootstrapSuperseded. Passing
        // nullopt leaves the comparison out, which is needed before baseKind has been taken.
        if (expectedKind && bootstrap->kind != *expectedKind) throw CallPeerSessionFailure(Kind::mediaBootstrapSuperseded);
    }
    void ensureBootstrapCurrent() const { ensureBootstrapCurrent(baseKind); }

    // Gives nothing unless the engine is ready, so a handle token is not handed out for a
    // connection still being built or already closed. Before negotiation exists the generation
    // keeps its default.
    std::optional<CallRemoteVideoResourceContext> readRemoteContext() const {
        if (!active || !engine || engine->state() != CallPeerConnectionEngineState::ready) return std::nullopt;
        CallRemoteVideoResourceContext context;
        context.lifetimeToken = engine->currentHandleToken();
        if (negotiation) context.peerGeneration = negotiation->currentPeerGeneration();
        context.videoMediaBinding = engine->currentVideoMediaBinding();
        context.remoteVideoMedia = engine->currentRemoteVideoMedia();
        return context;
    }

    void notifyPhysicalApplyEligibility() {
        // Iterates over a copy, because a listener may add or remove listeners while it is called.
        // One removed during the round still gets this round's value.
        const auto listeners = eligibilityListeners;
        for (const auto& [id, listener] : listeners) {
            // Read anew for each listener, as an earlier one may have ended the session. After the
            // end it stays null, which tells the listener that nothing may be applied.
            CallMediaNegotiationPhysicalApplyEligibilityPtr value;
            if (!isTerminal() && negotiation) {
                try {
                    value = negotiation->currentPhysicalApplyEligibility();
                } catch (...) {
                    // When the value cannot be read the listener hears nothing; a null would
                    // wrongly tell it that eligibility is gone.
                    continue;
                }
            }
            try {
                // An exception from one listener must not keep the others from being told.
                listener(value);
            } catch (...) {
            }
        }
    }

    void notifyPhysicalApplicationEvidence(const CallMediaPhysicalApplicationEvidencePtr& evidence) {
        // Copied for the same reason as the eligibility listeners: the map may change during the
        // calls.
        const auto listeners = evidenceListeners;
        for (const auto& [id, listener] : listeners) {
            try {
                listener(evidence);
            } catch (...) {
            }
        }
    }

    // The first thing every end does: nothing may change physical media from here on.
    void beginPhysicalTerminal() {
        // Releases a run that is still waiting for the lease; otherwise it would stay suspended
        // until the wait timer fired.
        wakeEndpointAcquisition();
        if (screen) {
            try {
                screen->invalidate();
            } catch (...) {
            }
        }
        // The acknowledgement goes ahead of the physical coordinator it was built on.
        if (acknowledgement) acknowledgement->dispose();
        if (physical) {
            // Asked before beginTerminal(), so the answer describes the moment the end began and
            // not what the terminal step leaves behind.
            const bool inProgress = physical->hasApplicationInProgress();
            auto terminal = physical->beginTerminal();
            terminal.then({}, ignoreError);
            if (inProgress) physicalTerminal = terminal;
        }
    }

    // The first caller starts the cleanup and later callers get the same future. A dispose() after
    // a failure therefore waits for the teardown already running and does not begin a second one.
    static async::Future<void> ensureCleanup(const Self& self) {
        auto& s = *self->_state;
        if (!s.cleanup) {
            s.cleanup = async::toFuture(cleanupResources(self));
            s.cleanup->then({}, ignoreError);
        }
        return *s.cleanup;
    }

    // The first failure wins. The device is reported at once, but the lifecycle fails only after
    // the cleanup, so an owner that starts a new session on that result does not collide with
    // resources still held by this one.
    static void fail(const Self& self, std::exception_ptr failure, std::exception_ptr cause) {
        auto& s = *self->_state;
        if (s.failed) return;
        s.failed = true;
        s.beginPhysicalTerminal();
        s.active = false;
        // Reads the cause, because the session failure says only which part broke. A microphone or
        // camera capture failure is reported; other causes are not.
        if (s.d.localCaptureFailureReporter) {
            std::optional<CallLocalCaptureFailure> capture;
            if (const auto* audio = CallPeerAudioFailure::of(cause); audio && audio->kind() == CallPeerAudioFailureKind::capture) {
                capture = CallLocalCaptureFailure::microphone;
            } else if (const auto* video = CallPeerVideoFailure::of(cause);
                       video && video->kind() == CallPeerVideoFailureKind::capture) {
                capture = CallLocalCaptureFailure::camera;
            }
            if (capture) {
                // The reporter is outside code; if it throws, the cleanup below must still start.
                try {
                    s.d.localCaptureFailureReporter(*capture);
                } catch (...) {
                }
            }
        }
        const std::weak_ptr<CallPeerSessionCoordinator> weak = self;
        const auto settle = [weak, failure] {
            if (const auto alive = weak.lock()) alive->_state->finishLifecycle(failure);
        };
        // Both branches settle with the original failure, so an error during the cleanup does not
        // replace the reason the session ended.
        ensureCleanup(self).then(settle, [settle](std::exception_ptr) { settle(); });
    }

    // A failure escaping the set-up: its own when it is the session's, the phase's otherwise; the
    // escaping error is the cause either way, so that capture failures can be told apart.
    static void failFromRun(const Self& self, std::exception_ptr error) {
        auto& s = *self->_state;
        // If the session ended while a step was suspended, the error is a consequence of that end
        // and is dropped.
        if (!s.active) return;
        if (const auto* own = CallPeerSessionFailure::of(error)) {
            auto cause = own->cause();
            // A failure thrown by a step has no progress yet, so it is stamped here. Its own cause
            // is passed on where it has one, since fail() searches it for a capture failure.
            fail(self, std::make_exception_ptr(own->withProgress(s.phase, s.negotiationStarted)), cause ? cause : error);
            return;
        }
        // An error foreign to the session takes the kind of the current phase: one escaping
        // engine->create() becomes engineCreation with the original error as cause.
        fail(self, s.failure(phaseFailureKind(s.phase), error), error);
    }

    // The two bootstrap kinds have no phase of their own; they come about only by being thrown
    // explicitly.
    static Kind phaseFailureKind(Phase phase) {
        switch (phase) {
        case Phase::endpointLease: return Kind::endpointLease;
        case Phase::turnCredentials: return Kind::turnCredentials;
        case Phase::engineCreation: return Kind::engineCreation;
        case Phase::localAudio: return Kind::localAudio;
        case Phase::localVideo: return Kind::localVideo;
        case Phase::negotiation: return Kind::negotiation;
        }
        return Kind::negotiation;
    }

    // Runs on each state change, and once directly after the listener is attached. It stores the
    // state before waking the wait loop, which reads the stored copy.
    static void onLeaseState(const Self& self) {
        auto& s = *self->_state;
        if (!s.lease) return;
        s.lastLeaseState = s.lease->state();
        s.wakeEndpointAcquisition();
        if (holdsLeaseFor(s.lastLeaseState, s.callId())) s.claimedOnce = true;
        const auto phase = s.lastLeaseState.phase;
        // A loss with reconnectPending is ridden out. For example, lost with a reconnect pending
        // changes nothing here, and lost without one ends a session that had held its lease.
        if (s.active && s.claimedOnce && !s.lastLeaseState.reconnectPending &&
            (phase == CallEndpointLeasePhase::lost || phase == CallEndpointLeasePhase::error)) {
            handleEndpointLeaseLoss(self);
        }
    }

    // Cleanup and reconciliation run side by side: resources are let go at once, while the result
    // waits to learn whether the call itself is over. An ended call makes the lost lease a normal
    // end and not a failure.
    static void handleEndpointLeaseLoss(const Self& self) {
        auto& s = *self->_state;
        if (s.failed) return;
        // Set before anything else, so that steps breaking because of the loss cannot report a
        // failure of their own through fail().
        s.failed = true;
        s.active = false;
        async::Completer<bool> reconciliation;
        // Published before outside code runs below, so that a dispose() coming from there finds it
        // and can answer it.
        s.leaseLossReconciliation = reconciliation;
        std::shared_ptr<async::Timer> timer =
            s.clock->createTimer(CallPeerSessionCoordinator::leaseLossReconciliationTimeout, [reconciliation]() mutable {
                // Time running out counts as the call not having ended.
                if (!reconciliation.isCompleted()) reconciliation.complete(false);
            });
        s.beginPhysicalTerminal();
        auto cleanup = ensureCleanup(self);
        if (!s.disposed && s.d.endpointLeaseLossReconciler) {
            try {
                // Success, failure and timer may all try to answer, hence the test before each
                // completion.
                s.d.endpointLeaseLossReconciler().then(
                    [reconciliation](const bool& ended) mutable {
                        if (!reconciliation.isCompleted()) reconciliation.complete(ended);
                    },
                    [reconciliation](std::exception_ptr) mutable {
                        if (!reconciliation.isCompleted()) reconciliation.complete(false);
                    });
            } catch (...) {
                if (!reconciliation.isCompleted()) reconciliation.complete(false);
            }
        }
        leaseLossBody(self, reconciliation, timer, cleanup);
    }

    // Settles the lifecycle by priority. A cleanup error gives the cleanup failure; otherwise a
    // disposed session or an ended call completes normally; what remains is an endpointLease
    // failure. The cleanup is awaited even when the reconciliation answered at once.
    static QCoro::Task<void> leaseLossBody(Self self, async::Completer<bool> reconciliation,
                                           std::shared_ptr<async::Timer> timer, async::Future<void> cleanup) {
        auto& s = *self->_state;
        const bool ended = co_await reconciliation.future();
        timer->cancel();
        // Only the same reconciliation is cleared: a disposal may have answered it already.
        s.leaseLossReconciliation.reset();
        const auto cleanupOutcome = co_await outcomeOf(cleanup);
        const auto cleanupError = cleanupOutcome.error;
        if (cleanupError) {
            s.finishLifecycle(s.failure(Kind::cleanup, cleanupError));
        } else if (s.disposed || ended) {
            s.finishLifecycle();
        } else {
            s.finishLifecycle(s.failure(Kind::endpointLease));
        }
    }

    // Three answers are possible: nullopt means nothing can be said now, false that no media
    // arrives, true that it does. The strong pointer taken at the start keeps the session alive
    // while the statistics are read.
    static QCoro::Task<std::optional<bool>> probeInboundMedia(std::weak_ptr<CallPeerSessionCoordinator> weak) {
        auto self = weak.lock();
        if (!self) co_return std::nullopt;
        auto& s = *self->_state;
        if (!s.active || s.failed || !s.engine) co_return std::nullopt;
        // The statistics count from the connection's start: what arrived before the loss says
        // nothing of whether anything arrives now.
        if (s.mediaInterrupted) co_return false;
        // Noted before the wait and compared after it. If a recovery moves the peer from
        // generation 2 to 3 meanwhile, the figures belong to the old peer and the answer becomes
        // nullopt.
        const auto generation = s.negotiation ? s.negotiation->currentPeerGeneration() : 0;
        // A local owner, so the engine outlives the read whatever happens to the member.
        const auto engine = s.engine;
        std::optional<bool> answer;
        try {
            answer = co_await engine->readInboundMedia();
        } catch (...) {
            // A failed read is no proof of silence, so it gives no answer instead of false.
            co_return std::nullopt;
        }
        if (!s.active || s.failed) co_return std::nullopt;
        if ((s.negotiation ? s.negotiation->currentPeerGeneration() : 0) != generation) co_return std::nullopt;
        co_return answer;
    }

    // A fresh probe each time: the watchdog takes a new one as a new wait and asks it at once.
    static void bindEstablishmentProbe(const std::weak_ptr<CallPeerSessionCoordinator>& weak) {
        const auto self = weak.lock();
        if (!self || !self->_state->d.mediaEstablishmentBinder) return;
        try {
            // The probe holds a weak pointer, so the receiver of the binder may keep it without
            // keeping the session alive.
            self->_state->d.mediaEstablishmentBinder([weak] { return async::toFuture(probeInboundMedia(weak)); });
        } catch (...) {
        }
    }

    // A transport that drops after it had connected takes the sound and picture with it, long
    // before the recovery has anything to say (a dead relay is only declared failed after its
    // consent checks ran out); the person is told at once, and again as soon as it is back.
    static void onEstablishmentTransport(const Self& self, CallPeerConnectionTransportState state) {
        // Only changes lead to a new probe. For connected, disconnected, failed, connected the
        // first does nothing but set transportEverConnected, the second binds a probe, the third
        // is dropped because the loss is already known, and the fourth binds again.
        auto& s = *self->_state;
        if (s.isTerminal()) return;
        using State = CallPeerConnectionTransportState;
        if (state == State::connected) {
            s.transportEverConnected = true;
            if (!s.mediaInterrupted) return;
            s.mediaInterrupted = false;
        } else if (state == State::disconnected || state == State::failed) {
            if (!s.transportEverConnected || s.mediaInterrupted) return;
            s.mediaInterrupted = true;
        } else {
            // The remaining states are steps on the way and neither end nor restore the media.
            return;
        }
        bindEstablishmentProbe(self);
    }

    // Reports a cleanup error through the disposal result, while the lifecycle of a healthy
    // session still completes normally. With hadFailed set, the earlier failure path settles the
    // lifecycle itself and this must not get ahead of it.
    static QCoro::Task<void> disposeBody(Self self, async::Completer<void> done, bool hadFailed) {
        auto& s = *self->_state;
        const auto cleanupFuture = ensureCleanup(self);
        const auto cleanupOutcome = co_await outcomeOf(cleanupFuture);
        const auto cleanupError = cleanupOutcome.error;
        if (!hadFailed) s.finishLifecycle();
        if (cleanupError) {
            done.completeError(cleanupError);
        } else {
            done.complete();
        }
    }

    static QCoro::Task<void> run(Self self);
    static QCoro::Task<void> runSteps(Self self);
    static QCoro::Task<void> cleanupResources(Self self);
};

// Nobody awaits this task, so an exception leaving it would reach no one; all of them are caught
// here and turned into a session failure. Self is held by value and keeps the coordinator alive
// for the whole run.
QCoro::Task<void> PeerSessionState::run(Self self) {
    std::exception_ptr error;
    try {
        co_await runSteps(self);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) failFromRun(self, error);
}

// A plain co_return after finding active false is deliberate: whoever ended the session has also
// started the cleanup. A new step that waits or calls outside code needs the same test behind it,
// or it would create resources the cleanup has already gone past.
QCoro::Task<void> PeerSessionState::runSteps(Self self) {
    auto& s = *self->_state;
    const std::weak_ptr<CallPeerSessionCoordinator> weak = self;
    const auto callId = s.callId();

    // The endpoint lease, with signalling ownership ready.
    s.phase = Phase::endpointLease;
    s.lease = s.d.endpointLeaseControllerFactory();
    if (!s.lease) throw CallPeerSessionFailure(Kind::endpointLease);
    const auto lease = s.lease;
    // The lease is the context object, so the connection ends with it. A strong capture would form
    // a cycle, since the state owns the lease.
    const auto stateConnection = QObject::connect(lease.get(), &state::ControllerBase::stateChanged, lease.get(), [weak] {
        if (const auto alive = weak.lock()) onLeaseState(alive);
    });
    // The wait loop needs the snapshot to be ready as well as the phase, and ownership may change
    // without a change of lease state; hence a second listener that only wakes the loop.
    const auto removeOwnershipListener = lease->listen([weak] {
        if (const auto alive = weak.lock()) alive->_state->wakeEndpointAcquisition();
    });
    s.detachLeaseListeners = [removeOwnershipListener, stateConnection] {
        removeOwnershipListener();
        // Deferred: a state change being delivered right now still reaches the listener.
        async::postToNextTurn([stateConnection] { QObject::disconnect(stateConnection); });
    };
    // Takes in the state the controller already has, as the signal reports only changes from now
    // on.
    onLeaseState(self);

    // Set before claim(), so that a rejection arriving at once is already counted.
    s.inLeaseWait = true;
    // Success is not acted on here: the loop below watches for the lease state and the ownership
    // snapshot, both of which it needs.
    lease->claim(callId).then({}, [weak](std::exception_ptr) {
        const auto alive = weak.lock();
        if (!alive || !alive->_state->active || !alive->_state->inLeaseWait) return;
        fail(alive, alive->_state->failure(Kind::endpointLease), nullptr);
    });

    // The lease controller's own rules end this wait; the bound only guards against a controller
    // that never answers at all.
    std::shared_ptr<async::Timer> leaseTimer =
        s.clock->createTimer(CallPeerSessionCoordinator::endpointLeaseWaitTimeout, [weak] {
            if (const auto alive = weak.lock()) {
                alive->_state->leaseWaitExpired = true;
                alive->_state->wakeEndpointAcquisition();
            }
        });
    // Each round checks for success first, then for a phase that cannot lead to a lease, then
    // sleeps until something changes. Ending the session wakes it too, and the loop condition then
    // stops it.
    while (s.active) {
        const auto& state = s.lastLeaseState;
        if (holdsLeaseFor(state, callId) && lease->currentSnapshot().ready) break;
        // Idle counts as broken because claim() was already called, so an idle controller is not
        // working on it. Lost with a reconnect pending is not broken and keeps the loop waiting.
        const bool broken = state.phase == CallEndpointLeasePhase::error || state.phase == CallEndpointLeasePhase::idle ||
                            state.phase == CallEndpointLeasePhase::releasing ||
                            (state.phase == CallEndpointLeasePhase::lost && !state.reconnectPending);
        if (broken || s.leaseWaitExpired) {
            s.inLeaseWait = false;
            throw CallPeerSessionFailure(Kind::endpointLease);
        }
        // No suspension lies between the checks above and this line, so a change that came earlier
        // has already been seen by them.
        s.acquisitionWaiter = async::Completer<void>();
        co_await s.acquisitionWaiter->future();
    }
    leaseTimer->cancel();
    s.inLeaseWait = false;
    if (!s.active) co_return;
    // Has to be noted before the refresh below, because claimIsCurrent compares the lease's epoch
    // with this value.
    s.ownershipEpoch = lease->currentSnapshot().ownershipEpoch;

    // The media base, refreshed under the lease.
    std::function<bool()> claimIsCurrent = [weak] {
        const auto alive = weak.lock();
        return alive && alive->_state->isClaimCurrent();
    };
    std::optional<CallPeerMediaBootstrap> refreshed;
    if (s.d.mediaBootstrapSource) {
        auto refresh = s.d.mediaBootstrapSource->refreshAfterLease(std::move(claimIsCurrent));
        refreshed = co_await std::move(refresh);
    }
    // Tested before the result: a session that ended during the refresh should stop quietly and
    // not report the missing bootstrap as a failure.
    if (!s.active) co_return;
    // Also taken when there is no bootstrap source at all, so the later steps may use the source
    // without testing it again.
    if (!refreshed) {
        throw CallPeerSessionFailure(Kind::mediaBootstrapUnavailable, nullptr,
                                     CallPeerSessionFailure::mediaBootstrapAfterLeaseMessage());
    }
    // No kind is demanded yet, because baseKind is only taken once the credentials are there.
    s.ensureBootstrapCurrent(std::nullopt);

    s.phase = Phase::turnCredentials;
    if (!s.d.turnCredentialsClient) throw CallPeerSessionFailure(Kind::turnCredentials);
    auto fetch = s.d.turnCredentialsClient->fetch(callId);
    auto credentials = co_await std::move(fetch);
    // Credentials that arrive after the end are dropped with the coroutine.
    if (!s.active) co_return;

    s.phase = Phase::engineCreation;
    {
        // Read again after the credentials were fetched, so the engine is built for the kind that
        // holds now and not the one seen before the wait.
        const auto bootstrap = s.d.mediaBootstrapSource->currentBootstrap();  // present: refreshed above
        if (!bootstrap || !s.isClaimCurrent()) throw CallPeerSessionFailure(Kind::mediaBootstrapUnavailable);
        s.baseKind = bootstrap->kind;
    }
    s.engine = std::make_shared<CallPeerConnectionEngine>(
        s.d.peerConnectionFactory, CallRelayPeerConnectionConfiguration(std::move(credentials), s.baseKind));
    const auto engine = s.engine;
    co_await engine->create();
    if (!s.active) co_return;
    // Creation may take a while; if the kind changed meanwhile, the engine was built for the wrong
    // base and the session ends with mediaBootstrapSuperseded.
    s.ensureBootstrapCurrent();

    s.phase = Phase::localAudio;
    {
        auto capture = s.d.localAudioCaptureFactory();
        s.audio = s.d.audioCoordinatorFactory ? s.d.audioCoordinatorFactory(std::move(capture), engine)
                                              : std::make_shared<CallPeerAudioCoordinator>(std::move(capture), engine);
    }
    const auto audio = s.audio;
    {
        // While the session is active, the end of the audio coordinator is a failure even if it
        // ended without an error; the cause is then null.
        const auto audioEnded = [weak](std::exception_ptr error) {
            const auto alive = weak.lock();
            if (!alive || !alive->_state->active) return;
            fail(alive, alive->_state->failure(Kind::localAudio, error), error);
        };
        // This future covers the whole life of the audio, so it is watched and not awaited. The
        // step waits for localAudioAttached() instead.
        audio->start().then([audioEnded] { audioEnded(nullptr); }, audioEnded);
    }
    co_await audio->localAudioAttached();
    if (!s.active) co_return;
    s.ensureBootstrapCurrent();

    // Recorded before bind(), so that the cleanup knows what to unbind should the binding throw or
    // end the session.
    s.boundAudio = audio;
    if (s.d.localAudioMuteController) s.d.localAudioMuteController->bind(callId, audio);
    // If bind() itself ended the session, the cleanup may have unbound before the binding took
    // effect, so it is undone here as well.
    if (!s.active) {
        if (s.d.localAudioMuteController) s.d.localAudioMuteController->unbind(audio);
        s.boundAudio.reset();
        co_return;
    }

    // Both presentations are bound for a voice base too, and each is recorded before the outside
    // call for the same reason as the audio.
    s.boundLocalVideoPresentation = s.localVideo;
    if (s.d.localVideoPresentationController) s.d.localVideoPresentationController->bind(callId, s.localVideo);
    if (!s.active) co_return;
    s.boundRemoteVideoPresentation = s.remoteVideo;
    if (s.d.bindRemoteVideoPresentation) s.d.bindRemoteVideoPresentation(callId, s.remoteVideo);
    if (!s.active) co_return;

    // A voice base gets no video coordinator. The camera control is bound straight to the local
    // video resources, and s.video stays null, which the cleanup uses to choose who disposes the
    // video resources.
    if (engine->configuration().baseKind() == DirectCallKind::voice) {
        s.boundCamera = s.localVideo;
        if (s.d.localVideoCameraController) s.d.localVideoCameraController->bind(callId, s.localVideo);
        if (!s.active) co_return;
    } else {
        s.phase = Phase::localVideo;
        bool noCamera = false;
        // Without this query a camera is assumed to be present.
        if (s.d.hasNoLocalCamera) {
            const auto query = s.d.hasNoLocalCamera();
            noCamera = co_await query;
        }
        if (!s.active) co_return;
        s.ensureBootstrapCurrent();
        // Without a camera the connection is prepared to receive video only, and the local
        // resources are marked before the video coordinator sees them.
        if (noCamera) {
            co_await engine->prepareInitialVideoReception(s.role == CallPeerNegotiationRole::caller);
            if (!s.active) co_return;
            s.ensureBootstrapCurrent();
            s.localVideo->markCameraUnavailable();
            if (!s.active) co_return;
            s.ensureBootstrapCurrent();
        }
        s.video = s.d.videoCoordinatorFactory
                      ? s.d.videoCoordinatorFactory(engine, s.localVideo, s.remoteVideo)
                      : std::make_shared<CallPeerVideoCoordinator>(engine, s.localVideo, s.remoteVideo);
        const auto video = s.video;
        {
            const auto videoEnded = [weak](std::exception_ptr error) {
                const auto alive = weak.lock();
                if (!alive || !alive->_state->active) return;
                fail(alive, alive->_state->failure(Kind::localVideo, error), error);
            };
            // As with audio, the future lasts as long as the video does, so a normal completion
            // during an active session is a failure too.
            video->start(noCamera).then([videoEnded] { videoEnded(nullptr); }, videoEnded);
        }
        // With no camera there is no local track whose attachment could be awaited.
        if (!noCamera) {
            co_await video->localVideoAttached();
            if (!s.active) co_return;
            s.ensureBootstrapCurrent();
        }
        // Comes after the attachment, so the camera control does not act on a track the connection
        // does not have yet.
        s.boundCamera = s.localVideo;
        if (s.d.localVideoCameraController) s.d.localVideoCameraController->bind(callId, s.localVideo);
        if (!s.active) co_return;
        // The renderer is awaited before negotiation begins, so it is there before the remote side
        // can send anything to show.
        co_await video->remoteRendererReady();
        if (!s.active) co_return;
        s.ensureBootstrapCurrent();
    }

    if (s.d.speakerphoneSessionFactory) {
        auto speakerphone = s.d.speakerphoneSessionFactory();
        // The factory may have ended the session. The new speakerphone is not stored yet, so the
        // cleanup cannot find it and it has to be disposed here.
        if (!s.active) {
            if (speakerphone) speakerphone->dispose().then({}, ignoreError);
            co_return;
        }
        // No speakerphone session is acceptable; the call goes on without that control.
        if (speakerphone) {
            s.speakerphone = speakerphone;
            s.boundSpeakerphone = speakerphone;
            if (s.d.localSpeakerphoneController) s.d.localSpeakerphoneController->bind(callId, speakerphone);
            if (!s.active) {
                if (s.d.localSpeakerphoneController) s.d.localSpeakerphoneController->unbind(speakerphone);
                speakerphone->dispose().then({}, ignoreError);
                co_return;
            }
        }
    }

    s.phase = Phase::negotiation;
    // The speakerphone calls above may have run outside code, so the base is checked again before
    // signalling objects are built on it.
    s.ensureBootstrapCurrent();
    // An injected bridge is used by copy; otherwise one is made over the signalling client.
    auto bridge = s.d.outboundBridge ? *s.d.outboundBridge : CallPeerSignalingOutboundBridge(s.d.signalingClient);
    s.negotiation = s.d.negotiationLifecycleFactory(engine, std::move(bridge), s.d.signalingClient, lease);
    if (!s.negotiation) throw CallPeerSessionFailure(Kind::negotiation);
    const auto negotiation = s.negotiation;

    if (s.d.mediaEstablishmentBinder) {
        // Binds the probe for the first wait. Later ones come from onEstablishmentTransport() when
        // the transport is lost or returns.
        bindEstablishmentProbe(weak);
        s.establishmentTransport = engine->connectionStates().listen(
            [weak](const CallPeerConnectionTransportState& state) {
                if (const auto alive = weak.lock()) onEstablishmentTransport(alive, state);
            },
            [](std::exception_ptr) {}, [] {});
    }

    if (s.d.screenBindingFactory) {
        // The factory may return null, in which case the session has no screen binding to start or
        // close.
        s.screen = s.d.screenBindingFactory(negotiation, lease);
        if (s.screen) s.screen->start();
    }

    // Each change is passed on to the session's own listeners, which read the value afresh; the
    // argument is not used.
    s.eligibilityListenerRemoval = negotiation->listenPhysicalApplyEligibility(
        [weak](const CallMediaNegotiationPhysicalApplyEligibilityPtr&) {
            if (const auto alive = weak.lock()) alive->_state->notifyPhysicalApplyEligibility();
        });

    {
        CallMediaPhysicalApplicationCoordinator::Dependencies dependencies;
        dependencies.callId = callId;
        dependencies.callRevision = s.d.call.revision;
        dependencies.callKind = s.baseKind;
        // Weak, because the state owns the physical coordinator and a strong pointer back to the
        // session would keep both alive for good.
        dependencies.eligibilitySource = std::weak_ptr<CallPeerSessionPhysicalApplyEligibilitySource>(self);
        dependencies.admissionSource = std::weak_ptr<CallPeerSessionPhysicalMutationAdmissionSource>(self);
        dependencies.localVideoResources = s.localVideo;
        dependencies.remoteVideoResources = s.remoteVideo;
        dependencies.peerVideoCoordinator = s.video;
        dependencies.remoteSourceResolver = std::make_shared<CallPeerEnginePhysicalApplicationRemoteSourceResolver>(engine);
        // Zero stands for no generation: the session is gone or its negotiation does not exist.
        dependencies.readPeerGeneration = [weak]() -> std::int64_t {
            const auto alive = weak.lock();
            return alive && alive->_state->negotiation ? alive->_state->negotiation->currentPeerGeneration() : 0;
        };
        dependencies.readHandleToken = [weak]() -> std::shared_ptr<CallPeerHandleLifetimeToken> {
            const auto alive = weak.lock();
            if (!alive || !alive->_state->engine) return nullptr;
            const auto& e = alive->_state->engine;
            // A token is given only while the engine is ready, so work prepared against a closing
            // connection finds none.
            return e->state() == CallPeerConnectionEngineState::ready ? e->currentHandleToken() : nullptr;
        };
        dependencies.readLocalVideoSender = [weak]() -> CallPeerLocalVideoSenderMutationSelection {
            const auto alive = weak.lock();
            return alive ? alive->currentLocalVideoSenderMutation() : CallPeerLocalVideoSenderMutationSelection::notReady();
        };
        dependencies.isSessionEnded = [weak] {
            const auto alive = weak.lock();
            // A session that no longer exists counts as ended.
            return !alive || alive->_state->isTerminal();
        };
        dependencies.hasNoLocalCamera = s.d.hasNoLocalCamera;
        // The lease a busy admission lacked is given back with a change of negotiation state.
        dependencies.listenAdmissionChanges = [weak](std::function<void()> listener) -> std::function<void()> {
            const auto alive = weak.lock();
            // The caller may always call what it gets back, even when there was nothing to
            // subscribe to.
            if (!alive || !alive->_state->negotiation) return [] {};
            return alive->_state->negotiation->listenOrdinaryMediaNegotiationState(std::move(listener));
        };
        dependencies.clock = s.clock;
        s.physical = CallMediaPhysicalApplicationCoordinator::create(std::move(dependencies));
        // The remover is not kept: the subscription belongs to the physical coordinator, and the
        // weak capture makes late evidence harmless.
        s.physical->listenPhysicalApplicationEvidence([weak](const CallMediaPhysicalApplicationEvidencePtr& evidence) {
            if (const auto alive = weak.lock()) alive->_state->notifyPhysicalApplicationEvidence(evidence);
        });
    }

    if (s.d.acknowledgementCoordinatorFactory) s.acknowledgement = s.d.acknowledgementCoordinatorFactory(s.physical);
    // If the factory ended the session, beginPhysicalTerminal() ran while the acknowledgement was
    // still null and missed it, so it is disposed here.
    if (s.isTerminal()) {
        if (s.acknowledgement) s.acknowledgement->dispose();
        co_return;
    }
    s.ensureBootstrapCurrent();
    // The acknowledgement starts ahead of the physical coordinator, so it is already running when
    // applications may begin.
    if (s.acknowledgement) s.acknowledgement->start();
    if (!s.active) co_return;
    s.ensureBootstrapCurrent();
    s.physical->start();
    if (!s.active) co_return;
    s.ensureBootstrapCurrent();

    // Set before the call, so that a failure at once inside it is already stamped as after the
    // start of negotiation and is not retried as a set-up failure.
    s.negotiationStarted = true;
    // Suspends for as long as the negotiation lives, which is the normal state of a running call.
    co_await negotiation->start(callId, s.d.call.revision, s.role);
    // A negotiation that ends while the session is active has ended unasked. After a dispose or an
    // earlier failure active is false, and this end is expected.
    if (s.active) throw CallPeerSessionFailure(Kind::negotiation);
}

// Goes through all steps whatever fails, keeps the first recorded error and throws it at the end
// wrapped as a cleanup failure. Several disposals are begun early and awaited later; their time
// limit runs from the beginning, so overlapping steps do not add up their limits.
QCoro::Task<void> PeerSessionState::cleanupResources(Self self) {
    auto& s = *self->_state;
    auto& clock = *s.clock;
    const auto limit = CallPeerSessionCoordinator::teardownStepTimeout;
    std::exception_ptr first;
    const auto record = [&first](std::exception_ptr error) {
        // Later errors are often consequences of the first, so only that one is kept.
        if (error && !first) first = error;
    };
    // For steps that return no future: an exception is noted and the teardown goes on.
    const auto attempt = [&record](const auto& step) {
        try {
            step();
        } catch (...) {
            record(std::current_exception());
        }
    };
    // Every wait below is bounded, so that a step that never settles cannot hold back the
    // release of the endpoint lease.
    const auto started = [&clock, limit](const auto& begin) -> async::Future<void> {
        // Begins the step immediately; a throw before any future exists becomes a failed future,
        // so callers handle both cases alike.
        try {
            return bounded(clock, begin(), limit);
        } catch (...) {
            return async::Future<void>::failed(std::current_exception());
        }
    };

    // Detached first, so that releasing the lease further down is not taken for a loss.
    if (auto detach = std::exchange(s.detachLeaseListeners, {})) attempt(detach);
    // Closing the engine changes the transport state; without the subscription that does not reach
    // the probe logic.
    s.establishmentTransport = {};

    std::optional<async::Future<void>> screenClosed;
    // Begun now and awaited near the end, so closing the screen does not delay the steps between.
    if (s.screen) screenClosed = started([&s] { return s.screen->close(); });

    std::optional<async::Future<void>> negotiationDisposed;
    bool waitNegotiationBeforeVideo = false;
    if (s.negotiation) {
        // Begun before the video goes, so that negotiation stops using the tracks and senders
        // disposed below.
        negotiationDisposed = started([&s] { return s.negotiation->dispose(); });
        try {
            // When a physical change holds or is acquiring the negotiation's lease, the video must
            // stay until the negotiation has let go of it.
            waitNegotiationBeforeVideo = s.negotiation->physicalMutationAdmissionSnapshot().holdsOrAcquiresLease();
        } catch (...) {
            // If that cannot be read, the slower order is taken, which is right in both cases.
            waitNegotiationBeforeVideo = true;
        }
    }

    // The session is already terminal here, so the listeners are told null: nothing may be applied
    // any more.
    s.notifyPhysicalApplyEligibility();

    if (auto speakerphone = std::exchange(s.boundSpeakerphone, nullptr); speakerphone && s.d.localSpeakerphoneController) {
        // Controls are unbound before their targets are disposed, so a user action cannot reach a
        // closing object.
        attempt([&] { s.d.localSpeakerphoneController->unbind(speakerphone); });
    }
    if (auto audio = std::exchange(s.boundAudio, nullptr); audio && s.d.localAudioMuteController) {
        attempt([&] { s.d.localAudioMuteController->unbind(audio); });
    }

    if (s.physicalTerminal) {
        const auto terminal = bounded(clock, *s.physicalTerminal, limit);
        // An application already under way may still use the video resources. Its error is not
        // recorded, because the wait is only about order.
        co_await outcomeOf(terminal);
    }
    if (waitNegotiationBeforeVideo) {
        const auto disposal = *negotiationDisposed;
        // The outcome is not lost: the same future is awaited again below and recorded there.
        co_await outcomeOf(disposal);
    }

    if (s.engine) {
        try {
            // Started without waiting and with its error ignored; disposing the engine later is
            // the step that counts.
            s.engine->disposeLocalVideoSenderMutations().then({}, ignoreError);
        } catch (...) {
        }
    }

    std::optional<async::Future<void>> remoteDisposed;
    // Without a video coordinator the remote resources are disposed directly; otherwise the call
    // goes to the coordinator, which was given them.
    if (!s.video) remoteDisposed = started([&s] { return s.remoteVideo->dispose(); });

    std::optional<async::Future<void>> speakerphoneDisposed;
    if (auto speakerphone = std::exchange(s.speakerphone, nullptr)) {
        // Capturing the local by reference is fine because started() runs the lambda before it
        // returns.
        speakerphoneDisposed = started([&speakerphone] { return speakerphone->dispose(); });
    }

    // Awaited in any case before the video resources go, even when the earlier wait was skipped.
    if (negotiationDisposed) {
        const auto step = *negotiationDisposed;
        const auto outcome = co_await outcomeOf(step);
        record(outcome.error);
    }

    if (auto removal = std::exchange(s.eligibilityListenerRemoval, {})) attempt(removal);
    // Cleared after the null was delivered above, so no listener misses the end.
    s.eligibilityListeners.clear();
    s.evidenceListeners.clear();

    // Follows the negotiation and precedes the video disposal, so the camera control does not act
    // on resources that are closing.
    if (auto camera = std::exchange(s.boundCamera, nullptr); camera && s.d.localVideoCameraController) {
        attempt([&] { s.d.localVideoCameraController->unbind(camera); });
    }

    // The same test as for the remote resources: each resource is disposed either directly or
    // through the coordinator.
    if (!s.video) {
        {
            const auto step = started([&s] { return s.localVideo->dispose(); });
            const auto outcome = co_await outcomeOf(step);
            record(outcome.error);
        }
    } else {
        {
            const auto step = started([&s] { return s.video->dispose(); });
            const auto outcome = co_await outcomeOf(step);
            record(outcome.error);
        }
    }

    // The presentations are unbound after the video disposal and given the recorded object, not
    // whatever is bound by now.
    if (auto presentation = std::exchange(s.boundLocalVideoPresentation, nullptr);
        presentation && s.d.localVideoPresentationController) {
        attempt([&] { s.d.localVideoPresentationController->unbind(presentation); });
    }
    if (auto presentation = std::exchange(s.boundRemoteVideoPresentation, nullptr);
        presentation && s.d.unbindRemoteVideoPresentation) {
        attempt([&] { s.d.unbindRemoteVideoPresentation(presentation); });
    }

    // The audio is told before the engine goes and disposed after it, so the connection closes
    // while the audio objects it uses still exist.
    if (s.audio) s.audio->prepareForPeerDisposal();
    if (s.engine) {
        const auto step = started([&s] { return s.engine->dispose(); });
        const auto outcome = co_await outcomeOf(step);
        record(outcome.error);
    }
    if (s.audio) {
        const auto step = started([&s] { return s.audio->dispose(); });
        const auto outcome = co_await outcomeOf(step);
        record(outcome.error);
    }
    // The steps begun earlier are collected here; one that has already settled costs no further
    // wait.
    if (speakerphoneDisposed) {
        const auto step = *speakerphoneDisposed;
        const auto outcome = co_await outcomeOf(step);
        record(outcome.error);
    }
    if (screenClosed) {
        const auto step = *screenClosed;
        const auto outcome = co_await outcomeOf(step);
        record(outcome.error);
    }
    if (remoteDisposed) {
        const auto step = *remoteDisposed;
        const auto outcome = co_await outcomeOf(step);
        record(outcome.error);
    }

    // Last: the endpoint is let go only after the connection and every device were.
    if (s.lease) {
        {
            const auto step = started([&s] { return s.lease->release(); });
            const auto outcome = co_await outcomeOf(step);
            record(outcome.error);
        }
        // Runs even if the release failed or timed out, since its outcome was only recorded.
        attempt([&s] { s.lease->dispose(); });
    }

    if (first) throw CallPeerSessionFailure(Kind::cleanup, first);
}

}  // namespace detail

// The wiring is done here and not in the constructor, because the callbacks need a weak pointer
// and that exists only once a shared_ptr owns the object.
std::shared_ptr<CallPeerSessionCoordinator> CallPeerSessionCoordinator::create(CallPeerSessionDependencies dependencies) {
    std::shared_ptr<CallPeerSessionCoordinator> self(new CallPeerSessionCoordinator(std::move(dependencies)));
    auto& s = *self->_state;
    const std::weak_ptr<CallPeerSessionCoordinator> weak = self;
    s.localVideo = CallLocalVideoResourceLifecycle::create(s.d.call.callId, s.d.call.revision,
                                                           s.d.localVideoCaptureFactory, s.d.localVideoRendererFactory);
    s.remoteVideo = CallRemoteVideoResourceLifecycle::create(
        s.d.call.callId, s.d.call.revision,
        [weak]() -> std::optional<CallRemoteVideoResourceContext> {
            const auto alive = weak.lock();
            return alive ? alive->_state->readRemoteContext() : std::nullopt;
        },
        s.d.remoteVideoRendererFactory,
        [weak] {
            // True when no physical application is running, which includes a coordinator that is
            // gone or has not reached that step.
            const auto alive = weak.lock();
            return !alive || !alive->_state->physical || !alive->_state->physical->hasApplicationInProgress();
        });
    return self;
}

CallPeerSessionCoordinator::CallPeerSessionCoordinator(CallPeerSessionDependencies dependencies)
    : _state(std::make_shared<detail::PeerSessionState>()) {
    _state->d = std::move(dependencies);
    _state->clock = _state->d.clock ? _state->d.clock : &async::systemClock();
    // Gives the result an error handler from the outset, so a failure is handled even if the owner
    // drops the future from start().
    _state->lifecycle.future().then({}, ignoreError);
}

// Starts no teardown. A suspended run or cleanup holds the coordinator, so destruction comes only
// after those have let go.
CallPeerSessionCoordinator::~CallPeerSessionCoordinator() = default;

// The returned future does not tell that the call is connected: it stays open while the session
// runs and settles when it has ended and been cleaned up.
async::Future<void> CallPeerSessionCoordinator::start() {
    auto& s = *_state;
    if (s.disposed) return async::Future<void>::failed(std::make_exception_ptr(CallPeerSessionFailure(Kind::disposed)));
    // A second start gets a failed future of its own; the running session and its lifecycle are
    // untouched.
    if (s.started) {
        return async::Future<void>::failed(std::make_exception_ptr(CallPeerSessionFailure(Kind::alreadyStarted)));
    }
    // Set before the checks, so a rejected start uses the session up as well.
    s.started = true;

    // The first failing check decides the kind. A revision of 0 passes, while -1 and
    // 9007199254740992 give invalidRevision.
    const auto& call = s.d.call;
    std::optional<Kind> invalid;
    if (!isBackendObjectId(call.callId)) {
        invalid = Kind::invalidCallId;
    } else if (call.revision < 0 || call.revision > 9007199254740991LL) {
        invalid = Kind::invalidRevision;
    } else if (!call.isParticipant(s.d.localUserId)) {
        invalid = Kind::notParticipant;
    } else if (call.status != DirectCallStatus::accepted) {
        invalid = Kind::invalidCallState;
    }
    if (invalid) {
        // No cleanup is started, as nothing was activated yet. active stays false, and the failure
        // has no phase, so it is not offered for retry.
        s.failed = true;
        auto failure = std::make_exception_ptr(CallPeerSessionFailure(*invalid));
        s.finishLifecycle(failure);
        return async::Future<void>::failed(failure);
    }

    s.role = call.isCaller(s.d.localUserId) ? CallPeerNegotiationRole::caller : CallPeerNegotiationRole::callee;
    s.localVideo->activate();
    s.remoteVideo->activate();
    // Has to be set before run(), which may get through several steps before its first suspension
    // and would stop at the first active test.
    s.active = true;
    detail::PeerSessionState::run(shared_from_this());
    return s.lifecycle.future();
}

// Works before start() too: the cleanup then disposes the video resources made in create(), and
// the lifecycle completes normally.
async::Future<void> CallPeerSessionCoordinator::dispose() {
    auto& s = *_state;
    if (s.disposal) return *s.disposal;
    async::Completer<void> done;
    // Stored before anything else happens, so a nested call from a callback gets this result and
    // does not start a second disposal.
    s.disposal = done.future();
    s.disposal->then({}, ignoreError);
    // Read before failed is set below; disposeBody() needs to know whether another path is already
    // going to settle the lifecycle.
    const bool hadFailed = s.failed;
    s.disposed = true;
    // disposed is already set, so leaseLossBody() completes the lifecycle normally despite the
    // false, unless the cleanup failed.
    if (s.leaseLossReconciliation && !s.leaseLossReconciliation->isCompleted()) s.leaseLossReconciliation->complete(false);
    s.failed = true;
    s.beginPhysicalTerminal();
    s.active = false;
    detail::PeerSessionState::disposeBody(shared_from_this(), done, hadFailed);
    return *s.disposal;
}

// Null before the negotiation exists and after the end, the same value that listeners get when the
// session closes.
CallMediaNegotiationPhysicalApplyEligibilityPtr CallPeerSessionCoordinator::currentPhysicalApplyEligibility()
    const {
    const auto& s = *_state;
    if (s.isTerminal() || !s.negotiation) return nullptr;
    return s.negotiation->currentPhysicalApplyEligibility();
}

// The listener is not called on subscribing, so a subscriber reads the current value itself. After
// the end nothing is stored and the remover does nothing.
std::function<void()> CallPeerSessionCoordinator::listenPhysicalApplyEligibility(
    CallMediaPhysicalApplyEligibilityListener listener) {
    auto& s = *_state;
    if (s.failed || s.disposed) return [] {};
    const auto id = s.nextEligibilityListener++;
    s.eligibilityListeners.emplace(id, std::move(listener));
    // The remover holds the state weakly and erases by id, so it may be called late or repeatedly
    // without effect.
    const std::weak_ptr<detail::PeerSessionState> weak = _state;
    return [weak, id] {
        if (const auto state = weak.lock()) state->eligibilityListeners.erase(id);
    };
}

std::function<void()> CallPeerSessionCoordinator::listenPhysicalApplicationEvidence(
    CallMediaPhysicalApplicationEvidenceListener listener) {
    auto& s = *_state;
    // An empty listener is refused, as calling it would throw.
    if (s.failed || s.disposed || !listener) return [] {};
    const auto id = s.nextEvidenceListener++;
    s.evidenceListeners.emplace(id, std::move(listener));
    const std::weak_ptr<detail::PeerSessionState> weak = _state;
    return [weak, id] {
        if (const auto state = weak.lock()) state->evidenceListeners.erase(id);
    };
}

// Does not test for the end, so the last evidence can still be read from a closed session.
CallMediaPhysicalApplicationEvidencePtr CallPeerSessionCoordinator::currentPhysicalApplicationEvidence() const {
    const auto& s = *_state;
    return s.physical ? s.physical->currentPhysicalApplicationEvidence() : nullptr;
}

// Tells two refusals apart: disposed is final, while notEligible means that the session is not
// active or negotiation does not exist yet. The negotiation decides the rest.
CallMediaPhysicalMutationAdmissionResult CallPeerSessionCoordinator::tryAcquirePhysicalMutation(
    const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    auto& s = *_state;
    if (s.failed || s.disposed) return CallMediaPhysicalMutationAdmissionResult::disposed();
    if (s.active && s.negotiation) return s.negotiation->tryAcquirePhysicalMutation(eligibility);
    return CallMediaPhysicalMutationAdmissionResult::notEligible();
}

// The cleanup keeps the negotiation pointer, so its snapshot is still given after the end; without
// one the answer says only whether the session is over.
CallMediaPhysicalMutationAdmissionSnapshot CallPeerSessionCoordinator::physicalMutationAdmissionSnapshot() const {
    const auto& s = *_state;
    if (s.negotiation) return s.negotiation->physicalMutationAdmissionSnapshot();
    return CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(s.failed || s.disposed);
}

// Gives one line each for negotiation, admission and physical application; parts not built yet
// read as not constructed, so it may be called in any phase.
QString CallPeerSessionCoordinator::developerReadout() const {
    const auto& s = *_state;
    const QString negotiation =
        s.negotiation ? s.negotiation->ordinaryNegotiationDiagnostic() : QStringLiteral("not constructed");
    const QString physical =
        s.physical ? toString(s.physical->currentSnapshot()) : QStringLiteral("not constructed");
    return QStringLiteral("negotiation: %1\nadmission: %2\nphysical: %3")
        .arg(negotiation, toString(physicalMutationAdmissionSnapshot()), physical);
}

// Not ready before the engine exists and after the session ended, so a caller cannot start
// changing the sender of a closing connection.
CallPeerLocalVideoSenderMutationSelection CallPeerSessionCoordinator::currentLocalVideoSenderMutation() const {
    const auto& s = *_state;
    if (s.isTerminal() || !s.engine) return CallPeerLocalVideoSenderMutationSelection::notReady();
    return s.engine->currentLocalVideoSenderMutation();
}

bool CallPeerSessionCoordinator::isStarted() const { return _state->started; }
bool CallPeerSessionCoordinator::isActive() const { return _state->active; }
// Also true after a plain dispose(); test isDisposed() to tell an intended end from a failure.
bool CallPeerSessionCoordinator::isFailed() const { return _state->failed; }
bool CallPeerSessionCoordinator::isDisposed() const { return _state->disposed; }
CallPeerSessionPhase CallPeerSessionCoordinator::phase() const { return _state->phase; }
// This and the accessors below it are null until runSteps() reaches the matching step. The cleanup
// disposes the objects but does not reset the pointers, so a non-null result does not mean the
// object is still usable.
std::shared_ptr<CallPeerConnectionEngine> CallPeerSessionCoordinator::engine() const { return _state->engine; }
std::shared_ptr<CallEndpointLeaseController> CallPeerSessionCoordinator::endpointLeaseController() const {
    return _state->lease;
}
std::shared_ptr<CallPeerSessionNegotiationLifecycle> CallPeerSessionCoordinator::negotiationLifecycle() const {
    return _state->negotiation;
}
std::shared_ptr<CallMediaPhysicalApplicationCoordinator> CallPeerSessionCoordinator::physicalApplication() const {
    return _state->physical;
}
std::shared_ptr<CallPeerAudioCoordinator> CallPeerSessionCoordinator::audioCoordinator() const { return _state->audio; }
std::shared_ptr<CallPeerVideoCoordinator> CallPeerSessionCoordinator::videoCoordinator() const { return _state->video; }
// The video resources are made in create(), so unlike the other parts they are there before
// start().
const std::shared_ptr<CallLocalVideoResourceLifecycle>& CallPeerSessionCoordinator::localVideoResources() const {
    return _state->localVideo;
}
const std::shared_ptr<CallRemoteVideoResourceLifecycle>& CallPeerSessionCoordinator::remoteVideoResources() const {
    return _state->remoteVideo;
}

}  // namespace trivalo::calls
