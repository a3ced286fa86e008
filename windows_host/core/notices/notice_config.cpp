/*
 * Holds the language setting, the call tone table and the text checks that notices share. Text
 * from outside passes through a strict UTF-8 decoder, then sanitizeNoticeText blanks and cuts it
 * or falls back to a default. The language and the system probe are atomics read at each use, so a
 * change takes effect with the next text produced.
 */
#include "notice_config.h"

#include <array>
#include <optional>

namespace trivalo::host::notices {

std::atomic<int> noticeLanguage{static_cast<int>(NoticeLanguage::System)};

namespace {

// The position is the tone number minus one and the name is also the sound file's stem, so
// reordering or renaming an entry changes which file a number plays.
constexpr std::array<std::string_view, 8> kToneNames = {"aurora", "orbita", "cristal", "brisa",
                                                         "farol",  "mare",   "prisma",  "luar"};

// Text from the app longer than this is refused whole rather than cut: the cut is for display
// limits, this bound is against a peer flooding the desktop.
constexpr std::size_t kMaxNoticeTextBytes = 16384;

std::atomic<SystemLanguageProbe> systemLanguageProbe{nullptr};

}  // namespace

std::optional<std::u16string> noticeTextFromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t code = 0;
        std::size_t length = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, which is below 0x80 and refused.
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // text is refused rather than read past.
        if (utf8.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits give
        // D83D and whose lower ten bits give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

namespace {

// Controls could break a notification's layout; bidirectional overrides and isolates could make
// a sender's text read as something else.
bool blankedUnit(char16_t unit) {
    return unit < 0x20 || (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

}  // namespace

int callToneNumber(std::string_view name) {
    for (std::size_t i = 0; i < kToneNames.size(); ++i) {
        if (kToneNames[i] == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::u16string callToneFile(int tone) {
    if (tone < 1 || tone > static_cast<int>(kToneNames.size())) return {};
    const std::string_view name = kToneNames[static_cast<std::size_t>(tone - 1)];
    // The names are plain ASCII, so widening each char yields the right UTF-16 unit.
    std::u16string file(name.begin(), name.end());
    file += u".wav";
    return file;
}

void setSystemLanguageProbe(SystemLanguageProbe probe) {
    systemLanguageProbe.store(probe);
}

std::u16string localizedNoticeText(std::u16string_view portuguese, std::u16string_view english) {
    const int language = noticeLanguage.load();
    bool useEnglish = language == static_cast<int>(NoticeLanguage::English);
    if (language == static_cast<int>(NoticeLanguage::System)) {
        const SystemLanguageProbe probe = systemLanguageProbe.load();
        useEnglish = probe == nullptr || !probe();
    }
    return std::u16string(useEnglish ? english : portuguese);
}

std::u16string sanitizeNoticeText(std::string_view utf8, std::size_t limit, std::u16string_view fallback) {
    if (utf8.empty() || utf8.size() > kMaxNoticeTextBytes) return std::u16string(fallback);
    std::optional<std::u16string> text = noticeTextFromUtf8(utf8);
    if (!text) return std::u16string(fallback);
    for (char16_t& unit : *text) {
        if (blankedUnit(unit)) unit = u' ';
    }
    // The limit counts UTF-16 units. If the cut falls inside a pair, its first half goes too and
    // the result is one unit shorter; a limit of 0 leaves the text empty, hence the test before
    // back().
    if (text->size() > limit) {
        text->resize(limit);
        if (!text->empty() && text->back() >= 0xD800 && text->back() <= 0xDBFF) text->pop_back();
    }
    return std::move(*text);
}

bool isNoticeId(std::string_view id) {
    if (id.size() != 24) return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace trivalo::host::notices
