#pragma once

#include "trivalo_local_history/canonical_json.h"

#include <cstdint>
#include <string>

namespace trivalo::history {

inline constexpr std::size_t kMaxPayloadBytes = 65536;

// The envelope of one stored model: the canonical text of {"data": …, "schemaVersion": 1}. Every
// payload, including one read back from a column, is rebuilt through the constructor, so a stored
// text that no longer passes the envelope rules fails when read and is never used as it is.
class VersionedPayload {
public:
    // Fails with "payload_version" for another schema version, with the canonical-JSON codes, and
    // with "payload_too_large" when the text passes 65,536 UTF-8 bytes.
    explicit VersionedPayload(const Json& data, std::int64_t schemaVersion = 1);

    // Parses a stored envelope and constructs it again. A text that is not an envelope at all (no
    // object "data", no integer "schemaVersion") fails with "invalid_payload".
    static VersionedPayload fromText(const std::string& text);

    const std::string& text() const noexcept { return _text; }
    // A copy of the data object.
    Json data() const;

    friend bool operator==(const VersionedPayload& a, const VersionedPayload& b) { return a._text == b._text; }

private:
    std::string _text;
};

}  // namespace trivalo::history
