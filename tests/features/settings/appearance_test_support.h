/*
 * Builds a provider container in which tests can drive the appearance providers from a fake
 * account, a fake clock and in-memory preferences. One account feeds three overrides (the
 * appearance key, the demo interface key and the local history owner), so a single sign-in moves
 * them together. Changes go through signIn, chooseLayout and chooseTheme, which pump the clock
 * before they return, so queued work has had its turn when the test looks.
 */
#pragma once

#include "core/navigation/messenger.h"
#include "core/state/controller.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/chat_wallpaper.h"
#include "core/theme/interface_catalog_providers.h"
#include "core/theme/interface_catalog_session.h"
#include "features/conversations/application/local_history_providers.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

namespace trivalo::settings::testing {

// Who is signed in, as the appearance providers see it: the account keys and the local history
// owner all follow it.
class FakeAccount : public state::Controller<std::optional<QString>> {
public:
    // An empty optional means nobody is signed in; the appearance key and the history owner are
    // then empty too.
    void signIn(std::optional<QString> userId) { setState(std::move(userId)); }
};

inline const state::ControllerProvider<FakeAccount> fakeAccountProvider{
    [](state::Ref&) { return std::make_unique<FakeAccount>(); }, {.name = QStringLiteral("fakeAccount")}};

// The process providers the appearance screens read, over in-memory preferences, a catalogue
// whose default is `appDefault` and the fake account (signed in as "u1" from the start).
struct AppearanceHarness {
    // Stands above catalog and messenger because their initializers use it, and members are built
    // in the order they are declared.
    async::FakeClock clock;
    // Shared with the container, so a test can look at what the providers wrote and prepare what
    // they will read.
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    QTemporaryDir support;
    theme::TrivaloUiLayout appDefault = theme::TrivaloUiLayout::panoramaDark;
    std::shared_ptr<theme::UiCatalogSession> catalog;
    // Held by pointer so that it can be built in the constructor body and ended early in the
    // destructor.
    std::unique_ptr<state::ProviderContainer> container;
    navigation::Messenger messenger{clock};

    explicit AppearanceHarness(theme::TrivaloUiLayout defaultLayout = theme::TrivaloUiLayout::panoramaDark)
        : appDefault(defaultLayout),
          catalog(std::make_shared<theme::UiCatalogSession>(theme::UiCatalogSelection{1, defaultLayout, std::nullopt},
                                                            nullptr, nullptr, clock)) {
        // The wallpaper folder's function carries a copy of the path, so it does not refer back to
        // the harness.
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(theme::appearanceStorageProvider,
                                     std::shared_ptr<platform::Preferences>(preferences)),
            state::overrideWithValue(theme::uiCatalogSessionProvider, catalog),
            state::overrideWithValue(theme::wallpaperDirectoryProvider,
                                     std::function<QString()>([path = support.path()] { return path; })),
            state::overrideWith(theme::appearanceAccountKeyProvider,
                                [](state::Ref& ref) -> std::optional<QString> {
                                    // Watched, not just read, so the key is worked out again when
                                    // the account changes. "u1" gives "appearance-v1:u1", the key
                                    // that storedAppearance looks up.
                                    const std::optional<QString>& user = ref.watch(fakeAccountProvider);
                                    if (!user) return std::nullopt;
                                    return QStringLiteral("appearance-v1:") + *user;
                                }),
            state::overrideWith(theme::demoInterfaceAccountKeyProvider,
                                [](state::Ref& ref) -> std::optional<QString> {
                                    // The account is handed on as it is, so here the signed-out
                                    // case is decided by demoInterfaceAccountKey.
                                    return theme::demoInterfaceAccountKey(QUrl(QStringLiteral("https://api.example/")),
                                                                          ref.watch(fakeAccountProvider));
                                }),
            state::overrideWith(conversations::localHistoryOwnerProvider,
                                [](state::Ref& ref) -> std::optional<auth::StoredAuthenticatedSession> {
                                    const std::optional<QString>& user = ref.watch(fakeAccountProvider);
                                    if (!user) return std::nullopt;
                                    return auth::StoredAuthenticatedSession{*user, 1};
                                }),
        });
        // Has to come after the container is built, since signIn fetches the account's controller
        // from it.
        signIn(QStringLiteral("u1"));
    }

    // The container ends while the clock, the preferences and the folder still exist; the pump
    // then runs what its end left queued on the clock.
    ~AppearanceHarness() {
        container.reset();
        clock.pump();
    }

    void signIn(std::optional<QString> userId) {
        container->read(fakeAccountProvider.controller).signIn(std::move(userId));
        clock.pump();
    }

    // The interface choice of the signed-in account, as the gallery stores it.
    void chooseLayout(std::optional<theme::TrivaloUiLayout> layout) {
        (void)container->read(theme::demoInterfacePreferenceProvider.controller)
            .select(layout ? std::optional<QString>(toWire(*layout)) : std::nullopt);
        // The result of select is dropped, so a failed write would not show here; look at the
        // state or the preferences for it.
        clock.pump();
    }

    void chooseTheme(theme::TrivaloThemePreference preference) {
        (void)container->read(theme::themeControllerProvider.controller).setPreference(preference);
        clock.pump();
    }

    // Goes straight to the preferences, past the providers, so it shows what was written and not
    // what a controller holds. The default user is the one the constructor signs in.
    std::optional<QString> storedAppearance(const QString& user = QStringLiteral("u1")) const {
        return preferences->getString(QStringLiteral("appearance-v1:") + user);
    }
};

}  // namespace trivalo::settings::testing
