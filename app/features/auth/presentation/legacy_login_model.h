#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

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
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool emailMissing READ emailMissing NOTIFY changed)
    Q_PROPERTY(bool passwordMissing READ passwordMissing NOTIFY changed)
    Q_PROPERTY(bool createAccount READ createAccount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY changed)

public:
    LegacyLoginModel(QPointer<AuthController> controller, QPointer<navigation::Messenger> messenger,
                     QObject* parent = nullptr);

    bool english() const { return _english; }
    void setEnglish(bool english);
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
    Q_INVOKABLE QString uiLabel(const QString& portuguese) const;

    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void forgotPassword();
    // The confirmation dialog's "Confirmar": closes the dialog once the server accepted it.
    Q_INVOKABLE void confirmEmail(const QString& token);
    // The dialog closed, in whichever way.
    Q_INVOKABLE void verifyDialogClosed();

signals:
    void changed();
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
    bool _english = false;
    QString _email;
    QString _password;
    bool _emailMissing = false;
    bool _passwordMissing = false;
    bool _createAccount = false;
    bool _busy = false;
    bool _awaitingDialog = false;
};

}  // namespace trivalo::auth
