/*
 * Moves ARGB pictures between two processes through a memory file with a header page and three
 * equal slots. The writer picks a slot without holds, copies the rows in and publishes a new
 * sequence number; the reader takes a hold, compares the number and returns an image that points
 * into the mapping. Each side announces itself before it looks at the other: the writer zeroes the
 * sequence and then reads the holds, the reader raises the holds and then reads the sequence, so
 * at least one of them notices the other.
 */
#include "quorvel/shared_video_frames.h"

#include <atomic>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trivalo::quorvel {

namespace {

constexpr uint32_t kRingMagic = 0x51564652;  // "QVFR"
constexpr std::size_t kPage = 4096;

struct SlotHeader {
    // 0 while the helper draws into the slot.
    std::atomic<uint64_t> sequence;
    // The app's images still pointing into the slot.
    std::atomic<uint32_t> holds;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerLine;
};

struct RingHeader {
    uint32_t magic;
    uint32_t slotCount;
    uint64_t slotBytes;
    SlotHeader entries[sharedFrameSlotCount];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the ring's counters are shared between processes");

// On the usual 64-bit layout the header is 16 bytes plus three entries of 24, 88 in all, which
// rounds up to 4096, so the pixels start on a page boundary.
constexpr std::size_t kDataOffset = (sizeof(RingHeader) + kPage - 1) / kPage * kPage;

std::size_t fileSizeFor(uint64_t slotBytes) { return kDataOffset + sharedFrameSlotCount * slotBytes; }

}  // namespace

// Owns one memory file and its mapping. The starting values mean not acquired, so write can drop a
// half-built file on a failed step and the destructor undoes just what succeeded.
struct SharedFrameWriter::File {
    ~File() {
        if (base != MAP_FAILED) munmap(base, size);
        if (descriptor >= 0) close(descriptor);
    }
    RingHeader* header() const { return static_cast<RingHeader*>(base); }
    uchar* slotData(int slot) const {
        return static_cast<uchar*>(base) + kDataOffset + static_cast<std::size_t>(slot) * header()->slotBytes;
    }

    int descriptor = -1;
    void* base = MAP_FAILED;
    std::size_t size = 0;
    uint64_t generation = 0;
};

SharedFrameWriter::SharedFrameWriter() = default;
SharedFrameWriter::~SharedFrameWriter() = default;

std::optional<SharedFrameWriter::Written> SharedFrameWriter::write(const QImage& source) {
    const QImage picture = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) return std::nullopt;
    const auto bytes = static_cast<uint64_t>(picture.sizeInBytes());
    Written written;
    if (!_current || _current->header()->slotBytes < bytes) {
        auto file = std::make_unique<File>();
        file->descriptor = memfd_create("trivalo-video-frames", MFD_CLOEXEC);
        // Room for a little growth, so that a size that creeps up does not make a file per frame.
        const uint64_t slotBytes = (bytes + bytes / 4 + kPage - 1) / kPage * kPage;
        // A 640x360 picture has 921600 bytes; a quarter more is 1152000, which rounds up to 282
        // pages or 1155072 bytes per slot.
        file->size = fileSizeFor(slotBytes);
        if (file->descriptor < 0 || ftruncate(file->descriptor, static_cast<off_t>(file->size)) != 0) return std::nullopt;
        file->base = mmap(nullptr, file->size, PROT_READ | PROT_WRITE, MAP_SHARED, file->descriptor, 0);
        if (file->base == MAP_FAILED) return std::nullopt;
        auto* header = new (file->base) RingHeader{};
        header->magic = kRingMagic;
        header->slotCount = sharedFrameSlotCount;
        header->slotBytes = slotBytes;
        file->generation = ++_generation;
        // The app may still be mapping the one before (it names it in a frame not yet read).
        if (_current) _previous = std::move(_current);
        _current = std::move(file);
        // With -1 the search starts at slot 0 and skips none; after slot 1 it tries 2, then 0.
        _lastSlot = -1;
        // The caller borrows this descriptor: the File still owns it and closes it.
        written.newFileDescriptor = _current->descriptor;
    }
    RingHeader* header = _current->header();
    for (int step = 1; step <= sharedFrameSlotCount; ++step) {
        const int slot = (_lastSlot + step) % sharedFrameSlotCount;
        // The last slot told of may not have reached the app yet: it is never drawn over.
        if (slot == _lastSlot) continue;
        SlotHeader& target = header->entries[slot];
        const uint64_t before = target.sequence.exchange(0);
        // Marked first, counted second: an app that takes a hold after this sees the mark and
        // lets go; one that took it before is seen here.
        if (target.holds.load() != 0) {
            // The held picture is untouched, so it gets its number back and can be asked for
            // again.
            target.sequence.store(before);
            continue;
        }
        for (int row = 0; row < picture.height(); ++row) {
            std::memcpy(_current->slotData(slot) + static_cast<std::size_t>(row) * picture.bytesPerLine(),
                        picture.constScanLine(row), static_cast<std::size_t>(picture.bytesPerLine()));
        }
        // Size and stride go in before the sequence is stored, so a reader that loads the new
        // number also sees them.
        target.width = static_cast<uint32_t>(picture.width());
        target.height = static_cast<uint32_t>(picture.height());
        target.bytesPerLine = static_cast<uint32_t>(picture.bytesPerLine());
        written.sequence = ++_sequence;
        target.sequence.store(written.sequence);
        written.slot = slot;
        written.fileGeneration = _current->generation;
        _lastSlot = slot;
        return written;
    }
    return std::nullopt;
}

void SharedFrameWriter::mapped(uint64_t generation) {
    // An answer about an older generation keeps the previous file open, because the app may not
    // have reached the current one.
    if (_current && _current->generation == generation) _previous.reset();
}

std::shared_ptr<SharedFrameReader> SharedFrameReader::map(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || static_cast<std::size_t>(info.st_size) < kDataOffset) return nullptr;
    const auto size = static_cast<std::size_t>(info.st_size);
    // Writable, since the reader counts its holds inside the mapping.
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (base == MAP_FAILED) return nullptr;
    const auto* header = static_cast<const RingHeader*>(base);
    if (header->magic != kRingMagic || header->slotCount != sharedFrameSlotCount ||
        fileSizeFor(header->slotBytes) > size) {
        munmap(base, size);
        return nullptr;
    }
    std::shared_ptr<SharedFrameReader> reader(new SharedFrameReader(base, size));
    // A weak reference lets picture hand out shared ownership without the reader keeping itself
    // alive.
    reader->_self = reader;
    return reader;
}

SharedFrameReader::~SharedFrameReader() { munmap(_base, _size); }

namespace {

struct Hold {
    std::shared_ptr<SharedFrameReader> reader;
    std::atomic<uint32_t>* holds;
};

void release(void* context) {
    auto* hold = static_cast<Hold*>(context);
    // The count drops before the delete, which may free the last reader and unmap the memory the
    // counter lives in.
    hold->holds->fetch_sub(1);
    delete hold;
}

}  // namespace

QImage SharedFrameReader::picture(int slot, uint64_t sequence) {
    // Sequence 0 marks a slot that is empty or being drawn, so it names no picture.
    if (slot < 0 || slot >= sharedFrameSlotCount || sequence == 0) return {};
    auto* header = static_cast<RingHeader*>(_base);
    SlotHeader& source = header->entries[slot];
    source.holds.fetch_add(1);
    const uint64_t now = source.sequence.load();
    const uint64_t bytes = static_cast<uint64_t>(source.bytesPerLine) * source.height;
    if (now != sequence || bytes > header->slotBytes || source.bytesPerLine < source.width * 4u) {
        // Without this the writer would take a refused request for a picture on show and pass the
        // slot over.
        source.holds.fetch_sub(1);
        return {};
    }
    // The image may outlive the caller's reader, so the hold keeps the mapping alive until release
    // runs.
    auto* hold = new Hold{_self.lock(), &source.holds};
    uchar* data = static_cast<uchar*>(_base) + kDataOffset + static_cast<std::size_t>(slot) * header->slotBytes;
    // Read-only over the mapping: a view that wanted to change it would detach into a copy.
    return QImage(static_cast<const uchar*>(data), static_cast<int>(source.width), static_cast<int>(source.height),
                  static_cast<qsizetype>(source.bytesPerLine), QImage::Format_ARGB32, release, hold);
}

}  // namespace trivalo::quorvel
