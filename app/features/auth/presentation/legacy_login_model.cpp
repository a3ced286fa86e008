/*
 * Holds the state of one form with two modes, sign-in and account creation, and runs the auth
 * controller's calls as coroutines that nobody awaits. submit() marks the form busy; a sign-in or
 * a failure releases it when the call ends, while a successful registration leaves that to
 * verifyDialogClosed(). The coroutines keep their own controller pointer and a QPointer to the
 * model, because the page may be gone when a call returns.
 */
#include "features/auth/presentation/legacy_login_model.h"

#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/session/auth_exception.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/sign_in_texts.h"

#include <QDebug>

namespace trivalo::auth {

namespace st = sign_in_texts;
using localization::translate;

LegacyLoginModel::LegacyLoginModel(QPointer<AuthController> controller, QPointer<navigation::Messenger> messenger,
                                   QObject* parent)
    : QObject(parent), _controller(std::move(controller)), _messenger(std::move(messenger)) {
    // message() reads the controller's state, so a change there has to be published as a change of
    // this model.
    if (_controller) {
        connect(_controller.data(), &state::ControllerBase::stateChanged, this, [this] { _changes.publish(); });
    }
    _changes.start();
}

void LegacyLoginModel::setEmail(const QString& value) {
    if (_email == value) return;
    _email = value;
    // Typing can only remove the error; submit() is what sets it. Spaces alone do not count as an
    // address.
    if (!value.trimmed().isEmpty()) _emailMissing = false;
    _changes.publish();
}

void LegacyLoginModel::setPassword(const QString& value) {
    if (_password == value) return;
    _password = value;
    // Not trimmed, unlike the email: spaces are valid characters of a password.
    if (!value.isEmpty()) _passwordMissing = false;
    _changes.publish();
}

QString LegacyLoginModel::message() const {
    // The controller's message is held back while an account is being created and returns with the
    // sign-in mode.
    if (_createAccount || !_controller) return {};
    const auto message = _controller->state().message();
    return message ? translate(*message) : QString();
}

QString LegacyLoginModel::emailError() const { return _emailMissing ? translate(st::enterEmail) : QString(); }
QString LegacyLoginModel::passwordError() const { return _passwordMissing ? translate(st::enterPassword) : QString(); }
QString LegacyLoginModel::primaryLabel() const { return translate(_createAccount ? st::createAccount : st::signIn); }
QString LegacyLoginModel::toggleLabel() const { return translate(_createAccount ? st::haveAccount : st::createAccount); }

// The typed email and password survive the switch; only the error marks are reset.
void LegacyLoginModel::toggleMode() {
    _createAccount = !_createAccount;
    _emailMissing = false;
    _passwordMissing = false;
    _changes.publish();
}

void LegacyLoginModel::notice(const QString& portuguese) {
    if (_messenger) _messenger->showSnackBar(translate(portuguese));
}

void LegacyLoginModel::submit() {
    if (_busy) return;
    if (!_createAccount) {
        // Both fields are tested before anything is reported, so both errors can show at once.
        const bool emailMissing = _email.trimmed().isEmpty();
        const bool passwordMissing = _password.isEmpty();
        if (emailMissing || passwordMissing) {
            _emailMissing = emailMissing;
            _passwordMissing = passwordMissing;
            _changes.publish();
            // Only one field can take the focus, and the email goes first: with both missing, both
            // are marked and the cursor goes to the email.
            if (emailMissing) {
                emit focusEmailRequested();
            } else {
                emit focusPasswordRequested();
            }
            return;
        }
    }
    // Set before the coroutine starts, so a second tap during the call ends at the check on top.
    _busy = true;
    _changes.publish();
    runSubmit();
}

QCoro::Task<void> LegacyLoginModel::runSubmit() {
    QPointer<LegacyLoginModel> self(this);
    const QPointer<AuthController> controller = _controller;
    // Copies, because the fields can still change while the call is suspended.
    const QString email = _email;
    const QString password = _password;
    try {
        if (!controller) throw Exception(QStringLiteral("no auth controller"));
        if (_createAccount) {
            auto registering = controller->registerAccount(translate(st::newUser), email, password);
            const std::optional<QString> token = co_await registering;
            if (self) {
                // The page stays busy until the confirmation dialog closes.
                self->_awaitingDialog = true;
                // The waiting flag is already set when this is emitted, so a handler that closes
                // the dialog at once still releases the form. A registration without a token
                // passes an empty string.
                emit self->verifyDialogRequested(token.value_or(QString()));
                co_return;
            }
        } else {
            auto signingIn = controller->login(email, password);
            co_await signingIn;
        }
    } catch (const AuthException& error) {
        // The text of an AuthException is shown to the user, while other failures are only logged.
        if (self) self->notice(error.message());
    } catch (const std::exception& error) {
        // Nothing above this QML handler can take the failure; the controller already
        // published its own state for it.
        qWarning() << "sign-in failed:" << error.what();
    }
    if (!self) co_return;
    // Reached after a sign-in and after a failure in either mode; a successful registration has
    // returned above.
    self->_busy = false;
    self->_changes.publish();
}

void LegacyLoginModel::forgotPassword() { runReset(_email); }

// The address is taken by value: a reference to the field would follow later edits, or dangle if
// the model is destroyed during the call.
QCoro::Task<void> LegacyLoginModel::runReset(QString email) {
    QPointer<LegacyLoginModel> self(this);
    const QPointer<AuthController> controller = _controller;
    if (!controller) co_return;
    try {
        auto requesting = controller->requestPasswordReset(email);
        co_await requesting;
    } catch (const std::exception&) {
        // A failed request shows nothing: whether the address exists stays private.
        co_return;
    }
    if (self) self->notice(st::resetSent);
}

void LegacyLoginModel::confirmEmail(const QString& token) { runConfirm(token); }

// By value, since the reference confirmEmail() receives need not last beyond the first suspension.
QCoro::Task<void> LegacyLoginModel::runConfirm(QString token) {
    QPointer<LegacyLoginModel> self(this);
    const QPointer<AuthController> controller = _controller;
    if (!controller) co_return;
    try {
        auto verifying = controller->verifyEmail(token);
        co_await verifying;
    } catch (const std::exception&) {
        // The dialog stays open so the user can correct the token.
        co_return;
    }
    // Success only asks the dialog to close; the form is reset in verifyDialogClosed().
    if (self) emit self->verifyDialogCloseRequested();
}

void LegacyLoginModel::verifyDialogClosed() {
    // Only a dialog opened by a registration releases the form, so closing it at another time does
    // not end the busy state of a running submit.
    if (_awaitingDialog) {
        _awaitingDialog = false;
        _busy = false;
    }
    // However the dialog was closed, the form returns to sign-in with the email and password still
    // filled in.
    _createAccount = false;
    _changes.publish();
}

}  // namespace trivalo::auth
