#pragma once

#include "features/auth/application/windows_link_login.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Types of the layers below that the sign-in screens show, named in this module.
namespace trivalo::auth::qml_types {

struct WindowsLinkLoginType {
    Q_GADGET
    QML_FOREIGN(trivalo::auth::WindowsLinkLogin)
    QML_NAMED_ELEMENT(WindowsLinkLogin)
    QML_UNCREATABLE("made by the configured sign-in page")
};

struct WindowsLinkLoginStateType {
    Q_GADGET
    QML_FOREIGN(trivalo::auth::WindowsLinkLoginState)
    QML_VALUE_TYPE(windowsLinkLoginState)
};

}  // namespace trivalo::auth::qml_types
