/*
 * Tells whether the app is in front of the user, by joining Qt's application state with whether
 * the focused window is really on screen. Application signals and window events all lead to one
 * recomputation, which stores the result and signals only when it differs from the last. The first
 * value is computed on construction, without a signal.
 */
#include "features/notifications/application/notice_foreground_source.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace trivalo::notifications {

platform::AppLifecycleState noticeForegroundStateFor(Qt::ApplicationState state, bool focusWindowShown) {
    switch (state) {
    case Qt::ApplicationActive:
        // Some window managers leave the focus on a window they minimised: not in front then.
        return focusWindowShown ? platform::AppLifecycleState::resumed : platform::AppLifecycleState::inactive;
    case Qt::ApplicationInactive:
        return platform::AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return platform::AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        // Suspended shares the result after the switch with values the enum does not name.
        break;
    }
    return platform::AppLifecycleState::paused;
}

namespace {

bool focusWindowShown() {
    const QWindow* window = QGuiApplication::focusWindow();
    return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

}  // namespace

QtNoticeForegroundSource::QtNoticeForegroundSource(QObject* parent) : NoticeForegroundSource(parent) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no window that could be in front: the state stays unknown.
    if (!application) return;
    _state = noticeForegroundStateFor(QGuiApplication::applicationState(), focusWindowShown());
    connect(application, &QGuiApplication::applicationStateChanged, this, &QtNoticeForegroundSource::follow);
    connect(application, &QGuiApplication::focusWindowChanged, this, &QtNoticeForegroundSource::follow);
    // Installed on the application, the filter sees the events of all its windows. It is needed
    // because minimising a window that keeps the focus need not raise either signal above.
    application->installEventFilter(this);
}

bool QtNoticeForegroundSource::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        if (qobject_cast<QWindow*>(watched)) follow();
        break;
    default:
        break;
    }
    // Returning true would swallow the event before its receiver got it.
    return false;
}

void QtNoticeForegroundSource::follow() {
    const platform::AppLifecycleState next =
        noticeForegroundStateFor(QGuiApplication::applicationState(), focusWindowShown());
    // One user action can raise several of these triggers; listeners hear of it once per actual
    // change.
    if (_state == next) return;
    _state = next;
    emit stateChanged();
}

std::optional<platform::AppLifecycleState> QtNoticeForegroundSource::state() const { return _state; }

const state::Provider<std::shared_ptr<NoticeForegroundSource>> noticeForegroundSourceProvider{
    [](state::Ref&) -> std::shared_ptr<NoticeForegroundSource> { return std::make_shared<QtNoticeForegroundSource>(); },
    {.name = QStringLiteral("noticeForegroundSource")}};

}  // namespace trivalo::notifications
