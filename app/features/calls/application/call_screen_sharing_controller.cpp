/*
 * Turns the held consent state into at most one running media session. The consent controller's
 * change signal and the end of a request or accept lead into reconcile(), which retires a session
 * that no longer serves the held share and starts one when the accepted share is the one in
 * authorizedShareId. User operations are coroutines that record their intent in Private before the
 * first wait and check a Guard after it, since the controller may be gone or the operation
 * overtaken by then. Invalidation is one-way, and no session starts while a retirement runs.
 */
#include "features/calls/application/call_screen_sharing_controller.h"

#include <QPointer>
#include <QUuid>

#include <exception>
#include <utility>

namespace trivalo::calls {

namespace codes = callScreenCodes;

namespace {

async::Future<void> unavailable() {
    return async::Future<void>::failed(std::make_exception_ptr(CallScreenFailure(codes::controlUnavailable)));
}

QString freshRequestId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Other phases count as running, so reconcile() still checks such a session against the held
// state.
bool isOver(const CallScreenMediaSession& session) {
    return session.phase() == CallScreenMediaPhase::closed || session.phase() == CallScreenMediaPhase::failed;
}

}  // namespace

struct CallScreenSharingController::Private {
    // dependencies is declared before consent, so it is already built when the pointer is read
    // from it.
    Private(CallScreenSharingController* owner, Dependencies given)
        : q(owner), dependencies(std::move(given)), consent(dependencies.consent) {
        if (!dependencies.requestIds) dependencies.requestIds = freshRequestId;
    }

    // What a wait may find changed: the controller gone, or (for a user's operation) a newer
    // operation or an invalidation begun since.
    class Guard {
    public:
        // Takes the count as it stands, so an operation that raises operationCount must do so
        // before it builds its guard. A request that raises 3 to 4 stores 4; a stop() during its
        // wait makes 5, and isLatest() turns false.
        explicit Guard(CallScreenSharingController* controller)
            : _controller(controller), _operation(controller->d->operationCount) {}
        CallScreenSharingController* alive() const { return _controller.data(); }
        bool isLatest() const {
            return _controller && !_controller->d->invalidated && _controller->d->operationCount == _operation;
        }

    private:
        QPointer<CallScreenSharingController> _controller;
        std::int64_t _operation;
    };

    CallScreenSharingController* q;
    Dependencies dependencies;
    // Not owned: the call binding disposes it, possibly before this controller goes.
    QPointer<CallScreenConsentController> consent;
    QMetaObject::Connection consentConnection;

    // Stored by request() and used when the share is accepted, possibly much later.
    PeerFactory sharerPeerFactory;
    std::shared_ptr<CallScreenMediaSession> mediaSession;
    // The accepted state the media session was started for.
    std::optional<CallScreenState> mediaState;
    async::ScopedSubscription mediaChanges;
    // Each session is retired once; its own failure closes it too, but only a retirement reads
    // whether its cleanup failed.
    bool mediaRetired = false;

    // The share whose media this device may start. The sharer gets it from a settled request, the
    // watcher as it accepts.
    std::optional<QString> authorizedShareId;
    std::optional<QString> withdrawnShareId;
    std::int64_t operationCount = 0;
    // -1 lets revision 0 start. With 4 stored, a repeated state of revision 4 fails the 4 > 4
    // test, while revision 5 passes.
    std::int64_t lastStartedRevision = -1;
    bool invalidated = false;
    bool disposed = false;
    bool requesting = false;
    // Set while a retirement runs; it blocks requests, answers and starts, and close() waits on
    // it.
    std::optional<async::Future<void>> retiring;
    std::optional<QString> localFailureCode;

    const std::optional<CallScreenState>& held() const {
        static const std::optional<CallScreenState> none;
        return consent ? consent->state() : none;
    }
    const CallScreenShare* heldShare() const {
        const auto& state = held();
        return state && state->share ? &*state->share : nullptr;
    }
    bool heldIsAccepted() const { return held() && held()->status == CallScreenShareStatus::accepted; }
    bool hasAcceptedConsent() const { return consent && consent->hasAcceptedConsent(); }
    // A missing callback counts as not current: requests and answers are refused, and the first
    // reconcile() invalidates the controller.
    bool isCurrent() const { return dependencies.isCurrent && dependencies.isCurrent(); }

    // What request and answer both need: nothing running that a new share could overlap.
    bool mayAct() const {
        if (invalidated || retiring || !consent || !isCurrent()) return false;
        return !mediaSession || (!mediaSession->busy() && !mediaSession->cleanupFailed());
    }

    void notify() {
        if (!disposed) emit q->changed();
    }

    // Both go together: an id left without its factory would lead a sharer into startMedia() just
    // to fail with captureSelectionRequired.
    void dropMediaRight() {
        authorizedShareId.reset();
        sharerPeerFactory = {};
    }

    // Holds while the held share is still the accepted one `state` names and this device holds
    // the right to its media.
    static bool authorizes(const QPointer<CallScreenSharingController>& controller, const CallScreenState& state) {
        // The media session keeps this check and may call it after the controller is destroyed, so
        // the pointer is tested first.
        if (!controller) return false;
        const Private& d = *controller->d;
        if (d.invalidated || !d.isCurrent() || !d.hasAcceptedConsent()) return false;
        const auto& current = d.held();
        // Stricter than the test in reconcile(): the shares are compared as whole values, not by
        // id alone.
        return current && current->share && state.share && *current->share == *state.share &&
               current->screenRevision == state.screenRevision && d.authorizedShareId == state.share->shareId;
    }

    void reconcile() {
        if (invalidated) return;
        if (!consent || !isCurrent() || !consent->active()) {
            q->invalidate();
            return;
        }
        const auto& state = held();
        if (mediaSession && !isOver(*mediaSession)) {
            // A new revision of the same share ends the session too: one started for revision 4
            // does not serve revision 5. The right is dropped with it, so the start test below
            // fails until a new request or accept grants it again.
            const bool serving = hasAcceptedConsent() && state->share && mediaState->share &&
                                 state->share->shareId == mediaState->share->shareId &&
                                 state->screenRevision == mediaState->screenRevision;
            if (!serving) {
                dropMediaRight();
                retireMedia();
            }
        }
        if (hasAcceptedConsent() && state->share && state->share->shareId == authorizedShareId &&
            state->screenRevision > lastStartedRevision && !retiring) {
            startMedia(*state);
        }
        notify();
    }

    void startMedia(const CallScreenState& state) {
        const bool sharer = state.isSharer();
        // Copied, because the session calls it through its own closure and dropMediaRight() may
        // have emptied the member by then.
        PeerFactory factory = sharer ? sharerPeerFactory : dependencies.watcherPeerFactory;
        if (!factory) {
            // Returns before lastStartedRevision is written, so this revision can still be started
            // later.
            localFailureCode = QString::fromLatin1(codes::captureSelectionRequired);
            return;
        }
        lastStartedRevision = state.screenRevision;
        // The listener goes first, so that disposing the old session cannot reach mediaChanged()
        // during the switch.
        mediaChanges.cancel();
        if (mediaSession) mediaSession->dispose();
        mediaState = state;
        mediaRetired = false;

        QPointer<CallScreenSharingController> self(q);
        AuthorizationCheck check = [self, state] { return authorizes(self, state); };
        auto client = std::make_shared<CallScreenSignalClient>(dependencies.signalTransport, state,
                                                               dependencies.signalEventIds);
        mediaSession = CallScreenMediaSession::create(
            [factory, state, check] { return factory(state, check); }, check, std::move(client), sharer,
            state.share->includeSystemAudio, *dependencies.clock);
        // Subscribed before start(), so that a change made inside start() is not missed.
        mediaChanges = mediaSession->changes().listen([self](const std::monostate&) {
            if (self) self->d->mediaChanged();
        });
        mediaSession->start();
    }

    void mediaChanged() {
        // invalidate() has already retired the session, so a failure reported after it leads to a
        // notification and nothing else.
        if (!invalidated && mediaSession && mediaSession->phase() == CallScreenMediaPhase::failed) {
            dropMediaRight();
            retireMedia();
            withdraw(false);
        }
        notify();
    }

    void retireMedia() {
        if (!mediaSession || retiring || mediaRetired) return;
        // Stays true after retiring is cleared, so a second report from the same failed session
        // does not close it again.
        mediaRetired = true;
        std::shared_ptr<CallScreenMediaSession> session = mediaSession;
        async::Completer<void> done;
        // Set before close(), because the callback below clears it; if the close settled at once,
        // a later assignment would leave the controller retiring for good.
        retiring = done.future();
        QPointer<CallScreenSharingController> self(q);
        // close() never fails.
        session->close().then([self, session, done]() mutable {
            if (self) {
                Private& d = *self->d;
                if (session->cleanupFailed()) d.localFailureCode = QString::fromLatin1(codes::captureCleanupFailed);
                d.retiring.reset();
                d.notify();
            }
            // Completed even if the controller is gone, so that whoever waits on the retirement
            // can resume.
            done.complete();
        });
    }

    // Only the sharer can stop, so a withdrawal by the watcher sends nothing. An automatic one goes
    // out once per share; the user may repeat a manual one.
    async::Future<void> withdraw(bool manual) {
        const CallScreenShare* share = heldShare();
        if (!share || !consent || !consent->canStop() || (!manual && withdrawnShareId == share->shareId)) {
            return async::Future<void>::ready();
        }
        // Recorded before the stop is sent, so that a further failure during the wait sends no
        // second one. For share A the first automatic call sends, the next returns at once, and
        // the user's stop() sends again.
        withdrawnShareId = share->shareId;
        return async::toFuture(settled(consent->stop()));
    }

    // Turns a failed step into plain completion, which is why stop() and the withdrawal after a
    // request do not throw.
    static QCoro::Task<void> settled(async::Future<void> step) {
        try {
            co_await step;
        } catch (...) {
        }
    }

    // A QCoro task runs at once up to its first wait, so requesting is set before request()
    // returns and a second request is refused. An error is held back until the state is
    // reconciled, then rethrown to the caller.
    static QCoro::Task<void> runRequest(CallScreenSharingController* controller, bool includeSystemAudio,
                                        CallScreenSourceKind sourceKind) {
        Private* d = controller->d.get();
        d->requesting = true;
        ++d->operationCount;
        const Guard guard(controller);
        d->localFailureCode.reset();
        // The right to an earlier share must not carry over; states pushed during the wait start
        // nothing until the share is named below.
        d->authorizedShareId.reset();
        d->notify();

        std::exception_ptr error;
        try {
            co_await d->consent->request(includeSystemAudio, d->dependencies.requestIds(), sourceKind);
        } catch (...) {
            error = std::current_exception();
        }
        if (!guard.alive()) {
            if (error) std::rethrow_exception(error);
            co_return;
        }
        d = guard.alive()->d.get();
        if (!error && guard.isLatest() && d->isCurrent() && d->consent && !d->consent->needsReconciliation()) {
            const auto& state = d->held();
            const CallScreenShare* share = d->heldShare();
            // The held share must be the one asked for: this device as sharer, pending or
            // accepted, with the same source and audio choice. Otherwise no right is granted.
            if (share && state->isSharer() &&
                (state->status == CallScreenShareStatus::pending || state->status == CallScreenShareStatus::accepted) &&
                share->sourceKind == sourceKind && share->includeSystemAudio == includeSystemAudio) {
                d->authorizedShareId = share->shareId;
            }
        }
        d->requesting = false;
        // A stop during the request found nothing to stop yet: what the request made goes now.
        if (!d->invalidated && !guard.isLatest()) {
            co_await d->withdraw(false);
            if (!guard.alive()) {
                if (error) std::rethrow_exception(error);
                co_return;
            }
        }
        // An acceptance that came during the wait was passed over for lack of the share id; this
        // call starts its media.
        d->reconcile();
        if (error) std::rethrow_exception(error);
    }

    static QCoro::Task<void> runAccept(CallScreenSharingController* controller) {
        Private* d = controller->d.get();
        // accept() does not raise operationCount, so it overtakes no other operation; the guard
        // just detects destruction.
        const Guard guard(controller);
        d->localFailureCode.reset();
        // Set before the answer goes out: the pushed state that reports the acceptance may come
        // before the acknowledgement, and it must already start the watching session.
        d->authorizedShareId = d->heldShare()->shareId;
        co_await d->consent->accept();
        if (guard.alive()) guard.alive()->d->reconcile();
    }

    static QCoro::Task<void> runDecline(CallScreenSharingController* controller) {
        // Dropped before the wait; nothing of the controller is touched after it, so no guard is
        // needed.
        controller->d->authorizedShareId.reset();
        co_await controller->d->consent->decline();
    }

    static QCoro::Task<void> runStop(CallScreenSharingController* controller) {
        Private* d = controller->d.get();
        // Raised first, so that a request still waiting finds itself overtaken and withdraws the
        // share it made.
        ++d->operationCount;
        d->dropMediaRight();
        // The local media ends before the stop goes out and does not depend on its success.
        d->retireMedia();
        const Guard guard(controller);
        co_await d->withdraw(true);
        if (guard.alive()) guard.alive()->d->notify();
    }

    static QCoro::Task<void> runClose(CallScreenSharingController* controller) {
        const Guard guard(controller);
        controller->invalidate();
        // Read after invalidate(), which may have begun the retirement, and copied because the
        // callback in retireMedia() resets the member during the wait.
        if (auto retiring = controller->d->retiring) {
            co_await *retiring;
            if (!guard.alive()) co_return;
        }
        if (const auto& session = guard.alive()->d->mediaSession) {
            if (auto creation = session->creationSettled()) co_await *creation;
        }
    }
};

CallScreenSharingController::CallScreenSharingController(Dependencies dependencies, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, std::move(dependencies))) {
    d->consentConnection =
        connect(d->consent.data(), &CallScreenConsentController::changed, this, [this] { d->reconcile(); });
}

CallScreenSharingController::~CallScreenSharingController() {
    // Nothing of the session may call back into a controller that is gone.
    d->disposed = true;
    disconnect(d->consentConnection);
    d->mediaChanges.cancel();
    if (d->mediaSession) d->mediaSession->dispose();
}

CallScreenConsentController& CallScreenSharingController::consent() const { return *d->dependencies.consent; }
const std::shared_ptr<CallScreenMediaSession>& CallScreenSharingController::mediaSession() const {
    return d->mediaSession;
}
const std::optional<QString>& CallScreenSharingController::authorizedShareId() const { return d->authorizedShareId; }
const std::optional<QString>& CallScreenSharingController::withdrawnShareId() const { return d->withdrawnShareId; }
std::int64_t CallScreenSharingController::lastStartedRevision() const { return d->lastStartedRevision; }
bool CallScreenSharingController::invalidated() const { return d->invalidated; }
bool CallScreenSharingController::disposed() const { return d->disposed; }
bool CallScreenSharingController::requesting() const { return d->requesting; }
bool CallScreenSharingController::retiring() const { return d->retiring.has_value(); }

bool CallScreenSharingController::canRequest() const {
    return !d->requesting && d->mayAct() && d->consent->canRequest();
}

bool CallScreenSharingController::canRespond() const { return d->mayAct() && d->consent->canRespond(); }

// Accepted, but without the media right here, for example after its media failed. While a request
// runs the id is not settled yet, so the answer is false.
bool CallScreenSharingController::needsNewInvitation() const {
    const CallScreenShare* share = d->heldShare();
    return !d->requesting && d->heldIsAccepted() && share && share->shareId != d->authorizedShareId;
}

// True while the last withdrawn share is still held and canStop() allows a stop, which can include
// the time its stop is under way.
bool CallScreenSharingController::stopNeedsRetry() const {
    const CallScreenShare* share = d->heldShare();
    return d->withdrawnShareId && d->consent && d->consent->canStop() && share &&
           share->shareId == *d->withdrawnShareId;
}

std::optional<QString> CallScreenSharingController::failureCode() const {
    if (d->localFailureCode) return d->localFailureCode;
    if (d->consent && d->consent->failureCode()) return d->consent->failureCode();
    const CallScreenShare* share = d->heldShare();
    // An ended session is kept until the next replaces it, so the id test keeps the code of an
    // earlier share from being reported for the present one.
    if (d->heldIsAccepted() && share && d->mediaSession && d->mediaState->share &&
        d->mediaState->share->shareId == share->shareId && !d->mediaSession->failureCode().isEmpty()) {
        return d->mediaSession->failureCode();
    }
    return std::nullopt;
}

async::Future<void> CallScreenSharingController::request(PeerFactory sharerPeerFactory, bool includeSystemAudio,
                                                         CallScreenSourceKind sourceKind) {
    if (!canRequest()) return unavailable();
    // Stored after the check, so that a refused request leaves the factory of a running share in
    // place.
    d->sharerPeerFactory = std::move(sharerPeerFactory);
    return async::toFuture(Private::runRequest(this, includeSystemAudio, sourceKind));
}

async::Future<void> CallScreenSharingController::accept() {
    if (!canRespond()) return unavailable();
    return async::toFuture(Private::runAccept(this));
}

async::Future<void> CallScreenSharingController::decline() {
    if (!canRespond()) return unavailable();
    return async::toFuture(Private::runDecline(this));
}

async::Future<void> CallScreenSharingController::stop() { return async::toFuture(Private::runStop(this)); }

void CallScreenSharingController::invalidate() {
    if (d->invalidated) return;
    // Set before the steps below, so that a change signal from consent->invalidate() returns early
    // in reconcile().
    d->invalidated = true;
    ++d->operationCount;
    d->dropMediaRight();
    d->retireMedia();
    if (d->consent) d->consent->invalidate();
    d->notify();
}

async::Future<void> CallScreenSharingController::close() { return async::toFuture(Private::runClose(this)); }

void CallScreenSharingController::dispose() {
    if (d->disposed) return;
    // Set before invalidate(), which silences its notify(): disposal emits no change.
    d->disposed = true;
    invalidate();
    disconnect(d->consentConnection);
    d->mediaChanges.cancel();
    if (d->mediaSession) d->mediaSession->dispose();
}

}  // namespace trivalo::calls
