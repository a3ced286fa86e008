#pragma once

#include "voice/error.h"

#include <windows.h>

namespace trivalo::host::win32 {

// Throws `code` with the call's result when a system call failed.
inline void check(HRESULT result, const char* code) {
    if (FAILED(result)) throw voice::Error(code, static_cast<int32_t>(result));
}

}  // namespace trivalo::host::win32
