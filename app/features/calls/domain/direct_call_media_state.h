#pragma once

#include "features/calls/domain/direct_call_records.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// The backend's media state of an accepted call (audio or video, the requested change and how far
// both devices have applied it), its one strict reader, and the ordering that decides whether a
// newly read state replaces the held one.
namespace trivalo::calls {

enum class DirectCallMediaMode { audio, video };
QString toWire(DirectCallMediaMode mode);  // "audio", "video"
std::optional<DirectCallMediaMode> directCallMediaModeFromWire(const QString& text);

enum class DirectCallMediaTransitionStatus { pending, accepted, declined };
QString toWire(DirectCallMediaTransitionStatus status);
std::optional<DirectCallMediaTransitionStatus> directCallMediaTransitionStatusFromWire(const QString& text);

// A requested mode change; its revision always equals the owning state's mediaRevision.
struct DirectCallMediaTransition {
    std::int64_t revision = 1;
    QString requesterUserId;
    QString targetUserId;
    DirectCallMediaMode targetMode = DirectCallMediaMode::audio;
    DirectCallMediaTransitionStatus status = DirectCallMediaTransitionStatus::pending;
    Instant requestedAt;
    // Present exactly when the status is not pending.
    std::optional<Instant> resolvedAt;

    Json toJson() const;
    friend bool operator==(const DirectCallMediaTransition&, const DirectCallMediaTransition&) = default;
};

struct DirectCallMediaState {
    QString callId;
    DirectCallMediaMode mediaMode = DirectCallMediaMode::audio;
    std::int64_t mediaRevision = 0;
    std::int64_t appliedMediaRevision = 0;
    std::optional<DirectCallMediaTransition> transition;

    // The one reader of the four places a media state comes from (the "call:media:state" event
    // without its "callRevision", and the acknowledgements of get, request and applied).
    // Throws DirectCallFormatException.
    static DirectCallMediaState fromJson(const Json& value);
    // The wire form, keys in their order (for tests and the development backend's fixtures).
    Json toJson() const;

    friend bool operator==(const DirectCallMediaState&, const DirectCallMediaState&) = default;
};
size_t qHash(const DirectCallMediaState& state, size_t seed = 0) noexcept;

// The parsed "call:media:state" payload: the state and the call revision it was sent with.
struct DirectCallMediaStateEvent {
    std::int64_t callRevision = 0;
    DirectCallMediaState media;

    // The state's keys plus "callRevision". Throws DirectCallFormatException.
    static DirectCallMediaStateEvent fromJson(const Json& value);
    friend bool operator==(const DirectCallMediaStateEvent&, const DirectCallMediaStateEvent&) = default;
};

enum class DirectCallMediaMergeKind { applied, duplicate, stale, conflict };
QString toName(DirectCallMediaMergeKind kind);

// Whether `incoming` replaces `held` (the state the caller holds comes first). Never throws.
DirectCallMediaMergeKind compareDirectCallMediaState(const DirectCallMediaState& held,
                                                     const DirectCallMediaState& incoming);

}  // namespace trivalo::calls
