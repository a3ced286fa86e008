#pragma once

#include <windows.h>

#include <exception>

namespace trivalo::host::win32 {

// A failed system call of the voice-note code: the error code the app is told and the system's
// own result, kept for the log.
struct MediaFailure : std::exception {
    MediaFailure(const char* code, HRESULT result) : code(code), result(result) {}
    const char* what() const noexcept override { return code; }

    const char* code;
    HRESULT result;
};

// Throws `code` with the call's result when the call failed.
inline void check(HRESULT result, const char* code) {
    if (FAILED(result)) throw MediaFailure(code, result);
}

}  // namespace trivalo::host::win32
