#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::quorvel {

// The frames of one video texture shared between the media helper and the app without a copy on
// the app's side: one memory file holds a small ring of ARGB pictures. The helper writes a slot the
// app does not hold and tells the app its number and sequence over the link; the app maps the file
// once and hands the renderers images that point into it. A slot holds a count of the app's images
// still pointing into it, so the helper never draws over a picture someone is showing.
inline constexpr int sharedFrameSlotCount = 3;

// The helper's side. Not thread-safe: one thread writes.
class SharedFrameWriter {
public:
    struct Written {
        // Set when the picture needed a larger file: the app maps this one from now on.
        std::optional<int> newFileDescriptor;
        uint64_t fileGeneration = 0;
        int slot = 0;
        uint64_t sequence = 0;
    };

    SharedFrameWriter();
    ~SharedFrameWriter();
    SharedFrameWriter(const SharedFrameWriter&) = delete;
    SharedFrameWriter& operator=(const SharedFrameWriter&) = delete;

    // None when every slot is held (the app is behind: the picture is dropped) or no memory file
    // could be made.
    std::optional<Written> write(const QImage& picture);
    // The app has mapped the file of `generation`: older files may close.
    void mapped(uint64_t generation);

private:
    struct File;
    std::unique_ptr<File> _current;
    std::unique_ptr<File> _previous;
    uint64_t _sequence = 0;
    uint64_t _generation = 0;
    int _lastSlot = -1;
};

// The app's side: one mapped file of a texture.
class SharedFrameReader {
public:
    // Maps a descriptor the caller opened (and keeps nothing of it); null when it is not a ring.
    static std::shared_ptr<SharedFrameReader> map(int fileDescriptor);
    ~SharedFrameReader();

    // The picture of `slot` if it still holds `sequence`: an image over the mapped memory that
    // holds the slot until the last copy of it is gone. Null when the helper moved on.
    QImage picture(int slot, uint64_t sequence);

private:
    SharedFrameReader(void* base, std::size_t size) : _base(base), _size(size) {}
    void* _base;
    std::size_t _size;
    std::weak_ptr<SharedFrameReader> _self;
};

}  // namespace trivalo::quorvel
