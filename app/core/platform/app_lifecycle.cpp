#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

namespace trivalo::platform {

QString toWire(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    }
    return QString();
}

AppLifecycleState lifecycleStateFor(Qt::ApplicationState applicationState) {
    switch (applicationState) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}

GuiAppLifecycle::GuiAppLifecycle(QObject* parent) : AppLifecycle(parent) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return;
    }
    _state = lifecycleStateFor(QGuiApplication::applicationState());
    connect(application, &QGuiApplication::applicationStateChanged, this, &GuiAppLifecycle::follow);
}

void GuiAppLifecycle::follow(Qt::ApplicationState applicationState) {
    const AppLifecycleState next = lifecycleStateFor(applicationState);
    if (next == _state) {
        return;
    }
    _state = next;
    emit stateChanged(_state);
}

}  // namespace trivalo::platform
