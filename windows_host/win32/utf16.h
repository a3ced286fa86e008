#pragma once

#include <string>
#include <string_view>

namespace trivalo::host {

// UTF-8 text as the system's wide strings; invalid input gives an empty string.
std::wstring wideFromUtf8(std::string_view text);

// A system wide string as the UTF-16 units the host's portable code reads.
std::u16string utf16FromWide(std::wstring_view text);

// The host's UTF-16 units as a system wide string.
std::wstring wideFromUtf16(std::u16string_view text);

}  // namespace trivalo::host
