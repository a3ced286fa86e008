#pragma once

#include <QObject>
#include <QString>

namespace trivalo::platform {

// Where the app stands: in front and taking input (resumed), visible but not focused
// (inactive), not visible (hidden), or suspended by the system (paused).
enum class AppLifecycleState { resumed, inactive, hidden, paused };

QString toWire(AppLifecycleState state);

// The app's lifecycle state and its changes. The real one follows the Qt application; tests
// use FakeAppLifecycle.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AppLifecycleState state() const = 0;

signals:
    // Emitted only when the state really changes.
    void stateChanged(trivalo::platform::AppLifecycleState state);
};

// Follows QGuiApplication::applicationState: active → resumed, inactive → inactive,
// hidden → hidden, suspended → paused. Without a QGuiApplication it stays resumed.
class GuiAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit GuiAppLifecycle(QObject* parent = nullptr);

    AppLifecycleState state() const override { return _state; }

private:
    void follow(Qt::ApplicationState applicationState);

    AppLifecycleState _state = AppLifecycleState::resumed;
};

AppLifecycleState lifecycleStateFor(Qt::ApplicationState applicationState);

}  // namespace trivalo::platform
