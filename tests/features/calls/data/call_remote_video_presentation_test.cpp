/*
 * Drives a CallRemoteVideoPresentationController with a hand-written resource and checks which
 * phase and renderer it exposes. A test binds the resource under a call id, publishes snapshots
 * through it, and compares the controller's state as one short text. The fixture counts
 * stateChanged signals, so a test can also prove that a step changed nothing. The last test needs
 * no binding: it builds state values directly and asks them whether they draw a picture.
 */
#include "calls_binding_test_support.h"

#include "core/async/async_errors.h"
#include "features/calls/presentation/call_remote_video_presentation.h"

#include <algorithm>
#include <vector>

namespace trivalo::calls {
namespace {

using Phase = CallRemoteVideoPresentationPhase;
using RendererState = CallRemoteVideoRendererState;

// A call's remote video resource reduced to its snapshots and listeners.
class FakeRemoteVideoResource final : public CallRemoteVideoResourceSnapshots {
public:
    CallRemoteVideoRendererSnapshot snapshot() const override { return current; }
    void addListener(std::shared_ptr<const CallRemoteVideoSnapshotListener> listener) override {
        listeners.push_back(std::move(listener));
    }
    void removeListener(const std::shared_ptr<const CallRemoteVideoSnapshotListener>& listener) override {
        // Matches by pointer identity, so the controller must hand back the very shared_ptr it
        // added. An unknown listener leaves the list as it is.
        std::erase(listeners, listener);
    }
    void publish(CallRemoteVideoRendererSnapshot snapshot) {
        current = snapshot;
        // Iterates over a copy because a listener may add or remove listeners while it runs, which
        // would invalidate iterators into the member. The copy also keeps each listener alive
        // until the loop ends. Since current is set first, a listener that calls snapshot() sees
        // the value it was given.
        for (const auto& listener : std::vector(listeners)) (*listener)(snapshot);
    }

    CallRemoteVideoRendererSnapshot current;
    std::vector<std::shared_ptr<const CallRemoteVideoSnapshotListener>> listeners;
};

class CallRemoteVideoPresentationTest : public ::testing::Test {
protected:
    // With no call bound the id text is empty, so the result starts with the separating space, as
    // in " unavailable".
    QString shown() const {
        const auto& state = controller.state();
        return state.callIdText() + QStringLiteral(" ") + state.phaseName() + (state.renderer() ? QStringLiteral(" +renderer") : QString());
    }

    // Turns the outcome of bind into text: the StateError message, or "bound" if nothing was
    // thrown. Other exception types pass through and fail the test.
    static QString bindRefusal(CallRemoteVideoPresentationController& controller, const QString& callId,
                               std::shared_ptr<CallRemoteVideoResourceSnapshots> resource) {
        try {
            controller.bind(callId, std::move(resource));
        } catch (const async::StateError& error) {
            return error.message();
        }
        return QStringLiteral("bound");
    }

    async::FakeClock clock;
    quorvel::FakeQuorvelEngine engine;
    // Declared before the controller and so destroyed after it, which keeps the pointer valid for
    // as long as the controller may hold it.
    quorvel::RTCVideoRenderer engineRenderer;
    CallRemoteVideoPresentationController controller;
    std::shared_ptr<FakeRemoteVideoResource> resource = std::make_shared<FakeRemoteVideoResource>();
    int changes = 0;

    void SetUp() override {
        QObject::connect(&controller, &CallRemoteVideoPresentationController::stateChanged, [this] { ++changes; });
    }
};

TEST_F(CallRemoteVideoPresentationTest, ThePhaseFollowsTheRendererSnapshots) {
    EXPECT_EQ(controller.state(), CallRemoteVideoPresentationState());
    EXPECT_EQ(shown(), " unavailable");
    struct Case {
        CallRemoteVideoRendererSnapshot snapshot;
        QString shown;
    };
    // The rows run in order on one binding, so each starts from the phase the previous one left.
    // Attached without a renderer still counts as waiting, and failed drops the renderer even
    // though the snapshot carries one.
    const Case cases[] = {
        {{RendererState::idle, nullptr}, "c1 waiting"},
        {{RendererState::initializing, nullptr}, "c1 waiting"},
        {{RendererState::ready, nullptr}, "c1 waiting"},
        {{RendererState::attached, nullptr}, "c1 waiting"},
        {{RendererState::attached, &engineRenderer}, "c1 attached +renderer"},
        {{RendererState::failed, &engineRenderer}, "c1 failed"},
        {{RendererState::disposed, nullptr}, "c1 unavailable"},
    };
    controller.bind(QStringLiteral("c1"), resource);
    for (const Case& c : cases) {
        resource->publish(c.snapshot);
        EXPECT_EQ(shown(), c.shown) << toName(c.snapshot.state).toStdString();
    }
}

TEST_F(CallRemoteVideoPresentationTest, OnlyTheCurrentBindingPublishes) {
    resource->current = {RendererState::attached, &engineRenderer};
    controller.bind(QStringLiteral("c1"), resource);
    EXPECT_EQ(shown(), "c1 attached +renderer") << "the resource's snapshot is shown at once";
    EXPECT_EQ(changes, 1);
    controller.bind(QStringLiteral("c1"), resource);
    EXPECT_EQ(resource->listeners.size(), 1u);
    EXPECT_EQ(changes, 1) << "binding the same again changes nothing";

    auto next = std::make_shared<FakeRemoteVideoResource>();
    // Holding the pointer keeps the listener callable after the next bind removes it from the
    // list. This imitates a late delivery, as when publish is still walking its copy.
    const auto earlierListener = resource->listeners.front();
    controller.bind(QStringLiteral("c2"), next);
    EXPECT_TRUE(resource->listeners.empty());
    EXPECT_EQ(shown(), "c2 waiting");
    (*earlierListener)({RendererState::failed, nullptr});
    EXPECT_EQ(shown(), "c2 waiting") << "a listener of an earlier binding is silent";

    // Here resource belongs to the earlier c1 binding, while next is bound.
    controller.unbind(resource);
    EXPECT_EQ(shown(), "c2 waiting") << "only the bound resource unbinds";
    controller.unbind(next);
    EXPECT_EQ(controller.state(), CallRemoteVideoPresentationState());
    EXPECT_TRUE(next->listeners.empty());

    controller.bind(QStringLiteral("c3"), next);
    controller.dispose();
    controller.dispose();
    EXPECT_TRUE(next->listeners.empty());
    // Read after dispose, so a signal sent by dispose itself would not count against the publish
    // below.
    const int before = changes;
    next->publish({RendererState::attached, &engineRenderer});
    EXPECT_EQ(changes, before);
    EXPECT_EQ(bindRefusal(controller, QStringLiteral("c3"), next), "Remote video presentation is unavailable.");
}

TEST_F(CallRemoteVideoPresentationTest, ABlankCallIdIsRefused) {
    for (const char* callId : {"", "   "}) {
        EXPECT_EQ(bindRefusal(controller, QString::fromLatin1(callId), resource), "Remote video presentation is unavailable.");
    }
    // The refusal has to come before the listener is registered, or a failed bind would leave one
    // behind.
    EXPECT_TRUE(resource->listeners.empty());
}

TEST_F(CallRemoteVideoPresentationTest, OnlyTheAttachedStateOfTheShownCallDrawsAPicture) {
    struct Case {
        CallRemoteVideoPresentationState state;
        const char* shownCall;
        bool draws;
    };
    // The first row draws, and the others each break a condition: another call, no renderer, or a
    // phase other than attached. In the last row an absent id must not match the empty string,
    // although both read as empty text.
    const Case cases[] = {
        {{QStringLiteral("c1"), Phase::attached, &engineRenderer}, "c1", true},
        {{QStringLiteral("c1"), Phase::attached, &engineRenderer}, "c2", false},
        {{QStringLiteral("c1"), Phase::attached, nullptr}, "c1", false},
        {{QStringLiteral("c1"), Phase::waiting, &engineRenderer}, "c1", false},
        {{QStringLiteral("c1"), Phase::failed, &engineRenderer}, "c1", false},
        {{std::nullopt, Phase::attached, &engineRenderer}, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.showsPictureFor(QString::fromLatin1(c.shownCall)), c.draws)
            << c.state.phaseName().toStdString() << " for " << c.shownCall;
    }
    EXPECT_EQ(CallRemoteVideoPresentationState(QStringLiteral("c1"), Phase::waiting, &engineRenderer).renderer(), nullptr)
        << "a renderer only comes with an attached phase";
}

}  // namespace
}  // namespace trivalo::calls
