/*
 * Checks how a mute controller carries a mute request to the peer audio of a bound call and which
 * states it publishes on the way. The peer audio is a fake whose setMuted returns a future that
 * the test completes later, which makes the moment in flight observable. A request normally
 * publishes a changing state, calls the coordinator, and after its answer and a pump of the clock
 * publishes the outcome. Tests collect states through the stateChanged signal and compare the
 * whole sequence, so a surplus publication fails as surely as an absent one. Several tests change
 * the binding in between, since an answer counts only while its binding stands.
 */
#include "features/calls/data/call_local_audio_mute_controller.h"

#include "calls_audio_test_support.h"
#include "fake_call_peer_connection.h"
#include "features/calls/data/call_local_audio_capture.h"
#include "features/calls/data/call_peer_connection_engine.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of the
// state type; inside the unnamed namespace below it would not be found. The order matches the
// braces used in the tests: call, available, muted, changing.
void PrintTo(const CallLocalAudioMuteState& state, std::ostream* out) {
    *out << "(" << state.callId.value_or(QStringLiteral("-")).toStdString() << ", available " << state.available
         << ", muted " << state.muted << ", changing " << state.changing << ")";
}

namespace {

using testing::settle;
using MuteState = CallLocalAudioMuteState;

const QString call = QStringLiteral("65f0c0ffee0000000000a001");
const QString otherCall = QStringLiteral("65f0c0ffee0000000000a002");
const QString disposedText = QStringLiteral("CallLocalAudioMuteFailure(disposed): Controle do microfone encerrado.");
const QString unavailableText =
    QStringLiteral("CallLocalAudioMuteFailure(unavailable): Controle do microfone indisponivel para esta chamada.");
// Covers a change the coordinator refused and one it answered without isMuted showing the new
// value.
const QString operationText =
    QStringLiteral("CallLocalAudioMuteFailure(operation): Nao foi possivel alterar o microfone local.");

// Never asked for a stream: the stand-in below is not started.
class NoMicrophone final : public CallLocalAudioCaptureAdapter {
public:
    // Not a coroutine, so a call would throw at once and not through the returned task.
    QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> create() override {
        throw std::runtime_error("no microphone");
    }
};

std::shared_ptr<CallLocalAudioCapture> noCapture() {
    return std::make_shared<CallLocalAudioCapture>(std::make_shared<NoMicrophone>());
}

// The base class of the fake coordinator takes a capture and an engine in its constructor. Both
// are real objects over fakes, and the overridden mute methods below touch neither.
std::shared_ptr<CallPeerConnectionEngine> noEngine() {
    return std::make_shared<CallPeerConnectionEngine>(
        std::make_shared<testing::FakePeerConnectionFactory>(),
        CallRelayPeerConnectionConfiguration(
            CallTurnCredentials({QStringLiteral("turns:relay.example.org:5349")}, QStringLiteral("user-secret"),
                                QStringLiteral("c2VjcmV0LWNyZWRlbnRpYWw="), QStringLiteral("2030-01-01T00:00:00.000Z")),
            DirectCallKind::voice));
}

// The peer audio as the mute controller sees it: each change waits until the test settles it.
class FakeCoordinator final : public CallPeerAudioCoordinator {
public:
    FakeCoordinator() : CallPeerAudioCoordinator(noCapture(), noEngine()) {}

    bool isMuteAvailable() const override { return muteAvailable; }
    bool isMuted() const override { return muted; }
    // Only records the wish and leaves muted alone. The controller therefore has to look at
    // isMuted after the future completes instead of trusting the completion.
    async::Future<void> setMuted(bool value) override {
        requested.push_back(value);
        changes.emplace_back();
        return changes.back().future();
    }

    // The engine confirmed `value`.
    void confirm(bool value) {
        // Set before the future completes, because completing may resume the controller, which
        // then reads isMuted. The other order could make a confirmed change look unrecorded.
        muted = value;
        changes.back().complete();
    }

    bool muteAvailable = true;
    bool muted = false;
    std::vector<bool> requested;
    std::vector<async::Completer<void>> changes;
};

class MuteControllerTest : public ::testing::Test {
protected:
    MuteControllerTest() {
        QObject::connect(&controller, &state::ControllerBase::stateChanged, [this] {
            // The state is stored before the hook runs, so a state published from inside the hook
            // lands after the one that caused it.
            published.push_back(controller.state());
            if (onPublish) onPublish();
        });
    }

    void TearDown() override {
        for (const auto& each : {coordinator, other}) {
            for (auto& change : each->changes) {
                if (!change.isCompleted()) change.completeError(std::make_exception_ptr(std::runtime_error("teardown")));
            }
        }
        clock.pump();
    }

    // Drops the state published by the binding, so a test counts only what happens afterwards.
    void bindCall() {
        controller.bind(call, coordinator);
        published.clear();
    }

    // bind refuses by throwing from the call, while setMuted refuses through its result. This
    // turns the throw into text so that both can be compared alike; an exception of another type
    // passes through and fails the test.
    QString bindFailure(const QString& id, const std::shared_ptr<CallPeerAudioCoordinator>& with) {
        try {
            controller.bind(id, with);
            return QStringLiteral("ok");
        } catch (const CallLocalAudioMuteFailure& failure) {
            return QString::fromUtf8(failure.what());
        }
    }

    async::FakeClock clock;
    std::shared_ptr<FakeCoordinator> coordinator = std::make_shared<FakeCoordinator>();
    std::shared_ptr<FakeCoordinator> other = std::make_shared<FakeCoordinator>();
    CallLocalAudioMuteController controller;
    std::vector<MuteState> published;
    std::function<void()> onPublish;
};

TEST_F(MuteControllerTest, BindPublishesAnUnmutedAvailableCallOnlyForAUsableCoordinator) {
    auto unavailable = std::make_shared<FakeCoordinator>();
    unavailable->muteAvailable = false;
    auto alreadyMuted = std::make_shared<FakeCoordinator>();
    alreadyMuted->muted = true;

    // A blank id, no coordinator, one that cannot mute and one that is already muted are all
    // refused the same way, and none of them publishes a state.
    EXPECT_EQ(bindFailure(QStringLiteral("  "), coordinator), unavailableText);
    EXPECT_EQ(bindFailure(call, nullptr), unavailableText);
    EXPECT_EQ(bindFailure(call, unavailable), unavailableText);
    EXPECT_EQ(bindFailure(call, alreadyMuted), unavailableText);
    EXPECT_TRUE(published.empty());

    EXPECT_EQ(bindFailure(call, coordinator), "ok");
    EXPECT_EQ(bindFailure(call, coordinator), "ok");
    EXPECT_EQ(published, (std::vector<MuteState>{{call, true, false, false}})) << "the same binding again is no change";
    // Neither the four refused bindings nor the repeated one count, so only the one accepted
    // binding raised the generation.
    EXPECT_EQ(controller.generation(), 1);

    controller.dispose();
    // The arguments are the ones accepted above, so only the disposal can be the cause of this
    // refusal.
    EXPECT_EQ(bindFailure(call, coordinator), disposedText);
}

// What the button shows through one change, and how the change ends, for each way the peer audio
// can answer it.
TEST_F(MuteControllerTest, AChangeIsShownInFlightThenAsConfirmed) {
    // The future can complete or fail, and apart from that isMuted and isMuteAvailable may or may
    // not agree with it; the controller has to weigh all three.
    enum class Answer { confirm, confirmNothing, confirmButUnavailable, fail, failUnavailable };
    struct Case {
        const char* name;
        Answer answer;
        std::vector<MuteState> published;  // after the in-flight state
        QString result;
    };
    // In the second row the future completes but isMuted is still false although true was asked,
    // so the call is published as unavailable and the change fails. A plain refusal keeps the call
    // available and unmuted, ready for another try. In the third row lost availability outweighs a
    // mute that did take effect.
    const std::vector<Case> cases = {
        {"confirmed", Answer::confirm, {{call, true, true, false}}, "ok"},
        {"answered but not recorded", Answer::confirmNothing, {{call, false, false, false}}, operationText},
        {"confirmed as control ended", Answer::confirmButUnavailable, {{call, false, false, false}}, unavailableText},
        {"refused", Answer::fail, {{call, true, false, false}}, operationText},
        {"refused as control ended", Answer::failUnavailable, {{call, false, false, false}}, operationText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coordinator = std::make_shared<FakeCoordinator>();
        CallLocalAudioMuteController fresh;
        std::vector<MuteState> seen;
        QObject::connect(&fresh, &state::ControllerBase::stateChanged, [&] { seen.push_back(fresh.state()); });
        fresh.bind(call, coordinator);
        seen.clear();

        auto result = settle(fresh.setMuted(call, true));
        // Published within the call, before any pump. Muted stays false while changing is true, so
        // the button does not claim a closed microphone before the engine has confirmed it.
        EXPECT_EQ(seen, (std::vector<MuteState>{{call, true, false, true}}));
        ASSERT_EQ(coordinator->requested, (std::vector<bool>{true}));
        seen.clear();

        switch (c.answer) {
        case Answer::confirm: coordinator->confirm(true); break;
        case Answer::confirmNothing: coordinator->changes.back().complete(); break;
        case Answer::confirmButUnavailable:
            // Availability goes before the answer, so the controller already sees it gone when it
            // resumes.
            coordinator->muteAvailable = false;
            coordinator->confirm(true);
            break;
        case Answer::fail: coordinator->changes.back().completeError(std::make_exception_ptr(std::runtime_error("no"))); break;
        case Answer::failUnavailable:
            coordinator->muteAvailable = false;
            coordinator->changes.back().completeError(std::make_exception_ptr(std::runtime_error("no")));
            break;
        }
        clock.pump();
        EXPECT_EQ(seen, c.published);
        EXPECT_EQ(result->text(), c.result);
    }
}

TEST_F(MuteControllerTest, RequestsThatCannotStartAreRefusedWithoutReachingTheCoordinator) {
    bindCall();
    // The call is bound unmuted, so this asks for what already holds: it succeeds without a
    // published state or a request.
    auto inForce = settle(controller.setMuted(call, false));
    // While one call is bound, a request for another is refused and not kept as a wish for later.
    auto wrongCall = settle(controller.setMuted(otherCall, true));
    coordinator->muteAvailable = false;
    auto uncontrollable = settle(controller.setMuted(call, true));
    clock.pump();
    EXPECT_EQ(inForce->text(), "ok");
    EXPECT_EQ(wrongCall->text(), unavailableText);
    EXPECT_EQ(uncontrollable->text(), unavailableText);
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(coordinator->requested.empty());

    coordinator->muteAvailable = true;
    auto first = settle(controller.setMuted(call, true));
    // The first change is still open, so a second request is refused whether it repeats the value
    // or reverses it. It is not queued either: the coordinator has seen one request.
    auto second = settle(controller.setMuted(call, true));
    auto back = settle(controller.setMuted(call, false));
    clock.pump();
    EXPECT_EQ(second->text(), unavailableText) << "one change at a time";
    EXPECT_EQ(back->text(), unavailableText);
    EXPECT_EQ(coordinator->requested.size(), 1u);

    coordinator->confirm(true);
    clock.pump();
    EXPECT_EQ(first->text(), "ok");
    // Once the first change has ended the next one is accepted, which shows that a finished change
    // frees the slot.
    auto unmute = settle(controller.setMuted(call, false));
    coordinator->confirm(false);
    clock.pump();
    EXPECT_EQ(unmute->text(), "ok");
    EXPECT_EQ(controller.state(), (MuteState{call, true, false, false}));

    controller.dispose();
    auto afterDispose = settle(controller.setMuted(call, true));
    clock.pump();
    EXPECT_EQ(afterDispose->text(), disposedText);
}

// A change still in flight when its binding goes away publishes nothing for the old binding.
TEST_F(MuteControllerTest, AChangeOvertakenByUnbindRebindOrDisposeIsStale) {
    using Action = std::function<void(CallLocalAudioMuteController&, const std::shared_ptr<FakeCoordinator>& bound,
                                      const std::shared_ptr<FakeCoordinator>& other)>;
    // Unbinding needs the very coordinator that was bound, so the action receives it.
    const Action unbind = [](auto& controller, const auto& bound, const auto&) { controller.unbind(bound); };
    const Action rebind = [](auto& controller, const auto&, const auto& other) { controller.bind(otherCall, other); };
    const Action dispose = [](auto& controller, const auto&, const auto&) { controller.dispose(); };
    struct Case {
        const char* name;
        Action meanwhile;
        bool confirmed;
        QString result;
        std::vector<MuteState> published;  // after the in-flight state
    };
    // The published column holds just what the action itself publishes: the empty state for
    // unbind, the new call for rebind, nothing for dispose. The late answer adds no state, whether
    // it confirms or refuses. The waiting caller gets unavailable in each row but the last, where
    // a refusal after dispose reports disposed.
    const std::vector<Case> cases = {
        {"unbound, confirmed", unbind, true, unavailableText, {{}}},
        {"unbound, refused", unbind, false, unavailableText, {{}}},
        {"bound to another, confirmed", rebind, true, unavailableText, {{otherCall, true, false, false}}},
        {"bound to another, refused", rebind, false, unavailableText, {{otherCall, true, false, false}}},
        {"disposed, confirmed", dispose, true, unavailableText, {}},
        {"disposed, refused", dispose, false, disposedText, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bound = std::make_shared<FakeCoordinator>();
        auto next = std::make_shared<FakeCoordinator>();
        // A disposed controller stays disposed: each case has its own.
        CallLocalAudioMuteController fresh;
        std::vector<MuteState> seen;
        QObject::connect(&fresh, &state::ControllerBase::stateChanged, [&] { seen.push_back(fresh.state()); });
        fresh.bind(call, bound);
        auto result = settle(fresh.setMuted(call, true));
        // Drops the states of the binding and the change in flight, so what follows belongs to the
        // action and the late answer.
        seen.clear();

        // Must come before the answer; after it the change would already have ended and could not
        // be stale.
        c.meanwhile(fresh, bound, next);
        if (c.confirmed) {
            bound->confirm(true);
        } else {
            bound->changes.back().completeError(std::make_exception_ptr(std::runtime_error("no")));
        }
        clock.pump();
        EXPECT_EQ(result->text(), c.result);
        EXPECT_EQ(seen, c.published);
    }
}

TEST_F(MuteControllerTest, AListenerThatUnbindsOnTheInFlightStateStopsTheChangeBeforeTheCoordinator) {
    bindCall();
    onPublish = [this] {
        // The check on changing keeps the hook from calling itself without end: unbind publishes a
        // state too, and that one has changing false.
        if (controller.state().changing) controller.unbind(coordinator);
    };
    auto result = settle(controller.setMuted(call, true));
    clock.pump();
    EXPECT_EQ(result->text(), unavailableText);
    // The controller has to look at its binding again after publishing, since a listener can run
    // in the middle of setMuted.
    EXPECT_TRUE(coordinator->requested.empty());
    EXPECT_EQ(published, (std::vector<MuteState>{{call, true, false, true}, {}}));
}

// The button shows on an accepted call before its microphone is attached: what the person asks
// for then waits for that call's microphone, and a microphone unbound while muted leaves the wish
// for the next one, so a new peer session of the call does not open what the person closed.
TEST_F(MuteControllerTest, AChangeAskedBeforeTheMicrophoneIsBoundIsAppliedOnceItIs) {
    // With nothing bound the wish is only noted, so the request succeeds at once and no changing
    // state remains.
    auto early = settle(controller.setMuted(call, true));
    clock.pump();
    EXPECT_EQ(early->text(), "ok");
    EXPECT_EQ(controller.state(), (MuteState{call, false, true, false})) << "shown muted, not yet available";
    auto blank = settle(controller.setMuted(QStringLiteral(" "), true));
    clock.pump();
    EXPECT_EQ(blank->text(), unavailableText);

    controller.bind(otherCall, other);
    EXPECT_TRUE(other->requested.empty()) << "the wish was for another call";
    controller.unbind(other);
    // Asked again, so that what follows does not depend on whether the first wish outlived the
    // binding of another call.
    settle(controller.setMuted(call, true));
    controller.bind(call, coordinator);
    // bind starts the waiting change itself, before any pump. The new coordinator is unmuted, as
    // bind demands, so the wish goes out as an ordinary change with its state in flight.
    EXPECT_EQ(controller.state(), (MuteState{call, true, false, true})) << "bound unmuted, the wish on its way";
    ASSERT_EQ(coordinator->requested, (std::vector<bool>{true}));
    coordinator->confirm(true);
    clock.pump();
    EXPECT_EQ(controller.state(), (MuteState{call, true, true, false}));

    controller.unbind(coordinator);
    // Compare with an unbind while unmuted, which leaves the empty state: here the call id and the
    // mute stay, and the next binding reads its wish from them.
    EXPECT_EQ(controller.state(), (MuteState{call, false, true, false}));
    const auto next = std::make_shared<FakeCoordinator>();
    controller.bind(call, next);
    EXPECT_EQ(next->requested, (std::vector<bool>{true})) << "the new microphone closes again";
    // This coordinator is local to the test and out of reach for TearDown, so its open change is
    // answered here.
    next->confirm(true);
    clock.pump();

    // Unmuted before the microphone comes, nothing is asked of it.
    CallLocalAudioMuteController fresh;
    settle(fresh.setMuted(call, true));
    // Takes back the wish before a microphone exists. The state still names the call but is not
    // muted, so the binding below finds nothing to apply.
    settle(fresh.setMuted(call, false));
    EXPECT_EQ(fresh.state(), (MuteState{call, false, false, false}));
    const auto plain = std::make_shared<FakeCoordinator>();
    fresh.bind(call, plain);
    EXPECT_TRUE(plain->requested.empty());
    EXPECT_EQ(fresh.state(), (MuteState{call, true, false, false}));
}

// Peer audio that has not attached a microphone offers nothing to mute.
TEST_F(MuteControllerTest, PeerAudioWithoutAnAttachedMicrophoneCannotBeBound) {
    // The real coordinator, not the fake, so its own availability check is tested as well.
    const auto unattached = std::make_shared<CallPeerAudioCoordinator>(noCapture(), noEngine());
    EXPECT_EQ(bindFailure(call, unattached), unavailableText);
    auto direct = settle(unattached->setMuted(true));
    clock.pump();
    // Asked directly, the peer audio fails with its own failure type; the controller's unavailable
    // text appears only when the request goes through bind.
    EXPECT_EQ(direct->text(), "CallPeerAudioFailure(muteUnavailable): Controle do microfone local indisponivel.");
    EXPECT_FALSE(unattached->isMuted());
}

TEST_F(MuteControllerTest, UnbindIgnoresAnotherCoordinatorAndNothingIsPublishedAfterDispose) {
    bindCall();
    // A late unbind from an earlier session must not tear down the current binding, so a
    // coordinator that is not the bound one is ignored.
    controller.unbind(other);
    EXPECT_TRUE(published.empty());
    controller.unbind(coordinator);
    EXPECT_EQ(published, (std::vector<MuteState>{{}}));
    // An unbound controller takes the same coordinator again; only disposal is final.
    controller.bind(call, coordinator);
    published.clear();
    controller.dispose();
    // Repeating the dispose, or unbinding after it, must neither throw nor publish, so owners may
    // shut down in either order.
    controller.dispose();
    controller.unbind(coordinator);
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(controller.isDisposed());
}

}  // namespace
}  // namespace trivalo::calls
