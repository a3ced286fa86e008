/*
 * Runs the notice controller against a development server and a fake notice host, to show that
 * events from another person travel through the backend and the realtime connection to the host.
 * Set-up seeds two users and a conversation, signs one of them in, turns on message and call
 * alerts and waits for the connection. Tests then act as the other user over HTTP and wait for the
 * matching host call. Since the work is asynchronous, each step waits for its result before the
 * next one relies on it.
 */
#include "core/platform/device_region_client.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "../../conversations/application/api_mode_session_fixture.h"
#include "features/notifications/application/notice_foreground_source.h"
#include "features/notifications/application/system_notice_controller.h"
#include "support/fake_system_notices_host.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::notifications {
namespace {

using formatting::Json;
using platform::EncodableMap;
using platform::EncodableValue;
using trivalo::testing::waitUntil;

// Reports hidden at all times, so that a notice is not held back because the app is in front.
class OutOfFront final : public NoticeForegroundSource {
public:
    std::optional<platform::AppLifecycleState> state() const override { return platform::AppLifecycleState::hidden; }
};

// Ana signed in in API mode with her window out of front; Rui, a seeded user without a device,
// writes to her and calls her through the backend.
class SystemNoticeControllerDevServerTest : public conversations::testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        // A failed ASSERT only leaves the function it stands in. This wrapper ends the set-up as
        // well, so it does not go on with a half-made conversation.
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, direct));
        // The overrides are added before startSignedIn(), so that the container used afterwards
        // already has the fake host and the fixed foreground state.
        extraOverrides.push_back(state::overrideWithValue(platform::hostChannelsProvider, &host.appSide()));
        extraOverrides.push_back(state::overrideWithValue(noticeForegroundSourceProvider,
                                                          std::shared_ptr<NoticeForegroundSource>(std::make_shared<OutOfFront>())));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        // Holds a subscription to the controller's provider for the whole test; it is let go in
        // TearDown().
        kept = container->listen(systemNoticeControllerProvider, [](const auto&, const auto&) {});
        controller = container->read(systemNoticeControllerProvider);
        ASSERT_TRUE(waitUntil([&] { return controller->state().ready; }));
        for (AlertOption option : {AlertOption::messages, AlertOption::calls}) {
            controller->setOption(option, true);
            // The next option has to wait until the controller is idle, because a change made
            // while it is busy is dropped and not queued.
            ASSERT_TRUE(waitUntil([&] { return !controller->state().busy; }));
            ASSERT_TRUE(controller->state().settings.enabled(option));
        }
        const auto source = container->read(conversations::remoteRealtimeDataSourceProvider);
        // Messages are sent only once the realtime source is connected, so that their events have
        // a connection to arrive on. The server's error output is added to a failure.
        ASSERT_TRUE(waitUntil([&] { return source->isConnected(); })) << server.stderrTail().toStdString();
    }

    void TearDown() override {
        // The subscription and the controller go first, before the base class takes down what they
        // were built on.
        kept = {};
        controller.reset();
        ApiModeSessionTest::TearDown();
    }

    // Searches all recorded calls and not just the latest, since other calls of the same method
    // may have come in between. Calls whose arguments are not a map are passed over.
    bool hostGot(const QString& method, const QString& key, const QString& value) {
        for (const auto& call : host.callsOf(method)) {
            const EncodableMap* map = call.arguments.getIf<EncodableMap>();
            if (map && map->value(key) == EncodableValue(value)) return true;
        }
        return false;
    }

    trivalo::testing::FakeSystemNoticesHost host;
    trivalo::testing::SeededUser rui;
    conversations::Conversation direct;
    state::Subscription kept;
    std::shared_ptr<SystemNoticeController> controller;
};

TEST_F(SystemNoticeControllerDevServerTest, AnotherPersonsMessageAndCallReachTheHost) {
    const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                     Json{{"conversationId", direct.id.toStdString()},
                                          {"clientId", "00000000-0000-4000-8000-000000000001"},
                                          {"content", "olá, Ana"}},
                                     rui.accessToken);
    ASSERT_EQ(sent.status, 201) << sent.body.dump();
    const QString messageId = QString::fromStdString(sent.body.at("id").get<std::string>());
    ASSERT_TRUE(waitUntil([&] { return hostGot("show", "messageId", messageId); }));
    // The whole map is compared, so the message text must not be in it: only messages and calls
    // were turned on, not the preview.
    const auto shown = host.callsOf("show").back().arguments.get<EncodableMap>();
    EXPECT_EQ(shown, (EncodableMap{{"type", "chat.message"},
                                   {"recipientId", ana.id},
                                   {"conversationId", direct.id},
                                   {"messageId", messageId}}));

    const auto placed = server.control("POST", QStringLiteral("/__dev/calls/place"),
                                       Json{{"fromUserId", rui.id.toStdString()}, {"toUserId", ana.id.toStdString()}});
    ASSERT_EQ(placed.status, 201) << placed.body.dump();
    const QString callId = QString::fromStdString(placed.body.at("callId").get<std::string>());
    ASSERT_TRUE(waitUntil([&] { return hostGot("show", "callId", callId); }));
    // Checked before the cancel request, so the withdrawal seen afterwards is a result of that
    // request.
    EXPECT_FALSE(hostGot("cancelCall", "callId", callId));

    const auto cancelled = server.control("POST", QStringLiteral("/__dev/calls/cancel"),
                                          Json{{"callId", callId.toStdString()}, {"userId", rui.id.toStdString()}});
    ASSERT_EQ(cancelled.status, 200) << cancelled.body.dump();
    EXPECT_TRUE(waitUntil([&] { return hostGot("cancelCall", "callId", callId); }));
    EXPECT_EQ(controller->state().error, std::nullopt);
}

TEST_F(SystemNoticeControllerDevServerTest, SigningOutLeavesTheHostWithoutAccount) {
    // Empties the record first; otherwise the configure call from signing in would end the wait
    // below at once.
    host.clearCalls();
    authState = auth::AuthState::signedOut();
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !host.callsOf("configure").empty(); }));
    // The last configure call counts, and a null account is how the host learns that nobody is
    // signed in.
    EXPECT_TRUE(host.callsOf("configure").back().arguments.get<EncodableMap>().value("accountId").isNull());
    EXPECT_FALSE(controller->state().ready);

    // Signing in again must bring the same controller back to ready, with the account restored on
    // the host.
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(waitUntil([&] { return controller->state().ready; }));
    EXPECT_EQ(host.callsOf("configure").back().arguments.get<EncodableMap>().value("accountId"), EncodableValue(ana.id));
}

}  // namespace
}  // namespace trivalo::notifications
