/*
 * Runs the remote picture of one call from request to published renderer and back. A request
 * becomes an operation on a flight, a coroutine that waits for its predecessor, prepares the
 * renderer, obtains a reference and render lease when the source is a binding, attaches the source
 * and settles its operations in finish(). Other calls can change the shared flight, attachment and
 * renderer fields at a co_await, so flights test their currency again and drop out as stale.
 * Release, source loss and disposal cancel the flight, unpublish at once and then clear the
 * attachment. activate() has to come first, because without it requests are answered as stale.
 */
#include "features/calls/data/call_remote_video_resource_lifecycle.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_video_media_binding.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

#include <algorithm>
#include <utility>

#include <QStringList>

namespace trivalo::calls {

QString toName(CallRemoteVideoObjectState state) {
    switch (state) {
    case CallRemoteVideoObjectState::absent: return QStringLiteral("absent");
    case CallRemoteVideoObjectState::initializing: return QStringLiteral("initializing");
    case CallRemoteVideoObjectState::ready: return QStringLiteral("ready");
    case CallRemoteVideoObjectState::failed: return QStringLiteral("failed");
    case CallRemoteVideoObjectState::disposed: return QStringLiteral("disposed");
    }
    // Reached only by a value that is none of the listed enumerators; the result is then a null
    // string instead of undefined behaviour from falling off the end.
    return {};
}

QString toName(CallRemoteVideoAttachmentState state) {
    switch (state) {
    case CallRemoteVideoAttachmentState::absent: return QStringLiteral("absent");
    case CallRemoteVideoAttachmentState::waitingForSource: return QStringLiteral("waitingForSource");
    case CallRemoteVideoAttachmentState::acquiringLease: return QStringLiteral("acquiringLease");
    case CallRemoteVideoAttachmentState::binding: return QStringLiteral("binding");
    case CallRemoteVideoAttachmentState::bound: return QStringLiteral("bound");
    case CallRemoteVideoAttachmentState::clearing: return QStringLiteral("clearing");
    case CallRemoteVideoAttachmentState::failed: return QStringLiteral("failed");
    case CallRemoteVideoAttachmentState::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case CallRemoteVideoAttachmentState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoPublicationState state) {
    switch (state) {
    case CallRemoteVideoPublicationState::inactive: return QStringLiteral("inactive");
    case CallRemoteVideoPublicationState::publishing: return QStringLiteral("publishing");
    case CallRemoteVideoPublicationState::active: return QStringLiteral("active");
    case CallRemoteVideoPublicationState::deactivating: return QStringLiteral("deactivating");
    case CallRemoteVideoPublicationState::failed: return QStringLiteral("failed");
    case CallRemoteVideoPublicationState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoOperationOrigin origin) {
    switch (origin) {
    case CallRemoteVideoOperationOrigin::initialVideoBootstrap: return QStringLiteral("initialVideoBootstrap");
    case CallRemoteVideoOperationOrigin::ordinaryMedia: return QStringLiteral("ordinaryMedia");
    }
    return {};
}

QString toName(CallRemoteVideoResourceDisposition disposition) {
    switch (disposition) {
    case CallRemoteVideoResourceDisposition::acquired: return QStringLiteral("acquired");
    case CallRemoteVideoResourceDisposition::reused: return QStringLiteral("reused");
    case CallRemoteVideoResourceDisposition::busy: return QStringLiteral("busy");
    case CallRemoteVideoResourceDisposition::stale: return QStringLiteral("stale");
    case CallRemoteVideoResourceDisposition::released: return QStringLiteral("released");
    case CallRemoteVideoResourceDisposition::noOp: return QStringLiteral("noOp");
    case CallRemoteVideoResourceDisposition::failure: return QStringLiteral("failure");
    case CallRemoteVideoResourceDisposition::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case CallRemoteVideoResourceDisposition::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoResourceFailureKind kind) {
    switch (kind) {
    case CallRemoteVideoResourceFailureKind::source: return QStringLiteral("source");
    case CallRemoteVideoResourceFailureKind::initialization: return QStringLiteral("initialization");
    case CallRemoteVideoResourceFailureKind::rendererCreation: return QStringLiteral("rendererCreation");
    case CallRemoteVideoResourceFailureKind::lease: return QStringLiteral("lease");
    case CallRemoteVideoResourceFailureKind::binding: return QStringLiteral("binding");
    case CallRemoteVideoResourceFailureKind::publication: return QStringLiteral("publication");
    case CallRemoteVideoResourceFailureKind::clear: return QStringLiteral("clear");
    case CallRemoteVideoResourceFailureKind::leaseRelease: return QStringLiteral("leaseRelease");
    case CallRemoteVideoResourceFailureKind::rendererDisposal: return QStringLiteral("rendererDisposal");
    case CallRemoteVideoResourceFailureKind::conflictingSource: return QStringLiteral("conflictingSource");
    case CallRemoteVideoResourceFailureKind::identity: return QStringLiteral("identity");
    }
    return {};
}

namespace {
// Joins the kinds in the order given: clear followed by leaseRelease gives
// "CallRemoteVideoResourceFailure(clear,leaseRelease)", and an empty list gives empty parentheses.
QString failureText(const std::vector<CallRemoteVideoResourceFailureKind>& kinds) {
    QStringList names;
    for (const auto kind : kinds) names.append(toName(kind));
    return QStringLiteral("CallRemoteVideoResourceFailure(") + names.join(QLatin1Char(',')) + QLatin1Char(')');
}
}  // namespace

// The base is initialized first, while the parameter still holds the kinds. After the move only
// _kinds has them, so _text is built from the member and depends on _kinds being declared before
// it.
CallRemoteVideoResourceFailure::CallRemoteVideoResourceFailure(std::vector<CallRemoteVideoResourceFailureKind> kinds)
    : Exception(failureText(kinds)), _kinds(std::move(kinds)), _text(failureText(_kinds).toUtf8()) {}

QString CallRemoteVideoResourceFailure::toString() const {
    return failureText(_kinds);
}

namespace detail::remote_video {

// One optional callback: the attachment's single way of saying that its source went away.
struct InvalidationObserver {
    std::function<void()> callback;

    void fire() {
        if (!callback) return;
        // Runs a copy, because the call can reach runClearAttachment() before it returns, and that
        // sets callback to null. Without the copy the function object would be destroyed while it
        // is executing.
        auto call = callback;
        call();
    }
};

// One attempt to put one source on the renderer. sourceEpoch numbers the source and stays as it
// is, while firstEpoch belongs to the latest caller that adopted the attachment and is moved by
// adopt(). The reference and lease are filled in only for a source that comes through a binding.
struct SourceAttachment {
    SourceAttachment(std::shared_ptr<CallPeerHandleLifetimeToken> token, CallRemoteVideoSource remoteSource,
                     std::int64_t epoch, std::int64_t logicalEpoch)
        : lifetimeToken(std::move(token)), source(std::move(remoteSource)), sourceEpoch(epoch), firstEpoch(logicalEpoch) {}

    std::shared_ptr<CallPeerHandleLifetimeToken> lifetimeToken;
    CallRemoteVideoSource source;
    std::int64_t sourceEpoch;
    std::int64_t firstEpoch;
    // Compared by pointer, so a second attachment of the very same source still differs from the
    // first one in isSnapshotCurrent().
    CallRemoteVideoResourceIdentityTokenPtr attachmentToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
    std::shared_ptr<InvalidationObserver> observer = std::make_shared<InvalidationObserver>();
    std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteReference;
    std::shared_ptr<trivalo::calls::detail::RenderLease> renderLease;
    std::optional<async::StreamSubscription> endedSubscription;
    // Set by the first clearAttachment() call and kept afterwards, so an attachment is torn down
    // once however many paths ask for it.
    std::optional<async::Future<void>> clearing;
    // True from just before the renderer is asked to attach. It tells the teardown whether the
    // renderer may be holding this source and has to be cleared.
    bool bindingStarted = false;
    bool invalidated = false;
};

// One caller's share in a flight. Its firstEpoch equals the flight's epoch for the caller that
// started the flight and is higher for those who joined later; finish() turns that into acquired
// or reused.
struct LogicalOperation {
    CallRemoteVideoResourceIdentity identity;
    std::int64_t firstEpoch = 0;
    async::Completer<CallRemoteVideoResourceResult> result;
};

// The running work behind one or more operations. cancel asks it to stop, and done reports that it
// has stopped and its cleanup is over, so a successor, a release or a disposal waits for done and
// not for cancel. releaseRequested leaves a freshly made renderer in place when the stop came from
// a release.
struct PhysicalFlight {
    std::shared_ptr<SourceAttachment> attachment;
    std::shared_ptr<PhysicalFlight> previousFlight;
    std::shared_ptr<SourceAttachment> previousAttachment;
    bool createdFresh = false;
    std::int64_t epoch = 0;
    std::vector<std::shared_ptr<LogicalOperation>> operations;
    async::Completer<void> cancel;
    async::Completer<void> done;
    bool releaseRequested = false;

    // May be called repeatedly: a replacing request, a release and a disposal can each cancel the
    // same flight, and the completer is completed only the first time.
    void fireCancel() {
        if (!cancel.isCompleted()) cancel.complete();
    }
};

// The renderer together with the token that identifies it in snapshots. firstEpoch follows the
// latest adopter, which lets a failing flight see whether somebody else has come to rely on the
// renderer it created.
struct RendererResource {
    std::shared_ptr<CallRemoteVideoRenderer> renderer;
    CallRemoteVideoResourceIdentityTokenPtr rendererToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
    std::int64_t firstEpoch = 0;
};

}  // namespace detail::remote_video

namespace {

using Kind = CallRemoteVideoResourceFailureKind;
using Disposition = CallRemoteVideoResourceDisposition;
using ObjectState = CallRemoteVideoObjectState;
using AttachmentState = CallRemoteVideoAttachmentState;
using PublicationState = CallRemoteVideoPublicationState;

// Thrown inside a flight or a preparation that lost currency: it drops its work instead of
// publishing it.
struct StaleResource {};

// Attaches an empty error handler, so an error that nobody awaits counts as handled. The same
// future is returned, and a caller who does await it still receives the error.
template<class T>
async::Future<T> observed(async::Future<T> future) {
    future.then({}, [](std::exception_ptr) {});
    return future;
}

// Keeps a started step running; its own completer carries the outcome.
void keep(QCoro::Task<void> task) {
    observed(async::toFuture(std::move(task)));
}

std::exception_ptr failureOf(Kind kind) {
    return std::make_exception_ptr(CallRemoteVideoResourceFailure(kind));
}

}  // namespace

// The isLogicallyCurrent predicate takes no part in the comparison. Two requests that differ only
// in it share one operation, and the predicate of the first one is the one that gets asked.
bool CallRemoteVideoResourceIdentity::sameOperation(const CallRemoteVideoResourceIdentity& other) const {
    return callId == other.callId && revision == other.revision && lifetimeToken == other.lifetimeToken &&
           origin == other.origin && peerGeneration == other.peerGeneration && mediaRevision == other.mediaRevision;
}

// All three states have to agree, since they change at different moments: during an unpublish the
// attachment can still read bound while the publication is already deactivating.
bool CallRemoteVideoResourceSnapshot::showsBoundVideo() const {
    return !terminal && !cleanupIncomplete && objectState == ObjectState::ready &&
           attachmentState == AttachmentState::bound && publicationState == PublicationState::active;
}

// Judges the snapshot stored in the result, so the answer does not change when the picture is
// released later. isResultCurrent() is the question to ask about the present.
bool CallRemoteVideoResourceResult::isReady() const {
    return (disposition == Disposition::acquired || disposition == Disposition::reused) && snapshot.showsBoundVideo();
}

// ---- Construction -------------------------------------------------------------------------------

std::shared_ptr<CallRemoteVideoResourceLifecycle> CallRemoteVideoResourceLifecycle::create(
    QString callId, std::int64_t revision, ContextReader contextReader, RendererFactory rendererFactory,
    BootstrapOwnershipCheck bootstrapOwnershipCheck) {
    // The object has to be owned by a shared_ptr from the start: requests, release and disposal
    // call shared_from_this() to hand their coroutines an owner that lasts across suspension.
    return std::shared_ptr<CallRemoteVideoResourceLifecycle>(new CallRemoteVideoResourceLifecycle(
        std::move(callId), revision, std::move(contextReader), std::move(rendererFactory),
        std::move(bootstrapOwnershipCheck)));
}

CallRemoteVideoResourceLifecycle::CallRemoteVideoResourceLifecycle(QString callId, std::int64_t revision,
                                                                   ContextReader contextReader,
                                                                   RendererFactory rendererFactory,
                                                                   BootstrapOwnershipCheck bootstrapOwnershipCheck)
    : _callId(std::move(callId)),
      _revision(revision),
      _rendererFactory(std::move(rendererFactory)),
      _contextReader(std::move(contextReader)),
      _bootstrapOwnershipCheck(std::move(bootstrapOwnershipCheck)),
      _identityToken(std::make_shared<const CallRemoteVideoResourceIdentityToken>()) {
    // Nobody has to await either signal: a failure nobody reads must not surface as unhandled.
    _rendererReady.future().then({}, [](std::exception_ptr) {});
    _bootstrapEnded.future().then({}, [](std::exception_ptr) {});
}

CallRemoteVideoResourceLifecycle::~CallRemoteVideoResourceLifecycle() = default;

// Disposal is final, so a late activation does not bring the object back.
void CallRemoteVideoResourceLifecycle::activate() {
    if (!_disposed) _active = true;
}

// ---- Currency -----------------------------------------------------------------------------------

std::optional<CallRemoteVideoResourceContext> CallRemoteVideoResourceLifecycle::context() const {
    // Reads the session afresh on each call and keeps nothing. An inactive object, a reader that
    // throws or answers nothing, and a missing or invalid lifetime token all give the same empty
    // answer, which callers treat as not current.
    if (!_active || _disposed || !_contextReader) return std::nullopt;
    try {
        auto current = _contextReader();
        if (!current || !current->lifetimeToken || !current->lifetimeToken->isValid()) return std::nullopt;
        return current;
    } catch (...) {
        return std::nullopt;
    }
}

// Decides whether a request still belongs to the session. Call id, revision and lifetime token
// must match for both origins; ordinary media must also carry a non-negative peer generation and
// media revision and pass its own predicate. A blank call id or negative revision on this object
// makes each identity fail.
bool CallRemoteVideoResourceLifecycle::identityCurrent(const CallRemoteVideoResourceIdentity& identity,
                                                       bool allowLogicalGenerationAdvance) const {
    const auto current = context();
    if (!current) return false;
    if (identity.callId != _callId || identity.revision != _revision || _callId.trimmed().isEmpty() || _revision < 0) {
        return false;
    }
    if (identity.lifetimeToken != current->lifetimeToken) return false;
    // A bootstrap request is made before there is a media revision, so carrying one disqualifies
    // it. Its peer generation is not examined here; isResultCurrent() does that separately.
    if (identity.origin == CallRemoteVideoOperationOrigin::initialVideoBootstrap) return !identity.mediaRevision;

    bool wanted = true;
    if (identity.isLogicallyCurrent) {
        try {
            // A predicate that answers nothing counts as still wanted, while one that throws
            // counts as no longer wanted.
            wanted = identity.isLogicallyCurrent().value_or(true);
        } catch (...) {
            wanted = false;
        }
    }
    // The predicate is outside code: it may have changed what the session offers.
    const auto again = context();
    if (!wanted || !_active || _disposed || !identity.peerGeneration || *identity.peerGeneration < 0 ||
        !identity.mediaRevision || *identity.mediaRevision < 0 || !again ||
        again->lifetimeToken != identity.lifetimeToken) {
        return false;
    }
    // With the session at generation 3, an identity of generation 3 passes and one of generation 2
    // passes only when the advance is allowed. Generation 4 fails either way. A session that
    // reports no generation accepts the identity as it is.
    if (!again->peerGeneration || *again->peerGeneration == *identity.peerGeneration) return true;
    return allowLogicalGenerationAdvance && *identity.peerGeneration < *again->peerGeneration;
}

// Stream media is compared by its identity string, so another object for the same media still
// counts as current. A binding is compared by pointer, so a replaced binding makes the source
// stale. Ended media, a blank identity and a source with neither part are refused.
bool CallRemoteVideoResourceLifecycle::sourceCurrent(const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken,
                                                     const CallRemoteVideoSource& source) const {
    const auto current = context();
    if (!current || current->lifetimeToken != lifetimeToken) return false;
    if (const auto& media = source.media()) {
        return !media->hasEnded() && !media->identity().trimmed().isEmpty() && current->remoteVideoMedia &&
               media->identity() == current->remoteVideoMedia->identity();
    }
    return source.binding() && source.binding() == current->videoMediaBinding;
}

// Stricter than sourceCurrent(): it also rejects an attachment whose source reported its end, and
// for a binding it requires that the reference held is valid and is still the one the binding
// offers.
bool CallRemoteVideoResourceLifecycle::sourceValid(const Attachment& attachment) const {
    if (attachment.invalidated || !attachment.lifetimeToken || !attachment.lifetimeToken->isValid() ||
        !sourceCurrent(attachment.lifetimeToken, attachment.source)) {
        return false;
    }
    // Without a reference only stream media can pass. A binding source that is still waiting for
    // its reference is therefore not valid yet, and the wait in runEnsure() has to test
    // physicalCurrent() instead.
    if (!attachment.remoteReference) {
        const auto& media = attachment.source.media();
        return media && !media->hasEnded();
    }
    try {
        if (!attachment.remoteReference->isValid()) return false;
        const auto current = context();
        if (!current || !current->videoMediaBinding) return false;
        if (current->videoMediaBinding->remoteMediaReference() != attachment.remoteReference) return false;
        return !attachment.renderLease || attachment.renderLease->isValid();
    } catch (...) {
        return false;
    }
}

// sourceCurrent() calls the context reader, which is outside code, so it is evaluated first and
// the object's own fields are read after anything that code may have changed.
bool CallRemoteVideoResourceLifecycle::physicalCurrent(const Flight& flight) const {
    return sourceCurrent(flight.attachment->lifetimeToken, flight.attachment->source) && _active && !_disposed &&
           _currentFlight.get() == &flight && !flight.cancel.isCompleted();
}

bool CallRemoteVideoResourceLifecycle::flightStillCurrent(const Flight& flight) const {
    return physicalCurrent(flight) && sourceValid(*flight.attachment);
}

bool CallRemoteVideoResourceLifecycle::sameSource(const Attachment& attachment,
                                                  const std::shared_ptr<CallPeerHandleLifetimeToken>& lifetimeToken,
                                                  const CallRemoteVideoSource& source) {
    return attachment.lifetimeToken == lifetimeToken && attachment.source.same(source);
}

// ---- Requests -----------------------------------------------------------------------------------

async::Future<CallRemoteVideoResourceResult> CallRemoteVideoResourceLifecycle::answer(Disposition disposition) {
    // Answers immediately with the present snapshot and no acquisition token, so isResultCurrent()
    // refuses such a result.
    return async::Future<Result>::ready(Result{disposition, resourceSnapshot(), nullptr});
}

// Tries the cheapest way first: refuse, join a flight for the same source, reuse a bound
// attachment, and only then start a new flight. Whatever the outcome, the caller gets a future and
// the disposition tells which way was taken.
async::Future<CallRemoteVideoResourceResult> CallRemoteVideoResourceLifecycle::ensureRemoteVideoResources(
    CallRemoteVideoResourceIdentity identity, CallRemoteVideoSource source) {
    if (_disposed) return answer(Disposition::disposed);
    if (!identityCurrent(identity)) return answer(Disposition::stale);
    if (!sourceCurrent(identity.lifetimeToken, source)) return answer(Disposition::stale);
    // Asked again because the two checks before it run the context reader and the caller's
    // predicate, and either may have disposed this object in the meantime.
    if (_disposed || !_active) return answer(Disposition::disposed);
    if (_releaseInProgress) return answer(Disposition::busy);
    if (_cleanupIncomplete) return answer(Disposition::cleanupIncomplete);
    if (_currentFlight && !_currentFlight->cancel.isCompleted() &&
        sameSource(*_currentFlight->attachment, identity.lifetimeToken, source)) {
        // The empty epoch makes join() draw a new one, so this caller is answered as reused if the
        // flight succeeds.
        return join(*_currentFlight, identity, std::nullopt)->result.future();
    }
    if (_currentAttachment && !sameSource(*_currentAttachment, identity.lifetimeToken, source)) {
        // Refused: one source at a time, and the caller releases the other first.
        return answer(Disposition::failure);
    }
    // previousFlight stays set until finish(), so at most one flight waits behind another. A
    // further request that cannot join the waiting flight is answered busy instead of lengthening
    // the chain.
    if (_currentFlight && _currentFlight->previousFlight) return answer(Disposition::busy);

    // Nothing is done to the renderer here. The new epoch alone moves the picture to this caller:
    // if the attachment was at epoch 5 and becomes 6, a result issued with 5 is no longer current.
    if (!_currentFlight && _currentAttachment && _attachmentState == AttachmentState::bound &&
        sourceValid(*_currentAttachment)) {
        const auto epoch = ++_logicalEpoch;
        // Comes before the snapshot and the token are built, since the snapshot carries the
        // adoption count and the token's epoch must equal the attachment's.
        adopt(*_currentAttachment, epoch);
        _lastIdentity = identity;
        auto token = std::make_shared<const CallRemoteVideoResourceAcquisitionToken>(CallRemoteVideoResourceAcquisitionToken{
            identity, epoch, _identityToken, _rendererResource, _currentAttachment, _publicationToken});
        return async::Future<Result>::ready(Result{Disposition::reused, resourceSnapshot(), std::move(token)});
    }

    const auto epoch = ++_logicalEpoch;
    const auto sourceEpoch = ++_sourceEpoch;
    auto attachment = std::make_shared<Attachment>(identity.lifetimeToken, source, sourceEpoch, epoch);
    auto flight = std::make_shared<Flight>();
    flight->attachment = attachment;
    flight->previousFlight = _currentFlight;
    flight->previousAttachment = _currentAttachment;
    // True when this flight will be the one that causes the renderer to be made. It has to be
    // worked out before _currentFlight is assigned, or the last condition would fail for each new
    // flight.
    flight->createdFresh = !_rendererResource && !_rendererPreparation && !_currentFlight;
    flight->epoch = epoch;
    _currentFlight = flight;
    // The new flight is already in its place when the old one is told to stop. The old one then
    // finds itself replaced, and its cleanup leaves the state fields and the renderer's ownership
    // to the successor.
    if (flight->previousFlight) flight->previousFlight->fireCancel();
    adopt(*attachment, epoch);
    // Passing the flight's own epoch marks this operation as the one that started it, so success
    // is reported as acquired.
    auto operation = join(*flight, identity, epoch);

    // The lifetime token may outlive the attachment, so its handler holds the observer weakly. A
    // signal that arrives after the teardown finds no observer or an empty callback and does
    // nothing.
    const std::weak_ptr<detail::remote_video::InvalidationObserver> observer = attachment->observer;
    identity.lifetimeToken->invalidated().then([observer] {
        if (const auto alive = observer.lock()) alive->fire();
    });
    const std::weak_ptr<CallRemoteVideoResourceLifecycle> weakSelf = shared_from_this();
    const std::weak_ptr<Attachment> weakAttachment = attachment;
    // The attachment owns the observer, which owns this callback; a strong pointer back to the
    // attachment would form a cycle and keep it alive until the callback is removed.
    attachment->observer->callback = [weakSelf, weakAttachment] {
        const auto self = weakSelf.lock();
        const auto invalid = weakAttachment.lock();
        if (self && invalid) self->invalidateSource(invalid);
    };
    // Started last, because the coroutine runs at once up to its first suspension and may even
    // finish there. The flight, its operation and the observer callback must be in place by then;
    // the local operation still leads to the result if the flight is already over.
    keep(runEnsure(shared_from_this(), flight));
    return operation->result.future();
}

// Hands the attachment and an existing renderer to the latest caller. Older results and snapshots
// lose currency, and a flight that made the renderer no longer sees its own epoch on it, so it
// will not dispose it on failure.
void CallRemoteVideoResourceLifecycle::adopt(Attachment& attachment, std::int64_t epoch) {
    ++_adoption;
    attachment.firstEpoch = epoch;
    if (_rendererResource) _rendererResource->firstEpoch = epoch;
}

// A repeated request gets the operation it already has, with the same future and no new epoch. For
// a flight of epoch 5, the starter keeps 5 and the next different request gets, say, 6.
std::shared_ptr<detail::remote_video::LogicalOperation> CallRemoteVideoResourceLifecycle::join(
    Flight& flight, const CallRemoteVideoResourceIdentity& identity, std::optional<std::int64_t> firstEpoch) {
    for (const auto& operation : flight.operations) {
        if (operation->identity.sameOperation(identity)) return operation;
    }
    const auto epoch = firstEpoch ? *firstEpoch : ++_logicalEpoch;
    auto operation = std::make_shared<Operation>();
    operation->identity = identity;
    operation->firstEpoch = epoch;
    flight.operations.push_back(operation);
    _lastIdentity = identity;
    // When the epoch was passed in, the caller has adopted the attachment itself; adopting here as
    // well would raise the adoption count twice for one request.
    if (!firstEpoch) adopt(*flight.attachment, epoch);
    return operation;
}

// A stale identity cannot take down a picture that now belongs to a newer session. A release
// already running is shared by later callers, and with nothing attached or in flight the answer
// only reports whether an earlier cleanup went wrong.
async::Future<CallRemoteVideoResourceResult> CallRemoteVideoResourceLifecycle::releaseRemoteVideoResources(
    CallRemoteVideoResourceIdentity identity) {
    if (_disposed) return answer(Disposition::disposed);
    if (!identityCurrent(identity)) return answer(Disposition::stale);
    if (_releaseInProgress) return *_releaseInProgress;
    if (_currentAttachment || _currentFlight) return beginRelease();
    return answer(_cleanupIncomplete ? Disposition::cleanupIncomplete : Disposition::noOp);
}

// ---- The physical flight ------------------------------------------------------------------------

QCoro::Task<void> CallRemoteVideoResourceLifecycle::runEnsure(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                              std::shared_ptr<Flight> flight) {
    // self and flight are taken by value, so the coroutine frame keeps both alive while it is
    // suspended.
    const auto attachment = flight->attachment;
    bool stale = false;
    bool failed = false;
    try {
        // The predecessor must be completely finished and its source cleared before this
        // attachment takes its place. The renderer draws one source at a time, and attaching
        // different media over a running attachment would fail it for good.
        if (flight->previousFlight) co_await flight->previousFlight->done.future();
        if (flight->previousAttachment) co_await self->clearAttachment(flight->previousAttachment);
        if (!self->physicalCurrent(*flight)) throw StaleResource{};
        // A cleanup fault of the predecessor leaves the renderer in doubt, so the flight ends here
        // instead of binding a new source to it.
        if (self->_cleanupIncomplete) throw CallRemoteVideoResourceFailure(Kind::clear);
        self->_currentAttachment = attachment;

        const auto resource = co_await self->prepareRenderer();
        // Takes the epoch from the attachment and not from the flight, because somebody may have
        // joined during the preparation. The cleanup below compares this value with the flight's
        // epoch.
        resource->firstEpoch = attachment->firstEpoch;
        if (!self->physicalCurrent(*flight)) throw StaleResource{};
        self->_publicationState = PublicationState::publishing;

        if (const auto binding = attachment->source.binding(); binding && !attachment->source.media()) {
            attachment->remoteReference = binding->remoteMediaReference();
            // The binding may exist before its remote media does. The flight then announces that
            // it is waiting and suspends until a reference arrives or it is cancelled.
            if (!attachment->remoteReference) {
                self->_attachmentState = AttachmentState::waitingForSource;
                self->notify();
                // An empty answer is the cancel signal winning the race.
                async::Completer<std::shared_ptr<CallPeerRemoteVideoMediaReference>> race;
                binding->remoteMediaAvailable().then(
                    [race](const std::shared_ptr<CallPeerRemoteVideoMediaReference>& reference) mutable {
                        if (race.isCompleted()) return;
                        // Null is what the cancel branch delivers, so an empty reference from the
                        // binding becomes an error. Otherwise a source that failed to appear would
                        // be reported as stale instead of failed.
                        if (reference) {
                            race.complete(reference);
                        } else {
                            race.completeError(failureOf(Kind::source));
                        }
                    },
                    [race](std::exception_ptr error) mutable {
                        if (!race.isCompleted()) race.completeError(error);
                    });
                flight->cancel.future().then([race]() mutable {
                    if (!race.isCompleted()) race.complete(nullptr);
                });
                auto reference = co_await race.future();
                if (!reference || !self->physicalCurrent(*flight)) throw StaleResource{};
                attachment->remoteReference = std::move(reference);
            }
        }
        if (!self->flightStillCurrent(*flight)) throw StaleResource{};

        const std::weak_ptr<detail::remote_video::InvalidationObserver> observer = attachment->observer;
        const auto fire = [observer] {
            if (const auto alive = observer.lock()) alive->fire();
        };
        // A value, an error and the end of the stream all mean that the media is gone, so the
        // three handlers do the same.
        if (!attachment->remoteReference) {
            attachment->endedSubscription = attachment->source.media()->ended().listen(
                [fire](const std::monostate&) { fire(); }, [fire](std::exception_ptr) { fire(); }, fire);
        } else {
            // Only this concrete reference type can grant a lease. For another type the cast gives
            // null and the flight ends with a lease failure.
            const auto exact = std::dynamic_pointer_cast<trivalo::calls::detail::RemoteReference>(attachment->remoteReference);
            if (exact) exact->invalidated().then(fire, [fire](std::exception_ptr) { fire(); });
            self->_attachmentState = AttachmentState::acquiringLease;
            if (!exact) throw CallRemoteVideoResourceFailure(Kind::lease);
            try {
                attachment->renderLease = exact->acquireRenderLease();
            } catch (...) {
                throw CallRemoteVideoResourceFailure(Kind::lease);
            }
        }
        // Subscribing or leasing may already have fired the observer. In that case the attachment
        // is marked invalidated and the flight cancelled, and nothing must be bound any more.
        if (!self->flightStillCurrent(*flight)) throw StaleResource{};

        self->_attachmentState = AttachmentState::binding;
        // Set before the attach call, because an attach that fails halfway may leave the renderer
        // with the source and the teardown has to clear it.
        attachment->bindingStarted = true;
        if (attachment->renderLease) {
            co_await resource->renderer->attachReference(attachment->renderLease);
        } else {
            co_await resource->renderer->attach(attachment->source.media());
        }
        if (!self->flightStillCurrent(*flight)) throw StaleResource{};
        // One interested operation is enough to keep the picture. The generation may have advanced
        // meanwhile: an operation of generation 2 keeps the binding while the session is at 3,
        // although finish() applies the strict test and answers that operation as stale.
        const bool wanted = std::any_of(flight->operations.begin(), flight->operations.end(), [&](const auto& operation) {
            return self->identityCurrent(operation->identity, true);
        });
        if (!wanted) throw StaleResource{};

        const auto drawn = resource->renderer->snapshot();
        if (!self->flightStillCurrent(*flight)) throw StaleResource{};
        // A completed attach is not yet proof of a picture. Without the attached state and a
        // non-null engine renderer there would be nothing to publish.
        if (drawn.state != CallRemoteVideoRendererState::attached || !drawn.renderer) {
            throw CallRemoteVideoResourceFailure(Kind::publication);
        }

        // These fields change together with no suspension in between, before finish() copies them
        // into the results. finish() also clears _currentFlight before listeners are told, so a
        // request made from a listener can take the reuse path.
        self->_publishedRenderer = drawn.renderer;
        self->_publicationToken = std::make_shared<const CallRemoteVideoResourceIdentityToken>();
        self->_objectState = ObjectState::ready;
        self->_attachmentState = AttachmentState::bound;
        self->_publicationState = PublicationState::active;
        self->finish(flight, true, false);
        self->notify();
        co_return;
    } catch (const StaleResource&) {
        // co_await is not permitted inside a catch handler, so the handlers only note the outcome
        // and the cleanup runs after the try block.
        stale = true;
    } catch (...) {
        failed = true;
    }
    (void)failed;

    // An error in a flight that is no longer current counts as stale. If a release cancelled it
    // while the attach was pending and the attach then threw, the caller sees stale and not
    // failure.
    stale = stale || !self->physicalCurrent(*flight);
    co_await self->clearAttachment(attachment);
    if (const auto resource = self->_rendererResource) {
        // A renderer that has failed cannot be used again, so it is disposed no matter who made
        // it. Once that succeeds, the next request makes a new one.
        const bool rendererFailed = resource->renderer->state() == CallRemoteVideoRendererState::failed;
        // A renderer made only for this flight goes with it, unless someone adopted it since or a
        // release asked for the flight to stop (the release then owns what is left).
        const bool onlyOurs = flight->createdFresh && self->_currentFlight == flight &&
                              resource->firstEpoch == flight->epoch && !flight->releaseRequested;
        if (rendererFailed || onlyOurs) co_await self->disposeRenderer(resource);
    }
    // A flight that was replaced leaves these fields alone, since they already describe its
    // successor.
    if (self->_currentFlight == flight && !self->_disposed) {
        self->_attachmentState = self->_cleanupIncomplete ? AttachmentState::cleanupIncomplete
                                 : stale                  ? AttachmentState::absent
                                                          : AttachmentState::failed;
        self->_publicationState =
            stale && !self->_cleanupIncomplete ? PublicationState::inactive : PublicationState::failed;
    }
    self->finish(flight, false, stale);
    // Only a legacy stream ends the bootstrap with an error. Stale work does not, because losing
    // currency says nothing about the source.
    if (!stale && attachment->source.kind() == CallRemoteVideoSourceKind::legacyStream) self->failBootstrap();
    self->notify();
}

// Settles each operation with its own disposition: disposal outranks incomplete cleanup, which
// outranks currency. With a flight epoch of 5, a successful operation of epoch 5 is acquired and
// one of epoch 6 is reused.
void CallRemoteVideoResourceLifecycle::finish(const std::shared_ptr<Flight>& flight, bool succeeded, bool stale) {
    if (_currentFlight == flight) _currentFlight.reset();
    for (const auto& operation : flight->operations) {
        const bool current = !stale && identityCurrent(operation->identity);
        Disposition disposition = Disposition::stale;
        if (_disposed) {
            disposition = Disposition::disposed;
        } else if (_cleanupIncomplete) {
            disposition = Disposition::cleanupIncomplete;
        } else if (current) {
            disposition = !succeeded                              ? Disposition::failure
                          : operation->firstEpoch == flight->epoch ? Disposition::acquired
                                                                   : Disposition::reused;
        }
        std::shared_ptr<const CallRemoteVideoResourceAcquisitionToken> token;
        // Only a successful, current operation gets a token. It ties the caller to this exact
        // renderer, attachment, epoch and publication, which isResultCurrent() compares later.
        if (succeeded && current && (disposition == Disposition::acquired || disposition == Disposition::reused)) {
            token = std::make_shared<const CallRemoteVideoResourceAcquisitionToken>(CallRemoteVideoResourceAcquisitionToken{
                operation->identity, operation->firstEpoch, _identityToken, _rendererResource, flight->attachment,
                _publicationToken});
        }
        operation->result.complete(Result{disposition, resourceSnapshot(), std::move(token)});
    }
    // Dropping these links lets the older flight and attachment be freed even if somebody still
    // holds this flight.
    flight->previousFlight.reset();
    flight->previousAttachment.reset();
    // Completed last, so a successor, release or disposal waiting on it goes on only after the
    // operations are settled and _currentFlight is free.
    if (!flight->done.isCompleted()) flight->done.complete();
}

// ---- Renderer -----------------------------------------------------------------------------------

async::Future<std::shared_ptr<detail::remote_video::RendererResource>> CallRemoteVideoResourceLifecycle::prepareRenderer() {
    // A ready renderer is handed out directly and a running preparation is shared, so concurrent
    // callers do not create a second renderer. A failed preparation is not kept, and the next call
    // tries again.
    if (_rendererResource && _objectState == ObjectState::ready) {
        return async::Future<std::shared_ptr<Resource>>::ready(_rendererResource);
    }
    if (_rendererPreparation) return *_rendererPreparation;
    _objectState = ObjectState::initializing;
    async::Completer<std::shared_ptr<Resource>> prepared;
    _rendererPreparation = observed(prepared.future());
    // The future is stored before the coroutine starts and copied here, because a preparation that
    // finishes without suspending has already emptied the member when the call returns.
    const auto preparation = *_rendererPreparation;
    keep(runPrepareRenderer(shared_from_this(), prepared));
    return preparation;
}

QCoro::Task<void> CallRemoteVideoResourceLifecycle::runPrepareRenderer(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                                       async::Completer<std::shared_ptr<Resource>> prepared) {
    // Follows the progress of the work, so the single handler below can name the step: a throwing
    // or empty factory gives rendererCreation, a throwing prepare() gives initialization.
    Kind kind = Kind::rendererCreation;
    std::shared_ptr<Resource> made;
    try {
        if (self->_disposed || !self->_active) throw StaleResource{};
        auto renderer = self->_rendererFactory ? self->_rendererFactory() : nullptr;
        if (!renderer) throw StaleResource{};
        made = std::make_shared<Resource>();
        made->renderer = std::move(renderer);
        made->firstEpoch = self->_logicalEpoch;
        // Visible from here on, so adopt() can mark it while it is still being prepared. The
        // initializing state keeps prepareRenderer() from handing it out too early.
        self->_rendererResource = made;
        if (self->_disposed || !self->_active) throw StaleResource{};
        kind = Kind::initialization;
        co_await made->renderer->prepare();
        if (self->_disposed || !self->_active) throw StaleResource{};
        self->_objectState = ObjectState::ready;
        // The signal settles once. Later preparations, after a release or a failure, leave its
        // first outcome unchanged.
        if (!self->_rendererReady.isCompleted()) self->_rendererReady.complete();
        self->_rendererPreparation.reset();
        prepared.complete(made);
        co_return;
    } catch (...) {
    }
    if (made) co_await self->disposeRenderer(made);
    // Written after the disposal, which would otherwise leave the state at absent and hide that
    // the preparation failed.
    self->_objectState = self->_disposed ? ObjectState::disposed : ObjectState::failed;
    const auto failure = failureOf(kind);
    if (!self->_rendererReady.isCompleted()) self->_rendererReady.completeError(failure);
    self->_rendererPreparation.reset();
    prepared.completeError(failure);
}

async::Future<void> CallRemoteVideoResourceLifecycle::disposeRenderer(const std::shared_ptr<Resource>& resource) {
    return observed(async::toFuture(runDisposeRenderer(shared_from_this(), resource)));
}

// Does not throw: a failing disposal is recorded as a cleanup fault, so callers can await it
// without a handler. The renderer is then kept in _rendererResource instead of being forgotten.
QCoro::Task<void> CallRemoteVideoResourceLifecycle::runDisposeRenderer(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                                       std::shared_ptr<Resource> resource) {
    bool disposed = true;
    try {
        co_await resource->renderer->dispose();
    } catch (...) {
        disposed = false;
    }
    if (!disposed) self->recordCleanup(Kind::rendererDisposal);
    // The resource may have been replaced during the wait, and the state of a newer one must not
    // be overwritten. The fault is recorded beforehand because the state chosen here depends on
    // it.
    if (self->_rendererResource == resource) {
        if (disposed) self->_rendererResource.reset();
        self->_objectState = self->_disposed           ? ObjectState::disposed
                             : self->_cleanupIncomplete ? ObjectState::failed
                                                        : ObjectState::absent;
    }
}

// Warms up the renderer before there is any source. It shares a preparation already running, and a
// later request finds the result ready. Without a current context it fails with the identity kind
// and leaves the bootstrap signal untouched.
async::Future<void> CallRemoteVideoResourceLifecycle::prepareInitialVideo() {
    if (!_active || _disposed || !context()) {
        return observed(async::Future<void>::failed(failureOf(Kind::identity)));
    }
    return observed(async::toFuture(runPrepareInitialVideo(shared_from_this())));
}

QCoro::Task<void> CallRemoteVideoResourceLifecycle::runPrepareInitialVideo(std::shared_ptr<CallRemoteVideoResourceLifecycle> self) {
    std::exception_ptr error;
    try {
        co_await self->prepareRenderer();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    self->failBootstrap();
    std::rethrow_exception(error);
}

// ---- Invalidation and release -------------------------------------------------------------------

void CallRemoteVideoResourceLifecycle::invalidateSource(const std::shared_ptr<Attachment>& attachment) {
    if (_disposed) return;
    // A late signal from an attachment that is neither bound nor in flight must not release the
    // source that has taken its place.
    if (attachment != _currentAttachment && !(_currentFlight && _currentFlight->attachment == attachment)) return;
    // Marked before the release starts, so validity checks made from listeners during the
    // unpublish already reject this source.
    attachment->invalidated = true;
    if (attachment->source.kind() == CallRemoteVideoSourceKind::legacyStream) failBootstrap();
    beginRelease();
}

void CallRemoteVideoResourceLifecycle::failBootstrap() {
    // A disposal ends the bootstrap normally: a preparation it stopped is not a failed source.
    if (_disposed) return;
    bool owned = true;
    try {
        // The signal is left pending when another party owns the bootstrap. Without a check, or
        // when the check throws, ownership is assumed so that the failure is still reported.
        owned = !_bootstrapOwnershipCheck || _bootstrapOwnershipCheck();
    } catch (...) {
        owned = true;
    }
    if (!owned) return;
    if (!_bootstrapEnded.isCompleted()) _bootstrapEnded.completeError(failureOf(Kind::source));
}

async::Future<CallRemoteVideoResourceResult> CallRemoteVideoResourceLifecycle::beginRelease() {
    if (_releaseInProgress) return *_releaseInProgress;
    async::Completer<Result> released;
    // Stored before anything is cancelled or announced: a listener that asks for a release during
    // unpublish() then joins this one. The local copy below is returned because the coroutine may
    // empty the member before it returns.
    _releaseInProgress = released.future();
    const auto release = *_releaseInProgress;
    const auto flight = _currentFlight;
    if (flight) {
        flight->releaseRequested = true;
        flight->fireCancel();
    }
    // Withdrawn before the teardown begins, so listeners are told to let go of the engine renderer
    // while it still has its source.
    unpublish();
    keep(runRelease(shared_from_this(), flight, released));
    return release;
}

QCoro::Task<void> CallRemoteVideoResourceLifecycle::runRelease(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                               std::shared_ptr<Flight> flight,
                                                               async::Completer<Result> released) {
    // A cancelled flight clears its own attachment. What remains for the next step is mainly the
    // bound case, where no flight is running. A healthy renderer is kept for the next source.
    if (flight) co_await flight->done.future();
    if (const auto attachment = self->_currentAttachment) co_await self->clearAttachment(attachment);
    if (!self->_disposed) self->setCleanupOrIdleStates();
    // Emptied before the result is completed, so a caller who requests a new source on receiving
    // it is not answered busy.
    self->_releaseInProgress.reset();
    const auto disposition = self->_cleanupIncomplete ? Disposition::cleanupIncomplete
                             : self->_disposed        ? Disposition::disposed
                                                      : Disposition::released;
    released.complete(Result{disposition, self->resourceSnapshot(), nullptr});
    self->notify();
}

void CallRemoteVideoResourceLifecycle::setCleanupOrIdleStates() {
    _attachmentState = _cleanupIncomplete ? AttachmentState::cleanupIncomplete : AttachmentState::absent;
    _publicationState = _cleanupIncomplete ? PublicationState::failed : PublicationState::inactive;
}

// Callers share one teardown and can await it without a handler: the steps catch their faults and
// record them through recordCleanup().
async::Future<void> CallRemoteVideoResourceLifecycle::clearAttachment(const std::shared_ptr<Attachment>& attachment) {
    if (attachment->clearing) return *attachment->clearing;
    async::Completer<void> cleared;
    attachment->clearing = cleared.future();
    const auto clearing = *attachment->clearing;
    keep(runClearAttachment(shared_from_this(), attachment, cleared));
    return clearing;
}

QCoro::Task<void> CallRemoteVideoResourceLifecycle::runClearAttachment(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                                       std::shared_ptr<Attachment> attachment,
                                                                       async::Completer<void> cleared) {
    // Remembered now, because the field can change while the teardown is suspended. Only an
    // attachment that was current may withdraw the publication.
    const bool wasCurrent = self->_currentAttachment == attachment;
    if (wasCurrent) {
        self->_attachmentState = AttachmentState::clearing;
        self->unpublish();
    }
    // Unwired first: tearing the source down must not be taken for the source going away.
    attachment->observer->callback = nullptr;
    if (attachment->endedSubscription) {
        try {
            attachment->endedSubscription->cancel();
        } catch (...) {
            self->recordCleanup(Kind::source);
        }
        attachment->endedSubscription.reset();
    }
    const auto resource = self->_rendererResource;
    // An attachment that is not current or did not reach binding has nothing on the renderer, and
    // clearing then could take away somebody else's source.
    if (self->_currentAttachment == attachment && attachment->bindingStarted && resource) {
        if (resource->renderer->state() == CallRemoteVideoRendererState::failed) {
            co_await self->disposeRenderer(resource);
        } else {
            bool clearFailed = false;
            try {
                co_await resource->renderer->clearSource();
            } catch (...) {
                clearFailed = true;
            }
            if (clearFailed) self->recordCleanup(Kind::clear);
        }
    }
    // The lease goes only after the renderer was told to drop the source, as it draws under that
    // lease. The exchange empties the member first, so the lease is released once even if
    // release() throws.
    if (auto lease = std::exchange(attachment->renderLease, nullptr)) {
        try {
            lease->release();
        } catch (...) {
            self->recordCleanup(Kind::leaseRelease);
        }
    }
    // After a cleanup fault the renderer may still hold the old source, so it is given up as a
    // whole instead of being offered for reuse.
    if (wasCurrent && self->_cleanupIncomplete && resource) co_await self->disposeRenderer(resource);
    if (self->_currentAttachment == attachment) {
        self->_currentAttachment.reset();
        // Separates the empty state from the source just cleared: if that one had epoch 4 and no
        // other request came, snapshots now show 5 and the next source gets 6.
        ++self->_sourceEpoch;
        if (!self->_disposed) self->setCleanupOrIdleStates();
    }
    cleared.complete();
}

// The flag stays set from here on, so later requests are answered cleanupIncomplete. Each kind is
// listed once, in order of first occurrence, and dispose() reports the list.
void CallRemoteVideoResourceLifecycle::recordCleanup(Kind kind) {
    _cleanupIncomplete = true;
    if (std::find(_cleanupFailureKinds.begin(), _cleanupFailureKinds.end(), kind) == _cleanupFailureKinds.end()) {
        _cleanupFailureKinds.push_back(kind);
    }
}

// Token and pointer are dropped before listeners run, so neither a snapshot nor a currency check
// made from a listener can still lead to the withdrawn picture.
void CallRemoteVideoResourceLifecycle::unpublish() {
    _publicationToken.reset();
    _publishedRenderer = nullptr;
    _publicationState = _disposed ? PublicationState::disposed : PublicationState::deactivating;
    notify();
}

// ---- Disposal -----------------------------------------------------------------------------------

async::Future<void> CallRemoteVideoResourceLifecycle::dispose() {
    if (_disposal) return *_disposal;
    async::Completer<void> disposed;
    // Stored first, so a second call, even one made by a listener during unpublish(), gets the
    // same future.
    _disposal = observed(disposed.future());
    const auto disposal = *_disposal;
    // Both flags are set before the cancel and the notification. Work that wakes up sees the
    // disposal, and listeners receive a terminal snapshot.
    _disposed = true;
    _active = false;
    if (_currentFlight) _currentFlight->fireCancel();
    unpublish();
    if (!_rendererReady.isCompleted()) _rendererReady.completeError(failureOf(Kind::identity));
    keep(runDispose(shared_from_this(), disposed));
    return disposal;
}

QCoro::Task<void> CallRemoteVideoResourceLifecycle::runDispose(std::shared_ptr<CallRemoteVideoResourceLifecycle> self,
                                                               async::Completer<void> disposed) {
    // A release waits for the flight itself, so waiting for the release covers both. The future is
    // copied because the release empties the member before it completes.
    if (self->_releaseInProgress) {
        const auto release = *self->_releaseInProgress;
        co_await release;
    } else if (self->_currentFlight) {
        const auto done = self->_currentFlight->done.future();
        co_await done;
    }
    if (self->_rendererPreparation) {
        const auto preparation = *self->_rendererPreparation;
        // Only the end of the preparation matters here; its failure has been delivered to those
        // who asked for it.
        try {
            co_await preparation;
        } catch (...) {
        }
    }
    // The source is cleared before the renderer is disposed, so the lease is given back in the
    // usual order. Either step is skipped when an earlier cleanup has already done it.
    if (const auto attachment = self->_currentAttachment) co_await self->clearAttachment(attachment);
    if (const auto resource = self->_rendererResource) co_await self->disposeRenderer(resource);
    self->_objectState = ObjectState::disposed;
    self->_attachmentState = AttachmentState::disposed;
    self->_publicationState = PublicationState::disposed;
    // Listeners hear the final disposed state once more before the lists are emptied.
    self->notify();
    self->_resourceListeners.clear();
    self->_rendererListeners.clear();
    // A bootstrap that did not fail before ends normally, so nobody waiting on it is left hanging.
    if (!self->_bootstrapEnded.isCompleted()) self->_bootstrapEnded.complete();
    if (self->_cleanupIncomplete) {
        disposed.completeError(std::make_exception_ptr(CallRemoteVideoResourceFailure(self->_cleanupFailureKinds)));
    } else {
        disposed.complete();
    }
}

// ---- Snapshots and listeners --------------------------------------------------------------------

CallRemoteVideoResourceSnapshot CallRemoteVideoResourceLifecycle::resourceSnapshot() const {
    CallRemoteVideoResourceSnapshot snapshot;
    snapshot.identityToken = _identityToken;
    snapshot.objectState = _objectState;
    snapshot.attachmentState = _attachmentState;
    snapshot.publicationState = _publicationState;
    // With a source attached, its own epoch and tokens are shown. Otherwise the lifetime token
    // comes from the last accepted request and the epoch from the running counter, which has moved
    // past the cleared source.
    if (_currentAttachment) {
        snapshot.lifetimeToken = _currentAttachment->lifetimeToken;
        snapshot.sourceKind = _currentAttachment->source.kind();
        snapshot.attachmentToken = _currentAttachment->attachmentToken;
        snapshot.epoch = _currentAttachment->sourceEpoch;
    } else {
        if (_lastIdentity) snapshot.lifetimeToken = _lastIdentity->lifetimeToken;
        snapshot.epoch = _sourceEpoch;
    }
    if (_rendererResource) snapshot.rendererToken = _rendererResource->rendererToken;
    snapshot.adoption = _adoption;
    snapshot.cleanupIncomplete = _cleanupIncomplete;
    snapshot.terminal = _disposed;
    return snapshot;
}

// Folds the three states into the simpler one for the presentation, most decisive first. A failed
// publication shows as failed even when the renderer object is ready, and the engine pointer is
// given out only while the publication is active.
CallRemoteVideoRendererSnapshot CallRemoteVideoResourceLifecycle::snapshot() const {
    using State = CallRemoteVideoRendererState;
    if (_disposed) return {State::disposed, nullptr};
    if (_publicationState == PublicationState::active) return {State::attached, _publishedRenderer};
    if (_publicationState == PublicationState::failed) return {State::failed, nullptr};
    if (_objectState == ObjectState::initializing) return {State::initializing, nullptr};
    if (_objectState == ObjectState::ready) return {State::ready, nullptr};
    return {State::idle, nullptr};
}

// Holds only for the latest adopter of the picture: after a result with epoch 5, a reuse with
// epoch 6 makes the first one outdated although the same renderer keeps drawing. An exception
// during the checks counts as not current.
bool CallRemoteVideoResourceLifecycle::isResultCurrent(const CallRemoteVideoResourceResult& result) const {
    try {
        const auto& token = result.acquisitionToken;
        if (!result.isReady() || !token || token->identityToken != _identityToken) return false;
        if (!_currentAttachment || !sourceValid(*_currentAttachment)) return false;
        if (!identityCurrent(token->identity)) return false;
        const auto current = context();
        if (!current) return false;
        // Needed for bootstrap identities, whose generation identityCurrent() does not compare.
        // One acquired at generation 1 is refused here once the session reports 2.
        if (current->peerGeneration && token->identity.peerGeneration != current->peerGeneration) return false;
        return _currentAttachment == token->attachment && _rendererResource == token->rendererResource &&
               _currentAttachment->firstEpoch == token->firstEpoch && _publicationToken &&
               _publicationToken == token->publicationToken && !_disposed;
    } catch (...) {
        return false;
    }
}

// Compares a stored snapshot with a fresh one and does not ask who requested it. A release and
// re-attachment of the same source changes the attachment token, and a mere reuse changes the
// adoption count; both make the old snapshot outdated.
bool CallRemoteVideoResourceLifecycle::isSnapshotCurrent(const CallRemoteVideoResourceSnapshot& snapshot) const {
    try {
        if (!snapshot.showsBoundVideo() || snapshot.identityToken != _identityToken) return false;
        if (!_currentAttachment || !sourceValid(*_currentAttachment)) return false;
        const auto now = resourceSnapshot();
        return now.showsBoundVideo() && now.lifetimeToken == snapshot.lifetimeToken &&
               now.attachmentToken == snapshot.attachmentToken && now.rendererToken == snapshot.rendererToken &&
               now.sourceKind == snapshot.sourceKind && now.epoch == snapshot.epoch && now.adoption == snapshot.adoption;
    } catch (...) {
        return false;
    }
}

std::function<void()> CallRemoteVideoResourceLifecycle::listen(CallRemoteVideoResourceListener listener) {
    if (_disposed || !listener) return [] {};
    // Function objects cannot be compared, so the address of this small allocation identifies the
    // entry. The returned function holds the object weakly; calling it twice or after the object
    // is gone has no effect.
    auto key = std::make_shared<int>(0);
    _resourceListeners.emplace_back(key, std::move(listener));
    const std::weak_ptr<CallRemoteVideoResourceLifecycle> weakSelf = shared_from_this();
    return [weakSelf, key] {
        if (const auto self = weakSelf.lock()) {
            std::erase_if(self->_resourceListeners, [&](const auto& entry) { return entry.first == key; });
        }
    };
}

void CallRemoteVideoResourceLifecycle::addListener(std::shared_ptr<const CallRemoteVideoSnapshotListener> listener) {
    if (_disposed || !listener) return;
    // The same pointer is kept once, so a listener added twice is called once per change and one
    // removal is enough.
    if (std::find(_rendererListeners.begin(), _rendererListeners.end(), listener) != _rendererListeners.end()) return;
    _rendererListeners.push_back(std::move(listener));
}

void CallRemoteVideoResourceLifecycle::removeListener(const std::shared_ptr<const CallRemoteVideoSnapshotListener>& listener) {
    std::erase(_rendererListeners, listener);
}

void CallRemoteVideoResourceLifecycle::notify() {
    // A listener may cause another notify(). If round 7 triggers round 8, the inner round delivers
    // the newer state and the outer one then stops, so nobody receives the older snapshot after
    // the newer one.
    const auto sequence = ++_notificationSequence;
    const auto resource = resourceSnapshot();
    const auto renderer = snapshot();
    // Iterates over a copy, because a listener may add or remove entries while it runs. An entry
    // removed during the round can still be called once more.
    const auto resourceListeners = _resourceListeners;
    for (const auto& entry : resourceListeners) {
        if (_notificationSequence != sequence) return;
        // A throwing listener must not keep the others from being told, nor break off the release
        // or flight step that is notifying.
        try {
            entry.second(resource);
        } catch (...) {
        }
    }
    // Copied only now, so renderer listeners added or removed during the first loop are taken into
    // account.
    const auto rendererListeners = _rendererListeners;
    for (const auto& listener : rendererListeners) {
        if (_notificationSequence != sequence) return;
        try {
            (*listener)(renderer);
        } catch (...) {
        }
    }
}

std::optional<CallRemoteVideoResourceIdentity> CallRemoteVideoResourceLifecycle::initialVideoBootstrapIdentity() const {
    const auto current = context();
    if (!current) return std::nullopt;
    // Leaves out the media revision, which identityCurrent() requires of a bootstrap identity, and
    // the predicate. The identity therefore stays current as long as the lifetime token does.
    return CallRemoteVideoResourceIdentity{_callId,
                                           _revision,
                                           current->lifetimeToken,
                                           current->peerGeneration,
                                           std::nullopt,
                                           CallRemoteVideoOperationOrigin::initialVideoBootstrap,
                                           {}};
}

}  // namespace trivalo::calls
