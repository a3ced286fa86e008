#pragma once

#include "core/async/completer.h"
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// What every step of a renegotiation shares: whether the server still asks for exactly this
// renegotiation, the per-pair highest media revision, the running steps (joined, never queued) and
// the media event ids.
namespace trivalo::calls {

// ---- Authority --------------------------------------------------------------------------------

// Who may run a step, beyond being a participant of the call.
enum class CallMediaNegotiationRoleTest {
    // The intent's role matches the user: callerInitiator for the caller, calleeWaitingForRemoteOffer
    // for the callee (a later step refuses the callee by its role).
    intentRole,
    // The user is the caller and the intent's role is callerInitiator.
    callerWithCallerInitiator,
    caller,
    callee,
};
QString toName(CallMediaNegotiationRoleTest test);

// The renegotiation a step asks to be authorised for.
struct CallMediaNegotiationAuthorityTarget {
    QString callId;
    std::int64_t peerGeneration = 0;
    std::int64_t mediaRevision = 0;
    std::int64_t expectedCallRevision = 0;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    CallMediaNegotiationRoleTest roleTest = CallMediaNegotiationRoleTest::intentRole;
    // Read by intentRole and callerWithCallerInitiator; absent there fails the role test.
    std::optional<CallMediaNegotiationIntentRole> intentRole;

    // The intent's identity, call revision, target mode and role.
    static CallMediaNegotiationAuthorityTarget forIntent(const CallMediaNegotiationIntent& intent,
                                                         CallMediaNegotiationRoleTest roleTest);
    static CallMediaNegotiationAuthorityTarget forRemoteDescription(const CallMediaRemoteDescriptionIdentity& identity,
                                                                    std::int64_t expectedCallRevision,
                                                                    DirectCallMediaMode targetMode,
                                                                    CallMediaNegotiationRoleTest roleTest);
};

// `roleRefused`: the call, peer generation and terminal checks hold and the user is a participant,
// but not of the role the step needs (whatever the media state says).
enum class CallMediaNegotiationAuthorityStatus { current, roleRefused, stale };
QString toName(CallMediaNegotiationAuthorityStatus status);

CallMediaNegotiationAuthorityStatus callMediaNegotiationAuthorityStatus(const DirectCallState& state,
                                                                        const QString& currentUserId,
                                                                        std::int64_t peerGeneration,
                                                                        const CallMediaNegotiationAuthorityTarget& target);
CallMediaNegotiationAuthorityStatus callMediaNegotiationAuthorityStatus(const CallMediaNegotiationContextReaders& readers,
                                                                        const CallMediaNegotiationAuthorityTarget& target);
// current only.
bool isCallMediaNegotiationAuthorised(const CallMediaNegotiationContextReaders& readers,
                                      const CallMediaNegotiationAuthorityTarget& target);

namespace detail {
// The callee's pre-answer step tells a caller asking from a stale one.
enum class CallMediaNegotiationPreAnswerAuthorityStatus { current, notCallee, stale };
QString toName(CallMediaNegotiationPreAnswerAuthorityStatus status);

// The shared check with the callee role test (whatever `target.roleTest` says).
CallMediaNegotiationPreAnswerAuthorityStatus callMediaNegotiationPreAnswerAuthorityStatus(
    const CallMediaNegotiationContextReaders& readers, const CallMediaNegotiationAuthorityTarget& target);
}  // namespace detail

// ---- Highest media revision per (call, peer generation) -----------------------------------------

// Only rises while its owner lives: a newer revision refuses older ones of the same peer generation
// for good, and makes the running steps of older ones stale.
class CallMediaHighestRevisionGuard {
public:
    // A higher revision is recorded for the identity's pair.
    bool isStale(const CallMediaNegotiationIntentIdentity& identity) const;
    bool isStale(const CallMediaRemoteDescriptionIdentity& identity) const;
    // Records the identity's revision when none is recorded for its pair or the recorded one is lower.
    void record(const CallMediaNegotiationIntentIdentity& identity);
    void record(const CallMediaRemoteDescriptionIdentity& identity);
    // The recorded revision for the pair is exactly the identity's.
    bool isHighest(const CallMediaNegotiationIntentIdentity& identity) const;
    bool isHighest(const CallMediaRemoteDescriptionIdentity& identity) const;
    std::optional<std::int64_t> highest(const QString& callId, std::int64_t peerGeneration) const;
    void clear();

private:
    std::map<std::pair<QString, std::int64_t>, std::int64_t> _highest;
};

// ---- Flights --------------------------------------------------------------------------------------

// One running step: what it runs for and the result its callers share.
template<class Identity, class Result>
struct CallMediaNegotiationFlight {
    Identity identity;
    std::optional<QString> eventId;
    async::Completer<Result> completer;

    async::Future<Result> future() const { return completer.future(); }
};

template<class Identity, class Result>
using CallMediaNegotiationFlightTicket = std::shared_ptr<CallMediaNegotiationFlight<Identity, Result>>;

// The steps of which only one runs at a time.
template<class Identity, class Result>
class CallMediaNegotiationFlightSlot {
public:
    using Ticket = CallMediaNegotiationFlightTicket<Identity, Result>;

    bool isOccupied() const { return static_cast<bool>(_flight); }
    // The running flight, or null.
    const Ticket& current() const { return _flight; }

    // The pending result when the slot runs this identity and, where the slot holds an event id,
    // with that event id.
    std::optional<async::Future<Result>> pendingFor(const Identity& identity,
                                                    const std::optional<QString>& eventId = std::nullopt) const {
        if (!_flight || !(_flight->identity == identity)) return std::nullopt;
        if (_flight->eventId && _flight->eventId != eventId) return std::nullopt;
        return _flight->future();
    }

    // Installs a new flight in place of whatever ran.
    Ticket begin(Identity identity, std::optional<QString> eventId = std::nullopt) {
        _flight = std::make_shared<CallMediaNegotiationFlight<Identity, Result>>(
            CallMediaNegotiationFlight<Identity, Result>{std::move(identity), std::move(eventId), {}});
        return _flight;
    }

    // A flight that outlived a clear or a successor must not evict the one that runs now.
    bool releaseIfMine(const Ticket& ticket) {
        if (!ticket || _flight != ticket) return false;
        _flight.reset();
        return true;
    }

    void clear() { _flight.reset(); }

private:
    Ticket _flight;
};

// The steps of which different identities may run side by side, one flight per identity.
template<class Identity, class Result>
class CallMediaNegotiationFlightMap {
public:
    using Ticket = CallMediaNegotiationFlightTicket<Identity, Result>;

    std::optional<async::Future<Result>> pendingFor(const Identity& identity) const {
        const auto found = _flights.find(identity);
        if (found == _flights.end()) return std::nullopt;
        return found->second->future();
    }

    bool contains(const Identity& identity) const { return _flights.contains(identity); }
    std::size_t size() const { return _flights.size(); }

    Ticket begin(Identity identity, std::optional<QString> eventId = std::nullopt) {
        auto ticket = std::make_shared<CallMediaNegotiationFlight<Identity, Result>>(
            CallMediaNegotiationFlight<Identity, Result>{identity, std::move(eventId), {}});
        _flights.insert_or_assign(std::move(identity), ticket);
        return ticket;
    }

    bool releaseIfMine(const Ticket& ticket) {
        if (!ticket) return false;
        const auto found = _flights.find(ticket->identity);
        if (found == _flights.end() || found->second != ticket) return false;
        _flights.erase(found);
        return true;
    }

    void clear() { _flights.clear(); }

private:
    std::map<Identity, Ticket> _flights;
};

// Runs a step's work and settles its flight: the work's result; its error only while `isCurrent`
// still holds after it, else `staleResult()`. `release` (removing the flight if it is still the
// step's) runs before the result is delivered, however the work ended. Every argument is taken by
// value: the coroutine outlives its caller's frame.
template<class Result>
QCoro::Task<void> settleCallMediaNegotiationFlight(QCoro::Task<Result> work, async::Completer<Result> completer,
                                                   std::function<bool()> isCurrent,
                                                   std::function<Result()> staleResult,
                                                   std::function<void()> release) {
    std::optional<Result> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await std::move(work));
    } catch (...) {
        error = std::current_exception();
    }
    if (release) release();
    if (value) {
        completer.complete(std::move(*value));
        co_return;
    }
    bool current = false;
    try {
        current = isCurrent && isCurrent();
    } catch (...) {
        current = false;
    }
    if (current) {
        completer.completeError(error);
    } else {
        completer.complete(staleResult());
    }
}

// ---- Media event ids --------------------------------------------------------------------------

// The nil UUID, the all-f UUID, or 8-4-4-4-12 hexadecimal digits (either case) with a version digit
// 0 to 8 and a variant digit 8, 9, a or b.
bool isValidMediaEventId(const QString& text);

// Yields a fresh event id for every media offer or answer; tests inject their own.
using CallMediaEventIdGenerator = std::function<QString()>;
// Random (version 4) UUIDs in lower case, without braces.
CallMediaEventIdGenerator defaultMediaEventIdGenerator();

}  // namespace trivalo::calls
