/*
 * Loads the confirmed audio output and the list of output devices, runs selections, and publishes
 * the results and failures as one controller state. The state query and the device listing each
 * have a drain: a coroutine that repeats its operation while newer requests are pending, with all
 * callers sharing one future. A selection does not write the confirmed output itself; once it
 * succeeds it requests a state query, whose answer is published. Invalidations from the engine
 * feed the same query. initialize must come before refresh and the selections, and dispose makes
 * late answers count for nothing.
 */
#include "features/calls/presentation/call_audio_output_controller.h"

#include <utility>

namespace trivalo::calls {

using quorvel::MediaDeviceInfo;
using quorvel::WindowsAudioOutput;
using quorvel::WindowsAudioOutputState;
using Failure = WindowsAudioOutputControllerFailure;
using Kind = WindowsAudioOutputControllerFailureKind;
using Changes = WindowsAudioOutputControllerState::Changes;

namespace {

QString messageOf(Kind kind) {
    switch (kind) {
        case Kind::unsupportedPlatform: return QStringLiteral("Windows audio output controller is only available on Windows.");
        case Kind::disposed: return QStringLiteral("Windows audio output controller is disposed.");
        case Kind::notInitialized: return QStringLiteral("Windows audio output controller is not initialized.");
        case Kind::mutationInProgress: return QStringLiteral("Windows audio output mutation is already in progress.");
        case Kind::emptyDeviceId: return QStringLiteral("Windows audio output device ID must not be empty.");
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler that
    // checks enum switches can point out a newly added kind that has no message.
    return {};
}

// Misuse of a method comes back as a failed future, so callers meet it in the same place as a
// failed operation. The constructor is different: it throws.
async::Future<void> refused(Kind kind) {
    return async::Future<void>::failed(std::make_exception_ptr(Failure(kind)));
}

// A result the caller may drop: its failure is already recorded in the state.
async::Future<void> quietWhenUnawaited(async::Future<void> future) {
    // The handler hangs on the side and the original future is returned, so a caller that does
    // await it still receives the failure.
    future.then({}, [](std::exception_ptr) {});
    return future;
}

std::vector<MediaDeviceInfo> outputsOnly(std::vector<MediaDeviceInfo> devices) {
    // The match is exact and the order is kept: from an audioinput, an audiooutput and a
    // videoinput entry, one remains. An empty result is valid.
    std::erase_if(devices, [](const MediaDeviceInfo& device) { return device.kind != QStringLiteral("audiooutput"); });
    return devices;
}

}  // namespace

QString toName(Kind kind) {
    switch (kind) {
        case Kind::unsupportedPlatform: return QStringLiteral("unsupportedPlatform");
        case Kind::disposed: return QStringLiteral("disposed");
        case Kind::notInitialized: return QStringLiteral("notInitialized");
        case Kind::mutationInProgress: return QStringLiteral("mutationInProgress");
        case Kind::emptyDeviceId: return QStringLiteral("emptyDeviceId");
    }
    return {};
}

WindowsAudioOutputControllerFailure::WindowsAudioOutputControllerFailure(Kind kind)
    : Exception(messageOf(kind)), _kind(kind) {}

// An operation missing from the options falls back to the engine's call. The invalidation stream
// is the exception: its default is fetched in initialize, so constructing a controller subscribes
// to nothing.
WindowsAudioOutputController::WindowsAudioOutputController(WindowsAudioOutputControllerOptions options, QObject* parent)
    : state::Controller<WindowsAudioOutputControllerState>(WindowsAudioOutputControllerState{}, parent),
      _platform(options.platform),
      _queryState(options.queryState ? std::move(options.queryState) : [] { return WindowsAudioOutput::getState(); }),
      _enumerateOutputs(options.enumerateOutputs ? std::move(options.enumerateOutputs)
                                                 : [] { return quorvel::Helper::enumerateDevices(); }),
      _stateInvalidations(std::move(options.stateInvalidations)),
      _selectExplicitOutput(options.selectExplicitOutput
                                ? std::move(options.selectExplicitOutput)
                                : [](QString deviceId) { return WindowsAudioOutput::selectExplicit(std::move(deviceId)); }),
      _selectDefaultOutput(options.selectDefaultOutput ? std::move(options.selectDefaultOutput)
                                                       : [] { return WindowsAudioOutput::selectDefault(); }),
      _selectCommunicationsDefaultOutput(options.selectCommunicationsDefaultOutput
                                             ? std::move(options.selectCommunicationsDefaultOutput)
                                             : [] { return WindowsAudioOutput::selectCommunicationsDefault(); }) {
    // The destructor does not run after this throw; nothing has been started or subscribed yet, so
    // there is nothing to undo.
    if (_platform != WindowsAudioOutputControllerPlatform::windows) throw Failure(Kind::unsupportedPlatform);
}

WindowsAudioOutputController::~WindowsAudioOutputController() { dispose(); }

void WindowsAudioOutputController::publish(const Changes& changes) { setState(state().copyWith(changes)); }

// Loads once per controller: a call during loading shares the running future, and a later one gets
// a ready future without loading again. Reloading is refresh's work.
async::Future<void> WindowsAudioOutputController::initialize() {
    if (_disposed) return refused(Kind::disposed);
    if (_initialization) return *_initialization;
    if (_initialized) return async::Future<void>::ready();
    // Set before the first publish, so a listener that calls refresh or a selection from inside it
    // is not refused as notInitialized. It stays set even when both loads fail.
    _initialized = true;
    // Recorded first: a listener told of the states published below may call initialize again.
    async::Completer<void> done;
    _initialization = done.future();
    // The subscription comes before the first query, so a change reported while that query runs
    // marks another pass instead of being missed.
    if (!_stateInvalidations) _stateInvalidations = WindowsAudioOutput::stateInvalidations();
    // An error on the invalidations says nothing about the output: the next one still counts.
    _invalidationSubscription = _stateInvalidations->listen(
        [this](const quorvel::WindowsAudioOutputInvalidation&) { requestStateQuery(); }, [](std::exception_ptr) {});
    async::Future<void> query = requestStateQuery();
    async::Future<void> listing = requestDeviceListing();
    runInitialization(this, std::move(query), std::move(listing), done);
    // The local completer's future is returned rather than *_initialization, which the coroutine
    // has already reset if both loads answered at once.
    return done.future();
}

QCoro::Task<void> WindowsAudioOutputController::runInitialization(QPointer<WindowsAudioOutputController> self,
                                                                   async::Future<void> query,
                                                                   async::Future<void> listing,
                                                                   async::Completer<void> done) {
    // Neither await throws for a failed load, because the drains record failures in the state and
    // complete normally. Initial loading therefore ends after both have finished, whether they
    // succeeded or not.
    co_await query;
    co_await listing;
    if (self) {
        if (!self->_disposed) self->publish({.initialLoading = false});
        self->_initialization.reset();
    }
    // Completed even if the controller was destroyed meanwhile, so that waiters are not left
    // hanging.
    done.complete();
}

std::optional<async::Future<void>> WindowsAudioOutputController::refusalBeforeInitialized() const {
    // Checked first, so a controller disposed before it was ever initialized reports disposed.
    if (_disposed) return refused(Kind::disposed);
    if (!_initialized) return refused(Kind::notInitialized);
    return std::nullopt;
}

async::Future<void> WindowsAudioOutputController::refresh() {
    if (auto refusal = refusalBeforeInitialized()) return *refusal;
    // Both loads are started before either is awaited, so they overlap. The future succeeds even
    // when a load fails; the failure stands in the state.
    return async::toFuture(awaitBoth(requestStateQuery(), requestDeviceListing()));
}

QCoro::Task<void> WindowsAudioOutputController::awaitBoth(async::Future<void> first, async::Future<void> second) {
    co_await first;
    co_await second;
}

// ---- the state query

async::Future<void> WindowsAudioOutputController::requestStateQuery() {
    if (_disposed) return async::Future<void>::ready();
    // Requests made during a running query merge into one further pass. If request 1 is being
    // answered when requests 2 and 3 arrive, the generation is 3 and the pending flag is set:
    // answer 1 is dropped and a single second query serves both. All three callers wait for that
    // second answer.
    ++_stateQueryGeneration;
    _stateQueryPending = true;
    if (_stateQueryDrain) return *_stateQueryDrain;
    // Recorded before anything is published or started: a listener that asks again while the
    // state is published joins this drain, and an operation that answers at once ends it here.
    async::Completer<void> done;
    _stateQueryDrain = done.future();
    publish({.refreshInFlight = true, .clearQueryFailure = true});
    runStateQueryDrain(this, done);
    return done.future();
}

QCoro::Task<void> WindowsAudioOutputController::runStateQueryDrain(QPointer<WindowsAudioOutputController> self,
                                                                    async::Completer<void> done) {
    while (self && !self->_disposed && self->_stateQueryPending) {
        self->_stateQueryPending = false;
        const std::int64_t generation = self->_stateQueryGeneration;
        // Copied into the coroutine's frame, so the callable survives the controller being
        // destroyed while the query is suspended.
        const auto query = self->_queryState;
        std::optional<WindowsAudioOutputState> confirmed;
        std::exception_ptr error;
        try {
            confirmed = co_await query();
        } catch (...) {
            error = std::current_exception();
        }
        // The null check must come first, since the rest reads members. A superseded answer is
        // dropped, error or not, and continue returns to the loop condition, which repeats for a
        // pending request and ends after disposal.
        if (!self || self->_disposed || self->_stateQueryPending || generation != self->_stateQueryGeneration) continue;
        if (error) {
            // Carries no new authoritativeState: a failed query says nothing about which output is
            // in use.
            self->publish({.queryFailure = error});
        } else {
            self->publish({.authoritativeState = confirmed, .clearQueryFailure = true});
        }
    }
    if (self) {
        // Reset before the publish below. A listener that asks again from inside it must start a
        // new drain, because this one has left its loop and would never serve the request.
        self->_stateQueryDrain.reset();
        // Both drains share refreshInFlight, so the one that ends last clears it. If the query
        // ends while a listing still runs, the flag stays true until the listing ends.
        if (!self->_disposed) self->publish({.refreshInFlight = self->_deviceListingDrain.has_value()});
    }
    done.complete();
}

// ---- the device listing

async::Future<void> WindowsAudioOutputController::requestDeviceListing() {
    if (_disposed) return async::Future<void>::ready();
    // The same merging as for the state query, with separate counters, so a new state query does
    // not discard a listing under way. Invalidations do not lead here; initialize and refresh do.
    ++_deviceListingGeneration;
    _deviceListingPending = true;
    if (_deviceListingDrain) return *_deviceListingDrain;
    async::Completer<void> done;
    _deviceListingDrain = done.future();
    publish({.refreshInFlight = true, .clearEnumerationFailure = true});
    runDeviceListingDrain(this, done);
    return done.future();
}

QCoro::Task<void> WindowsAudioOutputController::runDeviceListingDrain(QPointer<WindowsAudioOutputController> self,
                                                                       async::Completer<void> done) {
    while (self && !self->_disposed && self->_deviceListingPending) {
        self->_deviceListingPending = false;
        const std::int64_t generation = self->_deviceListingGeneration;
        const auto enumerate = self->_enumerateOutputs;
        std::vector<MediaDeviceInfo> devices;
        std::exception_ptr error;
        try {
            devices = co_await enumerate();
        } catch (...) {
            error = std::current_exception();
        }
        // Devices from a superseded listing are dropped here, before filtering, so an older list
        // cannot replace a newer one.
        if (!self || self->_disposed || self->_deviceListingPending || generation != self->_deviceListingGeneration) {
            continue;
        }
        if (error) {
            self->publish({.enumerationFailure = error});
        } else {
            self->publish({.enumeratedOutputs = outputsOnly(std::move(devices)), .clearEnumerationFailure = true});
        }
    }
    if (self) {
        // As in the query drain, the reset precedes the publish so that a request made by a
        // listener starts a fresh drain.
        self->_deviceListingDrain.reset();
        if (!self->_disposed) self->publish({.refreshInFlight = self->_stateQueryDrain.has_value()});
    }
    done.complete();
}

// ---- selections

async::Future<void> WindowsAudioOutputController::selectExplicit(const QString& deviceId) {
    // Tested before the checks in select, so an empty ID is reported as emptyDeviceId even on a
    // disposed controller.
    if (deviceId.isEmpty()) return refused(Kind::emptyDeviceId);
    auto operation = _selectExplicitOutput;
    // Captured by copy, because runSelection keeps this callable until the operation ends, after
    // the caller's string may be gone.
    return select([operation, deviceId] { return operation(deviceId); });
}

async::Future<void> WindowsAudioOutputController::selectDefault() { return select(_selectDefaultOutput); }

async::Future<void> WindowsAudioOutputController::selectCommunicationsDefault() {
    return select(_selectCommunicationsDefaultOutput);
}

async::Future<void> WindowsAudioOutputController::select(Selection selection) {
    if (auto refusal = refusalBeforeInitialized()) return *refusal;
    // A second selection is refused, not queued. The flag is set before the publish below, so this
    // also holds for a listener that selects from inside it.
    if (_selectionInFlight) return refused(Kind::mutationInProgress);
    _selectionInFlight = true;
    const std::int64_t generation = _selectionGeneration;
    publish({.mutationInFlight = true, .clearMutationFailure = true});
    async::Completer<void> done;
    runSelection(this, std::move(selection), generation, done);
    return quietWhenUnawaited(done.future());
}

QCoro::Task<void> WindowsAudioOutputController::runSelection(QPointer<WindowsAudioOutputController> self,
                                                              Selection selection, std::int64_t generation,
                                                              async::Completer<void> done) {
    std::exception_ptr error;
    try {
        co_await selection();
    } catch (...) {
        error = std::current_exception();
    }
    // Evaluated anew at each use, since the controller may be disposed or destroyed during either
    // await. dispose raises the generation, which makes an older selection stale.
    const auto current = [&self, generation] {
        return self && !self->_disposed && generation == self->_selectionGeneration;
    };
    if (!error && current()) {
        // The confirmed output changes only through the engine's answer to this query.
        async::Future<void> query = self->requestStateQuery();
        // Waiting here keeps mutationInFlight true until the query has ended. A query already
        // running is repeated, so an answer from before the selection is not taken as its result.
        // If the query fails, the selection still succeeds and the failure goes to queryFailure.
        co_await query;
    } else if (error && current()) {
        self->publish({.mutationFailure = error});
    }
    if (self) {
        // Cleared before the publish, so a listener told that the mutation ended can start the
        // next selection at once.
        self->_selectionInFlight = false;
        if (current()) self->publish({.mutationInFlight = false});
    }
    // The caller learns the operation's own outcome even when the controller was disposed
    // meanwhile and published nothing.
    if (error) {
        done.completeError(error);
    } else {
        done.complete();
    }
}

// May be called repeatedly, and the destructor calls it too. Engine operations under way are not
// cancelled: they run on, their results are ignored, and the futures waiting on them complete once
// they answer.
void WindowsAudioOutputController::dispose() {
    if (_disposed) return;
    _disposed = true;
    ++_selectionGeneration;
    ++_stateQueryGeneration;
    ++_deviceListingGeneration;
    _stateQueryPending = false;
    _deviceListingPending = false;
    // The invalidation handler holds a plain this pointer, so the subscription has to end before
    // the controller is destroyed.
    _invalidationSubscription.cancel();
}

}  // namespace trivalo::calls
