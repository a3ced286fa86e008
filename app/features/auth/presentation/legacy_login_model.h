#pragma once

#include "core/models/property_changes.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::auth {

class AuthController;

// The e-mail and password page: sign in, create an account, confirm the e-mail with a token and
// ask for a password reset. Shown when the server has no passwordless policy, or when the
// remote services are off. The controller's refusal message comes from the published state.
class LegacyLoginModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sign-in page")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool emailMissing READ emailMissing NOTIFY emailMissingChanged)
    Q_PROPERTY(bool passwordMissing READ passwordMissing NOTIFY passwordMissingChanged)
    Q_PROPERTY(bool createAccount READ createAccount NOTIFY createAccountChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY emailErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY primaryLabelChanged)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY toggleLabelChanged)

public:
    LegacyLoginModel(QPointer<AuthController> controller, QPointer<navigation::Messenger> messenger,
                     QObject* parent = nullptr);

    QString email() const { return _email; }
    void setEmail(const QString& value);
    QString password() const { return _password; }
    void setPassword(const QString& value);
    bool emailMissing() const { return _emailMissing; }
    bool passwordMissing() const { return _passwordMissing; }
    bool createAccount() const { return _createAccount; }
    bool busy() const { return _busy; }
    // The controller's message, shown only in sign-in mode.
    QString message() const;
    QString emailError() const;
    QString passwordError() const;
    QString primaryLabel() const;
    QString toggleLabel() const;

    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void forgotPassword();
    // The confirmation dialog's "Confirmar": closes the dialog once the server accepted it.
    Q_INVOKABLE void confirmEmail(const QString& token);
    // The dialog closed, in whichever way.
    Q_INVOKABLE void verifyDialogClosed();

signals:
    void emailChanged();
    void passwordChanged();
    void emailMissingChanged();
    void passwordMissingChanged();
    void createAccountChanged();
    void busyChanged();
    void messageChanged();
    void emailErrorChanged();
    void passwordErrorChanged();
    void primaryLabelChanged();
    void toggleLabelChanged();
    void focusEmailRequested();
    void focusPasswordRequested();
    void verifyDialogRequested(const QString& token);
    void verifyDialogCloseRequested();

private:
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runReset(QString email);
    QCoro::Task<void> runConfirm(QString token);
    void notice(const QString& portuguese);

    QPointer<AuthController> _controller;
    QPointer<navigation::Messenger> _messenger;
    QString _email;
    QString _password;
    bool _emailMissing = false;
    bool _passwordMissing = false;
    bool _createAccount = false;
    bool _busy = false;
    bool _awaitingDialog = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
