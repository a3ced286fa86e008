/*
 * Runs the profile editor, the avatar cache and the profile page against a development server over
 * real requests. The fixture signs Ana in: the root container holds her session, the current
 * profile and the image cache, while the editor lives in the container of her session scope. A
 * change made through the editor or the page must therefore be found in three places: the editor's
 * state, the current profile and the server's own answer. Real time passes between them, so the
 * tests wait for a condition or a task before they compare.
 */
#include "features/profile/application/avatar_providers.h"
#include "features/profile/application/current_profile_controller.h"
#include "features/profile/application/profile_controller.h"
#include "features/profile/avatar_view/authenticated_avatar_model.h"
#include "features/profile/data/avatar_generator.h"
#include "features/profile/presentation/profile_page_model.h"
#include "features/profile/presentation/profile_pages.h"

#include "avatar_images.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/file_locations.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/api_mode_overrides.h"
#include "support/fake_file_picker.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace trivalo::profile {
namespace {

using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// The session's generator draws the picture; nothing of the generation page is involved.
QCoro::Task<std::optional<QByteArray>> drawWith(std::shared_ptr<AvatarGenerator> generator, QString description,
                                                QByteArray* drawn) {
    // The generator is a parameter held by value, so it lives as long as this coroutine does. The
    // target of drawn belongs to the caller and must still exist when the picture arrives.
    QCoro::Task<QByteArray> drawing = generator->generate(std::move(description));
    QByteArray bytes = co_await std::move(drawing);
    *drawn = bytes;
    co_return bytes;
}

// Ana signed in as the app does it with the server's services: the process's current profile
// follows her session, and the profile page's controller lives in her session scope.
class ProfileDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // AViewOfAChangedPhotoDownloadsItAgain relies on each upload getting an address of its
        // own, which this user is set up for.
        ana = server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana"}, {"avatarUrls", "immutable"}});
        const auto files = std::make_shared<platform::FileLocations>(this->files.path());
        QDir().mkpath(files->applicationSupport());
        std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, ana.accessToken);
        overrides.push_back(state::overrideWithValue(platform::fileLocationsProvider, files));
        // The provider is given the picker as its base type; the fixture keeps the fake itself to
        // decide what a pick returns.
        overrides.push_back(
            state::overrideWithValue(platform::filePickerProvider, std::shared_ptr<platform::FilePicker>(picker)));
        overrides.push_back(
            state::overrideWithValue(avatarEnvironmentIdProvider, std::optional<QString>(QString(64, u'a'))));
        // Reads the member when the provider is built, so assigning authState has no effect until
        // the provider is invalidated.
        overrides.push_back(
            state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        // Held for the whole test, so the current profile keeps a listener between the single
        // reads.
        held.push_back(container->listen(currentProfileControllerProvider, [](const auto&, const auto&) {}));

        // The store assigns the generation. The auth state and the scope's identity below both
        // take it from here, since they must describe the same session.
        const auth::StoredAuthenticatedSession stored =
            waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(ana.id));
        authState = auth::AuthState::signedIn(ana.id, stored.generation);
        // The new state is in force before the scope opens, so what is built inside the scope
        // already finds Ana signed in.
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
        ASSERT_NE(scope->container(), nullptr);
        // The second entry of held. ASignOutEmptiesTheProfile takes it off with pop_back(), so the
        // order of these two matters.
        held.push_back(scope->container()->listen(profileControllerProvider, [](const auto&, const auto&) {}));
    }

    void TearDown() override {
        // Undoes SetUp from the inside out: first the subscriptions, then the session's container,
        // then the root container. The scope is still null if SetUp stopped early.
        held.clear();
        if (scope) scope->close();
        container.reset();
    }

    const CurrentProfileState& current() { return container->read(currentProfileControllerProvider.controller).state(); }
    // Needs an open session scope, because the editor exists only in that scope's container.
    ProfileController& editor() { return scope->container()->read(profileControllerProvider.controller); }

    nlohmann::ordered_json serverProfile() {
        // Asks the server directly with Ana's token, past the app's own state, so a check on it
        // shows what was really stored.
        return server.control("GET", QStringLiteral("/api/v1/profile/me"), nullptr, ana.accessToken).body;
    }

    // Files first: the cache's folder must outlive the container.
    QTemporaryDir files;
    trivalo::testing::DevServer server;
    trivalo::testing::SeededUser ana;
    // The override made in SetUp reads this member, so it is declared before the container and
    // outlives it.
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    // Declared after the container and the scope, so the subscriptions are destroyed first even if
    // TearDown hasn't cleared them.
    std::vector<state::Subscription> held;
    std::shared_ptr<platform::FakeFilePicker> picker = std::make_shared<platform::FakeFilePicker>();
};

TEST_F(ProfileDevServerTest, SavesTheProfileAndChangesThePhoto) {
    // The wait ends when the first load has arrived; if it doesn't, the server's last error output
    // explains the failure.
    ASSERT_TRUE(waitUntil([&] { return current().profile.has_value(); })) << server.stderrTail().toStdString();
    EXPECT_EQ(current().profile->displayName, QStringLiteral("Ana"));
    EXPECT_EQ(editor().state().displayName, QStringLiteral("Ana"));

    editor().editDisplayName(QStringLiteral(" Ana Lima "));
    editor().editAbout(QStringLiteral("Olá, mundo "));
    EXPECT_TRUE(waitForTask(editor().save()));
    // The blanks around both texts are gone on the server, and the drafts below have taken the
    // same form.
    EXPECT_EQ(serverProfile()["displayName"], "Ana Lima");
    EXPECT_EQ(serverProfile()["about"], "Olá, mundo");
    EXPECT_EQ(editor().state().displayName, QStringLiteral("Ana Lima"));
    EXPECT_FALSE(editor().state().hasUnsavedChanges());
    // The editor saved from the session's container, and the root container's profile has to
    // follow without a reload by the test.
    EXPECT_EQ(current().profile->about, QStringLiteral("Olá, mundo"));

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("me.png"));
    {
        // The block closes the file, which writes out its buffer, before the upload reads it by
        // its path.
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing::imageBytes("png"));
    }
    ASSERT_TRUE(waitForTask(editor().uploadAvatar(photo))) << editor().state().operationError.value_or("").toStdString();
    const std::optional<QString> uploaded = current().profile->avatarUrl;
    ASSERT_TRUE(uploaded);
    EXPECT_TRUE(uploaded->startsWith(QStringLiteral("/api/v1/profile/avatars/avatars/")));
    // Both states count the change, since views outside the editor take their revision from the
    // current profile.
    EXPECT_EQ(current().avatarRevision, 1);
    EXPECT_EQ(editor().state().avatarRevision, 1);

    ASSERT_TRUE(waitForTask(editor().removeAvatar()));
    EXPECT_FALSE(current().profile->avatarUrl);
    EXPECT_EQ(current().avatarRevision, 2);
    EXPECT_TRUE(serverProfile()["avatarUrl"].is_null());
}

// A view of the photo as it was keeps showing its cached copy; a view of the changed photo asks the
// server again instead of showing the old picture.
TEST_F(ProfileDevServerTest, AViewOfAChangedPhotoDownloadsItAgain) {
    ASSERT_TRUE(waitUntil([&] { return current().profile.has_value(); })) << server.stderrTail().toStdString();
    QTemporaryDir dir;
    // The side is the picture's size in pixels, so the size of a downloaded image tells which
    // upload it came from: 8 for the first, 16 for the second.
    const auto upload = [&](int side) {
        const QString photo = dir.filePath(QStringLiteral("me-%1.png").arg(side));
        QFile file(photo);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing::imageBytes("png", side));
        // Closed by hand, because the file object lives until the lambda returns and the upload
        // needs the complete bytes before that.
        file.close();
        EXPECT_TRUE(waitForTask(editor().uploadAvatar(photo)));
        return *current().profile->avatarUrl;
    };
    const auto shown = [&](const QString& url) {
        auto view = std::make_unique<AuthenticatedAvatarModel>(container.get());
        view->setRevision(static_cast<int>(current().avatarRevision));
        view->setAvatarUrl(url);
        // Waits for the picture itself, so a view that still shows a substitute isn't taken for a
        // finished one.
        EXPECT_TRUE(waitUntil([&] { return view->face() == AuthenticatedAvatarModel::Picture; }))
            << view->face() << server.stderrTail().toStdString();
        // The view is handed back alive: the first one is examined again after the second upload.
        return view;
    };

    const QString first = upload(8);
    const auto before = shown(first);
    EXPECT_EQ(before->image().size(), QSize(8, 8));
    const QString second = upload(16);
    // A new address as well as a higher revision, so the two pictures can't be confused by their
    // address.
    EXPECT_NE(second, first);
    EXPECT_EQ(current().avatarRevision, 2);
    const auto after = shown(second);
    EXPECT_EQ(after->image().size(), QSize(16, 16));
    // The earlier view was given neither the new address nor the new revision, so it still has its
    // 8 by 8 image.
    EXPECT_EQ(before->image().size(), QSize(8, 8));
    // Both are checked before the key is used below, where an empty one couldn't be dereferenced.
    ASSERT_TRUE(after->request() && after->request()->cacheKey);
    EXPECT_TRUE(container->read(avatarImageCacheProvider)->peek(*after->request()->cacheKey));
}

TEST_F(ProfileDevServerTest, ASignOutEmptiesTheProfile) {
    ASSERT_TRUE(waitUntil([&] { return current().profile.has_value(); }));
    // Lets go of the editor, the last one held, before its scope closes. The current profile stays
    // listened to, because its reaction is what the test checks.
    held.pop_back();
    authState = auth::AuthState::signedOut();
    container->invalidate(auth::sessionAuthStateProvider);
    // No identity means no session. As at sign-in, the auth state changes first and the scope
    // follows it.
    scope->follow(std::nullopt);
    // Compared as a whole with a fresh state, so neither the profile nor any other compared value
    // may stay behind.
    EXPECT_EQ(current(), CurrentProfileState{});
}

// The page as the stand-in home opens it: the form, a save, a photo from a file and its removal.
TEST_F(ProfileDevServerTest, TheProfilePageSavesAndChangesThePhotoFromAFile) {
    navigation::Navigator navigator;
    // Stands for the page below; the profile page is then the last route, which is where its model
    // is looked up.
    navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
    // The system's clock, because the server's answers arrive in real time.
    navigation::Messenger messenger(async::systemClock());
    std::vector<QString> shown;
    QObject::connect(&messenger, &navigation::Messenger::currentChanged, [&] {
        // The signal also comes when there is no message to show, so only visible ones are noted.
        // Hiding each at once makes room for the next.
        if (messenger.visible()) shown.push_back(messenger.text());
        messenger.hideCurrent();
    });
    ProfilePages pages(*container, navigator, messenger);
    pages.openProfile(false);
    auto* page = qobject_cast<ProfilePageModel*>(pages.modelOf(navigator.routes().back()));
    ASSERT_TRUE(page);
    page->shown();
    // The form appears only when the profile has been loaded from the server, so the edit below
    // has a text to change.
    ASSERT_TRUE(waitUntil([&] { return page->face() == QStringLiteral("form"); })) << server.stderrTail().toStdString();
    EXPECT_TRUE(page->ownRemoteSession());

    page->editDisplayName(QStringLiteral("Ana Lima"));
    // Waits for the page's whole save, including its message, which the check on shown needs.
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
    // Takes the place of the system's file dialog: the pick made by the page returns this file.
    picker->answerEveryPickWith({photo});
    // The flow starts here and stops at the open sheet. It must be answered before the wait below,
    // since waiting first would leave nobody to choose and the task would not end.
    QCoro::Task<void> upload = page->photoFlowRun();
    ASSERT_TRUE(page->dialogs()->photoSheetOpen());
    page->dialogs()->choosePhotoAction(int(ProfilePhotoAction::library));
    waitForTask(std::move(upload));
    const std::optional<QString> uploaded = current().profile->avatarUrl;
    ASSERT_TRUE(uploaded) << shown.back().toStdString();
    EXPECT_EQ(page->avatarUrl(), *uploaded);
    // The picked file belongs to the user, so the upload has to leave it in place.
    EXPECT_TRUE(QFile::exists(photo));

    QCoro::Task<void> removal = page->photoFlowRun();
    page->dialogs()->choosePhotoAction(int(ProfilePhotoAction::remove));
    // Removing asks a second question. Its dialog opens only after the choice has been handled, so
    // the answer waits for it.
    ASSERT_TRUE(waitUntil([&] { return page->dialogs()->removalOpen(); }));
    page->dialogs()->answerRemoval(true);
    waitForTask(std::move(removal));
    EXPECT_TRUE(serverProfile()["avatarUrl"].is_null());
    EXPECT_TRUE(page->avatarUrl().isEmpty());
    // The exact list also shows that each of the three actions gave one message, in this order.
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Perfil atualizado."), QStringLiteral("Avatar atualizado."),
                                           QStringLiteral("Avatar removido.")}));
}

// The photo sheet's "generate" through the page: the server draws the picture, the page uploads it
// and the server's profile then names it as the avatar.
TEST_F(ProfileDevServerTest, TheProfilePageUsesAGeneratedImageAsThePhoto) {
    ASSERT_TRUE(waitUntil([&] { return current().profile.has_value(); })) << server.stderrTail().toStdString();
    navigation::Messenger messenger(async::systemClock());
    std::vector<QString> shown;
    QObject::connect(&messenger, &navigation::Messenger::currentChanged, [&] {
        if (messenger.visible()) shown.push_back(messenger.text());
        messenger.hideCurrent();
    });
    // Listened to for the whole test, so the generator keeps a listener while a picture is being
    // drawn.
    held.push_back(scope->container()->listen(avatarGeneratorProvider, [](const auto&, const auto&) {}));
    auto* dialogs = new ProfilePageDialogs();
    QByteArray drawn;
    ProfilePageSteps steps;
    // The sheet offers generation as the server answers while it is open.
    steps.choosePhotoAction = [this, dialogs](ProfilePageDialogs::SheetRequest request) {
        // The sheet is opened first and its task returned last. In between it is tied to the
        // session's availability, so "generate" can appear while the sheet is already waiting for
        // a choice.
        QCoro::Task<std::optional<ProfilePhotoAction>> answer = dialogs->choosePhotoAction(std::move(request));
        dialogs->watchGeneration(scope->container()->listen(
            avatarGenerationEnabledProvider(ana.id),
            [dialogs](const auto&, const AvatarGenerationAvailability& next) { dialogs->setGenerationAvailable(next.enabled); },
            true));
        return answer;
    };
    // Keeps the identity the page passes on, to show that the picture is asked for in the session
    // given to setSession().
    std::optional<auth::AuthenticatedSessionIdentity> askedFor;
    steps.generateImage = [this, &drawn, &askedFor](auth::AuthenticatedSessionIdentity who) {
        askedFor = who;
        // The drawn bytes are copied aside here, so the photo served at the end can be compared
        // with them.
        return drawWith(scope->container()->read(avatarGeneratorProvider), QStringLiteral("Um farol à noite"), &drawn);
    };
    ProfilePageModel page(editor(), std::move(steps), &messenger, false, dialogs);
    page.setSession(scope->identity(), true);
    page.shown();
    // No wait is needed: the profile was loaded at the start of the test, so the form is there at
    // once.
    ASSERT_EQ(page.face(), QStringLiteral("form"));

    QCoro::Task<void> flow = page.photoFlowRun();
    ASSERT_TRUE(dialogs->photoSheetOpen());
    // The choice is offered only after the server has answered that generation is available, so
    // the test must not choose before that.
    ASSERT_TRUE(waitUntil([&] { return dialogs->sheetShowsGenerate(); })) << server.stderrTail().toStdString();
    dialogs->choosePhotoAction(int(ProfilePhotoAction::generate));
    waitForTask(std::move(flow));
    EXPECT_EQ(askedFor, scope->identity());
    // An empty picture means that the flow ended before drawing; the last message shown then tells
    // why.
    ASSERT_FALSE(drawn.isEmpty()) << (shown.empty() ? std::string() : shown.back().toStdString());
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Avatar atualizado.")});

    const nlohmann::ordered_json onServer = serverProfile()["avatarUrl"];
    // Checked first because reading a string out of a null value would throw and end the test
    // without showing the answer.
    ASSERT_TRUE(onServer.is_string()) << onServer.dump();
    const QString url = QString::fromStdString(onServer.get<std::string>());
    EXPECT_TRUE(url.startsWith(QStringLiteral("/api/v1/profile/avatars/avatars/"))) << url.toStdString();
    EXPECT_EQ(page.avatarUrl(), url);
    EXPECT_EQ(current().profile->avatarUrl, url);

    // What the server now serves as the photo is the drawn picture.
    AuthenticatedAvatarModel view(container.get());
    view.setRevision(static_cast<int>(current().avatarRevision));
    view.setAvatarUrl(url);
    ASSERT_TRUE(waitUntil([&] { return view.face() == AuthenticatedAvatarModel::Picture; }))
        << view.face() << server.stderrTail().toStdString();
    // Both sides are brought to one pixel format, since images with equal colours but different
    // formats can compare as unequal.
    EXPECT_EQ(view.image().convertToFormat(QImage::Format_ARGB32),
              QImage::fromData(drawn, "PNG").convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
}  // namespace trivalo::profile
