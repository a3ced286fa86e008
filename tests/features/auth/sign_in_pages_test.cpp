/*
 * Drives the view models behind the sign-in pages without any QML: the code form, the page that
 * follows a login policy, the root that picks a page, the legacy page and the public demo. Apart
 * from the demo test, the cases run against a real AuthController and SessionStore over fakes. A
 * fake API holds each request until the test completes or fails it by index, and clock.pump() then
 * runs the continuations, so a check made before the pump sees the model still waiting. Expected
 * texts are Portuguese unless an InterfaceLanguage guard is in scope.
 */
#include "features/auth/presentation/code_form_model.h"
#include "features/auth/presentation/configured_login_model.h"
#include "features/auth/presentation/legacy_login_model.h"
#include "features/auth/presentation/login_page_model.h"
#include "features/auth/presentation/public_demo_model.h"

#include "auth_fakes.h"
#include "auth_test_support.h"
#include "core/navigation/messenger.h"
#include "features/auth/application/auth_controller.h"
#include "features/profile/data/avatar_file_picker.h"
#include "features/profile/data/avatar_photo.h"
#include "sign_in_fakes.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;
using testing::emailPolicy;
using testing::FakeAuthRepository;
using testing::FakeConfiguredLoginApi;

// Takes the code by value, so the coroutine frame owns its copy and a later change to the
// fixture's field can't alter a read already started.
QCoro::Task<std::optional<QString>> region(std::optional<QString> code) { co_return code; }

// As a coroutine it stores the exception in the returned task. The failure therefore reaches the
// code that awaits the pick, not the code that calls pickProfileAvatar().
QCoro::Task<std::optional<QString>> picked(std::optional<QString> file, bool fail) {
    if (fail) throw profile::AvatarPhotoException(profile::AvatarPhotoIssue::invalidImage);
    co_return file;
}

class FakePicker final : public profile::AvatarFilePicker {
public:
    // An empty value makes the pick end without a file. Both fields are read at the moment of the
    // call, so a test sets them before chooseImage().
    std::optional<QString> next;
    bool fail = false;
    QCoro::Task<std::optional<QString>> pickProfileAvatar() override { return picked(next, fail); }
};

// Records photo uploads as "token:path". The call is noted before the failure is thrown, so a test
// can make an upload fail and still check which token and file it was given.
struct Uploads {
    QStringList calls;
    bool fail = false;
    // Static with an explicit self: the coroutine copies its parameters into its frame, while the
    // Uploads object itself is only pointed to and must outlive the task.
    static QCoro::Task<void> upload(Uploads* self, QString token, QString photo) {
        self->calls << token + ":" + photo;
        if (self->fail) throw Exception(QStringLiteral("upload refused"));
        co_return;
    }
};

// Shared set-up for the page tests. Members are destroyed in reverse order, so the clock, lock and
// store declared above the controller outlive it. A model made in a test body is a local and is
// destroyed before TearDown runs.
class SignInPagesTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<testing::ScriptedSecureStore> secure = std::make_shared<testing::ScriptedSecureStore>();
    SessionMutationLock lock;
    std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(secure, lock);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<FakeAuthRepository> repository = std::make_shared<FakeAuthRepository>();
    std::unique_ptr<AuthController> controller =
        std::make_unique<AuthController>(repository, store, tokens, true, clock);
    std::shared_ptr<FakeConfiguredLoginApi> api = std::make_shared<FakeConfiguredLoginApi>();
    navigation::Messenger messenger{clock};
    FakePicker picker;
    Uploads uploads;
    // Read afresh by the regionReader lambda on every call. A test can clear it before building a
    // form, or set it later to act out a region that turns up while the form is open.
    std::optional<QString> deviceRegion = QStringLiteral("BR");

    // Restores from a store with nothing saved, so each test starts signed out with the restore
    // already finished. Without the pump the status could still be that of a restore under way.
    void SetUp() override {
        testing::launch(controller->restore());
        clock.pump();
        ASSERT_EQ(controller->state().status(), AuthStatus::unauthenticated);
    }
    // The pages are gone by now: their requests still in flight end and find nobody.
    void TearDown() override {
        api->dropHeld();
        clock.pump();
    }

    // Bundles raw pointers and lambdas that refer to this fixture, so the result must not outlive
    // it. The controller pointer is taken at the time of the call: a test that replaces the
    // controller has to do so before calling this.
    CodeFormServices services() {
        CodeFormServices s;
        s.api = api;
        s.controller = controller.get();
        s.clock = &clock;
        s.picker = &picker;
        s.uploadPhoto = [this](QString token, QString photo) { return Uploads::upload(&uploads, token, photo); };
        s.regionReader = [this] { return region(deviceRegion); };
        s.messenger = &messenger;
        return s;
    }

    std::unique_ptr<CodeFormModel> form(CodeFormSettings settings = {}) {
        // Overwrites any generation the caller set with the controller's current epoch. This ties
        // the form to the session state at its creation; a sign-in by another way afterwards makes
        // the form's own login out of date.
        settings.loginGeneration = controller->epoch();
        auto model = std::make_unique<CodeFormModel>(settings, services());
        // Lets the work begun by the constructor, such as the region read, finish before the test
        // looks at the form.
        clock.pump();
        return model;
    }

    // A decision that carries tokens and no profile request, which ends the sign-in at once. For
    // "u1" it holds "access-u1", "refresh-u1" and the user id "u1".
    static LoginDecision tokensFor(const QString& userId) {
        return LoginDecision{std::nullopt, AuthResponse{"access-" + userId, "refresh-" + userId, userId}};
    }
    // The opposite decision: a profile request and no tokens, which sends the form on to its
    // profile step. The id "profile-1" comes back in the later onboard call.
    static LoginDecision profileRequest(std::optional<QString> name) {
        return LoginDecision{LoginProfileRequest{QStringLiteral("profile-1"), std::move(name)}, std::nullopt};
    }
};

TEST_F(SignInPagesTest, TheEmailRoadSendsTheAddressInLowerCaseAndSignsIn) {
    auto model = form();
    EXPECT_EQ(model->stepName(), "entry");
    EXPECT_EQ(model->title(), "Entrar no Trivalo");
    EXPECT_EQ(model->primaryLabel(), "Enviar código");

    // A malformed address is caught in the form itself: the error appears at once, without a pump,
    // and no request is recorded.
    model->setAddress("not-an-address");
    model->submit();
    EXPECT_EQ(model->addressError(), "Informe um e-mail válido.");
    EXPECT_TRUE(api->calls.isEmpty());

    model->setAddress("  Ana@Example.COM ");
    model->submit();
    model->submit();  // ignored while the first request runs
    // The record reads start, platform, method, address. The outer spaces are gone and the
    // capitals lowered, and a single entry shows that the second submit sent nothing.
    EXPECT_EQ(api->calls, QStringList{"start:windows:email:ana@example.com"});
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->primaryLabel(), "Aguarde…");

    // "c1" becomes the challenge id, which the form must hand back when it verifies the code: see
    // "verify:c1:123456" below.
    api->starts[0].complete(QStringLiteral("c1"));
    clock.pump();
    EXPECT_EQ(model->stepName(), "code");
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->guidance(), "Digite o código enviado para ana@example.com.");
    {
        ::trivalo::testing::InterfaceLanguage english;
        // The same model answers in English without being rebuilt, so its texts have to be worked
        // out from the current language and not stored when the step begins.
        EXPECT_EQ(model->guidance(), "Enter the code sent to ana@example.com.");
        EXPECT_EQ(model->primaryLabel(), "Confirm code");
    }

    // Characters that aren't digits are dropped as they are set: "12a34" becomes "1234". That
    // leaves four digits, so the submit stops at the six-digit check.
    model->setCode("12a34");
    EXPECT_EQ(model->code(), "1234");
    model->submit();
    EXPECT_EQ(model->codeError(), "Informe os seis dígitos.");
    // Input beyond six digits is cut: "123456789" is kept as "123456", and that is what reaches
    // the verify call.
    model->setCode("123456789");
    model->submit();
    ASSERT_EQ(api->calls.last(), "verify:c1:123456");

    api->verifies[0].complete(tokensFor("u1"));
    clock.pump();
    EXPECT_EQ(controller->state().status(), AuthStatus::authenticated);
    EXPECT_EQ(controller->state().userId(), std::optional<QString>("u1"));
}

TEST_F(SignInPagesTest, ServerFailuresEndInTheMessageLineWithTheRefreshButton) {
    // The three rows tell apart how a failure is turned into text: by the status 429, by the
    // server's error code even though the status is 401, and a general text for an exception that
    // isn't an ApiException.
    const struct {
        std::exception_ptr error;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(network::ApiException(network::ApiErrorKind::server, "x", 429)),
         "Muitas tentativas. Aguarde antes de tentar novamente."},
        {std::make_exception_ptr(network::ApiException(network::ApiErrorKind::server, "x", 401, "DEVICE_LIMIT_REACHED")),
         "O limite de aparelhos da conta foi atingido. Encerre outra sessão para continuar."},
        {std::make_exception_ptr(Exception("broken answer")), "Não foi possível concluir. Tente novamente."},
    };
    auto model = form();
    model->setAddress("ana@example.com");
    int reloads = 0;
    QObject::connect(model.get(), &CodeFormModel::reloadRequested, [&] { ++reloads; });
    // One form goes through all the failures. Each round relies on the form being free again,
    // since a form left busy would ignore the next submit and starts[i] would not exist.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        model->submit();
        api->starts[i].completeError(cases[i].error);
        clock.pump();
        EXPECT_EQ(model->rawMessage(), std::optional<QString>(cases[i].message));
        EXPECT_EQ(model->stepName(), "entry");
        EXPECT_TRUE(model->refreshVisible());
    }
    model->requestReload();
    EXPECT_EQ(reloads, 1);
}

TEST_F(SignInPagesTest, BackToStartDropsALateAnswerSilently) {
    auto model = form();
    model->setAddress("ana@example.com");
    model->submit();
    api->starts[0].complete(QStringLiteral("c1"));
    clock.pump();
    model->setCode("123456");
    model->submit();
    // Going back while the verify request is still open. The request itself isn't completed here;
    // the form has to stop caring about its answer, be free at once and keep the address for
    // another try.
    model->reset();
    EXPECT_EQ(model->stepName(), "entry");
    EXPECT_EQ(model->address(), "ana@example.com");
    EXPECT_FALSE(model->busy());

    // The abandoned request now fails. If the form still listened, the 410 would put an error on
    // an entry step that has nothing to do with it.
    api->verifies[0].completeError(std::make_exception_ptr(network::ApiException(network::ApiErrorKind::server, "x", 410)));
    clock.pump();
    EXPECT_EQ(model->rawMessage(), std::nullopt);
    EXPECT_EQ(model->stepName(), "entry");
}

TEST_F(SignInPagesTest, ANewUserGivesAProfileThenThePhotoIsUploadedWithTheNewToken) {
    auto model = form();
    model->setAddress("ana@example.com");
    model->submit();
    api->starts[0].complete(QStringLiteral("c1"));
    clock.pump();
    model->setCode("123456");
    model->submit();
    api->verifies[0].complete(profileRequest(QStringLiteral("Ana")));
    clock.pump();
    ASSERT_EQ(model->stepName(), "profile");
    EXPECT_EQ(model->name(), "Ana");
    // The used code is cleared on leaving the code step, so it can't reappear if the person
    // returns to it.
    EXPECT_EQ(model->code(), "");
    EXPECT_EQ(model->title(), "Criar seu perfil");

    // Each row breaks one rule and expects the other two error fields to be empty, so errors from
    // the row before must be cleared by the next submit. The limits are probed from just outside:
    // 81 characters against 80, and "ab" against the minimum of three. An empty username is
    // accepted, as the rows with "" show.
    const struct {
        QString name;
        QString username;
        QString phone;
        QString nameError;
        QString usernameError;
        QString phoneError;
    } refused[] = {
        {"  ", "", "11 98765-4321", "Informe seu nome.", "", ""},
        {QString(81, u'a'), "", "11 98765-4321", "Use até 80 caracteres no nome.", "", ""},
        {"Ana", "ab", "11 98765-4321", "", "Use de 3 a 32 letras, números ou sublinhados.", ""},
        {"Ana", "a-b-c", "11 98765-4321", "", "Use de 3 a 32 letras, números ou sublinhados.", ""},
        {"Ana", "", "11 9876", "", "", "Confira o DDI e o número de telefone."},
    };
    for (const auto& c : refused) {
        model->setName(c.name);
        model->setUsername(c.username);
        model->setProfilePhone(c.phone);
        model->submit();
        EXPECT_EQ(model->nameError(), c.nameError) << c.name.size();
        EXPECT_EQ(model->usernameError(), c.usernameError) << c.username.toStdString();
        EXPECT_EQ(model->profilePhoneError(), c.phoneError) << c.phone.toStdString();
    }
    // Still the first start and the verify. None of the five refused profiles reached the API.
    EXPECT_EQ(api->calls.size(), 2);

    // A picker failure leaves the form without a photo and with a message, but on the same step,
    // so the person can go on.
    picker.fail = true;
    model->chooseImage();
    clock.pump();
    EXPECT_FALSE(model->hasPhoto());
    EXPECT_EQ(model->rawMessage(),
              std::optional<QString>("Não foi possível abrir a foto. Tente novamente ou continue sem foto."));
    picker.fail = false;
    // This photo is chosen and then removed. The upload list checked at the end holds just the
    // later file, which proves that the removal took effect.
    picker.next = QStringLiteral("/photos/other.png");
    model->chooseImage();
    clock.pump();
    model->removePhoto();
    EXPECT_FALSE(model->hasPhoto());
    EXPECT_EQ(model->photoButtonLabel(), "Adicionar foto (opcional)");

    picker.next = QStringLiteral("/photos/me.png");
    model->chooseImage();
    clock.pump();
    EXPECT_TRUE(model->hasPhoto());
    EXPECT_EQ(model->photoButtonLabel(), "Alterar foto selecionada");

    // Values that need cleaning but are valid. Eighty characters is exactly the limit, "  Ana_B "
    // is sent as "ana_b", and "(11) 98765-4321" becomes +5511987654321, with 55 coming from the
    // device region BR.
    model->setName(QString(80, u'a'));
    model->setUsername("  Ana_B ");
    model->setProfilePhone("(11) 98765-4321");
    // The upload is made to fail after the account exists. The sign-in must stand all the same,
    // with the loss of the photo reported through the messenger.
    uploads.fail = true;
    model->submit();
    ASSERT_EQ(api->calls.last(), "onboard:profile-1:" + QString(80, u'a') + ":ana_b:+5511987654321");
    api->onboards[0].complete(AuthResponse{"access-new", "refresh-new", QStringLiteral("u2")});
    clock.pump();
    EXPECT_EQ(controller->state().userId(), std::optional<QString>("u2"));
    // The upload uses the access token from the onboarding answer, the first one this person has.
    EXPECT_EQ(uploads.calls, QStringList{"access-new:/photos/me.png"});
    EXPECT_TRUE(messenger.visible());
    EXPECT_EQ(messenger.text(), "A conta foi criada. Você pode adicionar a foto pelo Perfil.");
    // The notice on screen is the sole one: nothing else waits behind it.
    EXPECT_EQ(messenger.queuedCount(), 0u);
}

TEST_F(SignInPagesTest, WithoutADeviceRegionThePersonChoosesTheCountryToCompleteTheProfile) {
    // Cleared before form() runs, because the region is read while the form is being set up.
    deviceRegion.reset();
    auto model = form();
    model->setAddress("ana@example.com");
    model->submit();
    api->starts[0].complete(QStringLiteral("c1"));
    clock.pump();
    EXPECT_TRUE(model->primaryEnabled());  // the e-mail steps need no region
    EXPECT_FALSE(model->countryChoiceVisible());
    model->setCode("123456");
    model->submit();
    api->verifies[0].complete(profileRequest(std::nullopt));
    clock.pump();
    EXPECT_FALSE(model->primaryEnabled());
    EXPECT_TRUE(model->countryChoiceVisible());
    EXPECT_EQ(model->phoneHelper(), "Escolha o país do telefone para continuar.");
    model->setName("Ana");
    // The button is disabled, yet submit() can still be called directly. The unchanged count of
    // two calls shows that the model guards itself and doesn't depend on the button.
    model->submit();
    EXPECT_EQ(api->calls.size(), 2);

    // Every region of the table is offered, by name, the current one following the choice.
    const models::IdListModel& countries = *model->countries();
    ASSERT_EQ(countries.count(), regionTableSize());
    const int portugal = countries.indexOf(QStringLiteral("PT"));
    ASSERT_GE(portugal, 0);
    // Qt::UserRole + 2 is the role under which a row gives its display name, here the country with
    // its calling code.
    EXPECT_EQ(countries.data(countries.index(portugal), Qt::UserRole + 2).toString(), "Portugal (+351)");
    // An unknown region is refused and leaves the choice empty, so the form stays blocked and
    // doesn't go on without a calling code.
    model->setChosenRegion(QStringLiteral("ZZ"));  // not in the table
    EXPECT_EQ(model->chosenRegion(), "");
    EXPECT_FALSE(model->primaryEnabled());

    // The code is matched without regard to case and kept in capitals, so the id in the country
    // list and the chosen region agree.
    model->setChosenRegion(QStringLiteral("pt"));
    EXPECT_EQ(model->chosenRegion(), "PT");
    EXPECT_EQ(countries.currentId(), "PT");
    EXPECT_EQ(model->callingCode(), "+351");
    EXPECT_EQ(model->callingCodeLabel(), "Código do país escolhido: +351");
    EXPECT_EQ(model->phoneHelper(), "");
    EXPECT_TRUE(model->primaryEnabled());
    model->setProfilePhone("912 345 678");
    model->submit();
    ASSERT_EQ(api->calls.size(), 3);
    // The empty place between the two colons is the username, which was left blank. The phone is
    // +351 followed by the nine digits without their spaces.
    EXPECT_EQ(api->calls.last(), "onboard:profile-1:Ana::+351912345678");
}

TEST_F(SignInPagesTest, TheCountryNamesFollowTheInterfaceLanguageAndADeviceRegionHidesTheChoice) {
    deviceRegion.reset();
    auto model = form(CodeFormSettings{.method = QStringLiteral("sms")});
    ASSERT_TRUE(model->countryChoiceVisible());  // a phone sign-in needs a calling code from the start
    const models::IdListModel& countries = *model->countries();
    // Looks the row up by region on each call. The list is sorted by translated name, so a row
    // number kept from before a language switch could point to another country.
    const auto nameOf = [&countries](const char* region) {
        return countries.data(countries.index(countries.indexOf(QString::fromLatin1(region))), Qt::UserRole + 2)
            .toString();
    };
    EXPECT_EQ(nameOf("DE"), "Alemanha (+49)");
    EXPECT_LT(countries.indexOf("DE"), countries.indexOf("BR")) << "sorted by name";
    model->setChosenRegion("DE");
    {
        ::trivalo::testing::InterfaceLanguage english;
        EXPECT_EQ(nameOf("DE"), "Germany (+49)");
        // The order turns round with the language: Alemanha comes before Brasil, but Germany comes
        // after Brazil.
        EXPECT_GT(countries.indexOf("DE"), countries.indexOf("BR"));
        EXPECT_EQ(countries.currentId(), "DE") << "the choice follows its row";
        EXPECT_EQ(model->phoneHelper(), "");
    }

    // A device region found later wins over the choice.
    deviceRegion = QStringLiteral("BR");
    // The application-wide locale event makes the form read the region again. sendEvent delivers
    // it at once, but the reader is a coroutine, so the result is checked after the pump.
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
    clock.pump();
    EXPECT_FALSE(model->countryChoiceVisible());
    // DE with +49 was chosen by hand above, and BR from the device now replaces it.
    EXPECT_EQ(model->callingCode(), "+55");
}

TEST_F(SignInPagesTest, ALoginTheControllerRefusesShowsTheGenericText) {
    auto model = form();
    model->setAddress("ana@example.com");
    model->submit();
    api->starts[0].complete(QStringLiteral("c1"));
    clock.pump();
    model->setCode("123456");
    // The verify request is left open here so that another sign-in can overtake it. The order
    // matters: completed first, this form's login would have been accepted.
    model->submit();
    // Signed in meanwhile by another way: the form's generation is no longer the controller's.
    testing::launch(controller->acceptVerifiedLogin(AuthResponse{"a", "r", QStringLiteral("other")}, controller->epoch()));
    clock.pump();
    api->verifies[0].complete(tokensFor("u1"));
    clock.pump();
    // The session of "other" is left alone. The late tokens for "u1" are valid in themselves but
    // belong to an older generation.
    EXPECT_EQ(controller->state().userId(), std::optional<QString>("other"));
    EXPECT_EQ(model->rawMessage(), std::optional<QString>("Não foi possível concluir. Tente novamente."));
}

TEST_F(SignInPagesTest, TheDemoVisitorAddressOpensTheDemoWithoutAChallenge) {
    CodeFormSettings settings;
    settings.publicDemo = true;
    settings.demoCode = QStringLiteral("123456");
    auto model = form(settings);
    // Collects the signal's arguments. The model only asks for the demo; opening it is left to
    // whoever is connected.
    QList<std::pair<QString, bool>> demos;
    QObject::connect(model.get(), &CodeFormModel::demoRequested,
                     [&](const QString& code, bool enterCode) { demos.append({code, enterCode}); });
    EXPECT_EQ(model->demoNotice(), "Contas criadas nesta demonstração expiram após três dias.");
    EXPECT_TRUE(model->demoButtonVisible());
    // The visitor address is recognised after trimming and lowering, like any other address. It
    // leads to the signal and no start request, so the form doesn't become busy.
    model->setAddress("  VISITANTE@demo.trivalo.example ");
    model->submit();
    EXPECT_TRUE(api->calls.isEmpty());
    EXPECT_FALSE(model->busy());
    ASSERT_EQ(demos.count(), 1);
    EXPECT_EQ(demos[0].first, "123456");
    EXPECT_TRUE(demos[0].second);
}

TEST_F(SignInPagesTest, TheDiditMethodHoldsTheSmsButtonForFortyFiveSeconds) {
    CodeFormSettings settings;
    settings.platform = QStringLiteral("android");
    settings.method = QStringLiteral("didit");
    auto model = form(settings);
    model->setAddress("(11) 98765-4321");
    model->submit();
    api->starts[0].complete(QStringLiteral("c1"));
    clock.pump();
    // The first code goes out by the didit method, with no suffix. The repeat further down carries
    // ":sms" at the end, which is how the two are told apart.
    ASSERT_EQ(api->calls.last(), "start:android:didit:+5511987654321");
    EXPECT_EQ(model->resendLabel(), "Não recebeu? Enviar por SMS");
    EXPECT_FALSE(model->resendEnabled());

    // Stops one second short, then takes the last one: 44 s keeps the button off, 44 + 1 = 45 s
    // turns it on.
    clock.advance(44s);
    EXPECT_FALSE(model->resendEnabled());
    clock.advance(1s);
    EXPECT_TRUE(model->resendEnabled());

    model->resend();
    EXPECT_FALSE(model->resendEnabled());  // the cool-down starts before the request
    api->starts[1].complete(QStringLiteral("c2"));
    clock.pump();
    EXPECT_EQ(api->calls.last(), "start:android:didit:+5511987654321:sms");
    EXPECT_EQ(model->resendLabel(), "Enviar outro SMS");
    EXPECT_EQ(model->guidance(), "Digite o código enviado por SMS para +5511987654321.");
    // The repeat opens a new challenge. The form has to take over "c2", or the code from the SMS
    // would be checked against the old "c1".
    EXPECT_EQ(model->challengeId(), std::optional<QString>("c2"));
    clock.advance(45s);
    EXPECT_TRUE(model->resendEnabled());
}

// Adds the page that waits for a login policy. Each page built here opens a policy request, and
// api->policies.back() is the newest of them, so a test completes it before opening another.
class ConfiguredLoginTest : public SignInPagesTest {
protected:
    int linkScreens = 0;

    // The link-screen factory counts its calls and returns null, so the QR view can be reached
    // without a real link login.
    std::unique_ptr<ConfiguredLoginModel> page() {
        auto model = std::make_unique<ConfiguredLoginModel>(
            QStringLiteral("windows"), services(),
            [this](WindowsLinkLogin::Completion, QString platform, QObject*) -> WindowsLinkLogin* {
                EXPECT_EQ(platform, "windows");
                ++linkScreens;
                return nullptr;
            });
        clock.pump();
        return model;
    }
};

TEST_F(ConfiguredLoginTest, ThePolicyDecidesWhatThePageShows) {
    // Sets the method for mobile to "didit" in every row while the page runs on Windows. The check
    // on the form's method below would fail if the page took the mobile value.
    auto policy = [](bool configured, bool passwordlessOnly, QString windowsMethod) {
        LoginPolicy p = emailPolicy();
        p.configured = configured;
        p.passwordlessOnly = passwordlessOnly;
        p.windowsMethod = windowsMethod;
        p.mobileMethod = QStringLiteral("didit");
        p.demoPhoneOnly = configured;
        p.mobileQrEnabled = configured;
        return p;
    };
    const struct {
        LoginPolicy policy;
        const char* view;
    } cases[] = {
        {policy(false, false, "email"), "fallback"},
        {policy(false, true, "email"), "admin"},
        {policy(true, false, "qr"), "qr"},
        {policy(true, false, "email"), "code"},
    };
    // The page is rebuilt for each row and must show "loading" until its policy arrives. A code
    // form exists in the "code" view and in no other.
    for (const auto& c : cases) {
        auto model = page();
        EXPECT_EQ(model->view(), "loading");
        api->policies.back().complete(c.policy);
        clock.pump();
        EXPECT_EQ(model->view(), c.view);
        EXPECT_EQ(model->codeForm() != nullptr, QString(c.view) == "code");
        if (model->codeForm()) {
            EXPECT_EQ(model->codeForm()->settings().method, "email");
        }
    }
    // Four pages were opened, but just the "qr" row asks the factory for a link screen.
    EXPECT_EQ(linkScreens, 1);

    auto failing = page();
    api->policies.back().completeError(std::make_exception_ptr(Exception("offline")));
    clock.pump();
    EXPECT_EQ(failing->view(), "failed");
    EXPECT_EQ(failing->failureText(), "Não foi possível carregar as opções de acesso.");
    {
        ::trivalo::testing::InterfaceLanguage english;
        EXPECT_EQ(failing->failureText(), "Could not load the sign-in options.");
    }
    failing->reload();
    EXPECT_EQ(failing->view(), "loading");
    // Four table rows, the failing page and its reload make six policy requests. The last one
    // stays open and is dropped in TearDown.
    EXPECT_EQ(api->calls.count("policy"), 6);
}

TEST_F(ConfiguredLoginTest, AReloadKeepsTheFormForTheSamePolicyAndResetsItForANewOne) {
    auto model = page();
    api->policies.back().complete(emailPolicy(1));
    clock.pump();
    // A QPointer turns null when the form is deleted, so the comparisons below don't rest on a
    // dangling address.
    QPointer<CodeFormModel> first = model->codeForm();
    first->setAddress("ana@example.com");

    first->requestReload();  // "Atualizar opções de acesso"
    // The form's reload signal made the page ask again, so back() is now the second request. An
    // equal policy must leave the form, and the address typed in it, in place.
    api->policies.back().complete(emailPolicy(1));
    clock.pump();
    EXPECT_EQ(model->codeForm(), first.data());
    EXPECT_EQ(model->codeForm()->address(), "ana@example.com");

    model->reload();
    // A different policy may change what the form offers, so a new one is built and the address
    // typed before is gone.
    api->policies.back().complete(emailPolicy(2));
    clock.pump();
    EXPECT_NE(model->codeForm(), first.data());
    EXPECT_EQ(model->codeForm()->address(), "");
}

TEST_F(ConfiguredLoginTest, ACompletionAfterAnotherSignInIsRefused) {
    auto model = page();
    // Taken before the other sign-in, so it stands for a login begun in an earlier session state.
    // When it is called later the controller's epoch has moved on and the task fails instead of
    // replacing the session.
    auto complete = model->completion();
    testing::launch(controller->acceptVerifiedLogin(AuthResponse{"a", "r", QStringLiteral("other")}, controller->epoch()));
    clock.pump();
    auto outcome = testing::launch(complete(AuthResponse{"a2", "r2", QStringLiteral("u1")}));
    clock.pump();
    ASSERT_TRUE(outcome->failed());
    EXPECT_EQ(outcome->errorMessage(), "Sessão alterada.");
}

TEST_F(ConfiguredLoginTest, ACompletionAfterThePageIsGoneDoesNothing) {
    auto model = page();
    auto complete = model->completion();
    // The completion outlives its page. It must notice that and finish quietly, without touching
    // the destroyed model and without signing anyone in.
    model.reset();
    auto outcome = testing::launch(complete(AuthResponse{"a2", "r2", QStringLiteral("u1")}));
    clock.pump();
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_FALSE(controller->state().isAuthenticated());
}

TEST_F(SignInPagesTest, TheLoginRootChoosesByPlatformAndServices) {
    // The configured page needs both a platform and the API services; either one missing is enough
    // to rule it out. The legacy page exists in all three rows.
    const struct {
        std::optional<QString> platform;
        bool useApiServices;
        bool configured;
    } cases[] = {
        {std::nullopt, true, false},
        {QStringLiteral("windows"), false, false},
        {QStringLiteral("windows"), true, true},
    };
    for (const auto& c : cases) {
        LoginPageServices s{c.platform, c.useApiServices, services(), {}};
        LoginPageModel model(std::move(s));
        EXPECT_EQ(model.configured(), c.configured);
        EXPECT_NE(model.legacyPage(), nullptr);
    }
}

TEST_F(SignInPagesTest, AnUnreadableKeyStoreIsNamedAboveTheSignInPageUntilASessionExists) {
    // The order counts: the store fails first, then a new controller replaces the one SetUp had
    // already restored, and only then does services() copy the controller pointer into the page.
    secure->inner().failEverything();
    controller = std::make_unique<AuthController>(repository, store, tokens, true, clock);
    LoginPageModel model(LoginPageServices{QStringLiteral("windows"), true, services(), {}});
    int announced = 0;
    QObject::connect(&model, &LoginPageModel::keyStoreNoticeChanged, [&announced] { ++announced; });
    EXPECT_EQ(model.keyStoreNotice(), "");

    testing::launch(controller->restore());
    clock.pump();
    EXPECT_EQ(controller->state().status(), AuthStatus::unauthenticated);
    // One announcement for one change. The listener was connected before the restore, so a
    // repeated signal would be counted as well.
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(model.keyStoreNotice().startsWith("O cofre de chaves do sistema não está disponível"));
    {
        ::trivalo::testing::InterfaceLanguage english;
        EXPECT_TRUE(model.keyStoreNotice().contains("On Linux, start and unlock a Secret Service"));
    }

    // A sign-in that the key store takes ends the notice.
    secure->inner().failEverything(std::nullopt);
    repository->onLogin = [](QString, QString) {
        return testing::answer(AuthResponse{"access-ana", "refresh-ana", QStringLiteral("ana")});
    };
    testing::launch(controller->login("ana@example.com", "secret"));
    clock.pump();
    EXPECT_TRUE(controller->state().isAuthenticated());
    EXPECT_EQ(model.keyStoreNotice(), "");
}

TEST_F(SignInPagesTest, TheLegacyPageChecksBothFieldsBeforeSigningIn) {
    // Blank text counts as a missing email, and focus goes to the first missing field: with both
    // empty, the email gets it and the password does not.
    const struct {
        QString email;
        QString password;
        bool emailMissing;
        bool passwordMissing;
        bool focusEmail;
    } cases[] = {
        {"", "", true, true, true},
        {"   ", "secret", true, false, true},
        {"ana@example.com", "", false, true, false},
    };
    for (const auto& c : cases) {
        LegacyLoginModel model(controller.get(), &messenger);
        int emailFocus = 0;
        int passwordFocus = 0;
        QObject::connect(&model, &LegacyLoginModel::focusEmailRequested, [&] { ++emailFocus; });
        QObject::connect(&model, &LegacyLoginModel::focusPasswordRequested, [&] { ++passwordFocus; });
        model.setEmail(c.email);
        model.setPassword(c.password);
        model.submit();
        EXPECT_EQ(model.emailMissing(), c.emailMissing);
        EXPECT_EQ(model.passwordMissing(), c.passwordMissing);
        EXPECT_EQ(emailFocus, c.focusEmail ? 1 : 0);
        EXPECT_EQ(passwordFocus, c.focusEmail ? 0 : 1);
        EXPECT_FALSE(model.busy());
        // Changing mode clears the marks of the failed attempt, so they don't carry over to the
        // other form.
        model.toggleMode();
        EXPECT_FALSE(model.emailMissing() || model.passwordMissing());
    }
    // Checked after all rows: no incomplete form reached the repository.
    EXPECT_TRUE(repository->calls.isEmpty());

    // "   " counts as a password.
    repository->onLogin = [](QString, QString) -> QCoro::Task<AuthResponse> {
        return testing::fail<AuthResponse>(AuthException(QStringLiteral("Credenciais inválidas.")));
    };
    // A password is not trimmed as the email is. Three spaces go through to the repository, whose
    // refusal is shown word for word.
    LegacyLoginModel model(controller.get(), &messenger);
    model.setEmail("ana@example.com");
    model.setPassword("   ");
    model.submit();
    clock.pump();
    EXPECT_EQ(repository->calls, QStringList{"login:ana@example.com"});
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.message(), "Credenciais inválidas.");
    model.toggleMode();
    EXPECT_EQ(model.message(), "");
    EXPECT_EQ(model.primaryLabel(), "Criar conta");
    EXPECT_EQ(model.toggleLabel(), "Já tenho conta");
}

TEST_F(SignInPagesTest, ARegistrationOpensTheConfirmationDialogAndItsCloseLeavesCreateMode) {
    repository->onRegister = [](QString name, QString, QString) -> QCoro::Task<RegistrationResponse> {
        EXPECT_EQ(name, "New user");
        return testing::answer(RegistrationResponse{std::nullopt, std::nullopt});
    };
    ::trivalo::testing::InterfaceLanguage english;
    LegacyLoginModel model(controller.get(), &messenger);
    QStringList dialogs;
    int closes = 0;
    QObject::connect(&model, &LegacyLoginModel::verifyDialogRequested, [&](const QString& token) { dialogs << token; });
    QObject::connect(&model, &LegacyLoginModel::verifyDialogCloseRequested, [&] { ++closes; });
    model.toggleMode();
    // No password is set, and create mode still submits.
    model.setEmail("ana@example.com");
    model.submit();
    clock.pump();
    ASSERT_EQ(dialogs.count(), 1);
    // The registration answer holds no values, so the dialog opens with an empty token for the
    // person to fill in.
    EXPECT_EQ(dialogs[0], "");
    EXPECT_TRUE(model.busy());  // until the dialog closes
    // A confirmed email only asks for the dialog to be closed. The model stays in create mode, and
    // busy, until verifyDialogClosed() reports that it has gone.
    model.confirmEmail("tok");
    clock.pump();
    EXPECT_EQ(closes, 1);
    model.verifyDialogClosed();
    EXPECT_FALSE(model.createAccount());
    EXPECT_FALSE(model.busy());

    model.forgotPassword();
    clock.pump();
    EXPECT_EQ(messenger.text(), "If the email exists, we sent instructions to reset your password.");
}

TEST(PublicDemoTest, TheSimulatedCodeGuardsTheEntryAndTypedLinesLiveOnlyWhileOpen) {
    PublicDemoModel demo(QStringLiteral("123456"), true);
    EXPECT_EQ(demo.primaryLabel(), "Confirmar código da demonstração");
    // One code is too short and the other has six digits but is wrong. Both get the same hint and
    // neither opens the demo.
    for (const char* typed : {"12345", "654321"}) {
        demo.setCode(typed);
        demo.enter();
        EXPECT_FALSE(demo.entered());
        EXPECT_EQ(demo.codeError(), "Use o código de demonstração 123456.");
    }
    // The letter is dropped first and the rest cut to six digits: "12a3456789" gives "123456",
    // which then matches.
    demo.setCode("12a3456789");
    EXPECT_EQ(demo.code(), "123456");
    demo.enter();
    EXPECT_TRUE(demo.entered());
    EXPECT_EQ(demo.code(), "");

    demo.showRoom(0);
    // A blank line is refused, and so is one of 1001 characters; 1000 is the longest accepted. "
    // Olá  " is trimmed before it is stored, as the room's subtitle shows.
    EXPECT_FALSE(demo.send("   "));
    EXPECT_FALSE(demo.send(QString(1001, u'a')));
    EXPECT_TRUE(demo.send(QString(1000, u'a')));
    EXPECT_TRUE(demo.send("  Olá  "));
    demo.closeRoom();
    EXPECT_EQ(demo.roomRows().items()[0].subtitle, "Olá");

    {
        ::trivalo::testing::InterfaceLanguage english;
        EXPECT_EQ(demo.roomRows().items()[0].name, "Nadia Corvel");
        EXPECT_EQ(demo.roomRows().items()[0].subtitle, "Olá") << "what the visitor typed stays as typed";
        EXPECT_EQ(demo.roomRows().items()[1].name, "Photography club");
        EXPECT_EQ(demo.roomRows().items()[1].subtitle, "I’ll bring my camera on Saturday’s walk!");
        EXPECT_EQ(demo.visitorName(), "Visitor Trivalo");
        EXPECT_EQ(demo.codeError(), "");
    }

    // Opened without the code step, so enter() works at once. The two lines sent in the first demo
    // don't appear: the room holds three lines, not five.
    PublicDemoModel withoutCode(QStringLiteral("123456"), false);
    EXPECT_EQ(withoutCode.primaryLabel(), "Entrar na demonstração");
    withoutCode.enter();
    EXPECT_TRUE(withoutCode.entered());
    withoutCode.showRoom(0);
    EXPECT_EQ(withoutCode.lineRows().items().size(), 3u);  // a new opening starts from the built-in lines
}

}  // namespace
}  // namespace trivalo::auth
