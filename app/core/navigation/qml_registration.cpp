/*
 * Does both registrations inside the initializer of a function-local static, which C++ runs on the
 * first call alone, even when several threads make that call at once.
 */
#include "core/navigation/qml_registration.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"

#include <QQmlEngine>

namespace trivalo::navigation {

void registerQmlTypes() {
    static const bool registered = [] {
        const char* uri = "Trivalo.Navigation";
        qmlRegisterUncreatableType<Navigator>(uri, 1, 0, "Navigator", QStringLiteral("a Navigator comes from C++"));
        qmlRegisterUncreatableType<Messenger>(uri, 1, 0, "Messenger", QStringLiteral("a Messenger comes from C++"));
        return true;
    }();
    (void)registered;
}

}  // namespace trivalo::navigation
