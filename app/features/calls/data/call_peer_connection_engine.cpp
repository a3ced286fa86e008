/*
 * Takes one peer connection of a call from creation to close and keeps its negotiation, candidate
 * and attachment operations from overlapping in the handle. The engine's methods work on a shared
 * state that their coroutines hold strongly and the handle's callbacks weakly, so a close can
 * finish after the engine object is gone. create() must succeed first; then gated operations run
 * through `operationInFlight`, while handle events are republished on the engine's streams.
 * Starting a creation or a close raises `generation`, and work that finishes under an older number
 * ends in a failure or is dropped. A close is final.
 */
#include "features/calls/data/call_peer_connection_engine.h"

#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_local_video_sender_mutation_models.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace trivalo::calls {

using async::Completer;
using async::Future;
using async::StreamController;
using async::StreamSubscription;
using State = CallPeerConnectionEngineState;
using Kind = CallPeerConnectionFailureKind;

QString toName(CallPeerConnectionEngineState state) {
    switch (state) {
    case State::idle: return QStringLiteral("idle");
    case State::creating: return QStringLiteral("creating");
    case State::ready: return QStringLiteral("ready");
    case State::closing: return QStringLiteral("closing");
    case State::closed: return QStringLiteral("closed");
    case State::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enum, which gives a null string.
    return {};
}

namespace {

// Named once because each is used by several refusals or runs of the same operation, and callers
// can read it back through operation().
const QString attachLocalAudioOperation = QStringLiteral("attachLocalAudio");
const QString attachLocalVideoOperation = QStringLiteral("attachLocalVideo");
const QString initialVideoReceptionOperation = QStringLiteral("prepareInitialVideoReception");
const QString videoTransceiverOperation = QStringLiteral("prepareVideoTransceiverCapability");
const QString armExpectationOperation = QStringLiteral("armIncomingVideoMediaBindingExpectation");

// Serves idle, creating and failed alike, since none of these states has a usable handle. Each
// call builds a new object, so callers must compare kind and operation; equality by identity only
// suits the shared failures such as closedError().
std::exception_ptr notReadyFailure(const QString& operation) {
    return std::make_exception_ptr(
        CallPeerConnectionFailure(Kind::negotiation, QStringLiteral("Engine WebRTC ainda não está pronta."), operation));
}

// Has the same kind as the not-ready failure, so only the message separates the two. It is raised
// before the handle sees the request, which can therefore be made again once the gate is free.
std::exception_ptr busyFailure(const QString& operation) {
    return std::make_exception_ptr(CallPeerConnectionFailure(
        Kind::negotiation, QStringLiteral("Outra operação WebRTC ainda está em curso."), operation));
}

// Stands in for the handle's own error, of which nothing but the operation's name is passed on.
std::exception_ptr negotiationFailure(const QString& operation) {
    return std::make_exception_ptr(
        CallPeerConnectionFailure(Kind::negotiation, QStringLiteral("Falha na operação WebRTC."), operation));
}

// Covers two cases: a handle that failed at a media step, and a media request refused here because
// the track, the base kind or the order of calls does not fit.
std::exception_ptr mediaFailure(const QString& operation) {
    return std::make_exception_ptr(
        CallPeerConnectionFailure(Kind::media, QStringLiteral("Falha na midia da conexao WebRTC."), operation));
}

// An exception that is not an engine failure gives false for every kind, because `of` returns null
// for it.
bool hasKind(const std::exception_ptr& error, Kind kind) {
    const auto* failure = CallPeerConnectionFailure::of(error);
    return failure && failure->kind() == kind;
}

// Stored results are handed out again later; an error nobody awaits must not be reported.
template<class T>
Future<T> observed(Future<T> future) {
    if constexpr (std::is_void_v<T>) {
        future.then([] {}, [](std::exception_ptr) {});
    } else {
        future.then([](const T&) {}, [](std::exception_ptr) {});
    }
    return future;
}

// Starts `task` into a completer whose future the caller stores first: a task that finishes at
// once must find its own result already stored (it clears it).
template<class T>
void settle(Completer<T> completer, QCoro::Task<T> task) {
    async::detail::settleFromTask<T>(std::move(task), std::move(completer));
}

// Trimmed-empty ids and exceptions while reading both count as invalid.
bool isValidAudioTrack(const std::shared_ptr<QuorvelCallLocalAudioTrack>& track) {
    try {
        return track && track->isUsable() && !track->id().trimmed().isEmpty();
    } catch (...) {
        return false;
    }
}

bool isValidVideoTrack(const std::shared_ptr<QuorvelCallLocalVideoTrack>& track) {
    try {
        // Stricter than the audio test: a usable track that is switched off is refused too. The id
        // comes from the engine track behind the wrapper, which may itself be null.
        if (!track || !track->isUsable() || !track->isEnabled()) return false;
        const auto& engineTrack = track->mediaStreamTrack();
        return engineTrack && !engineTrack->id().trimmed().isEmpty();
    } catch (...) {
        return false;
    }
}

}  // namespace

namespace detail {

// Lives apart from the engine so that a running coroutine can keep it alive. The coroutines take a
// shared pointer to it by value; callbacks handed to the handle take a weak one, because the state
// itself owns the handle and the subscriptions.
struct PeerConnectionEngineState : std::enable_shared_from_this<PeerConnectionEngineState> {
    PeerConnectionEngineState(std::shared_ptr<CallPeerConnectionFactory> factory,
                              CallRelayPeerConnectionConfiguration configuration)
        : factory(std::move(factory)), configuration(std::move(configuration)) {}

    std::shared_ptr<CallPeerConnectionFactory> factory;
    const CallRelayPeerConnectionConfiguration configuration;
    // The four controllers exist from construction and are closed only at the end of closeRun, so
    // a listener may subscribe before create() and stays subscribed when a failed creation is
    // tried again.
    StreamController<CallLocalIceEventPtr> localIceEvents;
    StreamController<CallPeerRemoteAudioTrackEvent> remoteAudioEvents;
    StreamController<CallPeerRemoteVideoTrackEvent> remoteVideoEvents;
    StreamController<CallPeerConnectionTransportState> transportStates;
    State state = State::idle;
    // Set together with `handleToken` when a creation succeeds and taken out together when a close
    // starts. Code that finds a current token can thus rely on a handle being present.
    std::shared_ptr<CallPeerConnectionHandle> handle;
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;
    // The media of the latest remote video event; dropped when the close starts.
    std::shared_ptr<QuorvelCallRemoteVideoMedia> currentRemoteVideoMedia;
    std::optional<StreamSubscription> remoteAudioSubscription;
    std::optional<StreamSubscription> remoteVideoSubscription;
    std::optional<StreamSubscription> transportStateSubscription;
    std::shared_ptr<QuorvelCallLocalAudioTrack> localAudioTrack;
    // Which track the kept attachment belongs to. Weak, so that the close can drop the track
    // (the capture owns it) while a later call with the same track still gets the old result.
    std::weak_ptr<QuorvelCallLocalAudioTrack> localAudioAttachmentTrack;
    // Once set it is never cleared, not even after a failure or a close. That makes the audio
    // attachment a one-time step: the same track gets the stored outcome and another track is
    // refused.
    std::optional<Future<void>> localAudioAttachment;
    std::shared_ptr<QuorvelCallLocalVideoTrack> localVideoTrack;
    std::weak_ptr<QuorvelCallLocalVideoTrack> localVideoAttachmentTrack;
    std::optional<Future<void>> localVideoAttachment;
    // Also kept for good once the handle was asked. It excludes a local video attachment, and an
    // existing local video attachment excludes it.
    std::optional<Future<void>> initialVideoReception;
    // Unlike the attachments, this one is forgotten when the preparation fails, so that it can be
    // tried again, and when the close starts.
    std::optional<Future<void>> videoTransceiverPreparation;
    // Present only while a creation runs, so that concurrent create() calls share one run and a
    // close can wait for it.
    std::optional<Future<void>> creation;
    std::optional<Future<void>> closing;
    // Names the connection attempt that work belongs to. For example, a first create() raises it
    // from 0 to 1 and a close during that creation raises it to 2; when the factory then answers,
    // the run still holds 1 and knows its handle is no longer wanted.
    std::int64_t generation = 0;
    // The gate: set just before a gated call enters the handle and cleared by endOperation() once
    // its outcome is known. Arming the binding expectation, disposing sender mutations and reading
    // statistics do not take part in it.
    bool operationInFlight = false;
    // The operation in flight is a remote candidate being added (see runDescription).
    bool candidateInFlight = false;
    // Operations waiting for the operation in flight to end (see addRemoteCandidate, runDescription).
    std::vector<Completer<void>> idleWaiters;
    // Set by dispose() and the destructor and never cleared. It overrides `state` in the tests
    // below, so no event is published afterwards whatever the state says.
    bool disposed = false;

    // The operation in flight ended (or the engine is closing): every waiting candidate looks again.
    void wakeIdleWaiters() {
        // The list is emptied before the first waiter is completed. A waiter that wakes, finds the
        // gate taken again and queues itself once more then lands in the new list instead of
        // changing the one being walked.
        for (auto& waiter : std::exchange(idleWaiters, {})) {
            if (!waiter.isCompleted()) waiter.complete();
        }
    }
    void endOperation() {
        // Both flags must be down before anyone is woken, or the waiters would see the gate still
        // closed and go back to waiting for a wake-up that has already happened.
        operationInFlight = false;
        candidateInFlight = false;
        wakeIdleWaiters();
    }

    bool isReady() const { return !disposed && state == State::ready; }
    // Failed does not count as shut down, because create() may still start again from there.
    // Waiting loops test this as well as the gate: a close wakes them while the operation may
    // still be in flight, and without the test they would wait again.
    bool isShutDown() const { return disposed || state == State::closing || state == State::closed; }
    // The test for work that resumes after a wait: besides being ready, the engine must still be
    // on the attempt `g` with its handle in place.
    bool isCurrent(std::int64_t g) const { return !disposed && generation == g && state == State::ready && handle; }
    bool isVideoBased() const { return configuration.baseKind() == DirectCallKind::video; }

    // Null both when there is no handle and when the handle lacks the relay-only interface. The
    // pointer is not an owner, so use it at once and do not keep it across a wait.
    CallRelayOnlyPeerConnectionHandle* relayHandle() const {
        return dynamic_cast<CallRelayOnlyPeerConnectionHandle*>(handle.get());
    }
    std::shared_ptr<CallPeerHandleLifetimeToken> currentHandleToken() const {
        return isReady() ? handleToken : nullptr;
    }
};

}  // namespace detail

namespace {

using EngineState = detail::PeerConnectionEngineState;
using StatePtr = std::shared_ptr<EngineState>;

// ---- Publication of handle events -----------------------------------------------------------

template<class T>
void publish(const StatePtr& s, std::int64_t g, StreamController<T>& target, T value) {
    // The generation is tested at delivery and not at subscription, so an event that was already
    // under way when a close began is dropped here.
    if (s->isCurrent(g) && !target.isClosed()) target.add(std::move(value));
}

// Obeys the same test as values do. As closeRun raises the generation before it cancels or closes
// anything, errors caused by the close itself do not reach listeners.
template<class T>
void publishError(const StatePtr& s, std::int64_t g, StreamController<T>& target, std::exception_ptr error) {
    if (s->isCurrent(g) && !target.isClosed()) target.addError(std::move(error));
}

// The handle's error object is ignored and replaced by a media failure. `failed` serves both the
// error callback and the one without arguments after it, so both reach listeners as the same
// "remoteAudio" failure.
StreamSubscription subscribeRemoteAudio(const StatePtr& s, std::int64_t g, CallPeerConnectionHandle& handle) {
    std::weak_ptr<EngineState> weak = s;
    const auto failed = [weak, g] {
        if (auto s = weak.lock()) publishError(s, g, s->remoteAudioEvents, mediaFailure(QStringLiteral("remoteAudio")));
    };
    return handle.remoteAudioTracks().listen(
        [weak, g](const CallPeerRemoteAudioTrackEvent& event) {
            if (auto s = weak.lock()) publish(s, g, s->remoteAudioEvents, event);
        },
        [failed](std::exception_ptr) { failed(); }, failed);
}

// Subscribed only in video-based calls. It does not go through publish() because the media must be
// stored between the test and the delivery, and an outdated event must not overwrite the stored
// media.
StreamSubscription subscribeRemoteVideo(const StatePtr& s, std::int64_t g, CallPeerConnectionHandle& handle) {
    std::weak_ptr<EngineState> weak = s;
    const auto failed = [weak, g] {
        if (auto s = weak.lock()) publishError(s, g, s->remoteVideoEvents, mediaFailure(QStringLiteral("remoteVideo")));
    };
    return handle.remoteVideoTracks().listen(
        [weak, g](const CallPeerRemoteVideoTrackEvent& event) {
            auto s = weak.lock();
            if (!s || !s->isCurrent(g) || s->remoteVideoEvents.isClosed()) return;
            // The resolver reads the current media when this event reaches it.
            s->currentRemoteVideoMedia = event.media;
            // Must stay after the assignment above: a listener that asks currentRemoteVideoMedia()
            // on this event would otherwise get the previous media or null.
            s->remoteVideoEvents.add(event);
        },
        [failed](std::exception_ptr) { failed(); }, failed);
}

// Reports trouble with the negotiation kind rather than the media kind, since it concerns the
// connection as a whole.
StreamSubscription subscribeTransportStates(const StatePtr& s, std::int64_t g, CallPeerConnectionHandle& handle) {
    std::weak_ptr<EngineState> weak = s;
    const auto failed = [weak, g] {
        if (auto s = weak.lock()) {
            publishError(s, g, s->transportStates, negotiationFailure(QStringLiteral("connectionState")));
        }
    };
    return handle.connectionStates().listen(
        [weak, g](const CallPeerConnectionTransportState& state) {
            if (auto s = weak.lock()) publish(s, g, s->transportStates, state);
        },
        [failed](std::exception_ptr) { failed(); }, failed);
}

// Built before the handle exists, because the factory takes it as an argument. It is therefore
// tied to the generation alone and holds the state weakly.
CallLocalIceCallback localIceCallback(const StatePtr& s, std::int64_t g) {
    std::weak_ptr<EngineState> weak = s;
    return [weak, g](const CallLocalIceEventPtr& event) {
        auto s = weak.lock();
        // No handle test: the first candidates may arrive before the creation run stored it.
        if (!s || s->disposed || s->generation != g || s->state != State::ready) return;
        if (!s->localIceEvents.isClosed()) s->localIceEvents.add(event);
    };
}

// ---- Creation ----------------------------------------------------------------------------------

bool creationStillWanted(const StatePtr& s, std::int64_t g) {
    // Asked after each point of creationSteps where a close may have come in between, before
    // anything is stored in the state.
    return !s->disposed && s->generation == g && s->state == State::creating;
}

// Every handle the engine ever gets is closed by it, also one that arrives too late to be used.
QCoro::Task<void> closeLateHandle(std::shared_ptr<CallPeerConnectionHandle> handle) {
    bool closeFailed = false;
    try {
        co_await handle->close();
    } catch (...) {
        closeFailed = true;
    }
    // There is no normal return. creationSteps gives its handle away and relies on this throw to
    // stop, so returning here would let it go on with a moved-from pointer. A failed close is
    // reported as closing, which closeRun picks up when it waits for the creation.
    std::rethrow_exception(closeFailed ? CallPeerConnectionFailure::closingConnectionError()
                                       : CallPeerConnectionFailure::closedError());
}

async::Future<void> startClose(const StatePtr& s);

QCoro::Task<void> creationSteps(StatePtr s, std::int64_t g) {
    auto handle = co_await s->factory->create(s->configuration, localIceCallback(s, g));
    if (!handle) throw async::StateError(QStringLiteral("The factory made no handle."));
    // The factory may take long, and a close meanwhile could not reach a handle that did not exist
    // yet. Closing it is left to this run.
    if (!creationStillWanted(s, g)) {
        co_await closeLateHandle(std::move(handle));
    }
    // The subscriptions stay local until the attempt is confirmed. If they went into the state at
    // once, an abandoned attempt would leave them where a finished close no longer cancels them.
    // Events that arrive during this stretch are not published, since the state is not ready yet.
    std::optional<StreamSubscription> audio = subscribeRemoteAudio(s, g, *handle);
    std::optional<StreamSubscription> video;
    if (s->isVideoBased()) video = subscribeRemoteVideo(s, g, *handle);
    std::optional<StreamSubscription> states = subscribeTransportStates(s, g, *handle);
    // Asked a second time because subscribing runs handle code, which may lead back into the
    // engine and close it.
    if (!creationStillWanted(s, g)) {
        audio->cancel();
        if (video) video->cancel();
        states->cancel();
        co_await closeLateHandle(std::move(handle));
    }
    // From here to the ready state nothing is awaited, so no other code can see a handle without
    // its token or a ready state without a handle.
    s->remoteAudioSubscription = std::move(audio);
    s->remoteVideoSubscription = std::move(video);
    s->transportStateSubscription = std::move(states);
    s->handle = handle;
    s->handleToken = std::make_shared<CallPeerHandleLifetimeToken>();
    s->state = State::ready;
    // A handle without the relay-only interface needs no binding and is ready as it is.
    if (auto* relay = s->relayHandle()) {
        bool bindingFailed = false;
        try {
            relay->bindLocalVideoSenderMutationLifetime(s->handleToken);
        } catch (...) {
            // Only noted here and acted on after the handler, where the close is started.
            bindingFailed = true;
        }
        if (bindingFailed) {
            // A handle whose sender mutations are not bound to its token must not be used.
            startClose(s);
            // The close just started is not awaited: closeRun waits for this very creation, so
            // waiting for it here would block both for ever. The caller gets the creation failure
            // while the close carries on.
            std::rethrow_exception(CallPeerConnectionFailure::creationError());
        }
        // The binding call may have led to a close. The creation must then not be reported as a
        // success.
        if (!s->isCurrent(g)) std::rethrow_exception(CallPeerConnectionFailure::closedError());
    }
}

QCoro::Task<void> creationRun(StatePtr s, std::int64_t g) {
    std::exception_ptr error;
    try {
        co_await creationSteps(s, g);
    } catch (...) {
        error = std::current_exception();
    }
    // A run overtaken by a close leaves the field alone; closeRun clears it after waiting.
    if (s->generation == g) s->creation.reset();
    if (!error) co_return;
    // These two tell that the engine was closed meanwhile, which is not a failed creation, and
    // they keep their identity by being rethrown through the pointer.
    if (hasKind(error, Kind::closed) || hasKind(error, Kind::closing)) std::rethrow_exception(error);
    // Only an attempt that is still current may mark the engine failed; otherwise it would
    // overwrite closing or closed. From failed, create() can be called again.
    if (creationStillWanted(s, g)) s->state = State::failed;
    std::rethrow_exception(CallPeerConnectionFailure::creationError());
}

// ---- Close -------------------------------------------------------------------------------------

QCoro::Task<void> closeRun(StatePtr s) {
    // Everything up to the first wait happens within the call that starts the close. When close()
    // returns, the engine already refuses new work and the token is invalid.
    s->state = State::closing;
    // Raised before the subscriptions and the handle are touched, so that whatever they still
    // deliver or finish counts as outdated.
    ++s->generation;
    // The waiters find the engine shut down, leave their loops and get the closed failure from the
    // gate.
    s->wakeIdleWaiters();

    // Copied now so that the wait further down does not depend on the field.
    const auto creation = s->creation;
    const auto handle = std::exchange(s->handle, nullptr);
    // The field is emptied before the token is invalidated, so code reacting to the invalidation
    // finds no current token in the engine.
    if (auto token = std::exchange(s->handleToken, nullptr)) token->invalidate();
    s->currentRemoteVideoMedia.reset();
    s->localAudioTrack.reset();
    s->localVideoTrack.reset();
    // The attachments are deliberately not reset here: a repeated attach with the same track still
    // gets its old result, while a new preparation request gets the closed failure.
    s->videoTransceiverPreparation.reset();

    // Holds the failure to raise at the very end, so that one failing step does not keep the
    // remaining ones from being cleaned up.
    std::exception_ptr recorded;
    const auto cancel = [&recorded](std::optional<StreamSubscription>& field, std::exception_ptr failure) {
        if (!field) return;
        // Taken out of the field first, so that code reached from cancel() cannot cancel the same
        // subscription twice.
        auto subscription = std::move(*field);
        field.reset();
        try {
            subscription.cancel();
        } catch (...) {
            if (!recorded) recorded = std::move(failure);
        }
    };
    // All four are started before anything is awaited, so a slow cancel never delays the close.
    cancel(s->remoteAudioSubscription, CallPeerConnectionFailure::closingAudioObservationError());
    cancel(s->remoteVideoSubscription, CallPeerConnectionFailure::closingVideoObservationError());
    cancel(s->transportStateSubscription, CallPeerConnectionFailure::closingStateObservationError());
    std::optional<Future<void>> handleClose;
    if (handle) {
        try {
            handleClose = handle->close();
        } catch (...) {
            // The handle's own failure outranks the observations'.
            recorded = CallPeerConnectionFailure::closingConnectionError();
        }
    }

    if (handleClose) {
        try {
            co_await *handleClose;
        } catch (...) {
            if (!recorded) recorded = CallPeerConnectionFailure::closingConnectionError();
        }
    }

    // Waiting here keeps the close from finishing while a handle is still being made. Of the
    // creation's failures only the closing kind matters, as it means the late handle could not be
    // closed; the others go to whoever called create().
    if (creation) {
        std::exception_ptr creationError;
        try {
            co_await *creation;
        } catch (...) {
            creationError = std::current_exception();
        }
        if (creationError && hasKind(creationError, Kind::closing) && !recorded) recorded = creationError;
    }

    // State and fields are settled before the streams are closed, so a listener reacting to the
    // end of a stream already finds the engine closed.
    s->creation.reset();
    s->state = State::closed;
    s->closing.reset();
    s->localIceEvents.close();
    s->remoteAudioEvents.close();
    s->remoteVideoEvents.close();
    s->transportStates.close();

    // Even a close that fails ends in the closed state; the exception only reports what went wrong
    // on the way.
    if (recorded) std::rethrow_exception(recorded);
}

Future<void> startClose(const StatePtr& s) {
    // A call after the end succeeds, even when the close itself had failed. Only calls made while
    // it runs share its failure.
    if (s->state == State::closed) return Future<void>::ready();
    if (s->closing) return *s->closing;
    Completer<void> completer;
    s->closing = observed(completer.future());
    // Copied before the run starts because closeRun clears `closing`. An idle engine has no handle
    // and no creation to wait for, so its close can finish inside settle(), and reading the field
    // afterwards would find it empty.
    const auto result = *s->closing;
    settle(completer, closeRun(s));
    return result;
}

// ---- The single-operation gate -----------------------------------------------------------------

template<class T>
QCoro::Task<T> gatedRun(StatePtr s, std::int64_t g, QString operation, Future<T> work) {
    std::exception_ptr error;
    std::optional<async::detail::Stored<T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work;
            value.emplace();
        } else {
            value.emplace(co_await work);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The gate opens before the outcome is delivered, so a caller that continues on the result can
    // start its next operation at once.
    s->endOperation();
    // A close outranks the operation's own outcome: even a successful result is discarded, because
    // it describes a connection that is no longer in use.
    if (!s->isCurrent(g)) std::rethrow_exception(CallPeerConnectionFailure::closedError());
    // The handle's own error stays inside: callers branch on the engine's failures only.
    if (error) std::rethrow_exception(negotiationFailure(operation));
    if constexpr (!std::is_void_v<T>) co_return std::move(*value);
}

// The refusal that keeps a gated operation from starting, or null.
std::exception_ptr gateRefusal(const StatePtr& s, const QString& operation) {
    // The order decides the answer. While a close runs with an operation still in flight, the
    // caller must hear closed and not busy, since trying again would be pointless.
    if (s->isShutDown()) return CallPeerConnectionFailure::closedError();
    if (s->state != State::ready || !s->handle) return notReadyFailure(operation);
    if (s->operationInFlight) return busyFailure(operation);
    return nullptr;
}

// Refusals and exceptions come back as failed futures, so callers have a single way to handle
// errors. `work` is called before this function returns, and gatedRun then follows its future and
// opens the gate.
template<class T, class Work>
Future<T> runNegotiation(const StatePtr& s, const QString& operation, Work work) {
    if (auto refusal = gateRefusal(s, operation)) return Future<T>::failed(refusal);
    // Set before the work starts, so a gated call made from inside it is refused as busy.
    s->operationInFlight = true;
    const auto g = s->generation;
    std::optional<Future<T>> started;
    try {
        started = work(s->handle);
    } catch (...) {
        // An exception thrown while starting takes the same path as a later failure; leaving
        // directly would keep the gate closed for good.
        started = Future<T>::failed(std::current_exception());
    }
    return async::toFuture(gatedRun<T>(s, g, operation, *started));
}

// createOffer's work: the offer must carry the bootstrap data section.
QCoro::Task<CallSessionDescription> bootstrapAndOffer(std::shared_ptr<CallPeerConnectionHandle> handle) {
    // The coroutine has its own shared pointer to the handle, so the second call still has a valid
    // object when a close has dropped the engine's pointer during the first.
    co_await handle->ensureTransportBootstrap();
    co_return co_await handle->createOffer();
}

// ---- Attachments and preparations --------------------------------------------------------------

QCoro::Task<void> attachmentRun(StatePtr s, std::int64_t g, QString operation, Future<void> work) {
    // The counterpart of gatedRun for attachments: same order of steps, but a failure gets the
    // media kind. The caller keeps the resulting future, failed or not.
    bool failed = false;
    try {
        co_await work;
    } catch (...) {
        failed = true;
    }
    s->endOperation();
    if (!s->isCurrent(g)) std::rethrow_exception(CallPeerConnectionFailure::closedError());
    if (failed) std::rethrow_exception(mediaFailure(operation));
}

QCoro::Task<void> preparationRun(StatePtr s, std::int64_t g, Future<void> work) {
    bool failed = false;
    try {
        co_await work;
    } catch (...) {
        failed = true;
    }
    if (s->generation == g) s->endOperation();
    if (!s->isCurrent(g)) std::rethrow_exception(CallPeerConnectionFailure::closedError());
    if (failed) {
        // Clearing the stored future lets the next call ask the handle again; callers already
        // holding the future still get this failure.
        s->videoTransceiverPreparation.reset();
        std::rethrow_exception(mediaFailure(videoTransceiverOperation));
    }
}

QCoro::Task<std::optional<bool>> inboundMediaRun(StatePtr s, std::shared_ptr<CallPeerHandleLifetimeToken> token,
                                                 Future<std::optional<bool>> reading) {
    std::exception_ptr error;
    std::optional<bool> answer;
    try {
        answer = co_await reading;
    } catch (...) {
        error = std::current_exception();
    }
    // Comparing tokens tells whether the reading belongs to the current handle. After a close
    // there is no current token, so both a late answer and a late error turn into none.
    if (s->currentHandleToken() != token) co_return std::nullopt;
    // Passed on as the handle raised it, unlike the errors of gated operations.
    if (error) std::rethrow_exception(error);
    co_return answer;
}

}  // namespace

// ---- CallPeerConnectionEngine ------------------------------------------------------------------

CallPeerConnectionEngine::CallPeerConnectionEngine(std::shared_ptr<CallPeerConnectionFactory> factory,
                                                   CallRelayPeerConnectionConfiguration configuration)
    : _state(std::make_shared<detail::PeerConnectionEngineState>(std::move(factory), std::move(configuration))) {}

// Cannot wait for the close. The running coroutine owns a reference to the state and completes the
// work, and a failure nobody awaits has been marked as observed by startClose.
CallPeerConnectionEngine::~CallPeerConnectionEngine() {
    _state->disposed = true;
    startClose(_state);
}

// Idle and failed start a new attempt, creating shares the running one, ready succeeds without
// doing anything, and closing or closed is refused.
async::Future<void> CallPeerConnectionEngine::create() {
    const auto& s = _state;
    if (s->isShutDown()) return Future<void>::failed(CallPeerConnectionFailure::closedError());
    if (s->state == State::ready) return Future<void>::ready();
    if (s->state == State::creating && s->creation) return *s->creation;
    const auto g = ++s->generation;
    s->state = State::creating;
    Completer<void> completer;
    s->creation = observed(completer.future());
    // Taken before the run starts, since creationRun clears `creation` when it ends and may do so
    // before settle() returns.
    const auto result = *s->creation;
    settle(completer, creationRun(s, g));
    return result;
}

async::Future<void> CallPeerConnectionEngine::close() { return startClose(_state); }

async::Future<void> CallPeerConnectionEngine::dispose() {
    _state->disposed = true;
    return startClose(_state);
}

CallPeerConnectionEngineState CallPeerConnectionEngine::state() const { return _state->state; }

const CallRelayPeerConnectionConfiguration& CallPeerConnectionEngine::configuration() const {
    return _state->configuration;
}

namespace {

template<class T, class Work>
QCoro::Task<T> describeAfterCandidate(StatePtr s, QString operation, Work work) {
    // A loop because being woken is no promise: another waiting candidate may have entered the
    // handle first, and then this description queues again. Once no candidate is in flight the
    // gate decides, so it may still be refused as busy.
    while (s->candidateInFlight && !s->isShutDown()) {
        Completer<void> idle;
        s->idleWaiters.push_back(idle);
        co_await idle.future();
    }
    if constexpr (std::is_void_v<T>) {
        co_await runNegotiation<T>(s, operation, std::move(work));
    } else {
        co_return co_await runNegotiation<T>(s, operation, std::move(work));
    }
}

// A description made or applied while a remote candidate is being added waits for that add instead
// of being refused: the peer trickles the candidates of a new generation while a voice/video
// renegotiation may already run on it, and a refused description ends that renegotiation. Any other
// operation in flight still refuses it at once.
template<class T, class Work>
Future<T> runDescription(const StatePtr& s, const QString& operation, Work work) {
    // With addRemoteCandidate in flight, createAnswer takes the waiting path; with
    // setLocalDescription in flight, it goes straight to the gate and gets the busy failure.
    if (!s->candidateInFlight || s->isShutDown()) return runNegotiation<T>(s, operation, std::move(work));
    return async::toFuture(describeAfterCandidate<T>(s, operation, std::move(work)));
}

}  // namespace

// The bootstrap and the offer form one gated operation, so no other gated call can slip in
// between.
async::Future<CallSessionDescription> CallPeerConnectionEngine::createOffer() {
    return runDescription<CallSessionDescription>(_state, QStringLiteral("createOffer"),
                                                  [](const auto& handle) { return async::toFuture(bootstrapAndOffer(handle)); });
}

async::Future<CallSessionDescription> CallPeerConnectionEngine::createAnswer() {
    return runDescription<CallSessionDescription>(_state, QStringLiteral("createAnswer"), [](const auto& handle) {
        return handle->createAnswer();
    });
}

async::Future<void> CallPeerConnectionEngine::setLocalDescription(CallSessionDescription description) {
    // The work carries its own copy of the description, as it may start only after a wait, when
    // the caller's call has long returned.
    return runDescription<void>(_state, QStringLiteral("setLocalDescription"), [description](const auto& handle) {
        return handle->setLocalDescription(description);
    });
}

async::Future<void> CallPeerConnectionEngine::setRemoteDescription(CallSessionDescription description) {
    return runDescription<void>(_state, QStringLiteral("setRemoteDescription"), [description](const auto& handle) {
        return handle->setRemoteDescription(description);
    });
}

namespace {

// A candidate the peer trickles for a new description can arrive while this side is still applying
// its own description for it (setLocalDescription of the answer): it waits for that operation
// instead of being refused, since a refused candidate ends the whole peer session.
QCoro::Task<void> addRemoteCandidateWhenIdle(StatePtr s, CallIceCandidate candidate) {
    // All waiters are woken together and one of them takes the gate; the rest find it closed and
    // queue again. With three candidates waiting, the first round lets one in and leaves two.
    while (s->operationInFlight && !s->isShutDown()) {
        Completer<void> idle;
        s->idleWaiters.push_back(idle);
        co_await idle.future();
    }
    // A reference is enough here: the candidate lives in this coroutine's frame, which lasts until
    // the add has been awaited below.
    auto adding = runNegotiation<void>(s, QStringLiteral("addRemoteCandidate"), [&candidate](const auto& handle) {
        return handle->addRemoteCandidate(candidate);
    });
    // Still in the handle: a description asked for meanwhile waits for it (runDescription).
    if (s->operationInFlight && !s->isShutDown()) s->candidateInFlight = true;
    co_await adding;
}

}  // namespace

async::Future<void> CallPeerConnectionEngine::addRemoteCandidate(CallIceCandidate candidate) {
    return async::toFuture(addRemoteCandidateWhenIdle(_state, std::move(candidate)));
}

// Does not wait for a candidate in flight as the descriptions do; it is refused as busy.
async::Future<void> CallPeerConnectionEngine::restartIce() {
    return runNegotiation<void>(_state, QStringLiteral("restartIce"),
                                [](const auto& handle) { return handle->restartIce(); });
}

async::Future<void> CallPeerConnectionEngine::prepareInitialVideoReception(bool addReceiveOnlyTransceiver) {
    const auto& s = _state;
    // The local audio must have been attached first, successfully or not, and no local video may
    // have been. If the audio attachment is still running, this test passes and the gate answers
    // busy below.
    if (!s->isReady() || !s->handleToken || !s->isVideoBased() || !s->localAudioAttachment ||
        s->localVideoAttachment) {
        return Future<void>::failed(mediaFailure(initialVideoReceptionOperation));
    }
    // The first request decides. After a call with true, a call with false gets the outcome of the
    // first and its argument is ignored.
    if (s->initialVideoReception) return *s->initialVideoReception;
    // A busy gate refused before the handle saw anything: keeping that refusal would block the
    // reception for good, while the caller is meant to try again.
    if (s->operationInFlight) return Future<void>::failed(busyFailure(initialVideoReceptionOperation));
    s->initialVideoReception = observed(runNegotiation<void>(
        s, initialVideoReceptionOperation, [addReceiveOnlyTransceiver](const auto& handle) {
            return handle->prepareInitialVideoReception(addReceiveOnlyTransceiver);
        }));
    return *s->initialVideoReception;
}

async::Future<void> CallPeerConnectionEngine::attachLocalAudio(std::shared_ptr<QuorvelCallLocalAudioTrack> track) {
    const auto& s = _state;
    // Looked at before the shutdown test, so that the same track gets its stored result even after
    // a close.
    if (s->localAudioAttachment) {
        // Neither pointer ordering before the other means both share one owner. This works without
        // locking, so it still recognises the track when the weak pointer has nothing else to keep
        // the track alive. A null track never matches.
        const bool same = track && !s->localAudioAttachmentTrack.owner_before(track) &&
                          !track.owner_before(s->localAudioAttachmentTrack);
        return same ? *s->localAudioAttachment : Future<void>::failed(mediaFailure(attachLocalAudioOperation));
    }
    if (s->isShutDown()) return Future<void>::failed(CallPeerConnectionFailure::closedError());
    if (s->state != State::ready || !s->handle) return Future<void>::failed(notReadyFailure(attachLocalAudioOperation));
    // Tested before anything is stored: an unusable track must not use up the only attachment.
    if (!isValidAudioTrack(track)) return Future<void>::failed(mediaFailure(attachLocalAudioOperation));
    if (s->operationInFlight) return Future<void>::failed(busyFailure(attachLocalAudioOperation));
    s->localAudioTrack = track;
    s->localAudioAttachmentTrack = track;
    // Set before the handle is called, as in runNegotiation, so the call cannot be overlapped from
    // inside.
    s->operationInFlight = true;
    const auto g = s->generation;
    std::optional<Future<void>> work;
    try {
        work = s->handle->attachLocalAudio(track);
    } catch (...) {
        work = Future<void>::failed(std::current_exception());
    }
    s->localAudioAttachment = observed(async::toFuture(attachmentRun(s, g, attachLocalAudioOperation, *work)));
    return *s->localAudioAttachment;
}

async::Future<void> CallPeerConnectionEngine::attachLocalVideo(std::shared_ptr<QuorvelCallLocalVideoTrack> track) {
    const auto& s = _state;
    if (s->localVideoAttachment) {
        const bool same = track && !s->localVideoAttachmentTrack.owner_before(track) &&
                          !track.owner_before(s->localVideoAttachmentTrack);
        return same ? *s->localVideoAttachment : Future<void>::failed(mediaFailure(attachLocalVideoOperation));
    }
    if (s->isShutDown()) return Future<void>::failed(CallPeerConnectionFailure::closedError());
    if (s->state != State::ready || !s->handle) return Future<void>::failed(notReadyFailure(attachLocalVideoOperation));
    // Voice-based calls have no initial local video, and a call that chose receiving only cannot
    // add a camera through this method. Neither refusal is stored, so the later use of a valid
    // track stays possible where the other conditions hold.
    if (!s->isVideoBased() || s->initialVideoReception || !isValidVideoTrack(track)) {
        return Future<void>::failed(mediaFailure(attachLocalVideoOperation));
    }
    if (s->operationInFlight) return Future<void>::failed(busyFailure(attachLocalVideoOperation));
    s->localVideoTrack = track;
    s->localVideoAttachmentTrack = track;
    s->operationInFlight = true;
    const auto g = s->generation;
    std::optional<Future<void>> work;
    try {
        work = s->handle->attachLocalVideo(track);
    } catch (...) {
        work = Future<void>::failed(std::current_exception());
    }
    // Stored whatever the outcome, so a failed attachment is not repeated: the same track gets the
    // same failure again.
    s->localVideoAttachment = observed(async::toFuture(attachmentRun(s, g, attachLocalVideoOperation, *work)));
    return *s->localVideoAttachment;
}

async::Future<void> CallPeerConnectionEngine::prepareVideoTransceiverCapability() {
    const auto& s = _state;
    // A running or finished preparation is shared before any other test is made.
    if (s->videoTransceiverPreparation) return *s->videoTransceiverPreparation;
    if (s->isShutDown()) return Future<void>::failed(CallPeerConnectionFailure::closedError());
    if (s->state != State::ready || !s->handle) return Future<void>::failed(notReadyFailure(videoTransceiverOperation));
    // The reverse of attachLocalVideo: only voice-based calls need the capability prepared.
    if (s->configuration.baseKind() != DirectCallKind::voice) {
        return Future<void>::failed(mediaFailure(videoTransceiverOperation));
    }
    if (s->operationInFlight) return Future<void>::failed(busyFailure(videoTransceiverOperation));
    s->operationInFlight = true;
    const auto g = s->generation;
    std::optional<Future<void>> work;
    try {
        work = s->handle->prepareVideoTransceiverCapability();
    } catch (...) {
        work = Future<void>::failed(std::current_exception());
    }
    // A completer instead of storing the run's future directly, because a run that fails at once
    // clears the field; storing its future afterwards would bring the failure back and block
    // another try.
    Completer<void> completer;
    s->videoTransceiverPreparation = observed(completer.future());
    const auto result = *s->videoTransceiverPreparation;
    settle(completer, preparationRun(s, g, *work));
    return result;
}

async::Future<std::shared_ptr<CallPeerVideoMediaBinding>>
CallPeerConnectionEngine::armIncomingVideoMediaBindingExpectation() {
    using Result = Future<std::shared_ptr<CallPeerVideoMediaBinding>>;
    // Bypasses the gate, so it can be armed while another operation runs. Its failures are of the
    // binding's own type, and those of the handle pass through unchanged.
    const auto& s = _state;
    if (s->isShutDown()) {
        return Result::failed(std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
            CallPeerVideoMediaBindingFailureKind::closed, armExpectationOperation, video_binding_texts::closed)));
    }
    if (s->state == State::ready && s->handle && s->configuration.baseKind() == DirectCallKind::voice) {
        try {
            return s->handle->armIncomingVideoMediaBindingExpectation();
        } catch (...) {
            return Result::failed(std::current_exception());
        }
    }
    return Result::failed(std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
        CallPeerVideoMediaBindingFailureKind::unavailable, armExpectationOperation, video_binding_texts::unavailable)));
}

// Does nothing unless the engine is ready with a relay-only handle, so it can be called after a
// failed remote description without checking the state first.
void CallPeerConnectionEngine::invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure() {
    if (!_state->isReady()) return;
    if (auto* relay = _state->relayHandle()) relay->invalidateIncomingVideoMediaBindingAfterRemoteDescriptionFailure();
}

async::Future<void> CallPeerConnectionEngine::disposeLocalVideoSenderMutations() {
    // After a close has begun the handle is gone from the state, so this succeeds without doing
    // anything. Errors of the handle are not translated.
    if (auto* relay = _state->relayHandle()) return relay->disposeLocalVideoSenderMutations();
    return Future<void>::ready();
}

async::Future<std::optional<bool>> CallPeerConnectionEngine::readInboundMedia() {
    const auto& s = _state;
    // Needs no free gate, so statistics can be read during a negotiation. The token taken here is
    // what inboundMediaRun later compares with the current one.
    auto token = s->currentHandleToken();
    auto* relay = s->relayHandle();
    if (!token || !relay) return Future<std::optional<bool>>::ready(std::nullopt);
    std::optional<Future<std::optional<bool>>> reading;
    try {
        reading = relay->readInboundMedia();
    } catch (...) {
        reading = Future<std::optional<bool>>::failed(std::current_exception());
    }
    return async::toFuture(inboundMediaRun(s, std::move(token), *reading));
}

async::Stream<CallLocalIceEventPtr> CallPeerConnectionEngine::localIceEvents() const {
    return _state->localIceEvents.stream();
}

async::Stream<CallPeerRemoteAudioTrackEvent> CallPeerConnectionEngine::remoteAudioTracks() const {
    return _state->remoteAudioEvents.stream();
}

async::Stream<CallPeerRemoteVideoTrackEvent> CallPeerConnectionEngine::remoteVideoTracks() const {
    return _state->remoteVideoEvents.stream();
}

async::Stream<CallPeerConnectionTransportState> CallPeerConnectionEngine::connectionStates() const {
    return _state->transportStates.stream();
}

std::shared_ptr<CallPeerHandleLifetimeToken> CallPeerConnectionEngine::currentHandleToken() const {
    return _state->currentHandleToken();
}

std::shared_ptr<QuorvelCallRemoteVideoMedia> CallPeerConnectionEngine::currentRemoteVideoMedia() const {
    // Null also while a ready engine has not yet received a remote video event.
    if (!_state->isReady() || !_state->handleToken) return nullptr;
    return _state->currentRemoteVideoMedia;
}

std::shared_ptr<CallPeerVideoMediaBinding> CallPeerConnectionEngine::currentVideoMediaBinding() const {
    auto* relay = _state->relayHandle();
    // The handle's own flag is asked too, because a handle can be closed while the engine still
    // counts as ready.
    if (!_state->isReady() || !relay || relay->isClosed()) return nullptr;
    return relay->videoMediaBinding();
}

std::shared_ptr<CallPeerConnectionSenderReference> CallPeerConnectionEngine::currentVideoSender() const {
    auto* relay = _state->relayHandle();
    if (!_state->isReady() || !relay || relay->isClosed()) return nullptr;
    return relay->videoSenderReference();
}

std::shared_ptr<CallPeerConnectionTransceiverReference> CallPeerConnectionEngine::currentVideoTransceiver() const {
    auto* relay = _state->relayHandle();
    if (!_state->isReady() || !relay) return nullptr;
    return relay->currentVideoTransceiver();
}

CallPeerLocalVideoSenderMutationSelection CallPeerConnectionEngine::currentLocalVideoSenderMutation() const {
    const auto token = _state->currentHandleToken();
    auto* relay = _state->relayHandle();
    if (!token || !relay) return CallPeerLocalVideoSenderMutationSelection::notReady();
    auto selection = relay->currentLocalVideoSenderMutation();
    // A selection without a capability already says why there is none and is returned as it is.
    // One with a capability must belong to the current token and still be valid; otherwise the
    // caller would get a sender it may no longer change.
    const auto& capability = selection.capability();
    if (!capability) return selection;
    if (capability->lifetimeToken() == token && capability->isValid()) return selection;
    return CallPeerLocalVideoSenderMutationSelection::notReady();
}

}  // namespace trivalo::calls
