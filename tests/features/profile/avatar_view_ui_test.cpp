/*
 * Renders the avatar component and the avatar generation page in a real QML scene and checks what
 * they show. The harness supplies a container with a fake repository, HTTP client and clock; the
 * fixture shares that container with the avatar model, applies a theme, places a component in the
 * window and finds items by object name. Nothing is answered until a test completes a download or
 * an HTTP exchange and pumps the clock, so waiting states can be inspected and photographed.
 * Several tests repeat their checks over layouts, languages and brightness, and save a screenshot
 * of each look.
 */
#include "features/profile/avatar_view/authenticated_avatar_model.h"
#include "features/profile/presentation/avatar_generation_page.h"

#include "avatar_view_harness.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/font_choice.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>


namespace trivalo::profile {
namespace {

using Face = AuthenticatedAvatarModel::Face;
using testing::AvatarViewHarness;
using testing::pngPicture;
using theme::TrivaloUiLayout;
using trivalo::testing::FakeHttpClient;
using ::trivalo::testing::findVisible;

// Must stay equal to bob's address in the scene below: caching a picture under it is what gives
// those items something to show.
const QString cached = QStringLiteral("/api/v1/users/bob/avatar");
const QString pending = QStringLiteral("/api/v1/users/carol/avatar");

// Circles of several sizes: without an address, the same cached picture twice, and a download
// still on its way; then full views with a picture, a download on its way and nothing.
const QByteArray scene = QByteArrayLiteral(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Avatars
Rectangle {
    color: Theme.colors.surface
    Row {
        x: 16; y: 16; spacing: 16
        AuthenticatedAvatar { objectName: "placeholder"; radius: 28 }
        AuthenticatedAvatar { objectName: "picture-small"; avatarUrl: "/api/v1/users/bob/avatar"; radius: 20 }
        AuthenticatedAvatar { objectName: "picture-large"; avatarUrl: " /api/v1/users/bob/avatar "; radius: 40 }
        AuthenticatedAvatar { objectName: "pending-small"; avatarUrl: "/api/v1/users/carol/avatar"; radius: 20 }
        AuthenticatedAvatar { objectName: "pending-large"; avatarUrl: "/api/v1/users/carol/avatar"; radius: 40 }
    }
    Row {
        x: 16; y: 112; spacing: 16
        AuthenticatedAvatar { objectName: "full-picture"; width: 180; height: 220; fullView: true
                              allowDownload: false; avatarUrl: "/api/v1/users/bob/avatar" }
        AuthenticatedAvatar { objectName: "full-loading"; width: 180; height: 220; fullView: true
                              avatarUrl: "/api/v1/users/carol/avatar" }
        AuthenticatedAvatar { objectName: "full-unavailable"; width: 180; height: 220; fullView: true }
    }
}
)");

class AvatarViewUiTest : public ::testing::Test {
protected:
    // The harness is built in the constructor because `stage` is initialised from its clock. For
    // the same reason `h` has to stay declared before `stage`.
    explicit AvatarViewUiTest(bool cacheEnabled = true) : h(std::make_unique<AvatarViewHarness>(cacheEnabled)) {}

    std::unique_ptr<AvatarViewHarness> h;
    ::trivalo::testing::ThemedScene stage{h->clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    // The avatars are created by the QML engine and can't be handed a container, so the model
    // takes it from this shared pointer. It has to be set before the first scene is loaded.
    void SetUp() override {
        AuthenticatedAvatarModel::setSharedContainer(h->container.get());
    }

    // The order matters: the items go before the engine that runs them, and the pump lets work
    // they left behind finish while the harness still exists. The shared pointers are cleared
    // last, so that the next test can't reach objects of this one.
    void TearDown() override {
        object.reset();
        stage.engine.reset();
        h->clock.pump();
        AuthenticatedAvatarModel::setSharedContainer(nullptr);
        theme::ThemeBridge::setShared(nullptr);
    }

    void look(TrivaloUiLayout layout, bool dark) {
        const QString family = theme::fontFamily(theme::AppearancePreferences{}.font);
        stage.bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout, theme::AppearanceAccent::automatic, family),
                          theme::TrivaloTheme::darkFor(layout, theme::AppearanceAccent::automatic, family));
        stage.bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        // Advances past the theme animation, twice its length, so that colours have settled before
        // anything is checked or photographed.
        h->clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // The old page is dropped first and `root` cleared, so after a failed load `root` is null and
    // not a dangling pointer. ASSERT only leaves this helper, so callers must check for the
    // failure themselves, through ASSERT_NO_FATAL_FAILURE or `root`.
    void place(QQmlComponent& component, const QVariantMap& properties, QSize size) {
        object.reset();
        root = nullptr;
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(properties));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        root->setParentItem(stage.window->contentItem());
        root->setSize(size);
        // Grabbing the window forces a layout and a frame without waiting for the screen. The pump
        // then runs the lookups that the new items have started.
        stage.window->grabWindow();
        h->clock.pump();
    }

    void showScene(QSize size = {620, 360}) {
        QQmlComponent component(stage.engine.get());
        component.setData(scene, QUrl(QStringLiteral("qrc:/avatar-scene.qml")));
        place(component, {}, size);
    }

    // Check with ASSERT_TRUE(root) after it: a failed load leaves no page.
    std::unique_ptr<AvatarGenerationPageModel> showGenerationPage(QSize size) {
        // The identity equals the harness's default session, alice in generation 3, so the page
        // starts with its session open. The page holds only a plain pointer to this model: the
        // caller must keep the model alive until `object` is reset.
        auto model = std::make_unique<AvatarGenerationPageModel>(*h->container, auth::AuthenticatedSessionIdentity{QStringLiteral("alice"), 3},
                                                                 [](std::optional<QByteArray>) {});
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Profile/AvatarGenerationPage.qml")));
        place(component, {{"model", QVariant::fromValue<QObject*>(model.get())}}, size);
        return model;
    }

    // A missing item is reported here by name and gives -1, so the caller's comparison fails too
    // instead of dereferencing null.
    int face(const char* name) const {
        QQuickItem* avatar = findVisible(root, QString::fromLatin1(name));
        EXPECT_TRUE(avatar) << name;
        return avatar ? avatar->property("face").toInt() : -1;
    }

    // Null when no visible item has the name; the tests use that to assert that something is not
    // shown.
    QQuickItem* item(const char* name) const { return findVisible(root, QString::fromLatin1(name)); }

    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("profile"), name);
    }
};

// Builds the common end of the screenshot names: Portuguese, dark gives "pt-dark-" followed by the
// layout's wire name. Language, brightness and layout all take part, so the passes of a loop don't
// overwrite each other's images.
QString lookName(TrivaloUiLayout layout, bool english, bool dark) {
    return QStringLiteral("%1-%2-%3").arg(english ? "en" : "pt", dark ? "dark" : "light", toWire(layout));
}

TEST_F(AvatarViewUiTest, TheAvatarInEachFace) {
    // Written once, before the loops: the harness and its cache last through all 2 x 2 x 2 = 8
    // passes, so bob's items never need the server.
    h->cachePicture(cached, pngPicture(24));
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::neon}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                // The count keeps growing from pass to pass because each new scene asks again for
                // carol's picture, which is never answered here. Only the difference belongs to
                // this pass.
                const int downloadsBefore = h->repository->downloads;
                ASSERT_NO_FATAL_FAILURE(showScene());
                EXPECT_EQ(face("placeholder"), Face::Placeholder);
                EXPECT_EQ(face("picture-small"), Face::Picture);
                EXPECT_EQ(face("picture-large"), Face::Picture);
                // With the caches on, a circle that waits shows the plain person. The ring of
                // PersonLoading is expected only in the fixture without caches.
                EXPECT_EQ(face("pending-small"), Face::Person);
                EXPECT_EQ(face("full-picture"), Face::Picture);
                EXPECT_EQ(face("full-loading"), Face::Loading);
                EXPECT_EQ(face("full-unavailable"), Face::Unavailable);
                EXPECT_TRUE(item("avatar-full-progress"));
                QQuickItem* unavailable = item("avatar-unavailable");
                ASSERT_TRUE(unavailable);
                EXPECT_EQ(unavailable->property("text").toString(),
                          english ? QStringLiteral("Profile photo unavailable.") : QStringLiteral("Foto do perfil indisponível."));
                // Both circles of carol and her full view: one lookup for the circles (whatever
                // their size), one for the full view, which never shares the caches' lookups.
                EXPECT_EQ(h->repository->downloads - downloadsBefore, 2);
                shoot(QStringLiteral("avatar-faces-") + lookName(layout, english, dark));
            }
        }
    }
}

// Two circles of one person at different sizes wait for the same download and show its picture
// together; without caches a ring turns over the person glyph meanwhile.
// The full view zooms between 1 and 4 times around the point under the pointer.
TEST_F(AvatarViewUiTest, TheFullViewZoomsWithinItsLimits) {
    h->cachePicture(cached, pngPicture(24));
    look(TrivaloUiLayout::graphiteCopper, false);
    ASSERT_NO_FATAL_FAILURE(showScene());
    QQuickItem* full = item("full-picture");
    ASSERT_TRUE(full);
    QQuickItem* flick = findVisible(full, QStringLiteral("avatar-full-view"));
    ASSERT_TRUE(flick);
    // Calls the function defined in QML, whose parameters are untyped and therefore passed as
    // QVariant, and reads back the zoom that was really applied after limiting.
    const auto zoomTo = [&](double zoom, QPointF point) {
        QMetaObject::invokeMethod(full, "zoomTo", Q_ARG(QVariant, zoom), Q_ARG(QVariant, point));
        return full->property("zoom").toDouble();
    };
    // A request for 0.5 is raised to 1, so the next step starts from the unscaled picture with no
    // offset.
    EXPECT_DOUBLE_EQ(zoomTo(0.5, {90, 110}), 1);
    // At zoom 2 the 180 x 220 view has 360 x 440 of content. The point (90, 110) moves to (180,
    // 220), and keeping it under the pointer takes an offset of 180 - 90 = 90 and 220 - 110 = 110.
    EXPECT_DOUBLE_EQ(zoomTo(2, {90, 110}), 2);
    // The centre stays under the pointer: the view shows the middle half of the picture.
    EXPECT_DOUBLE_EQ(flick->property("contentX").toDouble(), 90);
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), 110);
    // 9 is cut to 4, so the content is 4 x 180 = 720 wide.
    EXPECT_DOUBLE_EQ(zoomTo(9, {0, 0}), 4);
    EXPECT_DOUBLE_EQ(flick->property("contentWidth").toDouble(), 4 * 180);
    shoot(QStringLiteral("avatar-full-view-zoomed-pt-light-graphite_copper"));
}

// Passes false to the harness, which turns the avatar caches off. A separate fixture is needed
// because the setting is fixed when the container is built.
class AvatarViewWithoutCachesUiTest : public AvatarViewUiTest {
protected:
    AvatarViewWithoutCachesUiTest() : AvatarViewUiTest(false) {}
};

TEST_F(AvatarViewWithoutCachesUiTest, CirclesOfOnePersonShareTheirDownload) {
    look(TrivaloUiLayout::graphiteCopper, false);
    ASSERT_NO_FATAL_FAILURE(showScene());
    EXPECT_EQ(face("pending-small"), Face::PersonLoading);
    EXPECT_EQ(face("pending-large"), Face::PersonLoading);
    EXPECT_TRUE(item("avatar-progress"));
    EXPECT_EQ(face("picture-small"), Face::PersonLoading);  // nothing is kept in memory without caches
    shoot(QStringLiteral("avatar-faces-without-caches-pt-light-graphite_copper"));
    // bob's two circles share one download and carol's two another; the downloading full view
    // has its own, and the cache-only one has nowhere to look.
    EXPECT_EQ(h->repository->downloads, 3);
    // All three downloads wait on the repository's single answer, so completing it once serves
    // bob's circles, carol's circles and the full view together.
    h->repository->answer.complete(pngPicture(30));
    h->clock.pump();
    for (const char* name : {"picture-small", "picture-large", "pending-small", "pending-large", "full-loading"})
        EXPECT_EQ(face(name), Face::Picture) << name;
    EXPECT_FALSE(item("avatar-progress"));
    // This full view has allowDownload set to false, and without caches there is no other source,
    // so the finished downloads don't change it.
    EXPECT_EQ(face("full-picture"), Face::Unavailable);
    shoot(QStringLiteral("avatar-faces-downloaded-pt-light-graphite_copper"));
}

TEST_F(AvatarViewUiTest, TheGenerationPageInEachState) {
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::neon}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                const QString suffix = lookName(layout, english, dark);
                // Starts each pass with a fresh page and model. With an empty description there is
                // nothing to generate from and no image to use, so one button is disabled and the
                // other absent.
                auto model = showGenerationPage({400, 720});
                ASSERT_TRUE(root);
                EXPECT_FALSE(item("avatar-generation-use"));
                EXPECT_FALSE(item("avatar-generation-generate")->isEnabled());
                shoot(QStringLiteral("avatar-generation-idle-") + suffix);

                // Sets the text as typing would and then checks that it reached the model, since
                // the model's description is what enables the button.
                item("avatar-generation-description")->setProperty("text", QStringLiteral("Um farol à noite"));
                EXPECT_EQ(model->description(), QStringLiteral("Um farol à noite"));
                QMetaObject::invokeMethod(item("avatar-generation-generate"), "clicked");
                // The click only queues the request. The pump sends it, and the page stays busy
                // until the exchange is answered below.
                h->clock.pump();
                ASSERT_TRUE(model->busy());
                EXPECT_TRUE(item("avatar-generation-progress"));
                EXPECT_FALSE(item("avatar-generation-description")->isEnabled());
                shoot(QStringLiteral("avatar-generation-generating-") + suffix);

                // back() is the exchange opened by the latest click. The answer needs both a real
                // PNG and an image content type to stand for a successful drawing.
                h->http->exchanges().back()->answer(FakeHttpClient::reply(
                    200, testing::imageBytes("png", 64), {{QStringLiteral("content-type"), QStringLiteral("image/png")}}));
                h->clock.pump();
                ASSERT_TRUE(model->hasPreview());
                EXPECT_TRUE(item("avatar-generation-preview"));
                EXPECT_TRUE(item("avatar-generation-use"));
                EXPECT_EQ(item("avatar-generation-generate")->property("text").toString().contains(
                              english ? QStringLiteral("Generate another image") : QStringLiteral("Gerar outra imagem")),
                          true);
                shoot(QStringLiteral("avatar-generation-preview-") + suffix);

                // The second attempt starts with a preview already on the page. When it fails with
                // 503, the error appears beside that preview, which must not be lost.
                QMetaObject::invokeMethod(item("avatar-generation-generate"), "clicked");
                h->clock.pump();
                h->http->exchanges().back()->answer(FakeHttpClient::reply(503));
                h->clock.pump();
                QQuickItem* error = item("avatar-generation-error");
                ASSERT_TRUE(error);
                EXPECT_EQ(error->property("text").toString(),
                          english ? QStringLiteral("Image creation is unavailable for this installation.")
                                  : QStringLiteral("A criação de imagens está indisponível nesta instalação."));
                EXPECT_TRUE(item("avatar-generation-preview"));
                shoot(QStringLiteral("avatar-generation-error-") + suffix);

                // Ending the session replaces the page's controls with a notice straight away; no
                // pump is needed for the change to show.
                h->setScope(std::nullopt);
                EXPECT_TRUE(item("avatar-generation-session-ended"));
                EXPECT_FALSE(item("avatar-generation-generate"));
                shoot(QStringLiteral("avatar-generation-session-ended-") + suffix);
                // Removes the page while its model still exists, then signs alice in again,
                // because the harness is shared and the next pass expects an open session.
                object.reset();
                h->setScope(AvatarSessionScope{QStringLiteral("alice"), 3, true});
            }
        }
    }
}

// The description stops at 500 characters, as the counter shows.
TEST_F(AvatarViewUiTest, TheDescriptionTakesAtMostFiveHundredCharacters) {
    look(TrivaloUiLayout::graphiteCopper, false);
    auto model = showGenerationPage({400, 720});
    ASSERT_TRUE(root);
    QQuickItem* field = item("avatar-generation-description");
    // One character too many: the field must cut 501 to 500, and the model and the counter must
    // both see the shortened text. A full description is still valid, so generating stays
    // possible.
    field->setProperty("text", QString(501, u'a'));
    EXPECT_EQ(field->property("text").toString().size(), 500);
    EXPECT_EQ(model->description().size(), 500);
    EXPECT_EQ(item("avatar-generation-counter")->property("text").toString(), QStringLiteral("500/500"));
    EXPECT_TRUE(model->canGenerate());
    // `model` is local and is destroyed before TearDown runs, so the page that points to it has to
    // go first.
    object.reset();
}

}  // namespace
}  // namespace trivalo::profile
