/*
 * Changes the camera track on engine video senders, one change at a time per sender, and ties
 * every result to the lifetime of the connection handle. A request enters through mutate, runs as
 * a single flight in a coroutine and ends in finish, with an outcome that shows the state before
 * and after. A media binding pairs one sender with one receiver by engine id, holds the mutation
 * owner of that sender and gives out remote media once ids and tracks agree. On the handle side
 * the owners share one lifetime token, and an owner has no capability to offer until that token is
 * bound. Disposal can arrive while the engine works, so liveness is checked again after an engine
 * await.
 */
#include "features/calls/data/quorvel_call_peer_video_binding.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"

namespace trivalo::calls {

namespace {

using Phase = CallPeerLocalVideoSenderMutationPhase;
using TrackState = CallPeerLocalVideoSenderTrackState;
using Disposition = CallPeerLocalVideoSenderMutationDisposition;
using MutationFailure = CallPeerLocalVideoSenderMutationFailure;
using Direction = std::optional<CallPeerVideoMediaDirection>;
using FailureKind = CallPeerVideoMediaBindingFailureKind;

const QString videoKind = QStringLiteral("video");
const QString setDesiredDirectionOperation = QStringLiteral("setDesiredDirection");
const QString readCurrentDirectionOperation = QStringLiteral("readCurrentDirection");
const QString remoteMediaAvailableOperation = QStringLiteral("remoteMediaAvailable");

// An empty function and a throwing one both count as false, so a liveness check that cannot answer
// reads as not alive.
bool holds(const std::function<bool()>& check) {
    try {
        return check && check();
    } catch (...) {
        return false;
    }
}

// Attaches handlers that drop both value and error, so a future that fails while no caller listens
// still has an error handler.
template<class T>
void observe(const async::Future<T>& future) {
    if constexpr (std::is_void_v<T>) {
        future.then([] {}, [](std::exception_ptr) {});
    } else {
        future.then([](const T&) {}, [](std::exception_ptr) {});
    }
}

bool isVideoTrack(const quorvel::MediaStreamTrackPtr& track) {
    return track && track->kind() == videoKind && !track->id().trimmed().isEmpty();
}

// Both video tracks of the same engine id.
bool consistentTracks(const quorvel::MediaStreamTrackPtr& track, const quorvel::MediaStreamTrackPtr& expected) {
    // Compares ids rather than pointers, so two wrappers of one engine track agree. A null on
    // either side fails, even when both are null.
    return isVideoTrack(track) && isVideoTrack(expected) && track->id() == expected->id();
}

// The engine track a camera track may put on a sender; none when it may not.
quorvel::MediaStreamTrackPtr validatedEngineVideoTrack(const QuorvelCallLocalVideoTrackPtr& track) {
    // A null request means detach and also gives null here, so the caller must look at the
    // requested track to tell a detach from a refused track.
    if (!track) return nullptr;
    try {
        if (!track->isUsable() || !track->isEnabled()) return nullptr;
        auto engineTrack = track->mediaStreamTrack();
        if (!isVideoTrack(engineTrack) || !engineTrack->enabled() || engineTrack->stopped()) return nullptr;
        return engineTrack;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// An empty direction passes through as empty, which is what the engine reports before a
// negotiation has settled one. A stopped transceiver throws instead of being mapped to inactive.
std::optional<CallPeerVideoMediaDirection> callPeerVideoMediaDirectionFromEngine(
    std::optional<quorvel::TransceiverDirection> direction) {
    if (!direction) return std::nullopt;
    switch (*direction) {
    case quorvel::TransceiverDirection::SendRecv: return CallPeerVideoMediaDirection::sendRecv;
    case quorvel::TransceiverDirection::SendOnly: return CallPeerVideoMediaDirection::sendOnly;
    case quorvel::TransceiverDirection::RecvOnly: return CallPeerVideoMediaDirection::recvOnly;
    case quorvel::TransceiverDirection::Inactive: return CallPeerVideoMediaDirection::inactive;
    case quorvel::TransceiverDirection::Stopped: break;
    }
    throw async::StateError(QStringLiteral("Stopped transceiver has no mutable direction."));
}

// Surrounding whitespace is refused, not trimmed away: "r1" is returned as it is, while " r1" and
// "" throw. Later comparisons can therefore be exact.
QString requiredNativeMediaIdentity(const QString& id) {
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || trimmed != id) throw async::StateError(QStringLiteral("Missing native media identity."));
    return id;
}

// ---- Exact video sender owner ------------------------------------------------------------------

namespace detail {

// Starts in one of three states without asking the sender: attached when the caller names a track,
// detached when the caller has confirmed an empty sender, and otherwise unknown. From unknown,
// mutate accepts recovery requests only.
ExactVideoSenderMutationOwner::ExactVideoSenderMutationOwner(std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
                                                             QuorvelCallLocalVideoTrackPtr localTrack,
                                                             std::function<bool()> activityCheck,
                                                             CallPeerLocalVideoSenderMutationOrigin origin,
                                                             Options options)
    : _sender(std::move(sender)),
      _readInitialDirection(std::move(options.readInitialDirection)),
      _activityCheck(std::move(activityCheck)),
      _origin(origin),
      _identity(std::make_shared<const CallPeerLocalVideoSenderMutationIdentity>()) {
    if (localTrack) {
        _state = {Phase::attached, TrackState::attached, std::move(localTrack), 0, true, std::nullopt};
    } else if (options.initiallyDetachedConfirmed) {
        _state = {Phase::detached, TrackState::detached, nullptr, 0, true, std::nullopt};
    } else {
        _state = {Phase::failedOrUnknown, TrackState::unknown, nullptr, 0, true, MutationFailure::unknownAtAcquisition};
    }
}

// The owner must be held by a shared_ptr before use, because bindLifetime, dispose and mutate call
// shared_from_this.
std::shared_ptr<ExactVideoSenderMutationOwner> ExactVideoSenderMutationOwner::create(
    std::shared_ptr<quorvel::RTCRtpSenderNative> sender, QuorvelCallLocalVideoTrackPtr localTrack,
    std::function<bool()> activityCheck, CallPeerLocalVideoSenderMutationOrigin origin, Options options) {
    return std::shared_ptr<ExactVideoSenderMutationOwner>(new ExactVideoSenderMutationOwner(
        std::move(sender), std::move(localTrack), std::move(activityCheck), origin, std::move(options)));
}

ExactVideoSenderMutationOwner::~ExactVideoSenderMutationOwner() = default;

// Only answers and never disposes; checkLifetime is the variant that acts on the answer. Here a
// missing activity check counts as active, unlike in holds, while one that throws counts as
// inactive.
bool ExactVideoSenderMutationOwner::isActive() const {
    if (_disposal) return false;
    if (_lifetimeToken && !_lifetimeToken->isValid()) return false;
    return !_activityCheck || holds(_activityCheck);
}

// The first token is kept for good. Binding the same one again changes nothing for a live owner, a
// null is ignored, and a different token ends the owner as stale, since it belongs to the handle
// of the first.
void ExactVideoSenderMutationOwner::bindLifetime(const std::shared_ptr<CallPeerHandleLifetimeToken>& token) {
    if (!token) return;
    if (_lifetimeToken && _lifetimeToken != token) {
        dispose(true);
        return;
    }
    _lifetimeToken = token;
    if (!isActive()) {
        dispose();
        return;
    }
    // Made once, so repeated binds leave callers with one and the same capability object.
    if (!_capabilityMade) {
        _capabilityMade = true;
        _capability = std::make_shared<CallPeerLocalVideoSenderMutationCapability>(shared_from_this(), token);
    }
}

// Turns lost liveness into disposal. The token is asked before the activity check, so when both
// have failed the outcome reads staleHandle and not disposed.
void ExactVideoSenderMutationOwner::checkLifetime() {
    if (_disposal) return;
    if (_lifetimeToken && !_lifetimeToken->isValid()) {
        dispose(true);
    } else if (_activityCheck && !holds(_activityCheck)) {
        dispose();
    }
}

async::Future<void> ExactVideoSenderMutationOwner::dispose(bool stale) {
    // The first call decides whether the end counts as stale; later calls get the same future and
    // their argument is ignored.
    if (_disposal) return _disposal->future();
    // Releasing the capability and the callbacks below may drop the last outside reference to this
    // owner while the method still runs.
    const auto keep = shared_from_this();
    _disposal.emplace();
    _stale = stale;
    // The revision is carried over unchanged, so the final state can still be placed after the
    // last mutation.
    _state = {Phase::disposed,
              TrackState::unavailable,
              nullptr,
              _state.revision,
              false,
              stale ? MutationFailure::staleHandle : MutationFailure::disposed};
    // A flight that is waiting on the engine has its own copy of the sender, so this does not pull
    // the object from under it.
    _sender.reset();
    _readInitialDirection = nullptr;
    _activityCheck = nullptr;
    _binding.reset();
    // The capability holds this owner; keeping it strongly past disposal would keep both forever.
    _disposedCapability = _capability;
    _capability.reset();
    if (!_invalidation.isCompleted()) _invalidation.complete();
    auto disposal = *_disposal;
    // An engine call in flight is not cancelled. The future then stays open until finish runs, so
    // whoever awaits the disposal knows that the change has ended.
    if (!_flight) disposal.complete();
    return disposal.future();
}

// Both the disposition and the failure word follow the stale flag set by the first dispose. The
// attempted and succeeded flags still tell whether the engine was changed before the owner ended.
VideoMutationOutcome ExactVideoSenderMutationOwner::terminalOutcome(const QuorvelCallLocalVideoTrackPtr& track,
                                                                    const PhysicalVideoSenderState& before,
                                                                    bool attempted, bool nativeSucceeded) const {
    const auto word = _stale ? MutationFailure::staleHandle : MutationFailure::disposed;
    return {_stale ? Disposition::staleHandle : Disposition::disposed,
            track,
            before,
            _state,
            attempted,
            nativeSucceeded,
            false,
            word};
}

// For requests refused before a flight starts: the current state stands as both before and after,
// and nothing counts as attempted.
VideoMutationOutcome ExactVideoSenderMutationOwner::immediateOutcome(Disposition disposition, MutationFailure failure,
                                                                     const QuorvelCallLocalVideoTrackPtr& track) const {
    return {disposition, track, _state, _state, false, false, true, failure};
}

// Brings back the old phase and track but keeps the raised revision. With revision 4 attached
// before, the mutation made it 5, and the restored state is attached at 5. Keeping the failure
// lets an unknown state retain its cause.
PhysicalVideoSenderState ExactVideoSenderMutationOwner::restored(const PhysicalVideoSenderState& before,
                                                                 bool keepFailure) const {
    return {before.phase, before.trackState, before.localTrack, _state.revision, true,
            keepFailure ? before.failure : std::nullopt};
}

// A null track asks for a detach. Refusals are answered at once with a fresh identity, while an
// accepted request uses its flight as identity, so callers that joined the same change can tell
// that they did.
VideoMutationRequest ExactVideoSenderMutationOwner::mutate(QuorvelCallLocalVideoTrackPtr track, bool recovery) {
    const auto keep = shared_from_this();
    checkLifetime();
    if (_disposal) {
        return {std::make_shared<int>(0), async::Future<VideoMutationOutcome>::ready(terminalOutcome(track, _state))};
    }
    if (_flight) {
        // The same track object joins the change under way, and a second detach joins a running
        // detach because both are null. Another target is answered busy and is not queued.
        if (_flight->requestedTrack == track) return {_flight, _flight->outcome.future()};
        return {std::make_shared<int>(0), async::Future<VideoMutationOutcome>::ready(immediateOutcome(
                                              Disposition::busy, MutationFailure::conflictingTarget, track))};
    }
    // After an uncertain engine result nobody knows what the sender carries, so an ordinary
    // request must not build on it; the caller has to ask for recovery explicitly.
    if (_state.phase == Phase::failedOrUnknown && !recovery) {
        return {std::make_shared<int>(0), async::Future<VideoMutationOutcome>::ready(immediateOutcome(
                                              Disposition::failure, MutationFailure::explicitRecoveryRequired, track))};
    }
    auto flight = std::make_shared<Flight>();
    flight->requestedTrack = std::move(track);
    flight->stateBefore = _state;
    // The revision rises once per accepted mutation, here, and the final state keeps it: 0 becomes
    // 1 while mutating and stays 1 once attached.
    _state = {Phase::mutating, TrackState::unknown, nullptr, _state.revision + 1, true, std::nullopt};
    // Must be set before run, which starts at once and may reach finish before it returns. Finish
    // ignores a flight that is not the current one, so the outcome would never complete.
    _flight = flight;
    VideoMutationRequest request{flight, flight->outcome.future()};
    run(keep, flight);
    return request;
}

// Each path ends in exactly one finish. The shared pointer in the parameters keeps the owner alive
// while the coroutine is suspended, since mutate does not hold on to the task.
QCoro::Task<void> ExactVideoSenderMutationOwner::run(std::shared_ptr<ExactVideoSenderMutationOwner> self,
                                                     std::shared_ptr<Flight> flight) {
    const PhysicalVideoSenderState before = flight->stateBefore;
    const QuorvelCallLocalVideoTrackPtr requested = flight->requestedTrack;

    const auto engineTrack = validatedEngineVideoTrack(requested);
    // Comes after the validation, so that a disposal during those calls into the track is noticed
    // before the state is written.
    self->checkLifetime();
    if (self->_disposal) {
        self->finish(flight, self->terminalOutcome(requested, before));
        co_return;
    }
    // A detach has no requested track and passes. For a refused track the engine is left alone, so
    // the sender keeps what it had and the earlier state is put back.
    if (requested && !engineTrack) {
        self->_state = self->restored(before, true);
        self->finish(flight, {Disposition::invalidTrack, requested, before, self->_state, false, false, true,
                              MutationFailure::invalidTrack});
        co_return;
    }
    // Only a confirmed phase can make a no-op. An unknown state also stores a null track, so
    // without the phase test a recovery detach would be taken for already done and never reach the
    // engine.
    if ((before.phase == Phase::attached || before.phase == Phase::detached) && requested == before.localTrack) {
        self->_state = self->restored(before, false);
        self->finish(flight, {Disposition::noOp, requested, before, self->_state, false, false, true, std::nullopt});
        co_return;
    }

    bool failed = false;
    try {
        // Set before the call, so that a throw from replaceTrack itself also counts as attempted.
        flight->attempted = true;
        // The local copy keeps the sender alive through the await, because dispose resets the
        // member.
        const auto sender = self->_sender;
        // A null track here takes the current one off the sender. By the WebRTC rules replaceTrack
        // swaps the source without a new negotiation.
        co_await sender->replaceTrack(engineTrack);
        flight->nativeSucceeded = true;
        // The owner may have ended during the await. The outcome then reports a disposed state,
        // yet still says that the engine change succeeded.
        self->checkLifetime();
        if (self->_disposal) {
            self->finish(flight, self->terminalOutcome(requested, before, true, true));
            co_return;
        }
        if (requested) {
            self->_state = {Phase::attached, TrackState::attached, requested, self->_state.revision, true, std::nullopt};
            self->finish(flight, {Disposition::attached, requested, before, self->_state, true, true, true, std::nullopt});
        } else {
            self->_state = {Phase::detached, TrackState::detached, nullptr, self->_state.revision, true, std::nullopt};
            self->finish(flight, {Disposition::detached, requested, before, self->_state, true, true, true, std::nullopt});
        }
        co_return;
    } catch (...) {
        failed = true;
    }
    if (!failed) co_return;
    self->checkLifetime();
    if (self->_disposal) {
        self->finish(flight, self->terminalOutcome(requested, before, flight->attempted, flight->nativeSucceeded));
        co_return;
    }
    // An exception does not tell whether the old or the new track is on the sender, so neither is
    // claimed. The state becomes unknown and the next change needs recovery.
    self->_state = {Phase::failedOrUnknown, TrackState::unknown, nullptr, self->_state.revision, true,
                    MutationFailure::nativeOutcomeUncertain};
    self->finish(flight, {Disposition::unknownAfterFailure, requested, before, self->_state, flight->attempted, false,
                          true, MutationFailure::nativeOutcomeUncertain});
}

void ExactVideoSenderMutationOwner::finish(const std::shared_ptr<Flight>& flight, VideoMutationOutcome outcome) {
    if (_flight != flight) return;
    // Forgotten before the outcome completes, so a listener that asks for the next change at once
    // is not answered busy.
    _flight.reset();
    flight->outcome.complete(std::move(outcome));
    // Completes a disposal that came during the flight; dispose left its future open for this.
    if (_disposal && !_disposal->isCompleted()) _disposal->complete();
}

}  // namespace detail

// ---- Video media binding -----------------------------------------------------------------------

QuorvelCallPeerVideoMediaBinding::QuorvelCallPeerVideoMediaBinding(
    std::optional<CallPeerVideoMediaDirection> desiredDirection, std::function<bool()> handleCheck,
    CallPeerVideoMediaBindingOrigin origin, std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
    quorvel::MediaStreamTrackPtr receiverTrack, std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
    std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver)
    : _transceiver(std::move(transceiver)),
      _receiver(std::move(receiver)),
      _handleCheck(std::move(handleCheck)),
      _track(std::move(receiverTrack)),
      _desiredDirection(desiredDirection),
      _origin(origin) {
    // Invalidation can fail this future when nobody has asked for remote media, so an error
    // handler is attached from the start.
    observe(_remoteMediaAvailable.future());
    // Both ids are fixed here and later events are measured against them. A null sender or
    // receiver gives an empty id and throws, so no binding exists without both.
    _senderId = requiredNativeMediaIdentity(sender ? sender->senderId() : QString());
    _receiverId = requiredNativeMediaIdentity(_receiver ? _receiver->receiverId() : QString());
}

// Works in two steps because the mutation owner needs a weak pointer to the binding, which exists
// only after construction.
std::shared_ptr<QuorvelCallPeerVideoMediaBinding> QuorvelCallPeerVideoMediaBinding::create(
    std::optional<CallPeerVideoMediaDirection> desiredDirection, std::function<bool()> handleCheck,
    CallPeerVideoMediaBindingOrigin origin, std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver,
    quorvel::MediaStreamTrackPtr receiverTrack, std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
    std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver) {
    std::shared_ptr<QuorvelCallPeerVideoMediaBinding> binding(new QuorvelCallPeerVideoMediaBinding(
        desiredDirection, std::move(handleCheck), origin, receiver, receiverTrack, sender, std::move(transceiver)));

    // The binding holds the mutation owner, so a strong pointer in the owner's activity check
    // would form a cycle and keep both alive.
    std::weak_ptr<QuorvelCallPeerVideoMediaBinding> weak = binding;
    detail::ExactVideoSenderMutationOwner::Options options;
    // The constructor has already refused a null sender. If the sender carries a track at this
    // point, the owner starts as unknown and its first change must be a recovery.
    options.initiallyDetachedConfirmed = sender->track() == nullptr;
    binding->_mutationOwner = detail::ExactVideoSenderMutationOwner::create(
        sender, nullptr,
        [weak] {
            const auto self = weak.lock();
            return self && self->isActive();
        },
        CallPeerLocalVideoSenderMutationOrigin::ordinaryVideoBinding, std::move(options));
    binding->_mutationOwner->_binding = weak;

    // With this origin the remote track is expected to be there already, so it is confirmed at
    // once. For other origins the remote media stays pending until a track event is accepted.
    if (origin == CallPeerVideoMediaBindingOrigin::calleeRemoteTrackEvent
        && !binding->confirmRemoteMedia(receiver, receiverTrack)) {
        // Disposes the mutation owner and fails the pending future before the throw, so nothing
        // handed out stays open.
        binding->invalidate();
        throw async::StateError(QStringLiteral("Invalid exact remote video media."));
    }
    return binding;
}

QuorvelCallPeerVideoMediaBinding::~QuorvelCallPeerVideoMediaBinding() = default;

// A binding without a handle check counts as inactive, since holds gives false for an empty
// function.
bool QuorvelCallPeerVideoMediaBinding::isActive() const {
    return !_invalidated && holds(_handleCheck);
}

// The engine's own error is not carried along; callers see only the kind, the operation name and
// one of two fixed texts.
std::exception_ptr QuorvelCallPeerVideoMediaBinding::failure(FailureKind kind, const QString& operation) const {
    return std::make_exception_ptr(CallPeerVideoMediaBindingFailure(
        kind, operation,
        kind == FailureKind::closed ? video_binding_texts::closed : video_binding_texts::nativeOperationFailed));
}

async::Future<void> QuorvelCallPeerVideoMediaBinding::setDesiredDirection(CallPeerVideoMediaDirection) {
    // Whatever is asked, the system only ever wants the transceiver to send and receive.
    if (!isActive()) return async::Future<void>::failed(failure(FailureKind::closed, setDesiredDirectionOperation));
    // Calls made during a change share its result, so the engine gets one request at a time.
    if (_directionFlight) return _directionFlight->future();
    if (_desiredDirection == CallPeerVideoMediaDirection::sendRecv) return async::Future<void>::ready();
    auto flight = std::make_shared<async::Completer<void>>();
    observe(flight->future());
    // Stored before the coroutine starts. Were it stored afterwards, a change that finished at
    // once would leave its completed flight behind, and later calls would join it.
    _directionFlight = flight;
    runDirectionChange(shared_from_this(), flight);
    return flight->future();
}

QCoro::Task<void> QuorvelCallPeerVideoMediaBinding::runDirectionChange(
    std::shared_ptr<QuorvelCallPeerVideoMediaBinding> self, std::shared_ptr<async::Completer<void>> flight) {
    std::exception_ptr error;
    try {
        co_await self->_transceiver->setDirection(quorvel::TransceiverDirection::SendRecv);
        // The engine may have accepted the change, but a binding that closed meanwhile reports
        // closed and does not record the direction.
        if (!self->isActive()) {
            error = self->failure(FailureKind::closed, setDesiredDirectionOperation);
        } else {
            self->_desiredDirection = CallPeerVideoMediaDirection::sendRecv;
        }
    } catch (...) {
        // An engine error on a binding that has closed is reported as closed, so callers do not
        // mistake the shutdown for a failed operation.
        error = self->failure(self->isActive() ? FailureKind::nativeOperation : FailureKind::closed,
                              setDesiredDirectionOperation);
    }
    // Forgotten either way, so that a failed change can be asked for again.
    if (self->_directionFlight == flight) self->_directionFlight.reset();
    // Invalidate may already have failed this flight, and a completer must not be completed twice.
    if (flight->isCompleted()) co_return;
    if (error) {
        flight->completeError(error);
    } else {
        flight->complete();
    }
}

// Reads are not shared: each call asks the engine again, since the direction can change between
// two calls. An empty result is a valid answer and not an error.
async::Future<Direction> QuorvelCallPeerVideoMediaBinding::readCurrentDirection() {
    if (!isActive()) return async::Future<Direction>::failed(failure(FailureKind::closed, readCurrentDirectionOperation));
    auto read = std::make_shared<async::Completer<Direction>>();
    observe(read->future());
    // Kept in a list so that invalidate can fail the read at once instead of leaving the caller to
    // wait for the engine.
    _pendingReads.push_back(read);
    runDirectionRead(shared_from_this(), read);
    return read->future();
}

QCoro::Task<void> QuorvelCallPeerVideoMediaBinding::runDirectionRead(
    std::shared_ptr<QuorvelCallPeerVideoMediaBinding> self, std::shared_ptr<async::Completer<Direction>> read) {
    std::exception_ptr error;
    Direction direction;
    try {
        const auto engineDirection = co_await self->_transceiver->getCurrentDirection();
        if (!self->isActive()) {
            error = self->failure(FailureKind::closed, readCurrentDirectionOperation);
        } else {
            // A stopped transceiver throws here, inside the try, and so reaches the caller as a
            // native operation failure.
            direction = callPeerVideoMediaDirectionFromEngine(engineDirection);
        }
    } catch (...) {
        error = self->failure(self->isActive() ? FailureKind::nativeOperation : FailureKind::closed,
                              readCurrentDirectionOperation);
    }
    // After an invalidation the list is already empty and this does nothing; the completion test
    // below then ends the coroutine.
    std::erase(self->_pendingReads, read);
    if (read->isCompleted()) co_return;
    if (error) {
        read->completeError(error);
    } else {
        read->complete(direction);
    }
}

async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> QuorvelCallPeerVideoMediaBinding::remoteMediaAvailable() {
    if (!isActive()) {
        return async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>>::failed(
            failure(FailureKind::closed, remoteMediaAvailableOperation));
    }
    // One future serves all callers: it completes with the first confirmed reference, or fails as
    // closed if invalidation comes first.
    return _remoteMediaAvailable.future();
}

std::shared_ptr<CallPeerRemoteVideoMediaReference> QuorvelCallPeerVideoMediaBinding::remoteMediaReference() const {
    if (!isActive() || !_remoteReferenceOwner) return nullptr;
    return _remoteReferenceOwner->reference();
}

// Null until a lifetime token has been bound to the mutation owner, because that is when its
// capability is made.
CallPeerLocalVideoSenderMutationCapabilityPtr QuorvelCallPeerVideoMediaBinding::localVideoSenderMutation() const {
    if (!isActive() || !_mutationOwner) return nullptr;
    auto capability = _mutationOwner->capability();
    return capability && capability->isValid() ? capability : nullptr;
}

// The first success fixes the receiver and track; later calls only compare with them and never
// replace the reference.
bool QuorvelCallPeerVideoMediaBinding::confirmRemoteMedia(const std::shared_ptr<quorvel::RTCRtpReceiverNative>& receiver,
                                                          const quorvel::MediaStreamTrackPtr& track) {
    if (_remoteReferenceOwner) return _remoteReferenceOwner->matches(receiver, track);
    try {
        if (!receiver || requiredNativeMediaIdentity(receiver->receiverId()) != _receiverId) return false;
        if (!isVideoTrack(track)) return false;
        std::weak_ptr<QuorvelCallPeerVideoMediaBinding> weak = weak_from_this();
        _remoteReferenceOwner = std::make_unique<QuorvelCallRemoteVideoReferenceOwner>(
            [weak] {
                const auto self = weak.lock();
                return self && self->isActive();
            },
            receiver, track);
    } catch (...) {
        return false;
    }
    // Completed after the owner is stored, so a waiter that wakes up here also finds
    // remoteMediaReference set.
    if (!_remoteMediaAvailable.isCompleted()) _remoteMediaAvailable.complete(_remoteReferenceOwner->reference());
    return true;
}

// Accepts an event only when its sender, receiver and track all belong to this binding. A mismatch
// or a throwing engine call gives false and leaves the stored track as it was.
bool QuorvelCallPeerVideoMediaBinding::acceptRemoteTrackEvent(const quorvel::RTCTrackEvent& event) {
    if (!isActive() || !event.transceiver) return false;
    try {
        const auto& transceiver = event.transceiver;
        if (requiredNativeMediaIdentity(_receiver->receiverId()) != _receiverId) return false;
        if (!transceiver->sender() || requiredNativeMediaIdentity(transceiver->sender()->senderId()) != _senderId) {
            return false;
        }
        const auto& transceiverReceiver = transceiver->receiver();
        if (!transceiverReceiver || requiredNativeMediaIdentity(transceiverReceiver->receiverId()) != _receiverId) {
            return false;
        }
        if (!event.receiver || requiredNativeMediaIdentity(event.receiver->receiverId()) != _receiverId) return false;
        const auto& expected = transceiverReceiver->track();
        // The event, its receiver and the transceiver's receiver must name one track. If two say
        // "v1" and the third "v2", the event is refused.
        if (!consistentTracks(event.track, expected) || !consistentTracks(event.receiver->track(), expected)) {
            return false;
        }
        // A repeated event for the same track id is accepted, while a different id is refused,
        // because the binding stands for one remote track.
        if (_track && !consistentTracks(_track, expected)) return false;
        _track = expected;
        return confirmRemoteMedia(transceiverReceiver, expected);
    } catch (...) {
        return false;
    }
}

void QuorvelCallPeerVideoMediaBinding::invalidate() {
    if (_invalidated) return;
    // Set before anything is completed, so listeners that call back in find the binding inactive
    // and a nested invalidate returns at once.
    _invalidated = true;
    const auto keep = shared_from_this();
    if (_mutationOwner) _mutationOwner->dispose();
    // Moved out before completion, so the member is already empty when listeners run. The engine
    // call itself goes on, and its coroutine later sees a completed flight.
    if (auto flight = std::move(_directionFlight)) {
        if (!flight->isCompleted()) flight->completeError(failure(FailureKind::closed, setDesiredDirectionOperation));
    }
    auto reads = std::move(_pendingReads);
    _pendingReads.clear();
    for (const auto& read : reads) {
        if (!read->isCompleted()) read->completeError(failure(FailureKind::closed, readCurrentDirectionOperation));
    }
    if (auto owner = std::move(_remoteReferenceOwner)) owner->invalidate();
    if (!_remoteMediaAvailable.isCompleted()) {
        _remoteMediaAvailable.completeError(failure(FailureKind::closed, remoteMediaAvailableOperation));
    }
    _track.reset();
}

// ---- Handle side ---------------------------------------------------------------------------------

std::shared_ptr<CallPeerLocalVideoSenderMutations> CallPeerLocalVideoSenderMutations::create(Handle handle) {
    // Held by a shared_ptr from the start: the callbacks use weak_from_this, which would be empty
    // otherwise and make their checks read as closed.
    return std::shared_ptr<CallPeerLocalVideoSenderMutations>(new CallPeerLocalVideoSenderMutations(std::move(handle)));
}

bool CallPeerLocalVideoSenderMutations::isOpen() const {
    return !_disposal && !holds(_handle.isClosed);
}

bool CallPeerLocalVideoSenderMutations::retainInitialVideoSender(
    std::shared_ptr<quorvel::RTCRtpSenderNative> sender, QuorvelCallLocalVideoTrackPtr localTrack,
    std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver) {
    // At most one initial sender is taken over; a second call returns false and leaves the first
    // owner in place.
    if (!sender || !isOpen() || _initialOwner) return false;
    // Only a trackless sender is taken over: a track we did not put there is not ours to change.
    if (!localTrack && sender->track()) return false;

    std::weak_ptr<CallPeerLocalVideoSenderMutations> weak = weak_from_this();
    detail::ExactVideoSenderMutationOwner::Options options;
    // Nothing is read yet; the owner keeps this function for later. It holds the sender and
    // transceiver strongly, and the owner's dispose releases it.
    options.readInitialDirection = [weak, sender, transceiver] {
        return async::toFuture(readInitialDirection(weak, sender, transceiver));
    };
    _initialOwner = detail::ExactVideoSenderMutationOwner::create(
        std::move(sender), std::move(localTrack),
        [weak] {
            const auto self = weak.lock();
            return self && self->isOpen();
        },
        CallPeerLocalVideoSenderMutationOrigin::initialVideoSender, std::move(options));
    _owners.push_back(_initialOwner);
    // The token may have been bound before this sender arrived, in which case the new owner gets
    // its capability now. Otherwise the later token bind reaches it.
    bindCurrentVideoMutationOwners();
    return true;
}

// Gives no direction when the transceiver cannot be identified beyond doubt or the handle closes
// on the way. A stopped transceiver throws through to the future.
QCoro::Task<Direction> CallPeerLocalVideoSenderMutations::readInitialDirection(
    std::weak_ptr<CallPeerLocalVideoSenderMutations> weak, std::shared_ptr<quorvel::RTCRtpSenderNative> sender,
    std::shared_ptr<quorvel::RTCRtpTransceiverNative> transceiver) {
    const auto open = [&weak] {
        const auto self = weak.lock();
        return self && self->isOpen();
    };
    const QString senderId = sender->senderId();
    if (senderId.trimmed().isEmpty() || !open()) co_return std::nullopt;
    if (!transceiver) {
        std::function<QCoro::Task<TransceiverList>()> list;
        // The function is copied out so that the strong pointer is gone before the await, and a
        // slow listing does not keep this object alive.
        if (auto self = weak.lock()) list = self->_handle.listTransceivers;
        if (!list) co_return std::nullopt;
        const TransceiverList transceivers = co_await list();
        std::shared_ptr<quorvel::RTCRtpTransceiverNative> found;
        int matches = 0;
        for (const auto& candidate : transceivers) {
            if (candidate && candidate->sender() && candidate->sender()->senderId() == senderId) {
                found = candidate;
                ++matches;
            }
        }
        // Exactly one transceiver may carry the sender id. With none, or with two that both report
        // "s1", the choice would be a guess, so the answer is empty.
        if (matches != 1) co_return std::nullopt;
        transceiver = found;
    }
    // Asked on both sides of the await, because the handle can close or the transceiver can show
    // another sender while the engine answers.
    const auto stillOurs = [&] {
        return open() && transceiver->sender() && transceiver->sender()->senderId() == senderId;
    };
    if (!stillOurs()) co_return std::nullopt;
    const auto direction = co_await transceiver->getCurrentDirection();
    if (!stillOurs()) co_return std::nullopt;
    co_return callPeerVideoMediaDirectionFromEngine(direction);
}

void CallPeerLocalVideoSenderMutations::adoptBindingOwner(const QuorvelCallPeerVideoMediaBindingPtr& binding) {
    if (!binding || !binding->mutationOwner()) return;
    const auto& owner = binding->mutationOwner();
    // Adopting the same owner twice adds it once, so the disposal countdown does not count it
    // twice. Owners of earlier bindings stay listed and are disposed with the rest.
    if (std::find(_owners.begin(), _owners.end(), owner) == _owners.end() && !_disposal) _owners.push_back(owner);
    // A binding that arrives after disposal has its owner ended at once, since the disposal loop
    // has already passed.
    if (_disposal) owner->dispose();
}

// Runs whenever a token or an initial owner arrives, so the order of the two does not matter.
// Without a token it leaves the owners unbound.
void CallPeerLocalVideoSenderMutations::bindCurrentVideoMutationOwners() {
    const auto binding = _handle.currentBinding ? _handle.currentBinding() : nullptr;
    if (_disposal) {
        if (binding && binding->mutationOwner()) binding->mutationOwner()->dispose();
        return;
    }
    if (!_lifetimeToken) return;
    // Each bind may dispose an owner, which must not take the one we hold from under us.
    if (const auto initial = _initialOwner) initial->bindLifetime(_lifetimeToken);
    if (binding && binding->mutationOwner()) binding->mutationOwner()->bindLifetime(_lifetimeToken);
}

void CallPeerLocalVideoSenderMutations::bindLocalVideoSenderMutationLifetime(
    const std::shared_ptr<CallPeerHandleLifetimeToken>& token) {
    if (!token || !isOpen()) return;
    // The whole set belongs to the first token. A different one means another handle lifetime, so
    // all owners are disposed instead of being moved over.
    if (_lifetimeToken && _lifetimeToken != token) {
        disposeLocalVideoSenderMutations();
        return;
    }
    // The invalidation listener is attached for the first bind only; binding the same token again
    // just reaches owners that appeared since.
    const bool first = !_lifetimeToken;
    _lifetimeToken = token;
    bindCurrentVideoMutationOwners();
    if (first) {
        std::weak_ptr<CallPeerLocalVideoSenderMutations> weak = weak_from_this();
        token->invalidated().then([weak] {
            if (const auto self = weak.lock()) self->disposeLocalVideoSenderMutations();
        });
    }
}

// Later calls get the same future, which completes when the last owner has finished, including a
// change still waiting on the engine.
async::Future<void> CallPeerLocalVideoSenderMutations::disposeLocalVideoSenderMutations() {
    if (_disposal) return *_disposal;
    _initialOwner.reset();
    auto owners = std::move(_owners);
    _owners.clear();
    async::Completer<void> all;
    // Set before the owners are touched, so isOpen is already false and a call made from one of
    // their callbacks returns this future.
    _disposal = all.future();
    // Counts the owners still to finish. With three owners and one change in flight, two bring it
    // to 1 at once and the third completes the whole when its engine call ends.
    auto remaining = std::make_shared<std::size_t>(owners.size());
    // With no owners nothing would ever count down, so the future is completed here.
    if (owners.empty()) all.complete();
    for (const auto& owner : owners) {
        // An owner whose token died is disposed as stale, so that a change in flight reports the
        // lost handle rather than an ordinary disposal.
        owner->checkLifetime();
        owner->dispose().then([all, remaining]() mutable {
            if (--*remaining == 0) all.complete();
        });
    }
    return *_disposal;
}

CallPeerLocalVideoSenderMutationSelection CallPeerLocalVideoSenderMutations::currentLocalVideoSenderMutation() const {
    // Covers the time before a token is bound as well as the time after the handle has closed or
    // its token has died.
    if (holds(_handle.isClosed) || _disposal || !_lifetimeToken || !_lifetimeToken->isValid()) {
        return CallPeerLocalVideoSenderMutationSelection::notReady();
    }
    // Either candidate may be null. The binding filters out a capability that is no longer valid,
    // while the initial owner's is passed on as it stands, and fromCandidates decides between
    // them.
    const auto initial = _initialOwner ? _initialOwner->capability() : nullptr;
    const auto binding = _handle.currentBinding ? _handle.currentBinding() : nullptr;
    const auto bindingCapability = binding ? binding->localVideoSenderMutation() : nullptr;
    return CallPeerLocalVideoSenderMutationSelection::fromCandidates(initial, bindingCapability);
}

}  // namespace trivalo::calls
