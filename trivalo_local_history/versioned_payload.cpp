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
    if (_text.size() > kMaxPayloadBytes) throw HistoryException(QStringLiteral("payload_too_large"));
}

VersionedPayload VersionedPayload::fromText(const std::string& text) {
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw HistoryException(QStringLiteral("invalid_payload"));
    }
    if (!parsed.is_object() || !parsed.contains("data") || !parsed["data"].is_object()
        || !parsed.contains("schemaVersion") || !parsed["schemaVersion"].is_number_integer()) {
        throw HistoryException(QStringLiteral("invalid_payload"));
    }
    return VersionedPayload(parsed["data"], parsed["schemaVersion"].get<std::int64_t>());
}

Json VersionedPayload::data() const { return Json::parse(_text).at("data"); }

}  // namespace trivalo::history
