/*
 * Turns each observed call and media state into at most one renegotiation intent, published as an
 * immutable shared snapshot. An observation either retires the coordinator for good, is dropped
 * without effect, or moves the accepted marks and then sets or clears the intent. The marks (call
 * revision, peer generation, media state) are what later observations are measured against. The
 * identity helpers give ordering, hashing and conversion over the same three fields, so both
 * identity types work as container keys.
 */
#include "features/calls/data/negotiation/call_media_negotiation_intent.h"

#include <QHashFunctions>

#include <tuple>

namespace trivalo::calls {

bool operator<(const CallMediaNegotiationIntentIdentity& a, const CallMediaNegotiationIntentIdentity& b) {
    return std::tie(a.callId, a.peerGeneration, a.mediaRevision) < std::tie(b.callId, b.peerGeneration, b.mediaRevision);
}

// Covers the same fields as the defaulted equality; a field hashed but not compared would let
// equal keys land in different buckets.
size_t qHash(const CallMediaNegotiationIntentIdentity& identity, size_t seed) noexcept {
    return qHashMulti(seed, identity.callId, identity.peerGeneration, identity.mediaRevision);
}

CallMediaRemoteDescriptionIdentity CallMediaRemoteDescriptionIdentity::fromIntentIdentity(
    const CallMediaNegotiationIntentIdentity& identity) {
    // Filled by position: the last two members share a type, so reordering them in either struct
    // would compile and silently swap generation and revision.
    return {identity.callId, identity.peerGeneration, identity.mediaRevision};
}

CallMediaNegotiationIntentIdentity CallMediaRemoteDescriptionIdentity::toIntentIdentity() const {
    return {callId, peerGeneration, mediaRevision};
}

bool operator<(const CallMediaRemoteDescriptionIdentity& a, const CallMediaRemoteDescriptionIdentity& b) {
    return std::tie(a.callId, a.peerGeneration, a.mediaRevision) < std::tie(b.callId, b.peerGeneration, b.mediaRevision);
}

size_t qHash(const CallMediaRemoteDescriptionIdentity& identity, size_t seed) noexcept {
    return qHashMulti(seed, identity.callId, identity.peerGeneration, identity.mediaRevision);
}

QString toName(CallMediaNegotiationIntentRole role) {
    switch (role) {
    case CallMediaNegotiationIntentRole::callerInitiator: return QStringLiteral("callerInitiator");
    case CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer:
        return QStringLiteral("calleeWaitingForRemoteOffer");
    }
    // Reached only by a value outside the enumerators; the result is then a null QString.
    return {};
}

size_t qHash(const CallMediaNegotiationIntent& intent, size_t seed) noexcept {
    return qHashMulti(seed, intent.identity, intent.callRevision, int(intent.targetMode), int(intent.role));
}

namespace {

// Caller and callee must differ because the role is later chosen by asking whether this user is
// the caller.
bool isValidCall(const DirectCallSession& call, const QString& userId) {
    return call.revision >= 0 && call.isParticipant(userId) && call.callerUserId != call.calleeUserId;
}

bool isValidMedia(const DirectCallSession& call, const std::optional<DirectCallMediaState>& media) {
    if (!media) return false;
    if (media->callId != call.callId) return false;
    if (media->mediaRevision < 0) return false;
    // Applied may trail or equal the media revision, never pass it: 3 of 4 is accepted, 5 of 4 is
    // not.
    if (media->appliedMediaRevision < 0 || media->appliedMediaRevision > media->mediaRevision) return false;
    if (const auto& transition = media->transition) {
        // A transition has to describe the current media revision and mode, otherwise an intent
        // would pair one revision with another's target.
        if (transition->revision != media->mediaRevision) return false;
        if (transition->targetMode != media->mediaMode) return false;
        if (!call.isParticipant(transition->requesterUserId) || !call.isParticipant(transition->targetUserId)) {
            return false;
        }
        if (transition->requesterUserId == transition->targetUserId) return false;
    }
    return true;
}

}  // namespace

// Starts with an empty, non-null snapshot, which observe dereferences at once. The ids are not
// checked here; malformed ones retire the coordinator at its first observation.
CallMediaNegotiationCoordinator::CallMediaNegotiationCoordinator(QString callId, QString userId)
    : _callId(std::move(callId)),
      _userId(std::move(userId)),
      _snapshot(std::make_shared<const CallMediaNegotiationCoordinatorSnapshot>()) {}

CallMediaNegotiationCoordinatorSnapshotPtr CallMediaNegotiationCoordinator::retiredSnapshot() {
    static const CallMediaNegotiationCoordinatorSnapshotPtr retired =
        std::make_shared<const CallMediaNegotiationCoordinatorSnapshot>(
            CallMediaNegotiationCoordinatorSnapshot{std::nullopt, true});
    return retired;
}

CallMediaNegotiationCoordinatorSnapshotPtr CallMediaNegotiationCoordinator::observe(const QString& userId,
                                                                                    std::int64_t peerGeneration,
                                                                                    const DirectCallState& state) {
    if (_snapshot->retired) return _snapshot;

    // The call this coordinator was made for is over, replaced or seen by someone else: nothing it
    // could say later would be about the same renegotiation.
    const bool endedOrReplaced =
        !isBackendObjectId(_callId) || !isBackendObjectId(_userId) || userId != _userId ||
        (state.call && state.call->callId == _callId && isTerminal(state.call->status)) ||
        (state.lastTerminalCall && state.lastTerminalCall->callId == _callId &&
         isTerminal(state.lastTerminalCall->status)) ||
        !state.call || state.call->callId != _callId;
    // Decided before any revision check, so even an old or inconsistent terminal state retires. A
    // state without a call does too, so observing before the call appears in it ends this
    // coordinator.
    if (endedOrReplaced) {
        retire();
        return _snapshot;
    }

    // Older or inconsistent observations return before the marks move: one of them must never
    // lower the bar that a later, newer observation is measured against.
    const DirectCallSession& call = *state.call;
    if (!isValidCall(call, _userId) || peerGeneration < 0 || peerGeneration > maxWireCounter) return _snapshot;
    // Only lower revisions are dropped; an equal one goes on, since media or peer generation may
    // have moved while the call revision stayed.
    if (_acceptedCallRevision && call.revision < *_acceptedCallRevision) return _snapshot;
    if (_acceptedPeerGeneration && peerGeneration < *_acceptedPeerGeneration) return _snapshot;
    if (!isValidMedia(call, state.media)) return _snapshot;
    const DirectCallMediaState& media = *state.media;
    if (_acceptedMedia && media.mediaRevision < _acceptedMedia->mediaRevision) return _snapshot;
    // A fully applied state skips the comparison: after 4 with 3 applied, 4 with 4 applied passes
    // and clears the intent.
    if (_acceptedMedia && media.mediaRevision != media.appliedMediaRevision) {
        const auto merge = compareDirectCallMediaState(*_acceptedMedia, media);
        if (merge == DirectCallMediaMergeKind::stale || merge == DirectCallMediaMergeKind::conflict) return _snapshot;
    }

    // The three marks move together, only after every check has passed, so a rejected observation
    // leaves none of them half advanced.
    _acceptedCallRevision = call.revision;
    _acceptedPeerGeneration = peerGeneration;
    _acceptedMedia = media;

    // With media revision 4, applied 3 and an accepted transition this holds; once applied reaches
    // 4 it no longer does.
    const bool asksForRenegotiation = call.status == DirectCallStatus::accepted &&
                                      media.appliedMediaRevision < media.mediaRevision && media.transition &&
                                      media.transition->status == DirectCallMediaTransitionStatus::accepted;
    if (!asksForRenegotiation) {
        replaceIntent(std::nullopt);
        return _snapshot;
    }
    // The transition was checked just above, so it can be dereferenced. A new peer generation or
    // call revision alone yields a different intent.
    replaceIntent(CallMediaNegotiationIntent{
        CallMediaNegotiationIntentIdentity{call.callId, peerGeneration, media.mediaRevision},
        call.revision,
        media.transition->targetMode,
        call.isCaller(_userId) ? CallMediaNegotiationIntentRole::callerInitiator
                               : CallMediaNegotiationIntentRole::calleeWaitingForRemoteOffer,
    });
    return _snapshot;
}

void CallMediaNegotiationCoordinator::retire() {
    if (_snapshot->retired) return;
    _snapshot = retiredSnapshot();
    _acceptedMedia.reset();
    _acceptedPeerGeneration.reset();
    _acceptedCallRevision.reset();
}

// Keeps the old pointer when the value is equal. It writes retired as false, so it must not run
// after retirement; the early return in observe ensures that.
void CallMediaNegotiationCoordinator::replaceIntent(std::optional<CallMediaNegotiationIntent> intent) {
    CallMediaNegotiationCoordinatorSnapshot next{std::move(intent), false};
    if (next == *_snapshot) return;
    _snapshot = std::make_shared<const CallMediaNegotiationCoordinatorSnapshot>(std::move(next));
}

}  // namespace trivalo::calls
