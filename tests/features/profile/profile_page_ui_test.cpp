/*
 * Loads the profile page's QML into a window and drives it from loading to signing out, in several
 * looks and sizes. show() builds a new model and page; a load then stays pending in the gated
 * repository until the test answers or fails it, and settle() brings the result onto the screen.
 * Tests look items up by name and emit their clicked signal. Before a test shows the page again it
 * raises the session generation, so that the page loads anew.
 */
#include "features/profile/presentation/profile_page_model.h"
#include "features/profile/presentation/profile_pages.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/profile/data/avatar_exception.h"

#include "profile_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QAccessible>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <deque>

namespace trivalo::profile {
namespace {

using testing::awaitFuture;
using testing::GatedProfileRepository;
using testing::profileOf;
using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

const QString u1 = QStringLiteral("u1");

// Keeps pictures out of these tests: a download fails with the unavailable text, and nothing here
// completes an upload or a deletion.
class NoAvatars final : public AvatarRepository {
public:
    QCoro::Task<AvatarImageData> downloadAvatar(QString) override {
        // The co_return below is not reached, but it makes this function a coroutine, so the
        // exception is kept in the task and surfaces where that is awaited. Without it the throw
        // would leave the call itself.
        throw AvatarException(avatar_texts::unavailable);
        co_return AvatarImageData{};
    }
    QCoro::Task<Profile> uploadAvatar(QString) override { return awaitFuture(async::Completer<Profile>().future()); }
    QCoro::Task<Profile> deleteAvatar() override { return awaitFuture(async::Completer<Profile>().future()); }
};

// Turns the bool future of a sign-out run into the void task that the step returns: the value is
// dropped, while an error still passes through co_await. Taken by value, the future lives in the
// coroutine frame while the task is suspended.
QCoro::Task<void> finished(async::Future<bool> run) {
    co_await run;
}

class ProfilePageUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        theme::ThemeBridge::setShared(&bridge);
        ProfilePages::setShared(&pages);
        ::trivalo::testing::prepareQmlEngine(*engine);
        current.setSession(u1, 1);
    }
    // The page goes before the model because it holds the model as a plain pointer in its
    // property. Open requests and sign-outs are then failed, and the flush lets the coroutines
    // waiting on them run on before the engine goes. The shared pointers are cleared because they
    // refer to members of this fixture.
    void TearDown() override {
        object.reset();
        model.reset();
        // What the test left running fails here, so that nothing stays suspended past it.
        profiles->failUnanswered();
        for (async::Completer<bool>& run : signOutRuns)
            if (!run.isCompleted()) run.completeError(std::make_exception_ptr(std::runtime_error("test over")));
        clock.flushMicrotasks();
        engine.reset();
        ProfilePages::setShared(nullptr);
        theme::ThemeBridge::setShared(nullptr);
    }

    // Moves the clock by twice the animation time, so that a change of theme has ended before a
    // screenshot or a size check.
    void look(TrivaloUiLayout layout, bool dark, double textScale = 1.0) {
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge.setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        bridge.setTextScale(textScale);
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // A fresh page; its first load stays pending until the test answers it.
    void show(QSize size) {
        object.reset();
        model.reset();
        ProfilePageSteps steps;
        // The steps read `dialogs` when they are called, not when they are built, so they find the
        // object created further down.
        steps.choosePhotoAction = [this](ProfilePageDialogs::SheetRequest request) {
            return dialogs->choosePhotoAction(std::move(request));
        };
        steps.confirmSignOut = [this] { return dialogs->confirmSignOut(); };
        steps.signOut = [this] {
            // The run stays pending, which holds the page in its signing-out state. Adding to the
            // end of a deque leaves references to earlier completers valid.
            signOutRuns.emplace_back();
            return finished(signOutRuns.back().future());
        };
        dialogs = new ProfilePageDialogs();
        model = std::make_unique<ProfilePageModel>(controller, steps, &messenger, false, dialogs);
        model->setSession(auth::AuthenticatedSessionIdentity{u1, 1}, true);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Profile/ProfilePage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(size);
        // The page is drawn once it has a parent in the window's scene. It needs its own size
        // because the content item does not stretch its children.
        root->setParentItem(window->contentItem());
        root->setSize(size);
        settle();
    }

    // Queued continuations run first and change the state, rendering a frame then lays the items
    // out, and the pump handles what that frame set off. A check made before this call could still
    // see the old screen.
    void settle() {
        clock.flushMicrotasks();
        window->grabWindow();
        clock.pump();
    }

    // Answers the newest request. Answered calls stay in the list, hence back() and not front().
    void answerLoad(const Profile& profile) {
        ASSERT_FALSE(profiles->calls.empty());
        profiles->calls.back().answer.complete(profile);
        settle();
    }

    QQuickItem* item(const QString& name) const { return findVisible(window->contentItem(), name); }

    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("profile"), name);
    }

    Profile ana() const {
        Profile profile = profileOf(u1, QStringLiteral("https://api.test/avatars/a.png"), QStringLiteral("Ana Lima"),
                                    QStringLiteral("Gosto de café e de montanhas."));
        profile.username = QStringLiteral("ana.lima");
        return profile;
    }

    // Declared before the bridge and the messenger, which take it on construction; as members die
    // in reverse order, it also outlives them.
    async::FakeClock clock;
    theme::ThemeBridge bridge{clock};
    navigation::Navigator navigator;
    navigation::Messenger messenger{clock};
    state::ProviderContainer container;
    ProfilePages pages{container, navigator, messenger};
    std::shared_ptr<GatedProfileRepository> profiles = std::make_shared<GatedProfileRepository>();
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{u1, 1}};
    // Ignores which session is asked for and hands out the same repository and guard, so raising
    // the generation changes the controller's session but not who answers it.
    CurrentProfileController current{[this](const QString&, int64_t) {
        return std::optional(CurrentProfileController::SessionAccess{profiles, life.guard()});
    }};
    ProfileController controller{profiles, std::make_shared<NoAvatars>(), current};
    ProfilePageDialogs* dialogs = nullptr;
    std::deque<async::Completer<bool>> signOutRuns;  // signing out runs until the test ends
    int64_t generation = 1;
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<ProfilePageModel> model;
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
};

// Runs 16 rounds: 2 layouts, 2 languages, 2 modes and 2 widths. Six screenshots a round make 96,
// and the failed load and its retry make 32 requests.
TEST_F(ProfilePageUiTest, EveryFaceInEveryLook) {
    const struct {
        const char* name;
        QSize size;
    } widths[] = {{"narrow", {360, 900}}, {"wide", {1000, 900}}};
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::violetBloom}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                for (const auto& width : widths) {
                    const QString suffix = QStringLiteral("%1-%2-%3-%4")
                                               .arg(english ? "en" : "pt", dark ? "dark" : "light", toWire(layout), width.name);
                    // A fresh session each time, so that the page loads.
                    current.setSession(u1, ++generation);
                    show(width.size);
                    ASSERT_TRUE(item(QStringLiteral("profile-loading"))) << suffix.toStdString();
                    shoot(QStringLiteral("loading-") + suffix);

                    profiles->calls.back().answer.completeError(
                        std::make_exception_ptr(ProfileException(profile_texts::loadFailed)));
                    settle();
                    ASSERT_TRUE(item(QStringLiteral("profile-load-error")));
                    ASSERT_TRUE(item(QStringLiteral("retry-profile")));
                    shoot(QStringLiteral("error-") + suffix);

                    // Emitting the signal by name needs no pointer position, so the button may lie
                    // outside the visible part of the window.
                    QMetaObject::invokeMethod(item(QStringLiteral("retry-profile")), "clicked");
                    settle();
                    answerLoad(ana());
                    ASSERT_TRUE(item(QStringLiteral("profile-identity")));
                    EXPECT_TRUE(item(QStringLiteral("copy-profile-username")));
                    EXPECT_TRUE(item(QStringLiteral("profile-username")));
                    EXPECT_TRUE(item(QStringLiteral("profile-contact-link")));
                    EXPECT_FALSE(item(QStringLiteral("save-profile"))->isEnabled());
                    shoot(QStringLiteral("form-") + suffix);

                    QMetaObject::invokeMethod(item(QStringLiteral("select-profile-avatar")), "clicked");
                    settle();
                    settle();  // the sheet takes its height once its rows are laid out
                    ASSERT_TRUE(item(QStringLiteral("profile-photo-camera")));
                    EXPECT_TRUE(item(QStringLiteral("remove-profile-avatar")));
                    EXPECT_FALSE(item(QStringLiteral("profile-photo-generate")));
                    shoot(QStringLiteral("photo-sheet-") + suffix);
                    QMetaObject::invokeMethod(item(QStringLiteral("close-profile-photo-sheet")), "clicked");
                    settle();
                    // Closing the sheet without a choice must end the photo step too, or the model
                    // would still count as busy with no sheet on screen.
                    EXPECT_FALSE(model->changingPhoto());

                    QMetaObject::invokeMethod(item(QStringLiteral("logout-account")), "clicked");
                    settle();
                    ASSERT_TRUE(item(QStringLiteral("confirm-logout")));
                    shoot(QStringLiteral("sign-out-question-") + suffix);
                    QMetaObject::invokeMethod(item(QStringLiteral("confirm-logout")), "clicked");
                    settle();
                    ASSERT_TRUE(item(QStringLiteral("logout-progress")));
                    // Announced by screen readers as soon as it shows.
                    QAccessibleInterface* announced =
                        QAccessible::queryAccessibleInterface(item(QStringLiteral("profile-signing-out")));
                    ASSERT_TRUE(announced);
                    EXPECT_EQ(announced->role(), QAccessible::AlertMessage);
                    EXPECT_EQ(announced->text(QAccessible::Name),
                              english ? QStringLiteral("Signing out") : QStringLiteral("A terminar sessão"));
                    shoot(QStringLiteral("signing-out-") + suffix);
                }
            }
        }
    }
}

// Pins the switch point from both sides: at text scale 1.0 a card of 249 px stacks and one of 250
// px does not. At 1.6 the same 250 px stack again, so the limit depends on the text size as well
// as the width.
TEST_F(ProfilePageUiTest, IdentityCardStacksWhenNarrowOrTheTextIsLarge) {
    // The card is the window less 16 px on each side.
    const struct {
        int cardWidth;
        double textScale;
        const char* layout;
    } cases[] = {{249, 1.0, "profile-identity-column"}, {250, 1.0, "profile-identity-row"}, {250, 1.6, "profile-identity-column"}};
    for (const auto& c : cases) {
        look(TrivaloUiLayout::panoramaDark, false, c.textScale);
        current.setSession(u1, ++generation);
        // Adds the margins back: a 250 px card needs a window of 282 px.
        show({c.cardWidth + 32, 900});
        answerLoad(ana());
        QQuickItem* card = item(QStringLiteral("profile-identity"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->width(), c.cardWidth) << c.textScale;
        EXPECT_TRUE(item(QString::fromLatin1(c.layout))) << c.cardWidth << " x" << c.textScale;
    }
}

TEST_F(ProfilePageUiTest, EditingEnablesTheSaveAndAProfileWithoutUsernameHasNoCopyButton) {
    look(TrivaloUiLayout::panoramaDark, true);
    show({420, 900});
    answerLoad(profileOf(u1));
    EXPECT_FALSE(item(QStringLiteral("copy-profile-username")));
    EXPECT_FALSE(item(QStringLiteral("profile-username")));
    QQuickItem* field = item(QStringLiteral("profile-display-name"));
    ASSERT_TRUE(field);
    // Setting the property stands in for typing. The page must pass the text on to the controller,
    // and its difference from the loaded name "Ana" is what makes the profile worth saving.
    field->setProperty("text", QStringLiteral("Bia"));
    settle();
    EXPECT_EQ(controller.state().displayName, QStringLiteral("Bia"));
    EXPECT_TRUE(item(QStringLiteral("save-profile"))->isEnabled());
}

// On a short window the display-name row starts below the visible area: the name line scrolls
// just far enough to show it whole and puts the cursor in it; the row's own edit button then
// leaves the view where it is.
TEST_F(ProfilePageUiTest, TheNameLineScrollsTheNameRowIntoViewAndFocusesIt) {
    look(TrivaloUiLayout::panoramaDark, false);
    // The low height is what puts the row out of view; the ASSERT_GT below confirms it, since
    // otherwise no scrolling would be tested.
    show({420, 300});
    answerLoad(ana());
    QQuickItem* scroller = item(QStringLiteral("profile-scroll"));
    QQuickItem* row = item(QStringLiteral("profile-display-name-row"));
    QQuickItem* field = item(QStringLiteral("profile-display-name"));
    ASSERT_TRUE(scroller && row && field);
    const auto contentY = [&] { return scroller->property("contentY").toReal(); };
    // The row's lower edge in the scroller's coordinates: a value above the scroller's height lies
    // below the visible area. It is computed at each call because it moves with contentY.
    const auto bottomInView = [&] { return row->mapToItem(scroller, QPointF(0, row->height())).y(); };
    ASSERT_EQ(contentY(), 0);
    ASSERT_GT(bottomInView(), scroller->height()) << "the row must start out of view";

    QMetaObject::invokeMethod(item(QStringLiteral("profile-name-line")), "clicked");
    settle();
    // "Just far enough" means that the two lower edges meet; half a pixel is left for rounding.
    EXPECT_NEAR(bottomInView(), scroller->height(), 0.5);
    EXPECT_GT(contentY(), 0);
    EXPECT_TRUE(field->hasActiveFocus());

    const qreal shown = contentY();
    // Takes the cursor out of the field, so that the last check proves the edit button put it
    // back.
    root->forceActiveFocus();
    ASSERT_FALSE(field->hasActiveFocus());
    QMetaObject::invokeMethod(item(QStringLiteral("profile-display-name-edit")), "clicked");
    settle();
    EXPECT_EQ(contentY(), shown);
    EXPECT_TRUE(field->hasActiveFocus());
}

}  // namespace
}  // namespace trivalo::profile
