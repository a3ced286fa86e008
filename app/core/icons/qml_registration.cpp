/*
 * Makes the icon types available to QML under one module, at version 1.0.
 */
#include "core/icons/qml_registration.h"

#include "core/icons/trivalo_brand_mark.h"
#include "core/icons/trivalo_compose_icon.h"
#include "core/icons/trivalo_icon.h"

#include <QQmlEngine>

namespace trivalo::icons {

void registerQmlTypes() {
    // A static's initialiser runs once per process, so later calls register nothing again.
    static const bool registered = [] {
        const char* uri = "Trivalo.Icons";
        qmlRegisterType<TrivaloIcon>(uri, 1, 0, "TrivaloIcon");
        qmlRegisterType<TrivaloBrandMark>(uri, 1, 0, "TrivaloBrandMark");
        qmlRegisterType<TrivaloComposeIcon>(uri, 1, 0, "TrivaloComposeIcon");
        return true;
    }();
    (void)registered;
}

}  // namespace trivalo::icons
