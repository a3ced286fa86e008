#pragma once

#include "features/auth/presentation/configured_login_model.h"
#include "features/auth/presentation/legacy_login_model.h"
#include "features/auth/presentation/public_demo_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace trivalo::auth {

// What the signed-out root needs to build its pages. Without a photo picker in `codeForm`, the
// page makes the dialog-backed one of this build.
struct LoginPageServices {
    std::optional<QString> loginPlatform;  // "windows" in this build
    bool useApiServices = false;
    CodeFormServices codeForm;
    ConfiguredLoginModel::LinkLoginFactory linkLoginFactory;
};

// The root the authentication gate shows while nobody is signed in: the configured page of the
// server's policy when a sign-in platform is set and the remote services are on, else the
// e-mail and password page (which the configured page also keeps as its fallback).
class LoginPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY englishChanged)
    Q_PROPERTY(bool configured READ configured CONSTANT)
    Q_PROPERTY(QObject* configuredPage READ configuredPage CONSTANT)
    Q_PROPERTY(QObject* legacyPage READ legacyPage CONSTANT)
    // The public demo while it is open over the sign-in page, else null.
    Q_PROPERTY(QObject* demo READ demo NOTIFY demoChanged)
    // The photo chooser the page's file dialog serves.
    Q_PROPERTY(QObject* photoPicker READ photoPicker CONSTANT)

public:
    explicit LoginPageModel(LoginPageServices services, QObject* parent = nullptr);

    bool english() const { return _english; }
    void setEnglish(bool english);
    bool configured() const { return _configured != nullptr; }
    ConfiguredLoginModel* configuredPage() const { return _configured; }
    LegacyLoginModel* legacyPage() const { return _legacy; }
    PublicDemoModel* demo() const { return _demo; }
    QObject* photoPicker() const { return _picker; }
    // Opens the public demo over the page; closing it returns to the form that opened it.
    void openDemo(const QString& demoCode, bool enterCode);

signals:
    void englishChanged();
    void demoChanged();

private:
    bool _english = false;
    LegacyLoginModel* _legacy = nullptr;
    ConfiguredLoginModel* _configured = nullptr;
    QPointer<PublicDemoModel> _demo;
    QObject* _picker = nullptr;
};

}  // namespace trivalo::auth
