/*
 * Drives the user's own presence from window visibility and app lifecycle changes, and checks
 * which wishes and reconciliations come out. Each table case runs its steps against fresh fakes
 * and writes the callbacks into one text log, so their order is checked as well as their number. A
 * second test checks the timed sampling of the window with the fake clock alone.
 */
#include "features/conversations/application/own_presence_lifecycle.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using platform::AppLifecycleState;

// What the window reports, step by step, and the wishes and reconciliations that must follow.
struct Step {
    enum Kind { report, resume, end } kind;
    // No value means that the window's visibility is unknown. An end step does not read it.
    std::optional<bool> visible;
};

struct Case {
    const char* name;
    std::optional<bool> initially;
    std::vector<Step> steps;
    // "v"/"h" for each wish value handed to the source ("+" registration), "r" for a reconcile,
    // "x" for the cancellation.
    std::string expected;
};

TEST(OwnPresenceLifecycleTest, WindowVisibilitySequencesBecomeWishes) {
    // Becoming visible gives "v" and then "r", while hiding gives "h" alone. A resume adds its own
    // "r", so a resume that also finds the window shown logs "v r r". Ending logs "x" without an
    // "h" before it.
    const std::vector<Case> cases{
        {"hidden at sign-in, then shown", false, {{Step::report, true}}, "+h v r"},
        {"visible at sign-in", true, {}, "+v"},
        {"nothing reported yet counts as hidden", std::nullopt, {}, "+h"},
        {"an unknown report hides", true, {{Step::report, std::nullopt}}, "+v h"},
        {"resume resamples and reconciles, unchanged", true, {{Step::resume, true}}, "+v r"},
        {"resume picks up a change it finds", false, {{Step::resume, true}}, "+h v r r"},
        {"the end hides and nothing follows it", true,
         {{Step::end, {}}, {Step::report, false}, {Step::resume, true}}, "+v x"},
    };
    for (const Case& c : cases) {
        async::FakeClock clock;
        platform::FakeAppLifecycle lifecycle;
        std::optional<bool> window = c.initially;
        // The sampler reads window by reference, so a step changes the variable first and then
        // triggers a sample.
        SampledPresenceVisibility visibility(clock, [&] { return window; });
        std::string log;
        const auto note = [&](const std::string& entry) { log += (log.empty() ? "" : " ") + entry; };
        OwnPresenceLifecycle::Dependencies d;
        // The dependencies hold plain pointers, so visibility and lifecycle are declared before
        // own and outlive it.
        d.visibility = &visibility;
        d.lifecycle = &lifecycle;
        d.registerWish = [&](bool visible) {
            note(visible ? "+v" : "+h");
            // The first callback receives later wish values, the second cancels the registration.
            return OwnPresenceLifecycle::Wish{[&](bool v) { note(v ? "v" : "h"); }, [&] { note("x"); }};
        };
        d.reconcilePresence = [&] { note("r"); };
        OwnPresenceLifecycle own(std::move(d));
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::report:
                window = step.visible;
                visibility.resample();
                break;
            case Step::resume:
                window = step.visible;
                // Passing through paused makes the following resumed a real change of state.
                lifecycle.setState(AppLifecycleState::paused);
                lifecycle.setState(AppLifecycleState::resumed);
                break;
            case Step::end:
                own.end();
                break;
            }
        }
        // Compared while own still exists, so nothing its destruction might log is counted.
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(OwnPresenceLifecycleTest, TheWindowIsSampledEveryThirtySeconds) {
    async::FakeClock clock;
    std::optional<bool> window = false;
    SampledPresenceVisibility visibility(clock, [&] { return window; });
    std::vector<std::optional<bool>> changes;
    QObject::connect(&visibility, &WindowsPresenceVisibility::changed,
                     [&](std::optional<bool> v) { changes.push_back(v); });
    // Changed without a resample() call, so only the timer can notice it.
    window = true;
    clock.advance(std::chrono::seconds(29));
    EXPECT_TRUE(changes.empty());
    clock.advance(std::chrono::seconds(1));
    clock.advance(std::chrono::seconds(30));
    // The sample at 30 seconds reports true. The one at 60 seconds finds the same value and
    // reports nothing, hence a single entry.
    EXPECT_EQ(changes, (std::vector<std::optional<bool>>{true}));
}

}  // namespace
}  // namespace trivalo::conversations
