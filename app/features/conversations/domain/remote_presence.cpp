/*
 * Turns one presence object from JSON into a RemotePresence, and compares two presences field by
 * field. Parsing checks the required id and status first, then passes the optional fields through
 * two small readers that treat missing and null alike. Failures travel back as false or an empty
 * optional, and the first one discards the whole presence. The rule that ties lastSeen to the
 * status is applied only after the fields have passed.
 */
#include "features/conversations/domain/remote_presence.h"

#include <QRegularExpression>

namespace trivalo::conversations {

using formatting::Instant;
using formatting::Json;

namespace {

// Missing or null: present but empty; a valid text: its instant; anything else: failure.
bool readInstant(const Json& json, const char* key, std::optional<Instant>& out) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) return false;
    out = Instant::parseIso8601(formatting::toQString(*value));
    // An unreadable text leaves `out` empty, so the output itself tells whether parsing worked.
    return out.has_value();
}

// Missing or null: none; a text that passes `accept`: the text; anything else: failure.
template <typename Accept>
bool readText(const Json& json, const char* key, std::optional<QString>& out, Accept accept) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || value->is_null()) return true;
    if (!value->is_string()) return false;
    QString text = formatting::toQString(*value);
    // The text is tested before `out` is touched, so a refused text never reaches the caller's
    // field.
    if (!accept(text)) return false;
    out = std::move(text);
    return true;
}

bool sameInstant(const std::optional<Instant>& a, const std::optional<Instant>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Both are present or both absent by now, so testing `a` alone guards both dereferences.
    return !a || (*a == *b && a->isUtc() == b->isUtc());
}

}  // namespace

QString toWire(RemotePresenceStatus status) {
    switch (status) {
    case RemotePresenceStatus::online: return QStringLiteral("online");
    case RemotePresenceStatus::offline: return QStringLiteral("offline");
    case RemotePresenceStatus::unknown: return QStringLiteral("unknown");
    }
    return {};
}

std::optional<RemotePresenceStatus> presenceStatusFromWire(const QString& wire) {
    // Searching through toWire keeps both directions in step. A new status must be added to this
    // list as well as to the switch, or its text is refused on reading.
    for (const auto status : {RemotePresenceStatus::online, RemotePresenceStatus::offline,
                              RemotePresenceStatus::unknown}) {
        if (toWire(status) == wire) return status;
    }
    return std::nullopt;
}

std::optional<PresenceRevision> PresenceRevision::parse(const QString& text) {
    // One leading digit plus up to 39 more gives the 40-digit limit. "0" and "10" pass while "007"
    // fails, which ordering by length relies on: "9" sorts below "10" because it is shorter. \z
    // also refuses a trailing newline, which $ would let through.
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,39})\\z"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    return PresenceRevision(text);
}

std::optional<RemotePresence> RemotePresence::tryParse(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    RemotePresence presence;
    const Json* userId = formatting::findField(json, "userId");
    // get_ref throws on a value of another type, so is_string() has to be tested first.
    if (userId == nullptr || !userId->is_string() || userId->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    presence.userId = formatting::toQString(*userId);

    const Json* status = formatting::findField(json, "status");
    if (status == nullptr || !status->is_string()) return std::nullopt;
    const auto parsedStatus = presenceStatusFromWire(formatting::toQString(*status));
    if (!parsedStatus) return std::nullopt;
    presence.status = *parsedStatus;

    if (!readInstant(json, "lastSeen", presence.lastSeen)) return std::nullopt;
    if (!readInstant(json, "timestamp", presence.timestamp)) return std::nullopt;

    static const QRegularExpression epochPattern(QStringLiteral(
        "^[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}\\z"));
    if (!readText(json, "epoch", presence.epoch,
                  [](const QString& text) { return epochPattern.match(text).hasMatch(); })) {
        return std::nullopt;
    }
    // Read as plain text first because readText fills a QString; the second parse further down
    // cannot fail, as the same text has already passed.
    std::optional<QString> revisionText;
    if (!readText(json, "revision", revisionText,
                  [](const QString& text) { return PresenceRevision::parse(text).has_value(); })) {
        return std::nullopt;
    }
    if (!readText(json, "lastSeenBasis", presence.lastSeenBasis, [](const QString& text) {
            return text == u"disconnect" || text == u"lease_expiry" || text == u"persisted"
                || text == u"background";
        })) {
        return std::nullopt;
    }

    // lastSeen is still validated for users who are not offline: a malformed one refuses the
    // presence, a well-formed one is dropped here.
    if (presence.status != RemotePresenceStatus::offline) presence.lastSeen.reset();
    if (revisionText) presence.revision = PresenceRevision::parse(*revisionText);
    return presence;
}

RemotePresence RemotePresence::unknown(QString userId) {
    RemotePresence presence;
    presence.userId = std::move(userId);
    presence.status = RemotePresenceStatus::unknown;
    return presence;
}

// The timestamp takes part, so a repeated report that differs only in its time counts as another
// state.
bool RemotePresence::sameState(const RemotePresence& other) const {
    return userId == other.userId && status == other.status && sameInstant(lastSeen, other.lastSeen)
        && sameInstant(timestamp, other.timestamp) && epoch == other.epoch && revision == other.revision
        && lastSeenBasis == other.lastSeenBasis;
}

}  // namespace trivalo::conversations
