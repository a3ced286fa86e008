#pragma once

#include "base/exception.h"
#include "base/instant.h"
#include "base/json_reading.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// The server's screen-share state of one call as the client holds it, the rule that decides
// whether a received state replaces the held one, and the one failure value of screen sharing.
namespace trivalo::calls {

using formatting::Instant;
using formatting::Json;

// The text of every format error of a screen context or state.
inline constexpr const char* callScreenFormatErrorText = "Estado de compartilhamento inválido.";

enum class CallScreenShareStatus { idle, pending, accepted, declined, stopped, expired, invalidated };
QString toWire(CallScreenShareStatus status);  // the member name
std::optional<CallScreenShareStatus> callScreenShareStatusFromWire(const QString& text);
// declined, stopped, expired and invalidated: the share is over and never comes back.
bool isFinished(CallScreenShareStatus status);

enum class CallScreenSourceKind { display, application, window, systemPicker };
QString toWire(CallScreenSourceKind kind);  // the member name
std::optional<CallScreenSourceKind> callScreenSourceKindFromWire(const QString& text);

// The verdict on a received state against the held one.
enum class CallScreenMerge { apply, conflict, duplicate, stale };
QString toName(CallScreenMerge merge);

// Share ids and request ids: 8-4-4-4-12 hexadecimal digits (either case) joined by hyphens and
// nothing else; version and variant digits are not checked. A JSON value that is no string is no id.
bool isCallScreenId(const QString& text);
bool isCallScreenId(const Json& value);

// The call, pair of users and peer generation every screen-share step is bound to.
class CallScreenContext {
public:
    // Throws DirectCallFormatException("Estado de compartilhamento inválido.") when an id is not a
    // backend object id, the two users are the same, or a counter lies outside 0..2^53-1.
    CallScreenContext(QString callId, QString currentUserId, QString peerUserId, std::int64_t expectedCallRevision,
                      std::int64_t peerGeneration);

    const QString& callId() const { return _callId; }
    const QString& currentUserId() const { return _currentUserId; }
    const QString& peerUserId() const { return _peerUserId; }
    std::int64_t expectedCallRevision() const { return _expectedCallRevision; }
    std::int64_t peerGeneration() const { return _peerGeneration; }

    // {"callId", "expectedCallRevision", "peerGeneration"}, in this order: how every control
    // payload begins.
    Json toRequest() const;

    friend bool operator==(const CallScreenContext&, const CallScreenContext&) = default;

private:
    QString _callId;
    QString _currentUserId;
    QString _peerUserId;
    std::int64_t _expectedCallRevision = 0;
    std::int64_t _peerGeneration = 0;
};
std::size_t qHash(const CallScreenContext& context, std::size_t seed = 0) noexcept;

// One share: who shares what with whom, and until when the invitation holds.
struct CallScreenShare {
    QString shareId;
    QString requesterUserId;  // the sharer
    QString targetUserId;     // the watcher
    CallScreenSourceKind sourceKind = CallScreenSourceKind::display;
    bool includeSystemAudio = false;
    Instant requestedAt;
    Instant expiresAt;

    Json toJson() const;

    // Instants count as equal only when both are UTC and name the same microsecond.
    friend bool operator==(const CallScreenShare& a, const CallScreenShare& b);
};
std::size_t qHash(const CallScreenShare& share, std::size_t seed = 0) noexcept;

// The server's authoritative screen-share state of one call, read for one context.
struct CallScreenState {
    CallScreenContext context;
    std::int64_t screenRevision = 0;
    CallScreenShareStatus status = CallScreenShareStatus::idle;
    std::optional<CallScreenShare> share;  // none exactly when idle; never with revision 0

    // The strict reader: exactly the seven state keys, "version" the integer 1, the context's call,
    // call revision and peer generation, counters in 0..2^53-1, a share of exactly these two users.
    // Throws DirectCallFormatException("Estado de compartilhamento inválido.") at the first rule
    // broken. The state keeps `context` itself.
    static CallScreenState fromJson(const Json& value, const CallScreenContext& context);
    // The wire form the reader takes back.
    Json toJson() const;

    // This device asked to share (the share's requester is the current user).
    bool isSharer() const { return share && share->requesterUserId == context.currentUserId(); }
    // This device is invited to watch.
    bool isTarget() const { return share && share->targetUserId == context.currentUserId(); }

    friend bool operator==(const CallScreenState&, const CallScreenState&) = default;
};

// Whether `incoming` replaces `current`; the first matching rule of the merge table decides.
CallScreenMerge compareCallScreenState(const CallScreenState& current, const CallScreenState& incoming);

// The one failure of screen sharing: an upper-case code, kept and shown rather than thrown past a
// controller.
class CallScreenFailure : public Exception {
public:
    explicit CallScreenFailure(QString code);
    const QString& code() const { return _code; }
    // "CallScreenFailure(" + code + ")".
    QString toString() const;

    friend bool operator==(const CallScreenFailure& a, const CallScreenFailure& b) { return a._code == b._code; }

private:
    QString _code;
};

// The failure codes of the control side.
namespace callScreenCodes {
inline constexpr const char* validationError = "VALIDATION_ERROR";
inline constexpr const char* disconnected = "DISCONNECTED";
inline constexpr const char* ackTimeout = "ACK_TIMEOUT";
inline constexpr const char* transportError = "TRANSPORT_ERROR";
inline constexpr const char* malformedAck = "MALFORMED_ACK";
inline constexpr const char* callNotFound = "CALL_NOT_FOUND";
inline constexpr const char* stale = "CALL_SCREEN_STALE";
inline constexpr const char* busy = "CALL_SCREEN_BUSY";
inline constexpr const char* resolved = "CALL_SCREEN_RESOLVED";
inline constexpr const char* roleForbidden = "CALL_SCREEN_ROLE_FORBIDDEN";
inline constexpr const char* endpointNotOwned = "CALL_SCREEN_ENDPOINT_NOT_OWNED";
inline constexpr const char* pausedByCurrentUser = "DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER";
inline constexpr const char* directConnectionUnavailable = "DIRECT_CONNECTION_UNAVAILABLE";
inline constexpr const char* rateLimitExceeded = "RATE_LIMIT_EXCEEDED";
inline constexpr const char* serviceUnavailable = "SERVICE_UNAVAILABLE";
inline constexpr const char* controlUnavailable = "CONTROL_UNAVAILABLE";
inline constexpr const char* endpointInvalidated = "ENDPOINT_INVALIDATED";
inline constexpr const char* stateConflict = "STATE_CONFLICT";
inline constexpr const char* malformedEvent = "MALFORMED_EVENT";
inline constexpr const char* captureSelectionRequired = "CAPTURE_SELECTION_REQUIRED";
inline constexpr const char* captureCleanupFailed = "CAPTURE_CLEANUP_FAILED";
inline constexpr const char* rendererCleanupFailed = "RENDERER_CLEANUP_FAILED";
}  // namespace callScreenCodes

// One of the eleven codes the server may refuse a control event with.
bool isCallScreenServerCode(const QString& code);

}  // namespace trivalo::calls
