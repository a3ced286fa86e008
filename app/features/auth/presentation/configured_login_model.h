#pragma once

#include "core/models/property_changes.h"
#include "features/auth/presentation/code_form_model.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace trivalo::auth {

class WindowsLinkLogin;

// The sign-in page of an installation whose server publishes a sign-in policy. It asks for the
// policy and shows what it allows for this platform: the device-link screen, the code form, an
// administrator notice, or (for a server without passwordless sign-in) the e-mail and password
// page. The mobile welcome step and QR tab belong to mobile builds and stay off here.
class ConfiguredLoginModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sign-in page")
    // "loading", "failed", "fallback", "qr", "code" or "admin".
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(trivalo::auth::CodeFormModel* codeForm READ codeForm NOTIFY codeFormChanged)
    Q_PROPERTY(trivalo::auth::WindowsLinkLogin* linkLogin READ linkLogin NOTIFY linkLoginChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(QString tryAgainLabel READ tryAgainLabel NOTIFY tryAgainLabelChanged)
    Q_PROPERTY(QString adminText READ adminText NOTIFY adminTextChanged)
    Q_PROPERTY(QString refreshLabel READ refreshLabel NOTIFY refreshLabelChanged)

public:
    // Makes the device-link screen (its owner is this page) when the policy asks for it. When
    // none is given, the real screen is built over the services' clock and app lifecycle.
    using LinkLoginFactory =
        std::function<WindowsLinkLogin*(WindowsLinkLogin::Completion complete, QString platform, QObject* parent)>;

    ConfiguredLoginModel(QString platform, CodeFormServices services, LinkLoginFactory linkLoginFactory,
                         QObject* parent = nullptr);
    ~ConfiguredLoginModel() override;

    bool mobile() const { return _platform == u"android" || _platform == u"ios"; }
    QString view() const;
    CodeFormModel* codeForm() const { return _codeForm; }
    WindowsLinkLogin* linkLogin() const { return _linkLogin; }
    int64_t loginGeneration() const { return _loginGeneration; }
    const std::optional<LoginPolicy>& policy() const { return _policy; }

    QString failureText() const;
    QString tryAgainLabel() const;
    QString adminText() const;
    QString refreshLabel() const;

    // Reads the controller's epoch and asks the server for the policy again.
    Q_INVOKABLE void reload();

    // Hands a verified passwordless sign-in to the auth controller; async::StateError
    // "Sessão alterada." when the controller refuses it. Does nothing once the page is gone.
    WindowsLinkLogin::Completion completion();

signals:
    void viewChanged();
    void codeFormChanged();
    void linkLoginChanged();
    void failureTextChanged();
    void tryAgainLabelChanged();
    void adminTextChanged();
    void refreshLabelChanged();
    void demoRequested(const QString& demoCode, bool enterCode);

private:
    QCoro::Task<void> fetchPolicy(uint64_t request);
    void apply();
    QString method() const;

    QString _platform;
    CodeFormServices _services;
    LinkLoginFactory _linkLoginFactory;
    int64_t _loginGeneration = 0;
    uint64_t _requests = 0;
    bool _pending = true;
    std::optional<LoginPolicy> _policy;
    QPointer<CodeFormModel> _codeForm;
    QPointer<WindowsLinkLogin> _linkLogin;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
