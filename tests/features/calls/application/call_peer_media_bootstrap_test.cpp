/*
 * Checks how CallPeerMediaBootstrap::resolve derives the voice or video base of a call from its
 * media state. Two builders assemble a media state and its optional transition, a table pairs each
 * state with the kind expected, and one accepted call is resolved against all of them. The base
 * comes out empty as soon as call id, revisions, mode and transition do not fit together.
 */
#include "features/calls/data/call_peer_media_bootstrap.h"

#include "call_source_fakes.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using namespace testing;

using Mode = DirectCallMediaMode;
using Status = DirectCallMediaTransitionStatus;

// A status other than pending also gets a resolution time, five seconds after the request, so the
// builder's timestamps agree with its status. The default requester and target are two different
// users; the cases on participants override them.
DirectCallMediaTransition transition(Status status, Mode target, std::int64_t revision,
                                     QString requester = me, QString targetUser = peer) {
    DirectCallMediaTransition t;
    t.revision = revision;
    t.requesterUserId = std::move(requester);
    t.targetUserId = std::move(targetUser);
    t.targetMode = target;
    t.status = status;
    t.requestedAt = *formatting::Instant::parseIso8601(u"2026-01-01T10:01:00Z");
    if (status != Status::pending) t.resolvedAt = *formatting::Instant::parseIso8601(u"2026-01-01T10:01:05Z");
    return t;
}

// Starts from audioMedia() and replaces only mode, revisions and transition, so the call id stays
// the one the accepted call below matches.
DirectCallMediaState media(Mode mode, std::int64_t revision, std::int64_t applied,
                           std::optional<DirectCallMediaTransition> change = std::nullopt) {
    DirectCallMediaState state = audioMedia();
    state.mediaMode = mode;
    state.mediaRevision = revision;
    state.appliedMediaRevision = applied;
    state.transition = std::move(change);
    return state;
}

TEST(CallPeerMediaBootstrap, ResolvesTheBaseOnlyFromAConsistentPicture) {
    using K = std::optional<DirectCallKind>;
    const K voice = DirectCallKind::voice;
    const K video = DirectCallKind::video;
    const K none = std::nullopt;
    const std::int64_t top = maxWireCounter;
    struct Case {
        const char* name;
        std::optional<DirectCallMediaState> media;
        K expected;
    };
    // Revision 1 is applied and there is no transition, so this state would resolve to video; the
    // foreign call id alone makes the result empty.
    DirectCallMediaState otherCall = media(Mode::video, 1, 1);
    otherCall.callId = QStringLiteral("dddddddddddddddddddddddd");
    // An open transition must sit exactly one revision above the applied one and carry the state's
    // own revision. With revision 2 over applied 1, a pending switch to video leaves the base at
    // voice, and so does an accepted one that is not applied yet, although the mode already says
    // video.
    const Case cases[] = {
        {"no media state", std::nullopt, none},
        {"another call's state", otherCall, none},
        {"applied audio", media(Mode::audio, 1, 1), voice},
        {"applied video", media(Mode::video, 3, 3), video},
        {"revision ahead without a transition", media(Mode::video, 2, 1), none},
        {"revision behind what is applied", media(Mode::video, 1, 2), none},
        {"negative applied revision", media(Mode::audio, 0, -1), none},
        {"pending switch to video", media(Mode::audio, 2, 1, transition(Status::pending, Mode::video, 2)), voice},
        {"pending switch to the mode in use", media(Mode::video, 2, 1, transition(Status::pending, Mode::video, 2)), none},
        {"pending two revisions ahead", media(Mode::audio, 3, 1, transition(Status::pending, Mode::video, 3)), none},
        {"accepted video not applied yet", media(Mode::video, 2, 1, transition(Status::accepted, Mode::video, 2)), voice},
        {"accepted audio not applied yet", media(Mode::audio, 2, 1, transition(Status::accepted, Mode::audio, 2)), none},
        {"accepted while the mode disagrees", media(Mode::audio, 2, 1, transition(Status::accepted, Mode::video, 2)), none},
        {"declined switch to video", media(Mode::audio, 2, 2, transition(Status::declined, Mode::video, 2)), voice},
        {"declined but applied behind", media(Mode::audio, 2, 1, transition(Status::declined, Mode::video, 2)), none},
        {"transition of another revision", media(Mode::audio, 2, 1, transition(Status::pending, Mode::video, 1)), none},
        {"requester is the target", media(Mode::audio, 2, 1, transition(Status::pending, Mode::video, 2, me, me)), none},
        {"requester outside the call",
         media(Mode::audio, 2, 1, transition(Status::pending, Mode::video, 2, QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeee"))),
         none},
        {"pending at the wire's limit", media(Mode::audio, top, top - 1, transition(Status::pending, Mode::video, top)),
         voice},
    };
    const DirectCallSession call = acceptedCall(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CallPeerMediaBootstrap> base = CallPeerMediaBootstrap::resolve(call, c.media);
        // Wrapping the kind in K gives both branches the same optional type, so an empty base
        // compares directly with none.
        EXPECT_EQ(base ? K(base->kind) : none, c.expected);
    }

    // The same applied audio state gives voice for the accepted call, so the empty result here
    // comes from the ringing status.
    DirectCallSession ringing = call;
    ringing.status = DirectCallStatus::ringing;
    EXPECT_EQ(CallPeerMediaBootstrap::resolve(ringing, media(Mode::audio, 1, 1)), std::nullopt);
}

}  // namespace
}  // namespace trivalo::calls
