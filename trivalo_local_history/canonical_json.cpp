#include "trivalo_local_history/canonical_json.h"

#include "trivalo_local_history/history_exception.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace trivalo::history {

namespace {

Json rewrite(const Json& value, int depth, int limit) {
    if (depth > limit) throw HistoryException(QStringLiteral("json_too_deep"));
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::string:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return value;
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) throw HistoryException(QStringLiteral("invalid_json"));
        return value;
    case Json::value_t::array: {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(rewrite(element, depth + 1, limit));
        return out;
    }
    case Json::value_t::object: {
        // UTF-8 byte order and UTF-16 code-unit order disagree for characters above U+FFFF against
        // U+E000..U+FFFF, so the keys are compared in UTF-16.
        std::vector<std::pair<QString, const std::string*>> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            keys.emplace_back(QString::fromStdString(it.key()), &it.key());
        }
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
        });
        Json out = Json::object();
        for (const auto& [_, key] : keys) out[*key] = rewrite(value.at(*key), depth + 1, limit);
        return out;
    }
    default:
        throw HistoryException(QStringLiteral("invalid_json"));
    }
}

// The JSON string literal of a text exactly as the canonical printer writes it.
void appendJsonString(std::string& out, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    bool plain = true;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        // Text from a QString is valid UTF-8, and the printer writes every other byte as itself.
        out.push_back('"');
        out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        out.push_back('"');
        return;
    }
    out += canonicalText(Json(utf8.toStdString()));
}

// Whether key `a` sorts before key `b` in UTF-16 code units. Bytes decide it up to the first byte
// that differs, unless both are non-ASCII: there UTF-8 order and UTF-16 order can disagree.
bool keyBefore(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size();
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 || y < 0x80) return x < y;
    return QStringView(QString::fromStdString(a)).compare(QStringView(QString::fromStdString(b)), Qt::CaseSensitive) < 0;
}

// The tree half of isCanonicalTextOf(): what the rewrite would change or refuse. Counts the
// members of every object on the way, which the text half compares with its own count.
bool isCanonicalTree(const Json& value, int depth, int limit, std::size_t& members) {
    if (depth > limit) return false;
    switch (value.type()) {
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::array:
        for (const auto& element : value) {
            if (!isCanonicalTree(element, depth + 1, limit, members)) return false;
        }
        return true;
    case Json::value_t::object: {
        const std::string* previous = nullptr;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (previous != nullptr && !keyBefore(*previous, it.key())) return false;
            if (!isCanonicalTree(it.value(), depth + 1, limit, members)) return false;
            previous = &it.key();
        }
        members += value.size();
        return true;
    }
    default:
        return true;
    }
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The escapes the printer writes: the short ones where JSON has them, lowercase \u00XX for the other
// characters below U+0020, and none for anything else.
bool isPrintedEscape(std::string_view text, std::size_t at, std::size_t& length) {
    if (at + 1 >= text.size()) return false;
    switch (text[at + 1]) {
    case '"':
    case '\\':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        length = 2;
        return true;
    case 'u': {
        if (at + 5 >= text.size() || text.compare(at + 2, 2, "00") != 0 || (text[at + 4] != '0' && text[at + 4] != '1')
            || !isLowerHex(text[at + 5])) {
            return false;
        }
        length = 6;
        // \b, \t, \n, \f and \r are written short.
        return !(text[at + 4] == '0' && std::string_view("89acd").find(text[at + 5]) != std::string_view::npos);
    }
    default:
        return false;
    }
}

enum class Spelling { canonical, other, unsure };

// The text half of isCanonicalTextOf(), for a text the parser accepted: no white space between
// tokens, no byte-order mark, only the printer's escapes, integers without a minus zero, and one
// member per member of the tree (a repeated key keeps one in the tree). Fractions, exponents and
// integers long enough to leave 64 bits are printed by rules of their own: those texts are "unsure".
Spelling spellingOf(std::string_view text, std::size_t treeMembers) {
    std::size_t members = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"';) {
                if (text[i] != '\\') {
                    ++i;
                    continue;
                }
                std::size_t length = 0;
                if (!isPrintedEscape(text, i, length)) return Spelling::other;
                i += length;
            }
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = i;
            while (i < text.size() && std::string_view("0123456789-+.eE").find(text[i]) != std::string_view::npos) ++i;
            const std::string_view number = text.substr(start, i - start);
            if (number == "-0") return Spelling::other;
            if (number.find_first_of(".eE") != std::string_view::npos || number.size() > 18) return Spelling::unsure;
        } else if (c == ':') {
            ++members;
            ++i;
        } else if (std::string_view("{}[],truefalsn").find(c) != std::string_view::npos) {
            ++i;
        } else {
            // White space, or a byte-order mark the parser skips.
            return Spelling::other;
        }
    }
    return members == treeMembers ? Spelling::canonical : Spelling::other;
}

}  // namespace

bool isCanonicalTextOf(const Json& parsed, const std::string& text, int depthLimit) {
    std::size_t members = 0;
    if (!isCanonicalTree(parsed, 0, depthLimit, members)) return false;
    switch (spellingOf(text, members)) {
    case Spelling::canonical:
        return true;
    case Spelling::other:
        return false;
    case Spelling::unsure:
        break;
    }
    // The tree holds no white space, escapes or number spellings and no repeated key: printing it
    // gives the text back only when the text had none of them either.
    try {
        return parsed.dump(-1, ' ', false, Json::error_handler_t::strict) == text;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

Json canonicalJson(const Json& value, int depthLimit) { return rewrite(value, 0, depthLimit); }

std::string canonicalText(const Json& value, int depthLimit) {
    const Json canonical = canonicalJson(value, depthLimit);
    try {
        // Compact, non-ASCII written as itself, control characters escaped with lowercase hex.
        return canonical.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // A text that is not valid UTF-8 has no canonical form.
        throw HistoryException(QStringLiteral("invalid_json"));
    }
}

QString fingerprintOf(const std::string& utf8Text) {
    // The crypto library the database cipher already loads uses the processor's SHA instructions,
    // many times faster than Qt's portable digest on an import that hashes every message twice.
    // The implementation is looked up once; a lookup per call costs more than a short message.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (sha256 == nullptr || EVP_Digest(utf8Text.data(), utf8Text.size(), digest, &size, sha256, nullptr) != 1
        || size != 32) {
        throw HistoryException(QStringLiteral("storage_failure"));
    }
    static constexpr char hex[] = "0123456789abcdef";
    QString out(64, Qt::Uninitialized);
    QChar* at = out.data();
    for (unsigned int i = 0; i < size; ++i) {
        *at++ = QLatin1Char(hex[digest[i] >> 4]);
        *at++ = QLatin1Char(hex[digest[i] & 0xF]);
    }
    return out;
}

QString canonicalFingerprint(const Json& value, int depthLimit) {
    return fingerprintOf(canonicalText(value, depthLimit));
}

CanonicalObjectText& CanonicalObjectText::text(const char* key, const QString& value) {
    std::string literal;
    appendJsonString(literal, value);
    return raw(key, std::move(literal));
}

CanonicalObjectText& CanonicalObjectText::optionalText(const char* key, const std::optional<QString>& value) {
    return value ? text(key, *value) : raw(key, "null");
}

CanonicalObjectText& CanonicalObjectText::integer(const char* key, std::int64_t value) {
    return raw(key, std::to_string(value));
}

CanonicalObjectText& CanonicalObjectText::boolean(const char* key, bool value) {
    return raw(key, value ? "true" : "false");
}

CanonicalObjectText& CanonicalObjectText::raw(const char* key, std::string canonical) {
    _members.emplace_back(key, std::move(canonical));
    return *this;
}

std::string CanonicalObjectText::finish() {
    std::sort(_members.begin(), _members.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    std::size_t size = 2;
    for (const auto& [key, value] : _members) size += std::strlen(key) + value.size() + 4;
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (const auto& [key, value] : _members) {
        if (out.size() > 1) out.push_back(',');
        out.push_back('"');
        out += key;
        out += "\":";
        out += value;
    }
    out.push_back('}');
    _members.clear();
    return out;
}

}  // namespace trivalo::history
