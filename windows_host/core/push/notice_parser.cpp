#include "push/notice_parser.h"

#include "notices/notice_config.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace trivalo::host::push {
namespace {

constexpr std::size_t kMaxPayloadBytes = 1024;
constexpr std::size_t kMaxStringCharacters = 24;
constexpr std::size_t kMaxMembers = 4;

enum Key : std::size_t { Type, RecipientId, ConversationId, MessageId, CallId, ExpiresAt, KeyCount };
constexpr std::array<std::string_view, KeyCount> kKeys = {"type",      "recipientId", "conversationId",
                                                          "messageId", "callId",      "expiresAt"};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    explicit Reader(std::string_view text) : _text(text) {}

    void skipWhitespace() {
        while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\r' || _text[_at] == '\n')) {
            ++_at;
        }
    }
    bool take(char c) {
        skipWhitespace();
        if (_at >= _text.size() || _text[_at] != c) return false;
        ++_at;
        return true;
    }
    bool atEnd() {
        skipWhitespace();
        return _at == _text.size();
    }
    // Only printable ASCII and `\u00XX` with XX below 0x80: each stands for one byte.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string value;
        while (_at < _text.size()) {
            const char c = _text[_at++];
            if (c == '"') return value;
            if (value.size() == kMaxStringCharacters) return std::nullopt;
            if (c == '\\') {
                if (_text.substr(_at, 3) != "u00" || _at + 5 > _text.size()) return std::nullopt;
                const int high = hexValue(_text[_at + 3]);
                const int low = hexValue(_text[_at + 4]);
                if (high < 0 || high > 7 || low < 0) return std::nullopt;
                value.push_back(static_cast<char>(high * 16 + low));
                _at += 5;
            } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E) {
                value.push_back(c);
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view _text;
    std::size_t _at = 0;
};

// An optional minus and decimal digits only, within int64, above zero.
bool isPositiveInt64(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

std::optional<WnsNotice> parseNotice(std::string_view payload) {
    if (payload.size() > kMaxPayloadBytes) return std::nullopt;
    Reader reader(payload);
    std::array<std::optional<std::string>, KeyCount> members;
    std::size_t count = 0;
    if (!reader.take('{')) return std::nullopt;
    if (!reader.take('}')) {
        do {
            std::optional<std::string> key = reader.string();
            if (!key || !reader.take(':')) return std::nullopt;
            std::optional<std::string> value = reader.string();
            if (!value || ++count > kMaxMembers) return std::nullopt;
            std::size_t index = 0;
            while (index < KeyCount && kKeys[index] != *key) ++index;
            if (index == KeyCount || members[index]) return std::nullopt;
            members[index] = std::move(value);
        } while (reader.take(','));
        if (!reader.take('}')) return std::nullopt;
    }
    if (!reader.atEnd()) return std::nullopt;

    if (!members[Type] || !members[RecipientId] || !notices::isNoticeId(*members[RecipientId])) return std::nullopt;
    const auto idAt = [&members](Key key) { return members[key] && notices::isNoticeId(*members[key]); };
    WnsNotice notice;
    notice.recipientId = *members[RecipientId];
    const std::string& type = *members[Type];
    if (type == "chat.message") {
        if (count != 4 || !idAt(ConversationId) || !idAt(MessageId)) return std::nullopt;
        notice.conversationId = *members[ConversationId];
        notice.messageId = *members[MessageId];
    } else if (type == "call.invite") {
        if (count != 4 || !idAt(CallId) || !members[ExpiresAt] || !isPositiveInt64(*members[ExpiresAt])) {
            return std::nullopt;
        }
        notice.callId = *members[CallId];
        notice.expiresAt = *members[ExpiresAt];
    } else if (type == "call.end") {
        if (count != 3 || !idAt(CallId)) return std::nullopt;
        notice.callId = *members[CallId];
        notice.callEnded = true;
    } else {
        return std::nullopt;
    }
    return notice;
}

}  // namespace trivalo::host::push
