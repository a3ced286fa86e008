/*
 * Keeps at most one set of screen controllers bound to a call. Changes of the scope or the lease,
 * and the end of a retirement, lead to refresh(), which compares the current token, generation and
 * epoch with the bound ones, retires a stale set and has the host build the next. Retirement is
 * asynchronous and blocks a new set until it ends; a failed cleanup blocks new sets for good.
 * close() invalidates first, then waits for the running retirement.
 */
#include "features/calls/data/call_screen_call_binding.h"

#include "base/exception.h"
#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"
#include "features/calls/data/call_signaling_endpoint_ownership.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace trivalo::calls {
namespace {

class NegotiationScreenScopeSource final : public CallScreenScopeSource {
public:
    explicit NegotiationScreenScopeSource(std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiation)
        : _negotiation(std::move(negotiation)) {}

    std::shared_ptr<CallPeerHandleLifetimeToken> screenScopeToken() const override {
        return _negotiation->separateScreenScopeToken();
    }
    std::int64_t currentPeerGeneration() const override { return _negotiation->currentPeerGeneration(); }
    // The token follows the ordinary negotiation's conditions, so every change of them may move it.
    std::function<void()> listenScreenScope(std::function<void()> listener) override {
        return _negotiation->listenOrdinaryMediaNegotiationState(std::move(listener));
    }

private:
    std::shared_ptr<CallPeerSessionNegotiationLifecycle> _negotiation;
};

}  // namespace

std::shared_ptr<CallScreenScopeSource> callScreenScopeSourceOf(
    std::shared_ptr<CallPeerSessionNegotiationLifecycle> negotiation) {
    if (!negotiation) return nullptr;
    return std::make_shared<NegotiationScreenScopeSource>(std::move(negotiation));
}

std::shared_ptr<CallScreenCallBinding> CallScreenCallBinding::create(CallScreenCallBindingParameters parameters) {
    return std::make_shared<CallScreenCallBinding>(Private{}, std::move(parameters));
}

CallScreenCallBinding::CallScreenCallBinding(Private, CallScreenCallBindingParameters parameters)
    : _parameters(std::move(parameters)) {}

CallScreenCallBinding::~CallScreenCallBinding() {
    // retire() needs shared_from_this(), which no longer works in a destructor, so just the
    // listeners are removed here. After invalidate() both actions are already empty.
    if (_unsubscribeScope) _unsubscribeScope();
    if (_unsubscribeLease) _unsubscribeLease();
}

void CallScreenCallBinding::start() {
    if (_started || _invalidated) return;
    _started = true;
    // The binding owns the scope and the lease that take these listeners, so a strong pointer in
    // them could keep it alive in a cycle.
    const std::weak_ptr<CallScreenCallBinding> weak = weak_from_this();
    // A change is heard inside somebody else's notification: a failure here must not end theirs.
    const auto onChange = [weak] {
        const Ptr self = weak.lock();
        if (!self) return;
        try {
            self->refresh();
        } catch (...) {
            qWarning().noquote() << "calls: the screen binding could not follow its call:"
                                 << exceptionText(std::current_exception());
        }
    };
    if (_parameters.scope) _unsubscribeScope = _parameters.scope->listenScreenScope(onChange);
    if (_parameters.lease) _unsubscribeLease = _parameters.lease->listen(onChange);
    // Read after subscribing, so that no change falls between the first look and the first
    // notification. Unlike in onChange, a failure here reaches the caller of start().
    refresh();
}

void CallScreenCallBinding::invalidate() {
    if (_invalidated) return;
    // Set before retire(), so that the refresh() at the end of the retirement builds nothing new.
    _invalidated = true;
    if (const auto unsubscribe = std::exchange(_unsubscribeScope, {})) unsubscribe();
    if (const auto unsubscribe = std::exchange(_unsubscribeLease, {})) unsubscribe();
    retire();
}

async::Future<void> CallScreenCallBinding::close() {
    if (_closed) return *_closed;
    invalidate();
    async::Completer<void> done;
    _closed = done.future();
    closeOf(shared_from_this(), done);
    return *_closed;
}

QCoro::Task<void> CallScreenCallBinding::closeOf(Ptr self, async::Completer<void> done) {
    if (self->_retiring) co_await *self->_retiring;
    // retirementOf() records a failure before it completes the awaited future, so the flag is up
    // to date here. It is not reset, so a failure of an earlier retirement also fails the close.
    if (self->_cleanupFailed) {
        done.completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Screen cleanup failed"))));
        co_return;
    }
    done.complete();
}

// True while the call is still as it was when a set was made. A set made for generation 3 and
// epoch 7 stops matching at epoch 8 even with the same token, and also while the lease is not
// ready.
bool CallScreenCallBinding::matches(const std::shared_ptr<CallPeerHandleLifetimeToken>& token,
                                    std::int64_t generation, std::int64_t epoch) const {
    if (_invalidated || !_parameters.scope || !_parameters.lease) return false;
    if (_parameters.isStillCurrent && !_parameters.isStillCurrent()) return false;
    if (!token || _parameters.scope->screenScopeToken() != token) return false;
    if (_parameters.scope->currentPeerGeneration() != generation) return false;
    const CallSignalingEndpointOwnershipSnapshot snapshot = _parameters.lease->currentSnapshot();
    return snapshot.ready && snapshot.ownershipEpoch == epoch;
}

void CallScreenCallBinding::refresh() {
    if (_invalidated || _creating || !_parameters.scope || !_parameters.lease || !_parameters.host) return;
    const std::shared_ptr<CallPeerHandleLifetimeToken> token = _parameters.scope->screenScopeToken();
    const std::int64_t generation = _parameters.scope->currentPeerGeneration();
    const CallSignalingEndpointOwnershipSnapshot snapshot = _parameters.lease->currentSnapshot();
    const bool eligible =
        token && snapshot.ready && (!_parameters.isStillCurrent || _parameters.isStillCurrent());

    // The token is compared as an object: a new scope is new even when it looks the same.
    if (_bound && (!eligible || token != _boundToken || generation != _boundGeneration ||
                   snapshot.ownershipEpoch != _boundEpoch)) {
        retire();
    }
    // With a retirement still running, this call stops here and the end of the retirement calls
    // refresh() again. If it ended within retire(), that inner refresh() may have bound the new
    // set already, and _bound keeps this call from making another.
    if (!eligible || _bound || _retiring || _cleanupFailed) return;

    const CallScreenContext context(_parameters.callId, _parameters.localUserId, _parameters.peerUserId,
                                    _parameters.callRevision, generation);
    _boundToken = token;
    _boundGeneration = generation;
    _boundEpoch = snapshot.ownershipEpoch;
    const std::weak_ptr<CallScreenCallBinding> weak = weak_from_this();
    const std::int64_t epoch = snapshot.ownershipEpoch;
    const auto stillMatches = [weak, token, generation, epoch] {
        const Ptr self = weak.lock();
        return self && self->matches(token, generation, epoch);
    };

    std::shared_ptr<CallScreenBoundControllers> controllers;
    {
        // A change heard while the runtime builds is caught by the check below, not by a second
        // controller.
        _creating = true;
        // Clears the flag even when create() throws; otherwise every later refresh() would return
        // at its first line.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{_creating};
        controllers = _parameters.host->create(context, stillMatches);
    }
    // Nothing is bound then, so the next notification tries again.
    if (!controllers) return;
    _bound = controllers;
    if (!stillMatches()) {
        // The set was not presented yet, but it takes the ordinary way out: its close is awaited,
        // and the refresh() that follows can bind a set for the new state.
        retire();
        return;
    }
    const std::weak_ptr<CallScreenBoundControllers> weakControllers = controllers;
    // isStillCurrent has no listener of its own, so each tick asks again before reading. A tick
    // that no longer matches is skipped; it does not retire the set.
    _refreshTimer = _parameters.clock->createPeriodicTimer(refreshInterval, [stillMatches, weakControllers] {
        const auto bound = weakControllers.lock();
        if (bound && stillMatches()) bound->synchronize();
    });
    _parameters.host->present(controllers.get());
    // present() may lead back here and retire this set, so the first read runs just for a set that
    // is still bound.
    if (_bound == controllers) controllers->refresh();
}

void CallScreenCallBinding::retire() {
    if (!_bound) return;
    _refreshTimer.reset();
    std::shared_ptr<CallScreenBoundControllers> retired = std::exchange(_bound, nullptr);
    _boundToken = nullptr;
    async::Completer<void> done;
    // Set before the calls below, as they may lead back into refresh(), which must not build a new
    // set while this one is going away.
    _retiring = done.future();
    retired->invalidate();
    // The host was given a plain pointer, so it is told to show nothing before retirementOf() can
    // dispose the set.
    if (_parameters.host) _parameters.host->present(nullptr);
    retirementOf(shared_from_this(), std::move(retired), done);
}

// Taking both pointers by value keeps the binding and the retired set alive in the coroutine while
// the close is awaited.
QCoro::Task<void> CallScreenCallBinding::retirementOf(Ptr self, std::shared_ptr<CallScreenBoundControllers> retired,
                                                      async::Completer<void> done) {
    bool failed = false;
    try {
        co_await retired->close();
    } catch (...) {
        qWarning().noquote() << "calls: a screen controller could not close:"
                             << exceptionText(std::current_exception());
        failed = true;
    }
    // A close can fail by throwing or by leaving media unreleased. The second is read before
    // dispose().
    if (failed || retired->mediaCleanupFailed()) self->_cleanupFailed = true;
    retired->dispose();
    retired.reset();
    // Cleared before refresh(), which would otherwise still see a running retirement and return.
    self->_retiring.reset();
    done.complete();
    try {
        // Changes heard during the retirement could not bind anything, so the current state is
        // read again here.
        self->refresh();
    } catch (...) {
        qWarning().noquote() << "calls: the screen binding could not follow its call:"
                             << exceptionText(std::current_exception());
    }
}

}  // namespace trivalo::calls
