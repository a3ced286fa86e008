/*
 * Makes the C++ models of the sign-in pages known to QML by name, as types that QML can refer to
 * but not create.
 */
#include "features/auth/presentation/qml_registration.h"

#include "features/auth/presentation/code_form_model.h"
#include "features/auth/presentation/configured_login_model.h"
#include "features/auth/presentation/legacy_login_model.h"
#include "features/auth/presentation/login_page_model.h"
#include "features/auth/presentation/public_demo_model.h"
#include "features/profile/avatar_file_picker.h"

#include <QQmlEngine>

namespace trivalo::auth {

// The initializer of a function-local static runs once, even when several threads arrive together,
// so later calls register nothing again.
void registerAuthPresentationQmlTypes() {
    static const bool registered = [] {
        const char* uri = "Trivalo.Auth.Models";
        const QString fromCpp = QStringLiteral("created by the sign-in gate in C++");
        // The last argument is the error text QML reports when a document tries to create the type
        // itself.
        qmlRegisterUncreatableType<LoginPageModel>(uri, 1, 0, "LoginPageModel", fromCpp);
        qmlRegisterUncreatableType<ConfiguredLoginModel>(uri, 1, 0, "ConfiguredLoginModel", fromCpp);
        qmlRegisterUncreatableType<CodeFormModel>(uri, 1, 0, "CodeFormModel", fromCpp);
        qmlRegisterUncreatableType<LegacyLoginModel>(uri, 1, 0, "LegacyLoginModel", fromCpp);
        qmlRegisterUncreatableType<PublicDemoModel>(uri, 1, 0, "PublicDemoModel", fromCpp);
        // The QML name differs from the C++ class here, so QML documents have to use
        // "AvatarFilePicker".
        qmlRegisterUncreatableType<profile::DialogAvatarFilePicker>(uri, 1, 0, "AvatarFilePicker", fromCpp);
        return true;
    }();
    (void)registered;
}

}  // namespace trivalo::auth
