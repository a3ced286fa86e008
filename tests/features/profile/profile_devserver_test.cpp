#include "features/profile/application/current_profile_controller.h"
#include "features/profile/application/profile_controller.h"

#include "avatar_images.h"
#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "features/profile/presentation/profile_page_model.h"
#include "features/profile/presentation/profile_pages.h"
#include "support/dev_server.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace trivalo::profile {
namespace {

using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// Ana signed in as the app does it with the server's services: the process's current profile
// follows her session, and the profile page's controller lives in her session scope.
class ProfileDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana"}, {"avatarUrls", "immutable"}});
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.apiBaseUrl = server.baseUrl();
        environment.wsUrl = server.socketUrl();
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWithValue(platform::clockProvider, &async::systemClock()),
            state::overrideWithValue(config::apiTokenStoreProvider,
                                     std::shared_ptr<auth::TokenStore>(
                                         std::make_shared<auth::InMemoryTokenStore>(ana.accessToken, std::nullopt))),
            state::overrideWithValue(auth::sessionSecureStoreProvider,
                                     std::shared_ptr<platform::SecureStore>(
                                         std::make_shared<platform::FakeSecureStore>())),
            state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }),
        });
        scope = container->read(auth::sessionScopeProvider);
        held.push_back(container->listen(currentProfileControllerProvider, [](const auto&, const auto&) {}));

        const auth::StoredAuthenticatedSession stored =
            waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
        authState = auth::AuthState::signedIn(ana.id, stored.generation);
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
        ASSERT_NE(scope->container(), nullptr);
        held.push_back(scope->container()->listen(profileControllerProvider, [](const auto&, const auto&) {}));
    }

    void TearDown() override {
        held.clear();
        if (scope) scope->close();
        container.reset();
    }

    const CurrentProfileState& current() { return container->read(currentProfileControllerProvider.controller).state(); }
    ProfileController& editor() { return scope->container()->read(profileControllerProvider.controller); }

    nlohmann::ordered_json serverProfile() {
        return server.control("GET", QStringLiteral("/api/v1/profile/me"), nullptr, ana.accessToken).body;
    }

    trivalo::testing::DevServer server;
    trivalo::testing::SeededUser ana;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    std::vector<state::Subscription> held;
};

TEST_F(ProfileDevServerTest, SavesTheProfileAndChangesThePhoto) {
    ASSERT_TRUE(waitUntil([&] { return current().profile.has_value(); })) << server.stderrTail().toStdString();
    EXPECT_EQ(current().profile->displayName, QStringLiteral("Ana"));
    EXPECT_EQ(editor().state().displayName, QStringLiteral("Ana"));

    editor().editDisplayName(QStringLiteral(" Ana Lima "));
    editor().editAbout(QStringLiteral("Olá, mundo "));
    EXPECT_TRUE(waitForTask(editor().save()));
    EXPECT_EQ(serverProfile()["displayName"], "Ana Lima");
    EXPECT_EQ(serverProfile()["about"], "Olá, mundo");
    EXPECT_EQ(editor().state().displayName, QStringLiteral("Ana Lima"));
    EXPECT_FALSE(editor().state().hasUnsavedChanges());
    EXPECT_EQ(current().profile->about, QStringLiteral("Olá, mundo"));

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("me.png"));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing::imageBytes("png"));
    }
    ASSERT_TRUE(waitForTask(editor().uploadAvatar(photo))) << editor().state().operationError.value_or("").toStdString();
    const std::optional<QString> uploaded = current().profile->avatarUrl;
    ASSERT_TRUE(uploaded);
    EXPECT_TRUE(uploaded->startsWith(QStringLiteral("/api/v1/profile/avatars/avatars/")));
    EXPECT_EQ(current().avatarRevision, 1);
    EXPECT_EQ(editor().state().avatarRevision, 1);

    ASSERT_TRUE(waitForTask(editor().removeAvatar()));
    EXPECT_FALSE(current().profile->avatarUrl);
    EXPECT_EQ(current().avatarRevision, 2);
    EXPECT_TRUE(serverProfile()["avatarUrl"].is_null());
}

TEST_F(ProfileDevServerTest, ASignOutEmptiesTheProfile) {
    ASSERT_TRUE(waitUntil([&] { return current().profile.has_value(); }));
    held.pop_back();
    authState = auth::AuthState::signedOut();
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(std::nullopt);
    EXPECT_EQ(current(), CurrentProfileState{});
}

// The page as the stand-in home opens it: the form, a save, a photo from a file and its removal.
TEST_F(ProfileDevServerTest, TheProfilePageSavesAndChangesThePhotoFromAFile) {
    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
    navigation::Messenger messenger(async::systemClock());
    std::vector<QString> shown;
    QObject::connect(&messenger, &navigation::Messenger::currentChanged, [&] {
        if (messenger.visible()) shown.push_back(messenger.text());
        messenger.hideCurrent();
    });
    ProfilePages pages(*container, navigator, messenger);
    pages.openProfile(false);
    auto* page = qobject_cast<ProfilePageModel*>(pages.modelOf(navigator.routes().back()));
    ASSERT_TRUE(page);
    page->shown();
    ASSERT_TRUE(waitUntil([&] { return page->face() == QStringLiteral("form"); })) << server.stderrTail().toStdString();
    EXPECT_TRUE(page->ownRemoteSession());

    page->editDisplayName(QStringLiteral("Ana Lima"));
    waitForTask(page->saveRun());
    EXPECT_EQ(serverProfile()["displayName"], "Ana Lima");
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Perfil atualizado.")});

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("me.png"));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing::imageBytes("png"));
    }
    DialogAvatarFilePicker* picker = page->dialogs()->filePicker();
    QObject::connect(picker, &DialogAvatarFilePicker::openRequested, picker,
                     [picker, photo] { picker->choose(QUrl::fromLocalFile(photo)); });
    QCoro::Task<void> upload = page->photoFlowRun();
    ASSERT_TRUE(page->dialogs()->photoSheetOpen());
    page->dialogs()->choosePhotoAction(int(ProfilePhotoAction::library));
    waitForTask(std::move(upload));
    const std::optional<QString> uploaded = current().profile->avatarUrl;
    ASSERT_TRUE(uploaded) << shown.back().toStdString();
    EXPECT_EQ(page->avatarUrl(), *uploaded);
    EXPECT_TRUE(QFile::exists(photo));

    QCoro::Task<void> removal = page->photoFlowRun();
    page->dialogs()->choosePhotoAction(int(ProfilePhotoAction::remove));
    ASSERT_TRUE(waitUntil([&] { return page->dialogs()->removalOpen(); }));
    page->dialogs()->answerRemoval(true);
    waitForTask(std::move(removal));
    EXPECT_TRUE(serverProfile()["avatarUrl"].is_null());
    EXPECT_TRUE(page->avatarUrl().isEmpty());
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Perfil atualizado."), QStringLiteral("Avatar atualizado."),
                                           QStringLiteral("Avatar removido.")}));
}

}  // namespace
}  // namespace trivalo::profile
