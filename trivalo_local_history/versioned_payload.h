#pragma once

#include "trivalo_local_history/canonical_json.h"

#include <cstdint>
#include <memory>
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

    // Reads a stored envelope back. A text that is not an envelope at all (no object "data", no
    // integer "schemaVersion") fails with "invalid_payload". One that is already exactly the text the
    // constructor would write is kept as it is, with the tree parsed from it; any other is
    // constructed again from its data, so it is normalised or fails with the constructor's codes.
    // Either way the result is the one construction gives.
    static VersionedPayload fromText(std::string text);

    const std::string& text() const noexcept { return _text; }
    // A copy of the data object.
    Json data() const;
    // The data object without copying it: a payload read back shares the tree parsed when it was
    // read, with every copy of it (the tree never changes, so threads may share it); any other
    // parses its text here.
    std::shared_ptr<const Json> parsedData() const;

    friend bool operator==(const VersionedPayload& a, const VersionedPayload& b) { return a._text == b._text; }

private:
    VersionedPayload() = default;

    std::string _text;
    std::shared_ptr<const Json> _envelope;
};

}  // namespace trivalo::history
