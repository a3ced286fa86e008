#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trivalo::host::notices {

// What the app's "configure" sets for every notice the host raises. Texts the desktop shows are
// UTF-16, as the window system takes them.
struct NoticeConfig {
    std::u16string appName = u"Trivalo";  // at most 64 units
    std::string accountId;                // 24 lower-case hexadecimal digits, or empty
    bool messages = false;
    bool calls = false;
    bool preview = false;
    bool lockContent = false;
    bool messageSound = false;
    bool callSound = false;
    int callTone = 0;         // 0 (the system's looping call sound) to 8, see callToneFile
    int64_t quietUntil = 0;   // notice time; -1 keeps every notice away
};

// The caller of a ringing call as the app described it and the host accepted it.
struct CallerInfo {
    std::u16string name;               // at most 100 units; may be empty
    std::u16string kindText;           // "Chamada de voz" / "Voice call" …; may be empty
    std::vector<std::uint8_t> avatarPng;  // a checked PNG of at most 96 × 96 pixels; may be empty
};

// The tone number of a tone name: "aurora" 1 … "luar" 8; any other name (letter case counts) 0.
int callToneNumber(std::string_view name);
// The tone's file name ("aurora.wav"); empty for tone 0 and numbers outside 1..8.
std::u16string callToneFile(int tone);

// 0 follows the system's interface language, 1 English, 2 Portuguese. Written by "configure",
// read wherever the host writes notice text, from any thread.
enum class NoticeLanguage : int { System = 0, English = 1, Portuguese = 2 };
extern std::atomic<int> noticeLanguage;

// Whether the user's interface language is Portuguese (any region). Each platform layer installs
// its own reading at start; tests install theirs. Until one is installed the answer is false.
using SystemLanguageProbe = bool (*)();
void setSystemLanguageProbe(SystemLanguageProbe probe);

// The English text when the notice language is English, or follows the system and the system's
// interface language is not Portuguese; the Portuguese text otherwise. Read at each use.
std::u16string localizedNoticeText(std::u16string_view portuguese, std::u16string_view english);

// Text from the app made safe to show: the default when `utf8` is empty, longer than 16,384 bytes
// or not valid UTF-8; otherwise UTF-16 with controls and bidirectional overrides turned into
// spaces, cut to `limit` units without leaving a lone high surrogate last.
std::u16string sanitizeNoticeText(std::string_view utf8, std::size_t limit, std::u16string_view fallback);

// Strict UTF-8 as UTF-16; none for malformed input, overlong forms or encoded surrogates.
std::optional<std::u16string> noticeTextFromUtf8(std::string_view utf8);

// True for exactly 24 characters of 0-9 and a-f: the only form of an account, conversation,
// message or call id the host accepts.
bool isNoticeId(std::string_view id);

// The host texts of notices.
namespace text {
inline constexpr std::u16string_view callTitlePt = u"Chamada recebida";
inline constexpr std::u16string_view callTitleEn = u"Incoming call";
inline constexpr std::u16string_view callBodyPt = u"Abra o aplicativo para ver a chamada.";
inline constexpr std::u16string_view callBodyEn = u"Open the app to view the call.";
inline constexpr std::u16string_view chatTitlePt = u"Nova mensagem";
inline constexpr std::u16string_view chatTitleEn = u"New message";
inline constexpr std::u16string_view chatBodyPt = u"Abra o aplicativo para ver a conversa.";
inline constexpr std::u16string_view chatBodyEn = u"Open the app to view the conversation.";
inline constexpr std::u16string_view voiceCallPt = u"Chamada de voz";
inline constexpr std::u16string_view voiceCallEn = u"Voice call";
inline constexpr std::u16string_view videoCallPt = u"Chamada de vídeo";
inline constexpr std::u16string_view videoCallEn = u"Video call";
}  // namespace text

}  // namespace trivalo::host::notices
