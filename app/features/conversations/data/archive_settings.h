#pragma once

#include "base/json_reading.h"
#include "core/network/api_client.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

namespace trivalo::conversations {

// The server's per-user list settings about archiving and groups. Direct conversations keep
// their archive and pin state in their own list entry instead, so only groups appear here.
struct ArchivePreferences {
    // An archived conversation stays archived when a new message arrives.
    bool keepArchived = false;
    QSet<QString> archivedGroups;
    QSet<QString> pinnedGroups;

    // The body of the settings read. Array elements that are not texts are skipped; a missing
    // "pinnedGroups" means none. Throws FormatException "Preferências indisponíveis." when
    // "keepArchived" is not a boolean or "archivedGroups" not an array.
    static ArchivePreferences fromJson(const formatting::Json& body);

    friend bool operator==(const ArchivePreferences&, const ArchivePreferences&) = default;
};

namespace archive_settings {

inline const QString unavailableText = QStringLiteral("Preferências indisponíveis.");

// The settings resource itself: read it, or write {"keepArchived": bool} to it.
QString settingsPath();
// A group's archive flag ({"archived": bool}) and its pin ({"pinned": bool}). The id is one
// percent-encoded path segment, so an id carrying "/", "?" or "#" can only ever name that group;
// an id no segment can hold ("", ".", "..") throws ArgumentError and nothing is built.
QString groupPath(const QString& groupId);
QString groupPinPath(const QString& groupId);

formatting::Json keepArchivedBody(bool keepArchived);
formatting::Json groupArchivedBody(bool archived);
formatting::Json groupPinnedBody(bool pinned);

}  // namespace archive_settings

// Writes one setting: a session-bound PUT of `body` to `path`, handed the same check, awaited
// until the server answered. Nothing is sent, and it completes normally, when the check already
// answers false. The request's failures reach the caller.
QCoro::Task<void> updateArchiveSetting(network::ApiClient& client, QString path, formatting::Json body,
                                       network::IsCurrent isCurrent);

}  // namespace trivalo::conversations
