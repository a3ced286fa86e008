/*
 * Reads a cache policy from stored settings and applies it to folders on disk. One walk deletes
 * unprotected partial files and collects the eligible complete ones into a list; the age pass and
 * then the size pass both work on that list. The order matters: a file deleted for its age leaves
 * the list, so the size pass does not count it, while one that could not be deleted stays and
 * still takes up room.
 */
#include "features/conversations/data/attachment_cache/attachment_cache_policy.h"

#include "features/conversations/data/attachment_cache/attachment_cache_files.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace trivalo::conversations {

namespace cache = attachment_cache;

AttachmentCachePolicy AttachmentCachePolicy::fromStored(const std::optional<QString>& sizeLimit,
                                                        const std::optional<QString>& retention) {
    AttachmentCachePolicy policy;
    if (sizeLimit) {
        policy.sizeLimit = attachmentCacheSizeLimitFromStorage(*sizeLimit).value_or(policy.sizeLimit);
    }
    if (retention) {
        policy.retention = attachmentCacheRetentionFromStorage(*retention).value_or(policy.retention);
    }
    return policy;
}

namespace {

struct CompleteFile {
    QString path;
    QString name;
    qint64 length = 0;
    QDateTime lastUsed;
};

}  // namespace

AttachmentCachePolicyResult applyCachePolicyToFolders(const QStringList& resolvedFolders,
                                                      const AttachmentCachePolicy& policy,
                                                      const QDateTime& now,
                                                      const QSet<QString>& protectedNames) {
    AttachmentCachePolicyResult result;
    std::vector<CompleteFile> files;
    for (const QString& folder : resolvedFolders) {
        for (const QString& name : cache::listEntries(folder)) {
            const QString path = folder + u'/' + name;
            if (cache::isPartialName(name)) {
                if (!cache::isProtectedPartial(name, protectedNames) && cache::isEligibleCacheFile(folder, path)) {
                    cache::deleteEntry(path);
                }
            } else if (cache::isCompleteName(name) && cache::isEligibleCacheFile(folder, path)) {
                // Size and time are read once here; both passes decide by these values, with times
                // in UTC like the cutoff.
                const QFileInfo info(path);
                files.push_back({path, name, info.size(), info.lastModified().toUTC()});
            }
        }
    }

    if (const auto age = maxAge(policy.retention)) {
        const QDateTime cutoff = now.toUTC().addSecs(-age->count());
        std::erase_if(files, [&](const CompleteFile& file) {
            // The cutoff itself still counts as recent: with a maximum age of 60 seconds, a file
            // used 60 seconds ago stays and one used 61 seconds ago goes.
            if (protectedNames.contains(file.name) || file.lastUsed >= cutoff) {
                return false;
            }
            switch (cache::deleteEntry(file.path)) {
            case cache::DeleteOutcome::deleted:
                result.deletedCompleteNames.insert(file.name);
                return true;
            // Already gone, so it must leave the list as well, or its length would count in the
            // size pass; it is not reported as deleted.
            case cache::DeleteOutcome::missing:
                return true;
            case cache::DeleteOutcome::failed:
                return false;
            }
            return false;
        });
    }

    if (const auto limit = maxBytes(policy.sizeLimit)) {
        qint64 total = 0;
        for (const CompleteFile& file : files) {
            total += file.length;
        }
        std::sort(files.begin(), files.end(), [](const CompleteFile& a, const CompleteFile& b) {
            return a.lastUsed != b.lastUsed ? a.lastUsed < b.lastUsed : a.name < b.name;
        });
        // With lengths 40, 50 and 30 from oldest to newest and a limit of 100, the total is 120;
        // deleting the first gives 80 and the loop stops.
        for (const CompleteFile& file : files) {
            if (total <= *limit) {
                break;
            }
            if (protectedNames.contains(file.name)) {
                continue;
            }
            switch (cache::deleteEntry(file.path)) {
            case cache::DeleteOutcome::deleted:
                result.deletedCompleteNames.insert(file.name);
                total -= file.length;
                break;
            case cache::DeleteOutcome::missing:
                total -= file.length;
                break;
            // The file still takes its space, so the total stays and the loop goes on to newer
            // files.
            case cache::DeleteOutcome::failed:
                break;
            }
        }
    }
    return result;
}

}  // namespace trivalo::conversations
