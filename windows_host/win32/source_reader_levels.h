#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace trivalo::host::win32 {

// The 48 loudness levels of a voice note in the app's attachment cache, decoded through a Media
// Foundation source reader; empty when none can be produced (a request that names no cached note,
// a file that is not AAC audio, a decoder failure, more than 301 s of audio, 12 s spent, or
// `cancel` set, which is read before every sample). Runs on a worker thread: it starts and ends
// its own COM and Media Foundation use there.
std::vector<uint8_t> readVoiceNoteLevels(const std::wstring& path, int32_t durationMs,
                                         const std::atomic<bool>& cancel);

}  // namespace trivalo::host::win32
