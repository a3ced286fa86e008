#pragma once

#include "avatar_cache_fixture.h"
#include "avatar_images.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/file_locations.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/controller.h"
#include "core/state/provider_container.h"
#include "features/profile/application/avatar_generation_controller.h"
#include "features/profile/application/avatar_lookup.h"
#include "features/profile/application/avatar_providers.h"
#include "features/profile/data/avatar_exception.h"
#include "support/fake_http_client.h"

#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>

namespace trivalo::profile::testing {

inline const QUrl avatarApi(QStringLiteral("https://api.example.test"));
inline const QString avatarEnvironment(64, u'e');

// Who the avatars belong to; the session state and the session's scope follow it.
class FakeAvatarScope : public state::Controller<std::optional<AvatarSessionScope>> {
public:
    FakeAvatarScope() : Controller(AvatarSessionScope{QStringLiteral("alice"), 3, true}) {}
    void set(std::optional<AvatarSessionScope> scope) { setState(std::move(scope)); }
};

inline const state::ControllerProvider<FakeAvatarScope> fakeAvatarScopeProvider{
    [](state::Ref&) { return std::make_unique<FakeAvatarScope>(); }, {.name = QStringLiteral("fakeAvatarScope")}};

// The process providers an avatar view and the generation page read: alice signed in (a live
// scope), the real avatar cache over a temporary folder on the test's clock, downloads through
// `repository` and image generation through `http`, both in alice's session scope.
struct AvatarViewHarness {
    async::FakeClock clock;
    QTemporaryDir support;
    std::shared_ptr<FakeAvatarRepository> repository = std::make_shared<FakeAvatarRepository>();
    std::shared_ptr<trivalo::testing::FakeHttpClient> http = std::make_shared<trivalo::testing::FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("access"), std::nullopt);
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> sessions;

    explicit AvatarViewHarness(bool cacheEnabled = true) {
        const auto files = std::make_shared<platform::FileLocations>(support.path());
        QDir().mkpath(files->applicationSupport());
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.apiBaseUrl = avatarApi;
        std::vector<state::Override> session{
            state::overrideWithValue(avatarRepositoryProvider, std::shared_ptr<AvatarRepository>(repository)),
            state::overrideWith(avatarGeneratorProvider, [this](state::Ref& ref) {
                auto generator = std::make_shared<AvatarGenerator>(http, avatarApi, clock, tokens);
                // As the real one: a session that ends stops the drawings it still waits for.
                ref.onDispose([generator] { generator->close(); });
                return generator;
            }),
        };
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
            state::overrideWithValue(platform::fileLocationsProvider, files),
            state::overrideWithValue(avatarEnvironmentIdProvider, std::optional<QString>(avatarEnvironment)),
            state::overrideWithValue(avatarDiskCacheEnabledProvider, cacheEnabled),
            state::overrideWith(avatarSessionScopeProvider,
                                [](state::Ref& ref) { return ref.watch(fakeAvatarScopeProvider); }),
            state::overrideWith(auth::sessionAuthStateProvider,
                                [](state::Ref& ref) {
                                    const auto& scope = ref.watch(fakeAvatarScopeProvider);
                                    return scope && scope->live ? auth::AuthState::signedIn(scope->userId, scope->generation)
                                                                : auth::AuthState::signedOut();
                                }),
            state::overrideWith(auth::sessionScopeProvider,
                                [session](state::Ref& ref) {
                                    return std::make_shared<auth::SessionScope>(ref.container(), session);
                                }),
        });
        sessions = container->read(auth::sessionScopeProvider);
        setScope(AvatarSessionScope{QStringLiteral("alice"), 3, true});
    }

    // Downloads and generations a test left waiting end first, while all they use is still
    // there, so no task stays suspended once the test is over.
    ~AvatarViewHarness() {
        if (!repository->answer.isCompleted())
            repository->answer.completeError(std::make_exception_ptr(AvatarException(avatar_texts::loadFailed)));
        http->failUnfinished();
        clock.pump();
        sessions->close();
        sessions.reset();
        container.reset();
        clock.pump();
    }

    // A live scope opens its session; any other closes the open one.
    void setScope(std::optional<AvatarSessionScope> scope) {
        if (scope && scope->live)
            sessions->follow(auth::AuthenticatedSessionIdentity{scope->userId, scope->generation});
        else
            sessions->follow(std::nullopt);
        container->read(fakeAvatarScopeProvider.controller).set(std::move(scope));
    }

    AvatarImageCache& cache() { return *container->read(avatarImageCacheProvider); }

    // Puts `image` in the memory and disk levels under the key a circle of `url` asks for.
    void cachePicture(const QString& url, const AvatarImageData& image, int64_t revision = 0) {
        const auto request = avatarRequestFor(url, revision, true, false, container->read(avatarSessionScopeProvider),
                                              true, avatarEnvironment, avatarApi);
        ASSERT_TRUE(request && request->cacheKey);
        bool written = false;
        cache().write(*request->cacheKey, image, [] { return true; })
            .then([&](const auto&...) { written = true; }, [](std::exception_ptr) {});
        clock.pump();
        ASSERT_TRUE(written);
    }
};

inline AvatarImageData pngPicture(int side = 8) { return {imageBytes("png", side), QStringLiteral("image/png")}; }

}  // namespace trivalo::profile::testing
