#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trivalo::history {

using Json = nlohmann::ordered_json;

inline constexpr int kDefaultJsonDepthLimit = 20;

// The rewrite behind every stored text and every fingerprint: object keys sorted by their UTF-16
// code units, lists kept in order, only finite numbers. Fails with "json_too_deep" past the depth
// limit (the top value has depth 0) and with "invalid_json" for anything else that has no stable
// text. Fingerprints computed now are compared with ones stored long ago, so there is exactly one
// rewrite and one printer.
Json canonicalJson(const Json& value, int depthLimit = kDefaultJsonDepthLimit);

// The compact UTF-8 text of the canonical rewrite.
std::string canonicalText(const Json& value, int depthLimit = kDefaultJsonDepthLimit);

// Whether `text` is already canonicalText() of `parsed`, the tree parsed from it, so it can be kept
// without the rewrite: keys in order at every depth, within the depth limit, only finite numbers,
// and every token printed exactly as the canonical printer prints it.
bool isCanonicalTextOf(const Json& parsed, const std::string& text, int depthLimit = kDefaultJsonDepthLimit);

// Lowercase hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString fingerprintOf(const std::string& utf8Text);

// The fingerprint of the canonical text of a value.
QString canonicalFingerprint(const Json& value, int depthLimit = kDefaultJsonDepthLimit);

// Writes the canonical text of an object whose member values are already canonical texts, without
// parsing or printing them again. Records carry payload texts that are canonical by construction,
// so their fingerprints are spliced around those texts instead of rebuilt from a parsed tree. The
// result is the same bytes as canonicalText() of the equivalent tree: keys must be ASCII (where
// byte order and UTF-16 order agree), each at most once, and every value a canonical text that
// stays inside the caller's depth limit where it is placed.
class CanonicalObjectText {
public:
    CanonicalObjectText& text(const char* key, const QString& value);
    CanonicalObjectText& optionalText(const char* key, const std::optional<QString>& value);
    CanonicalObjectText& integer(const char* key, std::int64_t value);
    CanonicalObjectText& boolean(const char* key, bool value);
    // A value that is already a canonical text (an object, a list, null).
    CanonicalObjectText& raw(const char* key, std::string canonical);

    std::string finish();

private:
    std::vector<std::pair<const char*, std::string>> _members;
};

}  // namespace trivalo::history
