#pragma once

#include "base/exception.h"
#include "base/json_reading.h"

#include <QString>

#include <optional>
#include <ostream>

// The two values a peer connection exchanges with the other side: a session description and one
// ICE candidate. Both travel through signaling, negotiation and the engine unchanged, so they are
// plain immutable values; the wire rules (lengths, privacy of candidate lines) belong to the
// signal records and the outbound bridge that read or send them.
namespace trivalo::calls {

enum class CallSessionDescriptionType { offer, answer };

QString toName(CallSessionDescriptionType type);

class CallSessionDescription {
public:
    CallSessionDescription(CallSessionDescriptionType type, QString sdp) : _type(type), _sdp(std::move(sdp)) {}

    CallSessionDescriptionType type() const { return _type; }
    const QString& sdp() const { return _sdp; }

    friend bool operator==(const CallSessionDescription&, const CallSessionDescription&) = default;

private:
    CallSessionDescriptionType _type;
    QString _sdp;
};

// One candidate as the engine gives or takes it. An empty candidate line is the end-of-candidates
// marker on the wire, never a candidate, so it cannot be built here.
class CallIceCandidate {
public:
    // Throws ArgumentError "candidate: Must not be empty." when `candidate` is empty.
    CallIceCandidate(QString candidate, std::optional<QString> sdpMid, std::optional<int> sdpMLineIndex);

    const QString& candidate() const { return _candidate; }
    const std::optional<QString>& sdpMid() const { return _sdpMid; }
    const std::optional<int>& sdpMLineIndex() const { return _sdpMLineIndex; }

    friend bool operator==(const CallIceCandidate&, const CallIceCandidate&) = default;

private:
    QString _candidate;
    std::optional<QString> _sdpMid;
    std::optional<int> _sdpMLineIndex;
};

// A description carries the connection's fingerprints and ICE credentials: tests and logs show
// only its type and length.
inline void PrintTo(const CallSessionDescription& description, std::ostream* out) {
    *out << "CallSessionDescription(" << toName(description.type()).toStdString() << ", "
         << description.sdp().size() << " characters)";
}

}  // namespace trivalo::calls
