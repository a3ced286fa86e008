/*
 * Reads localization and formatting values through a ProviderContainer whose platform providers
 * are overridden with fakes, which checks the wiring rather than the holders. The first test seeds
 * the store before the container exists, then flushes the clock and changes the lifecycle to see
 * both reach the provided objects. The second builds a container per case and compares the brand
 * providers with the brand in the catalogue session.
 */
#include "core/formatting/formatting_providers.h"
#include "core/localization/localization_providers.h"
#include "core/state/provider_container.h"
#include "core/theme/interface_catalog_providers.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::localization {
namespace {

// The providers put the holders over the app's one preferences store, clock and lifecycle.
TEST(LocalizationProvidersTest, LanguageRestoresFromTheAppStoreAndTheDisplayClockFollowsTheLifecycle) {
    // The clock is overridden by raw pointer, so it is declared before the container and outlives
    // it.
    async::FakeClock clock;
    auto preferences = std::make_shared<platform::FakePreferences>();
    ASSERT_TRUE(preferences->setValue(AppLanguagePreference::storageKey, QStringLiteral("english")));
    auto lifecycle = std::make_shared<platform::FakeAppLifecycle>();

    // The fakes are cast to shared_ptr of their interface so the override has the interface's
    // type; the test keeps its own pointers to drive them.
    state::ProviderContainer container({
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
        state::overrideWithValue(platform::appLifecycleProvider, std::shared_ptr<platform::AppLifecycle>(lifecycle)),
    });

    // This first read shows the default, since the stored value arrives with the flush that
    // follows.
    EXPECT_EQ(container.read(appLanguageProvider), AppLanguage::system);
    clock.flushMicrotasks();
    EXPECT_EQ(container.read(appLanguageProvider), AppLanguage::english);

    EXPECT_EQ(container.read(formatting::presenceDisplayNowProvider), &clock);
    formatting::PresenceDisplayClock& displayClock = container.read(formatting::presenceDisplayClockProvider.controller);
    EXPECT_TRUE(displayClock.isTicking());
    // The pause takes effect without a flush, so the ticking state is checked straight away.
    lifecycle->setState(platform::AppLifecycleState::paused);
    EXPECT_FALSE(displayClock.isTicking());
}

// The brand the catalogue applied at start is the run's brand, in both languages; without one
// (or without a catalogue session) the default brand stands.
TEST(LocalizationProvidersTest, TheAssistantBrandIsTheOneTheCatalogueAppliedAtStart) {
    async::FakeClock clock;
    const AssistantBrand served{QStringLiteral("Orla"), QStringLiteral("Mira")};
    struct Case {
        const char* name;
        bool hasSession;
        std::optional<AssistantBrand> selected;
        AssistantBrand expected;
    };
    const Case cases[] = {
        {"no catalogue session", false, std::nullopt, AssistantBrand::defaultBrand()},
        {"a selection without a brand", true, std::nullopt, AssistantBrand::defaultBrand()},
        {"a selection with a brand", true, served, served},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null when hasSession is false; the override then supplies a null session, which
        // must also give the default brand.
        std::shared_ptr<theme::UiCatalogSession> session;
        if (c.hasSession) {
            theme::UiCatalogSelection selection;
            selection.revision = 3;
            selection.assistantBrand = c.selected;
            session = std::make_shared<theme::UiCatalogSession>(selection, nullptr, nullptr, clock);
        }
        state::ProviderContainer container({state::overrideWithValue(theme::uiCatalogSessionProvider, session)});
        EXPECT_EQ(container.read(assistantBrandProvider), c.expected);
        // The argument picks the language; true and false must agree because the brand does not
        // vary with it.
        EXPECT_EQ(container.read(localizedAssistantBrandProvider(true)), c.expected);
        EXPECT_EQ(container.read(localizedAssistantBrandProvider(false)), c.expected);
    }
}

}  // namespace
}  // namespace trivalo::localization
