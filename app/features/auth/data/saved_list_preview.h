#pragma once

#include "base/json_reading.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace trivalo::config {
struct AppEnvironment;
}

namespace trivalo::auth {

// One row of the saved conversation list.
struct LocalListEntry {
    QString id;
    QString title;
    bool group = false;

    // {"id", "title", "group"} in that order. Fails like LocalListSnapshot::decode.
    nlohmann::ordered_json toJson() const;
    // Exactly three keys, texts not blank and at most 256 UTF-16 units; else FormatException
    // "Invalid local list entry".
    static LocalListEntry parse(const nlohmann::ordered_json& value);

    friend bool operator==(const LocalListEntry&, const LocalListEntry&) = default;
};

namespace local_list_errors {
inline const QString tooLarge = QStringLiteral("Local list too large");
inline const QString invalidSnapshot = QStringLiteral("Invalid local list snapshot");
inline const QString invalidEntry = QStringLiteral("Invalid local list entry");
inline const QString duplicateEntry = QStringLiteral("Duplicate local list entry");
}  // namespace local_list_errors

// A read-only copy of the conversation list, shown while a stored session restores. It is tied
// to one configuration (scope), one user and one session generation, and expires 24 hours after
// the server last confirmed it, so a stale or foreign list can never be shown as current.
struct LocalListSnapshot {
    static constexpr int maxEntries = 100;
    static constexpr qint64 lifetimeMs = 86'400'000;

    QString scope;
    QString user;
    int64_t generation = 0;
    QDateTime verifiedAt;  // UTC, millisecond precision
    QDateTime seenAt;      // UTC, never before verifiedAt
    bool truncated = false;
    std::vector<LocalListEntry> entries;

    // Not before verifiedAt nor seenAt, and before verifiedAt + 24 h.
    bool validAt(const QDateTime& time) const;
    LocalListSnapshot observedAt(const QDateTime& time) const;

    // The compact JSON text; decodes its own output first, so it fails exactly as decode would.
    QString encode() const;
    // FormatException with one of local_list_errors; the first broken rule wins.
    static LocalListSnapshot decode(const QString& text);

    friend bool operator==(const LocalListSnapshot&, const LocalListSnapshot&) = default;
};

// The JSON array [mode, useRemoteApi, apiBaseUrl, wsUrl] (URLs with dot segments removed): a
// list saved against one backend is never shown against another.
QString localListScope(const config::AppEnvironment& environment);

}  // namespace trivalo::auth
