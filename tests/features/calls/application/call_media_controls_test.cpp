/*
 * Checks how CallMediaControls asks for, accepts and declines a switch between audio and video in
 * an accepted call, with a scripted transport in the server's place. An operation goes out as one
 * emit; once the test completes its acknowledgement, the controls call the fixture's
 * reconcileMedia(), which can put new media into the authority, and then finish as confirmed,
 * rejected or not confirmed. An unconfirmed change stays behind as a pending intent that
 * authorityChanged() or synchronize() can settle later. The controls read the fixture's authority
 * and live through callbacks, so a test changes those fields and then calls the controls.
 */
#include "features/calls/application/call_media_controls.h"

#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::calls {

// Absent parts print as "-", so a state with nothing set reads {-, -, -, settled}.
void PrintTo(const CallMediaControlState& state, std::ostream* out) {
    *out << "{" << (state.callId ? state.callId->toStdString() : "-") << ", "
         << (state.operation ? toName(*state.operation).toStdString() : "-") << ", "
         << (state.failure ? toName(*state.failure).toStdString() : "-") << ", "
         << (state.pending ? "pending" : "settled") << "}";
}

namespace {

// Ids of 24 hexadecimal digits. The other call differs in its last digit alone, so a comparison
// that stopped early would take the two for the same call.
const QString kCallId = QStringLiteral("0123456789abcdef01234567");
const QString kOtherCallId = QStringLiteral("0123456789abcdef0123456f");
const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");

using Mode = DirectCallMediaMode;
using Status = DirectCallMediaTransitionStatus;
using Op = CallMediaControlOperation;

// Answers the controls' emits when the test says so.
class ScriptedMediaTransport final : public CallMediaRealtimeTransport {
public:
    struct Emit {
        QString event;
        Json payload;
        async::Completer<Json> acknowledgement;
    };

    // Records the emit and leaves it open until the test completes it. With refuseAtOnce set, the
    // call hands back a failed future and records nothing, as there is no exchange to answer.
    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        if (refuseAtOnce) {
            return async::Future<Json>::failed(refuseAtOnce);
        }
        emits.push_back({event, std::move(payload), {}});
        // Taken from the completer stored in the list, which is the one answer() completes.
        return emits.back().acknowledgement.future();
    }
    async::Stream<RealtimeSignal> connected() const override { return _connected.stream(); }
    async::Stream<Json> mediaStateEvents() const override { return _states.stream(); }

    // While this is set, emits fail before they are sent.
    std::exception_ptr refuseAtOnce;
    std::vector<Emit> emits;

private:
    // Nothing is put into these two streams here. The controls learn of a changed authority when a
    // test calls authorityChanged().
    async::StreamController<RealtimeSignal> _connected;
    async::StreamController<Json> _states;
};

// An accepted voice call from kMe to kPeer, answered five seconds into a ring of thirty. Tests
// that need another status change the copy they get.
DirectCallSession acceptedCall(const QString& callId = kCallId) {
    DirectCallSession call;
    call.callId = callId;
    call.callerUserId = kMe;
    call.calleeUserId = kPeer;
    call.kind = DirectCallKind::voice;
    call.status = DirectCallStatus::accepted;
    // The call's own revision, unrelated to the media revisions, which run from 0 to 3 in these
    // tests.
    call.revision = 4;
    call.createdAt = Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    call.ringingAt = call.createdAt;
    call.ringExpiresAt = call.createdAt.addMilliseconds(30'000);
    call.acceptedAt = call.createdAt.addMilliseconds(5'000);
    return call;
}

DirectCallMediaTransition transition(std::int64_t revision, const QString& requester, const QString& target,
                                     Mode mode, Status status) {
    DirectCallMediaTransition t;
    t.revision = revision;
    t.requesterUserId = requester;
    t.targetUserId = target;
    t.targetMode = mode;
    t.status = status;
    t.requestedAt = Instant::fromMillisecondsSinceEpoch(1'700'000'100'000);
    // A pending transition has no time of resolution; one that was accepted or declined carries
    // it, a second after the request.
    if (status != Status::pending) {
        t.resolvedAt = t.requestedAt.addMilliseconds(1'000);
    }
    return t;
}

// Builds the media state of a call. While applied is below revision, the latest change has not
// been carried out everywhere: (1, 0, video) with an accepted transition is a switch under way,
// and (1, 1, video) is the same switch completed.
DirectCallMediaState media(std::int64_t revision, std::int64_t applied, Mode mode,
                           std::optional<DirectCallMediaTransition> change = std::nullopt,
                           const QString& callId = kCallId) {
    DirectCallMediaState state;
    state.callId = callId;
    // The mode in force and not the one asked for: a pending request for video still has audio
    // here.
    state.mediaMode = mode;
    state.mediaRevision = revision;
    state.appliedMediaRevision = applied;
    state.transition = std::move(change);
    return state;
}

// This user asked for video at revision 1; the other side has not answered yet.
DirectCallMediaState videoRequested() { return media(1, 0, Mode::audio, transition(1, kMe, kPeer, Mode::video, Status::pending)); }
// The other participant asks this user for video at revision 1.
DirectCallMediaState videoOffered() { return media(1, 0, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::pending)); }

// The shape of a positive answer: exactly the keys ok and state. The tests below show that a
// further key makes it unrecognised.
Json acknowledging(const DirectCallMediaState& state) { return Json{{"ok", true}, {"state", state.toJson()}}; }
Json refusal(const char* code) { return Json{{"ok", false}, {"code", code}, {"error", "Recusado."}}; }
Json withFourthKey(Json acknowledgement) {
    // The parameter is a copy, so the refusal handed in keeps its three keys.
    acknowledgement["details"] = nullptr;
    return acknowledgement;
}

// What a watched future came to. It is shared with the future's callbacks, which can fire after
// the controls are gone.
struct Completion {
    bool done = false;
    std::exception_ptr error;
    // The controls' state when the completion was delivered.
    std::optional<CallMediaControlState> stateSeen;

    // Names the stored error by rethrowing it. An error outside the three listed types reads
    // "other" and none at all reads "none", so one comparison covers both the type and the absence
    // of an error.
    std::string errorKind() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const formatting::FormatException& e) {
            return "format:" + e.message().toStdString();
        } catch (const DirectCallFormatException& e) {
            return "media format:" + e.message().toStdString();
        } catch (const conversations::RealtimeDisconnectedException&) {
            return "disconnected";
        } catch (...) {
            return "other";
        }
        return "none";
    }
};

CallMediaControlState stateOf(std::optional<QString> callId, std::optional<Op> operation,
                              std::optional<CallMediaControlFailure> failure, bool pending) {
    // Filled by position, so the order has to match the fields: call id, operation, failure,
    // pending.
    return {std::move(callId), operation, failure, pending};
}

// Public: the table cases arrange the fixture through a reference to it.
class CallMediaControlsTest : public ::testing::Test {
public:
    CallMediaControlsTest() {
        // The starting point of the tests: an accepted call in audio mode at revision 0 with
        // nothing pending, in which a request for video is allowed.
        authority.call = acceptedCall();
        authority.media = media(0, 0, Mode::audio);
        build(kMe);
    }

    // Looks at the latest transport, since build() replaces it, but at the completions of the
    // whole test. A future returned by the controls must complete even when its operation was
    // refused, reset or disposed.
    ~CallMediaControlsTest() override {
        clock.pump();
        // Every exchange was answered and every completion delivered: nothing stays suspended.
        for (const auto& sent : transport->emits) {
            EXPECT_TRUE(sent.acknowledgement.isCompleted()) << sent.event.toStdString();
        }
        for (const auto& completion : completions) {
            EXPECT_TRUE(completion->done);
        }
    }

    // Replaces the transport and the controls and leaves the rest of the fixture alone, so a table
    // test resets authority, live and serverMedia itself.
    void build(const QString& userId) {
        transport = std::make_shared<ScriptedMediaTransport>();
        CallMediaControls::Dependencies dependencies;
        dependencies.transport = transport;
        // Asked anew whenever the controls need it, so a change to authority is visible to them at
        // once, but they react to it when they are next called.
        dependencies.callState = [this] { return authority; };
        dependencies.userId = userId;
        dependencies.isLive = [this] { return live; };
        dependencies.reconcileMedia = [this] { return reconcileMedia(); };
        controls = std::make_unique<CallMediaControls>(std::move(dependencies));
    }

    // The controller's re-read: shows what the server holds by then, and may fail.
    async::Future<void> reconcileMedia() {
        ++reconciles;
        // Taken before the authority changes, which lets a test see whether the operation still
        // counted as running when the re-read began.
        statesAtReconcile.push_back(controls->state());
        // Without serverMedia the authority stays as it was, which plays a re-read that lags
        // behind the acknowledgement.
        if (serverMedia) {
            authority.media = *serverMedia;
        }
        // Comes after the update above, so a re-read that fails or throws may already have brought
        // the new state.
        if (reconcileThrows) {
            throw std::runtime_error("re-read refused");
        }
        if (reconcileFails) {
            return async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("re-read failed")));
        }
        return async::Future<void>::ready();
    }

    // Follows a future of the controls and pumps the clock. When it returns, whatever could run
    // without an answer has run, so a refused operation is already complete and a sent one has its
    // emit in the list.
    std::shared_ptr<Completion> watch(const async::Future<void>& future) {
        auto completion = std::make_shared<Completion>();
        completions.push_back(completion);
        // Guards the callbacks: the controls may be destroyed before the future completes, and
        // stateSeen then stays empty.
        QPointer<CallMediaControls> owner(controls.get());
        future.then(
            [completion, owner] {
                completion->done = true;
                if (owner) completion->stateSeen = owner->state();
            },
            [completion, owner](std::exception_ptr error) {
                completion->done = true;
                completion->error = error;
                if (owner) completion->stateSeen = owner->state();
            });
        clock.pump();
        return completion;
    }

    // Completes the latest emit and lets the exchange run to its end, re-read included. There must
    // be one, as back() on an empty list is undefined, and serverMedia has to be set beforehand to
    // take effect.
    void answer(const Json& acknowledgement) {
        transport->emits.back().acknowledgement.complete(acknowledgement);
        clock.pump();
    }

    // First member, hence destroyed last, after the controls and the transport.
    async::FakeClock clock;
    DirectCallState authority;
    bool live = true;
    // What the next re-read finds on the server; empty means that it finds nothing new.
    std::optional<DirectCallMediaState> serverMedia;
    bool reconcileFails = false;
    bool reconcileThrows = false;
    int reconciles = 0;
    std::vector<CallMediaControlState> statesAtReconcile;
    std::shared_ptr<ScriptedMediaTransport> transport;
    std::unique_ptr<CallMediaControls> controls;
    std::vector<std::shared_ptr<Completion>> completions;
};

// The state of fresh controls. A loss of the call brings them back to it, with the call id gone as
// well.
const CallMediaControlState kInitial{};

// A refused operation is silent: its future completes without an error, the state stays initial,
// nothing is sent and nothing is read again.
TEST_F(CallMediaControlsTest, GuardsRefuseWithoutSendingAnything) {
    struct Case {
        const char* name;
        std::function<void(CallMediaControlsTest&)> arrange;
        std::function<async::Future<void>(CallMediaControls&)> act;
    };
    const auto requestVideo = [](CallMediaControls& c) { return c.request(Mode::video); };
    const auto accept = [](CallMediaControls& c) { return c.accept(); };
    const std::vector<Case> cases = {
        {"request of the current mode", [](auto&) {}, [](CallMediaControls& c) { return c.request(Mode::audio); }},
        {"request while the applied revision lags",
         [](auto& t) { t.authority.media = media(1, 0, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::accepted)); },
         requestVideo},
        {"request while a transition is pending", [](auto& t) { t.authority.media = videoOffered(); }, requestVideo},
        {"accept by the user who asked", [](auto& t) { t.authority.media = videoRequested(); }, accept},
        {"decline by the user who asked", [](auto& t) { t.authority.media = videoRequested(); },
         [](CallMediaControls& c) { return c.decline(); }},
        {"accept without a transition", [](auto&) {}, accept},
        {"accept of a transition already answered",
         [](auto& t) { t.authority.media = media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::declined)); },
         accept},
        {"the controller runs an operation", [](auto& t) { t.authority.operation = DirectCallOperation::ending; },
         requestVideo},
        {"a ringing call", [](auto& t) { t.authority.call->status = DirectCallStatus::ringing; }, requestVideo},
        {"no call", [](auto& t) { t.authority.call.reset(); }, requestVideo},
        {"no media state", [](auto& t) { t.authority.media.reset(); }, requestVideo},
        {"media of another call", [](auto& t) { t.authority.media = media(0, 0, Mode::audio, {}, kOtherCallId); },
         requestVideo},
        {"a call id that is no backend id",
         [](auto& t) {
             // Both ids are changed alike, so the call and its media still agree and the form of
             // the id is the one thing left to refuse.
             t.authority.call->callId = QStringLiteral("call-1");
             t.authority.media->callId = QStringLiteral("call-1");
         },
         requestVideo},
        {"not live", [](auto& t) { t.live = false; }, requestVideo},
        {"a user outside the call", [](auto& t) { t.build(QStringLiteral("cccccccccccccccccccccccc")); }, requestVideo},
        {"disposed", [](auto& t) { t.controls->dispose(); }, requestVideo},
    };
    for (const auto& c : cases) {
        // Starts from an empty state, because a case may have set the running operation, which the
        // two assignments below would not undo.
        authority = DirectCallState{};
        authority.call = acceptedCall();
        authority.media = media(0, 0, Mode::audio);
        live = true;
        build(kMe);
        // Runs after build(), so a case can dispose the new controls or build them again for
        // another user.
        c.arrange(*this);
        const auto completion = watch(c.act(*controls));
        EXPECT_TRUE(completion->done && !completion->error) << c.name;
        EXPECT_TRUE(transport->emits.empty()) << c.name;
        EXPECT_EQ(controls->state(), kInitial) << c.name;
        EXPECT_EQ(reconciles, 0) << c.name;
    }
}

TEST_F(CallMediaControlsTest, ConfirmedRequestEndsWithoutFailure) {
    const auto completion = watch(controls->request(Mode::video));
    ASSERT_EQ(transport->emits.size(), 1u);
    EXPECT_EQ(transport->emits[0].event, QStringLiteral("call:media:request"));
    // The full text is compared, so a key added to the payload or renamed would fail here.
    EXPECT_EQ(transport->emits[0].payload.dump(), R"({"callId":"0123456789abcdef01234567","targetMode":"video"})");
    // pending is false although the answer is outstanding. It marks an intent left over from an
    // exchange that ended unconfirmed, not an exchange that is running.
    EXPECT_EQ(controls->state(), stateOf(kCallId, Op::requestVideo, {}, false));

    // One operation at a time.
    watch(controls->request(Mode::video));
    // Both are refused because an operation runs. Their futures complete at once, which the
    // fixture's destructor insists on.
    watch(controls->accept());
    EXPECT_EQ(transport->emits.size(), 1u);

    // Set before the answer, because the re-read happens inside answer().
    serverMedia = videoRequested();
    answer(acknowledging(videoRequested()));
    EXPECT_EQ(reconciles, 1);
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
    EXPECT_TRUE(completion->done);
    EXPECT_EQ(completion->errorKind(), "none");
}

TEST_F(CallMediaControlsTest, WellFormedRejectionIsRecordedAfterTheReconciliation) {
    const auto completion = watch(controls->request(Mode::video));
    answer(refusal("CALL_MEDIA_TRANSITION_CONFLICT"));

    // ASSERT, so the element below is read only if the re-read took place.
    ASSERT_EQ(statesAtReconcile.size(), 1u);
    EXPECT_EQ(statesAtReconcile[0], stateOf(kCallId, Op::requestVideo, {}, false)) << "reconciled while in flight";
    // The re-read left the authority at revision 0, and that does not matter here: a rejection is
    // final, so it ends with pending off.
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::rejected, false));
    // The rejection is told through the state; the future completes without an error.
    EXPECT_EQ(completion->errorKind(), "none");

    // A rejection keeps no intent: the user may ask again at once.
    watch(controls->request(Mode::video));
    EXPECT_EQ(transport->emits.size(), 2u);
    serverMedia = videoRequested();
    answer(acknowledging(videoRequested()));
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
}

TEST_F(CallMediaControlsTest, ServiceUnavailableIsNoRejectionAndLeavesTheIntentForSynchronize) {
    const auto completion = watch(controls->request(Mode::video));
    // The same three keys as a rejection, yet this code leads elsewhere: the outcome is
    // notConfirmed with pending set, and the future fails.
    answer(refusal("SERVICE_UNAVAILABLE"));

    EXPECT_EQ(reconciles, 1);
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true));
    EXPECT_EQ(completion->errorKind(), "format:");
    // stateSeen was copied inside the error callback. Had the future failed before the state was
    // finished, it would still show requestVideo as running.
    EXPECT_EQ(completion->stateSeen, controls->state()) << "the error arrives after the state is finished";

    // Pending refuses a new request until the intent is settled.
    watch(controls->request(Mode::video));
    EXPECT_EQ(transport->emits.size(), 1u);

    serverMedia = videoRequested();
    const auto synchronized = watch(controls->synchronize());
    ASSERT_EQ(statesAtReconcile.size(), 2u);
    // Starting to synchronize clears the failure and keeps pending, so the intent is still on
    // record while the re-read runs.
    EXPECT_EQ(statesAtReconcile[1], stateOf(kCallId, Op::synchronize, {}, true));
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
    EXPECT_EQ(synchronized->errorKind(), "none");
    EXPECT_EQ(transport->emits.size(), 1u) << "synchronize sends nothing";
}

// State and future are judged separately. The state follows what the re-read shows, here the
// requested change, while the future reports that the acknowledgement was not understood.
TEST_F(CallMediaControlsTest, UnrecognisedAcknowledgementStillEndsConfirmedWhenTheServerShowsTheChange) {
    const auto completion = watch(controls->request(Mode::video));
    serverMedia = videoRequested();
    answer(refusal("SERVICE_UNAVAILABLE"));
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
    EXPECT_EQ(completion->errorKind(), "format:");
}

TEST_F(CallMediaControlsTest, DisconnectBeforeTheEmitFailsAfterTheStateIsFinished) {
    // The future comes back already failed and the emit list stays empty, so there is nothing to
    // answer in this test.
    transport->refuseAtOnce = std::make_exception_ptr(conversations::RealtimeDisconnectedException());
    const auto completion = watch(controls->request(Mode::video));
    // The re-read takes place even though nothing was sent, and the unconfirmed intent is kept as
    // after a bad acknowledgement.
    EXPECT_EQ(reconciles, 1);
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true));
    EXPECT_EQ(completion->errorKind(), "disconnected");
    EXPECT_EQ(completion->stateSeen, controls->state());
}

// The acknowledgement shows revision 1 accepted with applied still 0, and the re-read shows
// revision 1 applied with the transition gone. Both forms have to count as the accepted change.
TEST_F(CallMediaControlsTest, AcceptIsConfirmedByTheAppliedState) {
    authority.media = videoOffered();
    const auto completion = watch(controls->accept());
    ASSERT_EQ(transport->emits.size(), 1u);
    EXPECT_EQ(transport->emits[0].event, QStringLiteral("call:media:accept"));
    // The 1 is the revision of the offered transition, so the answer names the offer it belongs
    // to.
    EXPECT_EQ(transport->emits[0].payload.dump(), R"({"callId":"0123456789abcdef01234567","expectedMediaRevision":1})");
    EXPECT_EQ(controls->state(), stateOf(kCallId, Op::accept, {}, false));

    serverMedia = media(1, 1, Mode::video);  // both devices have applied the switch by the re-read
    answer(acknowledging(media(1, 0, Mode::video, transition(1, kPeer, kMe, Mode::video, Status::accepted))));
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
    EXPECT_EQ(completion->errorKind(), "none");
}

TEST_F(CallMediaControlsTest, DeclineSendsTheTransitionsRevision) {
    authority.media = videoOffered();
    const auto completion = watch(controls->decline());
    ASSERT_EQ(transport->emits.size(), 1u);
    EXPECT_EQ(transport->emits[0].event, QStringLiteral("call:media:decline"));
    EXPECT_EQ(transport->emits[0].payload.dump(), R"({"callId":"0123456789abcdef01234567","expectedMediaRevision":1})");

    // A declined change still uses up its revision: the mode stays audio, and revision and applied
    // are both 1.
    const auto declined = media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::declined));
    serverMedia = declined;
    answer(acknowledging(declined));
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
    EXPECT_EQ(completion->errorKind(), "none");
}

// Each acknowledgement departs from the expected one, a decline of revision 1 from kPeer to kMe in
// audio mode. The future fails, and the intent stays pending because the answer proved nothing.
TEST_F(CallMediaControlsTest, AcknowledgementsThatDoNotShowTheIntentFailAsFormatErrors) {
    const auto declined = media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::declined));
    // The two documents are altered as JSON, since a state built from the types could have neither
    // a foreign key nor a missing one.
    Json extraKey = acknowledging(declined);
    extraKey["eventId"] = "x";
    Json brokenState = acknowledging(declined);
    // The envelope is still right, so the error comes from the reader of the state and has its own
    // type and message.
    brokenState["state"].erase("transition");
    struct Case {
        const char* name;
        Json acknowledgement;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"accepted instead of declined",
         acknowledging(media(1, 0, Mode::video, transition(1, kPeer, kMe, Mode::video, Status::accepted))), "format:"},
        {"the mode changed on a decline",
         acknowledging(media(1, 1, Mode::video, transition(1, kPeer, kMe, Mode::video, Status::declined))), "format:"},
        {"another revision",
         acknowledging(media(2, 2, Mode::audio, transition(2, kPeer, kMe, Mode::video, Status::declined))), "format:"},
        {"requester and target swapped",
         acknowledging(media(1, 1, Mode::audio, transition(1, kMe, kPeer, Mode::video, Status::declined))), "format:"},
        {"another target mode",
         acknowledging(media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::audio, Status::declined))), "format:"},
        {"no transition", acknowledging(media(1, 1, Mode::audio)), "format:"},
        {"another call",
         acknowledging(media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::declined), kOtherCallId)),
         "format:"},
        {"an extra key", extraKey, "format:"},
        {"ok as text", Json{{"ok", "true"}, {"state", declined.toJson()}}, "format:"},
        {"ok without a state", Json{{"ok", true}}, "format:"},
        {"not an object", Json::array(), "format:"},
        {"a refusal with a fourth key", withFourthKey(refusal("CALL_NOT_FOUND")), "format:"},
        {"a state its reader refuses", brokenState, "media format:Media state fields are invalid."},
    };
    for (const auto& c : cases) {
        authority.media = videoOffered();
        // Keeps the re-read from showing the decline. The authority stays at the pending offer,
        // and each case ends as notConfirmed.
        serverMedia.reset();
        build(kMe);
        const auto completion = watch(controls->decline());
        answer(c.acknowledgement);
        EXPECT_EQ(completion->errorKind(), c.error) << c.name;
        EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true)) << c.name;
    }
}

TEST_F(CallMediaControlsTest, LaggingReconciliationKeepsTheIntentUntilTheAuthorityShowsIt) {
    const auto completion = watch(controls->request(Mode::video));
    controls->authorityChanged();  // while in flight: nothing
    EXPECT_EQ(controls->state(), stateOf(kCallId, Op::requestVideo, {}, false));

    answer(acknowledging(videoRequested()));  // the re-read still shows revision 0
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true));
    // The mirror image of an unrecognised answer: the acknowledgement was good, so the future
    // succeeds, while the state waits for the authority to catch up.
    EXPECT_EQ(completion->errorKind(), "none");

    // A notification without news leaves the intent alone: the authority is still at revision 0.
    controls->authorityChanged();
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true));

    authority.media = videoRequested();
    // Now the authority shows the request at revision 1, which clears the failure and the intent
    // together, with nothing further sent.
    controls->authorityChanged();
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
}

TEST_F(CallMediaControlsTest, FailingReconciliationIsIgnored) {
    // The fixture writes videoRequested() into the authority before it reports the failure, so the
    // change is confirmed by what is there, whatever became of the re-read's future.
    reconcileFails = true;
    serverMedia = videoRequested();
    const auto failed = watch(controls->request(Mode::video));
    answer(acknowledging(videoRequested()));
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
    EXPECT_EQ(failed->errorKind(), "none");

    // A re-read that throws instead of failing its result is ignored the same way.
    reconcileFails = false;
    reconcileThrows = true;
    // Lets the throwing re-read below leave the authority as it is.
    serverMedia.reset();
    watch(controls->request(Mode::audio));
    ASSERT_EQ(transport->emits.size(), 1u) << "video is being applied: no new request";

    // Video is in force and applied at revision 1, so asking for audio is a real change again.
    authority.media = media(1, 1, Mode::video);
    const auto again = watch(controls->request(Mode::audio));
    ASSERT_EQ(transport->emits.size(), 2u);
    answer(acknowledging(media(2, 1, Mode::video, transition(2, kMe, kPeer, Mode::audio, Status::pending))));
    // The acknowledgement shows revision 2, but the re-read threw without bringing it. The
    // authority stays at revision 1, so the request remains unconfirmed.
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true));
    EXPECT_EQ(again->errorKind(), "none");
}

TEST_F(CallMediaControlsTest, AcceptIntentIsResolvedOnlyByTheMatchingAuthority) {
    struct Case {
        const char* name;
        std::optional<DirectCallMediaState> authoritative;
        bool resolved;
    };
    // The intent is to accept revision 1, from kPeer to kMe, for video. It is settled by a
    // revision above 1, by that same transition once it is no longer pending, or by revision 1
    // applied in video with the transition gone. Settled does not mean successful: a decline
    // settles it too.
    const std::vector<Case> cases = {
        {"the server moved past it", media(2, 2, Mode::audio), true},
        {"accepted", media(1, 0, Mode::video, transition(1, kPeer, kMe, Mode::video, Status::accepted)), true},
        {"answered otherwise", media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::declined)), true},
        {"applied in the target mode", media(1, 1, Mode::video), true},
        {"still pending", videoOffered(), false},
        {"applied in the other mode", media(1, 1, Mode::audio), false},
        {"another requester", media(1, 0, Mode::video, transition(1, kMe, kPeer, Mode::video, Status::accepted)), false},
        {"another target mode", media(1, 0, Mode::audio, transition(1, kPeer, kMe, Mode::audio, Status::accepted)), false},
        {"an older revision", media(0, 0, Mode::audio), false},
        {"media of another call", media(3, 3, Mode::video, {}, kOtherCallId), false},
        {"no media state", std::nullopt, false},
    };
    for (const auto& c : cases) {
        authority.media = videoOffered();
        serverMedia.reset();
        build(kMe);
        watch(controls->accept());
        answer(acknowledging(media(1, 0, Mode::video, transition(1, kPeer, kMe, Mode::video, Status::accepted))));
        // Each case needs a pending intent to start from. The re-read brings nothing, so the offer
        // still looks unanswered after a good acknowledgement.
        ASSERT_EQ(controls->state(), stateOf(kCallId, {}, CallMediaControlFailure::notConfirmed, true)) << c.name;

        authority.media = c.authoritative;
        controls->authorityChanged();
        EXPECT_EQ(controls->state().pending, !c.resolved) << c.name;
        // The failure goes and stays together with the intent.
        EXPECT_EQ(controls->state().failure.has_value(), !c.resolved) << c.name;
    }
}

TEST_F(CallMediaControlsTest, LossOfTheCallMidExchangeResetsAndDropsTheLateAnswer) {
    struct Case {
        const char* name;
        std::function<void(CallMediaControlsTest&)> lose;
        // Undone before the answer arrives: the running exchange must stay inert all the same.
        std::function<void(CallMediaControlsTest&)> restore;
    };
    const std::vector<Case> cases = {
        {"the call ended", [](auto& t) { t.authority.call->status = DirectCallStatus::ended; }, [](auto&) {}},
        {"liveness lost for a moment", [](auto& t) { t.live = false; }, [](auto& t) { t.live = true; }},
        {"another call for a moment", [](auto& t) { t.authority.call = acceptedCall(kOtherCallId); },
         [](auto& t) { t.authority.call = acceptedCall(); }},
    };
    for (const auto& c : cases) {
        authority.call = acceptedCall();
        authority.media = media(0, 0, Mode::audio);
        live = true;
        reconciles = 0;
        build(kMe);
        const auto completion = watch(controls->request(Mode::video));
        c.lose(*this);
        // The controls notice the loss through this call; changing the fixture's fields alone
        // tells them nothing.
        controls->authorityChanged();
        EXPECT_EQ(controls->state(), kInitial) << c.name;
        // The controls are not notified of the restoration. By the time of the answer the call
        // looks as it did at the start, so comparing ids alone would not show that the exchange is
        // out of date.
        c.restore(*this);

        answer(acknowledging(videoRequested()));
        // The answer itself is a valid confirmation, yet it leads neither to a re-read nor to a
        // change of state, and the future completes without an error.
        EXPECT_EQ(reconciles, 0) << c.name;
        EXPECT_EQ(controls->state(), kInitial) << c.name;
        EXPECT_EQ(completion->errorKind(), "none") << c.name;
    }
}

TEST_F(CallMediaControlsTest, LossOfTheCallAsTheOperationStartsSendsNothing) {
    // A watcher of the controls' state sees the operation begin and, in the same turn, the session ends.
    QObject::connect(controls.get(), &state::ControllerBase::stateChanged, controls.get(), [this] {
        // The reset to the initial state is published too. This condition keeps the listener from
        // answering that second signal with another authorityChanged().
        if (controls->state().operation) {
            live = false;
            controls->authorityChanged();
        }
    });
    const auto completion = watch(controls->request(Mode::video));
    // The operation is published before the emit, so the session can end in between, and the
    // controls have to look again before they send.
    EXPECT_TRUE(transport->emits.empty());
    EXPECT_EQ(reconciles, 0);
    EXPECT_EQ(controls->state(), kInitial);
    EXPECT_EQ(completion->errorKind(), "none");
}

TEST_F(CallMediaControlsTest, LostIdentityOrAnotherCallResetsToTheInitialState) {
    struct Case {
        const char* name;
        std::function<void(CallMediaControlsTest&)> change;
    };
    const std::vector<Case> cases = {
        {"identity no longer signed in", [](auto& t) { t.live = false; }},
        {"the call is gone", [](auto& t) { t.authority.call.reset(); }},
        {"another accepted call", [](auto& t) { t.authority.call = acceptedCall(kOtherCallId); }},
    };
    for (const auto& c : cases) {
        authority.call = acceptedCall();
        authority.media = media(0, 0, Mode::audio);
        live = true;
        build(kMe);
        watch(controls->request(Mode::video));
        // serverMedia is not set, so the good answer ends unconfirmed and leaves the intent the
        // test needs.
        answer(acknowledging(videoRequested()));
        ASSERT_TRUE(controls->state().pending) << c.name;

        c.change(*this);
        controls->authorityChanged();
        EXPECT_EQ(controls->state(), kInitial) << c.name;

        // The intent went with it: nothing is left to synchronize.
        live = true;
        // The first call is back and live, so the missing intent is the reason why synchronize
        // finds nothing to do, and not a missing call.
        authority.call = acceptedCall();
        const int before = reconciles;
        watch(controls->synchronize());
        EXPECT_EQ(reconciles, before) << c.name;
        EXPECT_EQ(controls->state(), kInitial) << c.name;
    }
}

// Waiting for an answer is nothing being applied: a re-read then would only hold up the answer
// (accept and decline are refused while an operation runs).
TEST_F(CallMediaControlsTest, SynchronizeWithoutAnIntentDoesNothing) {
    const auto completion = watch(controls->synchronize());
    EXPECT_EQ(completion->errorKind(), "none");
    EXPECT_EQ(reconciles, 0);
    EXPECT_EQ(controls->state(), kInitial);

    // None of these is a change still being carried out. In the first two the transition is
    // pending, and in the third the applied revision 1 has caught up with revision 1.
    struct Case {
        const char* name;
        DirectCallMediaState media;
    };
    const Case cases[] = {
        {"my request awaits the peer's answer", videoRequested()},
        {"the peer's request awaits mine", videoOffered()},
        {"the change was declined", media(1, 1, Mode::audio, transition(1, kPeer, kMe, Mode::video, Status::declined))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        authority.media = c.media;
        watch(controls->synchronize());
        EXPECT_EQ(reconciles, 0);
        EXPECT_EQ(controls->state(), kInitial);
    }
}

// A change accepted but not yet applied on both devices has no intent left, yet a re-read may
// find it converged: synchronize reads once, sends nothing and never reports it unconfirmed.
TEST_F(CallMediaControlsTest, SynchronizeWithoutAnIntentRereadsAChangeStillBeingApplied) {
    // Accepted at revision 1 while the applied revision is 0: this gap is what makes a re-read
    // worthwhile without an intent.
    const DirectCallMediaState applying = media(1, 0, Mode::video, transition(1, kPeer, kMe, Mode::video, Status::accepted));
    struct Case {
        const char* name;
        DirectCallMediaState server;
    };
    const Case cases[] = {
        {"still applying after the re-read", applying},
        {"converged by the re-read", media(1, 1, Mode::video)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same controls serve both cases, so the counters are cleared instead of building the
        // fixture again.
        reconciles = 0;
        statesAtReconcile.clear();
        authority.media = applying;
        serverMedia = c.server;
        const auto completion = watch(controls->synchronize());
        ASSERT_EQ(reconciles, 1);
        // pending stays false during this re-read, unlike a synchronize that follows an
        // unconfirmed operation.
        EXPECT_EQ(statesAtReconcile[0], stateOf(kCallId, Op::synchronize, {}, false));
        // The call id remains in the state afterwards, so the result differs from the initial
        // state even though nothing is running.
        EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
        EXPECT_EQ(completion->errorKind(), "none");
        EXPECT_TRUE(transport->emits.empty());
        EXPECT_EQ(authority.media, c.server);
    }

    // Without a live identity nothing is read.
    reconciles = 0;
    authority.media = applying;
    serverMedia.reset();
    // authorityChanged() is not called, so the state keeps the call id of the runs before; the
    // test shows that synchronize checks liveness by itself.
    live = false;
    watch(controls->synchronize());
    EXPECT_EQ(reconciles, 0);
    EXPECT_EQ(controls->state(), stateOf(kCallId, {}, {}, false));
}

TEST_F(CallMediaControlsTest, DisposalMakesTheRunningExchangeInert) {
    const auto completion = watch(controls->request(Mode::video));
    controls->dispose();
    EXPECT_TRUE(controls->isDisposed());
    // The answer reaches an exchange whose controls are disposed. It must not start a re-read, yet
    // the waiting future still completes, without an error.
    answer(acknowledging(videoRequested()));
    EXPECT_EQ(reconciles, 0);
    EXPECT_EQ(completion->errorKind(), "none");

    // Calls on disposed controls do nothing: the emit count stays at the one sent before the
    // disposal.
    controls->authorityChanged();
    watch(controls->request(Mode::audio));
    EXPECT_EQ(transport->emits.size(), 1u);
}

TEST_F(CallMediaControlsTest, ControlsMayBeDestroyedWhileTheServerAnswers) {
    const auto completion = watch(controls->request(Mode::video));
    // The transport belongs to the fixture as well, so the completer outlives the controls and can
    // still be answered. The exchange then has to finish without touching the deleted object.
    controls.reset();
    answer(acknowledging(videoRequested()));
    EXPECT_EQ(reconciles, 0);
    EXPECT_TRUE(completion->done);
}

}  // namespace
}  // namespace trivalo::calls
