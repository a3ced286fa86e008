#include "features/conversations/application/attachments/attachment_cache_management.h"

namespace trivalo::conversations {

QString formatAttachmentCacheBytes(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024;
    constexpr std::int64_t mib = kib * 1024;
    constexpr std::int64_t gib = mib * 1024;
    if (bytes < kib) return QString::number(bytes) + QStringLiteral(" B");
    const auto scaled = [bytes](std::int64_t unit, QStringView suffix) {
        // QString::number never localises, so the separator stays a point.
        return QString::number(static_cast<double>(bytes) / static_cast<double>(unit), 'f', 1) + u' ' + suffix;
    };
    if (bytes < mib) return scaled(kib, u"KB");
    if (bytes < gib) return scaled(mib, u"MB");
    return scaled(gib, u"GB");
}

}  // namespace trivalo::conversations
