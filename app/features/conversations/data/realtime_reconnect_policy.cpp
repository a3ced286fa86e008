/*
 * Decides when the realtime socket is opened again and with which token. A lost or refused
 * connection leads to schedule(), whose timer runs dispatch(), then recover(), which picks or
 * refreshes a token and hands it to attempt(). At most one of handshake, token refresh and pending
 * retry is under way at a time. Two generation counters make late callbacks harmless: one covers
 * attempts and refreshes, the other retry timers. Network access, a return to the foreground and a
 * rejected token can each turn the back-off wait into an immediate try.
 */
#include "features/conversations/data/realtime_reconnect_policy.h"

#include "core/async/completer.h"
#include "core/network/api_exception.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

QString toName(RealtimeNetworkAccess access) {
    switch (access) {
    case RealtimeNetworkAccess::allowed: return QStringLiteral("allowed");
    case RealtimeNetworkAccess::blocked: return QStringLiteral("blocked");
    case RealtimeNetworkAccess::unknown: return QStringLiteral("unknown");
    }
    return {};
}

// Exponential back-off with a spread of 20 % either way, for a random value from 0 to 1. Retry 0
// gives 400 to 600 ms; retry 3 with random 0.5 gives 500 * 8 * 1.0 = 4000 ms. From retry 6 on the
// base stays at 32000 ms, so 25600 ms is the least and the final clamp cuts the top to 30000 ms.
std::chrono::milliseconds jitteredReconnectDelay(int retryNumber, double random) {
    // Also keeps the shift below valid for negative or very large retry numbers.
    const int exponent = std::clamp(retryNumber, 0, 6);
    const double base = 500.0 * static_cast<double>(1 << exponent);
    const double factor = 0.8 + 0.4 * random;
    const auto delay = static_cast<std::int64_t>(std::llround(base * factor));
    return std::chrono::milliseconds(std::clamp<std::int64_t>(delay, 400, 30000));
}

double reconnectJitter() {
    return QRandomGenerator::global()->generateDouble();
}

RealtimeReconnectPolicy::RealtimeReconnectPolicy(async::Clock& clock, std::shared_ptr<auth::TokenStore> tokens,
                                                 Operations operations)
    : _clock(clock), _tokens(std::move(tokens)), _operations(std::move(operations)) {
    // After this retryDelay is always callable, so schedule() does not test it; report stays
    // optional and is tested at each use.
    if (!_operations.retryDelay) {
        _operations.retryDelay = [](int retryNumber) { return jitteredReconnectDelay(retryNumber, reconnectJitter()); };
    }
}

RealtimeReconnectPolicy::~RealtimeReconnectPolicy() = default;

void RealtimeReconnectPolicy::start(const QString& token) {
    attempt(token);
}

// The one gate for attempt(), schedule() and recover(). Unknown network access counts as usable;
// only blocked holds attempts back.
bool RealtimeReconnectPolicy::canAttempt() const {
    return _active && !_connected && !_handshaking && !_refreshing
        && _networkAccess != RealtimeNetworkAccess::blocked;
}

void RealtimeReconnectPolicy::attempt(const QString& token) {
    if (!canAttempt()) return;
    cancelRetry();
    _networkPriority = false;
    _handshaking = true;
    _lastToken = token;
    // From here on, results that belong to an earlier attempt or refresh no longer match and are
    // ignored.
    const std::uint64_t generation = ++_attemptGeneration;
    // The deadline is kept as a clock time beside the timer, so that resume() can notice an
    // overdue handshake whose timer has not run.
    _handshakeDeadline = nowMs() + handshakeLimit.count();
    report("connect-attempt");
    _handshakeTimer = _clock.createTimer(handshakeLimit, [this, generation] { expireHandshake(generation); });
    // All state is set before this call, so a throwing connect takes the same path as a refusal
    // that arrives later: failed() clears the handshake and schedules a retry.
    try {
        _operations.connect(token);
    } catch (...) {
        failed(RealtimeConnectFailure::transport);
    }
}

void RealtimeReconnectPolicy::authenticated() {
    if (!_active) return;
    // Also supersedes a refresh still in flight: its token is no longer needed.
    ++_attemptGeneration;
    _connected = true;
    _handshaking = false;
    _refreshing = false;
    _rejectedToken.reset();
    // Success starts the back-off afresh and gives back the single immediate try that a rejected
    // token may claim.
    _retryCount = 0;
    _foregroundRequested = false;
    _networkPriority = false;
    _authPriorityAvailable = true;
    cancelRetry();
    _handshakeTimer.reset();
    _handshakeDeadline.reset();
}

void RealtimeReconnectPolicy::failed(RealtimeConnectFailure cause) {
    if (!_active) return;
    switch (cause) {
    case RealtimeConnectFailure::unauthorized:
        // Remembered so that recover() can tell whether the store still holds the refused token
        // and a refresh is needed.
        _rejectedToken = _lastToken;
        report("auth-rejected");
        break;
    case RealtimeConnectFailure::unavailable: report("service-unavailable"); break;
    case RealtimeConnectFailure::suspended: report("account-suspended"); break;
    case RealtimeConnectFailure::transport: report("transport-error"); break;
    }
    disconnected();
}

// Leaves the attempt generation alone, so a refresh in flight stays valid; schedule() then does
// nothing, and the end of the refresh carries on.
void RealtimeReconnectPolicy::disconnected() {
    if (!_active) return;
    _connected = false;
    _handshaking = false;
    _handshakeTimer.reset();
    _handshakeDeadline.reset();
    schedule();
}

void RealtimeReconnectPolicy::expireHandshake(std::uint64_t attemptGeneration) {
    if (!_active || attemptGeneration != _attemptGeneration || !_handshaking) return;
    // Retired before the transport is dropped, so late signs of this attempt find it over. If the
    // drop itself reports a disconnect, that schedules the retry and the call below finds it
    // pending.
    retireHandshake();
    report("handshake-timeout");
    try {
        _operations.dropTransport();
    } catch (...) {
    }
    schedule();
}

void RealtimeReconnectPolicy::retireHandshake() {
    _handshakeTimer.reset();
    _handshakeDeadline.reset();
    _handshaking = false;
    ++_attemptGeneration;
}

// True once per rejection streak: dispatch() spends the flag and only authenticated() restores it.
// A server that keeps refusing tokens is therefore retried at the back-off pace.
bool RealtimeReconnectPolicy::authDue() const {
    return _rejectedToken.has_value() && _authPriorityAvailable;
}

bool RealtimeReconnectPolicy::foregroundEligible() const {
    if (!_lastForegroundDispatch) return true;
    const qint64 elapsed = nowMs() - *_lastForegroundDispatch;
    // A wall clock set backwards must not hold the foreground back for the size of the jump.
    return elapsed < 0 || elapsed >= foregroundCooldown.count();
}

void RealtimeReconnectPolicy::schedule() {
    if (!canAttempt()) return;
    const bool priority = _networkPriority || authDue() || (_foregroundRequested && foregroundEligible());
    // A pending retry stays unless this one has priority and that one does not. Repeated calls
    // therefore neither push the timer back nor raise the retry count.
    if (_retryTimer) {
        if (!priority || _retryIsPriority) return;
        cancelRetry();
    }
    _retryIsPriority = priority;
    const std::uint64_t generation = ++_scheduleGeneration;
    std::chrono::milliseconds delay{0};
    // Only ordinary retries count: the first asks for the delay of 0, the next for that of 1,
    // while a priority try waits 0 ms and leaves the count as it is.
    if (!priority) {
        delay = _operations.retryDelay(_retryCount);
        ++_retryCount;
    }
    report(priority ? "priority-scheduled" : "retry-scheduled");
    _retryTimer = _clock.createTimer(delay, [this, generation] { dispatch(generation); });
}

void RealtimeReconnectPolicy::dispatch(std::uint64_t scheduleGeneration) {
    if (scheduleGeneration != _scheduleGeneration || !_active || _connected
        || _networkAccess == RealtimeNetworkAccess::blocked) {
        return;
    }
    _retryTimer.reset();
    const bool wasPriority = _retryIsPriority;
    _retryIsPriority = false;
    if (wasPriority) {
        const bool auth = authDue();
        const bool foreground = _foregroundRequested && foregroundEligible();
        const bool network = _networkPriority;
        // The reasons are tested again because they may have lapsed since scheduling; then the try
        // goes back through schedule() as an ordinary retry.
        if (!auth && !foreground && !network) {
            schedule();
            return;
        }
        if (auth) {
            _authPriorityAvailable = false;
            report("auth-priority-dispatched");
        }
        if (foreground) {
            _lastForegroundDispatch = nowMs();
            _cooldownDeferralNoted = false;
            report("foreground-priority-dispatched");
        }
        if (network) report("network-priority-dispatched");
    } else {
        report("retry-dispatched");
    }
    // One dispatch answers all requests gathered so far, so they cannot trigger a second immediate
    // try.
    _foregroundRequested = false;
    _networkPriority = false;
    recover();
}

void RealtimeReconnectPolicy::recover() {
    if (!canAttempt()) return;
    // Captured without being raised: an authentication, an expired handshake or stop() in the
    // meantime changes the counter and voids the refresh result.
    const std::uint64_t generation = _attemptGeneration;
    std::optional<QString> token = storedToken();
    // A refresh is needed only if the store still holds the rejected token. A different token is
    // tried directly, and a missing one goes on to the credentials check.
    if (!(_rejectedToken && token == _rejectedToken)) {
        proceedWith(std::move(token));
        return;
    }
    // Closes canAttempt() until the refresh ends, so both outcomes must clear it before they
    // schedule or attempt anything.
    _refreshing = true;
    report("refresh-started");
    using RefreshResult = async::Future<std::optional<QString>>;
    std::optional<RefreshResult> result;
    try {
        result = async::toFuture(_operations.refresh());
    } catch (...) {
        // A refresh that throws at once becomes a failed future, so both kinds of failure end in
        // refreshFailed().
        result = RefreshResult::failed(std::current_exception());
    }
    // The refresh may outlive the policy, hence the weak reference. It needs the policy to be
    // owned by a shared_ptr; otherwise neither callback would find it.
    const std::weak_ptr<RealtimeReconnectPolicy> weak = weak_from_this();
    result->then(
        [weak, generation](const std::optional<QString>& refreshedToken) {
            if (const auto self = weak.lock()) self->refreshed(generation, refreshedToken);
        },
        [weak, generation](std::exception_ptr error) {
            if (const auto self = weak.lock()) self->refreshFailed(generation, error);
        });
}

void RealtimeReconnectPolicy::refreshFailed(std::uint64_t attemptGeneration, std::exception_ptr error) {
    if (!_active || attemptGeneration != _attemptGeneration) return;
    // The rejected token is kept, so the next recover() refreshes again if the store has not
    // changed.
    _refreshing = false;
    _foregroundRequested = false;
    bool timedOut = false;
    try {
        std::rethrow_exception(error);
    } catch (const network::ApiException& apiError) {
        timedOut = apiError.kind() == network::ApiErrorKind::timeout;
    } catch (...) {
    }
    report(timedOut ? "refresh-timeout" : "refresh-deferred");
    schedule();
}

void RealtimeReconnectPolicy::refreshed(std::uint64_t attemptGeneration, std::optional<QString> token) {
    if (!_active || attemptGeneration != _attemptGeneration) return;
    _refreshing = false;
    const std::optional<QString> stored = storedToken();
    if (token && token != stored) {
        // Another path renewed the session meanwhile. The user is still signed in, so the newer
        // token in the store is the one to use; stopping here would leave realtime dead until
        // the next sign-in.
        report("refresh-superseded");
        proceedWith(stored);
        return;
    }
    report(token ? "refresh-completed" : "refresh-rejected");
    proceedWith(std::move(token));
}

void RealtimeReconnectPolicy::proceedWith(std::optional<QString> token) {
    if (!_active) return;
    // An empty text counts as no token. A usable one clears the rejection first; if the server
    // refuses it too, failed() records it anew.
    if (token && !token->isEmpty()) {
        _rejectedToken.reset();
        _foregroundRequested = false;
        attempt(*token);
        return;
    }
    // No usable credentials now. Sign-out retires this policy through its owner; until then keep
    // looking at the back-off pace (no network traffic without a token), so that credentials
    // that come back for the same signed-in user bring the connection back too.
    report("credentials-unavailable");
    schedule();
}

void RealtimeReconnectPolicy::resume() {
    if (!_active || _connected) return;
    if (foregroundEligible()) {
        _cooldownDeferralNoted = false;
        // Further resumes before the dispatch add nothing. If a handshake or refresh is running,
        // the request waits and gives priority to the schedule() that follows a failure.
        if (!_foregroundRequested) {
            _foregroundRequested = true;
            report("foreground-requested");
            if (_refreshing) {
                report("foreground-deferred-refresh");
            } else if (_handshaking && _handshakeDeadline && nowMs() < *_handshakeDeadline) {
                report("foreground-deferred-handshake");
            }
        }
    } else if (!_cooldownDeferralNoted) {
        _cooldownDeferralNoted = true;
        report("foreground-deferred-cooldown");
    }
    // Timers may not have run while the app was in the background.
    if (_handshaking && _handshakeDeadline && nowMs() >= *_handshakeDeadline) {
        expireHandshake(_attemptGeneration);
    }
    // Does nothing during a handshake or refresh; during the cooldown it merely makes sure that an
    // ordinary retry is pending.
    schedule();
}

void RealtimeReconnectPolicy::setNetworkAccess(RealtimeNetworkAccess access) {
    if (!_active || access == _networkAccess) return;
    const RealtimeNetworkAccess previous = _networkAccess;
    _networkAccess = access;
    if (_operations.report) _operations.report(QStringLiteral("network-") + toName(access));
    if (access == RealtimeNetworkAccess::blocked) {
        _networkPriority = false;
        cancelRetry();
        // Only a handshake in progress is dropped; an established connection is left as it is.
        if (_handshaking) {
            retireHandshake();
            report("handshake-policy-retired");
            try {
                _operations.dropTransport();
            } catch (...) {
            }
        }
        return;
    }
    if (previous == RealtimeNetworkAccess::blocked) {
        // Leaving blocked for allowed earns an immediate try, leaving it for unknown an ordinary
        // retry. Changes between allowed and unknown schedule nothing.
        _networkPriority = access == RealtimeNetworkAccess::allowed && !_connected;
        schedule();
    }
}

void RealtimeReconnectPolicy::stop() {
    _active = false;
    _refreshing = false;
    _handshaking = false;
    _foregroundRequested = false;
    _authPriorityAvailable = false;
    // Voids a refresh still in flight. With _active false, the other entry points return early, so
    // no new attempt starts.
    ++_attemptGeneration;
    cancelRetry();
    _handshakeTimer.reset();
    _handshakeDeadline.reset();
    _lastToken.reset();
    _rejectedToken.reset();
}

void RealtimeReconnectPolicy::cancelRetry() {
    _retryTimer.reset();
    _retryIsPriority = false;
    // A timer callback that is already on its way carries the old number, and dispatch() ignores
    // it.
    ++_scheduleGeneration;
}

void RealtimeReconnectPolicy::report(const char* label) {
    if (_operations.report) _operations.report(QString::fromLatin1(label));
}

std::optional<QString> RealtimeReconnectPolicy::storedToken() const {
    return _tokens ? _tokens->accessToken() : std::nullopt;
}

qint64 RealtimeReconnectPolicy::nowMs() const {
    return _clock.now().toMSecsSinceEpoch();
}

}  // namespace trivalo::conversations
