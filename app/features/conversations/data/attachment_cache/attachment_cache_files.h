#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::conversations {

// Names and file checks of the attachment cache. The cache is content-addressed by the digest of
// the attachment id, so a hostile id never reaches a path; what is on disk is still outside input
// (a link placed in the folder may point anywhere), hence every read, count and delete first asks
// isEligibleCacheFile.
namespace attachment_cache {

inline constexpr auto folderName = "attachment-cache-v1";

// Lower-case hexadecimal SHA-256 of the UTF-8 text (64 characters).
QString sha256Hex(const QString& text);
// The file name of an attachment's whole download: digest + ".attachment".
QString completeName(const QString& attachmentId);
bool isCompleteName(const QString& name);
bool isPartialName(const QString& name);
// digest + "." + a secure random integer in [0, 2^32) + ".downloading".
QString newPartialName(const QString& completeName);
// A partial file of a name that is being read or written must survive maintenance.
bool isProtectedPartial(const QString& name, const QSet<QString>& activeNames);

// `folder` must already be resolved (links followed). True when `entryPath`, following links, is a
// regular file that lies inside that folder; any error answers false.
bool isEligibleCacheFile(const QString& resolvedFolder, const QString& entryPath);

// The cache root created with its parents if missing, with links resolved; none when that fails.
std::optional<QString> authoritativeRoot(const QString& cacheRoot);
// A voice folder is used only when it is a folder that is not reached through a link.
bool isUsableVoiceFolder(const QString& path);

// The names of one folder's entries, one level deep, links not followed.
QStringList listEntries(const QString& folder);

enum class DeleteOutcome { deleted, failed, missing };
DeleteOutcome deleteEntry(const QString& path);

// Errors are the caller's to ignore.
bool setLastUsed(const QString& path, const QDateTime& when);

}  // namespace attachment_cache
}  // namespace trivalo::conversations
