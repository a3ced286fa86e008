#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace trivalo::profile {

// A key that is not 64 lowercase hex digits, or an image the cache does not take.
class AvatarCacheArgumentError : public Exception {
public:
    using Exception::Exception;
};

// A write whose files were swapped or linked under it.
class AvatarCacheFileError : public Exception {
public:
    using Exception::Exception;
};

// A folder so full of foreign names that counting it would be unbounded work.
class AvatarCacheStateError : public Exception {
public:
    using Exception::Exception;
};

// Avatar images by cache key (avatarCacheKey): a small most-recently-used store in memory and a
// folder of self-checking entry files under the application-support folder. Reads and evictions
// never fail because of the disk; a missing, unusable or linked folder simply turns the disk level
// off. Every disk operation of every instance runs on one process-wide queue, one at a time, so a
// read never sees a half-written entry and a write may delete any leftover partial file it finds.
class AvatarImageCache {
public:
    using IsCurrent = std::function<bool()>;

    static constexpr qint64 maxImageBytes = 5'242'880;
    static constexpr qint64 entryHeaderBytes = 45;
    static constexpr qint64 diskBudgetBytes = 67'108'864;
    static constexpr int diskEntryLimit = 128;
    static constexpr int folderListingLimit = 4'096;
    static constexpr qint64 memoryBudgetBytes = 16'777'216;
    static constexpr int memoryEntryLimit = 64;
    static inline const QString folderName = QStringLiteral("trivalo_avatar_cache_v1");

    // `applicationSupport` is the folder the cache folder lives in; `clock` stamps read entries
    // (least recently used entries leave the disk first) and must outlive the cache's disk work.
    AvatarImageCache(QString applicationSupport, async::Clock& clock);
    ~AvatarImageCache();

    AvatarImageCache(const AvatarImageCache&) = delete;
    AvatarImageCache& operator=(const AvatarImageCache&) = delete;

    // The image held in memory, now: a view shows it in its first frame.
    std::optional<AvatarImageData> peek(const QString& key);
    // Memory, else the disk entry (kept in memory afterwards unless clearMemory ran meanwhile).
    async::Future<std::optional<AvatarImageData>> read(const QString& key);
    // Stores the entry (atomically replacing an older one) and keeps the image in memory. Once
    // `isCurrent` answers anything but true the write stops silently, leaving no partial file.
    async::Future<void> write(const QString& key, AvatarImageData image, IsCurrent isCurrent);
    // Forgets the key in memory and on disk.
    async::Future<void> evict(const QString& key);
    // Empties the memory level; reads and writes still queued do not put their image back.
    void clearMemory();

    // The entry file image of `image` (exposed for tests that damage entries on purpose).
    static QByteArray encodeEntry(const AvatarImageData& image);

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace trivalo::profile
