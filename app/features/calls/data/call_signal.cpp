/*
 * Writes the records of a call's signaling as JSON and reads inbound JSON back into them, with the
 * same limits in both directions. Outbound, the constructors of offers, answers and candidates
 * throw on a bad value, while an end marker is checked only when written. Inbound, the public
 * tryParse functions check the exact key set first, then each value, and turn every failure,
 * exceptions included, into an empty optional. The nested signal goes through parseSignal, which
 * picks the reader by its "type" text. No state is kept between calls.
 */
#include "features/calls/data/call_signal.h"

#include "features/calls/data/call_realtime_acknowledgement.h"
#include "features/calls/domain/direct_call_records.h"

namespace trivalo::calls {

namespace {

using formatting::findField;
using formatting::textJson;
using formatting::toQString;

const QString generationText = QStringLiteral("Geração de peer inválida.");

bool isCounter(std::int64_t value) { return value >= 0 && value <= maxWireCounter; }

void checkGeneration(std::int64_t peerGeneration) {
    if (!isCounter(peerGeneration)) throw CallSignalFormatException(generationText);
}

// An unset revision passes. A set one starts at 1, so 0 is refused here although 0 is a valid peer
// generation.
void checkMediaRevision(const std::optional<std::int64_t>& mediaRevision) {
    if (mediaRevision && (*mediaRevision < 1 || *mediaRevision > maxWireCounter)) {
        throw CallSignalFormatException(QStringLiteral("Revisão de mídia inválida."));
    }
}

// QString::size counts UTF-16 code units, so a character outside the Basic Multilingual Plane uses
// two of the maximum.
bool isTextOfLength(const QString& text, qsizetype maximum) { return !text.isEmpty() && text.size() <= maximum; }

void checkSdp(const QString& sdp) {
    if (!isTextOfLength(sdp, callSignalLimits::maxSdpLength)) throw CallSignalFormatException(QStringLiteral("SDP inválido."));
}

Json descriptionJson(const char* type, std::int64_t peerGeneration, const std::optional<std::int64_t>& mediaRevision,
                     const QString& sdp) {
    Json json = Json::object();
    json["type"] = type;
    json["peerGeneration"] = peerGeneration;
    // An unset revision leaves the key out instead of writing null, because parseDescription tells
    // the two shapes apart by their key sets.
    if (mediaRevision) json["mediaRevision"] = *mediaRevision;
    json["sdp"] = textJson(sdp);
    return json;
}

// A JSON text of 1 to `maximum` UTF-16 code units.
std::optional<QString> boundedText(const Json* value, qsizetype maximum) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    QString text = toQString(*value);
    if (!isTextOfLength(text, maximum)) return std::nullopt;
    return text;
}

// A missing key and a value that wireCounter refuses give the same empty result, so callers need a
// single test.
std::optional<std::int64_t> counterAt(const Json& object, std::string_view key) {
    const Json* value = findField(object, key);
    if (value == nullptr) return std::nullopt;
    return wireCounter(*value);
}

std::optional<CallSignal> parseDescription(const Json& value, CallSignalType type) {
    // Either key set is accepted and nothing else: one extra or missing key rejects the
    // description. `plain` then records that no revision was sent, which makes the
    // at("mediaRevision") below certain to find its key.
    const bool plain = hasExactKeys(value, {"type", "peerGeneration", "sdp"});
    if (!plain && !hasExactKeys(value, {"type", "peerGeneration", "mediaRevision", "sdp"})) return std::nullopt;
    const auto peerGeneration = counterAt(value, "peerGeneration");
    if (!peerGeneration) return std::nullopt;
    std::optional<std::int64_t> mediaRevision;
    if (!plain) {
        const Json& revision = value.at("mediaRevision");
        if (!isWireMediaRevision(revision)) return std::nullopt;
        mediaRevision = wireCounter(revision);
    }
    auto sdp = boundedText(findField(value, "sdp"), callSignalLimits::maxSdpLength);
    if (!sdp) return std::nullopt;
    // The record's constructor checks the values once more; if it throws, the calling tryParse
    // catches it and returns none.
    if (type == CallSignalType::offer) return CallSignal(CallOfferSignal(*peerGeneration, mediaRevision, std::move(*sdp)));
    return CallSignal(CallAnswerSignal(*peerGeneration, mediaRevision, std::move(*sdp)));
}

std::optional<CallSignal> parseCandidate(const Json& value) {
    if (!hasExactKeys(value, {"type", "peerGeneration", "candidate", "sdpMid", "sdpMLineIndex"})) return std::nullopt;
    const auto peerGeneration = counterAt(value, "peerGeneration");
    if (!peerGeneration) return std::nullopt;
    auto candidate = boundedText(findField(value, "candidate"), callSignalLimits::maxCandidateLength);
    if (!candidate) return std::nullopt;
    // Null means the mid is absent and leaves the optional empty. Any other value must be a text
    // of 1 to 256 units, so an empty string rejects the whole candidate instead of counting as
    // absent.
    std::optional<QString> sdpMid;
    const Json& mid = value.at("sdpMid");
    if (!mid.is_null()) {
        sdpMid = boundedText(&mid, callSignalLimits::maxSdpMidLength);
        if (!sdpMid) return std::nullopt;
    }
    std::optional<std::int64_t> sdpMLineIndex;
    const Json& index = value.at("sdpMLineIndex");
    if (!index.is_null()) {
        // Null was handled above as absent. A number must lie in 0..65535: 0 and 65535 are kept,
        // while -1 and 65536 reject the candidate.
        const auto read = formatting::integerValue(index);
        if (!read || *read < 0 || *read > callSignalLimits::maxSdpMLineIndex) return std::nullopt;
        sdpMLineIndex = read;
    }
    return CallSignal(CallIceCandidateSignal(*peerGeneration, std::move(*candidate), std::move(sdpMid), sdpMLineIndex));
}

std::optional<CallSignal> parseSignal(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const Json* type = findField(value, "type");
    // The string test must come before get_ref, which throws when the JSON value holds another
    // type.
    if (type == nullptr || !type->is_string()) return std::nullopt;
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "offer") return parseDescription(value, CallSignalType::offer);
    if (name == "answer") return parseDescription(value, CallSignalType::answer);
    if (name == "iceCandidate") return parseCandidate(value);
    if (name == "iceEnd") {
        if (!hasExactKeys(value, {"type", "peerGeneration"})) return std::nullopt;
        const auto peerGeneration = counterAt(value, "peerGeneration");
        if (!peerGeneration) return std::nullopt;
        return CallSignal(CallIceEndSignal(*peerGeneration));
    }
    // An unknown type name is dropped like a malformed signal; the caller cannot tell the two
    // apart.
    return std::nullopt;
}

// The event id, time and call id every inbound signaling event with an envelope carries.
bool hasValidEnvelope(const Json& payload) {
    // at() throws on a missing key, so callers run hasExactKeys with these three names first.
    const Json& eventId = payload.at("eventId");
    return eventId.is_string() && isSignalingEventId(eventId) && readServerTimestamp(payload.at("occurredAt")).has_value()
        && isBackendObjectId(payload.at("callId"));
}

}  // namespace

// The enumerators must stay in the order of CallSignal::Value's alternatives, since
// CallSignal::type() casts the variant index to this enum: index 2 is iceCandidate.
QString toWire(CallSignalType type) {
    switch (type) {
    case CallSignalType::offer: return QStringLiteral("offer");
    case CallSignalType::answer: return QStringLiteral("answer");
    case CallSignalType::iceCandidate: return QStringLiteral("iceCandidate");
    case CallSignalType::iceEnd: return QStringLiteral("iceEnd");
    }
    return {};
}

CallOfferSignal::CallOfferSignal(std::int64_t peerGeneration, std::optional<std::int64_t> mediaRevision, QString sdp)
    : _peerGeneration(peerGeneration), _mediaRevision(mediaRevision), _sdp(std::move(sdp)) {
    // The checks run on the members because sdp was moved into _sdp above. A throw here means the
    // object never comes into existence.
    checkGeneration(_peerGeneration);
    checkMediaRevision(_mediaRevision);
    checkSdp(_sdp);
}

Json CallOfferSignal::toJson() const { return descriptionJson("offer", _peerGeneration, _mediaRevision, _sdp); }

CallAnswerSignal::CallAnswerSignal(std::int64_t peerGeneration, std::optional<std::int64_t> mediaRevision, QString sdp)
    : _peerGeneration(peerGeneration), _mediaRevision(mediaRevision), _sdp(std::move(sdp)) {
    // The order decides which message a doubly wrong record gives: with generation -1 and revision
    // 0 an answer reports the media revision, an offer the generation.
    checkMediaRevision(_mediaRevision);
    checkGeneration(_peerGeneration);
    checkSdp(_sdp);
}

Json CallAnswerSignal::toJson() const { return descriptionJson("answer", _peerGeneration, _mediaRevision, _sdp); }

CallIceCandidateSignal::CallIceCandidateSignal(std::int64_t peerGeneration, QString candidate, std::optional<QString> sdpMid,
                                               std::optional<std::int64_t> sdpMLineIndex)
    : _peerGeneration(peerGeneration), _candidate(std::move(candidate)), _sdpMid(std::move(sdpMid)), _sdpMLineIndex(sdpMLineIndex) {
    checkGeneration(_peerGeneration);
    if (!isTextOfLength(_candidate, callSignalLimits::maxCandidateLength)) {
        throw CallSignalFormatException(QStringLiteral("ICE candidate inválido."));
    }
    // An absent mid passes, but one that is set and empty is refused, matching what parseCandidate
    // accepts.
    if (_sdpMid && !isTextOfLength(*_sdpMid, callSignalLimits::maxSdpMidLength)) {
        throw CallSignalFormatException(QStringLiteral("SDP mid inválido."));
    }
    if (_sdpMLineIndex && (*_sdpMLineIndex < 0 || *_sdpMLineIndex > callSignalLimits::maxSdpMLineIndex)) {
        throw CallSignalFormatException(QStringLiteral("SDP m-line index inválido."));
    }
}

Json CallIceCandidateSignal::toJson() const {
    Json json = Json::object();
    json["type"] = "iceCandidate";
    json["peerGeneration"] = _peerGeneration;
    json["candidate"] = textJson(_candidate);
    // Absent values are written as null, not left out, because parseCandidate requires all five
    // keys.
    json["sdpMid"] = _sdpMid ? textJson(*_sdpMid) : Json(nullptr);
    json["sdpMLineIndex"] = _sdpMLineIndex ? Json(*_sdpMLineIndex) : Json(nullptr);
    return json;
}

Json CallIceEndSignal::toJson() const {
    // The constructor accepts any generation, so this is the only range check an end marker gets
    // before it is written.
    checkGeneration(_peerGeneration);
    Json json = Json::object();
    json["type"] = "iceEnd";
    json["peerGeneration"] = _peerGeneration;
    return json;
}

std::int64_t CallSignal::peerGeneration() const {
    return std::visit([](const auto& signal) { return signal.peerGeneration(); }, _value);
}

Json CallSignal::toJson() const {
    return std::visit([](const auto& signal) { return signal.toJson(); }, _value);
}

// The function is noexcept, so an exception leaving it would end the program; the catch-all turns
// it into none.
std::optional<CallSignal> CallSignal::tryParse(const Json& value) noexcept {
    try {
        return parseSignal(value);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CallSignalEvent> CallSignalEvent::tryParse(const Json& payload) noexcept {
    try {
        if (!hasExactKeys(payload, {"eventId", "occurredAt", "callId", "callRevision", "signal"})) return std::nullopt;
        if (!hasValidEnvelope(payload)) return std::nullopt;
        const auto callRevision = wireCounter(payload.at("callRevision"));
        if (!callRevision) return std::nullopt;
        // A bad nested signal discards the whole event, even when its envelope and revision are
        // valid. parseSignal may throw here, since this function has its own catch.
        auto signal = parseSignal(payload.at("signal"));
        if (!signal) return std::nullopt;
        return CallSignalEvent{toQString(payload.at("eventId")), toQString(payload.at("callId")), *callRevision, std::move(*signal)};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CallSignalingPairReadyEvent> CallSignalingPairReadyEvent::tryParse(const Json& payload) noexcept {
    try {
        // This payload has no event id or time, so hasValidEnvelope cannot be used and the call id
        // is checked directly. The key test runs first, so at() is reached only when "callId"
        // exists.
        if (!hasExactKeys(payload, {"callId"}) || !isBackendObjectId(payload.at("callId"))) return std::nullopt;
        return CallSignalingPairReadyEvent{toQString(payload.at("callId"))};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CallPeerRecoveryRequestedEvent> CallPeerRecoveryRequestedEvent::tryParse(const Json& payload) noexcept {
    try {
        if (!hasExactKeys(payload, {"eventId", "occurredAt", "callId", "callRevision", "peerGeneration"})) return std::nullopt;
        if (!hasValidEnvelope(payload)) return std::nullopt;
        const auto callRevision = wireCounter(payload.at("callRevision"));
        const auto peerGeneration = wireCounter(payload.at("peerGeneration"));
        // This tests whether a counter was read, not its value, so one read as 0 is not mistaken
        // for a missing one.
        if (!callRevision || !peerGeneration) return std::nullopt;
        return CallPeerRecoveryRequestedEvent{toQString(payload.at("callId")), *callRevision, *peerGeneration};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CallPeerRecoveryRequestSnapshot> CallPeerRecoveryRequestSnapshot::tryParse(const Json& value) noexcept {
    try {
        // The snapshot has no envelope and no call id, so a caller must already know which call it
        // asked about.
        if (!hasExactKeys(value, {"callRevision", "peerGeneration"})) return std::nullopt;
        const auto callRevision = wireCounter(value.at("callRevision"));
        const auto peerGeneration = wireCounter(value.at("peerGeneration"));
        if (!callRevision || !peerGeneration) return std::nullopt;
        return CallPeerRecoveryRequestSnapshot{*callRevision, *peerGeneration};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace trivalo::calls
