#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <string>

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

// Lowercase hexadecimal SHA-256 of the UTF-8 bytes of a text.
QString fingerprintOf(const std::string& utf8Text);

// The fingerprint of the canonical text of a value.
QString canonicalFingerprint(const Json& value, int depthLimit = kDefaultJsonDepthLimit);

}  // namespace trivalo::history
