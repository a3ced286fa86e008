/*
 * Turns the JSON media state of a call into checked values and decides whether a newly read state
 * may replace a held one. Plain states and events share one reader, which checks the key set, then
 * the single fields, then the transition against the state's counters. The first broken rule
 * throws DirectCallFormatException, so a caller never receives a half-read state. The comparison
 * works on finished values and leans on the counter rules that the reader has enforced. Nothing is
 * remembered between calls: the caller keeps the held state and passes it in.
 */
#include "features/calls/domain/direct_call_media_state.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <array>
#include <string_view>

namespace trivalo::calls {

using formatting::findField;
using formatting::toQString;

namespace {

// Being noreturn matters to the readers below: after `if (!x) fail(...)` they dereference x
// without a further test.
[[noreturn]] void fail(const QString& message) { throw DirectCallFormatException(message); }

QString invalid(std::string_view label) {
    return QString::fromUtf8(label.data(), qsizetype(label.size())) + QStringLiteral(" is invalid.");
}

// hasStateKeys unpacks this array by structured binding, so adding or removing a key stops
// compilation there until the binding names match again.
constexpr std::array<std::string_view, 5> stateKeys = {
    "callId", "mediaMode", "mediaRevision", "appliedMediaRevision", "transition",
};
constexpr std::array<std::string_view, 7> transitionKeys = {
    "revision", "requesterUserId", "targetUserId", "targetMode", "status", "requestedAt", "resolvedAt",
};

// Same number of entries and every expected key present: a missing, extra or misspelt key fails,
// a key holding null is present.
bool hasKeys(const Json& object, std::initializer_list<std::string_view> keys) {
    // The count rules out extra keys because the lists hold no duplicates: an object with six
    // members fails against five keys even if all five are present.
    if (object.size() != keys.size()) return false;
    for (const auto key : keys) {
        if (findField(object, key) == nullptr) return false;
    }
    return true;
}

// The two forms exclude each other: a plain state carrying "callRevision" is refused, and so is an
// event without it. The readers index with operator[] on a const object, which needs the key to
// exist, so this check has to run before those reads.
bool hasStateKeys(const Json& object, bool eventForm) {
    const auto [a, b, c, d, e] = stateKeys;
    return eventForm ? hasKeys(object, {a, b, c, d, e, "callRevision"}) : hasKeys(object, {a, b, c, d, e});
}

// Accepts 0 up to and including maxWireCounter. Zero is a valid counter here; readTransition adds
// its own lower limit of 1.
std::int64_t readRevision(const Json& value, std::string_view label) {
    const auto number = formatting::integerValue(value);
    if (!number || *number < 0 || *number > maxWireCounter) fail(invalid(label));
    return *number;
}

// A value that is not a string becomes nullopt first, so it ends in the same failure as an unknown
// word.
DirectCallMediaMode readMode(const Json& value, std::string_view label) {
    const auto mode = value.is_string() ? directCallMediaModeFromWire(toQString(value)) : std::nullopt;
    if (!mode) fail(invalid(label));
    return *mode;
}

// A time without a zone would be read as this computer's local time, which two devices of one
// call do not share; the backend always sends one.
Instant readTime(const Json& value, std::string_view label) {
    // The pattern is built once and reused. `\z` matches only at the very end, whereas `$` would
    // also accept a trailing newline. A time ending in "+02:00" or "Z" passes; "+0200", "z" or no
    // zone fails.
    static const QRegularExpression zoneSuffix(QStringLiteral("(Z|[+-][0-9]{2}:[0-9]{2})\\z"));
    if (!value.is_string()) fail(invalid(label));
    const QString text = toQString(value);
    if (!zoneSuffix.match(text).hasMatch()) fail(invalid(label));
    const auto instant = Instant::parseIso8601(text);
    if (!instant) fail(invalid(label));
    return instant->toUtc();
}

// Reads the change that belongs to a state whose mediaRevision is already known. Single fields are
// checked before the rules that link them, since those rules need the parsed status and times.
DirectCallMediaTransition readTransition(const Json& value, std::int64_t mediaRevision) {
    if (!value.is_object()) fail(QStringLiteral("transition is invalid."));
    const auto [k0, k1, k2, k3, k4, k5, k6] = transitionKeys;
    if (!hasKeys(value, {k0, k1, k2, k3, k4, k5, k6})) fail(QStringLiteral("transition fields are invalid."));

    DirectCallMediaTransition transition;
    transition.revision = readRevision(value["revision"], "transition.revision");
    // readRevision lets 0 through, but a change starts at 1. As the revision must also equal
    // mediaRevision, a state at revision 0 cannot carry a transition, and `mediaRevision - 1` in
    // readState cannot fall below 0.
    if (transition.revision < 1 || transition.revision != mediaRevision) {
        fail(QStringLiteral("transition.revision is invalid."));
    }

    const Json& requester = value["requesterUserId"];
    const Json& target = value["targetUserId"];
    // The id check also proves that both values are strings, which the conversions below rely on.
    if (!isBackendObjectId(requester) || !isBackendObjectId(target) || requester == target) {
        fail(QStringLiteral("transition participants are invalid."));
    }
    transition.requesterUserId = toQString(requester);
    transition.targetUserId = toQString(target);

    const Json& status = value["status"];
    const auto parsedStatus =
        status.is_string() ? directCallMediaTransitionStatusFromWire(toQString(status)) : std::nullopt;
    if (!parsedStatus) fail(QStringLiteral("transition.status is invalid."));
    transition.status = *parsedStatus;

    transition.requestedAt = readTime(value["requestedAt"], "transition.requestedAt");
    const Json& resolvedAt = value["resolvedAt"];
    if (!resolvedAt.is_null()) transition.resolvedAt = readTime(resolvedAt, "transition.resolvedAt");

    const bool pending = transition.status == DirectCallMediaTransitionStatus::pending;
    // Two equal flags mean a contradiction: pending with a resolution time (true == true), or
    // accepted or declined without one (false == false).
    if (pending == transition.resolvedAt.has_value()) {
        fail(QStringLiteral("transition resolution timestamp is invalid."));
    }
    // Equal times pass, so a change may be answered at the very moment it was requested.
    if (transition.resolvedAt && *transition.resolvedAt < transition.requestedAt) {
        fail(QStringLiteral("transition timestamps are invalid."));
    }
    transition.targetMode = readMode(value["targetMode"], "transition.targetMode");
    return transition;
}

// eventForm changes only the accepted key set. The value of "callRevision" is left to
// DirectCallMediaStateEvent::fromJson.
DirectCallMediaState readState(const Json& value, bool eventForm) {
    if (!value.is_object()) fail(QStringLiteral("Media state must be an object."));
    if (!hasStateKeys(value, eventForm)) fail(QStringLiteral("Media state fields are invalid."));

    DirectCallMediaState state;
    const Json& callId = value["callId"];
    if (!isBackendObjectId(callId)) fail(QStringLiteral("callId is invalid."));
    state.callId = toQString(callId);
    state.mediaMode = readMode(value["mediaMode"], "mediaMode");
    state.mediaRevision = readRevision(value["mediaRevision"], "mediaRevision");
    state.appliedMediaRevision = readRevision(value["appliedMediaRevision"], "appliedMediaRevision");
    // With a null transition this is the only rule linking the two counters; with a transition,
    // the exact check below applies as well.
    if (state.appliedMediaRevision > state.mediaRevision) {
        fail(QStringLiteral("appliedMediaRevision cannot exceed mediaRevision."));
    }

    const Json& transition = value["transition"];
    if (!transition.is_null()) {
        state.transition = readTransition(transition, state.mediaRevision);
        // A pending or accepted change still waits for both devices to apply it; a declined one
        // changes nothing, so it is applied as soon as it is answered.
        const bool declined = state.transition->status == DirectCallMediaTransitionStatus::declined;
        // At mediaRevision 4, a pending or accepted change needs appliedMediaRevision 3, while a
        // declined one needs 4.
        const std::int64_t expectedApplied = declined ? state.mediaRevision : state.mediaRevision - 1;
        if (state.appliedMediaRevision != expectedApplied) {
            fail(QStringLiteral("Media transition revision gap is invalid."));
        }
    }
    return state;
}

// `after` shows both devices having applied the change that `before` still shows as requested.
bool isPhysicalCompletion(const DirectCallMediaState& before, const DirectCallMediaState& after) {
    // The later state must be fully settled and exactly one step on. For example, 4 requested and
    // 3 applied with a change to video becomes 4 and 4, in video mode, with no transition.
    if (after.mediaRevision <= 0 || after.transition || after.appliedMediaRevision != after.mediaRevision ||
        after.mediaRevision != before.appliedMediaRevision + 1) {
        return false;
    }
    if (!before.transition || before.transition->revision != after.mediaRevision ||
        before.transition->targetMode != after.mediaMode) {
        return false;
    }
    // From pending, the old mode is not compared, so a completion is recognised even if the
    // accepted step was never held. From accepted, the old state must already show the final mode.
    // A declined change never completes.
    return before.transition->status == DirectCallMediaTransitionStatus::pending ||
           (before.transition->status == DirectCallMediaTransitionStatus::accepted &&
            before.mediaMode == after.mediaMode);
}

// Not the opposite of isPending: without a transition both return false.
bool isResolved(const std::optional<DirectCallMediaTransition>& transition) {
    return transition && transition->status != DirectCallMediaTransitionStatus::pending;
}

bool isPending(const std::optional<DirectCallMediaTransition>& transition) {
    return transition && transition->status == DirectCallMediaTransitionStatus::pending;
}

}  // namespace

// Each word is written out here and again in the reverse function, so a new mode needs both. A
// value outside the enumerators gives a null QString.
QString toWire(DirectCallMediaMode mode) {
    switch (mode) {
    case DirectCallMediaMode::audio: return QStringLiteral("audio");
    case DirectCallMediaMode::video: return QStringLiteral("video");
    }
    return {};
}

// The match is exact and case-sensitive: "Video" gives nullopt, and the caller decides whether
// that is an error.
std::optional<DirectCallMediaMode> directCallMediaModeFromWire(const QString& text) {
    if (text == u"audio") return DirectCallMediaMode::audio;
    if (text == u"video") return DirectCallMediaMode::video;
    return std::nullopt;
}

QString toWire(DirectCallMediaTransitionStatus status) {
    switch (status) {
    case DirectCallMediaTransitionStatus::pending: return QStringLiteral("pending");
    case DirectCallMediaTransitionStatus::accepted: return QStringLiteral("accepted");
    case DirectCallMediaTransitionStatus::declined: return QStringLiteral("declined");
    }
    return {};
}

std::optional<DirectCallMediaTransitionStatus> directCallMediaTransitionStatusFromWire(const QString& text) {
    if (text == u"pending") return DirectCallMediaTransitionStatus::pending;
    if (text == u"accepted") return DirectCallMediaTransitionStatus::accepted;
    if (text == u"declined") return DirectCallMediaTransitionStatus::declined;
    return std::nullopt;
}

Json DirectCallMediaTransition::toJson() const {
    Json object = Json::object();
    object["revision"] = revision;
    object["requesterUserId"] = formatting::textJson(requesterUserId);
    object["targetUserId"] = formatting::textJson(targetUserId);
    object["targetMode"] = formatting::textJson(toWire(targetMode));
    object["status"] = formatting::textJson(toWire(status));
    object["requestedAt"] = formatting::instantJson(requestedAt);
    // An empty time is written as null rather than left out, because hasKeys demands that the key
    // exists.
    object["resolvedAt"] = resolvedAt ? formatting::instantJson(*resolvedAt) : Json();
    return object;
}

DirectCallMediaState DirectCallMediaState::fromJson(const Json& value) { return readState(value, false); }

Json DirectCallMediaState::toJson() const {
    Json object = Json::object();
    object["callId"] = formatting::textJson(callId);
    object["mediaMode"] = formatting::textJson(toWire(mediaMode));
    object["mediaRevision"] = mediaRevision;
    object["appliedMediaRevision"] = appliedMediaRevision;
    object["transition"] = transition ? transition->toJson() : Json();
    return object;
}

// Covers the same fields as the defaulted operator==, so equal states hash alike. A field added to
// the struct joins the comparison by itself but has to be added here by hand.
size_t qHash(const DirectCallMediaState& state, size_t seed) noexcept {
    seed = qHashMulti(seed, state.callId, int(state.mediaMode), state.mediaRevision, state.appliedMediaRevision);
    // -1 stands for "no transition". The global qualifier is needed because the qHash declared in
    // this namespace hides Qt's overload for int.
    if (!state.transition) return ::qHash(-1, seed);
    const DirectCallMediaTransition& t = *state.transition;
    seed = qHashMulti(seed, t.revision, t.requesterUserId, t.targetUserId, int(t.targetMode), int(t.status));
    seed = formatting::qHash(t.requestedAt, seed);
    return t.resolvedAt ? formatting::qHash(*t.resolvedAt, seed) : ::qHash(-1, seed);
}

DirectCallMediaStateEvent DirectCallMediaStateEvent::fromJson(const Json& value) {
    // This has to run first: it proves that the value is an object holding "callRevision", which
    // the next line indexes directly.
    DirectCallMediaState media = readState(value, true);
    const std::int64_t callRevision = readRevision(value["callRevision"], "callRevision");
    return DirectCallMediaStateEvent{callRevision, std::move(media)};
}

QString toName(DirectCallMediaMergeKind kind) {
    switch (kind) {
    case DirectCallMediaMergeKind::applied: return QStringLiteral("applied");
    case DirectCallMediaMergeKind::duplicate: return QStringLiteral("duplicate");
    case DirectCallMediaMergeKind::stale: return QStringLiteral("stale");
    case DirectCallMediaMergeKind::conflict: return QStringLiteral("conflict");
    }
    return {};
}

// Tests run from coarse to fine, and the later ones assume the same call and the same
// mediaRevision. Only `applied` means that the incoming state should take over.
DirectCallMediaMergeKind compareDirectCallMediaState(const DirectCallMediaState& held,
                                                     const DirectCallMediaState& incoming) {
    using Kind = DirectCallMediaMergeKind;
    if (held.callId != incoming.callId) return Kind::conflict;
    // With 4 requested and 4 applied held, an incoming 5 and 4 is applied, while 5 and 3 is a
    // conflict.
    if (incoming.mediaRevision > held.mediaRevision) {
        // Both devices never un-apply a change: a newer request with less applied is another history.
        return incoming.appliedMediaRevision < held.appliedMediaRevision ? Kind::conflict : Kind::applied;
    }
    if (incoming.mediaRevision < held.mediaRevision) return Kind::stale;
    if (held == incoming) return Kind::duplicate;
    // The same revision both as requested and as applied by both devices: the applied one is newer.
    if (isPhysicalCompletion(held, incoming)) return Kind::applied;
    // The same test with the roles swapped: the held state already shows the completion, so the
    // incoming one arrived late.
    if (isPhysicalCompletion(incoming, held)) return Kind::stale;
    // An answer outranks the open request of the same revision, whether it was accepted or
    // declined.
    if (isPending(held.transition) && isResolved(incoming.transition)) return Kind::applied;
    if (isResolved(held.transition) && isPending(incoming.transition)) return Kind::stale;
    // What remains has no order, such as one side accepted and the other declined at the same
    // revision.
    return Kind::conflict;
}

}  // namespace trivalo::calls
