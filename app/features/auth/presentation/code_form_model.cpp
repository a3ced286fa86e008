/*
 * Drives a sign-in form that goes from an address to a six-digit code and, for a new account, to a
 * profile. The current step is not stored but follows from which of _profileToken and _challengeId
 * is set. User actions that need waiting go through run, which raises _busy and gives the action a
 * new attempt number; runAction then awaits the matching step and turns a failure into _message.
 * After a wait, a step checks that the form still exists and its attempt is still active before it
 * touches any member. Texts and visibility flags are computed on request from the same state, and
 * _changes.publish announces that it changed.
 */
#include "features/auth/presentation/code_form_model.h"

#include "core/async/clock.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/sign_in_texts.h"
#include "features/profile/data/avatar_file_picker.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <QDebug>
#include <QRegularExpression>

namespace trivalo::auth {

namespace st = sign_in_texts;
using localization::translate;

namespace {

const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
// Has no upper case because validate lowers the name first: "Ana_1" is tested as "ana_1" and
// passes, while "ab" is too short.
const QRegularExpression usernamePattern(QStringLiteral("^[a-z0-9_]{3,32}$"));

// Why the photo button brought no photo: no file dialog could open, or the photo could not.
QString photoProblem(std::exception_ptr error) {
    // Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null;
    // runAction calls this just when it has caught something.
    try {
        std::rethrow_exception(error);
    } catch (const platform::FilePickerUnavailable& unavailable) {
        return unavailable.message();
    } catch (...) {
    }
    return st::photoOpenFailed;
}

}  // namespace

// Joins the settings into one comparable text. With publicDemo true, demoEmailOnly false and no
// demo code it ends in "|1|0|-". platform and loginGeneration take no part, so settings that
// differ just there share a key.
QString CodeFormSettings::key() const {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(method)
        .arg(revision)
        .arg(publicDemo)
        .arg(demoEmailOnly)
        .arg(demoCode.value_or(QStringLiteral("-")));
}

CodeFormModel::CodeFormModel(CodeFormSettings settings, CodeFormServices services, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _services(std::move(services)) {
    // A caller's own uploadPhoto wins. The default captures the client and base URL by value and
    // not the form, because the upload can run on after the form is destroyed. Without either,
    // uploadPhoto stays empty and authenticate skips the photo.
    if (!_services.uploadPhoto && _services.http) {
        _services.uploadPhoto = [http = _services.http, base = _services.apiBaseUrl](QString token, QString photo) {
            return uploadOnboardingPhoto(http, base, std::move(token), std::move(photo));
        };
    }
    _region = new PhoneRegionUpdates(_services.regionReader, _services.lifecycle, this);
    _countries = new models::IdListModelOf<PhoneCountry>(
        [](const PhoneCountry& country) { return country.region; },
        {{"region", [](const PhoneCountry& country) { return QVariant(country.region); }},
         {"label", [](const PhoneCountry& country) { return QVariant(country.label); }}},
        this);
    listCountries();
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &CodeFormModel::listCountries);
    connect(_region, &PhoneRegionUpdates::loadingChanged, this, [this] { _changes.publish(); });
    // The fields that depend on the old calling code are cleared before publishing, so listeners
    // do not see a number paired with the wrong code.
    connect(_region, &PhoneRegionUpdates::callingCodeChanged, this, [this] {
        onPhoneRegionChanged();
        _changes.publish();
    });
    _changes.start();
}

CodeFormModel::~CodeFormModel() {
    // Every running step sees a newer attempt (or a dead form) and drops its result.
    ++_attempt;
}

// The profile token is tested first because handle sets it and leaves _challengeId in place; the
// other way round, the form would stay on the code step.
CodeFormModel::Step CodeFormModel::step() const {
    if (_profileToken) return Step::profile;
    if (_challengeId) return Step::code;
    return Step::entry;
}

QString CodeFormModel::stepName() const {
    switch (step()) {
    case Step::entry: return QStringLiteral("entry");
    case Step::code: return QStringLiteral("code");
    case Step::profile: return QStringLiteral("profile");
    }
    return {};
}

QString CodeFormModel::shown(const std::optional<localization::UiPhrase>& error) {
    return error ? error->text() : QString();
}

// The phrase is kept untranslated and translated on each call, so the text follows a change of
// language.
QString CodeFormModel::message() const { return _message ? translate(*_message) : QString(); }

void CodeFormModel::setAddress(const QString& value) {
    if (_address == value) return;
    _address = value;
    _changes.publish();
}

void CodeFormModel::setCode(const QString& value) {
    // Compared after sixDigitCode has worked on the input, so an edit that comes down to the same
    // code publishes nothing.
    const QString digits = auth::sixDigitCode(value);
    if (_code == digits) return;
    _code = digits;
    _changes.publish();
}

void CodeFormModel::setName(const QString& value) {
    if (_name == value) return;
    _name = value;
    _changes.publish();
}

void CodeFormModel::setUsername(const QString& value) {
    if (_username == value) return;
    _username = value;
    _changes.publish();
}

void CodeFormModel::setProfilePhone(const QString& value) {
    if (_profilePhone == value) return;
    _profilePhone = value;
    _changes.publish();
}

QString CodeFormModel::deviceCallingCode() const {
    return _region->loading() ? QString() : _region->callingCode();
}

// The device's calling code wins over the chosen region. While the device region is still loading
// the result is empty, even if a region was chosen, so the code cannot switch from the chosen one
// to the device's when loading ends.
QString CodeFormModel::callingCode() const {
    const QString device = deviceCallingCode();
    if (!device.isEmpty() || _region->loading() || _chosenRegion.isEmpty()) return device;
    return callingCodeForRegion(_chosenRegion).value_or(QString());
}

bool CodeFormModel::showProfilePhone() const { return isEmail() && !_settings.demoEmailOnly; }

// With a phone method the number is typed on the entry step, so a code is needed until the profile
// step. With e-mail it is the reverse: just the profile step asks for a phone number, and not at
// all under demoEmailOnly.
bool CodeFormModel::needsCallingCode() const {
    const bool profile = step() == Step::profile;
    return (!isEmail() && !profile) || (profile && isEmail() && !_settings.demoEmailOnly);
}

// Also true while the device region loads, which keeps submit and send from using a number without
// its country code.
bool CodeFormModel::missingPhoneRegion() const { return callingCode().isEmpty() && needsCallingCode(); }

// Looks at the device's code and not at callingCode(), so the list stays visible after a choice
// and the user can correct it.
bool CodeFormModel::countryChoiceVisible() const {
    return !_region->loading() && _region->callingCode().isEmpty() && needsCallingCode();
}

// A region without a known calling code is ignored and the earlier choice stays. Unlike a change
// of the device region, a choice here keeps the number already typed.
void CodeFormModel::setChosenRegion(const QString& region) {
    const QString code = region.toUpper();
    if (code == _chosenRegion || !callingCodeForRegion(code)) return;
    _chosenRegion = code;
    _countries->setCurrentId(code);
    _changes.publish();
}

void CodeFormModel::listCountries() {
    _countries->setItems(phoneCountries(localization::UiLanguage::instance().english()));
}

bool CodeFormModel::cooldownRunning() const { return _cooldown && _cooldown->isActive(); }

QUrl CodeFormModel::photoUrl() const { return _photo ? QUrl::fromLocalFile(*_photo) : QUrl(); }

QString CodeFormModel::loginAddress() const {
    if (isEmail()) return _address.trimmed().toLower();
    return mobileLoginNumber(callingCode(), _address);
}

bool CodeFormModel::resendVisible() const {
    return step() == Step::code && !isDemoPhone();
}

// The cool-down counts just when isDidit() holds; otherwise another code can be requested as soon
// as the form is idle.
bool CodeFormModel::resendEnabled() const { return !_busy && !(isDidit() && cooldownRunning()); }

bool CodeFormModel::demoButtonVisible() const {
    return step() == Step::entry && isEmail() && _settings.demoCode.has_value();
}

bool CodeFormModel::phoneOnlyUnavailable() const { return isDemoPhone() && !_settings.demoCode; }

QString CodeFormModel::title() const {
    switch (step()) {
    case Step::entry: return translate(st::titleEntry);
    case Step::code: return translate(st::titleCode);
    case Step::profile: return translate(st::titleProfile);
    }
    return {};
}

QString CodeFormModel::demoNotice() const {
    const bool mobileEntry = mobile() && step() == Step::entry;
    return _settings.publicDemo && !mobileEntry ? translate(st::demoExpiry) : QString();
}

// The order decides: a demo phone comes before demoEmailOnly, and both come before the texts for
// the sign-in method.
QString CodeFormModel::description() const {
    if (isDemoPhone()) return translate(st::describeDemoPhone);
    if (_settings.demoEmailOnly) return translate(st::describeDemoEmailOnly);
    if (isEmail()) return translate(st::describeEmail);
    if (isDidit()) return translate(st::describeDidit);
    return translate(st::describeSms);
}

QString CodeFormModel::guidance() const {
    const QString address = loginAddress();
    if (isDemoPhone()) return translate(st::demoPhoneCode);
    if (isDidit() && _smsFallback) return translate(st::codeSentBySms).arg(address);
    if (isDidit()) return translate(st::checkWhatsApp).arg(address);
    return translate(st::codeSentTo).arg(address);
}

QString CodeFormModel::primaryLabel() const {
    if (_busy) return translate(st::wait);
    switch (step()) {
    case Step::profile: return translate(st::completeRegistration);
    case Step::code: return translate(st::titleCode);
    case Step::entry: return translate(mobile() || isDemoPhone() ? st::continueLabel : st::sendCode);
    }
    return {};
}

QString CodeFormModel::resendLabel() const {
    if (!isDidit()) return translate(st::sendAnotherCode);
    return translate(_smsFallback ? st::sendAnotherSms : st::sendBySms);
}

QString CodeFormModel::photoButtonLabel() const { return translate(_photo ? st::changePhoto : st::addPhoto); }

// Empty once a calling code is known. Without one, it points to the country list if that is
// visible and to the region setting otherwise, for example while the region loads.
QString CodeFormModel::phoneHelper() const {
    if (!callingCode().isEmpty()) return {};
    return translate(countryChoiceVisible() ? st::chooseCountry : st::setRegion);
}

QString CodeFormModel::phoneHint() const {
    return translate(callingCode() == u"+55" ? st::phoneHintBrazil : st::phoneHint);
}

QString CodeFormModel::callingCodeLabel() const {
    const QString code = callingCode();
    if (code.isEmpty()) return {};
    // A code that does not come from the device must come from the chosen region, and the label
    // says which it is.
    return translate(deviceCallingCode().isEmpty() ? st::chosenCountryCode : st::deviceCountryCode).arg(code);
}

QString CodeFormModel::countryChoiceLabel() const { return translate(st::phoneCountry); }

// A refused edit returns the old text and no "cursor" entry, so the caller has to look at
// "accepted" before it moves the cursor.
QVariantMap CodeFormModel::filterPhone(const QString& oldText, const QString& newText, int cursor) const {
    const auto kept = filterPhoneEdit(oldText, PhoneEdit{newText, cursor}, callingCode());
    if (!kept) return {{QStringLiteral("accepted"), false}, {QStringLiteral("text"), oldText}};
    return {{QStringLiteral("accepted"), true}, {QStringLiteral("text"), kept->text},
            {QStringLiteral("cursor"), kept->cursor}};
}

void CodeFormModel::clearErrors() {
    _addressError.reset();
    _codeError.reset();
    _nameError.reset();
    _usernameError.reset();
    _profilePhoneError.reset();
}

// Old errors are cleared first and then just the current step's fields are checked, so the result
// is true when this step found nothing wrong.
bool CodeFormModel::validate() {
    clearErrors();
    switch (step()) {
    case Step::entry:
        if (isEmail()) {
            if (!emailPattern.match(_address.trimmed()).hasMatch()) _addressError = st::invalidEmail;
        } else if (auto error = validateMobileLoginPhone(_address, callingCode())) {
            _addressError = *error;
        }
        break;
    case Step::code:
        if (_code.size() != 6) {
            // Under demoEmailOnly the shared demo code is refused although it has six digits: with
            // a demo code of 123456, typing 123456 asks for the e-mailed code instead.
            _codeError = st::sixDigits;
        } else if (_settings.demoEmailOnly && _settings.demoCode && _code == *_settings.demoCode) {
            _codeError = st::useEmailedCode;
        }
        break;
    case Step::profile: {
        const QString name = _name.trimmed();
        if (name.isEmpty()) {
            // Measured after trimming and in UTF-16 units: 80 pass, 81 do not.
            _nameError = st::enterName;
        } else if (name.size() > 80) {
            _nameError = st::nameTooLong;
        }
        const QString username = _username.trimmed();
        // The username is optional, so a blank one passes without being matched.
        if (!username.isEmpty() && !usernamePattern.match(username.toLower()).hasMatch())
            _usernameError = st::usernameRule;
        if (showProfilePhone()) {
            if (auto error = validateMobileLoginPhone(_profilePhone, callingCode()))
                _profilePhoneError = *error;
        }
        break;
    }
    }
    return !_addressError && !_codeError && !_nameError && !_usernameError && !_profilePhoneError;
}

void CodeFormModel::submit() {
    if (missingPhoneRegion() || _busy) return;
    const bool valid = validate();
    // Published whether or not the input is valid, because validate may have set new errors or
    // removed old ones.
    _changes.publish();
    if (!valid) return;
    const Step current = step();
    // The demo visitor's address asks for no code: the signal hands the demo code over and the
    // form stays on the entry step. Without a demo code the address is treated like any other.
    if (current == Step::entry && isEmail() && _settings.demoCode &&
        _address.trimmed().toLower() == st::demoVisitorEmail) {
        emit demoRequested(*_settings.demoCode, true);
        return;
    }
    switch (current) {
    case Step::entry: run(Action::send); break;
    case Step::code: run(Action::verify); break;
    case Step::profile: run(Action::onboard); break;
    }
}

// Needs no check of _busy, since run ignores an action while another is going on. When isDidit()
// holds, a resend switches to SMS; otherwise it repeats the first request.
void CodeFormModel::resend() {
    if (step() != Step::code || isDemoPhone()) return;
    run(isDidit() ? Action::sendBySms : Action::send);
}

void CodeFormModel::reset() {
    clearAttempt();
    _changes.publish();
}

void CodeFormModel::chooseImage() {
    if (step() != Step::profile) return;
    run(Action::pickPhoto);
}

void CodeFormModel::removePhoto() {
    // Refused while busy because authenticate reads _photo only after the onboarding request has
    // been answered; a removal in between would change what is uploaded.
    if (_busy || !_photo) return;
    _photo.reset();
    _changes.publish();
}

void CodeFormModel::openDemo() {
    // demoButtonVisible is true only with a demo code set, so the dereference below has a value.
    if (_busy || !demoButtonVisible()) return;
    emit demoRequested(*_settings.demoCode, false);
}

// Returns the form to the entry step by dropping both the challenge and the profile token.
// _address is kept, so the user can correct it instead of typing it again.
void CodeFormModel::clearAttempt() {
    // Makes running steps stale before their fields are emptied, so a late answer cannot fill them
    // again.
    ++_attempt;
    _cooldown.reset();
    _smsFallback = false;
    _challengeId.reset();
    _profileToken.reset();
    _message.reset();
    _photo.reset();
    _code.clear();
    _name.clear();
    _username.clear();
    _profilePhone.clear();
    clearErrors();
    // Must be lowered here: the overtaken runAction leaves before it reaches its own reset of
    // _busy.
    _busy = false;
}

void CodeFormModel::startSmsCooldown() {
    _cooldown.reset();
    // Without a clock there is no timer, cooldownRunning stays false and resending is not held
    // back.
    if (!_services.clock) return;
    // The handle stays until the next cool-down or reset; a fired one-shot timer is inactive.
    _cooldown = _services.clock->createTimer(smsCooldown, [this] { _changes.publish(); });
}

// A number typed under the old calling code no longer means the same. With e-mail this affects
// just the profile phone, so the sign-in goes on; with a phone method the login address itself is
// void and the form starts over. Publishing is left to the caller.
void CodeFormModel::onPhoneRegionChanged() {
    if (isEmail()) {
        if (step() == Step::profile && !_settings.demoEmailOnly) {
            _profilePhone.clear();
            _message.reset();
        }
        return;
    }
    _address.clear();
    clearAttempt();
}

// Lets one action run at a time. The task from runAction is not kept: the coroutine runs on by
// itself and catches the step's exceptions, so none is lost with the task.
void CodeFormModel::run(Action action) {
    if (_busy) return;
    const uint64_t attempt = ++_attempt;
    _busy = true;
    _message.reset();
    // Published before the action starts, so the busy state shows and the old message is gone
    // while it waits.
    _changes.publish();
    runAction(action, attempt);
}

QCoro::Task<void> CodeFormModel::runAction(Action action, uint64_t attempt) {
    QPointer<CodeFormModel> self(this);
    std::exception_ptr error;
    try {
        switch (action) {
        case Action::send: {
            auto step = send(attempt, false);
            co_await step;
            break;
        }
        case Action::sendBySms: {
            auto step = send(attempt, true);
            co_await step;
            break;
        }
        case Action::verify: {
            auto step = verify(attempt);
            co_await step;
            break;
        }
        case Action::onboard: {
            auto step = onboard(attempt);
            co_await step;
            break;
        }
        case Action::pickPhoto: {
            auto step = pickPhoto(attempt);
            co_await step;
            break;
        }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // A stale attempt leaves without touching _busy or _message, as these now belong to a newer
    // attempt or to a form that was reset. Its error is dropped as well.
    if (!self || !self->active(attempt)) co_return;
    if (error) self->_message = action == Action::pickPhoto ? photoProblem(error) : loginProblem(error);
    self->_busy = false;
    self->_changes.publish();
}

QCoro::Task<void> CodeFormModel::send(uint64_t attempt, bool smsFallback) {
    QPointer<CodeFormModel> self(this);
    if (missingPhoneRegion()) co_return;
    if (smsFallback) {
        if (!isDidit() || step() != Step::code || cooldownRunning()) co_return;
        // Starts before the request, so a failed SMS request also has to wait out the cool-down. A
        // successful one starts it afresh below, counted from the answer.
        startSmsCooldown();
    }
    auto started = _services.api->start(_settings.platform, _settings.method, loginAddress(), smsFallback);
    const QString challengeId = co_await started;
    if (!self || !self->active(attempt)) co_return;
    if (self->isDidit()) self->startSmsCooldown();
    self->_smsFallback = smsFallback;
    // Setting the challenge is what moves the form to the code step. If the request throws, this
    // is not reached and the form stays where it was.
    self->_challengeId = challengeId;
    // A demo phone gets its code filled in. Otherwise the field is emptied, because a code typed
    // for the previous challenge does not belong to this one.
    self->_code = self->isDemoPhone() ? self->_settings.demoCode.value_or(QString()) : QString();
    self->_changes.publish();
}

QCoro::Task<void> CodeFormModel::verify(uint64_t attempt) {
    QPointer<CodeFormModel> self(this);
    auto verified = _services.api->verify(_challengeId.value_or(QString()), _code, false);
    LoginDecision decision = co_await verified;
    // The form may have been destroyed or reset during the request, so self is tested before any
    // member is used.
    if (!self || !self->active(attempt)) co_return;
    auto handled = self->handle(attempt, std::move(decision));
    co_await handled;
}

QCoro::Task<void> CodeFormModel::onboard(uint64_t attempt) {
    QPointer<CodeFormModel> self(this);
    std::optional<QString> phone;
    // Sent just when the profile step showed the phone field; in the other cases phone stays
    // empty. Name and username are trimmed below in the same way as in validate, so what was
    // checked is what is sent.
    if (showProfilePhone()) phone = mobileLoginNumber(callingCode(), _profilePhone);
    auto onboarded = _services.api->onboard(_profileToken.value_or(QString()), _name.trimmed(),
                                            _username.trimmed().toLower(), phone);
    AuthResponse response = co_await onboarded;
    if (!self || !self->active(attempt)) co_return;
    auto authenticated = self->authenticate(attempt, std::move(response));
    co_await authenticated;
}

// A decision with auth finishes the sign-in, and one with a profile request opens the profile
// step. With neither, the form stays on the code step and runAction lowers _busy.
QCoro::Task<void> CodeFormModel::handle(uint64_t attempt, LoginDecision decision) {
    if (!active(attempt)) co_return;
    if (decision.auth) {
        auto authenticated = authenticate(attempt, std::move(*decision.auth));
        co_await authenticated;
        co_return;
    }
    if (!decision.profileRequest) co_return;
    _cooldown.reset();
    _profileToken = decision.profileRequest->profileToken;
    // The suggested name is a starting value that the user can edit; without one the field is
    // emptied.
    _name = decision.profileRequest->name.value_or(QString());
    _code.clear();
    clearErrors();
    _changes.publish();
}

namespace {

// Runs after the form may be gone (the gate replaces the sign-in page as soon as the session is
// published), so it holds only what it was given by value.
QCoro::Task<void> uploadChosenPhoto(OnboardingPhotoUpload upload, QString accessToken, QString photo,
                                    QPointer<AuthController> controller,
                                    std::optional<AuthenticatedSessionIdentity> identity,
                                    QPointer<navigation::Messenger> messenger) {
    bool failed = false;
    try {
        auto uploading = upload(accessToken, photo);
        co_await uploading;
    } catch (const std::exception& error) {
        qWarning() << "onboarding photo upload failed:" << error.what();
        failed = true;
    }
    // By now another user may have signed in. The notice is shown just when the current identity
    // equals the one the photo was meant for, so nobody is told about someone else's photo.
    if (!failed || !messenger || !controller || controller->currentIdentity() != identity) co_return;
    messenger->showSnackBar(translate(sign_in_texts::photoLater));
}

}  // namespace

QCoro::Task<void> CodeFormModel::authenticate(uint64_t attempt, AuthResponse response) {
    QPointer<CodeFormModel> self(this);
    if (!active(attempt)) co_return;
    // Everything needed after the wait is copied first: accepting the login can destroy the form,
    // and from then on no member is read.
    const std::optional<QString> photo = _photo;
    const OnboardingPhotoUpload upload = _services.uploadPhoto;
    const QPointer<AuthController> controller = _services.controller;
    const QPointer<navigation::Messenger> messenger = _services.messenger;
    auto complete = verifiedLoginCompletion(controller, _settings.loginGeneration);
    auto accepted = complete(response);
    co_await accepted;
    if (!photo || !upload || !controller) co_return;
    const auto identity = controller->currentIdentity();
    // The photo goes up only if the session now in force belongs to the user in the response, so
    // it cannot land on another account.
    if (!identity || !response.userId || identity->userId != *response.userId) co_return;
    auto uploading = uploadChosenPhoto(upload, response.accessToken, *photo, controller, identity, messenger);
    // Awaited as part of the action, so a form that still exists stays busy until the upload ends.
    // uploadChosenPhoto handles a std::exception itself, which keeps a failed photo from being
    // reported as a failed login.
    co_await uploading;
    (void)self;
}

QCoro::Task<void> CodeFormModel::pickPhoto(uint64_t attempt) {
    QPointer<CodeFormModel> self(this);
    if (!_services.picker) co_return;
    auto picking = _services.picker->pickProfileAvatar();
    const std::optional<QString> file = co_await picking;
    // A picker that returns no file leaves the earlier photo in place. The step is checked too,
    // because a photo belongs just to the profile step.
    if (!self || !self->active(attempt) || self->step() != Step::profile || !file) co_return;
    self->_photo = *file;
    self->_changes.publish();
}

QCoro::Task<void> uploadOnboardingPhoto(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl,
                                        QString accessToken, QString photoPath) {
    // The repository gets its own token store holding the access token passed in, so the upload
    // does not depend on where the session keeps its tokens. It is a local of this coroutine and
    // lives until the awaited upload has ended.
    profile::RemoteAvatarRepository repository(std::move(http), std::move(apiBaseUrl),
                                               std::make_shared<InMemoryTokenStore>(accessToken, std::nullopt));
    auto uploading = repository.uploadAvatar(photoPath);
    co_await uploading;
}

}  // namespace trivalo::auth
