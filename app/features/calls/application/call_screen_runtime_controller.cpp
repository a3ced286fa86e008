/*
 * Ties the controllers of a call context to one place where the shared picture is shown. The
 * runtime hands out a bound pair of consent and sharing controllers per context, and the sharing
 * controller calls back through peer factories when it needs a screen peer. A finished peer is
 * kept only if its share is still the presented one; its stream then feeds the frame controller.
 * Change signals from the presented controller and from the frame controller both lead to the
 * first-frame watchdog and to one changed signal. Callbacks that may outlive the runtime hold it
 * weakly, and disposal is final.
 */
#include "features/calls/application/call_screen_runtime_controller.h"

#include "features/calls/application/call_screen_consent_controller.h"
#include "features/calls/data/call_turn_credentials_realtime_client.h"

#include <QUuid>

#include <exception>
#include <utility>

namespace trivalo::calls {
namespace {

using PeerPtr = std::shared_ptr<QuorvelCallScreenPeer>;
using MediaPeerPtr = std::shared_ptr<CallScreenMediaPeer>;

// Wraps a failure code as an exception pointer, so that functions returning a future can report a
// refusal through it instead of throwing at the caller.
std::exception_ptr failureOf(const char* code) {
    return std::make_exception_ptr(CallScreenFailure(QString::fromLatin1(code)));
}

// A future of the concrete peer does not convert to a future of the base type, so this awaits it
// and converts the pointer. A failure of the awaited future passes through unchanged.
QCoro::Task<MediaPeerPtr> asMediaPeer(async::Future<PeerPtr> peer) { co_return co_await peer; }

// The parameters are taken by value because the coroutine suspends: a reference to the caller's
// state or callbacks could dangle once the credentials arrive.
QCoro::Task<PeerPtr> screenPeerOf(std::shared_ptr<CallTurnCredentialsRealtimeClient> credentials, async::Clock* clock,
                                  QuorvelCallScreenPeer::PeerConnectionFactory connections, CallScreenState state,
                                  std::function<bool()> isAuthorized,
                                  std::shared_ptr<CallScreenCaptureRequest> request) {
    // Checked before any credentials are fetched. An empty check counts as not authorised.
    if (!isAuthorized || !isAuthorized()) throw CallScreenFailure(QString::fromLatin1(callScreenCodes::endpointInvalidated));
    const CallTurnCredentials relay = co_await credentials->fetch(state.context.callId());
    // Both callbacks stay empty for the receiving side, which has no capture request.
    QuorvelCallScreenPeer::Capture capture;
    QuorvelCallScreenPeer::CancelCapture cancel;
    if (request) {
        // Each callback shares ownership of the request, so it lives as long as either callback is
        // kept.
        capture = [request] { return async::toFuture(request->capture()); };
        cancel = [request] { return request->cancel(); };
    }
    co_return co_await QuorvelCallScreenPeer::create(CallScreenPeerShare::of(state), std::move(capture),
                                                     std::move(cancel), std::move(connections), relay,
                                                     std::move(isAuthorized), *clock);
}

// The controllers of one context as the runtime made them; the sharing controller goes before the
// consent it listens to.
class RuntimeBoundControllers final : public CallScreenBoundControllers {
public:
    RuntimeBoundControllers(std::unique_ptr<CallScreenConsentController> consent,
                            std::unique_ptr<CallScreenSharingController> sharing)
        : _consent(std::move(consent)), _sharing(std::move(sharing)) {}
    ~RuntimeBoundControllers() override {
        _sharing.reset();
        _consent.reset();
    }

    CallScreenSharingController* sharing() const override { return _sharing.get(); }
    // Both are background reads whose outcome the consent keeps; a refusal means a command runs.
    void synchronize() override { _consent->synchronize().then([] {}, [](std::exception_ptr) {}); }
    void refresh() override { _consent->refresh().then([] {}, [](std::exception_ptr) {}); }
    void invalidate() override { _sharing->invalidate(); }
    async::Future<void> close() override { return _sharing->close(); }
    // Without a media session there is nothing that could have failed to clean up, so the answer
    // is false.
    bool mediaCleanupFailed() const override {
        const std::shared_ptr<CallScreenMediaSession>& session = _sharing->mediaSession();
        return session && session->cleanupFailed();
    }
    void dispose() override {
        _sharing->dispose();
        _consent->dispose();
    }

private:
    // Declared before the sharing controller, which holds a plain pointer to it; the reverse order
    // of member destruction therefore agrees with the explicit resets in the destructor.
    std::unique_ptr<CallScreenConsentController> _consent;
    std::unique_ptr<CallScreenSharingController> _sharing;
};

}  // namespace

CallScreenPeerFactory callScreenPeerFactory(std::shared_ptr<CallTurnCredentialsRealtimeClient> credentials,
                                            async::Clock& clock, QuorvelCallScreenPeer::PeerConnectionFactory connections) {
    // The factory can be called many times, so each call copies the captured credentials and
    // connection factory rather than moving them out. The clock is held as a bare pointer.
    return [credentials = std::move(credentials), clock = &clock, connections = std::move(connections)](
               const CallScreenState& state, std::function<bool()> isAuthorized,
               std::shared_ptr<CallScreenCaptureRequest> request) {
        return async::toFuture(
            screenPeerOf(credentials, clock, connections, state, std::move(isAuthorized), std::move(request)));
    };
}

// weak_from_this, which the peer factories and the watchdog rely on, needs an object owned by a
// shared_ptr, hence the construction through make_shared.
std::shared_ptr<CallScreenRuntimeController> CallScreenRuntimeController::create(Dependencies dependencies) {
    return std::make_shared<CallScreenRuntimeController>(Private{}, std::move(dependencies));
}

// The initialisers read _dependencies and not the parameter, which has already been moved from.
// This relies on _dependencies being declared before _catalog and _frames.
CallScreenRuntimeController::CallScreenRuntimeController(Private, Dependencies dependencies)
    : _dependencies(std::move(dependencies)),
      _catalog(_dependencies.catalog ? _dependencies.catalog : CallScreenCaptureCatalog::create()),
      _frames(std::make_unique<CallScreenFrameController>(_dependencies.rendererFactory)) {
    if (!_dependencies.clock) _dependencies.clock = &async::systemClock();
    connect(_frames.get(), &CallScreenFrameController::changed, this, [this] { frameChanged(); });
}

CallScreenRuntimeController::~CallScreenRuntimeController() { dispose(); }

std::shared_ptr<CallScreenBoundControllers> CallScreenRuntimeController::create(const CallScreenContext& context,
                                                                                std::function<bool()> isCurrent) {
    // Weak, so that controllers held elsewhere do not keep the runtime alive through their
    // callbacks.
    const std::weak_ptr<CallScreenRuntimeController> weak = weak_from_this();
    auto client = std::make_shared<CallScreenRealtimeClient>(_dependencies.realtimeTransport, context);
    auto consent = std::make_unique<CallScreenConsentController>(CallScreenConsentController::Dependencies{
        .client = std::move(client),
        .stateEvents = _dependencies.realtimeTransport->screenStateEvents(),
        .disconnects = _dependencies.realtimeTransport->disconnected(),
        .clock = _dependencies.clock,
    });
    CallScreenSharingController::PeerFactory watcher =
        [weak](const CallScreenState& state,
               CallScreenSharingController::AuthorizationCheck isAuthorized) -> async::Future<MediaPeerPtr> {
        const auto self = weak.lock();
        if (!self) return async::Future<MediaPeerPtr>::failed(failureOf(callScreenCodes::endpointInvalidated));
        return async::toFuture(asMediaPeer(self->makePeer(state, std::move(isAuthorized), nullptr)));
    };
    // The sharing controller gets a bare pointer to the consent. Moving the unique_ptr into the
    // bound pair below does not move the object, so that pointer stays valid.
    auto sharing = std::make_unique<CallScreenSharingController>(CallScreenSharingController::Dependencies{
        .consent = consent.get(),
        .signalTransport = _dependencies.signalTransport,
        .watcherPeerFactory = std::move(watcher),
        .isCurrent =
            [weak, isCurrent = std::move(isCurrent)] {
                const auto self = weak.lock();
                // An empty isCurrent adds no condition: the context then counts as current until
                // the runtime is disposed or gone.
                return self && !self->_disposed && (!isCurrent || isCurrent());
            },
        .clock = _dependencies.clock,
        .requestIds = _dependencies.requestIds,
        .signalEventIds = _dependencies.signalEventIds,
    });
    return std::make_shared<RuntimeBoundControllers>(std::move(consent), std::move(sharing));
}

void CallScreenRuntimeController::present(CallScreenBoundControllers* controllers) {
    present(controllers ? controllers->sharing() : nullptr);
}

void CallScreenRuntimeController::present(CallScreenSharingController* sharing) {
    if (_disposed || _presented.data() == sharing) return;
    disconnect(_presentedConnection);
    // Runs before the new controller is stored, and also resets the enlargement, so a newly
    // presented share starts at normal size.
    clearPeer();
    _presented = sharing;
    if (sharing) {
        _presentedConnection =
            connect(sharing, &CallScreenSharingController::changed, this, [this] { presentedChanged(); });
    }
    // The new controller may already have a negotiated session, in which case no further change
    // signal need come to start the watchdog.
    watchFirstFrame();
    notify();
}

// Every refusal here arrives through the returned future. The selection is validated now, but the
// capture is prepared only when the sharing controller calls the factory with a share's state.
async::Future<void> CallScreenRuntimeController::request(CallScreenCaptureSelection selection) {
    if (!_presented || !_presented->canRequest() || _frames->rendererCleanupFailed()) {
        return async::Future<void>::failed(failureOf(callScreenCodes::controlUnavailable));
    }
    try {
        _catalog->validateSelection(selection);
    } catch (...) {
        return async::Future<void>::failed(std::current_exception());
    }
    const std::weak_ptr<CallScreenRuntimeController> weak = weak_from_this();
    CallScreenSharingController::PeerFactory sharer =
        [weak, catalog = _catalog, selection](
            const CallScreenState& state,
            CallScreenSharingController::AuthorizationCheck isAuthorized) -> async::Future<MediaPeerPtr> {
        const auto self = weak.lock();
        if (!self) return async::Future<MediaPeerPtr>::failed(failureOf(callScreenCodes::endpointInvalidated));
        std::shared_ptr<CallScreenCaptureRequest> capture;
        try {
            // isAuthorized is copied here because the peer creation below still needs it and takes
            // it by move.
            capture = catalog->prepare(selection, state, isAuthorized);
        } catch (...) {
            return async::Future<MediaPeerPtr>::failed(std::current_exception());
        }
        return async::toFuture(asMediaPeer(self->makePeer(state, std::move(isAuthorized), std::move(capture))));
    };
    return _presented->request(std::move(sharer), selection.includeSystemAudio, selection.kind);
}

void CallScreenRuntimeController::showScreen() {
    if (_disposed || !frameVisible() || _expanded) return;
    _expanded = true;
    notify();
}

void CallScreenRuntimeController::showCall() {
    if (_disposed || !_expanded) return;
    _expanded = false;
    notify();
}

bool CallScreenRuntimeController::frameVisible() const {
    return !_frames->disposed() && _frames->firstFrameShown() && !_frames->failed();
}

// The stored flag can outlast the picture until frameChanged clears it, so visibility is checked
// again on each read.
bool CallScreenRuntimeController::expanded() const { return _expanded && frameVisible(); }

bool CallScreenRuntimeController::needsVisibleControls() const {
    if (!_presented) return false;
    return _presented->canRespond() || _firstFrameOverdue || _presented->needsNewInvitation();
}

async::Future<CallScreenRuntimeController::PeerPtr> CallScreenRuntimeController::makePeer(
    const CallScreenState& state, std::function<bool()> isAuthorized, std::shared_ptr<CallScreenCaptureRequest> capture) {
    if (_frames->rendererCleanupFailed()) {
        return async::Future<PeerPtr>::failed(failureOf(callScreenCodes::rendererCleanupFailed));
    }
    // Passing a weak pointer keeps the pending peer creation from extending the runtime's life.
    return async::toFuture(makePeerOf(weak_from_this(), state, std::move(isAuthorized), std::move(capture)));
}

QCoro::Task<CallScreenRuntimeController::PeerPtr> CallScreenRuntimeController::makePeerOf(
    std::weak_ptr<CallScreenRuntimeController> weak, CallScreenState state, std::function<bool()> isAuthorized,
    std::shared_ptr<CallScreenCaptureRequest> capture) {
    CallScreenPeerFactory factory;
    // The factory is copied out so that the strong reference ends before the wait. A runtime that
    // is gone and an empty factory lead to the same failure.
    if (const auto self = weak.lock()) factory = self->_dependencies.peerFactory;
    if (!factory) throw CallScreenFailure(QString::fromLatin1(callScreenCodes::endpointInvalidated));
    PeerPtr peer = co_await factory(state, isAuthorized, std::move(capture));
    {
        // Anything may have changed during the wait, so all conditions are tested anew. The
        // consent must hold exactly the state the peer was made for: if a differing state was
        // merged while the credentials were fetched, this peer is closed instead of kept. The
        // inner scope releases the runtime before close() is awaited.
        const auto self = weak.lock();
        const bool current = self && !self->_disposed && peer && isAuthorized && isAuthorized() && self->_presented &&
                             self->_presented->consent().state() == std::optional<CallScreenState>(state);
        if (current) {
            self->keepPeer(peer, state);
            co_return peer;
        }
    }
    // A peer that came too late is never shown.
    if (peer) {
        // A failing close is swallowed so that the caller still gets the invalidation failure
        // below.
        try {
            co_await peer->close();
        } catch (...) {
        }
    }
    throw CallScreenFailure(QString::fromLatin1(callScreenCodes::endpointInvalidated));
}

void CallScreenRuntimeController::keepPeer(PeerPtr peer, const CallScreenState& state) {
    clearPeer();
    _peer = std::move(peer);
    _peerIsSharer = state.isSharer();
    // The listener captures a plain this; clearPeer, which dispose also runs, cancels the
    // subscription.
    _peerStreams = _peer->streamsChanged().listen([this](const std::monostate&) { streamChanged(); });
    // The peer may already have its stream, and the listener would not report that, so the binding
    // is tried once directly.
    streamChanged();
}

void CallScreenRuntimeController::streamChanged() {
    if (!_peer) return;
    // The sharer previews what it sends, the target sees what it receives.
    const quorvel::MediaStreamPtr& stream = _peerIsSharer ? _peer->localStream() : _peer->remoteStream();
    // Avoids binding the same stream again. It also covers a peer without a stream while nothing
    // is bound.
    if (stream == _frames->boundStream()) return;
    _frames->bind(stream).then([] {}, [](std::exception_ptr) {});
}

// Drops this class's reference to the peer without calling close() on it. The subscription is
// cancelled first, so no stream change is handled for a peer already released.
void CallScreenRuntimeController::clearPeer() {
    _peerStreams.cancel();
    _peer.reset();
    _expanded = false;
    if (!_frames->disposed() && _frames->boundStream()) _frames->close().then([] {}, [](std::exception_ptr) {});
}

void CallScreenRuntimeController::presentedChanged() {
    CallScreenSharingController* presented = _presented.data();
    const std::shared_ptr<CallScreenMediaSession> session = presented ? presented->mediaSession() : nullptr;
    const bool ended = session && (session->phase() == CallScreenMediaPhase::closed ||
                                   session->phase() == CallScreenMediaPhase::failed);
    // Losing the accepted consent or the end of the media session takes the picture away; other
    // changes leave the peer in place.
    if (!presented || !presented->consent().hasAcceptedConsent() || ended) clearPeer();
    watchFirstFrame();
    notify();
}

void CallScreenRuntimeController::frameChanged() {
    if (_disposed) return;
    if (!frameVisible()) _expanded = false;
    // The test of _peer makes this happen once per peer: clearPeer empties it first, so a frame
    // change raised by the closing or by stop() does not stop the share again.
    if (_frames->failed() && _peer) {
        // A picture that cannot be shown ends the share (sharer) or the watching (target).
        clearPeer();
        if (_presented) _presented->stop().then([] {}, [](std::exception_ptr) {});
    }
    watchFirstFrame();
    notify();
}

// Called after every relevant change, so it must tolerate repetition. It arms the timer for a
// negotiated session without a picture and disarms it when the picture shows, the frames fail or
// the session no longer applies.
void CallScreenRuntimeController::watchFirstFrame() {
    CallScreenSharingController* presented = _presented.data();
    const std::shared_ptr<CallScreenMediaSession> session = presented ? presented->mediaSession() : nullptr;
    const bool applies = !_disposed && presented && presented->consent().hasAcceptedConsent() && session &&
                         session->phase() == CallScreenMediaPhase::negotiated;
    if (!applies || frameVisible() || _frames->failed()) {
        disarmWatchdog();
        return;
    }
    // Armed once per session: a watchdog that already fired for it stays fired.
    if (_watchedSession.lock() == session) return;
    // Remembered so that later changes do not restart the limit: with a change 5 seconds after
    // arming, the timer still fires at 15 seconds. A different session replaces the timer and
    // clears the overdue flag.
    _watchedSession = session;
    _firstFrameOverdue = false;
    const std::weak_ptr<CallScreenRuntimeController> weak = weak_from_this();
    _firstFrameTimer = _dependencies.clock->createTimer(firstFrameLimit, [weak] {
        if (const auto self = weak.lock()) self->firstFrameTimedOut();
    });
}

// Only raises the flag, which makes needsVisibleControls true; the share itself goes on. The
// checks ignore a timer whose session is no longer the presented one.
void CallScreenRuntimeController::firstFrameTimedOut() {
    if (_disposed || !_presented || frameVisible()) return;
    const std::shared_ptr<CallScreenMediaSession>& session = _presented->mediaSession();
    if (!session || _watchedSession.lock() != session) return;
    _firstFrameOverdue = true;
    notify();
}

// Forgetting the session allows it to be watched again: if its picture appears and later vanishes
// without a failure while still negotiated, a new full limit starts.
void CallScreenRuntimeController::disarmWatchdog() {
    _firstFrameTimer.reset();
    _watchedSession.reset();
    _firstFrameOverdue = false;
}

void CallScreenRuntimeController::notify() {
    if (!_disposed) emit changed();
}

void CallScreenRuntimeController::dispose() {
    if (_disposed) return;
    // Set before the teardown, so that callbacks raised by the steps below return early, no
    // changed signal is sent and isCurrent already answers false.
    _disposed = true;
    disarmWatchdog();
    disconnect(_presentedConnection);
    // The signal connection is cut before this, so invalidating does not re-enter
    // presentedChanged. The controller is not deleted here; its bound pair owns it.
    if (CallScreenSharingController* presented = std::exchange(_presented, nullptr)) presented->invalidate();
    // Must come before the frame controller is disposed, because clearPeer closes a bound stream
    // only while that controller is still in use.
    clearPeer();
    disconnect(_frames.get(), nullptr, this, nullptr);
    _frames->dispose();
}

}  // namespace trivalo::calls
