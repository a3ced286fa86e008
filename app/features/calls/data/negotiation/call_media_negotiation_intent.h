#pragma once

#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_state.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What one accepted change of media mode asks of this device: which renegotiation (call, peer
// generation, media revision), towards which mode and in which role. Decided from the server's
// call and media state alone, observation by observation.
namespace trivalo::calls {

// One renegotiation as the caller's first steps name it.
struct CallMediaNegotiationIntentIdentity {
    QString callId;
    std::int64_t peerGeneration = 0;
    std::int64_t mediaRevision = 0;

    friend bool operator==(const CallMediaNegotiationIntentIdentity&,
                           const CallMediaNegotiationIntentIdentity&) = default;
    friend bool operator<(const CallMediaNegotiationIntentIdentity& a, const CallMediaNegotiationIntentIdentity& b);
};
size_t qHash(const CallMediaNegotiationIntentIdentity& identity, size_t seed = 0) noexcept;

// The same renegotiation as the steps around a remote description name it. A type of its own so
// that a remote description's identity is never handed where an intent's is meant by accident.
struct CallMediaRemoteDescriptionIdentity {
    QString callId;
    std::int64_t peerGeneration = 0;
    std::int64_t mediaRevision = 0;

    static CallMediaRemoteDescriptionIdentity fromIntentIdentity(const CallMediaNegotiationIntentIdentity& identity);
    CallMediaNegotiationIntentIdentity toIntentIdentity() const;

    friend bool operator==(const CallMediaRemoteDescriptionIdentity&,
                           const CallMediaRemoteDescriptionIdentity&) = default;
    friend bool operator<(const CallMediaRemoteDescriptionIdentity& a, const CallMediaRemoteDescriptionIdentity& b);
};
size_t qHash(const CallMediaRemoteDescriptionIdentity& identity, size_t seed = 0) noexcept;

// Follows the call's caller and callee, not the requester: the call's caller always offers.
enum class CallMediaNegotiationIntentRole { callerInitiator, calleeWaitingForRemoteOffer };
QString toName(CallMediaNegotiationIntentRole role);

struct CallMediaNegotiationIntent {
    CallMediaNegotiationIntentIdentity identity;
    std::int64_t callRevision = 0;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    CallMediaNegotiationIntentRole role = CallMediaNegotiationIntentRole::callerInitiator;

    friend bool operator==(const CallMediaNegotiationIntent&, const CallMediaNegotiationIntent&) = default;
};
size_t qHash(const CallMediaNegotiationIntent& intent, size_t seed = 0) noexcept;

struct CallMediaNegotiationCoordinatorSnapshot {
    std::optional<CallMediaNegotiationIntent> intent;
    bool retired = false;

    friend bool operator==(const CallMediaNegotiationCoordinatorSnapshot&,
                           const CallMediaNegotiationCoordinatorSnapshot&) = default;
};
// Snapshots are shared, so that "nothing changed" is visible as the same object.
using CallMediaNegotiationCoordinatorSnapshotPtr = std::shared_ptr<const CallMediaNegotiationCoordinatorSnapshot>;

// A synchronous classifier bound to one call and one user: no I/O, no timers. Observations older
// than the ones it accepted, or inconsistent ones, change nothing; retirement is final.
class CallMediaNegotiationCoordinator {
public:
    CallMediaNegotiationCoordinator(QString callId, QString userId);

    CallMediaNegotiationCoordinatorSnapshotPtr observe(const QString& userId, std::int64_t peerGeneration,
                                                       const DirectCallState& state);

    CallMediaNegotiationCoordinatorSnapshotPtr snapshot() const { return _snapshot; }
    const QString& callId() const { return _callId; }
    const QString& userId() const { return _userId; }

    // The one retired snapshot every coordinator installs.
    static CallMediaNegotiationCoordinatorSnapshotPtr retiredSnapshot();

private:
    void retire();
    void replaceIntent(std::optional<CallMediaNegotiationIntent> intent);

    QString _callId;
    QString _userId;
    CallMediaNegotiationCoordinatorSnapshotPtr _snapshot;
    std::optional<DirectCallMediaState> _acceptedMedia;
    std::optional<std::int64_t> _acceptedPeerGeneration;
    std::optional<std::int64_t> _acceptedCallRevision;
};

}  // namespace trivalo::calls

template<>
struct std::hash<trivalo::calls::CallMediaNegotiationIntentIdentity> {
    size_t operator()(const trivalo::calls::CallMediaNegotiationIntentIdentity& identity) const noexcept {
        return trivalo::calls::qHash(identity);
    }
};
template<>
struct std::hash<trivalo::calls::CallMediaRemoteDescriptionIdentity> {
    size_t operator()(const trivalo::calls::CallMediaRemoteDescriptionIdentity& identity) const noexcept {
        return trivalo::calls::qHash(identity);
    }
};
template<>
struct std::hash<trivalo::calls::CallMediaNegotiationIntent> {
    size_t operator()(const trivalo::calls::CallMediaNegotiationIntent& intent) const noexcept {
        return trivalo::calls::qHash(intent);
    }
};
