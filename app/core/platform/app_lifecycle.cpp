/*
 * Derives one lifecycle state from two sources, Qt's application state and whether some top-level
 * window is shown. The constructor takes a first reading without a signal; afterwards application
 * state changes and window events both lead to follow(), which reads both sources afresh and emits
 * only on a difference. lifecycleStateFor() never yields inactive.
 */
#include "core/platform/app_lifecycle.h"

#include "core/async/scheduler.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace trivalo::platform {

using async::postToNextTurn;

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

AppLifecycleState lifecycleStateFor(Qt::ApplicationState applicationState, bool windowShown) {
    switch (applicationState) {
    case Qt::ApplicationActive:
    case Qt::ApplicationInactive:
        return windowShown ? AppLifecycleState::resumed : AppLifecycleState::hidden;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}

namespace {

bool anyWindowShown() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty()) return true;
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* window) {
        // A minimised window can still count as visible in Qt, so both tests are needed.
        return window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
    });
}

}  // namespace

GuiAppLifecycle::GuiAppLifecycle(QObject* parent) : AppLifecycle(parent) {
    // The cast gives null for a plain QCoreApplication as well as for none; the state then keeps
    // its initial value.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return;
    }
    _state = lifecycleStateFor(QGuiApplication::applicationState(), anyWindowShown());
    connect(application, &QGuiApplication::applicationStateChanged, this, &GuiAppLifecycle::follow);
    // A filter on the application object sees the events of other objects too, hence the narrow
    // test in eventFilter().
    application->installEventFilter(this);
}

bool GuiAppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched->isWindowType() &&
        (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange)) {
        // The window's own state is up to date only once it has handled the event.
        postToNextTurn(this, [this] { follow(); });
    }
    // The event is only observed and goes on to its receiver as the base class decides.
    return AppLifecycle::eventFilter(watched, event);
}

void GuiAppLifecycle::follow() {
    const AppLifecycleState next = lifecycleStateFor(QGuiApplication::applicationState(), anyWindowShown());
    if (next == _state) {
        return;
    }
    // Stored before the signal, so a slot that calls state() sees the new value.
    _state = next;
    emit stateChanged(_state);
}

}  // namespace trivalo::platform
