/*
 * Builds a coordinator for a test and moves the call state beneath it. A test signs in, makes the
 * coordinator, sends events or forces a state, then calls flushFrame() before it looks at the
 * navigator. The provider overrides read `current` and `forcedState` when they are evaluated, so
 * code that writes either field must also invalidate the provider. The page factory records its
 * requests, which lets a test use the actions given to a page.
 */
#pragma once

// The call presentation over a real navigator and a real call controller whose repository the
// test answers, on a fake clock; the current-call providers follow that controller, or a state
// the test forces on them.

#include "features/calls/presentation/presentation_coordinator/direct_call_presentation_coordinator.h"

#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_controller_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls::testing {

using navigation::Navigator;
using navigation::Route;
using Coordinator = DirectCallPresentationCoordinator;

// The page the fixture's factory names; a test may name another.
inline const QUrl fixturePage(QStringLiteral("qrc:/test/CallPage.qml"));

class CallPresentationCoordinatorFixture : public DirectCallControllerTest {
protected:
    void SetUp() override {
        navigator.push(Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/test/Home.qml"))));
        scope = std::make_unique<state::ProviderContainer>(std::vector{
            state::overrideWith(currentDirectCallControllerProvider,
                                [this](state::Ref&) { return QPointer<DirectCallController>(current); }),
            state::overrideWith(currentDirectCallStateProvider,
                                [this](state::Ref&) -> std::optional<DirectCallState> {
                                    // A forced state wins over the controller's own. Without one,
                                    // force(std::nullopt) included, the controller's state shows
                                    // through again.
                                    if (forcedState) return forcedState;
                                    if (!current) return std::nullopt;
                                    return current->state();
                                }),
        });
    }

    void TearDown() override {
        // The coordinator refers to the scope and the clock, so it goes first, and the flush runs
        // what it left queued. The scope goes after `other`, because the stateChanged handlers
        // dereference it.
        coordinator.reset();
        flushFrame();
        DirectCallControllerTest::TearDown();
        other.reset();
        scope.reset();
        flushFrame();
    }

    // A ready controller (its first read answered with `active`), made the current one.
    void signIn(std::optional<DirectCallSession> active = std::nullopt) {
        buildReady(std::move(active));
        follow(controller.get());
    }

    void follow(DirectCallController* next) {
        current = next;
        if (next != nullptr) {
            QObject::connect(next, &state::ControllerBase::stateChanged, next, [this, next] {
                // The connection to a replaced controller stays, so its later changes are filtered
                // out here.
                if (current == next) scope->invalidate(currentDirectCallStateProvider);
            });
        }
        scope->invalidate(currentDirectCallControllerProvider);
        scope->invalidate(currentDirectCallStateProvider);
        // Pumps but runs no frame callbacks, so a test can look at the coordinator between the
        // change and its sync.
        clock.pump();
    }

    void force(std::optional<DirectCallState> state) {
        forcedState = std::move(state);
        scope->invalidate(currentDirectCallStateProvider);
        clock.pump();
    }

    void makeCoordinator(Coordinator::Options options = {}, bool withNavigator = true) {
        if (withNavigator && !options.navigator) options.navigator = &navigator;
        if (!options.platform) options.platform = [this] { return platform; };
        // Replaces any page factory in the options, unlike the navigator and platform, which are
        // kept when given.
        options.page = [this](const DirectCallPageRequest& request) {
            requests.push_back(request);
            return DirectCallPageSetup{page,
                                       {{QStringLiteral("desktopPane"), request.desktopPane},
                                        {QStringLiteral("floating"), request.floating}},
                                       {},
                                       [this] { ++backRequests; }};
        };
        // If a coordinator exists already, the new one is constructed before the old one is
        // destroyed.
        coordinator = std::make_unique<Coordinator>(*scope, clock, std::move(options));
    }

    // The end of a frame: the syncs it queued run, and what they started settles.
    void flushFrame() {
        // Async work settles first, since it may itself queue a sync for this frame.
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
    }

    void ring(const DirectCallSession& call) { sendInvited(eventOf(call)); }
    void update(const DirectCallSession& call) { sendUpdated(eventOf(call)); }

    // Gives the first match in routes() order and so cannot reveal a duplicate; callRoutes() does
    // that.
    std::optional<Route> callRoute() const {
        for (const Route& route : navigator.routes()) {
            if (route.name() == Coordinator::routeName) return route;
        }
        return std::nullopt;
    }
    int callRoutes() const {
        int count = 0;
        for (const Route& route : navigator.routes()) count += route.name() == Coordinator::routeName ? 1 : 0;
        return count;
    }

    Navigator navigator;
    std::unique_ptr<state::ProviderContainer> scope;
    QPointer<DirectCallController> current;
    std::optional<DirectCallState> forcedState;
    theme::TargetPlatform platform = theme::TargetPlatform::windows;
    QUrl page = fixturePage;
    // Holds the requests for routes and floating windows alike, newest last.
    std::vector<DirectCallPageRequest> requests;
    int backRequests = 0;
    std::unique_ptr<DirectCallController> other;
    std::unique_ptr<Coordinator> coordinator;
};

}  // namespace trivalo::calls::testing
