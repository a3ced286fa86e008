#pragma once

#include "features/calls/data/call_signal.h"

#include <QSet>
#include <QString>

#include <cstdint>

namespace trivalo::calls {

enum class CallSignalEventFilterDecision {
    accept,
    ignoreCallId,
    revisionMismatch,
    generationMismatch,
    duplicateEvent,
    eventIdBudgetExceeded,
};
QString toName(CallSignalEventFilterDecision decision);

// Screens the inbound signals of one peer generation of one call: only the call, revision and
// generation it was made for pass, each event id once. The server may deliver an event twice
// (a reconnect replays it), and a replayed offer must not renegotiate. The id set is bounded so a
// peer that floods one generation ends it instead of growing our memory.
class CallSignalEventFilter {
public:
    static constexpr int eventIdBudget = 256;

    CallSignalEventFilter(QString callId, std::int64_t callRevision, std::int64_t peerGeneration)
        : _callId(std::move(callId)), _callRevision(callRevision), _peerGeneration(peerGeneration) {}

    // The first rule the event breaks, in the order of the decision's members; `accept` stores
    // its id.
    CallSignalEventFilterDecision evaluate(const CallSignalEvent& event);
    // Forgets the accepted ids; call, revision and generation stay.
    void clear() { _acceptedEventIds.clear(); }

    const QString& callId() const { return _callId; }
    std::int64_t callRevision() const { return _callRevision; }
    std::int64_t peerGeneration() const { return _peerGeneration; }
    qsizetype acceptedEventIdCount() const { return _acceptedEventIds.size(); }

private:
    QString _callId;
    std::int64_t _callRevision;
    std::int64_t _peerGeneration;
    QSet<QString> _acceptedEventIds;
};

}  // namespace trivalo::calls
