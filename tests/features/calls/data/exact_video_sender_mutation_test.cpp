/*
 * Drives track changes on one video sender through a scripted engine and compares each outcome
 * with a one-line text. The first fixture works on single owners, reached through their
 * capability; the second works on the object that picks between the initial sender's owner and a
 * binding's owner. Requests are futures, so a test starts one, pumps the clock and then reads the
 * result, or holds the engine's reply to act while the call is outstanding. An owner's life hangs
 * on a shared token, an activity flag and explicit disposal, and much of the code checks which of
 * these ended it.
 */
#include "calls_binding_test_support.h"

#include "core/async/async_errors.h"

#include <QStringList>

namespace trivalo::calls {
namespace {

using Phase = CallPeerLocalVideoSenderMutationPhase;
using TrackState = CallPeerLocalVideoSenderTrackState;
using Disposition = CallPeerLocalVideoSenderMutationDisposition;
using Failure = CallPeerLocalVideoSenderMutationFailure;
using Origin = CallPeerLocalVideoSenderMutationOrigin;
using SelectionKind = CallPeerLocalVideoSenderMutationSelectionKind;
using Owner = detail::ExactVideoSenderMutationOwner;
using ResultFuture = async::Future<CallPeerLocalVideoSenderMutationResultPtr>;

// A result as one line: disposition, revision, attempted/native succeeded/current, the snapshot's
// phase, track state, local track and validity, and the failure word.
QString describe(const CallPeerLocalVideoSenderMutationResult& result) {
    // The three letters keep their positions, so "AN-" is a change the engine carried out whose
    // result is no longer current, and "--C" is a current answer given without asking the engine.
    // The snapshot's owner liveness is left out here; the other overload prints it.
    const auto& snapshot = result.snapshot();
    return QStringList{
        toName(result.disposition()),
        QString::number(result.revision()),
        QStringLiteral("%1%2%3").arg(result.attempted() ? "A" : "-", result.nativeSucceeded() ? "N" : "-",
                                     result.current() ? "C" : "-"),
        toName(snapshot.phase),
        toName(snapshot.trackState),
        snapshot.localTrack ? snapshot.localTrack->id() : QStringLiteral("none"),
        snapshot.valid ? QStringLiteral("valid") : QStringLiteral("invalid"),
        result.failure() ? toName(*result.failure()) : QStringLiteral("-"),
    }
        .join(QLatin1Char(' '));
}

// The word order differs from a result's line: the revision stands fourth, after the track. An
// owner that starts with the camera gives "attached attached cam 0 live valid", where the first
// word is the phase and the second the track state.
QString describe(const CallPeerLocalVideoSenderMutationSnapshot& snapshot) {
    return QStringList{
        toName(snapshot.phase),
        toName(snapshot.trackState),
        snapshot.localTrack ? snapshot.localTrack->id() : QStringLiteral("none"),
        QString::number(snapshot.revision),
        snapshot.ownerLive ? QStringLiteral("live") : QStringLiteral("dead"),
        snapshot.valid ? QStringLiteral("valid") : QStringLiteral("invalid"),
    }
        .join(QLatin1Char(' '));
}

// Builds owners directly, so that a test controls what can end one: the token, the active flag and
// dispose().
class ExactVideoSenderMutationTest : public CallsBindingTest {
protected:
    // Set active and token before calling this, because binding happens inside it: with active
    // false at that moment the owner comes back disposed and without a capability. The defaults
    // describe a sender known to hold no track, the plainest state to start a change from.
    std::shared_ptr<Owner> makeOwner(QuorvelCallLocalVideoTrackPtr track = nullptr, bool confirmed = true,
                                     std::shared_ptr<quorvel::RTCRtpSenderNative> s = sender()) {
        Owner::Options options;
        options.initiallyDetachedConfirmed = confirmed;
        // The activity check reads the fixture's flag whenever it is called, so flipping active
        // later also reaches owners that already exist.
        auto owner = Owner::create(std::move(s), std::move(track), [this] { return active; },
                                   Origin::initialVideoSender, std::move(options));
        owner->bindLifetime(token);
        // Kept so that TearDown can end the owner even when a test drops its own pointer or stops
        // at a failed ASSERT.
        owners.push_back(owner);
        return owner;
    }

    // The result of a request, once settled.
    QString settle(const ResultFuture& future) {
        // One pump is enough unless an engine reply is held, in which case the text is "pending".
        // Refusals such as busy or invalidTrack arrive as ordinary values, so "failed: " in a
        // comparison means that the future itself ended in an error.
        auto watched = watch(future);
        clock.pump();
        if (!watched->done) return QStringLiteral("pending");
        if (watched->error) return QStringLiteral("failed: ") + watched->failure();
        // The first star opens the watched value, the second the shared result pointer inside it.
        return describe(**watched->value);
    }

    void TearDown() override {
        // The lambda given to each owner captures this fixture, so the owners are ended while the
        // fixture is still whole. Some tests have disposed their owner already; a second dispose()
        // is accepted.
        for (const auto& owner : owners) owner->dispose();
        CallsBindingTest::TearDown();
    }

    // Shared by the owners a test makes until it assigns a new one, so invalidating it reaches all
    // that were bound to it.
    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
    bool active = true;
    std::vector<std::shared_ptr<Owner>> owners;
};

// With a track given, the confirmed flag changes nothing. It decides only the trackless case,
// where an unconfirmed start must not be taken for an empty sender and is recorded as unknown
// instead.
TEST_F(ExactVideoSenderMutationTest, AnOwnerStartsFromWhatItIsToldTheSenderHolds) {
    struct Case {
        bool withTrack;
        bool confirmed;
        const char* snapshot;
    };
    const Case cases[] = {
        {true, true, "attached attached cam 0 live valid"},
        {true, false, "attached attached cam 0 live valid"},
        {false, true, "detached detached none 0 live valid"},
        {false, false, "failedOrUnknown unknown none 0 live valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot);
        auto owner = makeOwner(c.withTrack ? camera() : nullptr, c.confirmed);
        EXPECT_EQ(describe(owner->capability()->snapshot()), QString::fromLatin1(c.snapshot));
        // The right side is true for the fourth row alone (no track, not confirmed), so the first
        // three rows also prove that this failure word is absent.
        EXPECT_EQ(owner->state().failure == Failure::unknownAtAcquisition, !c.withTrack && !c.confirmed);
    }
}

// A sender in an unknown state refuses ordinary requests, since a change there would build on a
// guess about what the engine holds.
TEST_F(ExactVideoSenderMutationTest, AnUncertainSenderChangesOnlyWithTheRecoveryFlag) {
    auto capability = makeOwner(nullptr, false)->capability();
    const auto cam = camera();

    // The refusal comes before the engine is asked and costs no revision: it stays 0, and the
    // result is still current.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(cam)),
              "failure 0 --C failedOrUnknown unknown none valid explicitRecoveryRequired");
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 0u);

    // The second argument is the recovery flag. The same request now goes through, takes revision
    // 1 and brings the record back to a known state.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(cam, true)), "attached 1 ANC attached attached cam valid -");
    // Checks that the engine was told to act on this sender and this track, not merely that it was
    // called.
    EXPECT_EQ(engine.lastArguments(QStringLiteral("rtpSenderReplaceTrack")),
              platform::EncodableValue(
                  quorvel::EncodableMap{{"peerConnectionId", "pc1"}, {"rtpSenderId", "s1"}, {"trackId", "cam"}}));
}

// While a change is in flight, a request for the same target joins it, and one for a different
// target is turned away rather than queued.
TEST_F(ExactVideoSenderMutationTest, RequestsForTheSameTrackShareOneChangeAndAnotherTrackIsBusy) {
    auto capability = makeOwner()->capability();
    const auto cam = camera();
    // Without the hold the first change would finish at the next pump, and nothing would be left
    // to join or to collide with.
    hold("rtpSenderReplaceTrack");

    const auto first = capability->replaceLocalVideoTrack(cam);
    const auto joined = capability->replaceLocalVideoTrack(cam);
    // The busy answer already carries revision 1: the number is taken when a change begins, not
    // when the engine confirms it. The snapshot says mutating and unknown, as neither the old nor
    // the new track can be promised meanwhile.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(camera(QStringLiteral("other")))),
              "busy 1 --C mutating unknown none valid conflictingTarget");
    // Detaching is a target of its own, so it collides with a pending attach as another track
    // does.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(nullptr)),
              "busy 1 --C mutating unknown none valid conflictingTarget");

    auto a = watch(first);
    auto b = watch(joined);
    // A single reply has to settle both futures, because the join made no second engine call.
    answer("rtpSenderReplaceTrack");
    ASSERT_TRUE(a->value && b->value);
    // This compares pointers, not contents, so two equal but separate results would fail it.
    EXPECT_EQ(*a->value, *b->value) << "joiners get the same result object";
    EXPECT_EQ(describe(**a->value), "attached 1 ANC attached attached cam valid -");
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 1u);
}

// A revision counts answered requests here, not engine calls. The four requests give 1 (noOp), 2
// (attached), 3 (noOp) and 4 (detached).
TEST_F(ExactVideoSenderMutationTest, AskingForWhatTheSenderHoldsRaisesTheRevisionWithoutTheEngine) {
    auto capability = makeOwner()->capability();
    const auto cam = camera();

    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(nullptr)), "noOp 1 --C detached detached none valid -");
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(cam)), "attached 2 ANC attached attached cam valid -");
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(cam)), "noOp 3 --C attached attached cam valid -");
    // Another wrapper of the same engine track is another track.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(nullptr)), "detached 4 ANC detached detached none valid -");
    // The two calls belong to revisions 2 and 4; the noOps at 1 and 3 were answered from the
    // record.
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 2u);
}

// An unusable track is turned away before the engine is asked, so the camera already attached
// stays in the record and no recovery is needed afterwards.
TEST_F(ExactVideoSenderMutationTest, ATrackTheEngineMayNotSendLeavesTheRecordAsItWas) {
    struct Case {
        const char* name;
        QuorvelCallLocalVideoTrackPtr track;
    };
    // Invalidating the wrapper ends it while its id stays readable, so this row differs from the
    // blank id row.
    auto closed = camera(QStringLiteral("closed"));
    closed->invalidate();
    // Built by hand because the row needs a wrapper around an engine track with no stream beside
    // it.
    auto noStream = std::make_shared<QuorvelCallLocalVideoTrack>(engineTrack(QStringLiteral("x")), nullptr);
    auto stopped = camera(QStringLiteral("stopped"));
    {
        // Stopping is asynchronous. The assertion after the pump makes sure that the row really
        // tests a stopped track and not one still on its way there.
        auto stopping = stopped->mediaStreamTrack()->stop();
        clock.pump();
        ASSERT_TRUE(stopped->mediaStreamTrack()->stopped());
    }
    const Case cases[] = {
        {"audio", camera(QStringLiteral("mic"), QStringLiteral("audio"))},
        {"disabled", camera(QStringLiteral("off"), QStringLiteral("video"), false)},
        {"blank id", camera(QStringLiteral("  "))},
        {"closed", closed},
        {"no stream", noStream},
        {"stopped", stopped},
    };
    auto cam = camera();
    auto capability = makeOwner(cam)->capability();
    // Each invalidTrack answer raises the revision, unlike a refusal for want of the recovery
    // flag. Six rows give 1 to 6, which is why the closing noOp is number 7; adding a row moves
    // that number too.
    int64_t revision = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++revision;
        EXPECT_EQ(settle(capability->replaceLocalVideoTrack(c.track)),
                  QStringLiteral("invalidTrack %1 --C attached attached cam valid invalidTrack").arg(revision));
    }
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 0u);
    // The recorded state stays clean: the next request is an ordinary one.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(cam)), "noOp 7 --C attached attached cam valid -");
}

// An engine error does not prove that nothing changed, so the owner records the track as unknown
// instead of keeping the earlier detached state.
TEST_F(ExactVideoSenderMutationTest, AFailedEngineCallLeavesTheSenderUnknownUntilARecovery) {
    auto owner = makeOwner(nullptr, true);
    auto capability = owner->capability();
    const auto cam = camera();

    // The scripted error serves one call: the recovery further down reaches the engine again and
    // succeeds.
    engine.script(QStringLiteral("rtpSenderReplaceTrack"), Reply::error(QStringLiteral("E"), QStringLiteral("no")));
    // "A-C" reads as attempted, not succeeded, still current. The failed attempt has taken
    // revision 1.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(cam)),
              "unknownAfterFailure 1 A-C failedOrUnknown unknown none valid nativeOutcomeUncertain");
    // Even a detach, which matches the state before the failure, is refused without the flag, and
    // the revision stays at 1.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(nullptr)),
              "failure 1 --C failedOrUnknown unknown none valid explicitRecoveryRequired");
    // Even the track that was asked for: nobody knows what the engine holds.
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(nullptr, true)),
              "detached 2 ANC detached detached none valid -");
    // One call is the failed attempt and the other the recovery; the refusal between them made
    // none.
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 2u);
}

// Whichever way an owner ends, its capability goes on answering: requests get a result naming the
// end, and direction reads get none, so a holder has no error to catch.
TEST_F(ExactVideoSenderMutationTest, ADisposedOwnerAnswersEveryRequestWithItsEnd) {
    struct Case {
        const char* name;
        std::function<void(Owner&)> end;
        const char* result;
    };
    // The end decides the word. Disposal and a failed activity check both report disposed, while a
    // token that ends reports staleHandle. The lambdas read token and active when they run, so
    // they act on the values set afresh for their row.
    const Case cases[] = {
        {"disposed", [](Owner& o) { o.dispose(); }, "disposed 0 --- disposed unavailable none invalid disposed"},
        {"token invalidated", [this](Owner&) { token->invalidate(); },
         "staleHandle 0 --- disposed unavailable none invalid staleHandle"},
        {"inactive", [this](Owner&) { active = false; },
         "disposed 0 --- disposed unavailable none invalid disposed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renewed before makeOwner(), which binds to the current token and checks the flag.
        // Otherwise the token invalidated by the second row would carry over into the third.
        token = std::make_shared<CallPeerHandleLifetimeToken>();
        active = true;
        auto owner = makeOwner();
        auto capability = owner->capability();
        // Watched before the end is triggered, so the check below shows that this future was
        // completed by the end itself.
        auto invalidated = watch(capability->invalidated());
        ASSERT_TRUE(capability->isValid());
        c.end(*owner);
        // No pump comes between the end and this check: validity has to drop at once, not at the
        // next turn of the event loop.
        EXPECT_FALSE(capability->isValid());
        EXPECT_EQ(describe(capability->snapshot()), "disposed unavailable none 0 dead invalid");
        EXPECT_EQ(settle(capability->replaceLocalVideoTrack(camera())), QString::fromLatin1(c.result));
        auto direction = watch(capability->readCurrentDirection());
        clock.pump();
        EXPECT_TRUE(invalidated->done);
        ASSERT_TRUE(direction->value);
        // The read completes with an empty optional; the assertion before it rules out an error.
        EXPECT_EQ(*direction->value, std::nullopt);
        EXPECT_EQ(owner->capability(), capability) << "the holder keeps the same capability";
    }
    EXPECT_EQ(calls("rtpSenderReplaceTrack"), 0u);
}

// Binding again with the same token is harmless, but a different token means that the owner's
// handle has been replaced, and that ends the owner.
TEST_F(ExactVideoSenderMutationTest, AnOwnerBelongsToOneTokenForItsWholeLife) {
    auto owner = makeOwner();
    const auto capability = owner->capability();

    owner->bindLifetime(token);
    EXPECT_EQ(owner->capability(), capability);
    EXPECT_TRUE(capability->isValid());

    owner->bindLifetime(std::make_shared<CallPeerHandleLifetimeToken>());
    EXPECT_TRUE(owner->isStale());
    EXPECT_EQ(owner->state().failure, Failure::staleHandle);
    EXPECT_FALSE(capability->isValid());
    // The capability still names the token it was first bound to; the rejected one does not
    // overwrite it.
    EXPECT_EQ(capability->lifetimeToken(), token);

    // An owner whose activity check fails at binding is disposed without a capability.
    active = false;
    auto late = makeOwner();
    EXPECT_TRUE(late->isDisposed());
    // The token is still valid here, so the end counts as a plain disposal and not as a stale
    // handle.
    EXPECT_FALSE(late->isStale());
    EXPECT_EQ(late->capability(), nullptr);
}

// An engine call cannot be taken back once sent, so disposal completes only when the reply is in,
// and the pending request then reports both facts: the engine did it, and the owner is gone.
TEST_F(ExactVideoSenderMutationTest, DisposingDuringTheEngineCallWaitsForItAndReportsWhatItDid) {
    auto owner = makeOwner();
    auto capability = owner->capability();
    hold("rtpSenderReplaceTrack");
    const auto change = capability->replaceLocalVideoTrack(camera());
    // Lets the change reach the engine before the disposal. Disposing earlier would test a change
    // that had not started.
    clock.pump();

    auto disposal = watch(owner->dispose());
    // This second disposal passes true, yet the results below still say disposed, and both futures
    // wait for the same engine reply.
    auto again = watch(owner->dispose(true));
    clock.pump();
    EXPECT_FALSE(disposal->done) << "an engine call is still outstanding";
    EXPECT_EQ(settle(capability->replaceLocalVideoTrack(nullptr)),
              "disposed 1 --- disposed unavailable none invalid disposed")
        << "the first disposal's word wins";

    answer("rtpSenderReplaceTrack");
    EXPECT_TRUE(disposal->done && again->done);
    // "AN-" keeps the engine's success while dropping the claim to be current. The snapshot shows
    // no track, although the engine accepted one.
    EXPECT_EQ(settle(change), "disposed 1 AN- disposed unavailable none invalid disposed");
}

// The consistency rules of a result: each row breaks one (or keeps to all of them).
TEST_F(ExactVideoSenderMutationTest, AResultThatContradictsItselfIsNeverMade) {
    // Two separate tracks are needed, since several rows differ only in whether the requested
    // track is the one in the snapshot.
    const auto cam = camera();
    const auto other = camera(QStringLiteral("other"));
    // These two base snapshots are consistent in themselves, so a refused row fails for the one
    // thing its name tells.
    CallPeerLocalVideoSenderMutationSnapshot attached{nullptr, Origin::initialVideoSender, nullptr, Phase::attached,
                                                      TrackState::attached, cam, true, true, 1};
    CallPeerLocalVideoSenderMutationSnapshot detached{nullptr, Origin::initialVideoSender, nullptr, Phase::detached,
                                                      TrackState::detached, nullptr, true, true, 1};
    // Takes the snapshot by value, so changing a field for one row leaves the base as it was for
    // the others.
    auto with = [](CallPeerLocalVideoSenderMutationSnapshot s, auto change) {
        change(s);
        return s;
    };
    // The fields follow the order of the result's constructor arguments, with the expected verdict
    // last.
    struct Case {
        const char* name;
        Disposition disposition;
        QuorvelCallLocalVideoTrackPtr requested;
        bool attempted, nativeSucceeded, current;
        CallPeerLocalVideoSenderMutationSnapshot snapshot;
        std::optional<Failure> failure;
        bool valid;
    };
    using S = CallPeerLocalVideoSenderMutationSnapshot;
    // Attached and detached need an attempted, successful, current change, no failure word, and a
    // snapshot that matches the request. A noOp needs the same match without an attempt. The
    // accepted unknownAfterFailure row keeps the phase detached, so it is the unknown track state
    // that makes it pass. The accepted staleHandle row shows that a lost handle may still report a
    // change that the engine carried out.
    const Case cases[] = {
        {"attached", Disposition::attached, cam, true, true, true, attached, std::nullopt, true},
        {"attached, not attempted", Disposition::attached, cam, false, false, true, attached, std::nullopt, false},
        {"attached, not current", Disposition::attached, cam, true, true, false, attached, std::nullopt, false},
        {"attached, with failure", Disposition::attached, cam, true, true, true, attached, Failure::invalidTrack, false},
        {"attached, other track", Disposition::attached, other, true, true, true, attached, std::nullopt, false},
        {"attached, detach asked", Disposition::attached, nullptr, true, true, true, attached, std::nullopt, false},
        {"attached, owner dead", Disposition::attached, cam, true, true, true,
         with(attached, [](S& s) { s.ownerLive = false; }), std::nullopt, false},
        {"attached, snapshot invalid", Disposition::attached, cam, true, true, true,
         with(attached, [](S& s) { s.valid = false; }), std::nullopt, false},
        {"detached", Disposition::detached, nullptr, true, true, true, detached, std::nullopt, true},
        {"detached, a track kept", Disposition::detached, nullptr, true, true, true,
         with(detached, [&](S& s) { s.localTrack = cam; }), std::nullopt, false},
        {"detached, track asked", Disposition::detached, cam, true, true, true, detached, std::nullopt, false},
        {"noOp", Disposition::noOp, cam, false, false, true, attached, std::nullopt, true},
        {"noOp, attempted", Disposition::noOp, cam, true, false, true, attached, std::nullopt, false},
        {"noOp, other track", Disposition::noOp, other, false, false, true, attached, std::nullopt, false},
        {"noOp, phase mutating", Disposition::noOp, cam, false, false, true,
         with(attached, [](S& s) { s.phase = Phase::mutating; }), std::nullopt, false},
        {"noOp, detach while detached", Disposition::noOp, nullptr, false, false, true, detached, std::nullopt, true},
        {"unknownAfterFailure", Disposition::unknownAfterFailure, cam, true, false, true,
         with(detached, [](S& s) { s.trackState = TrackState::unknown; }), Failure::nativeOutcomeUncertain, true},
        {"unknownAfterFailure, succeeded", Disposition::unknownAfterFailure, cam, true, true, true,
         with(detached, [](S& s) { s.trackState = TrackState::unknown; }), Failure::nativeOutcomeUncertain, false},
        {"unknownAfterFailure, known", Disposition::unknownAfterFailure, cam, true, false, true, detached,
         Failure::nativeOutcomeUncertain, false},
        {"succeeded without attempt", Disposition::busy, cam, false, true, true, attached, Failure::conflictingTarget,
         false},
        {"negative revision", Disposition::busy, cam, false, false, true,
         with(attached, [](S& s) { s.revision = -1; }), Failure::conflictingTarget, false},
        {"staleHandle", Disposition::staleHandle, cam, true, true, false,
         with(attached, [](S& s) { s.valid = s.ownerLive = false; }), Failure::staleHandle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapped in a lambda so that construction happens inside the try block for the rows that
        // must throw.
        const auto make = [&] {
            return CallPeerLocalVideoSenderMutationResult(c.disposition, c.requested, c.attempted, c.nativeSucceeded,
                                                          c.current, c.snapshot, c.failure);
        };
        if (c.valid) {
            const auto result = make();
            EXPECT_EQ(result.revision(), c.snapshot.revision);
            // The target comes from the request and not from the snapshot: a null track means
            // detached, as in the row for detaching while detached.
            EXPECT_EQ(result.target(), c.requested ? CallPeerLocalVideoSenderMutationTarget::attached
                                                   : CallPeerLocalVideoSenderMutationTarget::detached);
        } else {
            // Only a StateError with this message passes. Another exception type is not caught
            // here, and getting through make() is recorded as a failure while the loop goes on to
            // the next row.
            try {
                make();
                ADD_FAILURE() << "made";
            } catch (const async::StateError& error) {
                EXPECT_EQ(error.message(), "Invalid physical video sender result.");
            }
        }
    }
}

// ---- Handle side --------------------------------------------------------------------------------

class LocalVideoSenderMutationsTest : public CallsBindingTest {
protected:
    // The three callbacks read the fixture's fields when they are called, so a test changes what
    // the object sees by assigning to closed, binding or transceivers.
    void SetUp() override {
        mutations = CallPeerLocalVideoSenderMutations::create({
            [this] { return closed; },
            [this] { return binding; },
            [this] { return listTransceivers(this); },
        });
    }

    void TearDown() override {
        // Disposal starts first and is checked last, because an engine call still held by a test
        // would keep it from completing.
        auto disposal = watch(mutations->disposeLocalVideoSenderMutations());
        if (binding) binding->invalidate();
        // Answers replies a test left held, for instance after a failed ASSERT. The bound of four
        // keeps the loop finite should answering one lead to a further held call.
        for (int i = 0; i < 4 && engine.heldCount(QStringLiteral("rtpSenderReplaceTrack")) > 0; ++i) {
            engine.answerHeld(QStringLiteral("rtpSenderReplaceTrack"), Reply::success());
        }
        CallsBindingTest::TearDown();
        EXPECT_TRUE(disposal->done);
    }

    // The fixture comes in as a parameter because a coroutine keeps its parameters in its own
    // frame. A lambda that was itself the coroutine would keep its captures in the lambda object,
    // which may be gone when the body resumes.
    static QCoro::Task<CallPeerLocalVideoSenderMutations::TransceiverList> listTransceivers(
        LocalVideoSenderMutationsTest* self) {
        co_return self->transceivers;
    }

    // The default sender id "bs" differs from the "s1" of the initial sender, so the two owners
    // stand for different senders.
    QuorvelCallPeerVideoMediaBindingPtr makeBinding(std::shared_ptr<quorvel::RTCRtpSenderNative> s =
                                                        sender(QStringLiteral("bs"))) {
        auto r = receiver(QStringLiteral("br"), QStringLiteral("brt"));
        auto made = QuorvelCallPeerVideoMediaBinding::create(
            CallPeerVideoMediaDirection::sendRecv, [this] { return !closed; },
            CallPeerVideoMediaBindingOrigin::callerPreparedTransceiver, r, r->track(), s, transceiver(s, r));
        // The field is set before the owners are bound, because the object looks up the current
        // binding through a callback that returns this field. The owner is likewise adopted before
        // it is bound to the token.
        binding = made;
        mutations->adoptBindingOwner(made);
        mutations->bindCurrentVideoMutationOwners();
        return made;
    }

    // Asks for the selection afresh at every call, so the answer reflects the state at that
    // moment.
    SelectionKind kind() const { return mutations->currentLocalVideoSenderMutation().kind(); }
    // Null when the selection is a conflict, so tests check for ready before they dereference it.
    CallPeerLocalVideoSenderMutationCapabilityPtr selected() const {
        return mutations->currentLocalVideoSenderMutation().capability();
    }

    // Read by two checks: the object's own closed callback and, negated, the activity check of
    // bindings from makeBinding().
    bool closed = false;
    QuorvelCallPeerVideoMediaBindingPtr binding;
    CallPeerLocalVideoSenderMutations::TransceiverList transceivers;
    std::shared_ptr<CallPeerLocalVideoSenderMutations> mutations;
    std::shared_ptr<CallPeerHandleLifetimeToken> token = std::make_shared<CallPeerHandleLifetimeToken>();
};

TEST_F(LocalVideoSenderMutationsTest, TheSelectionNamesTheOneLiveOwnerAndRefusesTwo) {
    EXPECT_EQ(kind(), SelectionKind::notReady) << "no token yet";
    ASSERT_TRUE(mutations->retainInitialVideoSender(sender(), camera()));
    EXPECT_EQ(kind(), SelectionKind::notReady) << "no token yet";

    // The owner was retained before any token existed. Binding the token now gives it a
    // capability, so retaining and binding may come in this order.
    mutations->bindLocalVideoSenderMutationLifetime(token);
    ASSERT_EQ(kind(), SelectionKind::ready);
    EXPECT_EQ(selected(), mutations->initialVideoSenderOwner()->capability());
    EXPECT_EQ(selected()->origin(), Origin::initialVideoSender);

    // A second live owner makes the choice ambiguous. The object reports a conflict with no
    // capability rather than preferring either one.
    makeBinding();
    EXPECT_EQ(kind(), SelectionKind::conflict);
    EXPECT_EQ(mutations->currentLocalVideoSenderMutation().capability(), nullptr);

    // A closed handle outranks the conflict: both owners are still there, yet the answer is
    // notReady.
    closed = true;
    EXPECT_EQ(kind(), SelectionKind::notReady);
    closed = false;

    auto disposal = watch(mutations->disposeLocalVideoSenderMutations());
    clock.pump();
    EXPECT_TRUE(disposal->done);
    EXPECT_EQ(kind(), SelectionKind::notReady);
    // Disposal is final: a new sender is refused, and binding the same valid token again does not
    // revive the object.
    EXPECT_FALSE(mutations->retainInitialVideoSender(sender(QStringLiteral("s2"))));
    mutations->bindLocalVideoSenderMutationLifetime(token);
    EXPECT_EQ(kind(), SelectionKind::notReady) << "for good";
}

TEST_F(LocalVideoSenderMutationsTest, TheBindingsOwnerAloneIsSelectedWithItsBinding) {
    // The token is bound before the binding exists, the reverse of the previous test;
    // makeBinding() passes it on to the new owner.
    mutations->bindLocalVideoSenderMutationLifetime(token);
    auto made = makeBinding();
    ASSERT_EQ(kind(), SelectionKind::ready);
    EXPECT_EQ(selected(), made->localVideoSenderMutation());
    EXPECT_EQ(selected()->origin(), Origin::ordinaryVideoBinding);
    EXPECT_EQ(selected()->videoMediaBinding(), made);
    EXPECT_EQ(selected()->lifetimeToken(), token);

    token->invalidate();
    // The selection drops at once, while the disposal of the whole object is checked after a pump.
    EXPECT_EQ(kind(), SelectionKind::notReady);
    clock.pump();
    EXPECT_TRUE(mutations->isDisposed()) << "the token's end ends the sender mutations";
    EXPECT_TRUE(made->mutationOwner()->isStale());
}

TEST_F(LocalVideoSenderMutationsTest, OnlyOneTracklessInitialSenderIsTakenOver) {
    mutations->bindLocalVideoSenderMutationLifetime(token);
    // The sender holds an engine track but no local wrapper is given for it, so taking it over as
    // empty would be wrong. The refusal leaves the place free, as the next call succeeds.
    EXPECT_FALSE(mutations->retainInitialVideoSender(sender(QStringLiteral("held"), engineTrack("foreign"))))
        << "a track we did not put there";
    EXPECT_TRUE(mutations->retainInitialVideoSender(sender(), nullptr, transceiver()));
    // A sender seen to hold no track starts as detached, so its first change needs no recovery
    // flag.
    EXPECT_EQ(mutations->initialVideoSenderOwner()->state().phase, Phase::detached);
    // Refused even with a track of its own, because the place is taken; the first owner stays
    // valid.
    EXPECT_FALSE(mutations->retainInitialVideoSender(sender(QStringLiteral("s2")), camera()));
    EXPECT_TRUE(mutations->initialVideoSenderOwner()->capability()->isValid());

    closed = true;
    // The owner's activity check follows the handle's closed state, so the capability ends without
    // any disposal being requested.
    EXPECT_FALSE(mutations->initialVideoSenderOwner()->capability()->isValid());
}

TEST_F(LocalVideoSenderMutationsTest, AnotherTokenEndsTheSenderMutations) {
    mutations->bindLocalVideoSenderMutationLifetime(token);
    mutations->retainInitialVideoSender(sender(), camera());
    auto owner = mutations->initialVideoSenderOwner();
    // The same token a second time changes nothing; the different one below ends the object
    // together with its owner.
    mutations->bindLocalVideoSenderMutationLifetime(token);
    EXPECT_FALSE(mutations->isDisposed());

    mutations->bindLocalVideoSenderMutationLifetime(std::make_shared<CallPeerHandleLifetimeToken>());
    EXPECT_TRUE(mutations->isDisposed());
    EXPECT_TRUE(owner->isDisposed());

    // A binding made afterwards loses its owner at once.
    auto late = makeBinding();
    // The binding itself is still made, but adopting it into an ended object disposes its mutation
    // owner, so it has no capability to offer.
    EXPECT_TRUE(late->mutationOwner()->isDisposed());
    EXPECT_EQ(late->localVideoSenderMutation(), nullptr);
}

TEST_F(LocalVideoSenderMutationsTest, TheTokensEndDuringTheEngineCallIsReportedAsALostHandle) {
    mutations->bindLocalVideoSenderMutationLifetime(token);
    mutations->retainInitialVideoSender(sender());
    auto capability = selected();
    hold("rtpSenderReplaceTrack");
    auto change = watch(capability->replaceLocalVideoTrack(camera()));
    // The engine call must be outstanding before the token ends; otherwise there would be no
    // outcome to wait for.
    clock.pump();

    token->invalidate();
    clock.pump();
    ASSERT_TRUE(mutations->isDisposed());
    // The token's end has already started the disposal. Asking again gives a future that still
    // waits for the held engine call.
    auto disposal = watch(mutations->disposeLocalVideoSenderMutations());
    clock.pump();
    EXPECT_FALSE(disposal->done);
    EXPECT_FALSE(change->done);

    answer("rtpSenderReplaceTrack");
    EXPECT_TRUE(disposal->done);
    ASSERT_TRUE(change->value);
    // The engine's success is kept in "AN-", but the word is staleHandle and not disposed, because
    // the token ended the owner.
    EXPECT_EQ(describe(**change->value), "staleHandle 1 AN- disposed unavailable none invalid staleHandle");
}

// A direction is worth reporting only if no change began while it was being read, as the answer
// could otherwise describe the sender before or after that change.
TEST_F(LocalVideoSenderMutationsTest, ADirectionReadThatOverlapsAChangeAnswersNone) {
    mutations->bindLocalVideoSenderMutationLifetime(token);
    mutations->retainInitialVideoSender(sender(), nullptr, transceiver());
    auto capability = selected();

    engine.script(QStringLiteral("rtpTransceiverGetCurrentDirection"), direction("recvonly"));
    auto plain = watch(capability->readCurrentDirection());
    clock.pump();
    ASSERT_TRUE(plain->value);
    EXPECT_EQ(*plain->value, CallPeerVideoMediaDirection::recvOnly);

    hold("rtpTransceiverGetCurrentDirection");
    auto overlapped = watch(capability->readCurrentDirection());
    clock.pump();
    // The change starts after the read has reached the engine and before its reply, so the
    // "sendrecv" answer is dropped for none.
    auto change = watch(capability->replaceLocalVideoTrack(camera()));
    answer("rtpTransceiverGetCurrentDirection", direction("sendrecv"));
    ASSERT_TRUE(overlapped->value);
    EXPECT_EQ(*overlapped->value, std::nullopt);
    EXPECT_TRUE(change->done);

    // A "stopped" direction also comes back as none, so a caller cannot tell it from an overlapped
    // read.
    engine.script(QStringLiteral("rtpTransceiverGetCurrentDirection"), direction("stopped"));
    auto stopped = watch(capability->readCurrentDirection());
    clock.pump();
    ASSERT_TRUE(stopped->value) << "a failed read is none, never a failure";
    EXPECT_EQ(*stopped->value, std::nullopt);
}

TEST_F(LocalVideoSenderMutationsTest, WithoutATransceiverTheReaderLooksForTheOneThatCarriesTheSender) {
    mutations->bindLocalVideoSenderMutationLifetime(token);
    const auto s = sender();
    // No transceiver is passed here, so the reader has to search the handle's list.
    mutations->retainInitialVideoSender(s, camera());
    auto capability = selected();
    struct Case {
        const char* name;
        CallPeerLocalVideoSenderMutations::TransceiverList list;
        std::optional<CallPeerVideoMediaDirection> expected;
    };
    // The listed senders are new objects, so a match rests on the id "s1" and not on identity. Two
    // matches count as no answer, since either one could be the right one.
    const Case cases[] = {
        {"one", {transceiver(sender(QStringLiteral("a"))), transceiver(sender(QStringLiteral("s1")))},
         CallPeerVideoMediaDirection::sendOnly},
        {"none", {transceiver(sender(QStringLiteral("a")))}, std::nullopt},
        {"two", {transceiver(sender(QStringLiteral("s1"))), transceiver(sender(QStringLiteral("s1")))}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transceivers = c.list;
        // The engine would answer "sendonly" in each row, so an empty result has to come from the
        // search and not from the engine.
        engine.setDefault(QStringLiteral("rtpTransceiverGetCurrentDirection"), direction("sendonly"));
        auto read = watch(capability->readCurrentDirection());
        clock.pump();
        ASSERT_TRUE(read->value);
        EXPECT_EQ(*read->value, c.expected);
    }
    // One read for three rows: the engine is asked only where exactly one transceiver matched.
    EXPECT_EQ(calls("rtpTransceiverGetCurrentDirection"), 1u);
}

// toString() puts the type name in front, whereas the toName() used by describe() gives the bare
// value, such as "failedOrUnknown".
TEST_F(LocalVideoSenderMutationsTest, TheNamesOfTheModels) {
    EXPECT_EQ(toString(Disposition::unknownAfterFailure),
              "CallPeerLocalVideoSenderMutationDisposition.unknownAfterFailure");
    EXPECT_EQ(toString(Failure::explicitRecoveryRequired),
              "CallPeerLocalVideoSenderMutationFailure.explicitRecoveryRequired");
    EXPECT_EQ(toString(SelectionKind::notReady), "CallPeerLocalVideoSenderMutationSelectionKind.notReady");
    EXPECT_EQ(toString(Phase::failedOrUnknown), "CallPeerLocalVideoSenderMutationPhase.failedOrUnknown");
    EXPECT_EQ(toString(TrackState::unavailable), "CallPeerLocalVideoSenderTrackState.unavailable");
    EXPECT_EQ(toString(Origin::ordinaryVideoBinding), "CallPeerLocalVideoSenderMutationOrigin.ordinaryVideoBinding");
    EXPECT_EQ(toString(CallPeerLocalVideoSenderMutationTarget::detached),
              "CallPeerLocalVideoSenderMutationTarget.detached");
}

}  // namespace
}  // namespace trivalo::calls
