/*
 * Wraps a JSON object in a versioned envelope and keeps its canonical text, which is also what
 * equality compares. Text read back is parsed once; if it is already canonical, the text and tree
 * are kept together, otherwise the data goes through the constructor again.
 */
#include "trivalo_local_history/versioned_payload.h"

#include "trivalo_local_history/history_exception.h"

namespace trivalo::history {

VersionedPayload::VersionedPayload(const Json& data, std::int64_t schemaVersion) {
    if (schemaVersion != 1) throw HistoryException(QStringLiteral("payload_version"));
    if (!data.is_object()) throw HistoryException(QStringLiteral("invalid_json"));
    Json envelope = Json::object();
    envelope["schemaVersion"] = 1;
    envelope["data"] = data;
    _text = canonicalText(envelope);
    // Measured on the whole envelope, so the wrapper's own bytes count towards the limit.
    if (_text.size() > kMaxPayloadBytes) throw HistoryException(QStringLiteral("payload_too_large"));
}

VersionedPayload VersionedPayload::fromText(std::string text) {
    auto parsed = std::make_shared<Json>();
    try {
        *parsed = Json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw HistoryException(QStringLiteral("invalid_payload"));
    }
    const Json& envelope = *parsed;
    // For a non-object both iterators equal end(), so the test below stops before dereferencing
    // them.
    const auto data = envelope.is_object() ? envelope.find("data") : envelope.end();
    const auto version = envelope.is_object() ? envelope.find("schemaVersion") : envelope.end();
    if (data == envelope.end() || !data->is_object() || version == envelope.end() || !version->is_number_integer()) {
        throw HistoryException(QStringLiteral("invalid_payload"));
    }
    // Rebuilding a page of envelopes cost several times the read itself, and nearly every stored
    // text is already exactly what a rebuild would write, so only the others are rebuilt.
    if (envelope.size() == 2 && *version == 1 && text.size() <= kMaxPayloadBytes && isCanonicalTextOf(envelope, text)) {
        VersionedPayload payload;
        payload._text = std::move(text);
        payload._envelope = std::move(parsed);
        return payload;
    }
    // An extra key is dropped here, since only data is carried over; a schemaVersion of 2 makes
    // the constructor throw "payload_version".
    return VersionedPayload(*data, version->get<std::int64_t>());
}

Json VersionedPayload::data() const { return *parsedData(); }

std::shared_ptr<const Json> VersionedPayload::parsedData() const {
    std::shared_ptr<const Json> envelope = _envelope ? _envelope : std::make_shared<const Json>(Json::parse(_text));
    const Json* data = &envelope->at("data");
    // The returned pointer addresses the data member but shares ownership of the whole envelope,
    // so the tree outlives this payload for as long as the caller holds it.
    return std::shared_ptr<const Json>(std::move(envelope), data);
}

}  // namespace trivalo::history
