#pragma once

#include "core/models/property_changes.h"
#include "features/auth/presentation/configured_login_model.h"
#include "features/auth/presentation/legacy_login_model.h"
#include "features/auth/presentation/public_demo_model.h"
#include "features/profile/data/avatar_file_picker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::auth {

// What the signed-out root needs to build its pages. Without a photo picker in `codeForm`, the
// page makes one over the app's file chooser `files` (none: the photo button says no dialog can
// be shown).
struct LoginPageServices {
    std::optional<QString> loginPlatform;  // "windows" in this build
    bool useApiServices = false;
    CodeFormServices codeForm;
    std::shared_ptr<platform::FilePicker> files;
    ConfiguredLoginModel::LinkLoginFactory linkLoginFactory;
};

// The root the authentication gate shows while nobody is signed in: the configured page of the
// server's policy when a sign-in platform is set and the remote services are on, else the
// e-mail and password page (which the configured page also keeps as its fallback).
class LoginPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the authentication gate")
    Q_PROPERTY(bool configured READ configured CONSTANT)
    Q_PROPERTY(trivalo::auth::ConfiguredLoginModel* configuredPage READ configuredPage CONSTANT)
    Q_PROPERTY(trivalo::auth::LegacyLoginModel* legacyPage READ legacyPage CONSTANT)
    // The public demo while it is open over the sign-in page, else null.
    Q_PROPERTY(trivalo::auth::PublicDemoModel* demo READ demo NOTIFY demoChanged)
    // Why no session can be kept while the system key store cannot be read; empty otherwise.
    Q_PROPERTY(QString keyStoreNotice READ keyStoreNotice NOTIFY keyStoreNoticeChanged)

public:
    explicit LoginPageModel(LoginPageServices services, QObject* parent = nullptr);

    bool configured() const { return _configured != nullptr; }
    ConfiguredLoginModel* configuredPage() const { return _configured; }
    LegacyLoginModel* legacyPage() const { return _legacy; }
    PublicDemoModel* demo() const { return _demo; }
    QString keyStoreNotice() const;
    // Opens the public demo over the page; closing it returns to the form that opened it.
    void openDemo(const QString& demoCode, bool enterCode);

signals:
    void demoChanged();
    void keyStoreNoticeChanged();

private:
    LegacyLoginModel* _legacy = nullptr;
    ConfiguredLoginModel* _configured = nullptr;
    QPointer<PublicDemoModel> _demo;
    std::unique_ptr<profile::AvatarFilePicker> _picker;
    QPointer<AuthController> _controller;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
