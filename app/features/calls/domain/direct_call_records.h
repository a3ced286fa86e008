#pragma once

#include "base/exception.h"
#include "base/instant.h"
#include "base/json_reading.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// The one-to-one call as the backend keeps it, the failure types of the call controller and its
// repository, and the small enumerations around them. Everything here is a value.
namespace trivalo::calls {

using formatting::Instant;
using formatting::Json;

// The largest counter the wire carries (call revisions, peer generations, media revisions): the
// largest integer every JSON peer can hold exactly.
inline constexpr std::int64_t maxWireCounter = 9007199254740991;  // 2^53 - 1

enum class DirectCallKind { voice, video };
QString toWire(DirectCallKind kind);  // "voice", "video"
std::optional<DirectCallKind> directCallKindFromWire(const QString& text);

enum class DirectCallStatus { ringing, accepted, declined, cancelled, missed, ended };
QString toWire(DirectCallStatus status);  // the member name
std::optional<DirectCallStatus> directCallStatusFromWire(const QString& text);
// declined, cancelled, missed and ended: the call is over.
bool isTerminal(DirectCallStatus status);

// A record or event broke one of its rules; the message names the rule ("revision is invalid.").
// The readers of call records and media states throw this and nothing else.
class DirectCallFormatException : public Exception {
public:
    explicit DirectCallFormatException(QString message) : Exception(std::move(message)) {}
};

// The backend's record of one call.
struct DirectCallSession {
    QString callId;
    QString callerUserId;
    QString calleeUserId;
    DirectCallKind kind = DirectCallKind::voice;
    DirectCallStatus status = DirectCallStatus::ringing;
    std::int64_t revision = 0;
    Instant createdAt;
    Instant ringingAt;
    Instant ringExpiresAt;
    // The backend binds the call's media to one device of each participant.
    bool deviceScoped = false;
    // Only on records read from the active-call endpoint: whether this device holds the media.
    // Never read from the record's own JSON, and left out of equality and hashing.
    std::optional<bool> mediaOnThisDevice;
    std::optional<Instant> acceptedAt;
    std::optional<Instant> declinedAt;
    std::optional<Instant> cancelledAt;
    std::optional<Instant> missedAt;
    std::optional<Instant> endedAt;
    std::optional<QString> endedByUserId;

    // Throws DirectCallFormatException with the text of the first rule `value` breaks.
    static DirectCallSession fromJson(const Json& value, const QString& currentUserId,
                                      std::optional<bool> mediaOnThisDevice = std::nullopt);

    bool isTerminal() const { return calls::isTerminal(status); }
    bool isCaller(const QString& userId) const { return userId == callerUserId; }
    bool isCallee(const QString& userId) const { return userId == calleeUserId; }
    bool isParticipant(const QString& userId) const { return isCaller(userId) || isCallee(userId); }
    // Ringing for `userId` (decline uses the same test).
    bool canAccept(const QString& userId) const;
    bool canCancel(const QString& userId) const;
    bool canEnd(const QString& userId) const;

    // Every field but mediaOnThisDevice.
    friend bool operator==(const DirectCallSession& a, const DirectCallSession& b);
};
size_t qHash(const DirectCallSession& call, size_t seed = 0) noexcept;

// The envelope of "call:invited" and "call:updated": its id and time are checked, then dropped.
struct DirectCallEvent {
    DirectCallSession call;
    static DirectCallEvent fromJson(const Json& value, const QString& currentUserId);
};

enum class DirectCallOperation { starting, accepting, declining, cancelling, ending, restoring };
QString toName(DirectCallOperation operation);

enum class DirectCallErrorKind {
    invalidResponse,
    invalidState,
    network,
    authentication,
    busy,
    forbidden,
    idempotencyConflict,
    invalidKind,
    notFound,
    pausedByCurrentUser,
    revisionConflict,
    selfNotAllowed,
    unavailable,
    unknown,
};
QString toName(DirectCallErrorKind kind);

// The one failure of the call controller and its repository. The message is an English developer
// text (or the server's); the screens choose what they show from the kind alone.
class DirectCallException : public Exception {
public:
    DirectCallException(DirectCallErrorKind kind, QString message, std::optional<int> statusCode = std::nullopt)
        : Exception(std::move(message)), _kind(kind), _statusCode(statusCode) {}

    DirectCallErrorKind kind() const { return _kind; }
    std::optional<int> statusCode() const { return _statusCode; }

    friend bool operator==(const DirectCallException& a, const DirectCallException& b) {
        return a._kind == b._kind && a.message() == b.message() && a._statusCode == b._statusCode;
    }

private:
    DirectCallErrorKind _kind;
    std::optional<int> _statusCode;
};

enum class DirectCallRevalidationResult { applied, superseded, failed };
QString toName(DirectCallRevalidationResult result);

// Why an active-call recovery was asked for.
enum class DirectCallRecoveryTrigger {
    foreground,
    namespaceAuthenticated,
    endpointRecovery,
    endpointLeaseLost,
    deviceOwnership,
    actionConflict,
    actionUncertain,
    ringingQuiet,
};
QString toName(DirectCallRecoveryTrigger trigger);

// Exactly 24 hexadecimal digits, either case, and nothing else. Every call client checks call and
// user ids with it before they reach a payload.
bool isBackendObjectId(const QString& text);
// False for anything but a JSON string that passes the text form.
bool isBackendObjectId(const Json& value);

}  // namespace trivalo::calls
