#pragma once

#include "base/instant.h"
#include "base/json_reading.h"

#include <QList>
#include <QString>

#include <compare>
#include <optional>

namespace trivalo::conversations {

enum class RemotePresenceStatus { online, offline, unknown };

QString toWire(RemotePresenceStatus status);
std::optional<RemotePresenceStatus> presenceStatusFromWire(const QString& wire);

// A non-negative integer of up to 40 decimal digits, beyond any fixed-width type. Held as its
// canonical decimal text (no sign, no leading zero), so comparing by length then by text compares
// the numbers.
class PresenceRevision {
public:
    // None unless the text matches ^(0|[1-9][0-9]{0,39})$.
    static std::optional<PresenceRevision> parse(const QString& text);

    const QString& toString() const noexcept { return _digits; }

    friend bool operator==(const PresenceRevision&, const PresenceRevision&) = default;
    friend std::strong_ordering operator<=>(const PresenceRevision& a, const PresenceRevision& b) {
        if (a._digits.size() != b._digits.size()) return a._digits.size() <=> b._digits.size();
        const int order = QString::compare(a._digits, b._digits);
        return order < 0 ? std::strong_ordering::less
                         : order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    explicit PresenceRevision(QString digits) : _digits(std::move(digits)) {}
    QString _digits;
};

// One user's presence as the server reports it. Its instants keep the zone they were read with:
// the reconciler orders only live updates whose timestamp is UTC.
struct RemotePresence {
    QString userId;
    RemotePresenceStatus status = RemotePresenceStatus::unknown;
    std::optional<formatting::Instant> lastSeen;  // only for offline users
    std::optional<formatting::Instant> timestamp;
    std::optional<QString> epoch;
    std::optional<PresenceRevision> revision;
    std::optional<QString> lastSeenBasis;  // "disconnect", "lease_expiry", "persisted" or "background"

    // None for a presence that breaks any rule; never raises.
    static std::optional<RemotePresence> tryParse(const formatting::Json& json);
    static RemotePresence unknown(QString userId);

    // Every field equal; instants equal only at the same moment and in the same zone kind.
    bool sameState(const RemotePresence& other) const;
};

// The whole set of presences the client currently believes, one per observed user.
struct PresenceSnapshot {
    QList<RemotePresence> presences;
};

}  // namespace trivalo::conversations
