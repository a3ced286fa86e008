/*
 * Stores avatar images in two levels: a size-limited list in memory and one checksummed file per
 * key on disk. A read tries memory first and otherwise queues a disk read, which checks the entry,
 * puts it in memory and renews its file time. A write encodes the entry at once, then on the queue
 * makes room, fills a partial file, renames it into place and only then updates memory. Queued
 * jobs share ownership of the state, so they can finish after the cache object is gone. Each read
 * or write carries the memory generation of the moment it was requested, which lets clearMemory
 * cancel its effect on memory.
 */
#include "features/profile/data/avatar_image_cache.h"

#include "core/async/serial_queue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace trivalo::profile {

namespace {

// The position in this array is stored as byte 8 of each entry file. Reordering or removing types
// would make existing entries decode under another type; a new type belongs at the end.
const std::array<QString, 4> contentTypes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                             QStringLiteral("image/gif"), QStringLiteral("image/webp")};
// These seven bytes fill offsets 0 to 6, which is why decodeEntry finds the version at 7. A magic
// of another length would shift every later field and break the 45-byte header.
const QByteArray magic = QByteArrayLiteral("TAVATAR");
constexpr char formatVersion = 1;

const QRegularExpression& keyPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    return pattern;
}
// The captured group hands makeRoom the key, so it can tell whether the incoming entry replaces a
// file already there.
const QRegularExpression& completePattern() {
    static const QRegularExpression pattern(QStringLiteral("^([a-f0-9]{64})\\.avatar$"));
    return pattern;
}
// Must match the names writeToDisk builds: key, 16 random bytes as 32 hex digits, then the suffix.
// A name that fits neither this nor completePattern is left in place by makeRoom but still counts
// towards its listing limit.
const QRegularExpression& partialPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}\\.[a-f0-9]{32}\\.partial$"));
    return pattern;
}

// Answers -1 for a type outside the list; write uses that to reject the image before anything is
// encoded.
int typeIndex(const QString& contentType) {
    const auto found = std::find(contentTypes.begin(), contentTypes.end(), contentType);
    return found == contentTypes.end() ? -1 : int(found - contentTypes.begin());
}

// The key becomes part of a file name, so peek, write and evict check it before using it; read is
// covered because it starts with peek.
void requireKey(const QString& key) {
    if (!keyPattern().match(key).hasMatch()) throw AvatarCacheArgumentError(QStringLiteral("Invalid avatar key"));
}

// The one disk queue of the process: entries of every instance share one folder.
async::SerialQueue& diskQueue() {
    static async::SerialQueue queue;
    return queue;
}

// A write whose caller stopped caring; it ends without an error.
struct StaleWrite {};

// A snapshot that is compared as a whole: readFromDisk takes one before and one after reading, and
// a difference in size or either time discards the data. makeRoom uses the size and modification
// time for its budget and removal order.
struct FileStatus {
    qint64 size = 0;
    QDateTime modified;
    QDateTime changed;
    friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

QString entryName(const QString& key) { return key + QStringLiteral(".avatar"); }

// Through the crypto library, which uses the processor's hashing instructions: every disk read
// checks its whole entry, and the toolkit's own digest made a 200 KB read several times slower.
QByteArray sha256(std::initializer_list<QByteArrayView> parts) {
    // Fetched on the first call and kept for the life of the process, so later digests skip the
    // lookup. A failed fetch leaves it null, and every call then takes the Qt fallback below.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool done = algorithm != nullptr && context && EVP_DigestInit_ex(context.get(), algorithm, nullptr) == 1;
    // Once a step fails, done stays false and the remaining crypto calls are skipped. The fallback
    // then hashes all parts again from the start, giving the same SHA-256 value, so entries stay
    // readable whichever route made them.
    for (const QByteArrayView part : parts)
        done = done && EVP_DigestUpdate(context.get(), part.data(), size_t(part.size())) == 1;
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    done = done && EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) == 1;
    if (done && length == 32) return digest.first(32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArrayView part : parts) hash.addData(part);
    return hash.result();
}

// `header` is the entry's first entryHeaderBytes bytes, `body` the rest (kept apart so the image
// is never copied out of a larger buffer).
std::optional<AvatarImageData> decodeEntry(const QByteArray& header, const QByteArray& body) {
    // An entry is 7 bytes of magic, 1 of version, 1 of type index, 4 of length and 32 of digest,
    // 45 in all, followed by the image. Any mismatch gives no image, which callers treat as a
    // miss.
    if (header.size() != AvatarImageCache::entryHeaderBytes || body.isEmpty()) return std::nullopt;
    if (!header.startsWith(magic) || header.at(7) != formatVersion) return std::nullopt;
    // The cast matters where char is signed: a damaged byte of 0xFF would otherwise become -1,
    // pass the upper bound check and index outside the array.
    const int index = static_cast<unsigned char>(header.at(8));
    if (index >= int(contentTypes.size())) return std::nullopt;
    const auto* lengthBytes = reinterpret_cast<const unsigned char*>(header.constData() + 9);
    // The length is stored highest byte first. Bytes 0, 1, 17, 112 give 65,536 + 4,352 + 112 =
    // 70,000, which must equal the size of the body.
    const quint32 length = (quint32(lengthBytes[0]) << 24) | (quint32(lengthBytes[1]) << 16) |
                           (quint32(lengthBytes[2]) << 8) | quint32(lengthBytes[3]);
    if (length == 0 || length > AvatarImageCache::maxImageBytes || qint64(length) != body.size()) return std::nullopt;
    // The digest covers the first 13 header bytes as well as the image, so a changed type or
    // length is caught as well as changed pixels.
    if (sha256({QByteArrayView(header).first(13), body}) != QByteArrayView(header).sliced(13, 32)) return std::nullopt;
    return AvatarImageData{body, contentTypes[size_t(index)]};
}

}  // namespace

// Invariant: each list entry has exactly one index item pointing at it, and memoryBytes is the sum
// of the image sizes in the list. forget, remember and clearMemory change all three together.
struct AvatarImageCache::State {
    struct Entry {
        QString key;
        AvatarImageData image;
    };

    QString applicationSupport;
    async::Clock* clock;
    std::list<Entry> memory;  // least recently used first
    // Holds list iterators, which stay valid while other entries are added, moved or erased; a
    // vector in place of the list would break this.
    QHash<QString, std::list<Entry>::iterator> index;
    qint64 memoryBytes = 0;
    // Raised by clearMemory. Work queued under an older number may still finish, but remember
    // ignores its image.
    int memoryGeneration = 0;

    // The key may refer to the string inside the entry being erased, as when remember passes the
    // front entry's key. It is therefore not read after the list erase, and the index item is
    // removed by iterator rather than by key.
    void forget(const QString& key) {
        const auto found = index.find(key);
        if (found == index.end()) return;
        memoryBytes -= found.value()->image.bytes.size();
        memory.erase(found.value());
        index.erase(found);
    }

    void remember(const QString& key, const AvatarImageData& image, int generation) {
        if (generation != memoryGeneration) return;
        // The old image under this key leaves first, so a replacement is not counted twice against
        // the limits.
        forget(key);
        const qint64 length = image.bytes.size();
        if (length > memoryBudgetBytes) return;
        // Drops the least recently used entries until both limits hold. With three images of
        // 5,242,880 bytes held (15,728,640), a fourth would reach 20,971,520, above 16,777,216, so
        // the front one goes and the total returns to 15,728,640.
        while (!memory.empty() && (int(memory.size()) >= memoryEntryLimit || memoryBytes + length > memoryBudgetBytes))
            forget(memory.front().key);
        memory.push_back({key, image});
        index.insert(key, std::prev(memory.end()));
        memoryBytes += length;
    }

    // ---- disk -------------------------------------------------------------------------------

    // The cache folder, or none when the disk level is off. Qt writes paths with '/' on every
    // platform, so joining with it (never a hard-coded backslash) names a folder inside the
    // support folder everywhere instead of a stray file beside it.
    std::optional<QString> root(bool create, const IsCurrent& isCurrent) const {
        guard(isCurrent);
        const QFileInfo support(applicationSupport);
        if (!support.isDir()) return std::nullopt;
        const QString resolvedSupport = support.canonicalFilePath();
        if (resolvedSupport.isEmpty()) return std::nullopt;
        const QString path = QDir(resolvedSupport).filePath(folderName);
        // QFileInfo::exists follows links and answers false for a dangling one, so the link test
        // is needed to avoid creating a folder where a link already stands. Readers and evictions
        // pass create as false and leave a missing folder missing.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && create) {
            guard(isCurrent);
            QDir().mkdir(path);
            guard(isCurrent);
        }
        const QFileInfo folder(path);
        if (!folder.isDir() || folder.isSymLink()) return std::nullopt;
        // The support path was already resolved, so a difference here means that the cache folder
        // itself leads elsewhere.
        if (folder.canonicalFilePath() != folder.absoluteFilePath()) return std::nullopt;
        return folder.absoluteFilePath();
    }

    // The status of a plain file inside `folder` reached without any link, or none.
    static std::optional<FileStatus> regular(const QString& folder, const QString& path) {
        if (!QFileInfo(folder).isDir()) return std::nullopt;
        const QFileInfo file(path);
        if (!file.isFile() || file.isSymLink()) return std::nullopt;
        if (file.canonicalFilePath() != file.absoluteFilePath()) return std::nullopt;
        // The added slash keeps a sibling such as "cache2/x" from passing as content of "cache".
        if (!file.absoluteFilePath().startsWith(folder + u'/')) return std::nullopt;
        return FileStatus{file.size(), file.lastModified(), file.metadataChangeTime()};
    }

    // An empty function counts as current, which is how root is called for reads and evictions.
    // Otherwise a false answer leaves the write through StaleWrite, which runWrite swallows.
    static void guard(const IsCurrent& isCurrent) {
        if (isCurrent && !isCurrent()) throw StaleWrite{};
    }

    // Makes room for an entry of `incomingBytes` under `key`; answers whether it fits.
    static bool makeRoom(const QString& folder, const QString& key, qint64 incomingBytes, const IsCurrent& isCurrent) {
        struct Record {
            QString path;
            QString key;
            FileStatus status;
        };
        // All names are collected before any file is removed, so deletions cannot disturb the
        // listing. The loop stops at 4,097 names, one past the limit, which is enough to know that
        // the folder is too full.
        std::vector<QString> names;
        QDirIterator listing(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (listing.hasNext() && int(names.size()) <= folderListingLimit) {
            listing.next();
            names.push_back(listing.fileName());
        }
        if (int(names.size()) > folderListingLimit)
            throw AvatarCacheStateError(QStringLiteral("Avatar cache directory limit"));
        std::vector<Record> records;
        for (const QString& name : names) {
            const QString path = folder + u'/' + name;
            if (const auto complete = completePattern().match(name); complete.hasMatch()) {
                if (const auto status = regular(folder, path)) records.push_back({path, complete.captured(1), *status});
            } else if (partialPattern().match(name).hasMatch()) {
                guard(isCurrent);
                if (regular(folder, path)) QFile::remove(path);
                guard(isCurrent);
            }
        }
        // Oldest modification time first. Disk reads renew that time in runRead, so the front
        // holds the entries that have gone longest without being written or read from disk.
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.status.modified < b.status.modified; });
        qint64 total = 0;
        for (const Record& record : records) total += record.status.size;
        int count = int(records.size());
        // Replacing an entry adds no file. With 128 entries on disk, a new key makes 129 and one
        // must go, while a key already present stays at 128 and fits.
        const int adds = std::none_of(records.begin(), records.end(), [&](const Record& r) { return r.key == key; }) ? 1 : 0;
        for (const Record& record : records) {
            if (incomingBytes + total <= diskBudgetBytes && count + adds <= diskEntryLimit) break;
            // The older entry of this key is kept until the rename replaces it, and its size stays
            // in the total because both files exist for a while.
            if (record.key == key) continue;
            guard(isCurrent);
            // The totals drop only after a removal succeeded, so a file that cannot be deleted
            // still counts and the next oldest is tried.
            if (regular(folder, record.path) && QFile::remove(record.path)) {
                --count;
                total -= record.status.size;
            }
            guard(isCurrent);
        }
        return incomingBytes + total <= diskBudgetBytes && count + adds <= diskEntryLimit;
    }

    // flush hands Qt's buffer to the system, and the platform call then asks for it to reach the
    // device. writeToDisk needs this before the rename, so that the final name does not point at
    // data that was not yet stored.
    static bool flushToDisk(QFile& file) {
        if (!file.flush()) return false;
#ifdef Q_OS_WIN
        return _commit(file.handle()) == 0;
#else
        return ::fsync(file.handle()) == 0;
#endif
    }
};

namespace {

using State = AvatarImageCache::State;
using IsCurrent = AvatarImageCache::IsCurrent;

std::optional<AvatarImageData> readFromDisk(State& state, const QString& key) {
    const auto folder = state.root(false, {});
    if (!folder) return std::nullopt;
    const QString path = *folder + u'/' + entryName(key);
    const auto status = State::regular(*folder, path);
    // Accepts 46 to 5,242,925 bytes, the header plus 1 to 5,242,880 image bytes. Checking first
    // bounds the buffers allocated below.
    if (!status || status->size < AvatarImageCache::entryHeaderBytes + 1 ||
        status->size > AvatarImageCache::entryHeaderBytes + AvatarImageCache::maxImageBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() != status->size) return std::nullopt;
    QByteArray header(AvatarImageCache::entryHeaderBytes, Qt::Uninitialized);
    QByteArray body(status->size - AvatarImageCache::entryHeaderBytes, Qt::Uninitialized);
    for (QByteArray* part : {&header, &body}) {
        qint64 filled = 0;
        // A single read may return fewer bytes than asked for, so each part is filled in a loop.
        while (filled < part->size()) {
            const qint64 got = file.read(part->data() + filled, part->size() - filled);
            if (got <= 0) return std::nullopt;  // the file shrank under us
            filled += got;
        }
    }
    if (file.size() != status->size) return std::nullopt;
    file.close();
    // Compares two optionals, so a file that vanished or became a link differs just like one whose
    // size or times changed.
    if (State::regular(*folder, path) != status) return std::nullopt;
    return decodeEntry(header, body);
}

// Any exception while reading becomes a miss. The parameters are taken by value so that the
// coroutine owns them whatever happens to the caller's copies.
QCoro::Task<std::optional<AvatarImageData>> runRead(std::shared_ptr<State> state, QString key, int generation) {
    std::optional<AvatarImageData> image;
    try {
        image = readFromDisk(*state, key);
    } catch (...) {
        image.reset();
    }
    if (!image) co_return std::nullopt;
    state->remember(key, *image, generation);
    // Reading marks the entry as recently used, so the disk limits remove unread entries first.
    if (const auto folder = state->root(false, {})) {
        // This stamp has to follow the status comparison in readFromDisk, because it changes the
        // modification time compared there. A hit in memory does not reach this point and leaves
        // the file time alone.
        QFile file(*folder + u'/' + entryName(key));
        if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            file.setFileTime(state->clock->now().toLocalTime(), QFileDevice::FileModificationTime);
    }
    co_return image;
}

void writeToDisk(State& state, const QString& key, const AvatarImageData& image, const QByteArray& entry,
                 int generation, const IsCurrent& isCurrent) {
    State::guard(isCurrent);
    const auto folder = state.root(true, isCurrent);
    if (!folder) return;
    if (!State::makeRoom(*folder, key, entry.size(), isCurrent)) return;
    const QByteArray random = QByteArray::fromStdString([] {
        std::string bytes(16, '\0');
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return bytes;
    }());
    const QString partial = *folder + u'/' + key + u'.' + QString::fromLatin1(random.toHex()) + QStringLiteral(".partial");
    const QString destination = *folder + u'/' + entryName(key);

    QFile file(partial);
    State::guard(isCurrent);
    // NewOnly makes the open fail if the name already exists, so an existing file is not
    // overwritten.
    const bool created = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    State::guard(isCurrent);
    if (!created) throw AvatarCacheFileError(QStringLiteral("Invalid avatar temporary file"));
    try {
        State::guard(isCurrent);
        if (!State::regular(*folder, partial)) throw AvatarCacheFileError(QStringLiteral("Invalid avatar temporary file"));
        State::guard(isCurrent);
        const bool written = file.write(entry) == entry.size() && State::flushToDisk(file);
        // Closed before the rename because Windows generally refuses to rename a file that is
        // still open.
        file.close();
        State::guard(isCurrent);
        if (!written) throw AvatarCacheFileError(QStringLiteral("Invalid avatar temporary file"));
        // The separate link test catches a dangling link, for which exists answers false. A
        // destination that is not a plain file fails the write instead of being replaced.
        if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
            if (!State::regular(*folder, destination))
                throw AvatarCacheFileError(QStringLiteral("Invalid avatar destination"));
            State::guard(isCurrent);
        }
        if (!State::regular(*folder, partial)) throw AvatarCacheFileError(QStringLiteral("Avatar temporary file changed"));
        State::guard(isCurrent);
        std::error_code error;
        // Unlike QFile::rename, this replaces an existing destination. Both names lie in the same
        // folder, so readers find either the old entry or the new one.
        std::filesystem::rename(partial.toStdU16String(), destination.toStdU16String(), error);
        if (error) throw AvatarCacheFileError(QStringLiteral("Invalid avatar destination"));
        State::guard(isCurrent);
    } catch (...) {
        // A stale caller's leftovers go with the next write's clean-up, not now: its session may
        // already belong to someone else's files.
        file.close();
        if (!isCurrent || isCurrent()) {
            if (State::regular(*folder, partial)) QFile::remove(partial);
        }
        throw;
    }
    // Reached only after the rename succeeded, so a failed or stale write does not put its image
    // in memory.
    state.remember(key, image, generation);
}

// Only staleness is silent; file and folder errors leave the coroutine and reach whoever awaits
// the write.
QCoro::Task<void> runWrite(std::shared_ptr<State> state, QString key, AvatarImageData image, QByteArray entry,
                           int generation, IsCurrent isCurrent) {
    try {
        writeToDisk(*state, key, image, entry, generation, isCurrent);
    } catch (const StaleWrite&) {
    }
    co_return;
}

QCoro::Task<void> runEvict(std::shared_ptr<State> state, QString key) {
    // evict already did this when called, but a read or write queued ahead of this job may have
    // put the image back since, and the generation does not change on eviction.
    state->forget(key);
    try {
        if (const auto folder = state->root(false, {})) {
            const QString path = *folder + u'/' + entryName(key);
            if (State::regular(*folder, path)) QFile::remove(path);
        }
    } catch (...) {
    }
    co_return;
}

}  // namespace

AvatarImageCache::AvatarImageCache(QString applicationSupport, async::Clock& clock)
    : _state(std::make_shared<State>()) {
    _state->applicationSupport = std::move(applicationSupport);
    _state->clock = &clock;
}

AvatarImageCache::~AvatarImageCache() = default;

std::optional<AvatarImageData> AvatarImageCache::peek(const QString& key) {
    requireKey(key);
    const auto found = _state->index.find(key);
    if (found == _state->index.end()) return std::nullopt;
    // Moves the entry to the most recently used end. splice relinks the node without copying it,
    // so the iterator in the index stays valid.
    _state->memory.splice(_state->memory.end(), _state->memory, found.value());
    // QByteArray shares on copy and detaches on any write, so no caller can alter the cached bytes.
    return found.value()->image;
}

async::Future<std::optional<AvatarImageData>> AvatarImageCache::read(const QString& key) {
    // peek also checks the key, so an invalid one throws here before anything is queued.
    if (auto hit = peek(key)) return async::Future<std::optional<AvatarImageData>>::ready(std::move(hit));
    return diskQueue().enqueue([state = _state, key, generation = _state->memoryGeneration] {
        return runRead(state, key, generation);
    });
}

async::Future<void> AvatarImageCache::write(const QString& key, AvatarImageData image, IsCurrent isCurrent) {
    // Bad arguments throw at the call itself, not through the future. These checks also guarantee
    // encodeEntry a listed type and a length that fits its 32-bit field.
    requireKey(key);
    if (typeIndex(image.contentType) < 0 || image.bytes.isEmpty() || image.bytes.size() > maxImageBytes)
        throw AvatarCacheArgumentError(QStringLiteral("Invalid avatar image"));
    // Must come before the lambda below, which moves the image away.
    QByteArray entry = encodeEntry(image);
    return diskQueue().enqueue([state = _state, key, image = std::move(image), entry = std::move(entry),
                                generation = _state->memoryGeneration, isCurrent = std::move(isCurrent)] {
        return runWrite(state, key, image, entry, generation, isCurrent);
    });
}

async::Future<void> AvatarImageCache::evict(const QString& key) {
    requireKey(key);
    _state->forget(key);
    return diskQueue().enqueue([state = _state, key] { return runEvict(state, key); });
}

void AvatarImageCache::clearMemory() {
    // A read queued at generation 0 still returns its image after this makes it 1, but remember
    // sees 0 against 1 and does not keep it.
    ++_state->memoryGeneration;
    _state->memory.clear();
    _state->index.clear();
    _state->memoryBytes = 0;
}

QByteArray AvatarImageCache::encodeEntry(const AvatarImageData& image) {
    const auto length = quint32(image.bytes.size());
    QByteArray entry;
    entry.reserve(entryHeaderBytes + image.bytes.size());
    entry.append(magic);
    entry.append(formatVersion);
    entry.append(char(typeIndex(image.contentType)));
    // Highest byte first, as decodeEntry expects: 70,000 is written as 0, 1, 17, 112.
    entry.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    // At this point the entry holds exactly the 13 bytes before the digest, so the fields above
    // must be complete first. Anything added between them and this line would change what is
    // hashed, and decodeEntry would reject the entry.
    entry.append(sha256({entry, image.bytes}));
    entry.append(image.bytes);
    return entry;
}

}  // namespace trivalo::profile
