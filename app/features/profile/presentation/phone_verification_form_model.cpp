/*
 * Leads a user through verifying the phone number of their account. load fills _state, send
 * obtains a challenge for a number, and confirm trades the typed code for a verified state; each
 * hands its waiting to a coroutine that writes the result back. canSetPhone picks between two
 * backend routes, one that names the number and one that uses the number on the account. _busy
 * lets one send or confirm run at a time, and _regionEpoch tells a returning coroutine that the
 * device's region changed while it waited.
 */
#include "features/profile/presentation/phone_verification_form_model.h"

#include "core/async/clock.h"
#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "features/auth/presentation/sign_in_texts.h"

#include <QPointer>

namespace trivalo::profile {

namespace st = auth::sign_in_texts;
using localization::translate;

namespace {

const QString whatsapp = QStringLiteral("whatsapp");
const QString sms = QStringLiteral("sms");

namespace texts {
const QString lookupFailed = QStringLiteral("Não foi possível consultar o telefone.");
const QString finishFailed = QStringLiteral("Não foi possível concluir a verificação. Tente novamente.");
const QString checkCode = QStringLiteral("Confira o código. Se ele expirou, peça um novo.");
const QString cannotLink = QStringLiteral("Não foi possível vincular este número. Confira o telefone ou use outro.");
const QString rateLimited = QStringLiteral("O limite de pedidos foi atingido. Aguarde para tentar novamente.");
const QString cannotLinkAccount =
    QStringLiteral("Não foi possível vincular este número à sua conta. Confira os dados do perfil.");
const QString signInAgain = QStringLiteral("Entre novamente para verificar seu telefone.");
const QString checkNumber = QStringLiteral("Confira o DDI e o número de telefone.");
const QString unavailableForNumber = QStringLiteral("A verificação está indisponível para este número no momento.");
const QString setRegion = QStringLiteral("Defina o país ou a região nas configurações do aparelho para continuar.");
const QString noPhone = QStringLiteral("Esta conta ainda não tem telefone cadastrado.");
const QString whatsappUnavailable = QStringLiteral("A verificação por WhatsApp está indisponível para este número.");
}  // namespace texts

bool english() { return localization::UiLanguage::instance().english(); }

}  // namespace

PhoneVerificationFormModel::PhoneVerificationFormModel(PhoneVerificationFormServices services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {
    _region = new auth::PhoneRegionUpdates(_services.regionReader, _services.lifecycle, this);
    connect(_region, &auth::PhoneRegionUpdates::loadingChanged, this, [this] { _changes.publish(); });
    // The form is cleared before publishing, so the view never sees the new calling code together
    // with a number or challenge of the old one.
    connect(_region, &auth::PhoneRegionUpdates::callingCodeChanged, this, [this] {
        onPhoneRegionChanged();
        _changes.publish();
    });
    _changes.start();
    load();
}

PhoneVerificationFormModel::~PhoneVerificationFormModel() { cancelResendTimer(); }

// Empty while the region is still being read, just as when there is none. Callers take empty as
// "no region": send does nothing, and outsideDeviceRegion answers true.
QString PhoneVerificationFormModel::callingCode() const {
    return _region->loading() ? QString() : _region->callingCode();
}

QString PhoneVerificationFormModel::error() const { return _error ? translate(*_error) : QString(); }

void PhoneVerificationFormModel::setNumber(const QString& value) {
    if (_number == value) return;
    _number = value;
    _numberError.reset();
    _changes.publish();
}

void PhoneVerificationFormModel::setCode(const QString& value) {
    const QString digits = auth::sixDigitCode(value);
    if (_code == digits) return;
    _code = digits;
    _changes.publish();
}

void PhoneVerificationFormModel::setConsent(bool value) {
    if (_consent == value || !consentEnabled()) return;
    _consent = value;
    _changes.publish();
}

// A plain prefix test: with the calling code "+55", a phone starting "+5511" is inside and one
// starting "+351" is outside.
bool PhoneVerificationFormModel::outsideDeviceRegion(const QString& phone) const {
    const QString code = callingCode();
    return code.isEmpty() || !phone.startsWith(code);
}

// The field is offered while the number is being edited, when the account has none, or when its
// unverified number has another calling code. A verified number keeps it hidden until editNumber
// is called.
bool PhoneVerificationFormModel::needsNumberField() const {
    if (!_state || !_state->canSetPhone) return false;
    if (_editingNumber || !_state->phone) return true;
    if (!_state->verified) return outsideDeviceRegion(*_state->phone);
    return false;
}

bool PhoneVerificationFormModel::verifiedHeader() const {
    return _state && _state->verified && !_editingNumber;
}

bool PhoneVerificationFormModel::currentNumberLabelVisible() const {
    return !verifiedHeader() && _state && _state->phone && needsNumberField();
}

QString PhoneVerificationFormModel::phone() const {
    return _state && _state->phone ? *_state->phone : QString();
}

// Concerns only unverified accounts that cannot set a phone, since the others can type a number
// that fits the region. A notice also empties body(), so the two are not shown together.
QString PhoneVerificationFormModel::regionNotice() const {
    if (!_state || _state->verified || _state->canSetPhone) return {};
    if (callingCode().isEmpty()) return translate(texts::setRegion);
    if (_state->phone && outsideDeviceRegion(*_state->phone)) {
        return english()
                   ? QStringLiteral("The registered phone number has a different country code. Verification on "
                                    "this device requires %1.")
                         .arg(callingCode())
                   : QStringLiteral("O telefone cadastrado tem outro DDI. A verificação neste aparelho exige o DDI %1.")
                         .arg(callingCode());
    }
    return {};
}

// The order of the tests decides. An open challenge comes before the verified test, so the code
// step shows whenever _challengeId is set; a verified account gets back to "ready" only through
// editNumber.
QString PhoneVerificationFormModel::body() const {
    if (!_state || !regionNotice().isEmpty()) return {};
    if (!_state->verified && !_state->whatsappAvailable && !_state->canSetPhone) return QStringLiteral("unavailable");
    if (_challengeId) return QStringLiteral("code");
    if (_state->verified && !_editingNumber) return {};
    return QStringLiteral("ready");
}

QString PhoneVerificationFormModel::unavailableText() const {
    return translate(_state && !_state->phone ? texts::noPhone : texts::whatsappUnavailable);
}

QString PhoneVerificationFormModel::codeSentText() const {
    if (!_challengePhone) return {};
    const QString via = _channel == sms ? QStringLiteral("SMS") : QStringLiteral("WhatsApp");
    // Both values go into one arg call, so a "%1" or "%2" inside an inserted text would not be
    // replaced in turn.
    return (english() ? QStringLiteral("Code sent via %1 to %2.") : QStringLiteral("Código enviado por %1 para %2."))
        .arg(via, *_challengePhone);
}

// SMS is offered as a fallback after WhatsApp. send tests the channel and canRequestSms again, and
// also demands an open challenge.
bool PhoneVerificationFormModel::smsVisible() const {
    return numberRoute() && _state->canRequestSms && _channel == whatsapp;
}

bool PhoneVerificationFormModel::readyChangeNumberVisible() const {
    return numberRoute() && !needsNumberField() && _state->phone.has_value();
}

bool PhoneVerificationFormModel::smsSubtitleVisible() const {
    return _state && _state->smsFallbackPossible && !(_state->canSetPhone && _state->canRequestSms);
}

QString PhoneVerificationFormModel::countryChoiceLabel() const { return translate(st::phoneCountry); }

QString PhoneVerificationFormModel::callingCodeLabel() const {
    const QString code = callingCode();
    return code.isEmpty() ? QString() : translate(st::deviceCountryCode).arg(code);
}

QString PhoneVerificationFormModel::phoneHint() const {
    return translate(callingCode() == u"+55" ? st::phoneHintBrazil : st::phoneHint);
}

QString PhoneVerificationFormModel::phoneHelper() const {
    return callingCode().isEmpty() ? translate(st::setRegion) : QString();
}

QVariantMap PhoneVerificationFormModel::filterPhone(const QString& oldText, const QString& newText, int cursor) const {
    const auto kept = auth::filterPhoneEdit(oldText, auth::PhoneEdit{newText, cursor}, callingCode());
    // A refused edit answers the old text and no "cursor" entry, so the caller has to look at
    // "accepted" first.
    if (!kept) return {{QStringLiteral("accepted"), false}, {QStringLiteral("text"), oldText}};
    return {{QStringLiteral("accepted"), true},
            {QStringLiteral("text"), kept->text},
            {QStringLiteral("cursor"), kept->cursor}};
}

void PhoneVerificationFormModel::cancelResendTimer() {
    if (_resendTimer) _resendTimer->cancel();
    _resendTimer.reset();
}

void PhoneVerificationFormModel::load() {
    _loading = true;
    _error.reset();
    _changes.publish();
    // A QCoro task starts at once and runs on after its handle is dropped. That is why runLoad,
    // like the other coroutines here, holds a QPointer to the form and tests it after each wait.
    runLoad();
}

QCoro::Task<void> PhoneVerificationFormModel::runLoad() {
    QPointer<PhoneVerificationFormModel> self(this);
    const auto api = _services.api;
    std::optional<PhoneVerificationState> read;
    bool failed = false;
    try {
        // A missing service goes the same way as a failed read. The handler notes only that it
        // failed, so the user sees lookupFailed and not this exception's text.
        if (!api) throw PhoneVerificationStateError(phone_texts::sessionEnded);
        auto status = api->status();
        read = co_await std::move(status);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    // A failed read keeps what was known before.
    if (read) self->_state = std::move(read);
    if (failed) self->_error = texts::lookupFailed;
    self->_loading = false;
    self->_changes.publish();
}

void PhoneVerificationFormModel::send(bool smsRequest) {
    if (!_state || callingCode().isEmpty() || _busy || !_consent) return;
    // With a challenge open, any further send, by SMS too, has to wait until runSend's timer has
    // set _canResend.
    if (_challengeId && !_canResend) return;
    if (smsRequest && !(_state->canSetPhone && _state->canRequestSms && _challengeId && _channel == whatsapp)) return;
    // The typed number is checked only for the first send, because later ones reuse the number of
    // the open challenge.
    if (!_challengeId && needsNumberField()) {
        _numberError = auth::validateMobileLoginPhone(_number, callingCode());
        if (_numberError) {
            _changes.publish();
            return;
        }
    }
    // The challenge's number comes first, so text typed since then cannot send the new code
    // elsewhere. Next comes the typed number, and last the one on the account. The check below
    // then stops an empty target or one outside the device's region.
    QString target;
    if (_challengePhone) {
        target = *_challengePhone;
    } else if (needsNumberField()) {
        target = auth::mobileLoginNumber(callingCode(), _number);
    } else if (_state->phone) {
        target = *_state->phone;
    }
    if (target.isEmpty() || outsideDeviceRegion(target)) return;
    _busy = true;
    _error.reset();
    _changes.publish();
    runSend(target, smsRequest);
}

QCoro::Task<void> PhoneVerificationFormModel::runSend(QString target, bool smsRequest) {
    QPointer<PhoneVerificationFormModel> self(this);
    // Read before the wait and compared after it: if onPhoneRegionChanged has raised the counter
    // meanwhile, the answer belongs to a form that was already cleared.
    const uint64_t epoch = _regionEpoch;
    const auto api = _services.api;
    const bool numberRouteSend = _state->canSetPhone;
    // Only an SMS request names the challenge it follows. A repeated WhatsApp request goes out
    // without one.
    const std::optional<QString> previous = smsRequest ? _challengeId : std::nullopt;
    std::optional<ProfilePhoneChallenge> challenge;
    std::exception_ptr failure;
    try {
        if (numberRouteSend) {
            auto started = api->startForNumber(target, previous);
            challenge = co_await std::move(started);
        } else {
            auto started = api->start();
            QString id = co_await std::move(started);
            // The older route returns just an id, so the channel is set to WhatsApp and the
            // waiting time is a constant.
            challenge = ProfilePhoneChallenge{std::move(id), whatsapp, olderRouteResendDelay};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // After a region change both the challenge and the failure are dropped, and just _busy is
    // released below.
    if (self->_regionEpoch == epoch) {
        if (challenge) {
            self->_code.clear();
            self->_challengeId = challenge->challengeId;
            self->_challengePhone = target;
            self->_channel = challenge->deliveryChannel;
            self->_canResend = false;
            self->cancelResendTimer();
            // _canResend was set to false above and the timer is what turns it on, so without a
            // clock this challenge allows no resend. The callback holds the QPointer and does
            // nothing once the form is gone.
            if (self->_services.clock) {
                self->_resendTimer = self->_services.clock->createTimer(
                    std::chrono::duration_cast<std::chrono::milliseconds>(challenge->resendAfter), [self] {
                        if (!self) return;
                        self->_canResend = true;
                        self->_changes.publish();
                    });
            }
        } else {
            // A failed resend leaves the earlier challenge and the typed code as they were, so
            // that code can still be confirmed.
            self->_error = explain(failure, self->_challengeId.has_value());
        }
    }
    self->_busy = false;
    self->_changes.publish();
}

void PhoneVerificationFormModel::confirm() {
    if (!_challengeId || !_challengePhone || outsideDeviceRegion(*_challengePhone) || _busy || _code.size() != 6)
        return;
    _busy = true;
    _error.reset();
    _changes.publish();
    runConfirm(*_challengePhone, *_challengeId, _code);
}

QCoro::Task<void> PhoneVerificationFormModel::runConfirm(QString target, QString challengeId, QString code) {
    QPointer<PhoneVerificationFormModel> self(this);
    const uint64_t epoch = _regionEpoch;
    const auto api = _services.api;
    const bool numberRouteConfirm = _state && _state->canSetPhone;
    std::exception_ptr failure;
    try {
        if (numberRouteConfirm) {
            auto verified = api->verifyNumber(target, challengeId, code);
            // The number route answers with the number that was verified, which replaces the one
            // sent; on the other route the challenge's number is kept.
            target = co_await std::move(verified);
        } else {
            auto verified = api->verify(challengeId, code);
            co_await std::move(verified);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        if (self->_regionEpoch != epoch) {
            // The number was confirmed, but the form has moved on: read what the backend now says.
            self->_loading = true;
            self->_error.reset();
            self->_changes.publish();
            // _busy stays set through this second wait, so no send or confirm starts on a state
            // about to be replaced. The form may also go during it, hence the second test of
            // `self`.
            auto reading = self->runLoad();
            co_await std::move(reading);
            if (!self) co_return;
            self->_busy = false;
            self->_changes.publish();
            co_return;
        }
        self->_code.clear();
        self->cancelResendTimer();
        // The new state is built from the old one without asking the server again, so the fields
        // not set here keep their last read values. With verified set and the challenge and
        // editing flag cleared, body() turns empty and the verified header shows.
        PhoneVerificationState next = self->_state.value_or(PhoneVerificationState{});
        next.phone = target;
        next.verified = true;
        next.whatsappAvailable = false;
        self->_state = next;
        self->_editingNumber = false;
        self->_consent = false;
        self->_challengeId.reset();
        self->_challengePhone.reset();
        self->_number.clear();
        self->_numberError.reset();
    } else if (self->_regionEpoch == epoch) {
        self->_error = explain(failure, self->_challengeId.has_value());
    }
    self->_busy = false;
    self->_changes.publish();
}

// Without the challenge body() leaves the code step, and the editing flag brings the number field
// back if the account can set a phone. Consent has to be given again for the new number.
void PhoneVerificationFormModel::editNumber() {
    cancelResendTimer();
    _code.clear();
    _editingNumber = true;
    _consent = false;
    _challengeId.reset();
    _challengePhone.reset();
    _error.reset();
    _changes.publish();
}

// Raising the counter makes the answer of a running send or confirm stale. _busy is left alone
// because that coroutine still releases it, and publishing is left to the caller.
void PhoneVerificationFormModel::onPhoneRegionChanged() {
    ++_regionEpoch;
    cancelResendTimer();
    _code.clear();
    _number.clear();
    _numberError.reset();
    _consent = false;
    _canResend = false;
    _challengeId.reset();
    _challengePhone.reset();
    _error.reset();
}

// Turns a failure into a user text. The server's error code is tested before the status because it
// says more: PHONE_PROOF_INVALID gives checkCode whatever the status is. A null pointer, or an
// exception that is not an ApiException, ends at finishFailed.
QString PhoneVerificationFormModel::explain(std::exception_ptr failure, bool codeInProgress) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const network::ApiException& api) {
        const QString code = api.code().value_or(QString());
        const int status = api.statusCode().value_or(0);
        if (code == u"PHONE_PROOF_INVALID") return texts::checkCode;
        if (code == u"PHONE_ALREADY_VERIFIED") return texts::cannotLink;
        if (status == 429) return texts::rateLimited;
        if (status == 409) return texts::cannotLinkAccount;
        if (status == 401) return texts::signInAgain;
        // 422 depends on the step: with no challenge open the number was refused, so the user is
        // told to check it; with one open it falls to the next line and the code is blamed.
        if (status == 422 && !codeInProgress) return texts::checkNumber;
        if (status == 410 || status == 422) return texts::checkCode;
        if (status == 403 || status == 503) return texts::unavailableForNumber;
        return texts::finishFailed;
    } catch (...) {
    }
    return texts::finishFailed;
}

}  // namespace trivalo::profile
