#pragma once

#include "base/exception.h"
#include "base/json_reading.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// The session descriptions and ICE candidates of a call's peer connection as they travel on
// "call:signal", and the inbound signaling events around them. Every record is an immutable value
// whose constructor refuses what the server would refuse, so a record that exists can always be
// sent; the readers never throw, since a malformed inbound payload is simply not ours to act on.
namespace trivalo::calls {

using formatting::Json;

// A signal record was built with a value the wire does not carry. The message names the field.
class CallSignalFormatException : public Exception {
public:
    explicit CallSignalFormatException(QString message) : Exception(std::move(message)) {}
};

namespace callSignalLimits {
inline constexpr qsizetype maxSdpLength = 65536;
inline constexpr qsizetype maxCandidateLength = 4096;
inline constexpr qsizetype maxSdpMidLength = 256;
inline constexpr std::int64_t maxSdpMLineIndex = 65535;
}  // namespace callSignalLimits

enum class CallSignalType { offer, answer, iceCandidate, iceEnd };
QString toWire(CallSignalType type);  // "offer", "answer", "iceCandidate", "iceEnd"

// An offer. The media revision is set only on the offers of a voice/video switch, which the
// server orders against the call's media state.
class CallOfferSignal {
public:
    // Checks, in this order: generation, media revision, sdp.
    CallOfferSignal(std::int64_t peerGeneration, std::optional<std::int64_t> mediaRevision, QString sdp);
    CallOfferSignal(std::int64_t peerGeneration, QString sdp) : CallOfferSignal(peerGeneration, std::nullopt, std::move(sdp)) {}

    std::int64_t peerGeneration() const { return _peerGeneration; }
    const std::optional<std::int64_t>& mediaRevision() const { return _mediaRevision; }
    const QString& sdp() const { return _sdp; }

    // {"type": "offer", "peerGeneration", "mediaRevision" (only when set), "sdp"}.
    Json toJson() const;

    friend bool operator==(const CallOfferSignal&, const CallOfferSignal&) = default;

private:
    std::int64_t _peerGeneration;
    std::optional<std::int64_t> _mediaRevision;
    QString _sdp;
};

class CallAnswerSignal {
public:
    // Checks, in this order: media revision, generation, sdp.
    CallAnswerSignal(std::int64_t peerGeneration, std::optional<std::int64_t> mediaRevision, QString sdp);
    CallAnswerSignal(std::int64_t peerGeneration, QString sdp) : CallAnswerSignal(peerGeneration, std::nullopt, std::move(sdp)) {}

    std::int64_t peerGeneration() const { return _peerGeneration; }
    const std::optional<std::int64_t>& mediaRevision() const { return _mediaRevision; }
    const QString& sdp() const { return _sdp; }

    // {"type": "answer", "peerGeneration", "mediaRevision" (only when set), "sdp"}.
    Json toJson() const;

    friend bool operator==(const CallAnswerSignal&, const CallAnswerSignal&) = default;

private:
    std::int64_t _peerGeneration;
    std::optional<std::int64_t> _mediaRevision;
    QString _sdp;
};

class CallIceCandidateSignal {
public:
    // Checks, in this order: generation, candidate, sdpMid, sdpMLineIndex.
    CallIceCandidateSignal(std::int64_t peerGeneration, QString candidate, std::optional<QString> sdpMid = std::nullopt,
                           std::optional<std::int64_t> sdpMLineIndex = std::nullopt);

    std::int64_t peerGeneration() const { return _peerGeneration; }
    const QString& candidate() const { return _candidate; }
    const std::optional<QString>& sdpMid() const { return _sdpMid; }
    const std::optional<std::int64_t>& sdpMLineIndex() const { return _sdpMLineIndex; }

    // {"type": "iceCandidate", "peerGeneration", "candidate", "sdpMid", "sdpMLineIndex"}: all five
    // keys always, the last two null when absent.
    Json toJson() const;

    friend bool operator==(const CallIceCandidateSignal&, const CallIceCandidateSignal&) = default;

private:
    std::int64_t _peerGeneration;
    QString _candidate;
    std::optional<QString> _sdpMid;
    std::optional<std::int64_t> _sdpMLineIndex;
};

// The end of the local candidates. It takes any generation; writing one outside the wire range
// fails instead, so the sender reports it like any other unsendable signal.
class CallIceEndSignal {
public:
    explicit CallIceEndSignal(std::int64_t peerGeneration) : _peerGeneration(peerGeneration) {}

    std::int64_t peerGeneration() const { return _peerGeneration; }

    // {"type": "iceEnd", "peerGeneration"}; CallSignalFormatException for a generation outside
    // 0..2^53 - 1.
    Json toJson() const;

    friend bool operator==(const CallIceEndSignal&, const CallIceEndSignal&) = default;

private:
    std::int64_t _peerGeneration;
};

// One of the four records. Negotiation code branches with `as<T>()` or `std::visit(…, value())`.
class CallSignal {
public:
    using Value = std::variant<CallOfferSignal, CallAnswerSignal, CallIceCandidateSignal, CallIceEndSignal>;

    CallSignal(CallOfferSignal signal) : _value(std::move(signal)) {}
    CallSignal(CallAnswerSignal signal) : _value(std::move(signal)) {}
    CallSignal(CallIceCandidateSignal signal) : _value(std::move(signal)) {}
    CallSignal(CallIceEndSignal signal) : _value(std::move(signal)) {}

    CallSignalType type() const { return static_cast<CallSignalType>(_value.index()); }
    std::int64_t peerGeneration() const;
    const Value& value() const { return _value; }

    template<class T>
    const T* as() const {
        return std::get_if<T>(&_value);
    }

    // The record's wire form; CallSignalFormatException when it cannot be written.
    Json toJson() const;

    // The record of a "signal" object, or none when any rule is broken. Never throws.
    static std::optional<CallSignal> tryParse(const Json& value) noexcept;

    friend bool operator==(const CallSignal&, const CallSignal&) = default;

private:
    Value _value;
};

// Inbound "call:signal".
struct CallSignalEvent {
    QString eventId;
    QString callId;
    std::int64_t callRevision = 0;
    CallSignal signal;

    static std::optional<CallSignalEvent> tryParse(const Json& payload) noexcept;
    friend bool operator==(const CallSignalEvent&, const CallSignalEvent&) = default;
};

// Inbound "call:signal:pair-ready": both endpoints of the call are subscribed.
struct CallSignalingPairReadyEvent {
    QString callId;

    static std::optional<CallSignalingPairReadyEvent> tryParse(const Json& payload) noexcept;
    friend bool operator==(const CallSignalingPairReadyEvent&, const CallSignalingPairReadyEvent&) = default;
};

// Inbound "call:signal:recovery:requested": the peer asks for an ICE restart of a generation.
// The event id and time are checked but not kept.
struct CallPeerRecoveryRequestedEvent {
    QString callId;
    std::int64_t callRevision = 0;
    std::int64_t peerGeneration = 0;

    static std::optional<CallPeerRecoveryRequestedEvent> tryParse(const Json& payload) noexcept;
    friend bool operator==(const CallPeerRecoveryRequestedEvent&, const CallPeerRecoveryRequestedEvent&) = default;
};

// The pending recovery request the server holds for a call ("call:signal:recovery:get").
struct CallPeerRecoveryRequestSnapshot {
    std::int64_t callRevision = 0;
    std::int64_t peerGeneration = 0;

    // Exactly {"callRevision", "peerGeneration"}, both counters; none otherwise. Never throws.
    static std::optional<CallPeerRecoveryRequestSnapshot> tryParse(const Json& value) noexcept;
    friend bool operator==(const CallPeerRecoveryRequestSnapshot&, const CallPeerRecoveryRequestSnapshot&) = default;
};

}  // namespace trivalo::calls
