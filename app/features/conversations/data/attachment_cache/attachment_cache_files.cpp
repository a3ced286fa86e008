/*
 * Names the files of an attachment cache, recognises them again and does the basic folder and file
 * work on them. A finished file and its partial downloads begin with the same 64 hex digits,
 * hashed from the attachment id, which is how a partial is matched to its attachment. Failures are
 * reported through return values.
 */
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace trivalo::conversations::attachment_cache {

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString completeName(const QString& attachmentId) {
    return sha256Hex(attachmentId) + QStringLiteral(".attachment");
}

bool isCompleteName(const QString& name) {
    // \z, unlike $, does not accept a trailing line break. Only lower-case digits match, as
    // toHex() writes them.
    static const QRegularExpression pattern(QStringLiteral("\\A[a-f0-9]{64}\\.attachment\\z"));
    return pattern.match(name).hasMatch();
}

bool isPartialName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[a-f0-9]{64}\\.[0-9]+\\.downloading\\z"));
    return pattern.match(name).hasMatch();
}

// Expects a name made by completeName(), whose first 64 characters are the hash. The random number
// keeps repeated downloads of one attachment from normally sharing a file.
QString newPartialName(const QString& completeName) {
    const quint32 random = QRandomGenerator::system()->generate();
    return completeName.left(64) + u'.' + QString::number(random) + QStringLiteral(".downloading");
}

bool isProtectedPartial(const QString& name, const QSet<QString>& activeNames) {
    if (!isPartialName(name)) {
        return false;
    }
    for (const QString& active : activeNames) {
        // Only the hash is compared, so an active name protects every partial of its attachment,
        // whatever the random number.
        if (active.size() >= 64 && name.startsWith(active.left(64) + u'.')) {
            return true;
        }
    }
    return false;
}

bool isEligibleCacheFile(const QString& resolvedFolder, const QString& entryPath) {
    const QFileInfo info(entryPath);
    if (!info.exists() || !info.isFile()) {  // both follow links
        return false;
    }
    const QString resolved = info.canonicalFilePath();
    // The resolved path is compared, so a link inside the folder that points outside is refused.
    // The added slash keeps "/c/voice2/x" from passing for the folder "/c/voice"; `resolvedFolder`
    // must itself be canonical.
    return !resolved.isEmpty() && resolved.startsWith(resolvedFolder + u'/');
}

std::optional<QString> authoritativeRoot(const QString& cacheRoot) {
    if (!QDir().mkpath(cacheRoot)) {
        return std::nullopt;
    }
    const QString resolved = QFileInfo(cacheRoot).canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    return resolved;
}

bool isUsableVoiceFolder(const QString& path) {
    const QFileInfo info(path);
    // The two paths differ when any part of `path` is a link, so a folder reached through one is
    // refused.
    return info.exists() && info.isDir() && info.canonicalFilePath() == QDir::cleanPath(info.absoluteFilePath());
}

QStringList listEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

DeleteOutcome deleteEntry(const QString& path) {
    // Removal is tried first and the cause looked up afterwards, so an entry that vanished in the
    // meantime counts as missing, not failed.
    if (QFile::remove(path)) {
        return DeleteOutcome::deleted;
    }
    // QFileInfo::exists follows links: a dangling link still stands in the folder.
    return QFileInfo(path).isSymLink() || QFileInfo::exists(path) ? DeleteOutcome::failed : DeleteOutcome::missing;
}

bool setLastUsed(const QString& path, const QDateTime& when) {
    QFile file(path);
    // ExistingOnly keeps ReadWrite from creating an empty file when the path is missing; the time
    // can only be set on an open file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        return false;
    }
    return file.setFileTime(when, QFileDevice::FileModificationTime);
}

}  // namespace trivalo::conversations::attachment_cache
