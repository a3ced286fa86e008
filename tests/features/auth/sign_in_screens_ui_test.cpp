// Offscreen pictures of the sign-in pages in Portuguese and English for a person to look at.
// The test asserts only that each page shows the items it should; the PNGs are written under
// the build folder and their paths printed.

#include "features/auth/presentation/configured_login_model.h"
#include "features/auth/presentation/login_page_model.h"

#include "auth_fakes.h"
#include "auth_test_support.h"
#include "core/navigation/messenger.h"
#include "core/theme/theme_bridge.h"
#include "features/auth/application/auth_controller.h"
#include "sign_in_fakes.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <iostream>
#include <utility>

namespace trivalo::auth {
namespace {

using testing::emailPolicy;

// Gives the code form a fixed region, so the calling code in the pictures doesn't depend on the
// machine that runs the tests.
QCoro::Task<std::optional<QString>> brazil() { co_return QStringLiteral("BR"); }

// Builds the real QML page over the same models and fakes, renders it and also types into it. A
// typical test puts the model into a state by completing a held request, pumps the clock and calls
// shoot(), which makes its own page for each language.
class SignInScreensTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<testing::ScriptedSecureStore> secure = std::make_shared<testing::ScriptedSecureStore>();
    SessionMutationLock lock;
    std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(secure, lock);
    std::unique_ptr<AuthController> controller = std::make_unique<AuthController>(
        std::make_shared<testing::FakeAuthRepository>(), store, std::make_shared<InMemoryTokenStore>(), true, clock);
    std::shared_ptr<testing::FakeConfiguredLoginApi> api = std::make_shared<testing::FakeConfiguredLoginApi>();
    navigation::Messenger messenger{clock};
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    // One engine for the whole run, as the app has.
    static QQmlEngine& engine() {
        // Created on first use. Because TearDownTestSuite resets the pointer to null as it deletes
        // the engine, a later call would build a new one and not use the deleted object.
        if (!sharedEngine) {
            sharedEngine = new QQmlEngine;
            ::trivalo::testing::prepareQmlEngine(*sharedEngine);
        }
        return *sharedEngine;
    }
    // While the application still runs: what the engine's script heap holds goes with it.
    static void TearDownTestSuite() { delete std::exchange(sharedEngine, nullptr); }
    // A plain pointer on purpose: a static owner would destroy the engine at process exit, after
    // the application object is gone.
    static inline QQmlEngine* sharedEngine = nullptr;

    void SetUp() override {
        testing::launch(controller->restore());
        clock.pump();
        // QML keeps the singleton for the whole process, so it outlives every test's clock.
        static theme::ThemeBridge* themeBridge = [] {
            using L = theme::TrivaloUiLayout;
            // Runs on the system clock, unlike everything else here, because the fixture's clock
            // dies with each test. The static makes this block run once; later tests share the
            // same bridge.
            auto* bridge = new theme::ThemeBridge(async::systemClock());
            bridge->setMode(theme::ThemeMode::dark);
            bridge->setThemes(L::panoramaDark, theme::TrivaloTheme::lightFor(L::panoramaDark),
                              theme::TrivaloTheme::darkFor(L::panoramaDark));
            return bridge;
        }();
        theme::ThemeBridge::setShared(themeBridge);
    }

    // The platform is fixed to windows, so the flag alone decides between the configured page and
    // the legacy one. The model keeps raw pointers to the fixture's clock, controller and
    // messenger, so a test that replaces the controller does it before calling this.
    std::unique_ptr<LoginPageModel> loginPage(bool configured) {
        LoginPageServices services;
        services.loginPlatform = QStringLiteral("windows");
        services.useApiServices = configured;
        services.codeForm.api = api;
        services.codeForm.controller = controller.get();
        services.codeForm.clock = &clock;
        services.codeForm.regionReader = [] { return brazil(); };
        services.codeForm.messenger = &messenger;
        auto model = std::make_unique<LoginPageModel>(std::move(services));
        clock.pump();
        return model;
    }

    // The sign-in page over `model`, in a window of its own.
    struct Shown {
        std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
        // Declared after the window, so the page is destroyed before the window that displays it.
        // The item below is the same object seen as a QQuickItem and owns nothing.
        std::unique_ptr<QObject> object;
        QQuickItem* item = nullptr;
    };
    Shown show(LoginPageModel& model) {
        Shown shown;
        QQmlComponent component(&engine(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Auth/LoginPage.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is passed as an initial property, so it is already set when the page's
        // bindings are first evaluated. Set after creation, they would run once against no model
        // and could raise QML warnings.
        shown.object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}}));
        shown.item = qobject_cast<QQuickItem*>(shown.object.get());
        EXPECT_TRUE(shown.item) << component.errorString().toStdString();
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // recorded and an empty item handed back. Callers check it before use.
        if (!shown.item) return shown;
        shown.window->resize(520, 760);
        // This sets the visual parent, which is what gets the page drawn. Ownership stays with the
        // unique_ptr in Shown.
        shown.item->setParentItem(shown.window->contentItem());
        shown.item->setSize(QSizeF(520, 760));
        clock.pump();
        return shown;
    }

    // Shows the page in both languages, saves a PNG of each and checks the named items.
    void shoot(LoginPageModel& model, const QString& name, const QStringList& expectedItems,
               const std::function<void()>& prepare = {}) {
        // Portuguese first, then English. The page is created anew under each language, so these
        // pictures don't show whether an open page follows a switch; a separate test does that.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            // Runs once per language, before the page is built, so whatever it does to the model
            // happens twice.
            if (prepare) prepare();
            Shown shown = show(model);
            QQuickItem* item = shown.item;
            // Ends this helper but not the test that called it, which goes on to its next picture.
            ASSERT_TRUE(item);
            QQuickWindow& window = *shown.window;
            for (const QString& objectName : expectedItems) {
                // Searches the whole tree below the page by object name. isVisible() also takes
                // the parents into account, so an item inside a hidden section counts as not
                // shown.
                auto* found = item->findChild<QQuickItem*>(objectName);
                EXPECT_TRUE(found && found->isVisible()) << name.toStdString() << ": " << objectName.toStdString();
            }
            const QString folder = QStringLiteral(TRIVALO_BINARY_DIR) + QStringLiteral("/screenshots/sign_in");
            QDir().mkpath(folder);
            // The name and language make the file name: "legacy" gives legacy-pt.png and
            // legacy-en.png. A second run writes over the files of the first.
            const QString path = folder + QStringLiteral("/%1-%2.png").arg(name, english ? "en" : "pt");
            // The window is rendered without being shown, which is enough for a picture. The
            // typing test below does need a shown window.
            const QImage image = window.grabWindow();
            EXPECT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(path));
            std::cout << "screenshot: " << path.toStdString() << std::endl;
        }
    }
};

TEST_F(SignInScreensTest, LegacyPage) {
    auto model = loginPage(false);
    shoot(*model, "legacy", {"legacy-login-page", "legacy-login-email", "legacy-login-password",
                             "legacy-login-primary", "legacy-login-toggle", "legacy-login-forgot"},
          [&] { model->legacyPage()->submit(); });
}

TEST_F(SignInScreensTest, ConfiguredPageStates) {
    auto model = loginPage(true);
    // Borrowed from the login page model, which must stay alive as long as this pointer is used.
    ConfiguredLoginModel* page = model->configuredPage();
    // No answer has been given to the policy request yet, so the page stays in its loading state
    // for both pictures.
    shoot(*model, "policy-loading", {"configured-login-page", "configured-login-progress"});

    api->policies.back().completeError(std::make_exception_ptr(Exception("offline")));
    clock.pump();
    shoot(*model, "policy-failed", {"configured-login-failure", "configured-login-retry"});

    // Each reload opens a new request, which back() then refers to. Completing it without the
    // reload would address a request that has already been answered.
    page->reload();
    LoginPolicy admin = emailPolicy();
    // With no configured sign-in, passwordlessOnly decides between the two remaining views: set,
    // the page points to the administrator; unset, as in the last step of this test, it falls back
    // to the legacy form.
    admin.configured = false;
    admin.passwordlessOnly = true;
    api->policies.back().complete(admin);
    clock.pump();
    shoot(*model, "policy-admin", {"configured-login-admin", "configured-login-refresh"});

    page->reload();
    LoginPolicy unconfigured = emailPolicy();
    unconfigured.configured = false;
    api->policies.back().complete(unconfigured);
    clock.pump();
    shoot(*model, "policy-fallback", {"legacy-login-page", "legacy-login-email"});
}

TEST_F(SignInScreensTest, KeyStoreUnavailable) {
    secure->inner().failEverything();
    // The controller from SetUp has already restored from a working store, so a new one is needed
    // to meet the failure. It has to be in place before loginPage() copies its pointer.
    controller = std::make_unique<AuthController>(std::make_shared<testing::FakeAuthRepository>(), store,
                                                  std::make_shared<InMemoryTokenStore>(), true, clock);
    testing::launch(controller->restore());
    clock.pump();
    for (const bool configured : {true, false}) {
        auto model = loginPage(configured);
        // The notice belongs to the page around both sign-in variants, so it is expected with
        // either.
        shoot(*model, configured ? "key-store-unavailable" : "key-store-unavailable-legacy",
              {"login-key-store-notice", configured ? "configured-login-page" : "legacy-login-page"});
    }
    api->dropHeld();  // the policy requests the pages left waiting
    clock.pump();
}

TEST_F(SignInScreensTest, CodeFormSteps) {
    auto model = loginPage(true);
    ConfiguredLoginModel* page = model->configuredPage();
    LoginPolicy policy = emailPolicy();
    policy.publicDemo = true;
    policy.demoCode = QStringLiteral("123456");
    api->policies.back().complete(policy);
    clock.pump();
    // One form serves the whole test. It is taken through its steps in order, and each picture
    // depends on the state left by the calls before it.
    CodeFormModel* form = page->codeForm();
    ASSERT_TRUE(form);
    shoot(*model, "code-entry", {"code-form", "code-form-title", "code-form-address", "code-form-primary",
                                  "code-form-demo", "code-form-demo-notice"});

    form->setAddress("ana@example.com");
    form->submit();
    api->starts.back().complete(QStringLiteral("c1"));
    clock.pump();
    form->submit();  // no code yet: the field shows its error
    shoot(*model, "code-sent", {"code-form-guidance", "code-form-code", "code-form-resend", "code-form-back"});

    form->setCode("654321");
    form->submit();
    // A profile request without tokens, so the form goes on to the profile step and doesn't sign
    // in.
    api->verifies.back().complete(LoginDecision{LoginProfileRequest{QStringLiteral("p1"), QStringLiteral("Ana")}, {}});
    clock.pump();
    // The hyphen is not allowed in a username, so the submit stays on this step and the picture
    // shows the field's error.
    form->setUsername("a-b");
    form->submit();
    // The phone field is looked up by this Portuguese object name in the English pass too, so it
    // must not be translated in the QML.
    shoot(*model, "code-profile", {"code-form-name", "code-form-username", "Telefone com código do país",
                                    "code-form-photo", "code-form-primary"});

    form->reset();
    // Opened by the button's action and not by the visitor address. No code is typed before
    // enter() below, and the demo still opens its rooms.
    form->openDemo();
    ASSERT_TRUE(model->demo());
    shoot(*model, "demo-entry", {"public-demo", "public-demo-code-line", "public-demo-primary"});
    model->demo()->enter();
    shoot(*model, "demo-inside", {"public-demo-rooms"});
    model->demo()->showRoom(1);
    model->demo()->send(QStringLiteral("Até sábado!"));
    shoot(*model, "demo-room", {"public-demo-message"});
    model->demo()->close();
    clock.pump();
    // The closed demo is deleted with deleteLater(), and no event loop runs here to carry that
    // out. Sending the deferred deletions by hand does it, after which the root must report no
    // demo.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(model->demo(), nullptr);

    form->setAddress("ana@example.com");
    form->submit();
    // back() is the second start request by now; the first was answered earlier in this test.
    api->starts.back().completeError(
        std::make_exception_ptr(network::ApiException(network::ApiErrorKind::server, "x", 429)));
    clock.pump();
    shoot(*model, "code-error", {"code-form-message", "code-form-refresh"});
}

// Keys typed once a step shows go to that step's field: the code, not the hidden address the
// code was sent to; then the name of the new profile.
TEST_F(SignInScreensTest, EachStepOfTheCodeFormTakesTheKeysForItsFirstField) {
    auto model = loginPage(true);
    api->policies.back().complete(emailPolicy());
    clock.pump();
    CodeFormModel* form = model->configuredPage()->codeForm();
    ASSERT_TRUE(form);
    // One page is kept through all the steps, because the point is how focus moves inside an open
    // page.
    Shown shown = show(*model);
    ASSERT_TRUE(shown.item);
    // Key events go to the active focus item of the window, so the window has to be shown and
    // activated first.
    shown.window->show();
    shown.window->requestActivate();
    // The named element is a wrapper around the real text field, which it offers through its
    // "input" property. Returns null when either is missing.
    const auto input = [&shown](const char* field) {
        auto* item = shown.item->findChild<QQuickItem*>(QString::fromLatin1(field));
        return item ? item->property("input").value<QQuickItem*>() : nullptr;
    };
    const auto type = [&shown](const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(shown.window.get(), *c);
    };
    QQuickItem* address = input("code-form-address");
    ASSERT_TRUE(address);
    // The sole place where focus is set by hand. From here on the page must move it, and the later
    // typing fails if it does not.
    address->forceActiveFocus();
    type("ana@example.com");
    ASSERT_EQ(form->address(), QStringLiteral("ana@example.com"));
    // Return stands for the primary button and sends the address, which is why a start request is
    // expected next.
    QTest::keyClick(shown.window.get(), Qt::Key_Return);
    ASSERT_FALSE(api->starts.empty());
    api->starts.back().complete(QStringLiteral("c1"));
    clock.pump();
    ASSERT_EQ(form->stepName(), QStringLiteral("code"));

    type("654321");
    EXPECT_EQ(form->code(), QStringLiteral("654321"));
    EXPECT_EQ(form->address(), QStringLiteral("ana@example.com")) << "the hidden address took the code";
    QTest::keyClick(shown.window.get(), Qt::Key_Return);
    ASSERT_FALSE(api->verifies.empty());
    // The name is empty so that the field starts blank; a suggested name would mix with the
    // letters typed below.
    api->verifies.back().complete(LoginDecision{LoginProfileRequest{QStringLiteral("p1"), QString()}, {}});
    clock.pump();
    ASSERT_EQ(form->stepName(), QStringLiteral("profile"));
    type("Ana");
    EXPECT_EQ(form->name(), QStringLiteral("Ana"));
}

TEST_F(SignInScreensTest, ASwitchOfLanguageReRendersEveryLabelOfTheOpenPage) {
    auto model = loginPage(true);
    LoginPolicy policy = emailPolicy();
    policy.publicDemo = true;
    policy.demoCode = QStringLiteral("123456");
    api->policies.back().complete(policy);
    clock.pump();
    CodeFormModel* form = model->configuredPage()->codeForm();
    ASSERT_TRUE(form);
    // Has no @, so the submit is refused locally and the error line becomes one of the texts that
    // have to be translated.
    form->setAddress("nobody");
    form->submit();  // an error line too
    Shown shown = show(*model);
    ASSERT_TRUE(shown.item);
    // Taken before the switch as the list to compare with. The same page object is read again
    // after each change of language.
    const QStringList portuguese = ::trivalo::testing::visibleTexts(shown.item);
    ASSERT_TRUE(portuguese.contains("Entrar no Trivalo")) << portuguese.join(u'|').toStdString();
    ASSERT_TRUE(portuguese.contains("Informe um e-mail válido.")) << portuguese.join(u'|').toStdString();

    {
        ::trivalo::testing::InterfaceLanguage english;
        clock.pump();
        const QStringList shownInEnglish = ::trivalo::testing::visibleTexts(shown.item);
        // At least six texts must pass the comparison, so the check can't succeed on a page that
        // shows next to nothing.
        EXPECT_GE(::trivalo::testing::expectShownInLanguage(portuguese, shownInEnglish, true), 6);
        EXPECT_TRUE(shownInEnglish.contains("Sign in to Trivalo"));
        EXPECT_TRUE(shownInEnglish.contains("Send code"));
    }
    // The guard has ended and Portuguese is back. The open page must return to its first texts as
    // well, not just change once.
    clock.pump();
    EXPECT_EQ(::trivalo::testing::expectShownInLanguage(portuguese, ::trivalo::testing::visibleTexts(shown.item), false), 0);
}

}  // namespace
}  // namespace trivalo::auth
