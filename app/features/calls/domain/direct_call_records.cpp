/*
 * Reads call records and call events from backend JSON into checked values, and supplies their
 * wire words, names, equality and hash. Unlike the media state reader, the record reader looks
 * fields up by name and ignores unknown ones, apart from a short list of forbidden keys. It checks
 * single fields first and then the rules that link them, throwing DirectCallFormatException at the
 * first breach. An event is checked for its own metadata and then hands its nested call to the
 * same record reader. The id check at the end also serves the media state reader.
 */
#include "features/calls/domain/direct_call_records.h"

#include <QHashFunctions>

#include <array>
#include <string_view>

namespace trivalo::calls {

using formatting::findField;
using formatting::isBlank;
using formatting::toQString;

namespace {

[[noreturn]] void fail(const QString& message) { throw DirectCallFormatException(message); }

// The message names only the key, so the rejected value does not travel with the exception.
QString invalid(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size())) + QStringLiteral(" is invalid.");
}

// Fields the backend keeps for itself (placement bookkeeping, negotiation material, secrets). A
// record that carries one was built from the server's internal view and must not be trusted.
constexpr std::array<std::string_view, 6> internalCallKeys = {
    "clientCallId", "occupancy", "reservation", "sdp", "ice", "token",
};

// Any ISO-8601 date-time; a text without a zone is this computer's local time.
std::optional<Instant> parseTime(const Json* value) {
    // A null pointer means that the key is absent. Absent, wrongly typed and unparsable values all
    // give nullopt, and the callers decide which of these is an error.
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const auto instant = Instant::parseIso8601(toQString(*value));
    if (!instant) return std::nullopt;
    return instant->toUtc();
}

// For times a record must have: an absent key and a null value both throw.
Instant readTime(const Json& object, std::string_view key) {
    const auto instant = parseTime(findField(object, key));
    if (!instant) fail(invalid(key));
    return *instant;
}

// Absent and null both mean that the time is not set. A value that is present but malformed still
// throws, so bad data is not mistaken for a step that has not happened.
std::optional<Instant> readNullableTime(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    const auto instant = parseTime(value);
    if (!instant) fail(invalid(key));
    return instant;
}

// The text is returned as received; only a missing, non-string or blank value is refused.
QString readNonBlank(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_string()) fail(invalid(key));
    QString text = toQString(*value);
    if (isBlank(text)) fail(invalid(key));
    return text;
}

// An empty time still feeds a marker into the seed, so every optional time takes part in the hash.
size_t hashOptional(const std::optional<Instant>& instant, size_t seed) {
    return instant ? formatting::qHash(*instant, seed) : ::qHash(-1, seed);
}

}  // namespace

// The words here are "voice" and "video", while a media mode uses "audio" and "video". The
// converters of the two enums are therefore not interchangeable.
QString toWire(DirectCallKind kind) {
    switch (kind) {
    case DirectCallKind::voice: return QStringLiteral("voice");
    case DirectCallKind::video: return QStringLiteral("video");
    }
    return {};
}

std::optional<DirectCallKind> directCallKindFromWire(const QString& text) {
    if (text == u"voice") return DirectCallKind::voice;
    if (text == u"video") return DirectCallKind::video;
    return std::nullopt;
}

QString toWire(DirectCallStatus status) {
    switch (status) {
    case DirectCallStatus::ringing: return QStringLiteral("ringing");
    case DirectCallStatus::accepted: return QStringLiteral("accepted");
    case DirectCallStatus::declined: return QStringLiteral("declined");
    case DirectCallStatus::cancelled: return QStringLiteral("cancelled");
    case DirectCallStatus::missed: return QStringLiteral("missed");
    case DirectCallStatus::ended: return QStringLiteral("ended");
    }
    return {};
}

// Compares against toWire, so each status word is written in one place only. A new status must
// also join this list, or its word will read as nullopt.
std::optional<DirectCallStatus> directCallStatusFromWire(const QString& text) {
    for (const auto status : {DirectCallStatus::ringing, DirectCallStatus::accepted, DirectCallStatus::declined,
                              DirectCallStatus::cancelled, DirectCallStatus::missed, DirectCallStatus::ended}) {
        if (text == toWire(status)) return status;
    }
    return std::nullopt;
}

// Ringing and accepted are the two statuses still open. A status added later counts as open until
// it is listed here.
bool isTerminal(DirectCallStatus status) {
    return status == DirectCallStatus::declined || status == DirectCallStatus::cancelled ||
           status == DirectCallStatus::missed || status == DirectCallStatus::ended;
}

// currentUserId is the user this record must belong to. mediaOnThisDevice is not read from the
// JSON: it is stored just as the caller passes it.
DirectCallSession DirectCallSession::fromJson(const Json& value, const QString& currentUserId,
                                              std::optional<bool> mediaOnThisDevice) {
    if (!value.is_object()) fail(QStringLiteral("Call must be an object."));
    // Presence alone is enough to refuse the record, even if the key holds null.
    for (const auto key : internalCallKeys) {
        if (findField(value, key) != nullptr) fail(QStringLiteral("Internal call fields are forbidden."));
    }

    // A missing key, a non-string and an unknown word all become nullopt and share one failure.
    const Json* kindValue = findField(value, "kind");
    const auto kind = kindValue != nullptr && kindValue->is_string()
                          ? directCallKindFromWire(toQString(*kindValue))
                          : std::nullopt;
    if (!kind) fail(QStringLiteral("kind is invalid."));

    const Json* statusValue = findField(value, "status");
    const auto status = statusValue != nullptr && statusValue->is_string()
                            ? directCallStatusFromWire(toQString(*statusValue))
                            : std::nullopt;
    if (!status) fail(QStringLiteral("status is invalid."));

    // The key is optional and absence later reads as false, but an explicit null is not a boolean
    // and fails.
    const Json* deviceScopedValue = findField(value, "deviceScoped");
    if (deviceScopedValue != nullptr && !deviceScopedValue->is_boolean()) {
        fail(QStringLiteral("Invalid device scope."));
    }

    // The pointer is tested before it is dereferenced, so a missing revision fails like a
    // non-integer one. Revision 0 is accepted.
    const Json* revisionValue = findField(value, "revision");
    const auto revision = revisionValue == nullptr ? std::nullopt : formatting::integerValue(*revisionValue);
    if (!revision || *revision < 0) fail(QStringLiteral("revision is invalid."));

    DirectCallSession call;
    call.callId = readNonBlank(value, "callId");
    call.callerUserId = readNonBlank(value, "callerUserId");
    call.calleeUserId = readNonBlank(value, "calleeUserId");
    call.kind = *kind;
    call.status = *status;
    call.revision = *revision;
    call.createdAt = readTime(value, "createdAt");
    call.ringingAt = readTime(value, "ringingAt");
    call.ringExpiresAt = readTime(value, "ringExpiresAt");
    call.deviceScoped = deviceScopedValue != nullptr && deviceScopedValue->get<bool>();
    call.mediaOnThisDevice = mediaOnThisDevice;
    // These times are read whatever the status is; whether they fit the status is checked further
    // down.
    call.acceptedAt = readNullableTime(value, "acceptedAt");
    call.declinedAt = readNullableTime(value, "declinedAt");
    call.cancelledAt = readNullableTime(value, "cancelledAt");
    call.missedAt = readNullableTime(value, "missedAt");
    call.endedAt = readNullableTime(value, "endedAt");

    // Null or absent leaves the field empty. That the user took part in the call is checked at the
    // end, once both participants are known.
    const Json* endedByValue = findField(value, "endedByUserId");
    if (endedByValue != nullptr && !endedByValue->is_null()) call.endedByUserId = readNonBlank(value, "endedByUserId");

    // If both were the same user, canAccept and canCancel could both be true for one person while
    // the call rings.
    if (call.callerUserId == call.calleeUserId) fail(QStringLiteral("Caller and callee must be different."));
    if (!call.isParticipant(currentUserId)) fail(QStringLiteral("Call does not belong to this session."));
    // A ringing window of zero length passes; only an expiry before the start fails.
    if (call.ringExpiresAt < call.ringingAt) fail(QStringLiteral("ringExpiresAt is invalid."));

    if (call.status == DirectCallStatus::missed) {
        // A call is missed only once its ringing window has run out, and nobody ends a call that
        // was never answered.
        if (!call.missedAt || *call.missedAt < call.ringExpiresAt || call.endedByUserId) {
            fail(QStringLiteral("Missed call timestamps are invalid."));
        }
    } else if (call.missedAt) {
        // missedAt is the one time refused under a foreign status. The others may stay, so an
        // ended call can still show when it was accepted.
        fail(QStringLiteral("missedAt is invalid."));
    }

    // Points at the time that the status requires, and stays null for ringing, which requires none
    // beyond those already read. For missed, the block above has already made sure that it is set.
    const std::optional<Instant>* statusTime = nullptr;
    switch (call.status) {
    case DirectCallStatus::ringing: break;
    case DirectCallStatus::accepted: statusTime = &call.acceptedAt; break;
    case DirectCallStatus::declined: statusTime = &call.declinedAt; break;
    case DirectCallStatus::cancelled: statusTime = &call.cancelledAt; break;
    case DirectCallStatus::missed: statusTime = &call.missedAt; break;
    case DirectCallStatus::ended: statusTime = &call.endedAt; break;
    }
    if (statusTime != nullptr && !statusTime->has_value()) fail(QStringLiteral("Call status timestamp is missing."));

    // By now callerUserId and calleeUserId are filled in, which isParticipant needs for its
    // answer.
    if (call.endedByUserId && !call.isParticipant(*call.endedByUserId)) fail(QStringLiteral("endedByUserId is invalid."));
    return call;
}

// Only the called side can accept, and only while the call rings. canCancel is the counterpart for
// the caller, so after acceptance both are false and canEnd takes over for either participant.
bool DirectCallSession::canAccept(const QString& userId) const {
    return status == DirectCallStatus::ringing && isCallee(userId);
}

bool DirectCallSession::canCancel(const QString& userId) const {
    return status == DirectCallStatus::ringing && isCaller(userId);
}

bool DirectCallSession::canEnd(const QString& userId) const {
    return status == DirectCallStatus::accepted && isParticipant(userId);
}

// mediaOnThisDevice is left out, so two records that differ only in it are equal. The comparison
// is written by hand: a new field is ignored until it is added here.
bool operator==(const DirectCallSession& a, const DirectCallSession& b) {
    return a.callId == b.callId && a.callerUserId == b.callerUserId && a.calleeUserId == b.calleeUserId &&
           a.kind == b.kind && a.status == b.status && a.revision == b.revision && a.createdAt == b.createdAt &&
           a.ringingAt == b.ringingAt && a.ringExpiresAt == b.ringExpiresAt && a.deviceScoped == b.deviceScoped &&
           a.acceptedAt == b.acceptedAt && a.declinedAt == b.declinedAt && a.cancelledAt == b.cancelledAt &&
           a.missedAt == b.missedAt && a.endedAt == b.endedAt && a.endedByUserId == b.endedByUserId;
}

// Uses the same fields as operator== and must keep doing so. Mixing in mediaOnThisDevice, for
// example, would let equal records hash differently and break lookups in a QHash.
size_t qHash(const DirectCallSession& call, size_t seed) noexcept {
    seed = qHashMulti(seed, call.callId, call.callerUserId, call.calleeUserId, int(call.kind), int(call.status),
                      call.revision, call.deviceScoped);
    seed = formatting::qHash(call.createdAt, seed);
    seed = formatting::qHash(call.ringingAt, seed);
    seed = formatting::qHash(call.ringExpiresAt, seed);
    // Each result seeds the next, so the order of the times is part of the hash. The loop goes
    // over pointers, which avoids copying the optionals.
    for (const auto* time : {&call.acceptedAt, &call.declinedAt, &call.cancelledAt, &call.missedAt, &call.endedAt}) {
        seed = hashOptional(*time, seed);
    }
    // The unqualified qHash finds Qt's QString overload through its argument type. An int has no
    // such lookup, hence the `::` on the other branch.
    return call.endedByUserId ? qHash(*call.endedByUserId, seed) : ::qHash(-1, seed);
}

// eventId and occurredAt are required and checked, but only the call goes into the result.
DirectCallEvent DirectCallEvent::fromJson(const Json& value, const QString& currentUserId) {
    if (!value.is_object()) fail(QStringLiteral("Event must be an object."));
    const Json* eventId = findField(value, "eventId");
    // The type test comes first, so the conversion runs only on a string.
    const bool eventIdValid = eventId != nullptr && eventId->is_string() && !isBlank(toQString(*eventId));
    if (!eventIdValid || !parseTime(findField(value, "occurredAt"))) fail(QStringLiteral("Event metadata is invalid."));
    const Json* call = findField(value, "call");
    // A missing call is passed on as null, so the record reader rejects it with its own "must be
    // an object" failure.
    return DirectCallEvent{DirectCallSession::fromJson(call == nullptr ? Json() : *call, currentUserId)};
}

// Returns the enumerator's own spelling, and a null QString for a value outside the list.
QString toName(DirectCallOperation operation) {
    switch (operation) {
    case DirectCallOperation::starting: return QStringLiteral("starting");
    case DirectCallOperation::accepting: return QStringLiteral("accepting");
    case DirectCallOperation::declining: return QStringLiteral("declining");
    case DirectCallOperation::cancelling: return QStringLiteral("cancelling");
    case DirectCallOperation::ending: return QStringLiteral("ending");
    case DirectCallOperation::restoring: return QStringLiteral("restoring");
    }
    return {};
}

// The names are literals, so renaming an enumerator does not change the text returned here; both
// have to be edited together.
QString toName(DirectCallErrorKind kind) {
    switch (kind) {
    case DirectCallErrorKind::invalidResponse: return QStringLiteral("invalidResponse");
    case DirectCallErrorKind::invalidState: return QStringLiteral("invalidState");
    case DirectCallErrorKind::network: return QStringLiteral("network");
    case DirectCallErrorKind::authentication: return QStringLiteral("authentication");
    case DirectCallErrorKind::busy: return QStringLiteral("busy");
    case DirectCallErrorKind::forbidden: return QStringLiteral("forbidden");
    case DirectCallErrorKind::idempotencyConflict: return QStringLiteral("idempotencyConflict");
    case DirectCallErrorKind::invalidKind: return QStringLiteral("invalidKind");
    case DirectCallErrorKind::notFound: return QStringLiteral("notFound");
    case DirectCallErrorKind::pausedByCurrentUser: return QStringLiteral("pausedByCurrentUser");
    case DirectCallErrorKind::revisionConflict: return QStringLiteral("revisionConflict");
    case DirectCallErrorKind::selfNotAllowed: return QStringLiteral("selfNotAllowed");
    case DirectCallErrorKind::unavailable: return QStringLiteral("unavailable");
    case DirectCallErrorKind::unknown: return QStringLiteral("unknown");
    }
    return {};
}

QString toName(DirectCallRevalidationResult result) {
    switch (result) {
    case DirectCallRevalidationResult::applied: return QStringLiteral("applied");
    case DirectCallRevalidationResult::superseded: return QStringLiteral("superseded");
    case DirectCallRevalidationResult::failed: return QStringLiteral("failed");
    }
    return {};
}

// A new trigger needs its own case, or it falls through to the null QString at the end.
QString toName(DirectCallRecoveryTrigger trigger) {
    switch (trigger) {
    case DirectCallRecoveryTrigger::foreground: return QStringLiteral("foreground");
    case DirectCallRecoveryTrigger::namespaceAuthenticated: return QStringLiteral("namespaceAuthenticated");
    case DirectCallRecoveryTrigger::endpointRecovery: return QStringLiteral("endpointRecovery");
    case DirectCallRecoveryTrigger::endpointLeaseLost: return QStringLiteral("endpointLeaseLost");
    case DirectCallRecoveryTrigger::deviceOwnership: return QStringLiteral("deviceOwnership");
    case DirectCallRecoveryTrigger::actionConflict: return QStringLiteral("actionConflict");
    case DirectCallRecoveryTrigger::actionUncertain: return QStringLiteral("actionUncertain");
    case DirectCallRecoveryTrigger::ringingQuiet: return QStringLiteral("ringingQuiet");
    }
    return {};
}

// Accepts exactly 24 hexadecimal digits in either letter case: 24 times "a" passes, 23 times
// fails, and so does a single "g" among them.
bool isBackendObjectId(const QString& text) {
    if (text.size() != 24) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The explicit ranges keep this to ASCII. QChar::isDigit would also accept decimal digits
        // of other scripts.
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return false;
    }
    return true;
}

// The type test guards get<std::string>(), which throws on other JSON types, so a number or null
// simply gives false.
bool isBackendObjectId(const Json& value) {
    return value.is_string() && isBackendObjectId(QString::fromStdString(value.get<std::string>()));
}

}  // namespace trivalo::calls
