#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace trivalo::host::notices {

// What the platform's image decoder makes of PNG bytes: how many frames, the first frame's size
// and whether its pixels could be read as 32-bit colour.
struct PngImageInfo {
    int frameCount = 0;
    int width = 0;
    int height = 0;
    bool pixelsReadable = false;
};

// Decodes PNG bytes from memory; none when the decoder refuses them. The notice logic checks
// length and signature first, so a probe only ever sees small inputs that claim to be PNG.
using PngProbe = std::function<std::optional<PngImageInfo>(std::span<const std::uint8_t> png)>;

}  // namespace trivalo::host::notices
