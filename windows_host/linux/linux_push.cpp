#include "linux_push.h"

#include "linux_identity_files.h"
#include "push/wns_bridge.h"

#include <QQuickWindow>

#include <atomic>

namespace trivalo::host {
namespace {

// The provider asks from its own threads, where the Qt window may not be read: the answer is
// kept on the window's thread whenever one of its parts changes.
class QtPushWindow final : public PushWindow {
public:
    explicit QtPushWindow(QtNativeWindow& window) : _window(window) {
        QQuickWindow* quick = window.quickWindow();
        if (quick == nullptr) return;
        const auto follow = [this] { _foreground = readForeground(); };
        _connections[0] = QObject::connect(quick, &QWindow::activeChanged, quick, follow);
        _connections[1] = QObject::connect(quick, &QWindow::visibleChanged, quick, follow);
        _connections[2] = QObject::connect(quick, &QWindow::windowStateChanged, quick, follow);
        follow();
    }
    ~QtPushWindow() override {
        for (const QMetaObject::Connection& connection : _connections) QObject::disconnect(connection);
    }

    // The native window outlives the bridge, and drops what arrives once it is gone.
    bool post(const HostMessage& message) override {
        _window.postMessage(message);
        return true;
    }
    bool isForeground() override { return _foreground; }

private:
    bool readForeground() const {
        const QQuickWindow* quick = _window.quickWindow();
        return quick != nullptr && quick->isVisible() && quick->isActive() &&
               !(quick->windowStates() & Qt::WindowMinimized);
    }

    QtNativeWindow& _window;
    std::atomic<bool> _foreground{false};
    QMetaObject::Connection _connections[3];
};

}  // namespace

std::unique_ptr<PushBridge> makePushBridge(platform::BinaryMessenger& messenger, QtNativeWindow& window,
                                           std::unique_ptr<WnsProvider> provider, const Clock& clock) {
    return std::make_unique<WnsBridge>(messenger, window, std::make_unique<QtPushWindow>(window), std::move(provider),
                                       std::make_unique<DeviceIdentityStore>(std::make_unique<LinuxIdentityFiles>()),
                                       clock);
}

}  // namespace trivalo::host
