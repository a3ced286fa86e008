/*
 * Carries out the device side of a media switch: it acquires local video, puts the track on the
 * sender and waits for remote video, or takes all this down again. applyVideo() goes forward and
 * throws ApplicationStopped when it cannot continue. abort() raises the abort signal and, for a
 * mutating operation, starts the teardown; compensate() awaits that teardown and reports whether
 * the call ended audio-only. The operation object carries the shared state: steps leave their
 * futures there, so forward and teardown paths join the same work. cleanupIncomplete is set when
 * cleanup fails and is not cleared here.
 */
#include "features/calls/data/physical/call_media_physical_application_device_steps.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_video_coordinator.h"

#include <algorithm>
#include <utility>

namespace trivalo::calls {

QString toName(CallMediaPhysicalApplicationPhase phase) {
    using P = CallMediaPhysicalApplicationPhase;
    switch (phase) {
    case P::idle: return QStringLiteral("idle");
    case P::admitting: return QStringLiteral("admitting");
    case P::preflighting: return QStringLiteral("preflighting");
    case P::acquiringLocalVideo: return QStringLiteral("acquiringLocalVideo");
    case P::attachingLocalSender: return QStringLiteral("attachingLocalSender");
    case P::armingRemoteVideo: return QStringLiteral("armingRemoteVideo");
    case P::awaitingRemoteVideo: return QStringLiteral("awaitingRemoteVideo");
    case P::resolvedVideo: return QStringLiteral("resolvedVideo");
    case P::detachingLocalSender: return QStringLiteral("detachingLocalSender");
    case P::releasingLocalVideo: return QStringLiteral("releasingLocalVideo");
    case P::releasingRemoteVideo: return QStringLiteral("releasingRemoteVideo");
    case P::resolvedAudio: return QStringLiteral("resolvedAudio");
    case P::compensatingToAudio: return QStringLiteral("compensatingToAudio");
    case P::failedCompensatedToAudio: return QStringLiteral("failedCompensatedToAudio");
    case P::staleCompensatedToAudio: return QStringLiteral("staleCompensatedToAudio");
    case P::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case P::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallMediaPhysicalBaseline baseline) {
    using B = CallMediaPhysicalBaseline;
    switch (baseline) {
    case B::audioClean: return QStringLiteral("audioClean");
    case B::videoCoherent: return QStringLiteral("videoCoherent");
    case B::localVideoWithoutRemote: return QStringLiteral("localVideoWithoutRemote");
    case B::partialOrInconsistent: return QStringLiteral("partialOrInconsistent");
    case B::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case B::unknown: return QStringLiteral("unknown");
    }
    return {};
}

CallMediaPhysicalLocalVideo::~CallMediaPhysicalLocalVideo() = default;
CallMediaPhysicalRemoteVideo::~CallMediaPhysicalRemoteVideo() = default;
CallMediaPhysicalApplicationDeviceSteps::Host::~Host() = default;

namespace {

using Steps = CallMediaPhysicalApplicationDeviceSteps;
using Phase = CallMediaPhysicalApplicationPhase;
using Disposition = CallMediaPhysicalApplicationDisposition;
using Result = CallMediaPhysicalApplicationResult;
using LocalResult = CallLocalVideoResourceResult;
using RemoteResult = CallRemoteVideoResourceResult;
using MutationResult = CallPeerLocalVideoSenderMutationResultPtr;
using SenderDisposition = CallPeerLocalVideoSenderMutationDisposition;
using SenderPhase = CallPeerLocalVideoSenderMutationPhase;
using TrackState = CallPeerLocalVideoSenderTrackState;
using Direction = CallPeerVideoMediaDirection;
using Source = CallRemoteVideoSource;

// Adapts the concrete lifecycle to the interface the steps work with and shares its ownership, so
// the lifecycle lives at least as long as this wrapper.
class LifecycleLocalVideo final : public CallMediaPhysicalLocalVideo {
public:
    explicit LifecycleLocalVideo(std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle)
        : _lifecycle(std::move(lifecycle)) {}

    CallLocalVideoPeerGenerationDisposition synchronizePeerGeneration(const QString& callId, std::int64_t callRevision,
                                                                      std::int64_t peerGeneration) override {
        return _lifecycle->synchronizePeerGeneration(callId, callRevision, peerGeneration);
    }
    async::Future<LocalResult> ensureLocalVideoResources(const CallLocalVideoResourceIdentity& identity) override {
        return _lifecycle->ensureLocalVideoResources(identity);
    }
    async::Future<LocalResult> releaseLocalVideoResources(const CallLocalVideoResourceIdentity& identity) override {
        return _lifecycle->releaseLocalVideoResources(identity);
    }
    CallLocalVideoResourceSnapshot snapshot() const override { return _lifecycle->snapshot(); }

private:
    std::shared_ptr<CallLocalVideoResourceLifecycle> _lifecycle;
};

class LifecycleRemoteVideo final : public CallMediaPhysicalRemoteVideo {
public:
    explicit LifecycleRemoteVideo(std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle)
        : _lifecycle(std::move(lifecycle)) {}

    async::Future<RemoteResult> ensureRemoteVideoResources(CallRemoteVideoResourceIdentity identity,
                                                           Source source) override {
        return _lifecycle->ensureRemoteVideoResources(std::move(identity), std::move(source));
    }
    async::Future<RemoteResult> releaseRemoteVideoResources(CallRemoteVideoResourceIdentity identity) override {
        return _lifecycle->releaseRemoteVideoResources(std::move(identity));
    }
    bool isResultCurrent(const RemoteResult& result) const override { return _lifecycle->isResultCurrent(result); }
    CallRemoteVideoResourceSnapshot resourceSnapshot() const override { return _lifecycle->resourceSnapshot(); }
    std::function<void()> listen(CallRemoteVideoResourceListener listener) override {
        return _lifecycle->listen(std::move(listener));
    }

private:
    std::shared_ptr<CallRemoteVideoResourceLifecycle> _lifecycle;
};

// The first of `value` and `signal`; the signal (or its failure) answers `onSignal`.
template<class T>
async::Future<T> firstOf(const async::Future<T>& value, const async::Future<void>& signal, T onSignal) {
    // The handlers hold copies of one completer, and the isCompleted() tests let the first answer
    // win. The loser is not cancelled; its late answer is dropped. With an expiry as the signal, a
    // source that turns up after the limit is therefore ignored.
    async::Completer<T> first;
    value.then(
        [first](const T& answer) mutable {
            if (!first.isCompleted()) first.complete(answer);
        },
        [first](std::exception_ptr error) mutable {
            if (!first.isCompleted()) first.completeError(error);
        });
    signal.then(
        [first, onSignal]() mutable {
            if (!first.isCompleted()) first.complete(onSignal);
        },
        [first, onSignal](std::exception_ptr) mutable {
            if (!first.isCompleted()) first.complete(onSignal);
        });
    return first.future();
}

// The sender now carries exactly `track`, confirmed by a live owner.
bool mutationSucceeded(const MutationResult& result, const QuorvelCallLocalVideoTrackPtr& track) {
    // A null result is how mutateSender() reports a change that threw, so it counts as a failure
    // here.
    if (!result || !result->current()) return false;
    const auto disposition = result->disposition();
    if (disposition == SenderDisposition::disposed || disposition == SenderDisposition::staleHandle) return false;
    const auto& snapshot = result->snapshot();
    // The track is compared by pointer: a sender that carries a different track fails even if its
    // own change went well.
    if (!snapshot.valid || !snapshot.ownerLive || snapshot.localTrack != track) return false;
    // A noOp is enough because the snapshot has just shown the track in place; attached also needs
    // the native call to have succeeded. Any other disposition gives false.
    return disposition == SenderDisposition::noOp ||
           (disposition == SenderDisposition::attached && result->nativeSucceeded());
}

}  // namespace

std::shared_ptr<CallMediaPhysicalLocalVideo> callMediaPhysicalLocalVideoOf(
    std::shared_ptr<CallLocalVideoResourceLifecycle> lifecycle) {
    return std::make_shared<LifecycleLocalVideo>(std::move(lifecycle));
}

std::shared_ptr<CallMediaPhysicalRemoteVideo> callMediaPhysicalRemoteVideoOf(
    std::shared_ptr<CallRemoteVideoResourceLifecycle> lifecycle) {
    return std::make_shared<LifecycleRemoteVideo>(std::move(lifecycle));
}

std::function<void()> callMediaPhysicalAutoAttachmentPauseOf(std::shared_ptr<CallPeerVideoCoordinator> coordinator) {
    // The empty function tells pauseRemoteAutoAttachment() that there is nothing to pause. A
    // coordinator that dies later is different: the function still exists but does nothing, and
    // the cleanup is not marked incomplete for it.
    if (!coordinator) return {};
    std::weak_ptr<CallPeerVideoCoordinator> weak = coordinator;
    return [weak] {
        if (const auto coordinator = weak.lock()) coordinator->pauseRemoteVideoAutoAttachment();
    };
}

// A remote release whose handle ended: the remote video goes away with the handle, so the release
// waits for the remote resources to show that, or to show something it can no longer wait for.
struct CallMediaPhysicalApplicationDeviceSteps::EndedHandleWait {
    OperationPtr operation;
    std::shared_ptr<CallPeerHandleLifetimeToken> handleToken;
    async::Completer<void> done;
    // Ends the subscription. The listener owns this wait through a shared pointer, so the
    // subscription also keeps the wait alive until finish() takes it away.
    std::function<void()> remover;
    // The listener, the direct check after subscribing and beginTerminal() can each finish the
    // wait; this lets only the first of them act.
    bool finished = false;

    bool ends(const CallRemoteVideoResourceSnapshot& snapshot) const {
        // Remote video that is off is the wanted end. An incomplete cleanup or a terminal state
        // promises no further change, and an attachment under another lifetime token belongs to a
        // new handle: waiting for handle A ends when the snapshot shows an attachment of handle B.
        return physicalRemoteOff(snapshot) || snapshot.cleanupIncomplete || snapshot.terminal ||
               (snapshot.attachmentToken && snapshot.lifetimeToken != handleToken);
    }

    void finish(const CallRemoteVideoResourceSnapshot& snapshot) {
        if (finished) return;
        // Set before the remover and the completer run, since both can lead back into this method.
        finished = true;
        // Any end other than video being off counts as incomplete cleanup. It is recorded before
        // done completes, so compensate() sees it when it resumes.
        if (!physicalRemoteOff(snapshot)) operation->cleanupIncomplete = true;
        if (auto remove = std::exchange(remover, {})) {
            try {
                // A failing unsubscribe is swallowed, because done must complete or the teardown
                // would hang.
                remove();
            } catch (...) {
            }
        }
        done.complete();
    }
};

std::shared_ptr<CallMediaPhysicalApplicationDeviceSteps> CallMediaPhysicalApplicationDeviceSteps::create(
    Dependencies dependencies, std::weak_ptr<Host> host) {
    // The object has to be owned by a shared pointer: the steps call shared_from_this() to stay
    // alive across their suspensions.
    return std::make_shared<CallMediaPhysicalApplicationDeviceSteps>(Token{}, std::move(dependencies), std::move(host));
}

// The clock is chosen from the stored dependencies, not from the moved-out parameter, so
// _dependencies must be declared before _clock. Without a given clock the system clock is used.
CallMediaPhysicalApplicationDeviceSteps::CallMediaPhysicalApplicationDeviceSteps(Token, Dependencies dependencies,
                                                                                 std::weak_ptr<Host> host)
    : _dependencies(std::move(dependencies)),
      _host(std::move(host)),
      _clock(_dependencies.clock ? _dependencies.clock : &async::systemClock()) {}

CallMediaPhysicalApplicationDeviceSteps::~CallMediaPhysicalApplicationDeviceSteps() = default;

// ---- Helpers ------------------------------------------------------------------------------------

bool CallMediaPhysicalApplicationDeviceSteps::hostTerminal() const {
    // A host that no longer exists counts as terminal, so teardown does not wait for events on its
    // behalf.
    const auto current = host();
    return _terminal || !current || current->isTerminal();
}

// Forward steps call this before they start something and after each await, because the operation
// may have been aborted or replaced meanwhile. A missing host stops the step as stale rather than
// as failed.
void CallMediaPhysicalApplicationDeviceSteps::requireForward(const OperationPtr& operation) {
    const auto current = host();
    if (!current) throw ApplicationStopped(false);
    current->requireForward(operation);
}

void CallMediaPhysicalApplicationDeviceSteps::setPhase(Phase phase) {
    // The phase only informs listeners; a failing listener must not fail a cleanup step.
    try {
        if (const auto current = host()) current->setPhase(phase);
    } catch (...) {
    }
}

void CallMediaPhysicalApplicationDeviceSteps::markCleanupIncomplete(const OperationPtr& operation) {
    operation->cleanupIncomplete = true;
}

void CallMediaPhysicalApplicationDeviceSteps::abortFor(const OperationPtr& operation, std::exception_ptr error) {
    bool stale = false;
    try {
        std::rethrow_exception(error);
    } catch (const ApplicationStopped& stopped) {
        // Only an ApplicationStopped that reports no failure makes the abort stale. Every other
        // exception, such as a StateError for a missing identity, is a plain failure. The
        // difference later decides which compensated result compensate() gives.
        stale = !stopped.failure();
    } catch (...) {
    }
    abort(operation, stale);
}

void CallMediaPhysicalApplicationDeviceSteps::pauseRemoteAutoAttachment(const OperationPtr& operation) {
    if (!_dependencies.pauseRemoteVideoAutoAttachment) return;
    try {
        _dependencies.pauseRemoteVideoAutoAttachment();
    } catch (...) {
        // Remote video might now attach by itself behind the application's back.
        markCleanupIncomplete(operation);
    }
}

// The peer generation is read at the moment of the call, while the media revision comes from the
// operation, so an ensure and a later release can name different generations. An operation without
// an identity throws, which settled() turns into an abort.
CallLocalVideoResourceIdentity CallMediaPhysicalApplicationDeviceSteps::localIdentity(
    const OperationPtr& operation) const {
    if (!operation->identity) throw async::StateError(QStringLiteral("The application has no identity yet."));
    return CallLocalVideoResourceIdentity(_dependencies.callId, _dependencies.callRevision,
                                          _dependencies.readPeerGeneration(),
                                          CallLocalVideoResourceOperationOrigin::ordinaryDynamicMediaOperation,
                                          operation->identity->mediaRevision);
}

CallRemoteVideoResourceIdentity CallMediaPhysicalApplicationDeviceSteps::remoteIdentity(const OperationPtr& operation,
                                                                                        bool withCurrencyCheck) const {
    if (!operation->identity) throw async::StateError(QStringLiteral("The application has no identity yet."));
    CallRemoteVideoResourceIdentity identity{_dependencies.callId,
                                             _dependencies.callRevision,
                                             operation->identity->handleToken,
                                             _dependencies.readPeerGeneration(),
                                             operation->identity->mediaRevision,
                                             CallRemoteVideoOperationOrigin::ordinaryMedia,
                                             {}};
    // An ensure asks for the check, as its result is worthless once the operation is superseded. A
    // release goes without it, because it has to work for an aborted operation too.
    if (withCurrencyCheck) {
        // The identity is handed out and may outlive this step, so its callback holds host and
        // operation weakly. If either is gone it answers false, not an empty optional.
        std::weak_ptr<Host> weakHost = _host;
        std::weak_ptr<CallMediaPhysicalApplicationOperation> weakOperation = operation;
        identity.isLogicallyCurrent = [weakHost, weakOperation]() -> std::optional<bool> {
            const auto host = weakHost.lock();
            const auto operation = weakOperation.lock();
            return host && operation && host->isLogicallyCurrent(operation);
        };
    }
    return identity;
}

// ---- Settled steps ------------------------------------------------------------------------------

template<class T>
async::Future<std::optional<T>> CallMediaPhysicalApplicationDeviceSteps::settled(
    const OperationPtr& operation, std::function<async::Future<T>()> start, std::function<void(const T&)> onValue,
    std::function<bool(const T&)> accept, async::Completer<std::optional<T>> out) {
    // The outcome always travels through out: a value, or nullopt after an exception, which is
    // sent to abortFor() instead. Awaiting this future therefore does not throw, and waiters must
    // test the optional.
    std::optional<async::Future<T>> started;
    try {
        started = start();
    } catch (...) {
        const auto error = std::current_exception();
        // Completed before the abort, since the abort can start a teardown that awaits this very
        // future.
        out.complete(std::nullopt);
        abortFor(operation, error);
        return out.future();
    }
    settle<T>(shared_from_this(), operation, *started, std::move(onValue), std::move(accept), out);
    return out.future();
}

// Takes everything by value, so the coroutine frame owns the steps, the operation and the
// callbacks until the started work ends.
template<class T>
QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::settle(Self self, OperationPtr operation,
                                                                  async::Future<T> started,
                                                                  std::function<void(const T&)> onValue,
                                                                  std::function<bool(const T&)> accept,
                                                                  async::Completer<std::optional<T>> out) {
    std::exception_ptr error;
    try {
        T value = co_await started;
        // Runs before out completes, so whatever it records on the operation is in place when a
        // waiter resumes.
        if (onValue) onValue(value);
        out.complete(value);
        // A refused value is still delivered: an ensure that answers without being ready hands
        // that result to its waiter, and the operation is aborted as failed right after.
        if (accept && !accept(value)) self->abort(operation, false);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    // An exception from accept() arrives here after out was completed, and completing it a second
    // time must be avoided.
    if (!out.isCompleted()) out.complete(std::nullopt);
    self->abortFor(operation, error);
}

namespace {

// Tells local video the current peer generation before an ensure or a release names it. Only
// advanced and unchanged let the step go on; any other answer stops it as stale.
void requireSynchronized(CallMediaPhysicalLocalVideo& local, const QString& callId, std::int64_t callRevision,
                         std::int64_t peerGeneration) {
    const auto answer = local.synchronizePeerGeneration(callId, callRevision, peerGeneration);
    if (answer != CallLocalVideoPeerGenerationDisposition::advanced &&
        answer != CallLocalVideoPeerGenerationDisposition::unchanged) {
        throw ApplicationStopped(false);
    }
}

}  // namespace

async::Future<std::optional<LocalResult>> CallMediaPhysicalApplicationDeviceSteps::startLocalEnsure(
    const OperationPtr& operation) {
    // One operation has one local ensure; a later call joins it. The future is stored before the
    // work starts, so that an abort from inside the start already finds it and the teardown can
    // wait for it.
    if (operation->localEnsure) return *operation->localEnsure;
    async::Completer<std::optional<LocalResult>> out;
    operation->localEnsure = out.future();
    const auto self = shared_from_this();
    return settled<LocalResult>(
        operation,
        [self, operation] {
            // Checked inside the start function, so that a stop becomes an abort through settled()
            // and does not reach the caller as an exception.
            self->requireForward(operation);
            const auto& d = self->_dependencies;
            requireSynchronized(*d.localVideo, d.callId, d.callRevision, d.readPeerGeneration());
            return d.localVideo->ensureLocalVideoResources(self->localIdentity(operation));
        },
        {}, [](const LocalResult& result) { return result.isReady(); }, out);
}

async::Future<std::optional<LocalResult>> CallMediaPhysicalApplicationDeviceSteps::startLocalRelease(
    const OperationPtr& operation) {
    if (operation->localRelease) return *operation->localRelease;
    async::Completer<std::optional<LocalResult>> out;
    operation->localRelease = out.future();
    const auto self = shared_from_this();
    return settled<LocalResult>(
        operation,
        [self, operation] {
            // No requireForward() here, unlike the ensure: a release must also run after an abort,
            // which is when it is needed most.
            const auto& d = self->_dependencies;
            requireSynchronized(*d.localVideo, d.callId, d.callRevision, d.readPeerGeneration());
            return d.localVideo->releaseLocalVideoResources(self->localIdentity(operation));
        },
        {},
        [](const LocalResult& result) {
            // A noOp means there was nothing to release and counts as success. Any other answer
            // aborts but does not set cleanupIncomplete; compensate() finds local video that
            // stayed on through the snapshot.
            return result.disposition == CallLocalVideoResourceDisposition::released ||
                   result.disposition == CallLocalVideoResourceDisposition::noOp;
        },
        out);
}

async::Future<std::optional<RemoteResult>> CallMediaPhysicalApplicationDeviceSteps::startRemoteEnsure(
    const OperationPtr& operation, Source source) {
    // The first source wins: when an ensure exists, the source of a later call is ignored.
    if (operation->remoteEnsure) return *operation->remoteEnsure;
    async::Completer<std::optional<RemoteResult>> out;
    operation->remoteEnsure = out.future();
    const auto self = shared_from_this();
    return settled<RemoteResult>(
        operation,
        [self, operation, source] {
            self->requireForward(operation);
            return self->_dependencies.remoteVideo->ensureRemoteVideoResources(self->remoteIdentity(operation, true),
                                                                               source);
        },
        {}, [](const RemoteResult& result) { return result.isReady(); }, out);
}

async::Future<MutationResult> CallMediaPhysicalApplicationDeviceSteps::mutateSender(const OperationPtr& operation,
                                                                                  QuorvelCallLocalVideoTrackPtr track,
                                                                                  bool recovery) {
    async::Completer<MutationResult> last;
    // Replaced on each call, so it names the newest change of the sender. runDetach() awaits it
    // before it makes a change of its own.
    operation->lastSenderMutation = last.future();
    async::Completer<std::optional<MutationResult>> out;
    settled<MutationResult>(
        operation,
        [operation, track, recovery] {
            if (!operation->capability) throw async::StateError(QStringLiteral("The application has no sender."));
            return operation->capability->replaceLocalVideoTrack(track, recovery);
        },
        [operation](const MutationResult& result) {
            if (!result) return;
            // Both flags only go from false to true, so a later change that fails does not hide
            // that the native sender was touched earlier.
            if (result->attempted()) operation->nativeMutationAttempted = true;
            if (result->nativeSucceeded()) operation->nativeMutationSucceeded = true;
        },
        {}, out);
    // Translates the optional into a plain pointer. A change that threw becomes nullptr, so
    // waiting for the last mutation never throws.
    out.future().then([last](const std::optional<MutationResult>& result) mutable {
        last.complete(result ? *result : nullptr);
    });
    return last.future();
}

// ---- Video application --------------------------------------------------------------------------

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::applyVideo(OperationPtr operation) {
    // The work is in a static coroutine that receives self, because a member coroutine would keep
    // only a bare this pointer across its suspensions.
    return runApplyVideo(shared_from_this(), std::move(operation));
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runApplyVideo(Self self, OperationPtr operation) {
    // Paused before the observation is armed, so that remote video is attached by this operation's
    // own ensure and not automatically beside it.
    self->pauseRemoteAutoAttachment(operation);
    // A send-only operation expects no remote video, so it neither arms an observation nor waits
    // for a source.
    if (operation->sendOnly) {
        co_await runAttachLocalVideo(self, operation);
        co_return;
    }

    self->setPhase(Phase::armingRemoteVideo);
    self->requireForward(operation);
    // Armed before the local camera work, which can take a while; a source that appears during it
    // is then kept by the observation.
    operation->observation = self->_dependencies.remoteSourceResolver->arm(operation->capability);
    // Arming calls out, so the operation may have been stopped by the time it returns.
    self->requireForward(operation);
    // A source that is known already is used at once, in parallel with the local video. The stored
    // remoteEnsure then makes the code below skip the bounded wait.
    if (const auto& known = operation->observation->knownSource()) self->startRemoteEnsure(operation, *known);

    if (!operation->receiveOnly) co_await runAttachLocalVideo(self, operation);

    self->setPhase(Phase::awaitingRemoteVideo);
    self->requireForward(operation);
    if (!operation->remoteEnsure) {
        // The source may never come (the peer never sends video); the lease this run holds keeps
        // every other change of the call out meanwhile, so the wait is bounded.
        async::Completer<void> expired;
        auto timer = self->_clock->createTimer(remoteVideoSourceWaitLimit, [expired]() mutable {
            if (!expired.isCompleted()) expired.complete();
        });
        // Three things can end this wait: a source, the abort signal or the timer. The last two
        // both give an empty optional. requireForward() below throws for an aborted operation, so
        // an empty source that gets past it means the time ran out or the observation ended
        // without one, and both count as failure.
        const auto source = co_await firstOf(firstOf(operation->observation->result(), operation->abortSignal.future(),
                                                     std::optional<Source>{}),
                                             expired.future(), std::optional<Source>{});
        timer.reset();
        self->requireForward(operation);
        if (!source) throw ApplicationStopped(true);
        self->startRemoteEnsure(operation, *source);
    }

    const auto result = co_await *operation->remoteEnsure;
    self->requireForward(operation);
    // The last test asks the lifecycle again, because the resources may have changed between the
    // answer and this resumption.
    if (!result || !result->isReady() || !self->_dependencies.remoteVideo->isResultCurrent(*result)) {
        throw ApplicationStopped(true);
    }
    operation->acceptedRemoteResult = *result;
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runAttachLocalVideo(Self self, OperationPtr operation) {
    self->setPhase(Phase::acquiringLocalVideo);
    self->requireForward(operation);
    // A failed ensure arrives as nullopt and has already aborted the operation, so
    // requireForward() normally stops the run before the test below is reached.
    const auto ensured = co_await self->startLocalEnsure(operation);
    self->requireForward(operation);
    // A ready answer for an older peer generation describes a camera bound to a connection that
    // is gone.
    if (!ensured || !ensured->isReady() || !ensured->snapshot.identity ||
        ensured->snapshot.identity->peerGeneration() != self->_dependencies.readPeerGeneration()) {
        throw ApplicationStopped(true);
    }
    const auto track = ensured->snapshot.track;

    self->setPhase(Phase::attachingLocalSender);
    self->requireForward(operation);
    const auto mutation = co_await self->mutateSender(operation, track);
    self->requireForward(operation);
    // Nothing is undone at this point. The exception leaves the run, and detach() takes the track
    // off again as part of the teardown.
    if (!mutationSucceeded(mutation, track)) throw ApplicationStopped(true);
}

QCoro::Task<bool> CallMediaPhysicalApplicationDeviceSteps::negotiatedSendOnly(OperationPtr operation) {
    return runNegotiatedSendOnly(shared_from_this(), std::move(operation));
}

QCoro::Task<bool> CallMediaPhysicalApplicationDeviceSteps::runNegotiatedSendOnly(Self self, OperationPtr operation) {
    using Read = std::optional<Direction>;
    // Without a capability there is no direction to read, so the answer is ready at once and
    // empty.
    const auto read = operation->capability ? operation->capability->readCurrentDirection()
                                            : async::Future<Read>::ready(std::nullopt);
    // The abort signal ends the wait if the read does not answer; requireForward() then throws, so
    // no direction is reported for an aborted operation.
    const auto direction = co_await firstOf(read, operation->abortSignal.future(), Read{});
    self->requireForward(operation);
    // An empty direction compares unequal to sendOnly, so an unknown direction gives false.
    co_return direction == Direction::sendOnly;
}

// ---- Taking video down --------------------------------------------------------------------------

async::Future<void> CallMediaPhysicalApplicationDeviceSteps::detach(OperationPtr operation) {
    // abort(), releaseResources() and compensate() all come through here; the first call starts
    // the work and the others join it, so the track is taken off once.
    if (operation->detachment) return *operation->detachment;
    async::Completer<void> done;
    operation->detachment = done.future();
    runDetach(shared_from_this(), operation, done);
    return done.future();
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runDetach(Self self, OperationPtr operation,
                                                                     async::Completer<void> done) {
    try {
        // Never mutate over a change still in flight: it would answer busy and leave the track on.
        if (operation->lastSenderMutation) co_await *operation->lastSenderMutation;
        const auto capability = operation->capability;
        // Only the sender of the handle this operation was started for may be touched. With an
        // invalid handle or another one, the detachment ends without a change.
        if (capability && operation->identity && capability->isValid() &&
            capability->lifetimeToken() == operation->identity->handleToken) {
            auto snapshot = capability->snapshot();
            self->setPhase(operation->aborted ? Phase::compensatingToAudio : Phase::detachingLocalSender);
            // A detached sender needs nothing. With an unknown track state a plain change is
            // skipped, and the recovery below is the first attempt.
            if (snapshot.phase != SenderPhase::detached && snapshot.trackState != TrackState::unknown) {
                co_await self->mutateSender(operation, nullptr);
                // The snapshot is a copy, so it has to be read again to show what the change did.
                snapshot = capability->snapshot();
            }
            // Recovery runs at most once per operation. For example, an attached sender whose
            // plain removal leaves failedOrUnknown gets one more removal with the recovery flag.
            // Its outcome is not judged here; compensate() reads the sender's state again.
            if ((snapshot.phase == SenderPhase::failedOrUnknown || snapshot.trackState == TrackState::unknown) &&
                !operation->recoveryAttempted) {
                operation->recoveryAttempted = true;
                co_await self->mutateSender(operation, nullptr, true);
            }
        }
    } catch (...) {
        self->markCleanupIncomplete(operation);
    }
    // Completed after a failure as well, so waiters go on with the rest of the cleanup and learn
    // of the failure from cleanupIncomplete.
    done.complete();
}

async::Future<void> CallMediaPhysicalApplicationDeviceSteps::releaseResources(OperationPtr operation) {
    // No future of this method is stored, so a second call runs through again, but it joins the
    // releases and the detachment kept on the operation.
    async::Completer<void> done;
    runReleaseResources(shared_from_this(), std::move(operation), done);
    return done.future();
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runReleaseResources(Self self, OperationPtr operation,
                                                                               async::Completer<void> done) {
    if (!operation->aborted) self->setPhase(Phase::releasingRemoteVideo);
    // Requested before the first await, so remote video does not have to wait until a slow local
    // ensure has finished.
    const auto remoteRelease = self->reserveRemoteRelease(operation);
    // A local ensure still running is allowed to finish first. Otherwise the release could come
    // before the camera it is meant to release.
    if (operation->localEnsure) co_await *operation->localEnsure;
    // The track leaves the sender before the local video is released, so the sender does not go on
    // carrying a track whose source has been let go.
    co_await self->detach(operation);
    if (!operation->localRelease) {
        self->setPhase(operation->aborted ? Phase::compensatingToAudio : Phase::releasingLocalVideo);
        self->startLocalRelease(operation);
    }
    co_await *operation->localRelease;
    co_await remoteRelease;
    // An ensure that overlapped the release is awaited as well, so done means that no remote work
    // of this operation is still running.
    if (operation->remoteEnsure) co_await *operation->remoteEnsure;
    done.complete();
}

async::Future<void> CallMediaPhysicalApplicationDeviceSteps::reserveRemoteRelease(const OperationPtr& operation) {
    // Shared by abort() and the teardown, so remote video is released once per operation.
    if (operation->remoteRelease) return *operation->remoteRelease;
    async::Completer<void> done;
    operation->remoteRelease = done.future();
    try {
        if (!operation->identity) throw async::StateError(QStringLiteral("The application has no identity yet."));
        const auto handleToken = operation->identity->handleToken;
        // The lifecycle is asked to release only while the operation's handle is valid and still
        // the current one. In every other case there is no live handle to release for, and the
        // step waits for the remote resources to settle.
        if (handleToken && handleToken->isValid() && handleToken == _dependencies.readHandleToken()) {
            auto released = _dependencies.remoteVideo->releaseRemoteVideoResources(remoteIdentity(operation, false));
            runRemoteRelease(shared_from_this(), operation, std::move(released), done);
        } else {
            waitForEndedHandle(operation, handleToken, done);
        }
    } catch (...) {
        markCleanupIncomplete(operation);
        // The release may have completed done before something threw, hence the test.
        if (!done.isCompleted()) done.complete();
    }
    return done.future();
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runRemoteRelease(Self self, OperationPtr operation,
                                                                            async::Future<RemoteResult> released,
                                                                            async::Completer<void> done) {
    try {
        const auto result = co_await released;
        // A noOp means there was no remote video to release. Any other answer is recorded as
        // incomplete cleanup at once, and the teardown goes on.
        if (result.disposition != CallRemoteVideoResourceDisposition::released &&
            result.disposition != CallRemoteVideoResourceDisposition::noOp) {
            self->markCleanupIncomplete(operation);
        }
    } catch (...) {
        self->markCleanupIncomplete(operation);
    }
    done.complete();
}

void CallMediaPhysicalApplicationDeviceSteps::waitForEndedHandle(
    const OperationPtr& operation, std::shared_ptr<CallPeerHandleLifetimeToken> handleToken,
    async::Completer<void> done) {
    auto& remote = *_dependencies.remoteVideo;
    auto wait = std::make_shared<EndedHandleWait>();
    wait->operation = operation;
    wait->handleToken = std::move(handleToken);
    wait->done = done;
    // The peer session lets the remote video go only after the application ended; waiting for it
    // during teardown would never end.
    if (hostTerminal()) {
        wait->finish(remote.resourceSnapshot());
        return;
    }
    // Subscribed before the current snapshot is read. The other way round, a change between the
    // two would be missed and the wait could last forever.
    wait->remover = remote.listen([wait](const CallRemoteVideoResourceSnapshot& snapshot) {
        if (wait->ends(snapshot)) wait->finish(snapshot);
    });
    if (const auto present = remote.resourceSnapshot(); wait->ends(present)) {
        wait->finish(present);
        return;
    }
    // The list holds the waits weakly and serves only beginTerminal(). Entries that ended are
    // dropped here, so it does not grow with each ended handle.
    std::erase_if(_endedHandleWaits, [](const auto& entry) { return entry.expired(); });
    _endedHandleWaits.push_back(wait);
}

void CallMediaPhysicalApplicationDeviceSteps::beginTerminal() {
    // Set before the waits are finished, so that a wait started by one of their continuations ends
    // at once instead of joining the list.
    _terminal = true;
    // The list is moved out first, because finishing a wait can run code that adds to it while the
    // loop is going.
    auto waits = std::exchange(_endedHandleWaits, {});
    for (const auto& entry : waits) {
        if (const auto wait = entry.lock()) wait->finish(_dependencies.remoteVideo->resourceSnapshot());
    }
}

// ---- Observation, abort, compensation -----------------------------------------------------------

async::Future<void> CallMediaPhysicalApplicationDeviceSteps::cancelObservation(OperationPtr operation) {
    if (operation->observationCancellation) return *operation->observationCancellation;
    // Nothing cached: an observation armed later must still be cancelled.
    if (!operation->observation) return async::Future<void>::ready();
    // Past this point the cancellation runs once; abort() and compensate() share its future.
    async::Completer<void> done;
    operation->observationCancellation = done.future();
    runCancelObservation(shared_from_this(), std::move(operation), done);
    return done.future();
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runCancelObservation(Self self, OperationPtr operation,
                                                                                async::Completer<void> done) {
    bool failed = false;
    try {
        co_await operation->observation->cancel();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // The engine may still hand remote video to an application that has ended.
        self->markCleanupIncomplete(operation);
        // Does nothing when the cancellation came from an abort. It matters when cancelling fails
        // for an operation that was still going well, which must then be taken down.
        self->abort(operation, false);
    }
    done.complete();
}

void CallMediaPhysicalApplicationDeviceSteps::abort(const OperationPtr& operation, bool stale) {
    const auto current = host();
    // Ignores a null or finished operation and one the host has replaced, so a late failure of an
    // old run cannot disturb the new one.
    if (!operation || operation->finished || !current || !current->isCurrentOperation(operation)) return;
    // Set even for an operation already aborted: one that failed first and was superseded
    // afterwards ends as staleCompensatedToAudio.
    if (stale) operation->stale = true;
    if (operation->aborted) return;
    // Set before the signal is raised, because its listeners may call abort() again.
    operation->aborted = true;
    operation->abortSignal.complete();
    current->retireEvidence();
    if (operation->observation) cancelObservation(operation);
    // Before the operation is mutating there is nothing on the devices to take back. Otherwise the
    // steps are only started here; their futures stay on the operation, and compensate() waits for
    // them.
    if (operation->mutating) {
        pauseRemoteAutoAttachment(operation);
        reserveRemoteRelease(operation);
        detach(operation);
    }
}

async::Future<Result> CallMediaPhysicalApplicationDeviceSteps::compensate(OperationPtr operation) {
    // One compensation per operation, so every caller gets the same result.
    if (operation->compensation) return *operation->compensation;
    async::Completer<Result> done;
    operation->compensation = done.future();
    runCompensate(shared_from_this(), std::move(operation), done);
    return done.future();
}

QCoro::Task<void> CallMediaPhysicalApplicationDeviceSteps::runCompensate(Self self, OperationPtr operation,
                                                                         async::Completer<Result> done) {
    if (const auto current = self->host()) {
        current->retireEvidence();
        current->storePhase(Phase::compensatingToAudio);
    }
    // Nothing was changed, so nothing has to be undone, and the result says only why the
    // application did not happen.
    if (!operation->mutating) {
        done.complete(Result(self->hostTerminal() ? Disposition::disposed : Disposition::notEligible));
        co_return;
    }
    try {
        self->pauseRemoteAutoAttachment(operation);
        self->reserveRemoteRelease(operation);
        co_await self->detach(operation);
        // Calls the remote release and the detachment again, but these join the futures already
        // stored. What it adds is the local release and the wait for ensures still under way.
        co_await self->releaseResources(operation);
        // Has to end before the test below, since a failing cancel sets cleanupIncomplete.
        if (operation->observation) co_await self->cancelObservation(operation);
        // Read after all steps have settled. Without a capability it stays empty, and the audio
        // test has no sender to look at.
        std::optional<CallPeerLocalVideoSenderMutationSnapshot> sender;
        if (operation->capability) sender = operation->capability->snapshot();
        const auto& d = self->_dependencies;
        // Both the recorded failures and the live state have to agree. If everything was released
        // but the cancellation failed, the snapshots may look audio-only and the result is still
        // cleanupIncomplete.
        if (!operation->cleanupIncomplete &&
            physicalAudioClean(d.localVideo->snapshot(), d.remoteVideo->resourceSnapshot(), sender)) {
            const auto phase = operation->stale ? Phase::staleCompensatedToAudio : Phase::failedCompensatedToAudio;
            if (const auto current = self->host()) current->storePhase(phase);
            done.complete(Result(operation->stale ? Disposition::staleCompensatedToAudio
                                                  : Disposition::failureCompensatedToAudio));
            co_return;
        }
    } catch (...) {
        self->markCleanupIncomplete(operation);
    }
    // A phase listener that throws must not keep done from completing, or callers of compensate()
    // would wait forever.
    try {
        if (const auto current = self->host()) current->storePhase(Phase::cleanupIncomplete);
    } catch (...) {
    }
    done.complete(Result(Disposition::cleanupIncomplete));
}

}  // namespace trivalo::calls
