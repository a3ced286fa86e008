#pragma once

#include "notices/png_probe.h"
#include "notices/popup_surface.h"

namespace trivalo::host::win32 {

// Caller pictures through the Windows Imaging Component, from memory, for the popup.
class WicAvatarDecoder final : public notices::AvatarDecoder {
public:
    std::optional<notices::DecodedImage> decodeFirstFrame(const std::vector<uint8_t>& bytes) override;
};

// The notice logic's check of a caller picture, through the Windows Imaging Component.
std::optional<notices::PngImageInfo> probeWicPng(std::span<const std::uint8_t> png);

}  // namespace trivalo::host::win32
