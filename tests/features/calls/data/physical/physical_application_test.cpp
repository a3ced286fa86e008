/*
 * Drives the physical media application of a call against fake devices and checks what it does to
 * the camera, the sender and remote video on the way to an eligibility's target. A test builds the
 * fixture, selects a sender, gives the resolver a remote source and starts the application; then
 * it publishes an eligibility and lets queued work settle. What happened is read back as text: the
 * result, the phases passed and the log of device calls, the latter two emptied by reading. Two
 * tables cover whole runs and aborted waits, and the single tests between them cover repeats, busy
 * admissions, terminal stops and evidence that lapses.
 */
#include "physical_application_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using testing::observe;
using testing::Outcome;
using Mode = DirectCallMediaMode;
using Origin = CallPeerLocalVideoSenderMutationOrigin;
using Result = CallMediaPhysicalApplicationResult;

class PhysicalApplicationTest : public testing::PhysicalApplicationFixture {
public:
    // Turns the camera on and puts its track on the sender without the application, as a device
    // left half way would be.
    void cameraOnBehindTheApplication(bool onSender) {
        auto ensured = observe(local->ensureLocalVideoResources(CallLocalVideoResourceIdentity(
            testing::callId, testing::physicalCallRevision, 0,
            CallLocalVideoResourceOperationOrigin::ordinaryDynamicMediaOperation, 99)));
        // The outcome is filled in by queued work, so it can be read only after settling.
        settleAll();
        // A failed ASSERT leaves just this helper. The calling test goes on, with the failure
        // recorded but the devices not in the shape it expects.
        ASSERT_TRUE(ensured->done && ensured->value && ensured->value->isReady());
        if (onSender) {
            observe(selectedOwner->capability()->replaceLocalVideoTrack(ensured->value->snapshot.track));
            settleAll();
            ASSERT_TRUE(cameraOnSender());
        }
        // Drops the device calls made by this setup, so that a log read later holds only what the
        // application did.
        takeLog();
    }

    // The first switch of the call to video, applied cleanly.
    void switchedToVideo() {
        // Uses revision 2, which is why a test that runs after this helper offers revision 3: it
        // has to be a new eligibility, not the one already applied.
        const auto applied = offer(eligibility(Mode::video, 2));
        ASSERT_EQ(describe(applied), "videoApplied evidence");
        // Without this, the phases of the setup run would stand in front of those of the run under
        // test. The "video call to voice" row, for one, expects its text to begin at its own
        // "admitting".
        takePhases();
        takeLog();
    }

    // Queued work has been settled by the time this returns. A run that waits on nothing is
    // therefore already finished, while one held up by the camera or by a remote source still
    // describes as "pending".
    std::shared_ptr<Outcome<Result>> run(Mode target, std::int64_t mediaRevision) {
        return offer(eligibility(target, mediaRevision));
    }

    // What a drive now answers, once settled.
    std::string lastDrive() {
        // No new eligibility is published here, so the answer comes from what the application has
        // already concluded: a remembered failure, "conflict" for lapsed evidence, or "disposed"
        // after a terminal stop.
        const auto outcome = observe(application->drive());
        settleAll();
        return describe(outcome);
    }
};

// ---- One run by the devices it starts from, its target and where it fails ----------------------

enum class Start { voice, video, cameraOnSenderOnly, cameraWithoutSender };
// The first three faults are planted in the fakes before the run starts, though noRemoteSource
// also needs the test to end the pending observation. The last three hold the camera, so that the
// change can be made while the run is waiting for it to open.
enum class Failure {
    none,
    cameraRefused,
    noRemoteSource,
    senderRefused,
    eligibilityChanges,
    senderReplaced,
    directionChanges
};

// Rows fill these fields by position, so a reordered field silently shifts values of the same
// type. Kind and origin are separate because two rows pair them the wrong way round on purpose and
// expect "conflict". The phases are compared as one whole string, so an extra, missing or swapped
// phase fails the row.
struct RunCase {
    const char* name;
    DirectCallKind kind;
    Origin origin;
    Start start;
    Mode target;
    Failure failure;
    std::optional<CallPeerVideoMediaDirection> direction;
    const char* phases;
    const char* result;
    // What the devices show afterwards.
    bool audioClean;
};

// GoogleTest finds this overload by the argument's namespace and uses it to show the parameter by
// its name rather than as raw bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// The leading :: selects GoogleTest's own namespace; plain testing in this scope is the one that
// holds the fixture and its helpers.
class PhysicalApplicationRunTest : public PhysicalApplicationTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PhysicalApplicationRunTest, PassesItsPhasesAndLeavesTheDevicesInTheShapeOfItsResult) {
    const RunCase& c = GetParam();
    build(c.kind);
    selectSender(c.origin);
    // The source has to fit the sender. The initial video sender is paired with the legacy stream,
    // and an ordinary binding's sender with the exact track of that binding.
    resolver->source = c.origin == Origin::initialVideoSender ? CallRemoteVideoSource::legacyStream(remoteMedia)
                                                              : CallRemoteVideoSource::exactTrack(remoteBinding);
    // The exact-track source refers to remoteBinding, so the binding gets its receiver and track
    // confirmed before the application starts. The legacy stream takes remoteMedia directly and
    // has nothing to confirm.
    if (c.origin == Origin::ordinaryVideoBinding) {
        remoteBinding->confirmRemoteTrack(std::make_shared<quorvel::RTCRtpReceiverNative>(
                                              QStringLiteral("r1"), remoteMedia->track()),
                                          remoteMedia->track());
    }
    application->start();
    settleAll();
    // The video start is reached through a real run, so it needs the application started. The two
    // camera starts go round the application, which then meets devices it did not set up itself.
    switch (c.start) {
    case Start::voice: break;
    case Start::video: switchedToVideo(); break;
    case Start::cameraOnSenderOnly: cameraOnBehindTheApplication(true); break;
    case Start::cameraWithoutSender: cameraOnBehindTheApplication(false); break;
    }
    // Set only now, so that a video start is reached with the fixture's own direction and the
    // row's direction applies to the run under test alone.
    direction = c.direction;

    std::function<void()> afterStart;
    switch (c.failure) {
    case Failure::none: break;
    // A refusal is an answer, unlike a held camera: the run goes straight on to compensation
    // without waiting for the test.
    case Failure::cameraRefused: camera->refuse = true; break;
    case Failure::noRemoteSource: resolver->immediate = false; break;
    case Failure::senderRefused:
        bindingEngine.script(QStringLiteral("rtpSenderReplaceTrack"),
                             quorvel::FakeQuorvelEngine::Reply::error(QStringLiteral("sender"), QStringLiteral("refused")));
        break;
    case Failure::eligibilityChanges:
        // Holding the camera parks the run in acquiringLocalVideo. Opening it and removing the
        // eligibility then happen before the next settling, so the run resumes with its camera but
        // without its eligibility, and ends stale rather than failed.
        camera->hold = true;
        afterStart = [this] {
            camera->letOpen();
            eligibilities->set(nullptr);
        };
        break;
    case Failure::senderReplaced:
        camera->hold = true;
        // Selecting again with the same origin puts a different owner in place. It is done before
        // the camera opens, so the resumed run finds that the sender it started with is no longer
        // the selected one and must not attach to it.
        afterStart = [this, &c] {
            selectSender(c.origin);
            camera->letOpen();
        };
        break;
    case Failure::directionChanges:
        // The direction changes while the camera is still held, yet the expected phases include
        // attachingLocalSender: the attachment goes ahead and the change is met only after it. The
        // result is a failure, not a stale run, since eligibility and sender are both unchanged.
        afterStart = [this] { direction = CallPeerVideoMediaDirection::sendRecv; };
        camera->hold = true;
        break;
    }
    const auto result = run(c.target, 3);
    if (c.failure == Failure::noRemoteSource) {
        // By now the run has armed the source, attached the camera and reached
        // awaitingRemoteVideo. Resolving with nullopt ends the wait without a track, and
        // everything done so far has to be undone.
        ASSERT_TRUE(resolver->pendingObservation);
        resolver->pendingObservation->resolve(std::nullopt);
        settleAll();
    }
    if (afterStart) {
        afterStart();
        // Unlike the other two held cases, this one opens the camera here, after its lambda has
        // changed the direction.
        if (c.failure == Failure::directionChanges) camera->letOpen();
        settleAll();
    }

    EXPECT_EQ(takePhases(), c.phases);
    EXPECT_EQ(describe(result), c.result);
    EXPECT_EQ(audioClean(), c.audioClean);
    // Holds for each row, conflicts and failures included. A run that ended without giving its
    // lease back would leave the gate held for whatever comes next.
    EXPECT_FALSE(application->hasApplicationInProgress());
    EXPECT_FALSE(gate->physicalMutationAdmissionSnapshot().held) << "the lease is given back";
}

// Rows that end in video expect audioClean to be false; all others end in the voice shape, even
// when the run failed half way. "stale" results come from a changed eligibility or sender,
// "failure" results from a device, a missing source or a changed direction. A conflict stops after
// preflighting, with no compensating phase, because nothing was touched. On the way to voice the
// sender is detached before the camera is released, so the sender does not keep a track whose
// camera is going away.
const RunCase runCases[] = {
    {"voice call to video", DirectCallKind::voice, Origin::ordinaryVideoBinding, Start::voice, Mode::video,
     Failure::none, std::nullopt,
     "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, attachingLocalSender, awaitingRemoteVideo, "
     "resolvedVideo",
     "videoApplied evidence", false},
    {"video call to voice", DirectCallKind::video, Origin::initialVideoSender, Start::video, Mode::audio, Failure::none,
     std::nullopt, "admitting, preflighting, detachingLocalSender, releasingRemoteVideo, releasingLocalVideo, resolvedAudio",
     "audioApplied evidence", true},
    {"voice call back to voice", DirectCallKind::voice, Origin::ordinaryVideoBinding, Start::video, Mode::audio,
     Failure::none, std::nullopt,
     "admitting, preflighting, detachingLocalSender, releasingRemoteVideo, releasingLocalVideo, resolvedAudio",
     "audioApplied evidence", true},
    {"already voice", DirectCallKind::voice, Origin::ordinaryVideoBinding, Start::voice, Mode::audio, Failure::none,
     std::nullopt, "admitting, preflighting, resolvedAudio", "alreadyPhysicallySatisfied evidence", true},
    {"already video", DirectCallKind::video, Origin::initialVideoSender, Start::video, Mode::video, Failure::none,
     std::nullopt, "admitting, preflighting, resolvedVideo", "alreadyPhysicallySatisfied evidence", false},
    {"a video call whose remote video never came up, to voice", DirectCallKind::video, Origin::initialVideoSender,
     Start::cameraOnSenderOnly, Mode::audio, Failure::none, std::nullopt,
     "admitting, preflighting, detachingLocalSender, releasingRemoteVideo, releasingLocalVideo, resolvedAudio",
     "audioApplied evidence", true},
    {"a camera that is on but not sent is not taken for either shape", DirectCallKind::voice,
     Origin::ordinaryVideoBinding, Start::cameraWithoutSender, Mode::video, Failure::none, std::nullopt,
     "admitting, preflighting, compensatingToAudio, failedCompensatedToAudio", "failureCompensatedToAudio", true},
    {"the camera is refused", DirectCallKind::voice, Origin::ordinaryVideoBinding, Start::voice, Mode::video,
     Failure::cameraRefused, std::nullopt,
     "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, compensatingToAudio, failedCompensatedToAudio",
     "failureCompensatedToAudio", true},
    {"the remote source ends without a track", DirectCallKind::video, Origin::initialVideoSender, Start::voice,
     Mode::video, Failure::noRemoteSource, std::nullopt,
     "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, attachingLocalSender, awaitingRemoteVideo, "
     "compensatingToAudio, failedCompensatedToAudio",
     "failureCompensatedToAudio", true},
    {"the sender refuses the camera", DirectCallKind::voice, Origin::ordinaryVideoBinding, Start::voice, Mode::video,
     Failure::senderRefused, std::nullopt,
     "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, attachingLocalSender, compensatingToAudio, "
     "failedCompensatedToAudio",
     "failureCompensatedToAudio", true},
    {"the eligibility goes while the camera opens", DirectCallKind::voice, Origin::ordinaryVideoBinding, Start::voice,
     Mode::video, Failure::eligibilityChanges, std::nullopt,
     "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, compensatingToAudio, staleCompensatedToAudio",
     "staleCompensatedToAudio", true},
    {"another sender is selected while the camera opens", DirectCallKind::voice, Origin::ordinaryVideoBinding,
     Start::voice, Mode::video, Failure::senderReplaced, std::nullopt,
     "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, compensatingToAudio, staleCompensatedToAudio",
     "staleCompensatedToAudio", true},
    {"send-only video never arms remote video", DirectCallKind::video, Origin::initialVideoSender, Start::voice,
     Mode::video, Failure::none, CallPeerVideoMediaDirection::sendOnly,
     "admitting, preflighting, acquiringLocalVideo, attachingLocalSender, resolvedVideo", "videoApplied evidence", false},
    {"send-only no more after the attachment", DirectCallKind::video, Origin::initialVideoSender, Start::voice,
     Mode::video, Failure::directionChanges, CallPeerVideoMediaDirection::sendOnly,
     "admitting, preflighting, acquiringLocalVideo, attachingLocalSender, compensatingToAudio, failedCompensatedToAudio",
     "failureCompensatedToAudio", true},
    {"a voice call's initial video sender", DirectCallKind::voice, Origin::initialVideoSender, Start::voice,
     Mode::video, Failure::none, std::nullopt, "admitting, preflighting", "conflict", true},
    {"a video call's ordinary binding sender", DirectCallKind::video, Origin::ordinaryVideoBinding, Start::voice,
     Mode::video, Failure::none, std::nullopt, "admitting, preflighting", "conflict", true},
};

// Each row becomes a test numbered by its position, from /0 for "voice call to video" to /15 for
// the last. Inserting a row shifts the numbers after it, which matters to a filter that selects by
// number.
INSTANTIATE_TEST_SUITE_P(Runs, PhysicalApplicationRunTest, ::testing::ValuesIn(runCases));

// ---- Eligibility changes --------------------------------------------------------------------------

// A voice call whose video goes through an ordinary video binding's sender.
class VoiceCallApplicationTest : public PhysicalApplicationTest {
public:
    // Leaves a started application with an empty log and no eligibility offered by the test, so
    // each test's first offer is also the first switch of the call.
    void SetUp() override {
        PhysicalApplicationTest::SetUp();
        build(DirectCallKind::voice, true);
        selectSender(Origin::ordinaryVideoBinding);
        resolver->source = CallRemoteVideoSource::exactTrack(remoteBinding);
        remoteBinding->confirmRemoteTrack(
            std::make_shared<quorvel::RTCRtpReceiverNative>(QStringLiteral("r1"), remoteMedia->track()),
            remoteMedia->track());
        application->start();
        settleAll();
        takeLog();
    }

    // Video applied and settled; `end` takes away what the evidence was published on, and the
    // evidence goes with it although the run ended long ago.
    void settledThenEnded(const std::function<void()>& end) {
        // Shared with the listener because the application can still call it after this helper has
        // returned, when a local vector would be gone.
        auto heard = std::make_shared<std::vector<bool>>();
        application->listenPhysicalApplicationEvidence(
            [heard](const CallMediaPhysicalApplicationEvidencePtr& e) { heard->push_back(e != nullptr); });
        const auto result = offer(eligibility(Mode::video, 2));
        ASSERT_EQ(describe(result), "videoApplied evidence");
        // The settlement is kept across the ending below. It is a handle that must itself turn
        // from current to not current, so asking the application for a fresh one would not check
        // the same thing.
        const auto settled = application->currentSettledPhysicalApplication();
        ASSERT_TRUE(settled);
        EXPECT_EQ(settled->evidence(), result->value->evidence());
        EXPECT_TRUE(settled->isCurrent());

        // Forgets what was heard while video was being applied. Whatever is in the list afterwards
        // was caused by the ending, and its last entry must be the null evidence.
        heard->clear();
        end();
        settleAll();
        EXPECT_EQ(application->currentPhysicalApplicationEvidence(), nullptr);
        EXPECT_FALSE(settled->isCurrent());
        ASSERT_FALSE(heard->empty()) << "listeners hear that the evidence went";
        EXPECT_FALSE(heard->back());
    }

    std::int64_t operations() {
        const auto identity = application->currentSnapshot().identity;
        return identity ? identity->applicationSequence : 0;
    }
};

// Publishing an eligibility only schedules a drive, so the second one replaces the first before
// anything runs. Had the change to voice at revision 2 got its own run, the phases would hold a
// second "admitting"; instead there is one run, and its identity carries revision 3.
TEST_F(VoiceCallApplicationTest, TwoEligibilityChangesInOneTurnStartOneRunForTheLatest) {
    eligibilities->set(eligibility(Mode::audio, 2));
    eligibilities->set(eligibility(Mode::video, 3));
    phases.clear();
    settleAll();

    EXPECT_EQ(takePhases(),
              "admitting, preflighting, armingRemoteVideo, acquiringLocalVideo, attachingLocalSender, "
              "awaitingRemoteVideo, resolvedVideo")
        << "one run, for the video switch";
    EXPECT_EQ(application->currentSnapshot().identity->mediaRevision, 3);
    EXPECT_TRUE(cameraOnSender());
    EXPECT_TRUE(remoteShown());
}

TEST_F(VoiceCallApplicationTest, AnEligibilityChangeMidRunEndsItStaleAndTheNextRunStartsOnlyAfterIt) {
    camera->hold = true;
    const auto first = offer(eligibility(Mode::video, 2));
    ASSERT_EQ(describe(first), "pending");
    EXPECT_EQ(takeLog(), "pause auto attachment, open camera");
    // The sequence number tells runs apart. It must stay the same while the aborted run unwinds,
    // and go up by exactly one when the run for revision 3 starts.
    const auto firstSequence = application->currentSnapshot().identity->applicationSequence;

    // Affects the next opening only. The one already asked for stays held until letOpen, which is
    // why the first run is still pending after the settling below.
    camera->hold = false;
    const auto joined = observe(application->drive());
    eligibilities->set(eligibility(Mode::video, 3));
    settleAll();
    EXPECT_EQ(describe(first), "pending") << "the aborted run still waits for the camera it asked for";
    EXPECT_TRUE(application->hasApplicationInProgress());
    EXPECT_EQ(application->currentSnapshot().identity->applicationSequence, firstSequence);

    // The first run now gets its camera, closes it and ends, and only then does the second run
    // open one. Auto attachment, paused by the first run, is not resumed in between: the log shows
    // a single resume, at the very end.
    camera->letOpen();
    settleAll();
    EXPECT_EQ(describe(first), "staleCompensatedToAudio");
    EXPECT_EQ(describe(joined), "staleCompensatedToAudio") << "a drive during the run joins it";
    // The aborted run closed its camera before the next one opened one.
    EXPECT_EQ(takeLog(), "stop camera, open camera, resume auto attachment");
    EXPECT_EQ(application->currentSnapshot().identity->applicationSequence, firstSequence + 1);
    EXPECT_EQ(application->currentSnapshot().identity->mediaRevision, 3);
    EXPECT_TRUE(cameraOnSender());
    EXPECT_TRUE(remoteShown());
}

// What the application concluded is tied to the eligibility. After a failure the same eligibility
// is not tried again even though the camera would work by now; a new one, here revision 3, gets a
// fresh run.
TEST_F(VoiceCallApplicationTest, AnEligibilityIsAppliedAtMostOnce) {
    camera->refuse = true;
    const auto failing = eligibility(Mode::video, 2);
    EXPECT_EQ(describe(offer(failing)), "failureCompensatedToAudio");
    camera->refuse = false;
    takeLog();
    const auto changes = senderChanges();

    // The same failed eligibility answers the same failure and touches nothing.
    EXPECT_EQ(lastDrive(), "failureCompensatedToAudio");
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(senderChanges(), changes);

    // An applied eligibility whose evidence lapsed is a conflict, and is not applied again.
    const auto applied = eligibility(Mode::video, 3);
    const auto appliedOutcome = offer(applied);
    ASSERT_EQ(describe(appliedOutcome), "videoApplied evidence");
    takeLog();
    // While its evidence holds, asking again answers that very evidence and changes nothing.
    const auto again = observe(application->drive());
    settleAll();
    ASSERT_EQ(describe(again), "alreadyPhysicallySatisfied evidence");
    EXPECT_EQ(again->value->evidence(), appliedOutcome->value->evidence());
    EXPECT_EQ(takeLog(), "");
    EXPECT_TRUE(application->currentSettledPhysicalApplication());
    // Takes the camera off the sender behind the application's back. The evidence no longer
    // matches the devices and lapses, but the application neither reattaches the camera nor goes
    // on claiming that video is applied.
    observe(selectedOwner->capability()->replaceLocalVideoTrack(nullptr));
    settleAll();
    EXPECT_EQ(application->currentPhysicalApplicationEvidence(), nullptr);
    EXPECT_EQ(lastDrive(), "conflict");
    EXPECT_EQ(takeLog(), "");
}

// ---- An admission found busy -----------------------------------------------------------------

// The ordinary negotiation holds its lease, so the gate has none to give.
class BusyAdmissionTest : public VoiceCallApplicationTest {
public:
    void SetUp() override {
        VoiceCallApplicationTest::SetUp();
        takeNegotiationLease();
    }
    // Stops on a null lease, since without one the gate would be free and a test that expects
    // "busy" would be checking something else. A test that takes the lease again has to release
    // the earlier one first.
    void takeNegotiationLease() {
        negotiationLease = coordinator->tryAcquireOrdinaryMediaNegotiation(coordinator->peerGeneration());
        ASSERT_TRUE(negotiationLease);
    }
    // Publishes the switch and lets the drive it schedules run; no drive of the test's own.
    void switchTo(Mode target, std::int64_t mediaRevision) {
        eligibilities->set(eligibility(target, mediaRevision));
        settleAll();
    }
    // Returns the gate's answers since the last call and forgets them. An empty string therefore
    // means that the gate was not asked at all, which is not the same as being asked and answering
    // "busy".
    std::string answers() {
        const auto text = admissions->answers.join(QStringLiteral(", ")).toStdString();
        admissions->answers.clear();
        return text;
    }

    // Kept in the fixture so that a test can choose the moment of the release; that release is
    // what lets the waiting application try again.
    std::shared_ptr<detail::CallPeerOrdinaryNegotiationLease> negotiationLease;
};

TEST_F(BusyAdmissionTest, TheSwitchIsAppliedOnceTheNegotiationGivesItsLeaseBack) {
    switchTo(Mode::video, 2);
    EXPECT_EQ(answers(), "busy");
    EXPECT_EQ(takeLog(), "") << "nothing is tried on the devices without the lease";
    settleAll();
    EXPECT_EQ(answers(), "") << "a busy gate is not asked again by itself";

    // Taken again before the retry could run: one more attempt, and then it waits again.
    negotiationLease->release();
    takeNegotiationLease();
    settleAll();
    EXPECT_EQ(answers(), "busy");
    EXPECT_EQ(takeLog(), "");
    EXPECT_TRUE(audioClean());

    // This time the lease stays free while work settles, so the retry gets through. No eligibility
    // is published again: the switch of revision 2 was remembered while the gate was busy, and the
    // evidence carries that revision.
    negotiationLease->release();
    settleAll();
    EXPECT_EQ(answers(), "acquired");
    EXPECT_TRUE(cameraOnSender());
    EXPECT_TRUE(remoteShown());
    const auto evidence = application->currentPhysicalApplicationEvidence();
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->identity().mediaRevision, 2);
    EXPECT_EQ(application->currentSnapshot().phase, Phase::resolvedVideo);

    // Applied: later changes of the negotiation leave it alone.
    takeLog();
    takeNegotiationLease();
    negotiationLease->release();
    settleAll();
    EXPECT_EQ(answers(), "");
    EXPECT_EQ(takeLog(), "");
}

// Busy and failed are treated differently. A busy admission leaves the eligibility open for
// another attempt, but once an attempt has been admitted and has failed, later releases of the
// negotiation lease must not bring it back, although the camera would now open.
TEST_F(BusyAdmissionTest, AFailureAfterABusyAdmissionStaysFinal) {
    switchTo(Mode::video, 2);
    ASSERT_EQ(answers(), "busy");
    camera->refuse = true;
    negotiationLease->release();
    settleAll();
    ASSERT_EQ(answers(), "acquired");
    EXPECT_EQ(application->currentSnapshot().phase, Phase::failedCompensatedToAudio);
    camera->refuse = false;
    takeLog();

    takeNegotiationLease();
    negotiationLease->release();
    settleAll();
    EXPECT_EQ(answers(), "");
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(lastDrive(), "failureCompensatedToAudio");
    EXPECT_TRUE(audioClean());
}

TEST_F(BusyAdmissionTest, NothingIsRetriedOnceTerminal) {
    switchTo(Mode::video, 2);
    ASSERT_EQ(answers(), "busy");
    // The stop completes while the negotiation still holds its lease, as nothing had been applied
    // that would need undoing. The release further down must then find no retry left waiting.
    const auto terminal = observe(application->beginTerminal());
    settleAll();
    ASSERT_TRUE(terminal->done);

    negotiationLease->release();
    settleAll();
    EXPECT_EQ(answers(), "");
    EXPECT_EQ(takeLog(), "");
    EXPECT_TRUE(audioClean());
}

// There is nothing to detach or close here, yet the run still pauses auto attachment. Treating
// "already voice" as a reason to do nothing would leave remote video free to show itself in a call
// that should be voice only.
TEST_F(VoiceCallApplicationTest, VoiceAlreadyInPlaceStillStopsRemoteVideoFromAttachingByItself) {
    EXPECT_EQ(describe(offer(eligibility(Mode::audio, 2))), "alreadyPhysicallySatisfied evidence");
    EXPECT_EQ(takeLog(), "pause auto attachment");
    EXPECT_TRUE(application->currentSnapshot().privacySafe);
}

// ---- The camera check ---------------------------------------------------------------------------

TEST_F(VoiceCallApplicationTest, WithoutACameraVideoIsOnlyReceivedAndLeavingItDoesNotAskAgain) {
    // A missing camera is not a failure, unlike one that is refused: the run counts as applied
    // with video that is only received. The sender is left alone, which the zero sender changes
    // confirm.
    noCamera = true;
    const auto toVideo = offer(eligibility(Mode::video, 2));
    ASSERT_EQ(describe(toVideo), "videoApplied evidence");
    const auto& evidence = *toVideo->value->evidence();
    EXPECT_TRUE(evidence.receiveOnly());
    EXPECT_FALSE(evidence.sendOnly());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(local->publishedPreview().state, CallLocalVideoRendererState::cameraUnavailable);
    EXPECT_EQ(selectedOwner->capability()->snapshot().localTrack, nullptr);
    EXPECT_EQ(senderChanges(), 0u);
    EXPECT_TRUE(remoteShown());
    EXPECT_EQ(takeLog(), "pause auto attachment, resume auto attachment") << "no camera was opened";

    const auto toVoice = offer(eligibility(Mode::audio, 3));
    EXPECT_EQ(describe(toVoice), "audioApplied evidence");
    // The count stays at 1 across both runs. Leaving video relies on what the first run
    // established and does not probe for a camera a second time.
    EXPECT_EQ(probes, 1) << "receive-only video of this handle is left without asking again";
    EXPECT_TRUE(audioClean());
}

TEST_F(PhysicalApplicationTest, SendOnlyVideoAttachesTheCameraAndNeverArmsRemoteVideo) {
    build(DirectCallKind::video, true);
    selectSender(Origin::initialVideoSender);
    resolver->source = CallRemoteVideoSource::legacyStream(remoteMedia);
    direction = CallPeerVideoMediaDirection::sendOnly;
    application->start();

    const auto result = run(Mode::video, 2);
    ASSERT_EQ(describe(result), "videoApplied evidence");
    EXPECT_TRUE(result->value->evidence()->sendOnly());
    // Counting arms proves more than checking that no remote video is shown, since a source could
    // be armed and simply not deliver. Auto attachment also stays paused after the run, where
    // receive-only video resumes it.
    EXPECT_EQ(resolver->arms, 0);
    EXPECT_TRUE(cameraOnSender());
    EXPECT_FALSE(remoteShown());
    EXPECT_TRUE(peerVideo->paused) << "remote video may not attach by itself either";
}

// ---- Callee sender check ------------------------------------------------------------------------

TEST_F(PhysicalApplicationTest, ACalleeChangesOnlyTheSenderItPreparedItsAnswerWith) {
    // Kind and origin decide which sender is selected; initialGraph and senderReplaced decide what
    // the callee's answer was prepared on. Entering video is allowed only when the two belong
    // together, while leaving video is not held to this.
    struct Case {
        const char* name;
        DirectCallKind kind;
        Origin origin;
        Mode target;
        // Prepared on the initial video graph of the sender selected first (else an incoming binding).
        bool initialGraph;
        // Another sender is selected after the preparation.
        bool senderReplaced;
        const char* result;
    };
    // In this order: the devices stay in the voice shape until the last case applies video.
    const Case cases[] = {
        {"initial video graph of another sender", DirectCallKind::video, Origin::initialVideoSender, Mode::video, true,
         true, "conflict"},
        {"an incoming binding for the initial sender", DirectCallKind::video, Origin::initialVideoSender, Mode::video,
         false, false, "conflict"},
        {"an incoming binding, but the sender has no binding", DirectCallKind::voice, Origin::ordinaryVideoBinding,
         Mode::video, false, false, "conflict"},
        {"leaving video needs no preparation", DirectCallKind::video, Origin::initialVideoSender, Mode::audio, false,
         false, "alreadyPhysicallySatisfied evidence"},
        {"initial video graph of this sender", DirectCallKind::video, Origin::initialVideoSender, Mode::video, true,
         false, "videoApplied evidence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second pass on, an application from the previous case exists. It is brought to
        // its end before build sets up the next one, so that no work of the old case runs into the
        // new one.
        if (application) {
            observe(application->beginTerminal());
            settleAll();
        }
        build(c.kind);
        selectSender(c.origin);
        resolver->source = CallRemoteVideoSource::legacyStream(remoteMedia);
        testing::FakeNegotiationWorld world;
        // Generation, handle token, revision and call ids are made to match the fixture. What is
        // left to differ between the cases is how the answer was prepared, so a "conflict" points
        // to the sender check.
        world.peerGeneration = 0;
        world.handleToken = token;
        world.state = testing::acceptedSwitchState(3, c.target, testing::physicalCallRevision);
        world.state.call->callId = testing::callId;
        world.state.media->callId = testing::callId;
        testing::CalleeExchange exchange(world);
        if (c.initialGraph) {
            // Captured after the first selection and before the replacement below, so the graph
            // belongs to the first sender. Moving the replacement up would make the first case
            // prepare on the very sender it then uses, and the expected conflict would be gone.
            const auto graph = CallMediaCalleeInitialVideoGraph::tryCapture(engine);
            ASSERT_TRUE(graph);
            exchange.useInitialGraph(graph);
        }
        const auto evidence = exchange.build();
        ASSERT_TRUE(evidence);
        if (c.senderReplaced) selectSender(c.origin);
        application->start();
        EXPECT_EQ(describe(offer(eligibilityOf(evidence))), c.result);
        // Converted to std::string because comparing two const char pointers with == would compare
        // addresses, not text.
        if (std::string(c.result) == "conflict") EXPECT_TRUE(audioClean()) << "nothing was touched";
    }
}

// ---- The end of a run ---------------------------------------------------------------------------

TEST_F(VoiceCallApplicationTest, ATerminalStopMidRunCompletesOnlyOnceTheDevicesAreBackToVoiceAndTheLeaseIsGiven) {
    camera->hold = true;
    const auto result = offer(eligibility(Mode::video, 2));
    ASSERT_TRUE(application->hasApplicationInProgress());

    // The starting values are the failing ones, so a callback that did not run cannot pass the
    // checks at the end.
    struct AtCompletion {
        bool done = false;
        bool leaseHeld = true;
        bool audioClean = false;
    };
    auto seen = std::make_shared<AtCompletion>();
    const auto terminal = application->beginTerminal();
    // State is read inside the completion itself. Reading it after settling would miss a stop that
    // completed too early, with the lease or the camera still in use, and was tidied up a moment
    // later.
    terminal.then([this, seen] {
        seen->done = true;
        seen->leaseHeld = gate->physicalMutationAdmissionSnapshot().held;
        seen->audioClean = audioClean();
    });
    // A second stop during the first must wait for the same end and not complete at once, so both
    // are checked before and after the camera opens.
    const auto again = observe(application->beginTerminal());
    settleAll();
    EXPECT_FALSE(seen->done) << "the camera being opened must be closed again first";
    EXPECT_FALSE(again->done);

    camera->letOpen();
    settleAll();
    EXPECT_TRUE(seen->done);
    EXPECT_TRUE(again->done);
    EXPECT_FALSE(seen->leaseHeld);
    EXPECT_TRUE(seen->audioClean);
    EXPECT_EQ(describe(result), "staleCompensatedToAudio");
    EXPECT_EQ(lastDrive(), "disposed");
    EXPECT_EQ(application->currentSnapshot().phase, CallMediaPhysicalApplicationPhase::disposed);
}

TEST_F(VoiceCallApplicationTest, AResultDeliveredBeforeTheLastCheckStaysDeliveredWhileItsEvidenceIsRetired) {
    const auto applied = eligibility(Mode::video, 2);
    // A listener that hears the new evidence and, in the same turn, sees the server move on.
    application->listenPhysicalApplicationEvidence([this, applied](const CallMediaPhysicalApplicationEvidencePtr& e) {
        // Writes current directly and not through set, so that the application has to notice the
        // change by its own last check. The comparison with applied limits this to one change,
        // since the listener is called again when the evidence goes.
        if (e && eligibilities->current == applied) eligibilities->current = eligibility(Mode::audio, 3);
    });
    const auto result = offer(applied);

    // The caller keeps the result it was given, although the devices are back in the voice shape
    // by now. A result with evidence therefore says what was applied, and whether it still holds
    // has to be asked of the application.
    EXPECT_EQ(describe(result), "videoApplied evidence");
    EXPECT_EQ(application->currentPhysicalApplicationEvidence(), nullptr);
    EXPECT_EQ(application->currentSnapshot().phase, CallMediaPhysicalApplicationPhase::staleCompensatedToAudio);
    EXPECT_TRUE(audioClean());
    EXPECT_EQ(application->currentSettledPhysicalApplication(), nullptr);
}

// The handle and the sender's owner are ended in separate tests, because the evidence depends on
// both and the loss of either one has to retire it.
TEST_F(VoiceCallApplicationTest, EvidenceIsSettledOnceItsRunHasEndedAndGoesWhenItsHandleEnds) {
    settledThenEnded([this] { token->invalidate(); });
}

TEST_F(VoiceCallApplicationTest, EvidenceIsSettledOnceItsRunHasEndedAndGoesWhenItsSenderOwnerIsDisposed) {
    settledThenEnded([this] { selectedOwner->dispose(); });
}

TEST_F(VoiceCallApplicationTest, NoSettlementWhileARunIsInProgress) {
    ASSERT_EQ(describe(offer(eligibility(Mode::video, 2))), "videoApplied evidence");
    ASSERT_TRUE(application->currentSettledPhysicalApplication());
    // Going back to voice takes the track off the sender through this same engine call. Holding
    // its reply stops the run in the middle, with the earlier video evidence already applied and
    // settled.
    bindingEngine.script(QStringLiteral("rtpSenderReplaceTrack"), quorvel::FakeQuorvelEngine::Reply::held());
    const auto toVoice = offer(eligibility(Mode::audio, 3));
    ASSERT_EQ(describe(toVoice), "pending");
    // The settlement for video disappears as soon as the next run is under way, not when that run
    // finishes, so nobody can rely on a shape that is just being changed.
    EXPECT_EQ(application->currentSettledPhysicalApplication(), nullptr);

    bindingEngine.answerHeld(QStringLiteral("rtpSenderReplaceTrack"), quorvel::FakeQuorvelEngine::Reply::success());
    settleAll();
    ASSERT_EQ(describe(toVoice), "audioApplied evidence");
    const auto settled = application->currentSettledPhysicalApplication();
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->evidence(), toVoice->value->evidence());
}

TEST_F(VoiceCallApplicationTest, ACurrencyCheckReenteredFromAReaderAnswersFalseInsteadOfRecursing) {
    int depth = 0;
    bool recursed = false;
    std::vector<bool> nested;
    // Runs whenever the application reads the eligibility, and asks for a snapshot from inside
    // that read. Working out logicallyCurrent could read again and so come back here. The depth
    // goes 0, 1, 2, 3 if that happens; the fourth nested entry sees 3 > 2, records the recursion
    // and stops before the stack overflows.
    eligibilities->onRead = [&] {
        if (depth > 2) {
            recursed = true;
            return;
        }
        if (!application->hasApplicationInProgress()) return;
        ++depth;
        nested.push_back(application->currentSnapshot().logicallyCurrent);
        --depth;
    };
    const auto result = offer(eligibility(Mode::video, 2));
    // The reader captures locals of this test by reference, so it is removed before they go out of
    // scope.
    eligibilities->onRead = nullptr;

    EXPECT_EQ(describe(result), "videoApplied evidence") << "the outer checks are not spoiled";
    EXPECT_FALSE(recursed);
    // At least one nested check must have answered false. If none had, the reader would not have
    // got inside a check and the test would prove nothing.
    EXPECT_NE(std::find(nested.begin(), nested.end(), false), nested.end());
}


// The abort takes the common fixture class, so a row can reach the eligibilities, the token, the
// application or the local video of whichever test is running.
struct AbortCase {
    const char* name;
    std::function<void(PhysicalApplicationTest&)> abort;
    const char* result;
    bool audioClean;
};

void PrintTo(const AbortCase& c, std::ostream* out) { *out << c.name; }

class PhysicalApplicationAbortTest : public PhysicalApplicationTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(PhysicalApplicationAbortTest, ARunWaitingForTheRemoteSourceWaitsUntilAnAbortReleasesIt) {
    const AbortCase& c = GetParam();
    build(DirectCallKind::video);
    selectSender(Origin::initialVideoSender);
    // The resolver leaves its observation pending and, unlike in the run table, nobody resolves
    // it. Only the abort can end this wait.
    resolver->immediate = false;
    application->start();

    const auto result = run(Mode::video, 2);
    // Moves the clock a full second to show that no time limit within it gives up on the remote
    // source: the run stays pending and the camera stays attached.
    clock.advance(std::chrono::milliseconds(1000));
    settleAll();
    EXPECT_EQ(describe(result), "pending");
    EXPECT_EQ(application->currentSnapshot().phase, CallMediaPhysicalApplicationPhase::awaitingRemoteVideo);
    EXPECT_TRUE(cameraOnSender());

    c.abort(*this);
    settleAll();
    EXPECT_EQ(describe(result), c.result);
    // Compared with the row's value because a closed camera alone does not make the voice shape.
    // The "cleanupIncomplete" rows close the camera and still expect false.
    EXPECT_EQ(audioClean(), c.audioClean);
    EXPECT_FALSE(local->snapshot().track) << "the camera is closed in every case";
    EXPECT_FALSE(application->hasApplicationInProgress());
    EXPECT_FALSE(gate->physicalMutationAdmissionSnapshot().held);
}

// Two outcomes are possible. Where sender and local video still exist, the run returns to voice
// and can confirm it, giving "staleCompensatedToAudio"; where one of them has gone, the cleanup
// cannot be confirmed and the result says so. In the first row the new eligibility asks for voice
// at revision 3, and a run for it has to be over as well by the final checks.
const AbortCase abortCases[] = {
    {"a new eligibility", [](auto& t) { t.eligibilities->set(t.eligibility(Mode::audio, 3)); },
     "staleCompensatedToAudio", true},
    // The sender went with the handle: the voice shape cannot be confirmed on it any more.
    {"the handle ends", [](auto& t) { t.token->invalidate(); }, "cleanupIncomplete", false},
    {"the call ends", [](auto& t) { t.application->beginTerminal(); }, "staleCompensatedToAudio", true},
    // Resources that end under a run fail it at once; gone, they cannot be confirmed off.
    {"the local video is disposed", [](auto& t) { observe(t.local->dispose()); }, "cleanupIncomplete", false},
};

INSTANTIATE_TEST_SUITE_P(Aborts, PhysicalApplicationAbortTest, ::testing::ValuesIn(abortCases));

}  // namespace
}  // namespace trivalo::calls
