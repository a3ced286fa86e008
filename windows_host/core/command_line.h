#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trivalo::host {

// The longest argument the entry point reads, in UTF-16 units; the rest is cut off.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

inline constexpr std::string_view kContactLinkPrefix = "trivalo://contact/";
inline constexpr std::string_view kPushServerArgument = "----WindowsAppRuntimePushServer:";

// One command-line element as the app receives it: its first kMaxArgumentUnits units in UTF-8.
// Invalid UTF-16 (a lone surrogate, also one left by the cut) gives an empty string, so that the
// element keeps its place in the list.
std::string argumentToUtf8(std::u16string_view element);

// The entry-point arguments of a command line whose first element is the program path.
std::vector<std::string> entryPointArguments(const std::vector<std::u16string>& commandLine);

// Decodes one argv element of a byte-oriented system. Bytes that are not UTF-8 become lone
// surrogates U+DC80..U+DCFF, so they fail the UTF-16 rule above just as invalid input does there.
std::u16string utf16FromArgvBytes(std::string_view bytes);

// Exactly one argument that starts with the contact-link prefix (bytes, case-sensitive).
bool isContactLinkHandOff(const std::vector<std::string>& arguments);

// The push service's start marker, exactly, anywhere in the list.
bool hasPushServerArgument(const std::vector<std::string>& arguments);

}  // namespace trivalo::host
