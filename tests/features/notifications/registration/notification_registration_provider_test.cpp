/*
 * Checks that a registration obtained from its provider follows sign-in and sign-out by itself,
 * inside an app container assembled from fakes. The test changes the auth state through the
 * fixture, which moves the session scope along and drains the fake clock. Nothing here calls bind,
 * so a binding seen on the registration has come through the providers. The fake host records what
 * it is asked, and the last check reads that record for the whole run.
 */
#include "features/notifications/data/notification_registration.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/notifications/data/windows_foreground_notices.h"
#include "features/notifications/devices/device_test_doubles.h"
#include "features/notifications/domain/system_notice_settings.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

namespace trivalo::notifications {
namespace {

using platform::AppLifecycleState;

const QString ana = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QUrl apiBase(QStringLiteral("https://api.example/"));

class NotificationRegistrationProviderTest : public ::testing::Test {
protected:
    // The overrides have to be complete before the container is built, because they are moved into
    // it. Api mode and a fixed base address are set so that the account key can be recomputed in
    // the test.
    NotificationRegistrationProviderTest() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.apiBaseUrl = apiBase;
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        overrides.push_back(state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(platform::hostChannelsProvider, &host.appSide()));
        overrides.push_back(state::overrideWithValue(platform::preferencesProvider,
                                                     std::shared_ptr<platform::Preferences>(preferences)));
        overrides.push_back(state::overrideWithValue(platform::appLifecycleProvider,
                                                     std::shared_ptr<platform::AppLifecycle>(lifecycle)));
        // Captures the fixture instead of a value, so a later evaluation of the provider sees
        // whatever authState holds by then.
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        process = std::make_unique<state::ProviderContainer>(std::move(overrides));
    }
    ~NotificationRegistrationProviderTest() override {
        // The container goes first, while the clock and the fakes still exist; settling afterwards
        // lets work that its end has released run out.
        process.reset();
        testing::settle(clock);
    }

    // As the root does it: the state first, then the session scope follows it.
    void signIn(const auth::AuthState& state) {
        authState = state;
        // Assigning authState alone changes nothing for a provider that has already been
        // evaluated; invalidating makes the next read run the override again.
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(state.sessionIdentity());
        testing::settle(clock);
    }

    // The container is declared last because its overrides point at the clock and the host above
    // it.
    async::FakeClock clock;
    testing::FakeDevicesHost host;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    auth::AuthState authState = auth::AuthState::initial();
    std::unique_ptr<state::ProviderContainer> process;
};

TEST_F(NotificationRegistrationProviderTest, BindsEverySessionWithItsOwnClientAndStaysInertWithoutPush) {
    const std::shared_ptr<NotificationRegistration> registration = process->read(notificationRegistrationProvider);
    testing::settle(clock);
    EXPECT_FALSE(registration->session());

    signIn(auth::AuthState::signedIn(ana, 4));
    ASSERT_TRUE(registration->session());
    const NoticeSession bound = *registration->session();
    EXPECT_EQ(bound.accountId, ana);
    EXPECT_EQ(bound.generation, 4);
    EXPECT_EQ(bound.accountKey, noticeAccountKey(apiBase.toString(), ana));
    ASSERT_TRUE(bound.devices);
    // The expected client is read from the open session container, not from the process container,
    // so a registration using a process-wide client would fail here.
    EXPECT_EQ(bound.devices->client(), auth::openSessionContainer(*process)->read(auth::authApiClientProvider))
        << "the session is not reached through its own REST client";

    // Leaving and returning to the front must not make the registration ask the host again; the
    // method list at the end of the test covers this step too.
    lifecycle->setState(AppLifecycleState::hidden);
    lifecycle->setState(AppLifecycleState::resumed);
    testing::settle(clock);

    // Same account, generation 5 instead of 4: the account key stays equal, so only the generation
    // can tell the two sessions apart.
    signIn(auth::AuthState::signedIn(ana, 5));
    EXPECT_EQ(registration->session()->generation, 5) << "a new session of the same user kept the old binding";

    signIn(auth::AuthState::signedOut());
    EXPECT_FALSE(registration->session());
    EXPECT_EQ(registration->status(), NoticeStatus::off);
    EXPECT_EQ(host.methods(), QStringList{QStringLiteral("configured")}) << "push is off here, yet the host was asked";
}

}  // namespace
}  // namespace trivalo::notifications
