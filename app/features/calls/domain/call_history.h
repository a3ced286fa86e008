#pragma once

#include "base/exception.h"
#include "base/instant.h"
#include "base/json_reading.h"
#include "features/calls/domain/direct_call_records.h"

#include <QList>
#include <QString>

#include <optional>

// The signed-in user's finished one-to-one calls as the server lists them, page by page. The
// records are read strictly: the list is shown as the server sent it, so anything that does not
// fit exactly is refused rather than guessed at.
namespace trivalo::calls {

// The user's side of the call.
enum class CallHistoryDirection { incoming, outgoing };
QString toWire(CallHistoryDirection direction);  // "incoming", "outgoing"
QString toName(CallHistoryDirection direction);
std::optional<CallHistoryDirection> callHistoryDirectionFromWire(const QString& text);

// How a listed call ended, in this order.
enum class CallHistoryTerminalStatus { declined, cancelled, missed, ended };
QString toWire(CallHistoryTerminalStatus status);  // "declined", "cancelled", "missed", "ended"
QString toName(CallHistoryTerminalStatus status);
std::optional<CallHistoryTerminalStatus> callHistoryTerminalStatusFromWire(const QString& text);

enum class CallHistoryLoadPhase { idle, loading, loaded, failed };
QString toWire(CallHistoryLoadPhase phase);  // the member name
QString toName(CallHistoryLoadPhase phase);
std::optional<CallHistoryLoadPhase> callHistoryLoadPhaseFromWire(const QString& text);

// A history reply broke the wire format; the message names the first rule broken.
class CallHistoryFormatException : public Exception {
public:
    explicit CallHistoryFormatException(QString message) : Exception(std::move(message)) {}
};

// The session a history request was made for is no longer the bound one. Carries nothing: the
// caller that asked has moved on, so there is nothing to tell it.
class CallHistorySessionChangedException : public Exception {
public:
    CallHistorySessionChangedException() : Exception(QStringLiteral("The call history session changed.")) {}
    // The one instance that is thrown.
    static const CallHistorySessionChangedException& instance();
};

// One call id came with two different contents: the list cannot tell which one is right.
class CallHistoryPageConflictException : public Exception {
public:
    CallHistoryPageConflictException() : Exception(QStringLiteral("The call history pages conflict.")) {}
};

struct CallHistoryItem {
    QString callId;
    QString peerUserId;
    CallHistoryDirection direction = CallHistoryDirection::incoming;
    DirectCallKind kind = DirectCallKind::voice;
    CallHistoryTerminalStatus status = CallHistoryTerminalStatus::ended;
    formatting::Instant createdAt;
    std::optional<formatting::Instant> acceptedAt;
    std::optional<formatting::Instant> declinedAt;
    std::optional<formatting::Instant> cancelledAt;
    std::optional<formatting::Instant> missedAt;
    std::optional<formatting::Instant> endedAt;

    // Throws CallHistoryFormatException with the text of the first rule broken.
    static CallHistoryItem fromJson(const formatting::Json& value);
    // The wire object (the eleven keys, null where absent, canonical timestamps).
    formatting::Json toJson() const;

    // All eleven fields; instants as moments, absent equal to absent.
    friend bool operator==(const CallHistoryItem&, const CallHistoryItem&) = default;
};

struct CallHistoryPage {
    // In the order the server sent them.
    QList<CallHistoryItem> items;
    // Non-empty; none on the last page.
    std::optional<QString> nextCursor;

    // Throws CallHistoryFormatException with the text of the first rule broken.
    static CallHistoryPage fromJson(const formatting::Json& value);

    friend bool operator==(const CallHistoryPage&, const CallHistoryPage&) = default;
};

namespace detail {

// A UTC instant from a "YYYY-MM-DDTHH:MM:SS.mmmZ" text that reads back to the same text; none for
// anything else (other forms, offsets, days that do not exist).
std::optional<formatting::Instant> canonicalHistoryTimestamp(const QString& text);

// The page with repeats of a call removed (the first occurrence stays in place). Throws
// CallHistoryPageConflictException when a repeat differs from the first occurrence.
QList<CallHistoryItem> normalizePage(const QList<CallHistoryItem>& page);

// `existing` followed by the page's calls that it does not hold yet, in page order. A call it
// holds is dropped from the page when identical; a different one throws
// CallHistoryPageConflictException and nothing is merged.
QList<CallHistoryItem> mergePage(const QList<CallHistoryItem>& existing, const QList<CallHistoryItem>& page);

}  // namespace detail

}  // namespace trivalo::calls
