/*
 * Lets a signal event through once when its call, revision and peer generation match the filter's
 * own, and otherwise names the first rule it breaks. Only an accepted event changes state: its id
 * joins the set that later calls test against.
 */
#include "features/calls/data/call_signal_event_filter.h"

namespace trivalo::calls {

QString toName(CallSignalEventFilterDecision decision) {
    switch (decision) {
    case CallSignalEventFilterDecision::accept: return QStringLiteral("accept");
    case CallSignalEventFilterDecision::ignoreCallId: return QStringLiteral("ignoreCallId");
    case CallSignalEventFilterDecision::revisionMismatch: return QStringLiteral("revisionMismatch");
    case CallSignalEventFilterDecision::generationMismatch: return QStringLiteral("generationMismatch");
    case CallSignalEventFilterDecision::duplicateEvent: return QStringLiteral("duplicateEvent");
    case CallSignalEventFilterDecision::eventIdBudgetExceeded: return QStringLiteral("eventIdBudgetExceeded");
    }
    return {};
}

CallSignalEventFilterDecision CallSignalEventFilter::evaluate(const CallSignalEvent& event) {
    if (event.callId != _callId) return CallSignalEventFilterDecision::ignoreCallId;
    if (event.callRevision != _callRevision) return CallSignalEventFilterDecision::revisionMismatch;
    if (event.signal.peerGeneration() != _peerGeneration) return CallSignalEventFilterDecision::generationMismatch;
    if (_acceptedEventIds.contains(event.eventId)) return CallSignalEventFilterDecision::duplicateEvent;
    // Tested after the duplicate check, so with 256 ids stored a replayed event still answers
    // duplicateEvent, while a 257th new id is refused and not stored.
    if (_acceptedEventIds.size() >= eventIdBudget) return CallSignalEventFilterDecision::eventIdBudgetExceeded;
    _acceptedEventIds.insert(event.eventId);
    return CallSignalEventFilterDecision::accept;
}

}  // namespace trivalo::calls
