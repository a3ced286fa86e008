/*
 * Maps the two attachment cache settings, size limit and retention, to their stored text, their
 * Portuguese label and their numeric bound. Reading a stored text back runs the same storage
 * switch over a table of the members until one matches, so both directions share one spelling. The
 * functions keep no state and can be called in any order.
 */
#include "features/conversations/domain/attachment_storage_values.h"

namespace trivalo::conversations {

namespace {

// The lookup from storage searches only this table. A new member must be added here as well as to
// the switches, or it would be stored but not recognised when read back.
constexpr AttachmentCacheSizeLimit kSizeLimits[] = {AttachmentCacheSizeLimit::mb500, AttachmentCacheSizeLimit::gb1,
                                                    AttachmentCacheSizeLimit::gb2, AttachmentCacheSizeLimit::gb5,
                                                    AttachmentCacheSizeLimit::unlimited};
constexpr AttachmentCacheRetention kRetentions[] = {AttachmentCacheRetention::days7, AttachmentCacheRetention::days30,
                                                    AttachmentCacheRetention::days90, AttachmentCacheRetention::year1,
                                                    AttachmentCacheRetention::keepForever};
// 64-bit, so that the products below fit: 5120 * kMiB is 5368709120, more than a 32-bit int can
// hold.
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kDay = 86400;

}  // namespace

QString storageValue(AttachmentCacheSizeLimit limit) {
    switch (limit) {
    case AttachmentCacheSizeLimit::mb500: return QStringLiteral("mb500");
    case AttachmentCacheSizeLimit::gb1: return QStringLiteral("gb1");
    case AttachmentCacheSizeLimit::gb2: return QStringLiteral("gb2");
    case AttachmentCacheSizeLimit::gb5: return QStringLiteral("gb5");
    case AttachmentCacheSizeLimit::unlimited: return QStringLiteral("unlimited");
    }
    // Reached only for a value outside the enum, such as one cast from an integer.
    return {};
}

// Tries the stored form of each limit in table order: "gb2" matches at the third entry, while
// "GB2" matches none because the comparison is case-sensitive.
std::optional<AttachmentCacheSizeLimit> attachmentCacheSizeLimitFromStorage(const QString& text) {
    for (const auto limit : kSizeLimits) {
        if (storageValue(limit) == text) return limit;
    }
    return std::nullopt;
}

QString label(AttachmentCacheSizeLimit limit) {
    switch (limit) {
    case AttachmentCacheSizeLimit::mb500: return QStringLiteral("500 MB");
    case AttachmentCacheSizeLimit::gb1: return QStringLiteral("1 GB");
    case AttachmentCacheSizeLimit::gb2: return QStringLiteral("2 GB");
    case AttachmentCacheSizeLimit::gb5: return QStringLiteral("5 GB");
    case AttachmentCacheSizeLimit::unlimited: return QStringLiteral("Sem limite");
    }
    return {};
}

// The labels say MB and GB, but the bounds count in binary units: mb500 gives 524288000 bytes and
// gb1 gives 1073741824.
std::optional<std::int64_t> maxBytes(AttachmentCacheSizeLimit limit) {
    switch (limit) {
    case AttachmentCacheSizeLimit::mb500: return 500 * kMiB;
    case AttachmentCacheSizeLimit::gb1: return 1024 * kMiB;
    case AttachmentCacheSizeLimit::gb2: return 2048 * kMiB;
    case AttachmentCacheSizeLimit::gb5: return 5120 * kMiB;
    case AttachmentCacheSizeLimit::unlimited: return std::nullopt;
    }
    return std::nullopt;
}

QString storageValue(AttachmentCacheRetention retention) {
    switch (retention) {
    case AttachmentCacheRetention::days7: return QStringLiteral("days7");
    case AttachmentCacheRetention::days30: return QStringLiteral("days30");
    case AttachmentCacheRetention::days90: return QStringLiteral("days90");
    case AttachmentCacheRetention::year1: return QStringLiteral("year1");
    // Changing this word would leave settings already stored as "forever" unmatched when they are
    // read back.
    case AttachmentCacheRetention::keepForever: return QStringLiteral("forever");
    }
    return {};
}

std::optional<AttachmentCacheRetention> attachmentCacheRetentionFromStorage(const QString& text) {
    for (const auto retention : kRetentions) {
        if (storageValue(retention) == text) return retention;
    }
    return std::nullopt;
}

QString label(AttachmentCacheRetention retention) {
    switch (retention) {
    case AttachmentCacheRetention::days7: return QStringLiteral("7 dias");
    case AttachmentCacheRetention::days30: return QStringLiteral("30 dias");
    case AttachmentCacheRetention::days90: return QStringLiteral("90 dias");
    case AttachmentCacheRetention::year1: return QStringLiteral("1 ano");
    case AttachmentCacheRetention::keepForever: return QStringLiteral("Manter sempre");
    }
    return {};
}

// Fixed lengths with no calendar involved: days7 is 604800 seconds, and year1 is 365 days,
// 31536000 seconds, leap year or not.
std::optional<std::chrono::seconds> maxAge(AttachmentCacheRetention retention) {
    switch (retention) {
    case AttachmentCacheRetention::days7: return std::chrono::seconds(7 * kDay);
    case AttachmentCacheRetention::days30: return std::chrono::seconds(30 * kDay);
    case AttachmentCacheRetention::days90: return std::chrono::seconds(90 * kDay);
    case AttachmentCacheRetention::year1: return std::chrono::seconds(365 * kDay);
    case AttachmentCacheRetention::keepForever: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace trivalo::conversations
