#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace trivalo::host::voice {

// Windows' generic failure code: the result a voice-note error carries when no system call failed.
inline constexpr std::int32_t kGenericFailure = static_cast<std::int32_t>(0x80004005u);

// A failure of the voice-note code. Only the code reaches the app; the system result is kept for
// logs and for the layer that raised it.
class Error : public std::runtime_error {
public:
    explicit Error(const char* code, std::int32_t result = kGenericFailure)
        : std::runtime_error(code), _code(code), _result(result) {}

    const char* code() const { return _code; }
    std::int32_t result() const { return _result; }

private:
    const char* _code;
    std::int32_t _result;
};

// A finished and checked take.
struct Recording {
    std::filesystem::path path;
    std::uint32_t durationMs = 0;
    std::int64_t size = 0;

    friend bool operator==(const Recording&, const Recording&) = default;
};

}  // namespace trivalo::host::voice
