/*
 * Owns the camera capture and the preview renderer of one call and hands them out on request. An
 * ensure passes preflight, becomes the single running ensure flight, opens the capture, attaches a
 * renderer to its track and stages the preview; a release undoes this, and dispose ends it for
 * good. Requests carry an identity that must match the current call id, revision and peer
 * generation, and an invalidation count tells a suspended ensure that it was overtaken. Followers
 * are served by a proxy that keeps the last published preview. Activation must come first, since
 * ensure and release are refused until then.
 */
#include "features/calls/data/call_local_video_resource_lifecycle.h"

#include <QHashFunctions>
#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::calls {

using Origin = CallLocalVideoResourceOperationOrigin;
using CaptureState = CallLocalVideoResourceCaptureState;
using PreviewState = CallLocalVideoResourcePreviewState;
using Disposition = CallLocalVideoResourceDisposition;
using GenerationDisposition = CallLocalVideoPeerGenerationDisposition;
using FailureKind = CallLocalVideoResourceFailureKind;
using Failure = CallLocalVideoResourceFailure;
using Result = CallLocalVideoResourceResult;
using Identity = CallLocalVideoResourceIdentity;

QString toName(CallLocalVideoResourceOperationOrigin origin) {
    switch (origin) {
    case Origin::initialVideoBootstrap: return QStringLiteral("initialVideoBootstrap");
    case Origin::ordinaryDynamicMediaOperation: return QStringLiteral("ordinaryDynamicMediaOperation");
    }
    return {};
}

QString toName(CallLocalVideoResourceCaptureState state) {
    switch (state) {
    case CaptureState::absent: return QStringLiteral("absent");
    case CaptureState::acquiring: return QStringLiteral("acquiring");
    case CaptureState::ready: return QStringLiteral("ready");
    case CaptureState::releasing: return QStringLiteral("releasing");
    case CaptureState::failed: return QStringLiteral("failed");
    case CaptureState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallLocalVideoResourcePreviewState state) {
    switch (state) {
    case PreviewState::absent: return QStringLiteral("absent");
    case PreviewState::initializing: return QStringLiteral("initializing");
    case PreviewState::bound: return QStringLiteral("bound");
    case PreviewState::releasing: return QStringLiteral("releasing");
    case PreviewState::failed: return QStringLiteral("failed");
    case PreviewState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallLocalVideoResourceDisposition disposition) {
    switch (disposition) {
    case Disposition::acquired: return QStringLiteral("acquired");
    case Disposition::reused: return QStringLiteral("reused");
    case Disposition::busy: return QStringLiteral("busy");
    case Disposition::stale: return QStringLiteral("stale");
    case Disposition::released: return QStringLiteral("released");
    case Disposition::noOp: return QStringLiteral("noOp");
    case Disposition::failure: return QStringLiteral("failure");
    case Disposition::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case Disposition::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallLocalVideoPeerGenerationDisposition disposition) {
    switch (disposition) {
    case GenerationDisposition::disposed: return QStringLiteral("disposed");
    case GenerationDisposition::invalidSession: return QStringLiteral("invalidSession");
    case GenerationDisposition::stale: return QStringLiteral("stale");
    case GenerationDisposition::unchanged: return QStringLiteral("unchanged");
    case GenerationDisposition::advanced: return QStringLiteral("advanced");
    }
    return {};
}

QString toName(CallLocalVideoResourceFailureKind kind) {
    switch (kind) {
    case FailureKind::inactive: return QStringLiteral("inactive");
    case FailureKind::invalidIdentity: return QStringLiteral("invalidIdentity");
    case FailureKind::capture: return QStringLiteral("capture");
    case FailureKind::capturePermissionDenied: return QStringLiteral("capturePermissionDenied");
    case FailureKind::captureUnavailable: return QStringLiteral("captureUnavailable");
    case FailureKind::previewCreation: return QStringLiteral("previewCreation");
    case FailureKind::previewInitialization: return QStringLiteral("previewInitialization");
    case FailureKind::previewBinding: return QStringLiteral("previewBinding");
    case FailureKind::cleanup: return QStringLiteral("cleanup");
    }
    return {};
}

namespace {

QString messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::inactive: return QStringLiteral("Lifecycle local ainda nao esta ativo.");
    case FailureKind::invalidIdentity: return QStringLiteral("Identidade local stale ou invalida.");
    case FailureKind::capture: return QStringLiteral("Falha ao adquirir recursos locais de video.");
    case FailureKind::capturePermissionDenied: return QStringLiteral("A permissao de camera nao foi concedida.");
    case FailureKind::captureUnavailable: return QStringLiteral("A camera local nao esta disponivel.");
    case FailureKind::previewCreation: return QStringLiteral("Falha ao criar o preview local.");
    case FailureKind::previewInitialization: return QStringLiteral("Falha ao inicializar o preview local.");
    case FailureKind::previewBinding: return QStringLiteral("Falha ao vincular o preview local.");
    case FailureKind::cleanup: return QStringLiteral("Cleanup dos recursos locais ficou incompleto.");
    }
    return {};
}

// A camera track a sender or a renderer may be given: live, enabled and with an id.
bool isTrackValid(const QuorvelCallLocalVideoTrackPtr& track) {
    if (!track) return false;
    try {
        // The track may throw while it is being asked; the catch below turns that into an invalid
        // track, so callers need no handler of their own.
        return !track->id().trimmed().isEmpty() && track->isUsable() && track->isEnabled();
    } catch (...) {
        return false;
    }
}

bool showsRenderer(const CallLocalVideoRendererSnapshot& snapshot) {
    return snapshot.state == CallLocalVideoRendererState::attached && snapshot.renderer;
}

}  // namespace

// Unlike the renderer's failure, the text holds just the kind, as in
// "CallLocalVideoResourceFailure(capture)"; the message goes to the base class alone.
CallLocalVideoResourceFailure::CallLocalVideoResourceFailure(FailureKind kind)
    : Exception(messageOf(kind)),
      _kind(kind),
      _text((QStringLiteral("CallLocalVideoResourceFailure(") + toName(kind) + QStringLiteral(")")).toUtf8()) {}

CallLocalVideoResourceIdentity::CallLocalVideoResourceIdentity(QString callId, std::int64_t revision,
                                                               std::int64_t peerGeneration, Origin origin,
                                                               std::optional<std::int64_t> operationId)
    : _callId(std::move(callId)),
      _revision(revision),
      _peerGeneration(peerGeneration),
      _operationId(operationId),
      _origin(origin) {}

// Returns a copy that differs only in its generation, leaving the identity it is called on
// unchanged.
Identity CallLocalVideoResourceIdentity::withPeerGeneration(std::int64_t peerGeneration) const {
    Identity copy = *this;
    copy._peerGeneration = peerGeneration;
    return copy;
}

std::size_t qHash(const CallLocalVideoResourceIdentity& identity, std::size_t seed) noexcept {
    // Whether an operation id exists is hashed next to its value, because a missing id and the id
    // 0 both give 0 through value_or and would otherwise hash alike.
    return qHashMulti(seed, identity.callId(), identity.revision(), identity.peerGeneration(),
                      identity.operationId().has_value(), identity.operationId().value_or(0),
                      static_cast<int>(identity.origin()));
}

bool CallLocalVideoResourceSnapshot::physicalVideoActive() const {
    // The states alone are not enough: the track is asked again at the time of the call, so a
    // snapshot taken while the camera ran turns false once its track is closed or disabled.
    return captureState == CaptureState::ready && previewState == PreviewState::bound && track && presentation &&
           isTrackValid(track);
}

bool CallLocalVideoResourceResult::isReady() const {
    // Stricter than the disposition: an acquired result stops being ready when its track later
    // becomes unusable, because physicalVideoActive looks at the live track.
    return (disposition == Disposition::acquired || disposition == Disposition::reused) && token && !failure &&
           !snapshot.cleanupIncomplete && !snapshot.terminal && snapshot.physicalVideoActive();
}

CallLocalVideoCaptureFactory quorvelCallLocalVideoCaptureFactory() {
    return [] { return std::make_shared<CallLocalVideoCapture>(std::make_shared<QuorvelCallLocalVideoCaptureAdapter>()); };
}

CallLocalVideoRendererFactory quorvelCallLocalVideoRendererFactory() {
    return [] { return CallLocalVideoRenderer::create(QuorvelCallLocalVideoRendererAdapter::create()); };
}

// ---------------------------------------------------------------------------------------------

struct CallLocalVideoResourceLifecycle::CaptureActivation {
    std::shared_ptr<CallLocalVideoCapture> capture;
    CallLocalVideoCaptureHandlePtr handle;

    // None once the capture closed the handle.
    QuorvelCallLocalVideoTrackPtr track() const {
        // A closed handle may throw when asked for its track; this gives null instead, which
        // isTrackValid then refuses like any other unusable track.
        if (!handle) return nullptr;
        try {
            return handle->track();
        } catch (...) {
            return nullptr;
        }
    }
};

struct CallLocalVideoResourceLifecycle::EnsureFlight {
    Identity identity;
    // The lifecycle's count when the flight began. If it was 3 and a generation change makes it 4,
    // the flight is stale even though it is still the registered one.
    std::int64_t invalidationCount;
    async::Completer<Result> completer;
    // Taken from the completer above it, so the order of these two members matters: members are
    // initialized in the order they are declared.
    async::Future<Result> result = completer.future();
};

struct CallLocalVideoResourceLifecycle::ReleaseFlight {
    Identity identity;
    async::Completer<Result> completer;
    // As in the ensure flight, this must stay below the completer it is taken from.
    async::Future<Result> result = completer.future();
};

// The preview as it was last published, and who follows it.
class CallLocalVideoResourceLifecycle::PresentationProxy {
public:
    std::int64_t addListener(PreviewListener listener) {
        // Keys begin at 1, so 0 can stand for a listener that was not added; removing key 0 later
        // does nothing.
        if (_disposed || !listener) return 0;
        const std::int64_t key = ++_lastKey;
        _listeners.emplace(key, std::move(listener));
        return key;
    }

    void removeListener(std::int64_t key) { _listeners.erase(key); }

    const CallLocalVideoRendererSnapshot& current() const { return _current; }
    bool isDisposed() const { return _disposed; }

    // Makes an attached preview current without telling anyone yet.
    bool stage(const CallLocalVideoRendererSnapshot& snapshot) {
        // Refuses anything that is not an attached preview with a renderer, and everything once
        // disposed. The number raised by setCurrent is what the caller later hands to
        // notifyStaged.
        if (_disposed || !showsRenderer(snapshot)) return false;
        setCurrent(snapshot);
        return true;
    }

    void notifyStaged(std::int64_t publication) {
        // If the staged preview got number 5 and was withdrawn before this call, the number is
        // already 6 and nobody is told about a preview that is gone.
        if (!_disposed && publication == _publication) notify();
    }

    std::int64_t publication() const { return _publication; }

    void publish(CallLocalVideoRendererSnapshot snapshot) {
        setCurrent(std::move(snapshot));
        notify();
    }

    void unpublish() {
        // dispose has already published the final state, so a later withdrawal must not send it
        // again.
        if (_disposed) return;
        publish({CallLocalVideoRendererState::disposed, nullptr});
    }

    void dispose() {
        if (_disposed) return;
        // Set before the last notification, so a listener that reacts by adding another gets 0
        // back. The list is cleared only after everyone has heard the final state.
        _disposed = true;
        setCurrent({CallLocalVideoRendererState::disposed, nullptr});
        notify();
        _listeners.clear();
    }

private:
    void setCurrent(CallLocalVideoRendererSnapshot snapshot) {
        _current = std::move(snapshot);
        // Raised on every change, even to an equal snapshot, so that notify and notifyStaged can
        // see that something newer was set.
        ++_publication;
    }

    // A listener may publish a newer preview; the older one then reaches nobody else.
    void notify() {
        const std::int64_t publication = _publication;
        const CallLocalVideoRendererSnapshot snapshot = _current;
        // The listeners are copied first because one of them may add or remove listeners while it
        // runs, which could invalidate an iterator into the map. One removed during the round may
        // therefore still be called in it.
        std::vector<PreviewListener> listeners;
        listeners.reserve(_listeners.size());
        for (const auto& [key, listener] : _listeners) listeners.push_back(listener);
        for (const auto& listener : listeners) {
            // An exception from one listener is swallowed so that the others are still told and
            // the work that published the preview goes on.
            try {
                listener(snapshot);
            } catch (...) {
            }
            if (_publication != publication) return;
        }
    }

    std::map<std::int64_t, PreviewListener> _listeners;
    CallLocalVideoRendererSnapshot _current;
    std::int64_t _lastKey = 0;
    std::int64_t _publication = 0;
    bool _disposed = false;
};

// ---------------------------------------------------------------------------------------------

std::shared_ptr<CallLocalVideoResourceLifecycle> CallLocalVideoResourceLifecycle::create(
    QString callId, std::int64_t revision, CallLocalVideoCaptureFactory captureFactory,
    CallLocalVideoRendererFactory rendererFactory) {
    // The private constructor rules out std::make_shared. The object must live in a shared
    // pointer, because its coroutines are started with shared_from_this.
    return std::shared_ptr<CallLocalVideoResourceLifecycle>(new CallLocalVideoResourceLifecycle(
        std::move(callId), revision, std::move(captureFactory), std::move(rendererFactory)));
}

CallLocalVideoResourceLifecycle::CallLocalVideoResourceLifecycle(QString callId, std::int64_t revision,
                                                                 CallLocalVideoCaptureFactory captureFactory,
                                                                 CallLocalVideoRendererFactory rendererFactory)
    : _callId(std::move(callId)),
      _revision(revision),
      _captureFactory(std::move(captureFactory)),
      _rendererFactory(std::move(rendererFactory)),
      _proxy(std::make_unique<PresentationProxy>()) {}

// Defined here, where the proxy is a complete type, as destroying the std::unique_ptr that holds
// it requires.
CallLocalVideoResourceLifecycle::~CallLocalVideoResourceLifecycle() = default;

void CallLocalVideoResourceLifecycle::activate() {
    // Disposal is final, so activating afterwards changes nothing.
    if (!_disposed) _active = true;
}

Identity CallLocalVideoResourceLifecycle::initialVideoBootstrapIdentity() const {
    // Left without an operation id, since isIdentityCurrent accepts a bootstrap identity only in
    // that form.
    return Identity(_callId, _revision, _peerGeneration, Origin::initialVideoBootstrap);
}

bool CallLocalVideoResourceLifecycle::isIdentityCurrent(const Identity& identity) const {
    if (!_active || _disposed) return false;
    if (identity.callId().trimmed().isEmpty() || identity.callId() != _callId) return false;
    if (identity.revision() < 0 || identity.revision() != _revision) return false;
    if (identity.peerGeneration() < 0 || identity.peerGeneration() != _peerGeneration) return false;
    // The two origins exclude each other by operation id: an ordinary operation needs one of 0 or
    // more, a bootstrap must have none. A bootstrap identity with id 7 is therefore refused even
    // when all the rest matches.
    switch (identity.origin()) {
    case Origin::ordinaryDynamicMediaOperation:
        return identity.operationId().has_value() && *identity.operationId() >= 0;
    case Origin::initialVideoBootstrap: return !identity.operationId().has_value();
    }
    return false;
}

bool CallLocalVideoResourceLifecycle::isEnsureCurrent(const std::shared_ptr<EnsureFlight>& flight) const {
    // Three things can overtake a flight: it is no longer the registered one, the count has moved
    // on, or its identity no longer matches. This is checked again after waits, since each of them
    // gives other calls a chance to run.
    return _ensureFlight == flight && _invalidationCount == flight->invalidationCount &&
           isIdentityCurrent(flight->identity);
}

Result CallLocalVideoResourceLifecycle::result(Disposition disposition, std::optional<FailureKind> failure,
                                               bool withToken) const {
    Result answer;
    answer.disposition = disposition;
    // The snapshot is taken at this moment, so callers must set the states and the identity before
    // they build a result, or the answer shows the old ones.
    answer.snapshot = snapshot();
    // A new token is made for each result that asks for one, so two acquisitions never share it.
    if (withToken) answer.token = std::make_shared<const CallLocalVideoResourceAcquisitionToken>();
    if (failure) answer.failure = Failure(*failure);
    return answer;
}

std::optional<Result> CallLocalVideoResourceLifecycle::preflight(const Identity& identity) const {
    // Tested before _active because dispose clears that flag too; the other way round, a disposed
    // lifecycle would answer inactive.
    if (_disposed) return result(Disposition::disposed);
    if (!_active) return result(Disposition::failure, FailureKind::inactive);
    if (!isIdentityCurrent(identity)) return result(Disposition::stale, FailureKind::invalidIdentity);
    // Nothing in this code clears the flag again, so after one incomplete cleanup later ensures
    // and releases are refused.
    if (_cleanupIncomplete) return result(Disposition::cleanupIncomplete, FailureKind::cleanup);
    return std::nullopt;
}

bool CallLocalVideoResourceLifecycle::areResourcesReady() const {
    if (!_activation || _captureState != CaptureState::ready || _previewState != PreviewState::bound || !_renderer ||
        !_publication) {
        return false;
    }
    const auto track = _activation->track();
    // The renderer must show the very track object the capture gives now. If the capture has since
    // moved to another track, the comparison with _boundTrack fails and a full ensure runs.
    return track && track == _boundTrack && isTrackValid(track) && showsRenderer(_proxy->current());
}

// Replaces the prepared answer when the flight was overtaken, so a requester whose identity is
// outdated hears stale or disposed and not a failure that no longer concerns it.
Result CallLocalVideoResourceLifecycle::unlessStale(const std::shared_ptr<EnsureFlight>& flight, Result answer) const {
    if (isEnsureCurrent(flight)) return answer;
    return result(_disposed ? Disposition::disposed : Disposition::stale);
}

Result CallLocalVideoResourceLifecycle::afterInvalidation(bool incomplete) const {
    // An incomplete cleanup outranks being stale or disposed, because it is what the requester
    // must know about the resources.
    if (incomplete) return result(Disposition::cleanupIncomplete);
    return result(_disposed ? Disposition::disposed : Disposition::stale);
}

void CallLocalVideoResourceLifecycle::finishEnsure(const std::shared_ptr<EnsureFlight>& flight, Result answer) {
    // Unregistered before the result is completed, so a requester that reacts by asking again can
    // start a new flight instead of being told busy by the one that just ended.
    if (_ensureFlight == flight) _ensureFlight.reset();
    if (!flight->completer.isCompleted()) flight->completer.complete(std::move(answer));
}

async::Future<Result> CallLocalVideoResourceLifecycle::ensureLocalVideoResources(const Identity& identity) {
    if (auto refused = preflight(identity)) return async::Future<Result>::ready(std::move(*refused));
    if (_releaseFlight) return async::Future<Result>::ready(result(Disposition::busy));
    if (_ensureFlight) {
        // The same identity joins the running work and gets the same result, token included;
        // another identity is told busy and is not queued.
        if (_ensureFlight->identity == identity) return _ensureFlight->result;
        return async::Future<Result>::ready(result(Disposition::busy));
    }
    if (areResourcesReady()) {
        // Reuse starts no work, but it still counts as a new epoch and hands the resources over to
        // the new identity.
        ++_epoch;
        _identity = identity;
        return async::Future<Result>::ready(result(Disposition::reused, std::nullopt, true));
    }
    ++_epoch;
    auto flight = std::make_shared<EnsureFlight>(EnsureFlight{identity, _invalidationCount, {}});
    // Registered before performEnsure runs, because the coroutine starts at once and
    // isEnsureCurrent compares against this pointer; unregistered, the flight would look stale
    // from its first check.
    _ensureFlight = flight;
    // Empty handlers, so that a result nobody waits for is not reported as unhandled.
    flight->result.then([](const Result&) {}, [](std::exception_ptr) {});
    performEnsure(shared_from_this(), flight);
    return flight->result;
}

// What one ensure flight created and must release if it does not finish.
struct CallLocalVideoResourceLifecycle::EnsureWork {
    // A member stays empty when the flight found that resource already in place. cleanUpExactly
    // ignores empty arguments, so a flight that fails never takes down what an earlier one set up.
    std::shared_ptr<CaptureActivation> activation;
    std::shared_ptr<CallLocalVideoRenderer> renderer;
    std::shared_ptr<Publication> publication;
};

QCoro::Task<void> CallLocalVideoResourceLifecycle::performEnsure(std::shared_ptr<CallLocalVideoResourceLifecycle> self,
                                                                 std::shared_ptr<EnsureFlight> flight) {
    // The reference is valid across suspensions because self is a parameter and is kept in the
    // coroutine frame.
    auto& s = *self;
    EnsureWork owned;
    std::optional<std::int64_t> stagedPublication;
    bool unexpected = false;

    try {
        // Capture: a stream from the camera, unless one is already published.
        if (!s._activation) {
            s._captureState = CaptureState::acquiring;
            if (!s._capture) {
                std::shared_ptr<CallLocalVideoCapture> capture;
                try {
                    capture = s._captureFactory ? s._captureFactory() : nullptr;
                    // A missing factory and one that returns null are turned into the same
                    // exception, so both take the path of a factory that throws.
                    if (!capture) throw std::runtime_error("no capture");
                } catch (...) {
                    s._captureState = s._disposed                 ? CaptureState::disposed
                                      : s.isEnsureCurrent(flight) ? CaptureState::failed
                                                                  : CaptureState::absent;
                    s.finishEnsure(flight,
                                   s.unlessStale(flight, s.result(Disposition::failure, FailureKind::capture)));
                    co_return;
                }
                s._capture = capture;
                // The factory is outside code and may have caused a dispose or a generation change
                // before it returned.
                if (!s.isEnsureCurrent(flight)) {
                    bool incomplete = false;
                    // Kept for a later ensure unless nobody will ever ask again.
                    if (s._disposed) {
                        try {
                            co_await capture->dispose();
                        } catch (...) {
                            incomplete = true;
                            s._cleanupIncomplete = true;
                        }
                        if (s._capture == capture) s._capture.reset();
                    }
                    // No stream was opened, so the state goes back to absent and not to failed:
                    // the request was overtaken and the camera did nothing wrong.
                    s._captureState = s._disposed ? CaptureState::disposed : CaptureState::absent;
                    s.finishEnsure(flight, s.afterInvalidation(incomplete));
                    co_return;
                }
            }

            const auto capture = s._capture;
            // Read before create(), which may itself make the capture ready; afterwards a new
            // stream could not be told from one that was already there.
            const bool wasReady = capture->state() == CallLocalVideoCaptureState::ready;
            CallLocalVideoCaptureHandlePtr handle;
            std::optional<FailureKind> refusal;
            try {
                handle = co_await capture->create();
                if (!handle) refusal = FailureKind::capture;
            } catch (const CallLocalVideoCaptureFailure& failure) {
                // Only a denied permission and a missing camera keep a kind of their own, so the
                // requester can tell them apart; everything else becomes a plain capture failure.
                switch (failure.kind()) {
                case CallLocalVideoCaptureFailureKind::permissionDenied:
                    refusal = FailureKind::capturePermissionDenied;
                    break;
                case CallLocalVideoCaptureFailureKind::unavailable: refusal = FailureKind::captureUnavailable; break;
                default: refusal = FailureKind::capture; break;
                }
            } catch (...) {
                refusal = FailureKind::capture;
            }
            if (refusal) {
                s._captureState = s._disposed ? CaptureState::disposed : CaptureState::failed;
                s.finishEnsure(flight, s.unlessStale(flight, s.result(Disposition::failure, *refusal)));
                co_return;
            }

            auto activation = std::make_shared<CaptureActivation>(CaptureActivation{capture, handle});
            // A capture that was ready already belonged to someone else's activation.
            if (!wasReady) owned.activation = activation;
            const bool valid = isTrackValid(activation->track());
            if (s.isEnsureCurrent(flight) && valid) {
                s._activation = activation;
                s._captureState = CaptureState::ready;
            } else {
                // The stream was there before this flight and its track is good, so it is adopted
                // even though the request was overtaken; a later ensure then goes straight on to
                // the preview.
                if (wasReady && !s._disposed && valid) {
                    s._activation = activation;
                    s._captureState = CaptureState::ready;
                }
                // Read before the cleanup, which may suspend and let another call change the
                // answer.
                const bool current = s.isEnsureCurrent(flight);
                // Passing true lets the cleanup close a capture whose activation was never stored
                // in _activation, which is the case for a stream that turned out unusable here.
                const bool incomplete = co_await cleanUpExactly(self, owned.activation, true, nullptr, nullptr);
                // Still current means the camera answered with a track nobody may use: that is a
                // failed capture, not a request overtaken by another.
                if (current && !incomplete) {
                    if (!s._activation && !s._disposed) s._captureState = CaptureState::failed;
                    s.finishEnsure(flight, s.unlessStale(flight, s.result(Disposition::failure, FailureKind::capture)));
                } else {
                    s.finishEnsure(flight, s.afterInvalidation(incomplete));
                }
                co_return;
            }
        }

        const auto activation = s._activation;
        const auto track = activation->track();
        // The activation may come from an earlier ensure and its track may have ended since. In
        // that case owned.activation is empty and the stream is not closed by this flight.
        if (!isTrackValid(track)) {
            const bool incomplete = co_await cleanUpExactly(self, owned.activation, false, nullptr, nullptr);
            s.finishEnsure(flight, incomplete ? s.result(Disposition::cleanupIncomplete)
                                              : s.result(Disposition::failure, FailureKind::capture));
            co_return;
        }

        // Preview: a renderer showing this track, unless one already does.
        if (!(s._renderer && s._previewState == PreviewState::bound && s._boundTrack == track && s._publication)) {
            // Reached when no renderer is bound to this exact track. After a mere generation
            // change the track object is the same, so the existing preview is kept and this block
            // is skipped.
            s._previewState = PreviewState::initializing;
            std::shared_ptr<CallLocalVideoRenderer> renderer;
            try {
                renderer = s._rendererFactory ? s._rendererFactory() : nullptr;
                if (!renderer) throw std::runtime_error("no renderer");
            } catch (...) {
                renderer.reset();
            }
            if (!renderer) {
                const bool incomplete = co_await cleanUpExactly(self, owned.activation, false, nullptr, nullptr);
                s._previewState = s._disposed ? PreviewState::disposed : PreviewState::failed;
                s.finishEnsure(flight, incomplete ? s.result(Disposition::cleanupIncomplete)
                                                  : s.unlessStale(flight, s.result(Disposition::failure,
                                                                                   FailureKind::previewCreation)));
                co_return;
            }
            // Stored in the lifecycle before it is prepared, so a dispose that arrives during the
            // steps below finds this renderer and can end it.
            s._renderer = renderer;
            owned.renderer = renderer;

            // Each step is named by the failure it would cause, so a failed attachment is answered
            // with previewBinding without another mapping.
            const FailureKind steps[] = {FailureKind::previewInitialization, FailureKind::previewBinding};
            for (const FailureKind step : steps) {
                // Checked before each step, so a generation change during preparation stops the
                // flight before the track is attached.
                if (!s.isEnsureCurrent(flight)) {
                    const bool incomplete =
                        co_await cleanUpExactly(self, owned.activation, false, nullptr, owned.renderer);
                    s.finishEnsure(flight, s.afterInvalidation(incomplete));
                    co_return;
                }
                bool failed = false;
                try {
                    if (step == FailureKind::previewInitialization) {
                        co_await renderer->prepare();
                    } else {
                        co_await renderer->attach(track);
                    }
                } catch (...) {
                    failed = true;
                }
                if (failed) {
                    const bool incomplete =
                        co_await cleanUpExactly(self, owned.activation, false, nullptr, owned.renderer);
                    // Set after the cleanup, which leaves the preview state absent when it
                    // succeeds; the other order would lose the failure.
                    s._previewState = s._disposed ? PreviewState::disposed : PreviewState::failed;
                    s.finishEnsure(flight, incomplete ? s.result(Disposition::cleanupIncomplete)
                                                      : s.unlessStale(flight, s.result(Disposition::failure, step)));
                    co_return;
                }
            }
            // The loop checks only before a step, so the wait for the last one needs a check of
            // its own before the track counts as bound.
            if (!s.isEnsureCurrent(flight)) {
                const bool incomplete = co_await cleanUpExactly(self, owned.activation, false, nullptr, owned.renderer);
                s.finishEnsure(flight, s.afterInvalidation(incomplete));
                co_return;
            }
            s._boundTrack = track;
        }

        std::optional<CallLocalVideoRendererSnapshot> shown;
        try {
            shown = s._renderer->snapshot();
        } catch (...) {
            shown.reset();
        }
        // The renderer has to confirm that it is attached at this point; a successful attach that
        // has since ended is treated as a failed binding.
        if (!shown || !showsRenderer(*shown) || !s.isEnsureCurrent(flight)) {
            const bool incomplete = co_await cleanUpExactly(self, owned.activation, false, nullptr, owned.renderer);
            s.finishEnsure(flight, incomplete ? s.result(Disposition::cleanupIncomplete)
                                              : s.unlessStale(flight, s.result(Disposition::failure,
                                                                               FailureKind::previewBinding)));
            co_return;
        }

        // A publication that already exists stays as it is, so followers hear nothing when the
        // same preview is handed to a new identity.
        if (!s._publication) {
            if (!s._proxy->stage(*shown)) {
                const bool incomplete =
                    co_await cleanUpExactly(self, owned.activation, false, nullptr, owned.renderer);
                s.finishEnsure(flight, s.afterInvalidation(incomplete));
                co_return;
            }
            owned.publication = std::make_shared<Publication>();
            s._publication = owned.publication;
            stagedPublication = s._proxy->publication();
        }

        // States and identity come before the result below, because its snapshot is read from
        // them.
        s._captureState = CaptureState::ready;
        s._previewState = PreviewState::bound;
        s._identity = flight->identity;
        // One newly made part is enough: an existing camera stream with a new renderer counts as
        // acquired, and only an ensure that found everything in place counts as reused.
        const bool acquired = owned.activation || owned.renderer || owned.publication;
        s.finishEnsure(flight, s.result(acquired ? Disposition::acquired : Disposition::reused, std::nullopt, true));
        // After the result is completed, so the preview reaches its listeners before the
        // requesters resume.
        if (stagedPublication) s._proxy->notifyStaged(*stagedPublication);
        co_return;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the handler only sets this flag
        // and the cleanup follows outside it.
        unexpected = true;
    }
    if (unexpected) {
        const bool incomplete = co_await cleanUpExactly(self, owned.activation, false, nullptr, owned.renderer);
        s.finishEnsure(flight, incomplete ? s.result(Disposition::cleanupIncomplete)
                                          : s.unlessStale(flight, s.result(Disposition::failure, FailureKind::capture)));
    }
}

// Releases just those arguments that are still the lifecycle's current ones; empty or replaced
// ones are left alone. The answer is true when a step failed, but the remaining steps still run.
QCoro::Task<bool> CallLocalVideoResourceLifecycle::cleanUpExactly(std::shared_ptr<CallLocalVideoResourceLifecycle> self,
                                                                  std::shared_ptr<CaptureActivation> activation,
                                                                  bool mayBeUnpublished,
                                                                  std::shared_ptr<Publication> publication,
                                                                  std::shared_ptr<CallLocalVideoRenderer> renderer) {
    auto& s = *self;
    bool incomplete = false;
    bool unpublished = false;
    // The preview is withdrawn before the camera closes, so followers let go of the renderer
    // before its source disappears.
    if (publication && publication == s._publication) {
        s._publication.reset();
        s._proxy->unpublish();
        unpublished = true;
    }
    if (activation && (activation == s._activation ||
                       (mayBeUnpublished && !s._activation && s._capture == activation->capture))) {
        try {
            co_await activation->capture->close();
        } catch (...) {
            incomplete = true;
        }
        // Compared again because closing may suspend, and something else may have been stored in
        // the meantime.
        if (s._activation == activation) s._activation.reset();
        // Only the stream is closed here; _capture itself stays, so the next ensure can open it
        // again without calling the factory.
        s._captureState = s._disposed ? CaptureState::disposed : incomplete ? CaptureState::failed : CaptureState::absent;
    }
    if (renderer && renderer == s._renderer) {
        try {
            co_await renderer->dispose();
        } catch (...) {
            incomplete = true;
        }
        if (s._renderer == renderer) {
            s._renderer.reset();
            s._boundTrack.reset();
        }
        // Disposal outranks failure, so once the lifecycle has ended a cleanup never sets the
        // preview back to absent or failed.
        s._previewState = s._disposed ? PreviewState::disposed : incomplete ? PreviewState::failed : PreviewState::absent;
    } else if (unpublished && !s._disposed) {
        s._previewState = PreviewState::absent;
    }
    if (incomplete) s._cleanupIncomplete = true;
    co_return incomplete;
}

async::Future<Result> CallLocalVideoResourceLifecycle::releaseLocalVideoResources(const Identity& identity) {
    if (auto refused = preflight(identity)) return async::Future<Result>::ready(std::move(*refused));
    // A release does not cancel a running ensure, even for the same identity; the caller has to
    // wait for it and ask again.
    if (_ensureFlight) return async::Future<Result>::ready(result(Disposition::busy));
    if (_releaseFlight) {
        // Asking twice with the same identity shares one release; another identity is told busy.
        if (_releaseFlight->identity == identity) return _releaseFlight->result;
        return async::Future<Result>::ready(result(Disposition::busy));
    }
    // Nothing is held, so no flight starts and the epoch stays the same, though the identity is
    // still taken over.
    if (!_activation && !_renderer && !_publication) {
        _identity = identity;
        // A camera or preview that failed to come up holds nothing: once released, the resources
        // read as off again, or a refused camera would keep the call out of the voice shape.
        if (_captureState == CaptureState::failed) _captureState = CaptureState::absent;
        if (_previewState == PreviewState::failed) _previewState = PreviewState::absent;
        return async::Future<Result>::ready(result(Disposition::noOp));
    }
    ++_epoch;
    auto flight = std::make_shared<ReleaseFlight>(ReleaseFlight{identity, {}});
    _releaseFlight = flight;
    flight->result.then([](const Result&) {}, [](std::exception_ptr) {});
    performRelease(shared_from_this(), flight);
    return flight->result;
}

QCoro::Task<void> CallLocalVideoResourceLifecycle::performRelease(std::shared_ptr<CallLocalVideoResourceLifecycle> self,
                                                                  std::shared_ptr<ReleaseFlight> flight) {
    auto& s = *self;
    // Copied before the first wait, because cleanUpExactly compares them with the current members
    // and must release exactly what was held when the release began.
    const auto renderer = s._renderer;
    const auto publication = s._publication;
    const auto activation = s._activation;
    if (activation) s._captureState = CaptureState::releasing;
    if (renderer || publication) s._previewState = PreviewState::releasing;

    // Starts as true so that an exception leaving the cleanup counts as incomplete without a
    // further assignment.
    bool incomplete = true;
    try {
        incomplete = co_await cleanUpExactly(self, activation, false, publication, renderer);
    } catch (...) {
        s._cleanupIncomplete = true;
    }
    // The generation may have advanced while the cleanup was suspended. The resources are released
    // all the same, but the answer is then stale and _identity keeps its newer value.
    const bool current = s.isIdentityCurrent(flight->identity);
    if (current) s._identity = flight->identity;
    Result answer = incomplete   ? s.result(Disposition::cleanupIncomplete)
                    : s._disposed ? s.result(Disposition::disposed)
                    : current     ? s.result(Disposition::released)
                                  : s.result(Disposition::stale);
    if (s._releaseFlight == flight) s._releaseFlight.reset();
    if (!flight->completer.isCompleted()) flight->completer.complete(std::move(answer));
}

// With the current generation at 2, a report of 1 is stale, 2 is unchanged and 3 is advanced.
// Advancing makes a running ensure stale but closes nothing, so a camera and preview already in
// place can be reused under the new generation.
CallLocalVideoPeerGenerationDisposition CallLocalVideoResourceLifecycle::synchronizePeerGeneration(
    const QString& callId, std::int64_t revision, std::int64_t peerGeneration) {
    if (_disposed) return GenerationDisposition::disposed;
    if (!_active || callId != _callId || revision != _revision) return GenerationDisposition::invalidSession;
    if (peerGeneration < 0 || peerGeneration < _peerGeneration) return GenerationDisposition::stale;
    if (peerGeneration == _peerGeneration) return GenerationDisposition::unchanged;
    _peerGeneration = peerGeneration;
    ++_invalidationCount;
    // The stored identity moves along with the generation, so snapshots do not show the resources
    // under an outdated one.
    if (_identity) _identity = _identity->withPeerGeneration(peerGeneration);
    return GenerationDisposition::advanced;
}

void CallLocalVideoResourceLifecycle::markCameraUnavailable() {
    // Ignored once a capture object exists, because from then on the capture's own outcome decides
    // what is known about the camera.
    if (!_active || _disposed || _capture) return;
    if (_proxy->isDisposed() || showsRenderer(_proxy->current())) return;
    _proxy->publish({CallLocalVideoRendererState::cameraUnavailable, nullptr});
}

std::int64_t CallLocalVideoResourceLifecycle::addListener(PreviewListener listener) {
    return _proxy->addListener(std::move(listener));
}

std::int64_t CallLocalVideoResourceLifecycle::addListener(std::function<void()> listener) {
    if (!listener) return 0;
    // Wraps a listener that takes no argument, so both kinds share one list and one range of keys
    // and are removed in the same way.
    return _proxy->addListener([listener = std::move(listener)](const CallLocalVideoRendererSnapshot&) { listener(); });
}

void CallLocalVideoResourceLifecycle::removeListener(std::int64_t key) { _proxy->removeListener(key); }

CallLocalVideoRendererSnapshot CallLocalVideoResourceLifecycle::publishedPreview() const { return _proxy->current(); }

detail::CallLocalVideoRendererSnapshot CallLocalVideoResourceLifecycle::previewSnapshot() const {
    const auto& current = _proxy->current();
    const bool attached = showsRenderer(current);
    // The QPointer does not keep the renderer alive; it turns null when the renderer is destroyed,
    // so the reader must test it before each use.
    return {attached, attached ? QPointer<quorvel::RTCVideoRenderer>(current.renderer.get()) : nullptr};
}

CallLocalVideoResourceSnapshot CallLocalVideoResourceLifecycle::snapshot() const {
    CallLocalVideoResourceSnapshot taken;
    taken.identity = _identity;
    taken.epoch = _epoch;
    taken.captureState = _captureState;
    taken.previewState = _previewState;
    if (_captureState == CaptureState::ready && _activation) {
        auto track = _activation->track();
        // A track that has ended since is left out, so the capture state may read ready while the
        // snapshot has no track.
        if (isTrackValid(track)) taken.track = std::move(track);
    }
    if (!_disposed && _previewState == PreviewState::bound && _publication) {
        // shared_from_this gives a pointer to const in a const method, hence the cast. The
        // snapshot then shares ownership, so holding it keeps this lifecycle alive.
        taken.presentation = std::const_pointer_cast<CallLocalVideoResourceLifecycle>(shared_from_this());
    }
    taken.cleanupIncomplete = _cleanupIncomplete;
    taken.terminal = _disposed;
    return taken;
}

bool CallLocalVideoResourceLifecycle::isCameraSwitchAvailable() const {
    return _active && !_disposed && _captureState == CaptureState::ready && _capture &&
           _capture->isCameraSwitchAvailable();
}

std::optional<CallLocalVideoCameraFacing> CallLocalVideoResourceLifecycle::cameraFacing() const {
    if (!isCameraSwitchAvailable()) return std::nullopt;
    return _capture->facing();
}

async::Future<CallLocalVideoCameraFacing> CallLocalVideoResourceLifecycle::switchCamera() {
    // The refusal comes back as a failed future and is not thrown, so callers handle it in the
    // same place as a switch that fails later.
    if (!isCameraSwitchAvailable() || !_capture) {
        return async::Future<CallLocalVideoCameraFacing>::failed(
            std::make_exception_ptr(CallLocalVideoCameraSwitchFailure(
                CallLocalVideoCameraSwitchFailureKind::unavailable,
                QStringLiteral("Troca de camera indisponivel para estes recursos locais."))));
    }
    return _capture->switchCamera();
}

async::Future<void> CallLocalVideoResourceLifecycle::dispose() {
    if (_disposeResult) return *_disposeResult;
    // These flags change before any waiting, so new requests are refused at once and a suspended
    // ensure finds itself overtaken when it resumes.
    _disposed = true;
    _active = false;
    ++_invalidationCount;
    async::Completer<void> done;
    // Stored before the work starts, because withdrawing the preview calls listeners, and one that
    // calls dispose again must get this same result.
    _disposeResult = done.future();
    _disposeResult->then([] {}, [](std::exception_ptr) {});
    auto settle = async::toFuture(performDispose(shared_from_this()));
    settle.then([done]() mutable { done.complete(); },
                [done](std::exception_ptr error) mutable { done.completeError(error); });
    return *_disposeResult;
}

QCoro::Task<void> CallLocalVideoResourceLifecycle::performDispose(std::shared_ptr<CallLocalVideoResourceLifecycle> self) {
    auto& s = *self;
    const auto publication = s._publication;
    const auto renderer = s._renderer;
    const auto capture = s._capture;
    if (capture) s._captureState = CaptureState::releasing;
    if (renderer || publication) s._previewState = PreviewState::releasing;
    if (publication) {
        // Reset before the proxy tells its listeners, so one that takes a snapshot in reply no
        // longer finds the preview in it.
        s._publication.reset();
        s._proxy->unpublish();
    }

    bool incomplete = false;
    if (capture) {
        try {
            co_await capture->dispose();
        } catch (...) {
            incomplete = true;
        }
    }
    // Done even when the capture failed to dispose, so one error does not leave the other resource
    // open.
    if (renderer) {
        try {
            co_await renderer->dispose();
        } catch (...) {
            incomplete = true;
        }
    }
    // A running ensure is waited for before the members are cleared. It notices the disposal,
    // releases what it made itself and always completes its result with a disposition.
    if (const auto ensure = s._ensureFlight) {
        try {
            co_await ensure->result;
        } catch (...) {
            incomplete = true;
        }
    }
    if (const auto release = s._releaseFlight) {
        try {
            co_await release->result;
        } catch (...) {
            incomplete = true;
        }
    }

    // Cleared only after both flights have ended, since their coroutines still read these members.
    s._capture.reset();
    s._activation.reset();
    s._renderer.reset();
    s._boundTrack.reset();
    s._publication.reset();
    s._captureState = CaptureState::disposed;
    s._previewState = PreviewState::disposed;
    if (incomplete) s._cleanupIncomplete = true;
    // Tells followers the final state and drops them. It comes before the throw, so they are told
    // even when the cleanup was incomplete.
    s._proxy->dispose();
    if (incomplete) throw Failure(FailureKind::cleanup);
}

}  // namespace trivalo::calls
