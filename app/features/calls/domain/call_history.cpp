/*
 * Reads call history from JSON under a strict wire format, writes items back, and joins pages into
 * one list without repeated calls. A page checks its own keys and cursor, then reads its items one
 * by one, and the first broken rule throws, so a partly valid page is never returned. Reading does
 * not look for repeated calls; that is left to the normalize and merge functions, which share one
 * helper and throw when two records of the same call differ. The enum converters at the centre
 * serve both reading and writing.
 */
#include "features/calls/domain/call_history.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <initializer_list>
#include <string_view>

namespace trivalo::calls {
namespace {

using formatting::findField;
using formatting::Instant;
using formatting::Json;
using formatting::toQString;

[[noreturn]] void fail(const QString& message) { throw CallHistoryFormatException(message); }

constexpr std::array<std::string_view, 2> pageKeys{"items", "nextCursor"};
constexpr std::array<std::string_view, 11> itemKeys{"callId",    "peerUserId", "direction",   "kind",
                                                     "status",    "createdAt",  "acceptedAt",  "declinedAt",
                                                     "cancelledAt", "missedAt", "endedAt"};

// An object with exactly `keys`. Both messages of the wire format come from here, so a page and
// an item are refused in the same words.
template <std::size_t N>
const Json& closedObject(const Json& value, const std::array<std::string_view, N>& keys, const QString& label) {
    if (!value.is_object()) fail(label + QStringLiteral(" must be an object."));
    // The keys are distinct, so an equal count plus every key found leaves no room for an extra
    // one. A page with items, nextCursor and a third key has size 3 and is refused, as is one that
    // omits nextCursor instead of sending null.
    bool exact = value.size() == keys.size();
    for (const auto key : keys) exact = exact && findField(value, key) != nullptr;
    if (!exact) fail(label + QStringLiteral(" keys are invalid."));
    return value;
}

// A missing key and a value of another type both give nullopt, so callers report them with the
// same message as a malformed text.
std::optional<QString> wireText(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return toQString(*value);
}

QString keyInvalid(std::string_view key) {
    // The length is passed because a string_view does not promise a terminating zero.
    return QString::fromLatin1(key.data(), qsizetype(key.size())) + QStringLiteral(" is invalid.");
}

Instant canonicalTimestamp(const Json& object, std::string_view key) {
    const auto text = wireText(object, key);
    const auto instant = text ? detail::canonicalHistoryTimestamp(*text) : std::nullopt;
    if (!instant) fail(keyInvalid(key));
    return *instant;
}

std::optional<Instant> nullableTimestamp(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    // Only an explicit null counts as no instant. A missing key falls through to
    // canonicalTimestamp and fails there.
    if (value != nullptr && value->is_null()) return std::nullopt;
    return canonicalTimestamp(object, key);
}

// Which of the four outcome instants a status sets; every other one must be null.
bool timestampsMatchStatus(const CallHistoryItem& item) {
    const bool accepted = item.acceptedAt.has_value();
    const bool declined = item.declinedAt.has_value();
    const bool cancelled = item.cancelledAt.has_value();
    const bool missed = item.missedAt.has_value();
    const bool ended = item.endedAt.has_value();
    // Each case names the fields that must be set and those that must not. An ended call needs
    // both acceptedAt and endedAt, while a declined one with acceptedAt set as well is refused.
    switch (item.status) {
    case CallHistoryTerminalStatus::declined: return declined && !accepted && !cancelled && !missed && !ended;
    case CallHistoryTerminalStatus::cancelled: return cancelled && !accepted && !declined && !missed && !ended;
    case CallHistoryTerminalStatus::missed: return missed && !accepted && !declined && !cancelled && !ended;
    case CallHistoryTerminalStatus::ended: return accepted && ended && !declined && !cancelled && !missed;
    }
    return false;
}

Json instantOrNull(const std::optional<Instant>& instant) {
    // Null is written out instead of leaving the key away, since closedObject demands all eleven
    // keys when an item is read.
    return instant ? formatting::instantJson(*instant) : Json(nullptr);
}

// Appends an item whose call is not in `out` yet; a repeat must equal what `out` already shows,
// since the list cannot tell which of two different records of one call is right.
void appendUnseen(QList<CallHistoryItem>& out, QHash<QString, qsizetype>& seen, const CallHistoryItem& item) {
    // The map holds positions in the list, which stay right because items are only ever appended.
    const auto found = seen.constFind(item.callId);
    if (found == seen.constEnd()) {
        // The size before the append is the index the new item gets, so this line must come before
        // the append.
        seen.insert(item.callId, out.size());
        out.append(item);
        return;
    }
    if (!(out.at(*found) == item)) throw CallHistoryPageConflictException();
}

}  // namespace

QString toWire(CallHistoryDirection direction) {
    switch (direction) {
    case CallHistoryDirection::incoming: return QStringLiteral("incoming");
    case CallHistoryDirection::outgoing: return QStringLiteral("outgoing");
    }
    return {};
}
QString toName(CallHistoryDirection direction) { return toWire(direction); }
std::optional<CallHistoryDirection> callHistoryDirectionFromWire(const QString& text) {
    // Looking the text up through toWire keeps each spelling in one place. The match is
    // case-sensitive, and a new enumerator has to be added to this list as well, or its text is
    // read as unknown.
    for (const auto direction : {CallHistoryDirection::incoming, CallHistoryDirection::outgoing}) {
        if (text == toWire(direction)) return direction;
    }
    return std::nullopt;
}

QString toWire(CallHistoryTerminalStatus status) {
    switch (status) {
    case CallHistoryTerminalStatus::declined: return QStringLiteral("declined");
    case CallHistoryTerminalStatus::cancelled: return QStringLiteral("cancelled");
    case CallHistoryTerminalStatus::missed: return QStringLiteral("missed");
    case CallHistoryTerminalStatus::ended: return QStringLiteral("ended");
    }
    return {};
}
QString toName(CallHistoryTerminalStatus status) { return toWire(status); }
std::optional<CallHistoryTerminalStatus> callHistoryTerminalStatusFromWire(const QString& text) {
    for (const auto status : {CallHistoryTerminalStatus::declined, CallHistoryTerminalStatus::cancelled,
                              CallHistoryTerminalStatus::missed, CallHistoryTerminalStatus::ended}) {
        if (text == toWire(status)) return status;
    }
    return std::nullopt;
}

QString toWire(CallHistoryLoadPhase phase) {
    switch (phase) {
    case CallHistoryLoadPhase::idle: return QStringLiteral("idle");
    case CallHistoryLoadPhase::loading: return QStringLiteral("loading");
    case CallHistoryLoadPhase::loaded: return QStringLiteral("loaded");
    case CallHistoryLoadPhase::failed: return QStringLiteral("failed");
    }
    return {};
}
QString toName(CallHistoryLoadPhase phase) { return toWire(phase); }
std::optional<CallHistoryLoadPhase> callHistoryLoadPhaseFromWire(const QString& text) {
    for (const auto phase : {CallHistoryLoadPhase::idle, CallHistoryLoadPhase::loading, CallHistoryLoadPhase::loaded,
                             CallHistoryLoadPhase::failed}) {
        if (text == toWire(phase)) return phase;
    }
    return std::nullopt;
}

const CallHistorySessionChangedException& CallHistorySessionChangedException::instance() {
    // Built on first use and kept until the program exits; a throw of the returned reference
    // throws a copy.
    static const CallHistorySessionChangedException one;
    return one;
}

CallHistoryItem CallHistoryItem::fromJson(const Json& value) {
    const Json& object = closedObject(value, itemKeys, QStringLiteral("Call history item"));

    CallHistoryItem item;
    const auto callId = wireText(object, "callId");
    const auto peerUserId = wireText(object, "peerUserId");
    // Presence is tested first, as the short-circuit keeps an empty optional from being
    // dereferenced.
    if (!callId || !peerUserId || !isBackendObjectId(*callId) || !isBackendObjectId(*peerUserId)) {
        fail(QStringLiteral("Call history id is invalid."));
    }
    item.callId = *callId;
    item.peerUserId = *peerUserId;

    const auto directionText = wireText(object, "direction");
    const auto direction = directionText ? callHistoryDirectionFromWire(*directionText) : std::nullopt;
    if (!direction) fail(QStringLiteral("Call history direction is invalid."));
    item.direction = *direction;

    const auto kindText = wireText(object, "kind");
    const auto kind = kindText ? directCallKindFromWire(*kindText) : std::nullopt;
    if (!kind) fail(QStringLiteral("Call history kind is invalid."));
    item.kind = *kind;

    const auto statusText = wireText(object, "status");
    const auto status = statusText ? callHistoryTerminalStatusFromWire(*statusText) : std::nullopt;
    if (!status) fail(QStringLiteral("Call history status is invalid."));
    item.status = *status;

    // The creation time is the one instant that may not be null; the five after it depend on the
    // status.
    item.createdAt = canonicalTimestamp(object, "createdAt");
    item.acceptedAt = nullableTimestamp(object, "acceptedAt");
    item.declinedAt = nullableTimestamp(object, "declinedAt");
    item.cancelledAt = nullableTimestamp(object, "cancelledAt");
    item.missedAt = nullableTimestamp(object, "missedAt");
    item.endedAt = nullableTimestamp(object, "endedAt");

    // Compares fields with each other, so it has to wait until the status and all the instants are
    // filled in.
    if (!timestampsMatchStatus(item)) fail(QStringLiteral("Call history timestamps are inconsistent."));
    return item;
}

Json CallHistoryItem::toJson() const {
    Json json = Json::object();
    json["callId"] = formatting::textJson(callId);
    json["peerUserId"] = formatting::textJson(peerUserId);
    json["direction"] = formatting::textJson(toWire(direction));
    json["kind"] = formatting::textJson(toWire(kind));
    json["status"] = formatting::textJson(toWire(status));
    json["createdAt"] = formatting::instantJson(createdAt);
    json["acceptedAt"] = instantOrNull(acceptedAt);
    json["declinedAt"] = instantOrNull(declinedAt);
    json["cancelledAt"] = instantOrNull(cancelledAt);
    json["missedAt"] = instantOrNull(missedAt);
    json["endedAt"] = instantOrNull(endedAt);
    return json;
}

CallHistoryPage CallHistoryPage::fromJson(const Json& value) {
    const Json& object = closedObject(value, pageKeys, QStringLiteral("Call history page"));
    // Dereferenced without a null check because closedObject has already refused an object lacking
    // either key.
    const Json& items = *findField(object, "items");
    const Json& cursor = *findField(object, "nextCursor");
    // Null marks a page without a next cursor. An empty string is refused here because the
    // repository rejects an empty cursor when it is passed back for the next page.
    const bool cursorValid = cursor.is_null() || (cursor.is_string() && !cursor.get_ref<const std::string&>().empty());
    if (!items.is_array() || !cursorValid) fail(QStringLiteral("Call history page is invalid."));

    CallHistoryPage page;
    page.items.reserve(qsizetype(items.size()));
    // One bad item throws out of the loop and discards the whole page.
    for (const Json& item : items) page.items.append(CallHistoryItem::fromJson(item));
    if (!cursor.is_null()) page.nextCursor = toQString(cursor);
    return page;
}

namespace detail {

std::optional<Instant> canonicalHistoryTimestamp(const QString& text) {
    // ASCII digits only: \d would also take other scripts' digits.
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3})Z$"));
    // The form needs exactly three fraction digits and a capital Z, so 2024-01-01T10:00:00Z and a
    // time ending in +00:00 are both refused.
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // Groups count from 1, and the pattern limits them to at most four digits, so the conversion
    // can neither fail nor overflow.
    const auto field = [&match](int index) { return match.capturedView(index).toInt(); };
    // Out-of-range fields carry over (February 30th becomes March 1st), so only the read-back
    // comparison tells a real moment from one that does not exist.
    const auto instant = Instant::utc(field(1), field(2), field(3), field(4), field(5), field(6), field(7));
    // 2024-02-30T10:00:00.000Z reads back as 2024-03-01T10:00:00.000Z, differs from the input and
    // is refused.
    if (!instant || instant->toUtcIso8601() != text) return std::nullopt;
    return instant;
}

QList<CallHistoryItem> normalizePage(const QList<CallHistoryItem>& page) {
    QList<CallHistoryItem> out;
    out.reserve(page.size());
    QHash<QString, qsizetype> seen;
    // The first record of a call keeps its place: A, B, A becomes A, B if both records of A are
    // equal, and throws if they differ.
    for (const CallHistoryItem& item : page) appendUnseen(out, seen, item);
    return out;
}

QList<CallHistoryItem> mergePage(const QList<CallHistoryItem>& existing, const QList<CallHistoryItem>& page) {
    // Normalizing first means that a page contradicting itself throws before it is compared with
    // the existing list.
    const QList<CallHistoryItem> normalized = normalizePage(page);
    // Works on a copy, so a conflict found halfway leaves the caller's list as it was.
    QList<CallHistoryItem> out = existing;
    out.reserve(existing.size() + normalized.size());
    QHash<QString, qsizetype> seen;
    // Registering the existing calls first makes the page's repeats drop out: A, B merged with B,
    // C gives A, B, C. The existing list itself is not deduplicated; if it held a call twice, the
    // later position would be the one compared.
    for (qsizetype i = 0; i < existing.size(); ++i) seen.insert(existing.at(i).callId, i);
    for (const CallHistoryItem& item : normalized) appendUnseen(out, seen, item);
    return out;
}

}  // namespace detail

}  // namespace trivalo::calls
