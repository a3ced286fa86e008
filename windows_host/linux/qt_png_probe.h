#pragma once

#include "notices/png_probe.h"

#include <optional>

namespace trivalo::host {

// Caller pictures through Qt's own PNG reader, from memory: what the notice engine's avatar
// check asks of this machine.
std::optional<notices::PngImageInfo> probePngWithQt(std::span<const std::uint8_t> png);

}  // namespace trivalo::host
