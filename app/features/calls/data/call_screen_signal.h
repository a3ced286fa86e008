#pragma once

#include "base/json_reading.h"
#include "features/calls/domain/call_screen_state.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The signals of a screen share's own peer connection as they travel on "call:screen:signal":
// the records, their strict readers and the check that pins the media layout of the offer and of
// the answer. Every rejection raises the same FormatException ("Invalid screen signaling") on
// purpose: the peer learns nothing from which rule it broke, and the callers only need to know
// that the share's signaling cannot go on.
namespace trivalo::calls {

using formatting::Json;

namespace callScreenSignalLimits {
inline constexpr qsizetype maxSdpLength = 65536;
inline constexpr qsizetype maxCandidateLength = 4096;
inline constexpr qsizetype maxSdpMidLength = 256;
inline constexpr std::int64_t maxSdpMLineIndex = 65535;
// Envelopes and compact-JSON bytes per direction of one share.
inline constexpr std::int64_t maxEnvelopes = 256;
inline constexpr std::int64_t maxJsonBytes = 524288;
// One envelope stays free for the end of candidates.
inline constexpr std::int64_t maxLocalIceSignals = 255;
}  // namespace callScreenSignalLimits

// The one message of every rejection of the screen signal readers and of the layout check.
QString invalidScreenSignalingText();

enum class CallScreenSignalType { offer, answer, iceCandidate, iceEnd };
QString toWire(CallScreenSignalType type);  // "offer", "answer", "iceCandidate", "iceEnd"

// One signal of a share, made only by its strict reader, so that a local description or candidate
// beyond the limits is refused before it is sent just like a received one.
class CallScreenSignal {
public:
    // Exactly the keys of the type, in their order: offer/answer {"type", "sdp"}, iceCandidate
    // {"type", "candidate", "sdpMid", "sdpMLineIndex"}, iceEnd {"type"}. FormatException otherwise.
    static CallScreenSignal fromJson(const Json& value);

    CallScreenSignalType type() const { return _type; }
    // The object that travels under "signal", keys in their order, values as received.
    const Json& json() const { return *_json; }
    // The "sdp" of an offer or answer; empty for the other types.
    QString sdp() const;

    // "CallScreenSignal(" + type + ", redacted)": descriptions and candidates never reach logs.
    QString toString() const;

    friend bool operator==(const CallScreenSignal& a, const CallScreenSignal& b) {
        return a._type == b._type && *a._json == *b._json;
    }

private:
    CallScreenSignal(CallScreenSignalType type, Json json)
        : _type(type), _json(std::make_shared<const Json>(std::move(json))) {}

    CallScreenSignalType _type;
    std::shared_ptr<const Json> _json;
};

// What a share's signals are bound to: the call context's request fields and the state's screen
// revision and share. The envelope reader and the signal client accept signals only while the
// state it was taken from is accepted and has a share.
struct CallScreenSignalScope {
    QString callId;
    std::int64_t expectedCallRevision = 0;
    std::int64_t peerGeneration = 0;
    std::int64_t screenRevision = 0;
    bool accepted = false;
    // None when the state has no share.
    std::optional<QString> shareId;

    // The scope of `state`: accepted only when its status is accepted.
    static CallScreenSignalScope of(const CallScreenState& state);

    friend bool operator==(const CallScreenSignalScope&, const CallScreenSignalScope&) = default;
};

// One received envelope.
struct CallScreenSignalEvent {
    QString eventId;
    std::int64_t sequence = 0;
    CallScreenSignal signal;

    // A "call:screen:signal" payload with exactly the nine keys "version", "callId",
    // "callRevision", "screenRevision", "peerGeneration", "shareId", "eventId", "sequence",
    // "signal", checked against `scope`; FormatException otherwise.
    static CallScreenSignalEvent fromJson(const Json& envelope, const CallScreenSignalScope& scope);

    // "CallScreenSignalEvent(" + sequence + ", redacted)".
    QString toString() const;

    friend bool operator==(const CallScreenSignalEvent&, const CallScreenSignalEvent&) = default;
};

// The media layout of an SDP text: "kind:mid" of each section in order, joined with "," (a video
// section with mid 0 then an audio one with mid 1 give "video:0,audio:1"). One video section, or
// video and audio when the share carries system audio; each section bundled, multiplexing RTCP,
// and send-only in an offer, receive-only in an answer. FormatException for anything else.
QString callScreenSdpLayout(const QString& sdp, bool includeSystemAudio, bool offer);

}  // namespace trivalo::calls
