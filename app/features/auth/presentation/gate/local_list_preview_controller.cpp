/*
 * Keeps at most one saved list on display and holds it to the session, the wall clock and a
 * stopwatch. Loading (hydrate) and saving (remember) both end in show(), which either publishes
 * the snapshot and arms a re-check timer or passes it to reject(). The store calls run in static
 * coroutines that hold a QPointer, since the controller may be gone when they resume. A request
 * number, raised by every load, save and clear(), makes older work drop its result.
 */
#include "features/auth/presentation/gate/local_list_preview_controller.h"

#include "core/async/clock.h"

#include <QElapsedTimer>

namespace trivalo::auth {
namespace {

// The timer is shared so that copies of the returned function count from the same start. Only
// differences between two readings are used, so the starting point itself does not matter.
LocalListPreviewController::Monotonic steadyStopwatch() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return std::chrono::milliseconds(timer->elapsed()); };
}

}  // namespace

// The clock is kept by reference and must outlive the controller. An empty `monotonic` is replaced
// by a stopwatch started here.
LocalListPreviewController::LocalListPreviewController(std::shared_ptr<SavedListPreviewStore> store, QString scope,
                                                       async::Clock& clock, bool useApiServices, AuthReader readAuth,
                                                       Monotonic monotonic, QObject* parent)
    : QObject(parent),
      _store(std::move(store)),
      _scope(std::move(scope)),
      _clock(clock),
      _useApiServices(useApiServices),
      _readAuth(std::move(readAuth)),
      _monotonic(monotonic ? std::move(monotonic) : steadyStopwatch()) {}

LocalListPreviewController::~LocalListPreviewController() { dispose(); }

void LocalListPreviewController::dispose() {
    // Coroutines that resume later test this flag before they touch anything. The snapshot stays
    // set and no change is announced.
    _disposed = true;
    _expiry.reset();
}

QDateTime LocalListPreviewController::now() const { return _clock.now().toUTC(); }

std::chrono::milliseconds LocalListPreviewController::stopwatch() const { return _monotonic() - _stopwatchStart; }

bool LocalListPreviewController::matches(const LocalListSnapshot& snapshot, const AuthState& state) {
    if (state.status() == AuthStatus::unauthenticated || !state.retainedHistoryAllowed()) return false;
    // While loading the store has already checked the snapshot against the stored session.
    if (state.status() == AuthStatus::loading) return true;
    // Both must agree: the same user under generation 3 does not match a snapshot saved under
    // generation 2.
    return state.userId() == snapshot.user && state.generation() == snapshot.generation;
}

void LocalListPreviewController::publish(std::optional<LocalListSnapshot> snapshot) {
    // An unchanged snapshot is not announced, so listeners do not rebuild for nothing.
    if (snapshot == _snapshot) return;
    _snapshot = std::move(snapshot);
    emit snapshotChanged();
}

async::Future<void> LocalListPreviewController::hydrate() {
    // Comes first because it can reject the shown list. The condition below then fails on
    // _rejected, and the caller gets the running withdrawal instead of a new load.
    if (!_disposed && _snapshot) validateVisibility();
    if (!_disposed && !_snapshot && !_rejected) {
        if (_flight) return *_flight;
        const uint64_t serial = ++_flightSerial;
        async::Future<void> flight = async::toFuture(runHydrate(QPointer(this)));
        // A load that ended without suspending is not stored, as nothing is left to join.
        if (flight.isCompleted()) return flight;
        _flight = flight;
        QPointer self(this);
        flight.then(
            [self, serial] {
                // The serial keeps a late callback of an older load from clearing the entry of a
                // newer one.
                if (self && self->_flightSerial == serial) self->_flight.reset();
            },
            [self, serial](std::exception_ptr) {
                if (self && self->_flightSerial == serial) self->_flight.reset();
            });
        return flight;
    }
    if (_pendingInvalidation) return *_pendingInvalidation;
    return async::Future<void>::ready();
}

QCoro::Task<void> LocalListPreviewController::runHydrate(QPointer<LocalListPreviewController> self) {
    if (!self || self->_disposed || !self->_useApiServices) co_return;
    const AuthState auth = self->_readAuth();
    if (auth.status() == AuthStatus::unauthenticated || !auth.retainedHistoryAllowed()) co_return;
    const int64_t request = ++self->_request;
    const std::shared_ptr<SavedListPreviewStore> store = self->_store;
    std::optional<LocalListSnapshot> snapshot;
    try {
        auto read = store->readListPreview(self->_scope, self->now());
        snapshot = co_await std::move(read);
    } catch (...) {
        // A list that cannot be read is simply not shown.
        co_return;
    }
    // Everything may have changed during the read. If clear() or remember() ran meanwhile,
    // _request has moved on and the list just read is out of date.
    if (!self || self->_disposed || self->_request != request || !snapshot) co_return;
    // The session state is read again, because the one checked before the read may have ended.
    if (!matches(*snapshot, self->_readAuth())) co_return;
    self->show(*snapshot, false);
}

void LocalListPreviewController::show(const LocalListSnapshot& snapshot, bool preserveClock) {
    _expiry.reset();
    const QDateTime at = now();
    bool refused = !snapshot.validAt(at);
    // These checks apply only to a list that continues an earlier display. A fresh load starts its
    // own clocks below.
    if (preserveClock && ((_lastSeen && *_lastSeen > at) || stopwatch() >= _budget)) refused = true;
    if (refused) {
        reject(snapshot);
        return;
    }
    _lastSeen = at;
    if (!preserveClock) {
        // What is left of the lifetime at this moment: a list verified at 10:00 and shown at 16:00
        // gets 18 of its 24 hours. From here the stopwatch counts it down, whatever the wall clock
        // does.
        _budget = std::chrono::milliseconds(snapshot.verifiedAt.toMSecsSinceEpoch() + LocalListSnapshot::lifetimeMs -
                                            at.toMSecsSinceEpoch());
        _stopwatchStart = _monotonic();
    }
    publish(snapshot);
    scheduleExpiry();
}

void LocalListPreviewController::scheduleExpiry() {
    const std::chrono::milliseconds remaining = _budget - stopwatch();
    // With 150 s left the checks come after 60, 60 and 30 s. The last one finds the budget used up
    // and rejects the list.
    const std::chrono::milliseconds delay = remaining >= recheckPeriod ? recheckPeriod : remaining;
    QPointer self(this);
    _expiry = _clock.createTimer(delay, [self] {
        if (!self) return;
        self->validateVisibility();
        // Each timer covers one check, so the next is armed here; once the list is gone the chain
        // ends.
        if (!self->_disposed && self->_snapshot) self->scheduleExpiry();
    });
}

void LocalListPreviewController::validateVisibility() {
    if (!_snapshot) return;
    const QDateTime at = now();
    // An equal wall time is accepted, an earlier one is not: after a check at 10:05, a clock
    // reading 10:04 drops the list. The stopwatch must stay strictly below the budget.
    const bool keep = _snapshot->validAt(at) && matches(*_snapshot, _readAuth()) && (!_lastSeen || *_lastSeen <= at) &&
                      stopwatch() < _budget;
    if (keep) {
        _lastSeen = at;
        return;
    }
    reject(*_snapshot);
}

void LocalListPreviewController::reject(LocalListSnapshot snapshot) {
    // Set before clear() announces the change, so a listener that calls hydrate() in response does
    // not load the same list again.
    _rejected = true;
    clear();
    // The coroutine owns its store pointer and its snapshot, so it does not depend on the
    // controller while it runs.
    _pendingInvalidation = async::toFuture(invalidateQuietly(_store, std::move(snapshot)));
}

QCoro::Task<void> LocalListPreviewController::invalidateQuietly(std::shared_ptr<SavedListPreviewStore> store,
                                                               LocalListSnapshot snapshot) {
    try {
        auto invalidation = store->invalidateListPreview(snapshot);
        co_await std::move(invalidation);
    } catch (...) {
        // Withdrawing is best effort: the list is already off screen.
    }
}

void LocalListPreviewController::clear() {
    // Voids loads and saves still under way, which would otherwise bring the list back. _rejected
    // is left alone, so a later hydrate() may show the list again.
    ++_request;
    _expiry.reset();
    publish(std::nullopt);
}

// A mismatch found here only takes the list off screen, while validateVisibility() would also
// withdraw it from the store.
void LocalListPreviewController::authChanged(const AuthState& state) {
    if (state.status() == AuthStatus::unauthenticated || !state.retainedHistoryAllowed()) {
        clear();
    } else if (_snapshot && !matches(*_snapshot, state)) {
        clear();
    }
}

async::Future<void> LocalListPreviewController::remember(std::vector<LocalListEntry> entries,
                                                         AuthenticatedSessionIdentity identity,
                                                         std::function<bool()> isCurrent, bool authoritativeRead) {
    if (!_useApiServices || _disposed) return async::Future<void>::ready();
    // An expired list must be dropped before the next line asks whether there is one to refresh.
    if (!authoritativeRead) validateVisibility();
    const bool refreshesShown = !_rejected && _snapshot && matches(*_snapshot, _readAuth());
    if (!authoritativeRead && !refreshesShown) return async::Future<void>::ready();
    const int64_t request = ++_request;
    const QDateTime at = now();
    LocalListSnapshot snapshot;
    snapshot.scope = _scope;
    snapshot.user = identity.userId;
    snapshot.generation = identity.generation;
    // A local change keeps the old time, so edits cannot prolong the list: verified at 10:00 and
    // edited at 20:00, it still expires at 10:00 the next day.
    snapshot.verifiedAt = authoritativeRead ? at : _snapshot->verifiedAt;
    snapshot.seenAt = at;
    // Measured before the cut: 130 entries keep the first 100 and set the flag, exactly 100 leave
    // it unset.
    snapshot.truncated = entries.size() > static_cast<size_t>(LocalListSnapshot::maxEntries);
    if (snapshot.truncated) entries.resize(LocalListSnapshot::maxEntries);
    snapshot.entries = std::move(entries);
    QPointer self(this);
    // Given to the store and asked again after the save. It turns false on a newer request, a
    // clear(), disposal or another session identity; an empty `isCurrent` counts as current.
    std::function<bool()> check = [self, request, isCurrent, identity] {
        return self && !self->_disposed && self->_request == request && (!isCurrent || isCurrent()) &&
               self->_readAuth().sessionIdentity() == identity;
    };
    return async::toFuture(runRemember(self, std::move(snapshot), std::move(check), authoritativeRead));
}

QCoro::Task<void> LocalListPreviewController::runRemember(QPointer<LocalListPreviewController> self,
                                                          LocalListSnapshot snapshot, std::function<bool()> check,
                                                          bool authoritativeRead) {
    const std::shared_ptr<SavedListPreviewStore> store = self->_store;
    bool saved = false;
    bool failed = false;
    try {
        auto save = store->saveListPreview(snapshot, check, authoritativeRead);
        saved = co_await std::move(save);
    } catch (...) {
        failed = true;
    }
    // Tested before the failure, so that a failed save that has been overtaken does not clear a
    // newer list.
    if (!self || !check()) co_return;
    if (failed) {
        self->clear();
        co_return;
    }
    if (!saved) co_return;
    // Only a full server load lifts the block left by a rejection. It happens before show(), which
    // may set the block again.
    if (authoritativeRead) self->_rejected = false;
    // A local change keeps the budget of the last full load running.
    self->show(snapshot, !authoritativeRead);
}

}  // namespace trivalo::auth
