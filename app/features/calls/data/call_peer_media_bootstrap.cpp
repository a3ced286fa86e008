/*
 * Decides whether a call and its media state agree, and turns the media mode in force into the
 * voice or video kind that the peer connection starts with; any contradiction yields no base at
 * all.
 */
#include "features/calls/data/call_peer_media_bootstrap.h"

namespace trivalo::calls {
namespace {

CallPeerMediaBootstrap baseOf(DirectCallMediaMode mode) {
    return {mode == DirectCallMediaMode::video ? DirectCallKind::video : DirectCallKind::voice};
}

}  // namespace

std::optional<CallPeerMediaBootstrap> CallPeerMediaBootstrap::resolve(const DirectCallSession& call,
                                                                      const std::optional<DirectCallMediaState>& media) {
    // The null test must precede the reads through `media`. Requiring 0 <= applied <= media
    // revision also keeps the later subtraction from overflowing.
    if (call.status != DirectCallStatus::accepted || !media || media->callId != call.callId
        || media->appliedMediaRevision < 0 || media->mediaRevision < media->appliedMediaRevision) {
        return std::nullopt;
    }
    const std::optional<DirectCallMediaTransition>& transition = media->transition;
    if (!transition) {
        // With no transition to explain a gap, revisions 5 and 4 are refused while 5 and 5 pass.
        if (media->mediaRevision != media->appliedMediaRevision) return std::nullopt;
        return baseOf(media->mediaMode);
    }
    if (transition->revision != media->mediaRevision || transition->revision <= 0) return std::nullopt;
    if (transition->requesterUserId == transition->targetUserId || !call.isParticipant(transition->requesterUserId)
        || !call.isParticipant(transition->targetUserId)) {
        return std::nullopt;
    }
    // Compared without adding, so a revision at the wire's limit cannot overflow.
    const bool oneAhead = media->mediaRevision - media->appliedMediaRevision == 1;
    switch (transition->status) {
    case DirectCallMediaTransitionStatus::pending:
        // A pending switch leaves the mode untouched: media revision 5, applied 4, mode audio,
        // target video gives voice.
        if (!oneAhead || media->mediaMode == transition->targetMode) return std::nullopt;
        return baseOf(media->mediaMode);
    case DirectCallMediaTransitionStatus::accepted:
        if (!oneAhead || media->mediaMode != transition->targetMode
            || transition->targetMode != DirectCallMediaMode::video) {
            return std::nullopt;
        }
        // `mediaMode` already reads video here, so passing it on would start with a mode not yet
        // applied.
        return baseOf(DirectCallMediaMode::audio);
    case DirectCallMediaTransitionStatus::declined:
        // Declining leaves no revision outstanding, so both must be equal.
        if (media->mediaRevision != media->appliedMediaRevision || media->mediaMode == transition->targetMode) {
            return std::nullopt;
        }
        return baseOf(media->mediaMode);
    }
    return std::nullopt;
}

}  // namespace trivalo::calls
