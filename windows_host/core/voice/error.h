#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>

namespace trivalo::host::voice {

// The generic failure result of the system's calls, for errors no system call produced.
inline constexpr int32_t kGenericFailure = static_cast<int32_t>(0x80004005);

// A voice-note failure: the code the app is told (a constant, lower case with underscores) and
// the platform's own result of the call that failed, kept for the log. Codes: "busy",
// "audio_unavailable", "permission_denied", "recording_failed", "no_recording", "too_short",
// "size_limit", "duration_limit", "playback_failed".
class Error : public std::exception {
public:
    explicit Error(const char* code, int32_t result = kGenericFailure) : _code(code), _result(result) {}

    const char* code() const noexcept { return _code; }
    int32_t result() const noexcept { return _result; }
    const char* what() const noexcept override { return _code; }

private:
    const char* _code;
    int32_t _result;
};

// A finished, checked note: its file, 1..300,000 ms long and 1..10,485,760 bytes big.
struct Recording {
    std::filesystem::path path;
    uint32_t durationMs = 0;
    uint64_t size = 0;

    friend bool operator==(const Recording&, const Recording&) = default;
};

}  // namespace trivalo::host::voice
