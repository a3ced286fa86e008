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

// Follows the Qt application. On the desktop a window that is shown but not focused is still
// in front of the person (a QR code on it can be read, a phone's approval should be taken), so
// only an application with no window shown (all hidden or minimised), or one the system hid or
// suspended, leaves the foreground. Without a QGuiApplication it stays resumed.
class GuiAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit GuiAppLifecycle(QObject* parent = nullptr);

    AppLifecycleState state() const override { return _state; }

protected:
    // Windows shown, hidden, minimised or restored.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    AppLifecycleState _state = AppLifecycleState::resumed;
};

// active or inactive → resumed while a window is shown, else hidden; hidden → hidden; suspended
// → paused. `windowShown`: some top-level window is visible and not minimised (or the
// application has no window at all, as before its first one is made).
AppLifecycleState lifecycleStateFor(Qt::ApplicationState applicationState, bool windowShown);

}  // namespace trivalo::platform
