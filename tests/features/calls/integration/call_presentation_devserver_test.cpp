// Two people's apps against the development backend, each with its own process scope, signed-in
// session, navigator and call presentation, as the root view holds them: a call placed by one is
// put on screen on both, declined, placed again, accepted, minimized and restored, and ended;
// every call route closes when its call does.

#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/platform/file_locations.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/presentation/page/direct_call_page_model.h"
#include "features/calls/presentation/presentation_coordinator/direct_call_presentation_coordinator.h"
#include "support/api_mode_overrides.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace trivalo::calls {
namespace {

using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;
using trivalo::testing::waitForTask;
using Coordinator = DirectCallPresentationCoordinator;

template <typename T>
QCoro::Task<T> awaited(async::Future<T> future) {
    co_return co_await future;
}

// One person's app: the process scope in API mode over the person's token, the signed-in session
// the root would open, the app's navigator with its home, and the call presentation on it.
class CallClient {
public:
    CallClient(const DevServer& server, SeededUser user) : user(std::move(user)) {
        const auto locations = std::make_shared<platform::FileLocations>(files.path());
        QDir().mkpath(locations->applicationSupport());
        std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, this->user.accessToken);
        overrides.push_back(state::overrideWithValue(platform::fileLocationsProvider, locations));
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        const auth::StoredAuthenticatedSession stored =
            waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(this->user.id));
        auth = auth::AuthState::signedIn(this->user.id, stored.generation);
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{this->user.id, stored.generation});

        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/test/Home.qml"))));
        Coordinator::Options options;
        options.navigator = &navigator;
        options.platform = [] { return theme::TargetPlatform::windows; };
        coordinator = std::make_unique<Coordinator>(*container, async::systemClock(), std::move(options));
    }

    ~CallClient() {
        coordinator.reset();
        if (scope) scope->close();
        container.reset();
    }

    QPointer<DirectCallController> controller() const { return container->read(currentDirectCallControllerProvider); }
    std::optional<DirectCallState> state() const { return container->read(currentDirectCallStateProvider); }
    bool showsCall() const { return navigator.currentName() == Coordinator::routeName; }
    // The model of the call route's page, or null.
    DirectCallPageModel* page() const {
        if (!showsCall()) return nullptr;
        return qobject_cast<DirectCallPageModel*>(
            navigator.routes().back().arguments().value(QStringLiteral("model")).value<QObject*>());
    }
    // The model of the floating window's page, or null.
    DirectCallPageModel* floatingPage() const {
        if (!coordinator->floatingShown()) return nullptr;
        return qobject_cast<DirectCallPageModel*>(
            coordinator->floatingPageArguments().value(QStringLiteral("model")).value<QObject*>());
    }
    bool holds(DirectCallStatus status) const {
        const std::optional<DirectCallState> now = state();
        return now && now->call && now->call->status == status;
    }
    bool ended(DirectCallStatus status) const {
        const std::optional<DirectCallState> now = state();
        return now && !now->call && now->lastTerminalCall && now->lastTerminalCall->status == status;
    }

    SeededUser user;
    QTemporaryDir files;
    auth::AuthState auth = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    navigation::Navigator navigator;
    std::unique_ptr<Coordinator> coordinator;
};

class CallPresentationDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = std::make_unique<CallClient>(server, server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana Lima"}}));
        bia = std::make_unique<CallClient>(server, server.seedUser(QStringLiteral("bia"), {{"displayName", "Bia Reis"}}));
        ASSERT_TRUE(settle([&] {
            return ana->controller() && bia->controller() && ana->controller()->isInitialized() &&
                   bia->controller()->isInitialized();
        })) << server.stderrTail().toStdString();
    }

    void TearDown() override {
        bia.reset();
        ana.reset();
    }

    // Runs the loop, ending a frame on every turn as the window would, until `done` holds.
    static bool settle(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        return trivalo::testing::waitUntil(
            [&] {
                async::flushFrameCallbacks();
                return done();
            },
            bound);
    }

    DevServer server;
    std::unique_ptr<CallClient> ana;
    std::unique_ptr<CallClient> bia;
};

TEST_F(CallPresentationDevServerTest, ACallIsDeclinedWithAReplyThenAcceptedMinimizedRestoredAndEndedOnBothScreens) {
    // They have a chat, so each one's call page finds the other's name in it.
    const auto direct = server.control("POST", QStringLiteral("/api/v1/conversations/direct"),
                                       formatting::Json{{"recipientId", bia->user.id.toStdString()}}, ana->user.accessToken);
    ASSERT_LT(direct.status, 300) << direct.body.dump();
    const QString conversationId = QString::fromStdString(direct.body.at("id").get<std::string>());

    // Ana calls Bia: the call is on both screens while it rings, and Bia sees who calls.
    waitForTask(awaited(ana->controller()->startVoiceCall(bia->user.id)));
    ASSERT_TRUE(settle([&] { return ana->showsCall() && bia->holds(DirectCallStatus::ringing) && bia->showsCall(); }))
        << server.stderrTail().toStdString();
    EXPECT_EQ(ana->navigator.depth(), 2);
    EXPECT_FALSE(ana->navigator.routes().back().isOpaque()) << "the Windows pane over the home";
    ASSERT_NE(bia->page(), nullptr);
    ASSERT_TRUE(settle([&] { return bia->page() && bia->page()->picture().hasName; }));
    EXPECT_EQ(bia->page()->picture().peerName, QStringLiteral("Ana Lima"));
    EXPECT_TRUE(bia->page()->picture().incomingRinging);

    // Bia declines with a quick reply: it reaches Ana's chat, and both routes close once the end
    // has been shown.
    DirectCallPageModel* biaPage = bia->page();
    biaPage->replyWithMessage();
    ASSERT_TRUE(biaPage->replySheetOpen());
    ASSERT_FALSE(biaPage->texts().replies.isEmpty());
    const QString reply = biaPage->texts().replies.first();
    biaPage->chooseReply(reply);
    ASSERT_TRUE(settle([&] { return ana->ended(DirectCallStatus::declined) && bia->ended(DirectCallStatus::declined); }))
        << server.stderrTail().toStdString();
    const auto inAnasChat = [&] {
        const auto messages = server.control("GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversationId),
                                             nullptr, ana->user.accessToken);
        return messages.status == 200 && QString::fromStdString(messages.body.dump()).contains(reply);
    };
    EXPECT_TRUE(settle(inAnasChat)) << reply.toStdString();
    ASSERT_TRUE(settle([&] { return !ana->showsCall() && !bia->showsCall(); }));
    EXPECT_EQ(ana->navigator.depth(), 1);
    EXPECT_EQ(bia->navigator.depth(), 1);

    // The next call: Bia accepts on her page, and both pages show the call's running duration.
    waitForTask(awaited(ana->controller()->startVoiceCall(bia->user.id)));
    // A person presses a button only while the page offers it: not while an operation runs.
    ASSERT_TRUE(settle([&] { return bia->holds(DirectCallStatus::ringing) && bia->page() && !bia->page()->picture().busy; }));
    bia->page()->acceptCall();
    ASSERT_TRUE(settle([&] { return ana->holds(DirectCallStatus::accepted) && bia->holds(DirectCallStatus::accepted); }));
    for (CallClient* client : {ana.get(), bia.get()}) {
        ASSERT_TRUE(settle([&] { return client->page() && client->page()->picture().showsDuration; }))
            << client->user.username.toStdString();
        EXPECT_GT(client->page()->picture().acceptedAtMs, 0);
        EXPECT_TRUE(client->page()->minimizeAvailable());
    }

    // Ana minimizes from her page and restores from the floating window.
    ana->page()->minimize();
    EXPECT_FALSE(ana->showsCall());
    ASSERT_TRUE(ana->coordinator->floatingShown());
    ASSERT_TRUE(settle([&] { return ana->floatingPage() && ana->floatingPage()->picture().floatingShown; }));
    EXPECT_EQ(ana->navigator.depth(), 1) << "minimized stays minimized";
    ana->floatingPage()->restore();
    EXPECT_TRUE(ana->showsCall());
    EXPECT_FALSE(ana->coordinator->floatingShown());

    // Ana ends: both routes close.
    ASSERT_TRUE(settle([&] { return ana->page() && !ana->page()->picture().busy; }));
    ana->page()->endCall();
    ASSERT_TRUE(settle([&] { return ana->ended(DirectCallStatus::ended) && bia->ended(DirectCallStatus::ended); }));
    ASSERT_TRUE(settle([&] { return !ana->showsCall() && !bia->showsCall(); }));
    EXPECT_EQ(ana->navigator.depth(), 1);
    EXPECT_EQ(bia->navigator.depth(), 1);
}

}  // namespace
}  // namespace trivalo::calls
