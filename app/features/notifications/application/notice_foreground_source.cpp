#include "features/notifications/application/notice_foreground_source.h"

#include <QGuiApplication>

namespace trivalo::notifications {

namespace {

platform::AppLifecycleState stateFor(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return platform::AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return platform::AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return platform::AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        break;
    }
    return platform::AppLifecycleState::paused;
}

}  // namespace

QtNoticeForegroundSource::QtNoticeForegroundSource(QObject* parent) : NoticeForegroundSource(parent) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no window that could be in front: the state stays unknown.
    if (!application) return;
    _state = stateFor(QGuiApplication::applicationState());
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const platform::AppLifecycleState next = stateFor(state);
        if (_state == next) return;
        _state = next;
        emit stateChanged();
    });
}

std::optional<platform::AppLifecycleState> QtNoticeForegroundSource::state() const { return _state; }

const state::Provider<std::shared_ptr<NoticeForegroundSource>> noticeForegroundSourceProvider{
    [](state::Ref&) -> std::shared_ptr<NoticeForegroundSource> { return std::make_shared<QtNoticeForegroundSource>(); },
    {.name = QStringLiteral("noticeForegroundSource")}};

}  // namespace trivalo::notifications
