/*
 * Turns command-line elements into the UTF-8 arguments the app starts with, and recognises two
 * special launches in the resulting list. Where arguments arrive as bytes, utf16FromArgvBytes
 * first makes UTF-16 of them; entryPointArguments then drops the program path and converts each
 * element through argumentToUtf8 and strictUtf8. Input that is malformed on either side ends as an
 * empty string instead of an error, because bad bytes are carried along as lone surrogates that
 * strictUtf8 refuses. The functions share no state, and the two checks at the end only read the
 * finished list.
 */
#include "command_line.h"

#include <algorithm>
#include <optional>

namespace trivalo::host {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The caller must pass a code point up to 0x10FFFF that is no surrogate, since nothing is checked
// here; strictUtf8 sees to both. U+20AC, for example, takes the three-byte branch and gives E2 82
// AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        // The 20 bits left after subtracting 0x10000 are split into two halves of ten. U+1F600
        // gives offset 0xF600, hence the units D83D and DE00.
        const char32_t offset = codePoint - 0x10000;
        out += static_cast<char16_t>(0xD800 + (offset >> 10));
        out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
}

std::optional<std::string> strictUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A low surrogate is legal only right after a high one, and the pair branch below consumes
        // it there, so one met here stands alone.
        if (isLowSurrogate(unit)) return std::nullopt;
        if (!isHighSurrogate(unit)) {
            appendUtf8(out, unit);
            continue;
        }
        // The end test comes first, so units[i + 1] is not read past the last unit.
        if (i + 1 == units.size() || !isLowSurrogate(units[i + 1])) return std::nullopt;
        const char16_t low = units[++i];
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at `at`, with its code point; 0 when ill-formed.
std::size_t decodeUtf8At(std::string_view bytes, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    // The smallest code point that needs this many bytes; a smaller result means the sequence was
    // longer than necessary.
    char32_t minimum = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // E0 80 AF decodes to 0x2F, below the minimum of 0x800, and F4 90 80 80 to 0x110000, above the
    // Unicode range; both are refused.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

}  // namespace

std::string argumentToUtf8(std::u16string_view element) {
    // The cut comes before the conversion, so a surrogate pair split at the limit empties the
    // whole argument, not just its last character.
    return strictUtf8(element.substr(0, kMaxArgumentUnits)).value_or(std::string());
}

std::vector<std::string> entryPointArguments(const std::vector<std::u16string>& commandLine) {
    std::vector<std::string> arguments;
    // Without this return, size() - 1 would wrap around to a huge reservation.
    if (commandLine.empty()) return arguments;
    arguments.reserve(commandLine.size() - 1);
    for (std::size_t i = 1; i < commandLine.size(); ++i) arguments.push_back(argumentToUtf8(commandLine[i]));
    return arguments;
}

std::u16string utf16FromArgvBytes(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8At(bytes, at, codePoint);
        if (length == 0) {
            // Bytes below 0x80 always decode, so only 0x80 to 0xFF get here: 0xFF becomes U+DCFF.
            // Advancing by a single byte lets a valid sequence right after the bad byte still be
            // decoded.
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[at]));
            ++at;
        } else {
            appendUtf16(out, codePoint);
            at += length;
        }
    }
    return out;
}

bool isContactLinkHandOff(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments.front().starts_with(kContactLinkPrefix);
}

bool hasPushServerArgument(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), kPushServerArgument) != arguments.end();
}

}  // namespace trivalo::host
