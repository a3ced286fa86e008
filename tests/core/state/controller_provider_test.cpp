/*
 * Checks a controller that owns a mutable value state and the provider that exposes it inside a
 * container. Reading or watching the provider itself gives the state, while its controller member
 * gives the controller object, and the tests rely on the two having different change rules. A
 * state change re-evaluates dependants of the state and leaves dependants of the controller alone,
 * whereas invalidation replaces the controller and so affects both. Build counters in a shared set
 * of providers show which creation functions ran, and QPointer shows when a controller is really
 * deleted.
 */
#include "core/state/provider_container.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

namespace trivalo::state {
namespace {

struct Counter {
    // Both fields take part in the comparison, so a new label alone makes a different state even
    // when the count is the same.
    int count = 0;
    QString label;
    bool operator==(const Counter&) const = default;
};

class CounterController : public Controller<Counter> {
public:
    using Controller::Controller;
    void increment() { setState({state().count + 1, state().label}); }
    void relabel(QString label) { setState({state().count, std::move(label)}); }
};

TEST(Controller, AnEqualStateIsNotAnnounced) {
    CounterController controller;
    int announced = 0;
    QObject::connect(&controller, &ControllerBase::stateChanged, [&] { ++announced; });
    controller.increment();
    // The label is already a null QString, so this produces a state equal to the current one. Of
    // the three calls, only the increment and the relabel to x are announced.
    controller.relabel(QString());
    controller.relabel(QStringLiteral("x"));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(controller.state(), (Counter{1, QStringLiteral("x")}));
}

struct Counters {
    // The creation functions below capture this and bump these counts, so the struct must stay at
    // one address and outlive the containers that use it. Each test declares it before its
    // container for that reason.
    int controllers = 0;
    int labels = 0;
    int handles = 0;
    ControllerProvider<CounterController> counter{[this](Ref&) {
                                                      ++controllers;
                                                      return std::make_unique<CounterController>();
                                                  },
                                                  {"counter"}};
    Provider<QString> label{[this](Ref& ref) {
                                ++labels;
                                return QString::number(ref.watch(counter).count);
                            },
                            {"label"}};
    // Holds on to the controller, not its state.
    Provider<CounterController*> handle{[this](Ref& ref) {
                                            ++handles;
                                            return &ref.watch(counter.controller);
                                        },
                                        {"handle"}};
};

TEST(ControllerProvider, StateChangesReachWatchersAndListeners) {
    Counters c;
    ProviderContainer container;
    std::vector<std::pair<std::optional<int>, int>> seen;
    Subscription subscription = container.listen(
        c.counter, [&](const std::optional<Counter>& previous, const Counter& next) {
            // The first entry is {0, 1}, not an empty previous value followed by 0, because this
            // listener did not ask for an initial call.
            seen.emplace_back(previous ? std::optional<int>(previous->count) : std::nullopt, next.count);
        });

    EXPECT_EQ(container.read(c.label), QStringLiteral("0"));
    CounterController* controller = container.read(c.handle);
    EXPECT_EQ(controller, &container.read(c.counter.controller));
    controller->increment();
    controller->increment();
    EXPECT_EQ(container.read(c.label), QStringLiteral("2"));
    EXPECT_EQ(container.read(c.handle), controller);

    EXPECT_EQ(seen, (std::vector<std::pair<std::optional<int>, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(c.labels, 2);   // re-evaluated lazily, once for both changes
    EXPECT_EQ(c.handles, 1);  // the controller was not replaced
    EXPECT_EQ(c.controllers, 1);
}

TEST(ControllerProvider, ListenersOfADependantHearOfEachStateChange) {
    Counters c;
    ProviderContainer container;
    std::vector<QString> labels;
    Subscription subscription = container.listen(
        c.label, [&](const std::optional<QString>&, const QString& next) { labels.push_back(next); }, true);
    CounterController& controller = container.read(c.counter.controller);
    controller.increment();
    controller.relabel(QStringLiteral("same count"));  // the label is re-evaluated but unchanged
    controller.increment();
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    // Four evaluations are the first one plus one for each of the three state changes. Only three
    // labels were announced, since the relabel gave 1 again.
    EXPECT_EQ(c.labels, 4);
}

TEST(ControllerProvider, InvalidationReplacesTheController) {
    Counters c;
    ProviderContainer container;
    container.read(c.counter.controller).increment();
    // Reading the handle also builds it once, which is why its count reaches 2 after the
    // invalidation.
    QPointer<CounterController> first = container.read(c.handle);
    container.invalidate(c.counter);
    // No setState is running here, so the old controller is gone as soon as invalidate returns,
    // without flushing deferred deletions as the re-entrant test has to.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(container.read(c.counter).count, 0);
    EXPECT_EQ(container.read(c.handle), &container.read(c.counter.controller));
    EXPECT_EQ(c.controllers, 2);
    EXPECT_EQ(c.handles, 2);
}

class FakeCounter : public CounterController {
public:
    FakeCounter() : CounterController(Counter{99, QStringLiteral("fake")}) {}
};

TEST(ControllerProvider, OverriddenWithAFake) {
    Counters c;
    ProviderContainer container({overrideWith(c.counter, [](Ref&) { return std::make_unique<FakeCounter>(); })});
    // The label provider is not overridden itself; it watches the counter and so picks up the
    // state of the fake.
    EXPECT_EQ(container.read(c.label), QStringLiteral("99"));
    EXPECT_NE(dynamic_cast<FakeCounter*>(&container.read(c.counter.controller)), nullptr);
}

TEST(ControllerProvider, AListenerMayReleaseTheControllerDuringItsOwnChange) {
    Counters c;
    ProviderContainer container;
    QPointer<CounterController> controller = &container.read(c.counter.controller);
    bool invalidated = false;
    Subscription subscription = container.listen(c.counter, [&](const std::optional<Counter>&, const Counter&) {
        // The exchange returns the old flag, so only the first notification invalidates. Without
        // it, a notification caused by the replacement could invalidate again.
        if (!std::exchange(invalidated, true)) {
            container.invalidate(c.counter);
        }
    });
    controller->increment();  // must not delete the controller under its own setState
    EXPECT_EQ(container.read(c.counter).count, 0);
    EXPECT_EQ(c.controllers, 2);
    // No event loop runs in this test, so the postponed deletion has to be delivered by hand
    // before the pointer can be expected to clear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.isNull());
}

TEST(ControllerProvider, ScopeClosingDeletesTheController) {
    Counters c;
    QPointer<CounterController> controller;
    {
        ProviderContainer container;
        controller = &container.read(c.counter.controller);
        ASSERT_FALSE(controller.isNull());
    }
    EXPECT_TRUE(controller.isNull());
}

}  // namespace
}  // namespace trivalo::state
