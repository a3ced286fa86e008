/*
 * Runs the device model registration against an API client that holds each request until the test
 * answers it. start builds a container whose session scope follows the sign-in state, signIn opens
 * a session, and listening to registerDeviceModelProvider in that session's container starts the
 * work. The coroutines advance when the fake clock is pumped, so a test can look at a request
 * while it is still pending. The client is shared by all containers of a test and keeps the
 * requests in order of arrival.
 */
#include "core/async/completer.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/network/api_client.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/state_error.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/auth_fakes.h"
#include "features/auth/auth_test_support.h"
#include "features/settings/data/device_model_name.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace trivalo::settings {
namespace {

using network::ApiRequest;
using network::ApiResponse;
using network::Json;

// Holds each session-bound PUT until the test answers it.
class HeldApiClient final : public network::ApiClient {
public:
    // One request with the two promises behind its operation: the response itself, and the signal
    // that the exchange has drained.
    struct Held {
        ApiRequest request;
        async::Completer<ApiResponse<Json>> response;
        async::Completer<void> drained;
    };

    // Registration must go through sendWithDrain. This is no coroutine, so a call here throws at
    // once instead of returning a failed task.
    QCoro::Task<ApiResponse<Json>> send(ApiRequest) override { throw std::logic_error("not used"); }
    network::ApiReadOperation<Json> sendWithDrain(ApiRequest request) override {
        held.push_back({std::move(request), {}, {}});
        // Both futures come from the entry just stored, so completing that entry later wakes the
        // caller.
        return {held.back().response.future(), held.back().drained.future(), nullptr};
    }

    // Answers the newest request, so one must be held and still unanswered. The body is empty,
    // which leaves the status as the sole thing that tells outcomes apart.
    void answer(int status) {
        held.back().response.complete(ApiResponse<Json>{Json(), status, {}});
        held.back().drained.complete();
    }

    // Fails every request still unanswered, as a closed connection would.
    void dropHeld() {
        for (auto& request : held) {
            // Requests that were already answered are left alone, since their promises are
            // complete. Response and drain are checked separately.
            if (!request.response.isCompleted()) {
                request.response.completeError(std::make_exception_ptr(std::runtime_error("connection closed")));
            }
            if (!request.drained.isCompleted()) request.drained.complete();
        }
    }

    // A deque keeps references to its entries valid when more are appended, so a test can hold on
    // to a request while others arrive.
    std::deque<Held> held;
};

class DeviceModelRegistrationTest : public ::testing::Test {
protected:
    // The containers are gone by now: registrations still in flight end and find nobody.
    void TearDown() override {
        client->dropHeld();
        // Lets the coroutines that were waiting for those answers resume and finish while the
        // clock still exists.
        clock.pump();
    }

    // Builds a container with nobody signed in. The model is passed in raw, so the cleaning
    // happens in the code under test.
    std::unique_ptr<state::ProviderContainer> start(bool useApi, std::optional<QString> model) {
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::useApiServicesProvider, useApi));
        overrides.push_back(state::overrideWithValue(currentDeviceModelProvider, model));
        // The session's client lives in each session scope.
        std::shared_ptr<network::ApiClient> sessionClient = client;
        // The client is overridden inside the scope, not in the root container, so code running in
        // a session finds it there. Capturing the shared pointer by value keeps the client alive
        // as long as the factory.
        overrides.push_back(state::overrideWith(auth::sessionScopeProvider, [sessionClient](state::Ref& ref) {
            return std::make_shared<auth::SessionScope>(
                ref.container(),
                std::vector<state::Override>{state::overrideWithValue(auth::authApiClientProvider, sessionClient)});
        }));
        // The controller refers to the fixture's clock, which outlives the containers because
        // those are locals of the test body.
        async::Clock* clockPointer = &clock;
        overrides.push_back(state::overrideWith(auth::authControllerProvider, [clockPointer](state::Ref&) {
            return std::make_unique<auth::AuthController>(
                std::make_shared<auth::testing::FakeAuthRepository>(),
                std::make_shared<auth::SessionStore>(std::make_shared<platform::FakeSecureStore>()),
                std::make_shared<auth::InMemoryTokenStore>(), true, *clockPointer);
        }));
        auto container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // The root's part: the session scope follows the session state.
        auth::SessionScope* session = container->read(auth::sessionScopeProvider).get();
        // The subscription is kept in a member because the scope has to go on following sign-ins
        // and sign-outs after start returns. The next call to start replaces it.
        following = container->listen(
            auth::authControllerProvider,
            [session](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                session->follow(next.sessionIdentity());
            },
            true);
        // Restoring begins after the listener is in place, so the scope sees the result. The
        // secure store is new and empty, so nobody is signed in afterwards.
        auth::testing::launch(container->read(auth::authControllerProvider.controller).restore());
        clock.pump();
        return container;
    }

    // The returned container belongs to the current session. After a sign-out it has to be fetched
    // again, as the sign-out test does for its second user. Throwing gives a clear message where a
    // null pointer would crash.
    static state::ProviderContainer& sessionOf(state::ProviderContainer& container) {
        state::ProviderContainer* session = container.read(auth::sessionScopeProvider)->container();
        if (session == nullptr) throw std::logic_error("nobody is signed in");
        return *session;
    }

    void signIn(state::ProviderContainer& container, const QString& userId) {
        auto& controller = container.read(auth::authControllerProvider.controller);
        // The controller's current epoch goes along with the login, so it is read at this moment
        // and not kept from an earlier sign-in.
        auth::testing::launch(controller.acceptVerifiedLogin(
            auth::AuthResponse{QStringLiteral("a"), QStringLiteral("r"), userId}, controller.epoch()));
        clock.pump();
        ASSERT_EQ(controller.state().status(), auth::AuthStatus::authenticated);
    }

    // The registration's outcome while something listens to it, or none while it runs.
    std::optional<bool> registration(state::ProviderContainer& container) {
        clock.pump();
        const async::Future<bool> future = sessionOf(container).read(registerDeviceModelProvider);
        // An unfinished future is reported as an empty optional, so tests can tell "still running"
        // from a finished false.
        if (!future.isCompleted()) {
            return std::nullopt;
        }
        // The future is a parameter, not a capture: parameters are copied into the coroutine
        // frame, while this temporary lambda is gone once the statement ends.
        auto outcome = auth::testing::launch([](async::Future<bool> f) -> QCoro::Task<bool> {
            const bool value = co_await f;
            co_return value;
        }(future));
        clock.pump();
        return outcome->value;
    }

    async::FakeClock clock;
    std::shared_ptr<HeldApiClient> client = std::make_shared<HeldApiClient>();
    state::Subscription following;
};

TEST_F(DeviceModelRegistrationTest, NothingToSendCountsAsDone) {
    struct Case {
        bool useApi;
        bool signedIn;
        std::optional<QString> model;
    };
    // Three ways to have nothing to send: the API is switched off, no model is known, or the name
    // is a placeholder that cleaning rejects. Each counts as success without a request.
    for (const Case& c : {Case{false, true, QStringLiteral("X1")}, Case{true, true, std::nullopt},
                         Case{true, true, QStringLiteral("Default string")}}) {
        auto container = start(c.useApi, c.model);
        signIn(*container, QStringLiteral("u1"));
        // Listening starts the registration and keeps its result alive, so the reads that follow
        // see the same run.
        auto subscription = sessionOf(*container).listen(registerDeviceModelProvider, [](auto, auto) {});
        EXPECT_EQ(registration(*container), true);
        EXPECT_TRUE(client->held.empty());
    }
    // Nobody signed in: there is no registration at all, and nothing is sent.
    auto container = start(true, QStringLiteral("X1"));
    EXPECT_THROW(container->read(registerDeviceModelProvider), state::ScopeError);
    EXPECT_TRUE(client->held.empty());
}

TEST_F(DeviceModelRegistrationTest, SendsTheCleanedNameOncePerSessionAndOnly204Counts) {
    for (const auto& [status, expected] : {std::pair{204, true}, std::pair{200, false}}) {
        // The client serves both passes, so the first pass's request must go for the size check
        // and index 0 to mean this pass.
        client->held.clear();
        auto container = start(true, QStringLiteral("  ThinkPad   X1 "));
        signIn(*container, QStringLiteral("u1"));
        auto subscription = sessionOf(*container).listen(registerDeviceModelProvider, [](auto, auto) {});
        clock.pump();
        ASSERT_EQ(client->held.size(), 1u);
        const ApiRequest& sent = client->held[0].request;
        EXPECT_EQ(sent.method, "PUT");
        EXPECT_EQ(sent.path, "/api/v1/auth/sessions/current/device-model");
        // The raw name has outer spaces and a run of three inside; the body must carry it trimmed
        // and collapsed.
        EXPECT_EQ(sent.body->dump(), R"({"deviceModel":"ThinkPad X1"})");
        EXPECT_TRUE(sent.isCurrent());
        // No answer has been given yet, so the outcome must still be open.
        EXPECT_EQ(registration(*container), std::nullopt);
        client->answer(status);
        // A 200 is a success for HTTP in general, yet here it counts as a failed registration.
        EXPECT_EQ(registration(*container), expected);
    }
}

TEST_F(DeviceModelRegistrationTest, ASignOutMakesTheRequestStaleAndRunsAgain) {
    auto container = start(true, QStringLiteral("X1"));
    signIn(*container, QStringLiteral("u1"));
    auto subscription = sessionOf(*container).listen(registerDeviceModelProvider, [](auto, auto) {});
    clock.pump();
    ASSERT_EQ(client->held.size(), 1u);

    auth::testing::launch(container->read(auth::authControllerProvider.controller).logout());
    clock.pump();
    // The request is still unanswered, but its own check now reports that the session it was made
    // for is over.
    EXPECT_FALSE(client->held[0].request.isCurrent());
    EXPECT_FALSE(subscription.isActive());  // signed out: the registration went with its session

    signIn(*container, QStringLiteral("u2"));
    // Goes through sessionOf again, because the second sign-in has a container of its own. The
    // first user's request stays in the list, so the new one is at index 1.
    auto next = sessionOf(*container).listen(registerDeviceModelProvider, [](auto, auto) {});
    clock.pump();
    EXPECT_EQ(client->held.size(), 2u);  // the new session registers again
    EXPECT_TRUE(client->held[1].request.isCurrent());
}

}  // namespace
}  // namespace trivalo::settings
