/*
 * Checks that the services object made from a process container mirrors the current call and the
 * open session's presences, and that it hands a start request on to the call controller. The
 * fixture overrides the providers with lambdas that read its own fields, so a test sets a field
 * and then invalidates the matching provider to make the change arrive. Presences sit one level
 * deeper, in the container of the session scope, and can be read only between signing in and
 * closing that session.
 */
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_services.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/call_source_fakes.h"
#include "features/conversations/application/conversations_providers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using calls::testing::peer;

RemotePresence online(const QString& userId) {
    RemotePresence presence = RemotePresence::unknown(userId);
    presence.status = RemotePresenceStatus::online;
    return presence;
}

// The services over a process scope whose current call and session presences the test decides.
class DirectInfoPanoramaServicesTest : public ::testing::Test {
protected:
    // The lambdas below capture the fixture and read these fields when a provider is evaluated, so
    // the fields are declared ahead of the container and outlive it.
    calls::testing::ControllerRig rig;
    QPointer<calls::DirectCallController> controller;
    std::optional<calls::DirectCallState> callState;
    QHash<QString, RemotePresence> presences;
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&rig.clock)),
        state::overrideWith(calls::currentDirectCallControllerProvider, [this](state::Ref&) { return controller; }),
        state::overrideWith(calls::currentDirectCallStateProvider, [this](state::Ref&) { return callState; }),
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                // Presences are overridden in the session scope's own list, not in
                                // the process list above, so the services have to go through the
                                // open session to find them.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWith(conversationPresenceProvider,
                                                                    [this](state::Ref&) { return presences; })});
                                // Capturing the shared pointer keeps the scope alive until the
                                // provider is disposed, and closes it at that point.
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });
    std::unique_ptr<DirectInfoPanoramaServices> services;

    void TearDown() override {
        // The services go before the container they were built on; the clock is pumped last to run
        // work still queued after disposal.
        services.reset();
        process->dispose();
        rig.clock.pump();
    }

    auth::SessionScope& sessions() { return *process->read(auth::sessionScopeProvider); }
    void signIn(int64_t generation) {
        sessions().follow(auth::AuthState::signedIn(calls::testing::me, generation).sessionIdentity());
    }
};

TEST_F(DirectInfoPanoramaServicesTest, FollowsTheCurrentCallAndStartsItForThePeer) {
    services.reset(makeDirectInfoPanoramaServices(*process, nullptr));
    QSignalSpy changed(services.get(), &DirectInfoPanoramaServices::changed);
    EXPECT_FALSE(services->hasCallController());
    EXPECT_EQ(services->callActivity(), std::nullopt);
    services->startCall(true, peer);  // nobody to ask: nothing happens

    controller = &rig.start();
    // Setting the field tells the container nothing. Invalidating makes the override run again and
    // return the new controller.
    process->invalidate(calls::currentDirectCallControllerProvider);
    callState = controller->state();
    process->invalidate(calls::currentDirectCallStateProvider);
    // Two providers were invalidated, so at least two signals are expected; extra ones are
    // tolerated.
    EXPECT_GE(changed.count(), 2);
    EXPECT_TRUE(services->hasCallController());
    ASSERT_TRUE(services->callActivity());
    EXPECT_FALSE(services->callActivity()->inCall);
    EXPECT_FALSE(services->callActivity()->operationRunning);

    services->startCall(true, peer);
    rig.clock.pump();
    // The flag true arrives as the video kind, and the single entry shows that the earlier request
    // without a controller was dropped, not kept for later.
    EXPECT_EQ(rig.repository->created,
              (std::vector<std::pair<QString, calls::DirectCallKind>>{{peer, calls::DirectCallKind::video}}));

    calls::DirectCallState inCall;
    inCall.call = calls::testing::acceptedCall(4);
    callState = inCall;
    process->invalidate(calls::currentDirectCallStateProvider);
    ASSERT_TRUE(services->callActivity());
    EXPECT_TRUE(services->callActivity()->inCall);
    controller->abandonStartCall();
}

TEST_F(DirectInfoPanoramaServicesTest, PresencesAreTheOpenSessionsOnly) {
    presences.insert(peer, online(peer));
    services.reset(makeDirectInfoPanoramaServices(*process, nullptr));
    QSignalSpy changed(services.get(), &DirectInfoPanoramaServices::changed);
    // The map already holds the peer, so the empty answer comes from the missing session and not
    // from missing data.
    EXPECT_EQ(services->presenceOf(peer), std::nullopt) << "nobody signed in";

    signIn(1);
    ASSERT_TRUE(services->presenceOf(peer));
    EXPECT_EQ(services->presenceOf(peer)->status, RemotePresenceStatus::online);
    EXPECT_GE(changed.count(), 1);

    // A later report of the session reaches the layout.
    presences[peer].status = RemotePresenceStatus::offline;
    // The invalidation has to go to the session's container, where the presence override lives.
    sessions().container()->invalidate(conversationPresenceProvider);
    ASSERT_TRUE(services->presenceOf(peer));
    EXPECT_EQ(services->presenceOf(peer)->status, RemotePresenceStatus::offline);

    // The old session's presences leave with it; the next session brings its own.
    const int before = changed.count();
    sessions().close();
    EXPECT_EQ(services->presenceOf(peer), std::nullopt);
    // Compared with a count taken just before closing, so signals from signing in cannot satisfy
    // it.
    EXPECT_GT(changed.count(), before);
    presences[peer].status = RemotePresenceStatus::online;
    // A new generation of the same user is enough to open another session after the close.
    signIn(2);
    ASSERT_TRUE(services->presenceOf(peer));
    EXPECT_EQ(services->presenceOf(peer)->status, RemotePresenceStatus::online);
}

}  // namespace
}  // namespace trivalo::conversations
