#include "features/auth/presentation/device_link/qml_registration.h"

#include "features/auth/application/windows_link_login.h"
#include "features/auth/presentation/device_link/device_link_layout.h"
#include "features/auth/presentation/device_link/qr_code.h"
#include "features/auth/presentation/device_link/renewal_countdown.h"

#include <QQmlEngine>

namespace trivalo::auth {

void registerDeviceLinkQmlTypes() {
    static const bool registered = [] {
        const char* uri = "Trivalo.DeviceLink";
        qmlRegisterType<QrCodeItem>(uri, 1, 0, "QrCode");
        qmlRegisterType<RenewalCountdown>(uri, 1, 0, "RenewalCountdown");
        qmlRegisterUncreatableType<WindowsLinkLogin>(uri, 1, 0, "WindowsLinkLogin",
                                                     QStringLiteral("Created by the sign-in page."));
        qmlRegisterSingletonType<DeviceLinkLayout>(uri, 1, 0, "DeviceLinkLayout",
                                                   [](QQmlEngine*, QJSEngine*) -> QObject* { return new DeviceLinkLayout; });
        return true;
    }();
    (void)registered;
}

}  // namespace trivalo::auth
