/*
 * Checks how the theme providers react when the signed-in user, the catalogue session or the
 * stored entries change. A fixture builds containers whose interface key is computed from a fake
 * sign-in, over one fake preference store. Signing in changes the key, the key selects the
 * preference controller, and its value decides the active layout over the session's default.
 * Changes are followed by a pump of the fake clock before the results are read, because restores
 * and notifications are not expected to be finished earlier.
 */
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/interface_catalog_providers.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::theme {
namespace {

// Stands in for the session state the interface key is derived from.
class FakeSignIn : public state::Controller<std::optional<QString>> {
public:
    // Replaces the whole state; no value stands for being signed out.
    void signIn(std::optional<QString> userId) { setState(std::move(userId)); }
};

const state::ControllerProvider<FakeSignIn> fakeSignInProvider{
    [](state::Ref&) { return std::make_unique<FakeSignIn>(); }, {.name = QStringLiteral("fakeSignIn")}};

// Re-created on every sign-in change, like the real key over the whole session state.
int keyEvaluations = 0;

// Owns what outlives a single container: the clock, the stored preferences and the catalogue
// session. Entries written to the preferences before or after building a container are seen by it,
// since the store is shared by pointer.
struct ProvidersFixture {
    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<UiCatalogSession> session = std::make_shared<UiCatalogSession>(
        UiCatalogSelection{3, TrivaloUiLayout::midnightEmerald, std::nullopt}, nullptr, nullptr, clock);

    std::unique_ptr<state::ProviderContainer> container(bool withSession = true) {
        // The counter is a global, so it starts from zero for each container built here and a
        // test's counts do not carry over.
        keyEvaluations = 0;
        std::vector<state::Override> overrides{
            state::overrideWithValue(appearanceStorageProvider, preferences),
            state::overrideWith(demoInterfaceAccountKeyProvider,
                                [](state::Ref& ref) -> std::optional<QString> {
                                    ++keyEvaluations;
                                    // Watching, rather than reading once, makes the key depend on
                                    // the sign-in, so each change there evaluates this function
                                    // again.
                                    const std::optional<QString>& user = ref.watch(fakeSignInProvider);
                                    // Only the first two characters of the user id enter the key.
                                    // "u1-a" and "u1-b" both give "u1", which lets a test change
                                    // the sign-in without changing the key.
                                    return demoInterfaceAccountKey(QUrl(QStringLiteral("https://api.example")),
                                                                   user ? std::optional<QString>(user->left(2))
                                                                        : std::nullopt);
                                }),
        };
        // Left out, the session provider keeps its own default, which is the case the panorama
        // test needs.
        if (withSession) overrides.push_back(state::overrideWithValue(uiCatalogSessionProvider, session));
        return std::make_unique<state::ProviderContainer>(std::move(overrides));
    }
};

TEST(ActiveUiLayoutTest, TheUserChoiceWinsOverTheCatalogueDefault) {
    ProvidersFixture f;
    // Stored before anyone signs in, under the key that user u1 will get. The value is a bool, not
    // a layout name, so this also covers reading that form.
    ASSERT_TRUE(f.preferences->setBool(QStringLiteral("trivalo-demo-neon-v1:https://api.example:u1"), true));
    auto scope = f.container();
    std::vector<TrivaloUiLayout> seen;
    // The final true asks for the current value at once, so the list already holds one entry
    // before the first sign-in. That also makes the later calls to back() valid.
    auto subscription = scope->listen(
        activeUiLayoutProvider, [&seen](const auto&, TrivaloUiLayout layout) { seen.push_back(layout); }, true);
    EXPECT_EQ(seen, std::vector<TrivaloUiLayout>{TrivaloUiLayout::midnightEmerald});

    scope->read(fakeSignInProvider.controller).signIn(QStringLiteral("u1"));
    f.clock.pump();
    EXPECT_EQ(seen.back(), TrivaloUiLayout::neon) << "the stored true means neon";

    // Clearing the choice goes back to the catalogue's layout, not to the stored neon.
    scope->read(demoInterfacePreferenceProvider.controller).select(std::nullopt);
    f.clock.pump();
    EXPECT_EQ(seen.back(), TrivaloUiLayout::midnightEmerald);

    // A name that matches no layout counts as no choice, so the catalogue default stays active.
    scope->read(demoInterfacePreferenceProvider.controller).select(QStringLiteral("not-a-layout"));
    f.clock.pump();
    EXPECT_EQ(seen.back(), TrivaloUiLayout::midnightEmerald);
}

TEST(ActiveUiLayoutTest, WithoutASessionTheDefaultIsPanorama) {
    ProvidersFixture f;
    auto scope = f.container(/*withSession=*/false);
    EXPECT_EQ(scope->read(defaultUiLayoutProvider), TrivaloUiLayout::panoramaDark);
    EXPECT_EQ(scope->read(activeUiLayoutProvider), TrivaloUiLayout::panoramaDark);
}

TEST(DemoInterfacePreferenceProviderTest, ANewControllerOnlyWhenTheKeyChanges) {
    ProvidersFixture f;
    auto scope = f.container();
    // The listener does nothing with the values; it keeps the provider watched while the test
    // compares controllers across sign-ins.
    auto subscription = scope->listen(demoInterfacePreferenceProvider, [](const auto&, const auto&) {});
    scope->read(fakeSignInProvider.controller).signIn(QStringLiteral("u1-a"));
    f.clock.pump();
    // The address is kept to tell a surviving controller from a new one. The container owns the
    // object, so the pointer is used only while the key is still that of u1.
    DemoInterfacePreference* first = &scope->read(demoInterfacePreferenceProvider.controller);
    ASSERT_EQ(first->accountKey(), QStringLiteral("trivalo-demo-neon-v1:https://api.example:u1"));
    first->select(QStringLiteral("solar_yellow"));
    f.clock.pump();

    // Taken before the second sign-in to prove that the key really was evaluated again. Without
    // that check, the unchanged controller below could simply mean that nothing had been
    // recomputed.
    const int evaluations = keyEvaluations;
    scope->read(fakeSignInProvider.controller).signIn(QStringLiteral("u1-b"));  // same key
    f.clock.pump();
    EXPECT_GT(keyEvaluations, evaluations);
    EXPECT_EQ(&scope->read(demoInterfacePreferenceProvider.controller), first);
    EXPECT_EQ(scope->read(demoInterfacePreferenceProvider), QStringLiteral("solar_yellow"));

    scope->read(fakeSignInProvider.controller).signIn(QStringLiteral("u2"));
    f.clock.pump();
    EXPECT_EQ(scope->read(demoInterfacePreferenceProvider.controller).accountKey(),
              QStringLiteral("trivalo-demo-neon-v1:https://api.example:u2"));
    // The solar_yellow choice belongs to u1, so it must not show under the key of u2.
    EXPECT_EQ(scope->read(demoInterfacePreferenceProvider), std::nullopt);

    scope->read(fakeSignInProvider.controller).signIn(std::nullopt);
    f.clock.pump();
    EXPECT_EQ(scope->read(demoInterfacePreferenceProvider.controller).accountKey(), std::nullopt);
}

TEST(AppearanceProvidersTest, TheAccountKeyDecidesWhereAppearanceIsKept) {
    ProvidersFixture f;
    // Both ids are non-empty, so the optional holds a key and can be dereferenced.
    const QString key = *appearanceAccountKey(QStringLiteral("env"), QStringLiteral("u1"));
    ASSERT_TRUE(f.preferences->setString(key, QStringLiteral(R"({"font":"lexend","size":"large","accent":"sky"})")));
    keyEvaluations = 0;
    state::ProviderContainer scope({
        state::overrideWithValue(appearanceStorageProvider, f.preferences),
        state::overrideWithValue(appearanceAccountKeyProvider, std::optional<QString>(key)),
    });
    auto subscription = scope.listen(effectiveAppearanceProvider, [](const auto&, const auto&) {});
    // Lets the restore finish; the stored fields are all different from the defaults, so a restore
    // that did not run would be noticed.
    f.clock.pump();
    EXPECT_EQ(scope.read(effectiveAppearanceProvider),
              (AppearancePreferences{AppearanceFont::lexend, AppearanceSize::large, AppearanceAccent::sky}));

    // Without an override the local history owner is not known yet: nothing is kept.
    state::ProviderContainer ownerless({state::overrideWithValue(appearanceStorageProvider, f.preferences)});
    EXPECT_EQ(ownerless.read(appearanceAccountKeyProvider), std::nullopt);
}

TEST(ThemeControllerProviderTest, ReadsTheInstallationWideEntry) {
    ProvidersFixture f;
    // The key names no account, and the test never signs in: the theme applies whoever uses the
    // installation.
    ASSERT_TRUE(f.preferences->setString(QStringLiteral("trivalo-theme-preference"), QStringLiteral("dark")));
    auto scope = f.container();
    auto subscription = scope->listen(themeControllerProvider, [](const auto&, const auto&) {});
    f.clock.pump();
    EXPECT_EQ(scope->read(themeControllerProvider), TrivaloThemePreference::dark);
}

}  // namespace
}  // namespace trivalo::theme
