#pragma once

#include "voice/levels.h"

namespace trivalo::host::win32 {

// Decodes a cached voice note for its levels through a Media Foundation source reader over a
// read-only byte stream. Each opened stream starts COM (multithreaded) and Media Foundation on
// the worker thread that opens it and ends both when it is destroyed there.
class MediaFoundationLevelsDecoder final : public voice::LevelsDecoder {
public:
    std::unique_ptr<voice::DecodedStream> open(const std::filesystem::path& file) override;
};

}  // namespace trivalo::host::win32
