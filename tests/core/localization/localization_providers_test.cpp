#include "core/formatting/formatting_providers.h"
#include "core/localization/localization_providers.h"
#include "core/state/provider_container.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::localization {
namespace {

// The providers put the holders over the app's one preferences store, clock and lifecycle.
TEST(LocalizationProvidersTest, LanguageRestoresFromTheAppStoreAndTheDisplayClockFollowsTheLifecycle) {
    async::FakeClock clock;
    auto preferences = std::make_shared<platform::FakePreferences>();
    ASSERT_TRUE(preferences->setValue(AppLanguagePreference::storageKey, QStringLiteral("english")));
    auto lifecycle = std::make_shared<platform::FakeAppLifecycle>();

    state::ProviderContainer container({
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
        state::overrideWithValue(platform::appLifecycleProvider, std::shared_ptr<platform::AppLifecycle>(lifecycle)),
    });

    EXPECT_EQ(container.read(appLanguageProvider), AppLanguage::system);
    clock.flushMicrotasks();
    EXPECT_EQ(container.read(appLanguageProvider), AppLanguage::english);

    EXPECT_EQ(container.read(formatting::presenceDisplayNowProvider), &clock);
    formatting::PresenceDisplayClock& displayClock = container.read(formatting::presenceDisplayClockProvider.controller);
    EXPECT_TRUE(displayClock.isTicking());
    lifecycle->setState(platform::AppLifecycleState::paused);
    EXPECT_FALSE(displayClock.isTicking());
}

}  // namespace
}  // namespace trivalo::localization
