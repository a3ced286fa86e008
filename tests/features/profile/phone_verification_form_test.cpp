/*
 * Drives the phone form and its page model with a scripted API, a fake clock and a fake lifecycle,
 * so every answer, delay and change of country happens when a test says so. The fixture opens a
 * form, answers its status read, and then lets each test send, confirm or move the device while a
 * request is still waiting. Two routes run through the tests: an older one that verifies the
 * account's number and a number route that accepts a typed one. The last tests cover the error
 * texts and how the page swaps forms as clients and sessions change.
 */
#include "features/profile/presentation/phone_verification_form_model.h"
#include "features/profile/presentation/phone_verification_page.h"

#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

namespace trivalo::profile {
namespace {

using Json = nlohmann::ordered_json;
using network::ApiErrorKind;
using network::ApiException;
using phone_fakes::ScriptedApi;
using namespace std::chrono_literals;

// The region is taken by value, so the coroutine owns its copy and a later change to the fixture's
// field can't alter a read that has begun.
QCoro::Task<std::optional<QString>> regionOf(std::optional<QString> region) { co_return region; }

// There is no canSetPhone here, which puts the form on the older route: the account's number can
// be verified but no other can be typed.
const Json olderRoute{{"phone", "+5511987654321"}, {"verified", false}, {"whatsappAvailable", true}};
// canSetPhone selects the number route. The phone is null, so a number must be typed before
// anything can be sent.
const Json numberRoute{{"phone", nullptr},        {"verified", false},      {"whatsappAvailable", false},
                       {"canSetPhone", true},     {"canRequestSms", true},  {"smsFallbackPossible", true}};

// Without a code, the form can explain the failure only by its HTTP status. With one, the code is
// looked at first, as the explain test below shows.
ApiException serverFailure(int status, std::optional<QString> code = std::nullopt) {
    return ApiException(ApiErrorKind::server, QStringLiteral("refused"), status, std::move(code));
}

// Holds one form at a time together with everything it borrows. The services carry plain pointers
// to the clock and the lifecycle, and their callbacks capture the fixture, so a form has to be
// gone before the fixture is. An ASSERT_ that fails inside a helper leaves only that helper, and
// the test goes on.
class PhoneVerificationFormTest : public ::testing::Test {
protected:
    // Opens the form on a device in `deviceRegion` and answers its status read with `status`.
    void open(const Json& status, std::optional<QString> deviceRegion = QStringLiteral("BR")) {
        // Tests call open() in loops. Closing first empties the call list, so the new form's
        // status read is call 0 and the count below starts from one.
        close();
        // Set before the form is built, since the form may ask for the region as soon as it
        // starts.
        region = std::move(deviceRegion);
        PhoneVerificationFormServices services;
        services.api = std::make_shared<PhoneVerificationApi>(
            api, [this] { return current; }, [this] { ++verifiedRuns; });
        services.clock = &clock;
        services.lifecycle = &lifecycle;
        // Looks at the field on each call, which is how moveDevice() can change the country under
        // an open form.
        services.regionReader = [this] { return regionOf(region); };
        form = std::make_unique<PhoneVerificationFormModel>(std::move(services));
        // Runs the work the constructor queued. After it, the status request is recorded but
        // unanswered, so the form is still loading.
        clock.pump();
        ASSERT_EQ(api->calls.size(), 1u);
        EXPECT_TRUE(form->loading());
        answer(status);
        EXPECT_FALSE(form->loading());
    }

    void TearDown() override { close(); }

    // The page goes; what it left waiting ends.
    void close() {
        // The order matters. The form goes first, so the failures that follow reach no live form,
        // then the pump lets the waiting coroutines finish, and only then is the list cleared for
        // the next form.
        form.reset();
        api->failOutstanding();
        clock.pump();
        api->calls.clear();
    }

    void answer(const Json& data) {
        // Answers the newest request only; an older one has to be addressed through the API by
        // index. With no calls the index wraps round and at() throws. The pump then delivers the
        // result, so a test can check the form straight away.
        api->answer(api->calls.size() - 1, data);
        clock.pump();
    }
    void fail(const ApiException& failure) {
        api->fail(api->calls.size() - 1, failure);
        clock.pump();
    }
    // Needs at least one recorded call. The reference outlives later sends, because each call sits
    // behind its own shared pointer, but it ends when close() clears the list.
    const network::ApiRequest& lastRequest() const { return api->calls.back()->request; }

    // The device moves to another country: the region is read again on the way back to the app.
    void moveDevice(std::optional<QString> to) {
        // The new region has to be in place before the app resumes, because the resume is what has
        // it read again.
        region = std::move(to);
        lifecycle.setState(platform::AppLifecycleState::paused);
        lifecycle.setState(platform::AppLifecycleState::resumed);
        clock.pump();
    }

    // A code sent over the state's route, answered with `challenge` on the number route.
    void sendCode(const Json& challenge = Json{{"challengeId", "w1"}, {"deliveryChannel", "whatsapp"},
                                               {"resendAfterSeconds", 30}}) {
        // Consent comes first, as send() does nothing without it. On the number route a valid
        // number must also have been set by the caller.
        form->setConsent(true);
        const std::size_t before = api->calls.size();
        form->send();
        // send() reaches the API without a pump. If it held back, answer() below would hit an
        // older request, so the count is checked first.
        ASSERT_EQ(api->calls.size(), before + 1);
        // The older route answers with an id alone, while the number route also names the channel
        // and the delay before a resend.
        answer(form->numberRoute() ? challenge : Json{{"challengeId", "w1"}});
        ASSERT_EQ(form->challengeId(), QStringLiteral("w1"));
    }

    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    // Shared by every form a test opens, so requests left by a closed form can still be answered
    // through it.
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
    std::optional<QString> region;
    // What the session guard reports to the API client. It stays true throughout these tests,
    // which end forms and not sessions.
    bool current = true;
    // Counts runs of the client's verified callback, and grows only when a confirmation was
    // accepted.
    int verifiedRuns = 0;
    // Declared last so that it is destroyed first, before the clock, lifecycle and flags it refers
    // to.
    std::unique_ptr<PhoneVerificationFormModel> form;
};

// Each precondition of a send holds it back on its own; the last rows send to the number the
// route calls for.
TEST_F(PhoneVerificationFormTest, SendsOnlyWhenEveryConditionHolds) {
    // Each held-back row breaks one condition. For example, the PT row pairs a +55 number with a
    // +351 device, and "SMS before any code" keeps number, region and consent valid but has no
    // earlier challenge for the SMS to replace.
    const struct {
        const char* name;
        Json status;
        std::optional<QString> region;
        QString typed;
        bool consent;
        bool sms;
        QString sentPath;  // empty: nothing sent
        QString sentPhone;
    } cases[] = {
        {"no consent", olderRoute, QStringLiteral("BR"), {}, false, false, {}, {}},
        {"device names no region", olderRoute, std::nullopt, {}, true, false, {}, {}},
        {"registered number under another calling code", olderRoute, QStringLiteral("PT"), {}, true, false, {}, {}},
        {"SMS before any code", numberRoute, QStringLiteral("BR"), QStringLiteral("11987654321"), true, true, {}, {}},
        {"SMS on the older route", olderRoute, QStringLiteral("BR"), {}, true, true, {}, {}},
        {"number field invalid", numberRoute, QStringLiteral("BR"), QStringLiteral("119"), true, false, {}, {}},
        {"number field empty", numberRoute, QStringLiteral("BR"), {}, true, false, {}, {}},
        {"older route", olderRoute, QStringLiteral("BR"), {}, true, false,
         QStringLiteral("/api/v1/profile/phone/whatsapp/start"), {}},
        {"number route, typed number", numberRoute, QStringLiteral("BR"), QStringLiteral("11987654321"), true, false,
         QStringLiteral("/api/v1/profile/phone/verification/start"), QStringLiteral("+5511987654321")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A new form for each row, so no consent, number or pending send carries over from the row
        // before.
        open(each.status, each.region);
        form->setNumber(each.typed);
        form->setConsent(each.consent);
        form->send(each.sms);
        // One call is the status read, so a count of one means that send() was held back, and two
        // means that a request went out.
        if (each.sentPath.isEmpty()) {
            EXPECT_EQ(api->calls.size(), 1u);
            EXPECT_FALSE(form->busy());
            continue;
        }
        ASSERT_EQ(api->calls.size(), 2u);
        EXPECT_EQ(lastRequest().path, each.sentPath);
        // The send is left unanswered on purpose, which keeps the form busy; the next open() or
        // the teardown ends it.
        EXPECT_TRUE(form->busy());
        // Only the number route puts a phone in the body. The older one leaves the backend to use
        // the number it already has.
        if (!each.sentPhone.isEmpty()) {
            EXPECT_EQ(lastRequest().body.value()["phone"], each.sentPhone.toStdString());
        }
    }
}

// What the screen offers before a code is sent, for the region cases the two routes meet.
TEST_F(PhoneVerificationFormTest, RegionDecidesTheNoticeTheFieldAndTheConsent) {
    // The account has a number and may also set another, so the form shows the current one beside
    // a field for a new one.
    const Json numberRouteWithPhone{{"phone", "+5511987654321"}, {"verified", false}, {"whatsappAvailable", true},
                                    {"canSetPhone", true}};
    // In these rows a notice and a body exclude each other. On the older route a region problem
    // blocks the screen, since the account's number can't be changed there; on the number route
    // the same PT device just types a number of its own.
    const struct {
        const char* name;
        Json status;
        std::optional<QString> region;
        QString notice;
        QString body;
        bool currentNumberLabel;
        bool numberField;
        bool consentEnabled;
    } cases[] = {
        {"older route, no region", olderRoute, std::nullopt,
         QStringLiteral("Defina o país ou a região nas configurações do aparelho para continuar."), {}, false, false,
         false},
        {"older route, another calling code", olderRoute, QStringLiteral("PT"),
         QStringLiteral("O telefone cadastrado tem outro DDI. A verificação neste aparelho exige o DDI +351."), {}, false,
         false, true},
        {"older route, same calling code", olderRoute, QStringLiteral("BR"), {}, QStringLiteral("ready"), false, false,
         true},
        {"number route, another calling code", numberRouteWithPhone, QStringLiteral("PT"), {}, QStringLiteral("ready"),
         true, true, true},
        {"number route, no region", numberRouteWithPhone, std::nullopt, {}, QStringLiteral("ready"), true, true, false},
        {"older route, WhatsApp unavailable",
         Json{{"phone", "+5511987654321"}, {"verified", false}, {"whatsappAvailable", false}}, QStringLiteral("BR"), {},
         QStringLiteral("unavailable"), false, false, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        open(each.status, each.region);
        EXPECT_EQ(form->regionNotice(), each.notice);
        EXPECT_EQ(form->body(), each.body);
        EXPECT_EQ(form->currentNumberLabelVisible(), each.currentNumberLabel);
        EXPECT_EQ(form->needsNumberField(), each.numberField);
        EXPECT_EQ(form->consentEnabled(), each.consentEnabled);
        // A disabled consent ignores the call: with no region, consent() is still false after
        // setConsent(true).
        form->setConsent(true);
        EXPECT_EQ(form->consent(), each.consentEnabled);
        // In these rows sendEnabled() follows consent alone. It is true for the PT device on the
        // older route and for a number field still empty, cases where send() itself holds back, so
        // it doesn't replace the checks in send().
        EXPECT_EQ(form->sendEnabled(), each.consentEnabled);
    }
}

// The older route: a WhatsApp code whose resend waits 60 s, then the account's number confirmed.
TEST_F(PhoneVerificationFormTest, OlderRouteConfirmsTheAccountsNumber) {
    open(olderRoute);
    sendCode();
    EXPECT_EQ(form->channel(), QStringLiteral("whatsapp"));
    // The answer names no number, so the form takes the one from the status it read before.
    EXPECT_EQ(form->challengePhone(), QStringLiteral("+5511987654321"));
    EXPECT_EQ(form->codeSentText(), QStringLiteral("Código enviado por WhatsApp para +5511987654321."));
    EXPECT_FALSE(form->smsVisible());
    EXPECT_FALSE(form->resendEnabled());
    // The older answer carries no delay, so the 60 s are the form's own. Stepping 59 s and then 1
    // s fixes the boundary: resend is off at 59 and on at 60.
    clock.advance(59s);
    EXPECT_FALSE(form->canResend());
    clock.advance(1s);
    EXPECT_TRUE(form->resendEnabled());

    // Only digits are kept and then cut to six: 12a34-56789 becomes 123456789 and then 123456.
    form->setCode(QStringLiteral("12a34-56789"));
    EXPECT_EQ(form->code(), QStringLiteral("123456"));
    form->confirm();
    // The three calls are the status read, the start and this confirmation.
    ASSERT_EQ(api->calls.size(), 3u);
    EXPECT_EQ(lastRequest().path, QStringLiteral("/api/v1/profile/phone/whatsapp/verify"));
    answer({{"verified", true}});

    EXPECT_EQ(verifiedRuns, 1);
    // The older answer says only that the number is verified, so the form builds the new state
    // itself: the phone stays and every other flag is false, even the WhatsApp one that the status
    // had set.
    const PhoneVerificationState verified{QStringLiteral("+5511987654321"), true, false, false, false, false};
    EXPECT_EQ(form->state(), verified);
    EXPECT_TRUE(form->verifiedHeader());
    // A verified number leaves nothing to offer, and consent, code and challenge are dropped with
    // it so that none can be used twice.
    EXPECT_EQ(form->body(), QString());
    EXPECT_FALSE(form->consent());
    EXPECT_FALSE(form->codeInProgress());
    EXPECT_EQ(form->code(), QString());
    EXPECT_FALSE(form->busy());
}

// The number route: the SMS code may be asked for only once the resend delay has passed and only
// instead of a WhatsApp code; it replaces that code, and the confirmed number ends the flow.
TEST_F(PhoneVerificationFormTest, NumberRouteOffersSmsAfterTheDelayAndConfirmsTheTypedNumber) {
    open(numberRoute);
    form->setNumber(QStringLiteral("11987654321"));
    sendCode();
    EXPECT_TRUE(form->smsVisible());
    form->send(true);
    // Both calls so far are the status read and the WhatsApp start. canRequestSms is true, so it
    // is the delay alone that holds this SMS back.
    EXPECT_EQ(api->calls.size(), 2u) << "an SMS before the resend delay";
    // Exactly the resendAfterSeconds of the WhatsApp answer, so on this route the backend sets the
    // wait.
    clock.advance(30s);
    form->send(true);
    ASSERT_EQ(api->calls.size(), 3u);
    EXPECT_EQ(lastRequest().body.value()["channel"], "sms");
    // The id of the WhatsApp challenge goes along, which ties the SMS to the code it replaces.
    EXPECT_EQ(lastRequest().body.value()["previousChallengeId"], "w1");
    answer({{"challengeId", "s1"}, {"deliveryChannel", "sms"}, {"resendAfterSeconds", 60}});
    // The SMS answer starts a wait of its own, so resend is off again, and SMS is no longer
    // offered once the code in progress is an SMS.
    EXPECT_EQ(form->channel(), QStringLiteral("sms"));
    EXPECT_FALSE(form->canResend());
    EXPECT_FALSE(form->smsVisible());
    EXPECT_EQ(form->codeSentText(), QStringLiteral("Código enviado por SMS para +5511987654321."));

    form->setCode(QStringLiteral("654321"));
    form->confirm();
    ASSERT_EQ(api->calls.size(), 4u);
    EXPECT_EQ(lastRequest().path, QStringLiteral("/api/v1/profile/phone/verification/verify"));
    // The confirmation has to name s1, the newer challenge; w1 was replaced when the SMS was sent.
    EXPECT_EQ(lastRequest().body.value()["challengeId"], "s1");
    answer({{"verified", true}, {"phone", "+5511987654321"}});
    EXPECT_EQ(form->state()->phone, QStringLiteral("+5511987654321"));
    EXPECT_TRUE(form->state()->verified);
    // Unlike the older route, this one keeps canSetPhone after the confirmation, which is what
    // lets the user change the number later. The typed text is cleared because the number now
    // lives in the state.
    EXPECT_TRUE(form->state()->canSetPhone);
    EXPECT_EQ(form->number(), QString());
    EXPECT_EQ(verifiedRuns, 1);
    // The resend timer went with the code: nothing turns the flag on later.
    clock.advance(120s);
    EXPECT_FALSE(form->canResend());

    // "Trocar número" starts over with a fresh consent for the next number.
    EXPECT_TRUE(form->verifiedHeader());
    // The state is still verified here, so it is this call that brings the ready body and the
    // number field back.
    form->editNumber();
    EXPECT_EQ(form->body(), QStringLiteral("ready"));
    EXPECT_TRUE(form->needsNumberField());
    EXPECT_FALSE(form->consent());
}

// A failure leaves the code in progress and says why; a failure that lands after the calling
// code changed says nothing.
TEST_F(PhoneVerificationFormTest, FailuresKeepTheCodeAndShowTheirText) {
    open(olderRoute);
    sendCode();
    form->setCode(QStringLiteral("000000"));
    form->confirm();
    // A bare 401 would ask the user to sign in again. The code in the answer takes precedence and
    // points at the typed digits instead.
    fail(serverFailure(401, QStringLiteral("PHONE_PROOF_INVALID")));
    EXPECT_EQ(form->rawError(), QStringLiteral("Confira o código. Se ele expirou, peça um novo."));
    EXPECT_EQ(form->challengeId(), QStringLiteral("w1"));
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(verifiedRuns, 0);

    // Confirms again without retyping, since the failure kept both the challenge and the code.
    form->confirm();
    moveDevice(QStringLiteral("PT"));
    // The move from +55 to +351 ended the attempt, so the text a 503 would normally give is held
    // back and the earlier error is gone too. busy() must still fall, or the form would stay
    // locked.
    fail(serverFailure(503));
    EXPECT_EQ(form->rawError(), std::nullopt);
    EXPECT_FALSE(form->busy());
}

// A calling-code change drops what was under way: a challenge that answers afterwards is not
// stored, and a confirmation that lands afterwards reads the status again instead.
TEST_F(PhoneVerificationFormTest, RegionChangeDropsResultsStartedBefore) {
    open(olderRoute);
    form->setConsent(true);
    form->send();
    // The epoch marks which calling code a request was started under. It rises by exactly one
    // here, although the move passes through two lifecycle states.
    const uint64_t epoch = form->regionEpoch();
    moveDevice(QStringLiteral("PT"));
    EXPECT_EQ(form->regionEpoch(), epoch + 1);
    EXPECT_FALSE(form->consent());
    // The request was sent under +55 and lands under +351. Storing its challenge would open code
    // entry for a flow the user has left.
    answer({{"challengeId", "late"}});
    EXPECT_FALSE(form->codeInProgress());
    EXPECT_FALSE(form->busy());

    // Back to +55, because the older route sends only when the device shares the registered
    // number's calling code.
    moveDevice(QStringLiteral("BR"));
    sendCode();
    // Lets the resend turn on first, so the check below proves that the region change turned it
    // off.
    clock.advance(60s);
    form->setCode(QStringLiteral("123456"));
    form->confirm();
    moveDevice(QStringLiteral("US"));
    EXPECT_FALSE(form->codeInProgress());
    EXPECT_FALSE(form->canResend());
    EXPECT_EQ(form->code(), QString());
    const std::size_t before = api->calls.size();
    // The backend did confirm the number, but the challenge it belonged to is gone from the form.
    // Only a new status read can tell what is true now.
    answer({{"verified", true}});
    ASSERT_EQ(api->calls.size(), before + 1) << "the status is read again";
    EXPECT_EQ(lastRequest().path, QStringLiteral("/api/v1/profile/phone/verification"));
    // The form stays busy across both requests, until the second answer settles the state.
    EXPECT_TRUE(form->busy());
    answer({{"phone", "+5511987654321"}, {"verified", true}, {"whatsappAvailable", false}});
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->verifiedHeader());
}

// Results that arrive after the page has closed touch nothing.
TEST_F(PhoneVerificationFormTest, ClosedFormIgnoresLateAnswers) {
    open(olderRoute);
    form->setConsent(true);
    form->send();
    // The form goes while its send is waiting. The request lives on in the scripted API, so the
    // answer below still resumes the coroutine.
    form.reset();
    answer({{"challengeId", "w1"}});
    // Longer than the 60 s resend wait, so a timer that outlived the form would fire here.
    clock.advance(120s);
    // There is nothing left to inspect: the test passes if the late answer and the clock run
    // without touching the destroyed form.
    SUCCEED();
}

// A failed read is treated by what the form had before. With a known state it keeps that state and
// adds an error; with none it stops loading and waits for another load(), which clears the error
// once it succeeds.
TEST_F(PhoneVerificationFormTest, FailedStatusReadKeepsWhatWasKnownAndOffersRetry) {
    open(olderRoute);
    form->load();
    EXPECT_TRUE(form->loading());
    fail(ApiException(ApiErrorKind::timeout, QStringLiteral("slow")));
    EXPECT_EQ(form->rawError(), QStringLiteral("Não foi possível consultar o telefone."));
    EXPECT_TRUE(form->hasState());

    // Without anything known, the retry button reads again.
    close();
    // Built by hand because open() expects its first status read to succeed, and here that read
    // has to fail.
    PhoneVerificationFormServices services;
    services.api = std::make_shared<PhoneVerificationApi>(api, [] { return true; }, [] {});
    services.clock = &clock;
    services.regionReader = [] { return regionOf(QStringLiteral("BR")); };
    form = std::make_unique<PhoneVerificationFormModel>(std::move(services));
    clock.pump();
    fail(serverFailure(500));
    EXPECT_FALSE(form->hasState());
    EXPECT_FALSE(form->loading());
    form->load();
    answer(olderRoute);
    EXPECT_TRUE(form->hasState());
    EXPECT_EQ(form->rawError(), std::nullopt);
}

// Checks which rule wins when several fit a failure: the backend's error code comes before the
// HTTP status, and for a 422 the status is then split by whether a code is in progress. Whatever
// matches none of them gets the general retry text.
TEST(PhoneVerificationExplainTest, MapsFailuresInOrder) {
    const QString again = QStringLiteral("Não foi possível concluir a verificação. Tente novamente.");
    const QString checkCode = QStringLiteral("Confira o código. Se ele expirou, peça um novo.");
    // A 429 with PHONE_PROOF_INVALID asks to check the code, and a bare 429 reports the limit. A
    // 422 points at the number before a code was sent and at the code afterwards. Failures that
    // aren't API errors, such as the runtime_error row, must still give a text and not throw.
    const struct {
        std::exception_ptr failure;
        bool codeInProgress;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("x")), false, again},
        {std::make_exception_ptr(PhoneVerificationStateError(phone_texts::sessionEnded)), false, again},
        {std::make_exception_ptr(serverFailure(429, QStringLiteral("PHONE_PROOF_INVALID"))), false, checkCode},
        {std::make_exception_ptr(serverFailure(401, QStringLiteral("PHONE_ALREADY_VERIFIED"))), true,
         QStringLiteral("Não foi possível vincular este número. Confira o telefone ou use outro.")},
        {std::make_exception_ptr(serverFailure(429)), true,
         QStringLiteral("O limite de pedidos foi atingido. Aguarde para tentar novamente.")},
        {std::make_exception_ptr(serverFailure(409)), false,
         QStringLiteral("Não foi possível vincular este número à sua conta. Confira os dados do perfil.")},
        {std::make_exception_ptr(serverFailure(401)), false,
         QStringLiteral("Entre novamente para verificar seu telefone.")},
        {std::make_exception_ptr(serverFailure(422)), false, QStringLiteral("Confira o DDI e o número de telefone.")},
        {std::make_exception_ptr(serverFailure(422)), true, checkCode},
        {std::make_exception_ptr(serverFailure(410)), false, checkCode},
        {std::make_exception_ptr(serverFailure(403)), false,
         QStringLiteral("A verificação está indisponível para este número no momento.")},
        {std::make_exception_ptr(serverFailure(503)), true,
         QStringLiteral("A verificação está indisponível para este número no momento.")},
        {std::make_exception_ptr(serverFailure(500)), false, again},
        {std::make_exception_ptr(ApiException(ApiErrorKind::network, QStringLiteral("down"))), false, again},
    };
    // Rows have no names, so a failure is reported by its position, counted from zero.
    int row = 0;
    for (const auto& each : cases) {
        EXPECT_EQ(PhoneVerificationFormModel::explain(each.failure, each.codeInProgress), each.text) << "row " << row;
        ++row;
    }
}

// Another session's client gets a fresh form; the same client keeps its form.
TEST(PhoneVerificationPageTest, NewClientStartsAFreshForm) {
    async::FakeClock clock;
    int made = 0;
    PhoneVerificationPageModel page(
        [&](std::shared_ptr<PhoneVerificationApi> api) {
            ++made;
            PhoneVerificationFormServices services;
            services.api = std::move(api);
            services.clock = &clock;
            return std::make_unique<PhoneVerificationFormModel>(std::move(services));
        },
        {});
    int changes = 0;
    QObject::connect(&page, &PhoneVerificationPageModel::formChanged, [&changes] { ++changes; });
    // One transport serves both clients, so the page can tell them apart only by the client object
    // itself.
    auto scripted = std::make_shared<ScriptedApi>();
    auto first = std::make_shared<PhoneVerificationApi>(scripted, [] { return true; }, [] {});
    page.showClient(first);
    // A QPointer turns null when its object is destroyed, so holding the old form here doesn't
    // risk a dangling pointer.
    QPointer<PhoneVerificationFormModel> firstForm = page.form();
    ASSERT_TRUE(firstForm);
    // The same client again must keep the form, or a repeated notification would wipe a number or
    // code being typed.
    page.showClient(first);
    EXPECT_EQ(page.form(), firstForm.data());
    page.showClient(std::make_shared<PhoneVerificationApi>(scripted, [] { return true; }, [] {}));
    EXPECT_NE(page.form(), firstForm.data());
    // The list holds just the current form; the replaced one has already left it.
    EXPECT_EQ(page.forms().size(), 1);
    page.showClient(nullptr);
    EXPECT_EQ(page.form(), nullptr);
    EXPECT_TRUE(page.forms().isEmpty());
    EXPECT_EQ(made, 2);
    // First client, second client and null make three changes but only two forms. The repeated
    // client signals nothing.
    EXPECT_EQ(changes, 3);
    scripted->failOutstanding();
    clock.pump();
    // No event loop runs here, so deletions put off with deleteLater() are carried out by hand
    // while the clock the forms point to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page follows the signed-in session: a form for each session's client, none between them.
TEST(PhoneVerificationPageTest, FollowsTheSignedInSession) {
    async::FakeClock clock;
    auto scripted = std::make_shared<ScriptedApi>();
    // Replaces the session scope so that every session's container has its own client over the
    // shared transport. A new session therefore means a new client object, which is what makes the
    // page start a new form.
    state::ProviderContainer process{{state::overrideWith(
        auth::sessionScopeProvider, [scripted](state::Ref& ref) {
            // Each session's container builds a client of its own.
            std::vector<state::Override> session{state::overrideWith(phoneVerificationApiProvider, [scripted](state::Ref&) {
                return std::make_shared<PhoneVerificationApi>(scripted, [] { return true; }, [] {});
            })};
            auto scope = std::make_shared<auth::SessionScope>(ref.container(), std::move(session));
            ref.onDispose([scope] { scope->close(); });
            return scope;
        })}};
    const auto scope = process.read(auth::sessionScopeProvider);
    // The session starts before the page is attached, so the page finds a client at once and has a
    // form right after followSession().
    scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    PhoneVerificationPageModel page(
        [&clock](std::shared_ptr<PhoneVerificationApi> api) {
            PhoneVerificationFormServices services;
            services.api = std::move(api);
            services.clock = &clock;
            return std::make_unique<PhoneVerificationFormModel>(std::move(services));
        },
        {});
    page.followSession(*scope->container());
    QPointer<PhoneVerificationFormModel> ana = page.form();
    ASSERT_TRUE(ana);

    // The page was attached once and isn't told about this change; it has to notice the new
    // session itself.
    scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("bia"), 2});
    ASSERT_TRUE(page.form());
    EXPECT_NE(page.form(), ana.data());
    QPointer<PhoneVerificationFormModel> bia = page.form();

    scope->close();
    EXPECT_EQ(page.form(), nullptr);
    scripted->failOutstanding();
    clock.pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both forms must really be destroyed and not just taken off the page, since a form left alive
    // would keep one user's number and code after the session ended.
    EXPECT_FALSE(ana);
    EXPECT_FALSE(bia);
}

}  // namespace
}  // namespace trivalo::profile
