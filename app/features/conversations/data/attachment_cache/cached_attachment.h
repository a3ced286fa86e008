#pragma once

#include "features/conversations/domain/attachment.h"

#include <QSet>
#include <QString>

#include <cstdint>

namespace trivalo::conversations {

// An attachment whose whole file is in the cache.
struct CachedAttachment {
    Attachment attachment;
    QString file;  // absolute path of the complete file
};

struct AttachmentCacheUsage {
    std::int64_t bytes = 0;
    int files = 0;
};

struct AttachmentCacheClearResult {
    int failedFiles = 0;  // could not be deleted and still exist
    QSet<QString> deletedCompleteNames;
};

}  // namespace trivalo::conversations
