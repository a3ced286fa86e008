#pragma once

#include "features/conversations/domain/attachment_storage_values.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::conversations {

// How large the attachment cache may grow and how long an unused file stays.
struct AttachmentCachePolicy {
    AttachmentCacheSizeLimit sizeLimit = AttachmentCacheSizeLimit::gb1;
    AttachmentCacheRetention retention = AttachmentCacheRetention::days30;

    // Stored ids as the settings keep them; an unknown or missing id gives that field's default
    // alone, so loading a policy never fails.
    static AttachmentCachePolicy fromStored(const std::optional<QString>& sizeLimit,
                                            const std::optional<QString>& retention);

    friend bool operator==(const AttachmentCachePolicy&, const AttachmentCachePolicy&) = default;
};

// The settings' store of the policy. `load` never fails: nothing stored, or a stored text that
// cannot be read, answers the default.
class AttachmentCachePolicyRepository {
public:
    virtual ~AttachmentCachePolicyRepository() = default;
    virtual QCoro::Task<AttachmentCachePolicy> load() = 0;
};

// The complete names one application of the policy deleted.
struct AttachmentCachePolicyResult {
    QSet<QString> deletedCompleteNames;
};

// Applies `policy` to the listed folders (each already resolved): stale partial files first, then
// files last used before the retention cutoff, then the least recently used until the size limit
// holds. Names in `protectedNames` (complete names, and the partial files of their digests) are
// never deleted but still count towards the size. Reads only listings and metadata.
AttachmentCachePolicyResult applyCachePolicyToFolders(const QStringList& resolvedFolders,
                                                      const AttachmentCachePolicy& policy,
                                                      const QDateTime& now,
                                                      const QSet<QString>& protectedNames);

}  // namespace trivalo::conversations
