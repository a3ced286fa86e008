/*
 * Drives local capture, microphone muting, track and stream teardown, and the device helpers
 * against a scripted fake engine. A test sets the engine's reply first, starts the operation, lets
 * the test clock pump, and then checks both how the operation ended and which requests went out.
 * Most of the capture tests revolve around the control object that tracks with the same token
 * share: it confirms a change only on an exact echo, and once ended it accepts no more changes.
 * Because controls are counted in a registry outside the tests, how long streams and tracks are
 * held matters to several results.
 */
#include "quorvel_media_test_support.h"

#include "quorvel/media_devices.h"

#include <chrono>

namespace trivalo::quorvel {
namespace {

using namespace std::chrono_literals;
using Reply = FakeQuorvelEngine::Reply;
using Control = detail::LocalAudioControlState;

// The same key is used to script replies, to answer held requests and to count calls, so all three
// always speak of one engine method.
const QString setEnabled = QStringLiteral("localAudioTrackSetEnabled");

class QuorvelMediaCaptureTest : public QuorvelMediaTest {
protected:
    // Local capture answered with `reply`; the log cleared afterwards.
    std::shared_ptr<Outcome<MediaStreamPtr>> capture(Reply reply,
                                                     EncodableMap constraints = EncodableMap{{"audio", true}}) {
        // The reply has to be in place before the operation runs, because the fake answers the
        // request while the operation is being driven.
        engine.script(QStringLiteral("getUserMedia"), std::move(reply));
        auto outcome = run(NavigatorNative::instance().mediaDevices().getUserMedia(std::move(constraints)));
        return outcome;
    }

    // A local stream with one microphone track under `token`.
    MediaStreamPtr microphone(const QString& trackId = QStringLiteral("a1"),
                              const QString& token = QStringLiteral("token-1")) {
        // The reply carries both token and version 1 through micMap, so the resulting track has a
        // control. The audio list holds exactly one entry, which is why the tests can take
        // audioTracks().at(0).
        auto outcome = capture(Reply::success(
            EncodableMap{{"streamId", "s1"}, {"audioTracks", EncodableList{micMap(trackId, token)}}}));
        // EXPECT is used since ASSERT needs a function returning void. On a failed capture the
        // next line therefore has to cope with a missing value and hands back null.
        EXPECT_TRUE(outcome->value && *outcome->value) << ending(outcome).toStdString();
        MediaStreamPtr stream = outcome->value ? std::move(*outcome->value) : nullptr;
        // The outcome must not remain a second holder of the stream. Tests that count registered
        // controls rely on the returned pointer being the one that keeps the stream, its track and
        // its control alive.
        outcome->value.reset();
        // Drops getUserMedia and any initialize from the log, so the tests can compare the whole
        // list of later calls and count change requests from zero.
        engine.clearRequests();
        return stream;
    }

    // Starts the change without pumping the clock. Tests can thus queue several changes, or look
    // at a refusal, before any answer has been processed.
    std::shared_ptr<Outcome<void>> change(const MediaStreamTrackPtr& track, bool enabled) {
        return start(track->setLocalAudioEnabled(enabled));
    }
};

// The reply lists video before audio on purpose: getTracks still yields a1,v1,v2, so the order
// comes from the kind and, within a kind, from the list.
TEST_F(QuorvelMediaCaptureTest, CaptureSendsTheConstraintsAndBuildsALocalStream) {
    const EncodableMap constraints{{"audio", false}, {"video", EncodableMap{{"facingMode", "user"}}}};
    auto outcome = capture(Reply::success(EncodableMap{
                               {"streamId", "s1"},
                               {"videoTracks", EncodableList{trackMap("v1", "video"), trackMap("v2", "video")}},
                               {"audioTracks", EncodableList{trackMap("a1", "audio")}}}),
                           constraints);
    ASSERT_TRUE(outcome->value && *outcome->value) << ending(outcome).toStdString();
    const MediaStreamPtr stream = *outcome->value;
    // The caller's map travels whole under the one key "constraints"; the "audio" entry of false
    // is sent too and not dropped.
    EXPECT_EQ(engine.lastArguments("getUserMedia"), EncodableValue(EncodableMap{{"constraints", constraints}}));
    EXPECT_EQ(stream->id(), "s1");
    EXPECT_EQ(stream->ownerTag(), "local");
    QStringList ids;
    for (const auto& track : stream->getTracks()) {
        ids << track->id();
        // A captured track is identified by the local domain, the owner tag "local" and its own
        // id. The reply names no owner, so the tag comes from the capture path itself.
        EXPECT_EQ(track->rendererIdentity(),
                  (NativeRendererTrackIdentity{NativeRendererTrackDomain::Local, "local", track->id()}));
    }
    EXPECT_EQ(ids.join(','), "a1,v1,v2");

    // Absent lists count as empty.
    auto bare = capture(Reply::success(EncodableMap{{"streamId", "s2"}}));
    ASSERT_TRUE(bare->value && *bare->value) << ending(bare).toStdString();
    EXPECT_TRUE((*bare->value)->getTracks().empty());
}

TEST_F(QuorvelMediaCaptureTest, CaptureFailuresKeepTheTextsTheCameraReadsAndDropPartlyBuiltTracks) {
    struct Case {
        const char* name;
        Reply reply;
        const char* expected;
    };
    // A wrapped failure ends in the engine's message, not its code: the row with code "x" and no
    // message reads "null". A missing handler and a malformed reply keep kinds of their own,
    // "missing" and "format error", without the "Unable to" text.
    const Case cases[] = {
        {"refused", Reply::error("NotAllowedError", QStringLiteral("NotAllowedError")),
         "failed: Unable to getUserMedia: NotAllowedError"},
        {"no camera", Reply::error("NotFoundError", QStringLiteral("NotFoundError")),
         "failed: Unable to getUserMedia: NotFoundError"},
        {"no message", Reply::error("x"), "failed: Unable to getUserMedia: null"},
        {"nobody answers", Reply::missing(), "missing"},
        {"null reply", Reply::success(), "failed: getUserMedia return null, something wrong"},
        {"no stream id", Reply::success(EncodableMap{{"audioTracks", EncodableList{}}}), "format error"},
        {"bad second track",
         Reply::success(EncodableMap{{"streamId", "s1"},
                                     {"audioTracks", EncodableList{micMap("a1", "token-bad"), EncodableMap{{"id", "a2"}}}}}),
         "format error"},
        {"tracks not a list", Reply::success(EncodableMap{{"streamId", "s1"}, {"videoTracks", "v1"}}), "format error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // capture() does not clear the log by itself, so without this line the call list below
        // would also hold the requests of the earlier rows.
        engine.clearRequests();
        auto outcome = capture(c.reply);
        EXPECT_EQ(ending(outcome), c.expected);
        // Nothing was handed over, so nothing is released.
        EXPECT_EQ(callsBesidesInitialize(engine), std::vector<QString>{"getUserMedia"});
    }
    // The microphone track read before the bad one kept no control alive.
    EXPECT_EQ(Control::registeredCount(), 0u);
}

// A control needs the local owner, kind audio in the audio list, a track id, a token that is a
// text and the number 1 as version. The rows break these conditions in turn, and a track that
// misses one is still built, just without a control.
TEST_F(QuorvelMediaCaptureTest, OnlyALocalMicrophoneWithAVersionOneTokenGetsAControl) {
    struct Case {
        const char* name;
        EncodableMap map;
        const char* ownerTag;
        bool video;
        bool controlled;
    };
    // The version is compared by type as well as by value: the number 1 qualifies, whereas 2 and
    // the text "1" do not. The row with audio in the video list shows that the list counts in
    // addition to the kind.
    const Case cases[] = {
        {"local microphone", micMap("a1", "t"), "local", false, true},
        {"version 2", micMap("a1", "t", 2), "local", false, false},
        {"version as text", micMap("a1", "t", "1"), "local", false, false},
        {"empty token", micMap("a1", ""), "local", false, false},
        {"token not a text", micMap("a1", 7), "local", false, false},
        {"no keys", trackMap("a1", "audio"), "local", false, false},
        {"empty track id", micMap("", "t"), "local", false, false},
        {"video track", with(micMap("v1", "t"), "kind", EncodableValue("video")), "local", true, false},
        {"audio in the video list", micMap("a1", "t"), "local", true, false},
        {"remote owner", micMap("a1", "t"), "pc1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodableList tracks{c.map};
        // The single track goes into one list and the other stays empty, so at(0) below finds it
        // whichever list the row chose.
        const MediaStreamPtr stream = MediaStreamNative::fromMap(EncodableMap{
            {"streamId", "s1"},
            {"ownerTag", c.ownerTag},
            {"audioTracks", c.video ? EncodableList{} : tracks},
            {"videoTracks", c.video ? tracks : EncodableList{}}});
        const MediaStreamTrackPtr track = stream->getTracks().at(0);
        EXPECT_EQ(track->localAudioControlAvailable(), c.controlled);
        EXPECT_EQ(track->localAudioControl() != nullptr, c.controlled);
        if (!c.controlled) {
            // Clearing here lets the empty call list prove that the refusal happened before any
            // request was sent. The track's own state must stay unmuted and enabled as well.
            engine.clearRequests();
            EXPECT_EQ(ending(run(track->setLocalAudioEnabled(false))), "state: Exact local audio control unavailable.");
            EXPECT_TRUE(engine.methodCalls().empty());
            EXPECT_FALSE(track->muted());
            EXPECT_TRUE(track->enabled());
        }
    }
}

// Covers the good path twice to show the operation id advancing: the first change carries "1", the
// second "2", both as texts. The track flips its muted state after the matching echo has been
// read.
TEST_F(QuorvelMediaCaptureTest, ChangesCountOnlyWhenTheEngineEchoesThemExactly) {
    const MediaStreamPtr stream = microphone();
    const MediaStreamTrackPtr track = stream->audioTracks().at(0);
    EXPECT_TRUE(track->enabled());
    EXPECT_FALSE(track->muted());

    // The scripted answer equals the expected request key for key, because the engine confirms a
    // change by repeating it. The comparison two lines below checks the request against that same
    // map.
    engine.script(setEnabled, Reply::success(echoOf("a1", "token-1", "1", false)));
    EXPECT_EQ(ending(run(track->setLocalAudioEnabled(false))), "ok");
    EXPECT_EQ(engine.lastArguments(setEnabled), EncodableValue(echoOf("a1", "token-1", "1", false)));
    EXPECT_TRUE(track->muted());
    EXPECT_FALSE(track->enabled());

    engine.script(setEnabled, Reply::success(echoOf("a1", "token-1", "2", true)));
    EXPECT_EQ(ending(run(track->setLocalAudioEnabled(true))), "ok");
    EXPECT_EQ(engine.lastArguments(setEnabled).getIf<EncodableMap>()->value("operationId"), EncodableValue("2"));
    EXPECT_FALSE(track->muted());
}

// One wrong answer is enough to end the control. The requested state is not taken over, and later
// changes are refused without asking the engine, since after an unconfirmed change the two sides
// could disagree.
TEST_F(QuorvelMediaCaptureTest, AnyAnswerButTheExactEchoEndsTheControlForGood) {
    struct Case {
        const char* name;
        std::optional<const char*> key;  // the echo with this key changed (none: another answer)
        std::optional<EncodableValue> value;
        Reply other;
    };
    // The rows before "not a map" take the correct echo and alter one key; for example "enabled as
    // 0" turns the false of the echo into a number and is rejected although 0 might pass for
    // false. A key with no value removes that key, leaving four. The last rows use the separate
    // reply instead.
    const Case cases[] = {
        {"sixth key", "extra", EncodableValue(true), {}},
        {"version as text", "version", EncodableValue("1"), {}},
        {"enabled as 0", "enabled", EncodableValue(0), {}},
        {"other operation id", "operationId", EncodableValue("2"), {}},
        {"operation id as number", "operationId", EncodableValue(1), {}},
        {"other value", "enabled", EncodableValue(true), {}},
        {"other track", "trackId", EncodableValue("a2"), {}},
        {"other token", "token", EncodableValue("token-x"), {}},
        {"four keys", "version", std::nullopt, {}},
        {"not a map", std::nullopt, {}, Reply::success(EncodableList{})},
        {"null answer", std::nullopt, {}, Reply::success()},
        {"nobody answers", std::nullopt, {}, Reply::missing()},
        {"error reply", std::nullopt, {}, Reply::error("failed", QStringLiteral("no"))},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A token of its own: the tracks of earlier cases may still be held by their finished tasks.
        const QString token = QStringLiteral("token-echo-%1").arg(++index);
        const MediaStreamPtr stream = microphone(QStringLiteral("a1"), token);
        const MediaStreamTrackPtr track = stream->audioTracks().at(0);
        // A row with a key gets the altered echo, built with this round's token so that the
        // alteration is the sole difference. A row without a key sends its own reply.
        engine.script(setEnabled, c.key ? Reply::success(with(echoOf("a1", token, "1", false), *c.key, c.value)) : c.other);
        EXPECT_EQ(ending(run(track->setLocalAudioEnabled(false))), "state: Local audio operation not confirmed.");
        EXPECT_FALSE(track->localAudioControlAvailable());
        EXPECT_FALSE(track->muted()) << "an unconfirmed change is no change";
        // The track-level check sees the ended control first; the control itself refuses too.
        EXPECT_EQ(ending(run(track->setLocalAudioEnabled(true))), "state: Exact local audio control unavailable.");
        // The control is passed as a parameter, not captured: a coroutine copies its parameters
        // into its frame, while captures live in the lambda object, which is a temporary here.
        auto direct = run([](std::shared_ptr<Control> control) -> QCoro::Task<void> {
            co_await control->setEnabled(true);
        }(track->localAudioControl()));
        EXPECT_EQ(ending(direct), "state: Local audio control unavailable.");
        // Three changes were asked for in this round, but just the first reached the engine. The
        // log was cleared by microphone(), so earlier rows do not count.
        EXPECT_EQ(engine.callCount(setEnabled), 1u);
    }
}

// Shows the limit of sixteen waiting changes, the one in flight included. Changes are sent
// strictly one after another, so the engine sees them in the order of the calls.
TEST_F(QuorvelMediaCaptureTest, SixteenChangesQueueInCallOrderAndTheSeventeenthIsRefusedAtOnce) {
    const MediaStreamPtr stream = microphone();
    const MediaStreamTrackPtr track = stream->audioTracks().at(0);
    // A default is needed, as opposed to a single scripted reply, because all sixteen requests
    // have to be held until the test answers them.
    engine.setDefault(setEnabled, Reply::held());
    std::vector<std::shared_ptr<Outcome<void>>> changes;
    // Even indexes ask for disabled and odd ones for enabled. The change with index 16 is the
    // seventeenth, and its refusal is checked before the clock is pumped, which proves it waited
    // for nothing.
    for (int i = 0; i < 17; ++i) changes.push_back(change(track, i % 2 == 1));
    EXPECT_EQ(ending(changes[16]), "state: Local audio control unavailable.");
    clock.pump();
    EXPECT_EQ(track->localAudioControl()->pendingOperations(), 16u);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // One request at a time: the next waits for the answer to the one before.
        ASSERT_EQ(engine.heldCount(setEnabled), 1u);
        // Operation ids start at 1, so index 0 goes out as "1" asking for disabled and index 15 as
        // "16" asking for enabled. The refused change used up no id, as sixteen requests cover all
        // the numbers.
        const QString id = QString::number(i + 1);
        EXPECT_EQ(engine.lastArguments(setEnabled), EncodableValue(echoOf("a1", "token-1", id, i % 2 == 1)));
        engine.answerHeld(setEnabled, Reply::success(echoOf("a1", "token-1", id, i % 2 == 1)));
        clock.pump();
        EXPECT_EQ(ending(changes[i]), "ok");
    }
    EXPECT_EQ(engine.callCount(setEnabled), 16u);
    EXPECT_EQ(track->localAudioControl()->pendingOperations(), 0u);
    EXPECT_TRUE(track->enabled());  // the last change asked for enabled
}

// The limit for an answer is 8 seconds: at 7999 ms the change is still pending, and one
// millisecond more ends it. The change in flight reports an unconfirmed operation, whereas those
// queued behind it report an ended lifetime, since they were never sent.
TEST_F(QuorvelMediaCaptureTest, ATimedOutChangeEndsTheControlAndTheQueuedOnesWithoutRequests) {
    const MediaStreamPtr stream = microphone();
    const MediaStreamTrackPtr track = stream->audioTracks().at(0);
    engine.setDefault(setEnabled, Reply::held());
    auto first = change(track, false);
    auto second = change(track, true);
    auto third = change(track, false);
    clock.pump();
    clock.advance(7999ms);
    EXPECT_EQ(ending(first), "pending");
    clock.advance(1ms);
    EXPECT_EQ(ending(first), "state: Local audio operation not confirmed.");
    EXPECT_EQ(ending(second), "state: Local audio lifetime ended.");
    EXPECT_EQ(ending(third), "state: Local audio lifetime ended.");
    EXPECT_EQ(engine.callCount(setEnabled), 1u);
    // The counter stands at 1 because a change takes its operation id when its turn comes. The two
    // queued changes ended before that.
    EXPECT_EQ(track->localAudioControl()->operationCounter(), 1);

    // The late echo is ignored: the control stays ended and the state unconfirmed.
    engine.answerHeld(setEnabled, Reply::success(echoOf("a1", "token-1", "1", false)));
    clock.pump();
    EXPECT_FALSE(track->localAudioControlAvailable());
    EXPECT_FALSE(track->muted());
}

TEST_F(QuorvelMediaCaptureTest, TracksOfOneEngineTrackShareTheControlAndAnotherIdUnderItsTokenEndsIt) {
    const MediaStreamPtr stream = microphone(QStringLiteral("a1"), QStringLiteral("token-1"));
    const MediaStreamTrackPtr first = stream->audioTracks().at(0);
    // As a sender map of an "addTrack" reply hands the same engine track over again.
    const MediaStreamTrackPtr again =
        MediaStreamTrackNative::fromMap(micMap("a1", "token-1"), "pc1", NativeRendererTrackDomain::Local);
    // Both tracks hold the very same control object, so a change through one shows on the other.
    // The second track gets it despite the owner tag "pc1", because it was read in the local
    // domain.
    EXPECT_EQ(again->localAudioControl(), first->localAudioControl());
    engine.script(setEnabled, Reply::success(echoOf("a1", "token-1", "1", false)));
    EXPECT_EQ(ending(run(again->setLocalAudioEnabled(false))), "ok");
    EXPECT_TRUE(first->muted());

    // The exception is caught by hand so that its message can be compared too. ADD_FAILURE makes
    // the test fail if no exception arrives at all.
    try {
        MediaStreamTrackNative::fromMap(micMap("a2", "token-1"), "local", NativeRendererTrackDomain::Local);
        ADD_FAILURE() << "a second track id under one token was accepted";
    } catch (const QuorvelStateError& error) {
        EXPECT_EQ(error.message(), "Local audio identity mismatch.");
    }
    // A token belongs to one track id. When another id turns up under it, the new track is
    // rejected and the shared control ends for both existing holders, as it is no longer certain
    // which track it speaks for.
    EXPECT_FALSE(first->localAudioControlAvailable());
    EXPECT_FALSE(again->localAudioControlAvailable());
}

TEST_F(QuorvelMediaCaptureTest, AControlNobodyHoldsIsGoneAndItsTokenStartsAfresh) {
    {
        // The inner block limits how long the stream lives. Ending a control does not remove it
        // from the registry: it is still counted as long as the stream holds it, and the count
        // falls to 0 when the block closes.
        const MediaStreamPtr stream = microphone(QStringLiteral("a1"), QStringLiteral("token-9"));
        stream->audioTracks().at(0)->localAudioControl()->end();
        EXPECT_EQ(Control::registeredCount(), 1u);
    }
    EXPECT_EQ(Control::registeredCount(), 0u);
    // Another id under the token is fine now: the old engine track is gone with its last holder.
    const MediaStreamPtr stream = microphone(QStringLiteral("a7"), QStringLiteral("token-9"));
    const MediaStreamTrackPtr track = stream->audioTracks().at(0);
    EXPECT_TRUE(track->localAudioControlAvailable());
    // The new control starts its own numbering, so its first change is operation "1" again. Had
    // the ended control been found under the token, this change would have been refused.
    engine.script(setEnabled, Reply::success(echoOf("a7", "token-9", "1", false)));
    EXPECT_EQ(ending(run(track->setLocalAudioEnabled(false))), "ok");
}

// With a control the order is reversed compared with a plain track: the track counts as stopped
// before the engine has answered, and it remains so even when the release fails.
TEST_F(QuorvelMediaCaptureTest, AControlledTrackStopsAtOnceAndReleasesItsEngineTrackOnce) {
    const MediaStreamPtr stream = microphone();
    const MediaStreamTrackPtr track = stream->audioTracks().at(0);
    engine.script(QStringLiteral("trackDispose"), Reply::error("gone", QStringLiteral("already released")));
    auto first = start(track->stop());
    EXPECT_TRUE(track->stopped());
    EXPECT_FALSE(track->localAudioControlAvailable());
    // The second stop comes before the clock has pumped. It joins the first one: both end with the
    // same error, and the engine receives one trackDispose, which also carries the control's
    // version and token.
    auto second = start(track->stop());
    clock.pump();
    EXPECT_EQ(ending(first), "platform error gone");
    EXPECT_EQ(ending(second), "platform error gone");
    EXPECT_EQ(engine.methodNames(), std::vector<QString>{"trackDispose"});
    EXPECT_EQ(engine.lastArguments("trackDispose"),
              EncodableValue(EncodableMap{{"trackId", "a1"},
                                          {"localAudioControlVersion", 1},
                                          {"localAudioControlToken", "token-1"}}));
    EXPECT_TRUE(track->stopped());
}

TEST_F(QuorvelMediaCaptureTest, AStopOrDisposeDuringAChangeMakesItUnconfirmed) {
    for (const bool viaDispose : {false, true}) {
        SCOPED_TRACE(viaDispose ? "dispose" : "stop");
        const MediaStreamPtr stream = microphone();
        const MediaStreamTrackPtr track = stream->audioTracks().at(0);
        engine.script(setEnabled, Reply::held());
        auto changed = change(track, false);
        // The pump sends the change before the track or stream is ended. Otherwise the test would
        // cover a queued change and not one in flight.
        clock.pump();
        auto ended = viaDispose ? start(stream->dispose()) : start(track->stop());
        // The echo is correct in every key, yet it arrives after the control has ended. The change
        // is therefore reported as unconfirmed and the track stays unmuted.
        engine.answerHeld(setEnabled, Reply::success(echoOf("a1", "token-1", "1", false)));
        clock.pump();
        EXPECT_EQ(ending(changed), "state: Local audio operation not confirmed.");
        EXPECT_EQ(ending(ended), "ok");
        EXPECT_FALSE(track->muted());
    }
}

TEST_F(QuorvelMediaCaptureTest, AStopWithoutControlCountsOnlyOnceTheEngineAnswered) {
    // Built directly and without a token, so there is no control. Here a stop takes effect with
    // the engine's answer, which keeps a failed stop open to another try.
    const MediaStreamTrackPtr track =
        std::make_shared<MediaStreamTrackNative>("v1", "camera", "video", true, localOwnerTag, EncodableMap());
    // The scripted error serves the first stop alone. The retry gets the fake's ordinary answer
    // and succeeds, which makes two requests in total.
    engine.script(QStringLiteral("trackDispose"), Reply::error("busy"));
    EXPECT_EQ(ending(run(track->stop())), "platform error busy");
    EXPECT_FALSE(track->stopped()) << "a failed stop may be retried";
    auto retried = start(track->stop());
    EXPECT_FALSE(track->stopped());
    clock.pump();
    EXPECT_EQ(ending(retried), "ok");
    EXPECT_TRUE(track->stopped());
    EXPECT_EQ(engine.callCount("trackDispose"), 2u);
    EXPECT_EQ(engine.lastArguments("trackDispose"), EncodableValue(EncodableMap{{"trackId", "v1"}}));
}

// Disposing of a stream sends streamDispose and nothing for its tracks. Muting through the
// stream's microphone is over, but the track is not marked as stopped, so releasing it remains a
// separate step.
TEST_F(QuorvelMediaCaptureTest, StreamDisposeEndsTheControlsWithoutReleasingTheTracks) {
    const MediaStreamPtr stream = microphone();
    const MediaStreamTrackPtr track = stream->audioTracks().at(0);
    EXPECT_EQ(ending(run(stream->dispose())), "ok");
    EXPECT_EQ(engine.methodNames(), std::vector<QString>{"streamDispose"});
    EXPECT_EQ(engine.lastArguments("streamDispose"), EncodableValue(EncodableMap{{"streamId", "s1"}}));
    EXPECT_FALSE(track->localAudioControlAvailable());
    EXPECT_FALSE(track->stopped());
}

TEST_F(QuorvelMediaCaptureTest, RemovingATrackDropsEveryCopyOfItsKindAndAsksTheEngineOnlyWhenTold) {
    // The id "x" is used for an audio and a video track to show that removal matches on kind as
    // well as id.
    const MediaStreamPtr stream = MediaStreamNative::fromMap(EncodableMap{
        {"streamId", "s1"},
        {"ownerTag", "pc1"},
        {"audioTracks", EncodableList{trackMap("x", "audio"), trackMap("a2", "audio")}},
        {"videoTracks", EncodableList{trackMap("x", "video"), trackMap("v1", "video")}}});
    // Adds a second video track with id "x". The removal below takes out both video copies,
    // leaving audio:x, audio:a2 and video:v1.
    stream->addTrack(MediaStreamTrackNative::fromMap(trackMap("x", "video"), "pc1"));
    const MediaStreamTrackPtr video = stream->videoTracks().at(0);
    EXPECT_EQ(video->rendererIdentity(), (NativeRendererTrackIdentity{NativeRendererTrackDomain::Remote, "pc1", "x"}));

    EXPECT_EQ(ending(run(stream->removeTrack(video, false))), "ok");
    EXPECT_TRUE(engine.methodCalls().empty());
    QStringList ids;
    for (const auto& track : stream->getTracks()) ids << track->kind() + ":" + track->id();
    EXPECT_EQ(ids.join(','), "audio:x,audio:a2,video:v1");

    // With true the engine is asked as well, and the request names the stream and the track id but
    // no kind. Afterwards a2 and v1 are left, hence the size of 2.
    EXPECT_EQ(ending(run(stream->removeTrack(stream->audioTracks().at(0), true))), "ok");
    EXPECT_EQ(engine.lastArguments("mediaStreamRemoveTrack"),
              EncodableValue(EncodableMap{{"streamId", "s1"}, {"trackId", "x"}}));
    EXPECT_EQ(stream->getTracks().size(), 2u);
}

// Keys that are not texts are converted, 3 to "3" and true to "true". The values keep their types,
// so 640 stays a number.
TEST_F(QuorvelMediaCaptureTest, SettingsKeysAreGivenAsTexts) {
    EncodableMap settings;
    settings.insert("width", 640);
    settings.insert(3, "three");
    settings.insert(true, 1.5);
    const MediaStreamTrackNative track("v1", "camera", "video", true, "pc1", settings);
    EXPECT_EQ(track.getSettings(), (EncodableMap{{"width", 640}, {"3", "three"}, {"true", 1.5}}));
}

// ---- device lists and helpers ----

EncodableMap device(const char* id, EncodableValue kind, const char* label = "label") {
    // The kind is taken as a general value so that a row can pass null, which the device reader
    // accepts, unlike a missing label.
    return EncodableMap{{"deviceId", id}, {"groupId", "g"}, {"kind", std::move(kind)}, {"label", label}};
}

// Turns the list into one comparable text, such as "mic/audioinput". The task is taken by value,
// so the coroutine frame owns it while it is being awaited.
QCoro::Task<QString> devicesText(QCoro::Task<std::vector<MediaDeviceInfo>> task) {
    QStringList texts;
    for (const MediaDeviceInfo& info : co_await task) texts << info.deviceId + "/" + info.kind.value_or("none");
    co_return texts.join(',');
}

TEST_F(QuorvelMediaTest, DeviceListsAreReadStrictlyAndTheHelperKeepsTheOutputs) {
    const EncodableList sources{device("mic", "audioinput"), device("out1", "audiooutput"), device("cam", "videoinput"),
                                device("odd", nullptr), device("out2", "audiooutput")};
    // A default reply serves the three successful calls below. The failure rows later put a
    // scripted reply in front of it for one call each.
    engine.setDefault("getSources", Reply::success(EncodableMap{{"sources", sources}}));
    auto all = run(devicesText(MediaDeviceNative::instance().enumerateDevices()));
    EXPECT_EQ(all->value.value_or("?"), "mic/audioinput,out1/audiooutput,cam/videoinput,odd/none,out2/audiooutput");
    // The helper filters for audio outputs and keeps their order: out1 and out2 remain of the five
    // sources, and the device without a kind is left out.
    auto outputs = run(devicesText(Helper::enumerateDevices()));
    EXPECT_EQ(outputs->value.value_or("?"), "out1/audiooutput,out2/audiooutput");
    auto raw = run(MediaDeviceNative::instance().getSources());
    EXPECT_EQ(raw->value.value_or(EncodableList{}), sources);
    EXPECT_EQ(engine.lastArguments("getSources"), EncodableValue(EncodableMap{}));

    struct Case {
        const char* name;
        Reply reply;
        const char* expected;
    };
    // One bad entry fails the whole list. The group id given as the number 4 is not converted to a
    // text, and an engine error is wrapped with its message "denied".
    const Case failures[] = {
        {"error", Reply::error("x", QStringLiteral("denied")), "failed: Unable to getSources: denied"},
        {"no sources", Reply::success(EncodableMap{}), "format error"},
        {"no label", Reply::success(EncodableMap{{"sources", EncodableList{with(device("a", "audiooutput"), "label", std::nullopt)}}}),
         "format error"},
        {"group id a number", Reply::success(EncodableMap{{"sources", EncodableList{with(device("a", "audiooutput"), "groupId", 4)}}}),
         "format error"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        engine.script("getSources", c.reply);
        EXPECT_EQ(ending(run(devicesText(Helper::enumerateDevices()))), c.expected);
    }
}

TEST_F(QuorvelMediaTest, TheCameraSwitchAndSpeakerphoneSendTheirRequests) {
    const auto camera = std::make_shared<MediaStreamTrackNative>("v1", "cam", "video", true, localOwnerTag, EncodableMap());
    struct Case {
        Reply reply;
        bool expected;
    };
    // A null reply counts as false, not as a failure, so callers get a plain bool whenever the
    // engine answered with success.
    for (const Case& c : {Case{Reply::success(true), true}, Case{Reply::success(false), false},
                          Case{Reply::success(), false}}) {
        engine.script("mediaStreamTrackSwitchCamera", c.reply);
        auto outcome = run(Helper::switchCamera(camera));
        EXPECT_EQ(outcome->value, std::optional<bool>(c.expected)) << ending(outcome).toStdString();
    }
    EXPECT_EQ(engine.lastArguments("mediaStreamTrackSwitchCamera"), EncodableValue(EncodableMap{{"trackId", "v1"}}));
    engine.script("mediaStreamTrackSwitchCamera", Reply::missing());
    EXPECT_EQ(ending(run(Helper::switchCamera(camera))), "missing") << "channel failures pass through";

    engine.clearRequests();
    // An audio track is refused by its kind before anything is sent, which the empty call list
    // confirms. The expected message is put together from the track's own text.
    const auto mic = std::make_shared<MediaStreamTrackNative>("a1", "mic", "audio", true, localOwnerTag, EncodableMap());
    EXPECT_EQ(ending(run(Helper::switchCamera(mic))),
              "failed: The is not a video track => " + mic->toString());
    EXPECT_TRUE(engine.methodCalls().empty());

    EXPECT_EQ(ending(run(Helper::setSpeakerphoneOn(true))), "ok");
    EXPECT_EQ(engine.lastArguments("enableSpeakerphone"), EncodableValue(EncodableMap{{"enable", true}}));
    // The error code comes through unwrapped here, unlike the device and capture errors. Both
    // entry points send the same method, so the reply scripted for one also serves the other.
    engine.script("enableSpeakerphone", Reply::error("no-route"));
    EXPECT_EQ(ending(run(NativeAudioManagement::setSpeakerphoneOn(false))), "platform error no-route");
}

// The track's text may end up in logs or error messages, such as the one for a failed camera
// switch, so it must leave out the token while still naming the track id.
TEST_F(QuorvelMediaTest, TheTrackTextNeverShowsTheControlToken) {
    const auto track = MediaStreamTrackNative::fromMap(micMap("a1", "secret-token"), "local", NativeRendererTrackDomain::Local);
    EXPECT_FALSE(track->toString().contains("secret-token"));
    EXPECT_TRUE(track->toString().contains("a1"));
}

TEST_F(QuorvelMediaTest, DeviceChangesAreHeardOnTheGeneralEvents) {
    MediaDeviceNative& devices = MediaDeviceNative::instance();
    run(MediaDeviceNative::instance().getSources());  // listens on this engine
    // The device object is a single shared instance whose count may already be above zero from
    // other tests. The test therefore compares against the value read here.
    const int64_t before = devices.deviceChangesSeen();
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", "onDeviceChange"}}));
    EXPECT_TRUE(engine.emitEvent(eventChannelName, EncodableMap{{"event", "onOther"}}));
    // Events are processed when the clock pumps. Of the two sent, onDeviceChange raises the count
    // and onOther does not.
    clock.pump();
    EXPECT_EQ(devices.deviceChangesSeen(), before + 1);
}

}  // namespace
}  // namespace trivalo::quorvel
