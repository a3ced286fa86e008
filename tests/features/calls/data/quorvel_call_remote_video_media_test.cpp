/*
 * Checks the remote video source of a call: who may render it, and how the end of its track is
 * reported. A reference owner hands out one render lease at a time, and each lease stays valid
 * while the owner's activity callback returns true and the owner has not been invalidated. The
 * media object chains itself into the track's onEnded callback, so those tests call onEnded
 * directly and read the order of effects from a list.
 */
#include "calls_binding_test_support.h"

#include "core/async/async_errors.h"
#include "features/calls/data/quorvel_call_remote_video_media.h"

namespace trivalo::calls {
namespace {

class QuorvelCallRemoteVideoMediaTest : public CallsBindingTest {};

TEST_F(QuorvelCallRemoteVideoMediaTest, AReferenceOwnerNeedsAVideoTrackAndIds) {
    struct Case {
        const char* name;
        std::shared_ptr<quorvel::RTCRtpReceiverNative> receiver;
        quorvel::MediaStreamTrackPtr track;
        bool accepted;
    };
    // Ids made of spaces count as missing, and a null track is refused with the same StateError as
    // a wrong kind.
    const Case cases[] = {
        {"video", receiver(), engineTrack(QStringLiteral("rt1")), true},
        {"audio", receiver(), engineTrack(QStringLiteral("rt1"), QStringLiteral("audio")), false},
        {"blank track id", receiver(), engineTrack(QStringLiteral("  ")), false},
        {"blank receiver id", receiver(QStringLiteral(" ")), engineTrack(QStringLiteral("rt1")), false},
        {"no track", receiver(), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The constructor does the validation, so the line after it is reached only when
            // nothing was thrown.
            QuorvelCallRemoteVideoReferenceOwner owner([] { return true; }, c.receiver, c.track);
            EXPECT_TRUE(c.accepted);
        } catch (const async::StateError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error.message(), "Invalid exact remote video source.");
        }
    }
}

TEST_F(QuorvelCallRemoteVideoMediaTest, OneRenderLeaseAtATimeAndNoneOnceInvalidated) {
    bool active = true;
    QuorvelCallRemoteVideoReferenceOwner owner([&] { return active; }, receiver(), engineTrack(QStringLiteral("rt1")));
    const auto& reference = owner.exactReference();
    EXPECT_TRUE(owner.matches(receiver(), engineTrack(QStringLiteral("rt1"))));
    EXPECT_FALSE(owner.matches(receiver(), engineTrack(QStringLiteral("rt1"), QStringLiteral("audio"))));
    EXPECT_FALSE(owner.matches(receiver(), engineTrack(QStringLiteral("rt2"))));

    // A lease dropped without its release can never be released by anyone: it must not keep the slot.
    reference->acquireRenderLease();
    auto lease = reference->acquireRenderLease();
    EXPECT_TRUE(lease->isValid());
    const auto refusal = [&] {
        try {
            reference->acquireRenderLease();
        } catch (const CallPeerVideoMediaBindingFailure& failure) {
            return failure.toString();
        }
        return QStringLiteral("acquired");
    };
    EXPECT_EQ(refusal(),
              "CallPeerVideoMediaBindingFailure(unavailable, acquireRenderLease): Remote video consumer is unavailable.");
    // The second release must do nothing: the slot is freed once and the next acquire succeeds.
    lease->release();
    lease->release();
    EXPECT_FALSE(lease->isValid());
    auto next = reference->acquireRenderLease();
    EXPECT_TRUE(next->isValid());

    // Validity is read live from the callback. It is set back to true so that the later refusals
    // can come only from invalidate().
    active = false;
    EXPECT_FALSE(next->isValid());
    active = true;
    owner.invalidate();
    owner.invalidate();
    EXPECT_FALSE(next->isValid());
    EXPECT_FALSE(owner.matches(receiver(), engineTrack(QStringLiteral("rt1"))));
    // Releasing the lease empties the slot, so the refusal below is due to the invalidation and
    // not to a lease still held.
    next->release();
    EXPECT_NE(refusal(), "acquired");
}

TEST_F(QuorvelCallRemoteVideoMediaTest, TheTracksEndIsOneEventAfterWhateverWasInstalledBefore) {
    auto track = engineTrack(QStringLiteral("rt1"));
    QStringList order;
    track->onEnded = [&] { order << QStringLiteral("previous"); };
    auto media = QuorvelCallRemoteVideoMedia::create(QStringLiteral("media-1"), nullptr, track);
    auto subscription = media->ended().listen([&](const std::monostate&) { order << QStringLiteral("ended"); });

    // The first call logs "previous" then "ended"; the second logs just "previous", because the
    // end is reported once while the earlier callback keeps running.
    track->onEnded();
    track->onEnded();
    EXPECT_EQ(order, (QStringList{"previous", "ended", "previous"}));
    EXPECT_TRUE(media->hasEnded());

    media->releaseObservation();
    order.clear();
    track->onEnded();
    EXPECT_EQ(order, QStringList{"previous"}) << "the previous callback is back";

    // A callback installed after ours is left in place.
    auto other = engineTrack(QStringLiteral("rt2"));
    auto second = QuorvelCallRemoteVideoMedia::create(QStringLiteral("media-2"), nullptr, other);
    other->onEnded = [&] { order << QStringLiteral("later"); };
    second->releaseObservation();
    order.clear();
    other->onEnded();
    EXPECT_EQ(order, QStringList{"later"});
    // The later callback replaced the media's own one without calling it, so the media did not see
    // this end.
    EXPECT_FALSE(second->hasEnded());
}

}  // namespace
}  // namespace trivalo::calls
