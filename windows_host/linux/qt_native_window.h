#pragma once

#include "native_window.h"

#include <QObject>
#include <QQuickWindow>

#include <map>
#include <memory>

namespace trivalo::host {

// The main window on Qt: a QQuickWindow whose events of interest reach the host's chain as host
// messages. Qt Quick always gets its own events as well (it is the engine here); the chain's
// answer decides only whether a close goes ahead.
class QtNativeWindow final : public QObject, public NativeWindow {
    Q_OBJECT

public:
    QtNativeWindow();
    ~QtNativeWindow() override;

    // Qt scales by each screen's device-pixel ratio itself, so geometry stays in Qt's
    // device-independent pixels and the host's DPI scaling is the identity here.
    int dpiNear(int x, int y) override;
    bool create(const std::string& title, const WindowRect& physical, HostMessageSink& sink) override;
    void destroy() override;
    void show() override;
    void postClose() override;
    void postQuit(int code) override;
    bool setTimer(uint32_t id, int intervalMs) override;
    void killTimer(uint32_t id) override;
    // The window manager draws the frame here; nothing for the host to follow.
    void updateTheme() override {}
    // Qt moves the window to a new screen's scale itself; applying the geometry would fight it.
    void applyGeometry(const WindowRect&) override {}
    ClientSize clientArea() const override;

    // Queues `message` to the window's handler from any thread, as a posted window message would
    // be; it is dropped when the window is gone by then.
    void postMessage(const HostMessage& message);

    // Null before create and after destroy.
    QQuickWindow* quickWindow() const { return _destroyed ? nullptr : _window.get(); }
    bool isAlive() const { return _window != nullptr && !_destroyed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool dispatch(const HostMessage& message);
    void handleClose();
    // What closing a window does when nobody stops it: report Destroy, then let the native go.
    void destroyNative();

    std::unique_ptr<QQuickWindow> _window;
    HostMessageSink* _sink = nullptr;
    bool _destroyed = false;
    std::map<uint32_t, int> _timers;  // host timer id → Qt timer id
};

}  // namespace trivalo::host
