/*
 * Turns the server's screen-share JSON into checked values and back, and ranks a received state
 * against the held one. A CallScreenContext is built first and refuses bad ids or counters, so
 * CallScreenState::fromJson can compare the reply with it field by field before readShare checks
 * the share against its two users. Reading stops at the first broken rule through fail(), so a
 * half-read state does not reach a caller. Two states for the same context then go to
 * compareCallScreenState, which only returns a verdict and leaves storing the result to its
 * caller. Nothing here keeps mutable state between calls.
 */
#include "features/calls/domain/call_screen_state.h"

#include "features/calls/domain/direct_call_records.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <array>
#include <initializer_list>
#include <string_view>

namespace trivalo::calls {

namespace {

using formatting::findField;
using formatting::integerValue;
using formatting::toQString;

// Entries stand in the order of the CallScreenShareStatus members, because both directions convert
// by position: expired is member 5 and statusNames[5] is "expired". Reordering one side alone
// would silently swap wire values.
constexpr std::array<const char*, 7> statusNames{"idle",    "pending", "accepted",   "declined",
                                                 "stopped", "expired", "invalidated"};
// Position is the enum value here too, so a new source kind needs its name at the same index.
constexpr std::array<const char*, 4> sourceKindNames{"display", "application", "window", "systemPicker"};
// Only the codes accepted as coming from the server. Others in callScreenCodes, such as
// ACK_TIMEOUT or STATE_CONFLICT, are left out and so are not recognised by isCallScreenServerCode.
constexpr std::array<const char*, 11> serverCodes{
    callScreenCodes::validationError,    callScreenCodes::callNotFound,
    callScreenCodes::stale,              callScreenCodes::busy,
    callScreenCodes::resolved,           callScreenCodes::roleForbidden,
    callScreenCodes::endpointNotOwned,   callScreenCodes::pausedByCurrentUser,
    callScreenCodes::directConnectionUnavailable, callScreenCodes::rateLimitExceeded,
    callScreenCodes::serviceUnavailable,
};

// Being [[noreturn]], it lets the readers dereference an optional straight after "if (!x)
// fail();". fromUtf8 is needed because the text holds an accented letter.
[[noreturn]] void fail() { throw DirectCallFormatException(QString::fromUtf8(callScreenFormatErrorText)); }

// The match is exact and case-sensitive: "Pending" finds nothing, while "pending" gives 1, which
// the callers cast to the enum.
template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<const char*, N>& names, const QString& text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) return i;
    }
    return std::nullopt;
}

bool inCounterRange(std::int64_t value) { return value >= 0 && value <= maxWireCounter; }

// Folds "not an integer" and "out of range" into one empty result, so -1 and a text are refused
// alike.
std::optional<std::int64_t> counterOf(const Json& value) {
    const auto number = integerValue(value);
    if (!number || !inCounterRange(*number)) return std::nullopt;
    return number;
}

// Equal size plus every key present rules out extra keys, provided the listed keys are distinct.
// Seven keys with one misspelled fail in the loop; an eighth key fails on size. Callers rely on
// this check before they use value.at().
bool hasExactly(const Json& value, std::initializer_list<std::string_view> keys) {
    if (!value.is_object() || value.size() != keys.size()) return false;
    for (const auto key : keys) {
        if (!findField(value, key)) return false;
    }
    return true;
}

// Always with three fraction digits: what the server writes and the reader takes back.
QString writeTimestamp(const Instant& instant) {
    // Going through milliseconds drops finer digits: .123456 is written as .123. An instant with
    // microseconds therefore does not compare equal after being written and read back.
    return Instant::fromMillisecondsSinceEpoch(instant.millisecondsSinceEpoch()).toUtcIso8601();
}

// Only the whole-second and millisecond forms, and only texts that name a real moment: the
// instant written back must give the same text, so 30 February or hour 24 never roll over.
std::optional<Instant> readTimestamp(const Json& value) {
    // \z matches only at the very end, whereas $ would also let a trailing newline through.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{3})?Z\\z"));
    if (!value.is_string()) return std::nullopt;
    QString text = toQString(value);
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const auto instant = Instant::parseIso8601(text);
    if (!instant) return std::nullopt;
    // The whole-second form stands for its ".000" form.
    if (text.size() == 20) text = text.left(19) + QStringLiteral(".000Z");
    // A 20-character text such as 2024-05-01T10:00:00Z has been padded to 24 by now; unpadded, it
    // would differ from the written form and be refused.
    if (writeTimestamp(*instant) != text) return std::nullopt;
    // The UTC form matters later: sameUtcInstant treats a non-UTC instant as unequal, even to
    // itself.
    return instant->toUtc();
}

bool sameUtcInstant(const Instant& a, const Instant& b) {
    return a.isUtc() && b.isUtc() && a.microsecondsSinceEpoch() == b.microsecondsSinceEpoch();
}

CallScreenShare readShare(const Json& value, const CallScreenContext& context) {
    if (!hasExactly(value, {"shareId", "requesterUserId", "targetUserId", "sourceKind", "includeSystemAudio",
                            "requestedAt", "expiresAt"})) {
        fail();
    }
    if (!isCallScreenId(value.at("shareId")) || !value.at("includeSystemAudio").is_boolean()) fail();
    const Json& requester = value.at("requesterUserId");
    const Json& target = value.at("targetUserId");
    if (!requester.is_string() || !target.is_string()) fail();
    const QString requesterId = toQString(requester);
    const QString targetId = toQString(target);
    // With current user A and peer B, only A to B (sharing) and B to A (watching) pass; A to A or
    // C to A is refused. The context guarantees that A and B differ, so both flags cannot be true
    // together.
    const bool sharing = requesterId == context.currentUserId() && targetId == context.peerUserId();
    const bool watching = requesterId == context.peerUserId() && targetId == context.currentUserId();
    if (!sharing && !watching) fail();
    const auto requestedAt = readTimestamp(value.at("requestedAt"));
    const auto expiresAt = readTimestamp(value.at("expiresAt"));
    // The comparison is strict: a share that expires at the moment it was requested is refused.
    if (!requestedAt || !expiresAt || !(*requestedAt < *expiresAt)) fail();
    const Json& kindValue = value.at("sourceKind");
    if (!kindValue.is_string()) fail();
    const auto kind = callScreenSourceKindFromWire(toQString(kindValue));
    if (!kind) fail();
    return CallScreenShare{toQString(value.at("shareId")),
                           requesterId,
                           targetId,
                           *kind,
                           value.at("includeSystemAudio").get<bool>(),
                           *requestedAt,
                           *expiresAt};
}

}  // namespace

// at() checks the index, so a value cast from outside the enum throws std::out_of_range instead of
// reading past the table.
QString toWire(CallScreenShareStatus status) { return QString::fromLatin1(statusNames.at(std::size_t(status))); }

std::optional<CallScreenShareStatus> callScreenShareStatusFromWire(const QString& text) {
    const auto index = indexOf(statusNames, text);
    if (!index) return std::nullopt;
    return CallScreenShareStatus(*index);
}

// Every member is listed and there is no default label, so a compiler's switch warning can point
// here when a status is added.
bool isFinished(CallScreenShareStatus status) {
    switch (status) {
    case CallScreenShareStatus::declined:
    case CallScreenShareStatus::stopped:
    case CallScreenShareStatus::expired:
    case CallScreenShareStatus::invalidated: return true;
    case CallScreenShareStatus::idle:
    case CallScreenShareStatus::pending:
    case CallScreenShareStatus::accepted: break;
    }
    return false;
}

QString toWire(CallScreenSourceKind kind) { return QString::fromLatin1(sourceKindNames.at(std::size_t(kind))); }

std::optional<CallScreenSourceKind> callScreenSourceKindFromWire(const QString& text) {
    const auto index = indexOf(sourceKindNames, text);
    if (!index) return std::nullopt;
    return CallScreenSourceKind(*index);
}

QString toName(CallScreenMerge merge) {
    switch (merge) {
    case CallScreenMerge::apply: return QStringLiteral("apply");
    case CallScreenMerge::conflict: return QStringLiteral("conflict");
    case CallScreenMerge::duplicate: return QStringLiteral("duplicate");
    case CallScreenMerge::stale: return QStringLiteral("stale");
    }
    return {};
}

bool isCallScreenId(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return pattern.match(text).hasMatch();
}

bool isCallScreenId(const Json& value) { return value.is_string() && isCallScreenId(toQString(value)); }

// ---- Context -------------------------------------------------------------------------------------

CallScreenContext::CallScreenContext(QString callId, QString currentUserId, QString peerUserId,
                                     std::int64_t expectedCallRevision, std::int64_t peerGeneration)
    : _callId(std::move(callId)),
      _currentUserId(std::move(currentUserId)),
      _peerUserId(std::move(peerUserId)),
      _expectedCallRevision(expectedCallRevision),
      _peerGeneration(peerGeneration) {
    // The checks read the members because the parameters have already been moved from. Throwing
    // here means no context with invalid ids or counters gets constructed.
    if (!isBackendObjectId(_callId) || !isBackendObjectId(_currentUserId) || !isBackendObjectId(_peerUserId) ||
        _currentUserId == _peerUserId || !inCounterRange(_expectedCallRevision) || !inCounterRange(_peerGeneration)) {
        fail();
    }
}

// The two user ids are not sent. The revision goes out as "expectedCallRevision", while a state
// carries the same number as "callRevision".
Json CallScreenContext::toRequest() const {
    Json request = Json::object();
    request["callId"] = formatting::toUtf8(_callId);
    request["expectedCallRevision"] = _expectedCallRevision;
    request["peerGeneration"] = _peerGeneration;
    return request;
}

std::size_t qHash(const CallScreenContext& context, std::size_t seed) noexcept {
    return qHashMulti(seed, context.callId(), context.currentUserId(), context.peerUserId(),
                      context.expectedCallRevision(), context.peerGeneration());
}

// ---- Share ---------------------------------------------------------------------------------------

Json CallScreenShare::toJson() const {
    Json value = Json::object();
    value["shareId"] = formatting::toUtf8(shareId);
    value["requesterUserId"] = formatting::toUtf8(requesterUserId);
    value["targetUserId"] = formatting::toUtf8(targetUserId);
    value["sourceKind"] = formatting::toUtf8(toWire(sourceKind));
    value["includeSystemAudio"] = includeSystemAudio;
    value["requestedAt"] = formatting::toUtf8(writeTimestamp(requestedAt));
    value["expiresAt"] = formatting::toUtf8(writeTimestamp(expiresAt));
    return value;
}

bool operator==(const CallScreenShare& a, const CallScreenShare& b) {
    return a.shareId == b.shareId && a.requesterUserId == b.requesterUserId && a.targetUserId == b.targetUserId &&
           a.sourceKind == b.sourceKind && a.includeSystemAudio == b.includeSystemAudio &&
           sameUtcInstant(a.requestedAt, b.requestedAt) && sameUtcInstant(a.expiresAt, b.expiresAt);
}

// Hashes the same seven fields that equality compares, so equal shares hash alike. The UTC flag is
// not mixed in, which can only add a collision.
std::size_t qHash(const CallScreenShare& share, std::size_t seed) noexcept {
    return qHashMulti(seed, share.shareId, share.requesterUserId, share.targetUserId, int(share.sourceKind),
                      share.includeSystemAudio, share.requestedAt.microsecondsSinceEpoch(),
                      share.expiresAt.microsecondsSinceEpoch());
}

// ---- State ---------------------------------------------------------------------------------------

CallScreenState CallScreenState::fromJson(const Json& value, const CallScreenContext& context) {
    if (!hasExactly(value, {"version", "callId", "callRevision", "screenRevision", "peerGeneration", "status",
                            "share"})) {
        fail();
    }
    const auto version = integerValue(value.at("version"));
    if (!version || *version != 1) fail();
    const Json& callId = value.at("callId");
    if (!callId.is_string() || toQString(callId) != context.callId()) fail();
    const auto callRevision = counterOf(value.at("callRevision"));
    if (!callRevision) fail();
    const auto peerGeneration = counterOf(value.at("peerGeneration"));
    if (!peerGeneration) fail();
    // Both must match exactly, newer values included: with expected call revision 4, a state
    // carrying 5 is a format error, so following the call to a new revision takes a new context.
    if (*callRevision != context.expectedCallRevision() || *peerGeneration != context.peerGeneration()) fail();
    const auto screenRevision = counterOf(value.at("screenRevision"));
    if (!screenRevision) fail();
    const Json& statusValue = value.at("status");
    if (!statusValue.is_string()) fail();
    const auto status = callScreenShareStatusFromWire(toQString(statusValue));
    if (!status) fail();
    std::optional<CallScreenShare> share;
    if (!value.at("share").is_null()) share = readShare(value.at("share"), context);
    // Compares two truths: idle must come without a share and every other status with one. Pending
    // with a null share fails, and so does idle with a share.
    if ((*status == CallScreenShareStatus::idle) != !share) fail();
    // Together with the check above, revision 0 can only be idle.
    if (share && *screenRevision == 0) fail();
    return CallScreenState{context, *screenRevision, *status, std::move(share)};
}

Json CallScreenState::toJson() const {
    Json value = Json::object();
    value["version"] = 1;
    value["callId"] = formatting::toUtf8(context.callId());
    value["callRevision"] = context.expectedCallRevision();
    value["screenRevision"] = screenRevision;
    value["peerGeneration"] = context.peerGeneration();
    value["status"] = formatting::toUtf8(toWire(status));
    // The key is written even when there is no share, since the reader demands all seven keys.
    value["share"] = share ? share->toJson() : Json(nullptr);
    return value;
}

// The order of the tests is part of the rule, since each one relies on what the earlier ones
// excluded. Lower revisions leave first, then identical states, then equal revisions; below that
// block the incoming revision is strictly higher.
CallScreenMerge compareCallScreenState(const CallScreenState& current, const CallScreenState& incoming) {
    using Status = CallScreenShareStatus;
    // Revisions are only comparable within one context, so this comes before any look at them.
    if (current.context != incoming.context) return CallScreenMerge::conflict;
    if (incoming.screenRevision < current.screenRevision) return CallScreenMerge::stale;
    if (current == incoming) return CallScreenMerge::duplicate;
    if (incoming.screenRevision == current.screenRevision) {
        // At an equal revision only the status may differ. Invalidated beats any other status, and
        // expired beats pending: pending held at 5 and expired received at 5 applies, the reverse
        // is stale. Accepted against expired at 5 is a conflict.
        if (current.share != incoming.share) return CallScreenMerge::conflict;
        if (incoming.status == Status::invalidated) return CallScreenMerge::apply;
        if (current.status == Status::invalidated) return CallScreenMerge::stale;
        if (current.status == Status::pending && incoming.status == Status::expired) return CallScreenMerge::apply;
        if (current.status == Status::expired && incoming.status == Status::pending) return CallScreenMerge::stale;
        return CallScreenMerge::conflict;
    }
    // A newer state cannot go back to idle, not even from idle at revision 0 to idle at 1. The
    // share test also protects the dereferences below.
    if (incoming.status == Status::idle || !incoming.share) return CallScreenMerge::conflict;
    // A first share or one with another id replaces the held one whatever its status, even if it
    // arrives already finished.
    if (!current.share || current.share->shareId != incoming.share->shareId) return CallScreenMerge::apply;
    // Keeps a finished share from reviving: declined at 5 followed by pending at 6 with the same
    // id is stale.
    if (isFinished(current.status) && (incoming.status == Status::pending || incoming.status == Status::accepted)) {
        return CallScreenMerge::stale;
    }
    // Under one id the share's details are fixed: accepted at 6 to stopped at 7 applies, but a
    // changed expiresAt is a conflict.
    if (*current.share == *incoming.share) return CallScreenMerge::apply;
    return CallScreenMerge::conflict;
}

// ---- Failure -------------------------------------------------------------------------------------

CallScreenFailure::CallScreenFailure(QString code) : Exception(code), _code(std::move(code)) {}

QString CallScreenFailure::toString() const { return QStringLiteral("CallScreenFailure(%1)").arg(_code); }

bool isCallScreenServerCode(const QString& code) { return indexOf(serverCodes, code).has_value(); }

}  // namespace trivalo::calls
