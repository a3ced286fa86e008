#include "qt_native_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimerEvent>
#include <QtDebug>

#include <exception>

namespace trivalo::host {

QtNativeWindow::QtNativeWindow() = default;

QtNativeWindow::~QtNativeWindow() {
    // Deleting the window sends it events of its own; the host must not see them any more.
    _sink = nullptr;
    if (_window) _window->removeEventFilter(this);
}

int QtNativeWindow::dpiNear(int, int) { return kBaseDpi; }

bool QtNativeWindow::create(const std::string& title, const WindowRect& physical, HostMessageSink& sink) {
    auto window = std::make_unique<QQuickWindow>();
    window->setTitle(QString::fromStdString(title));
    WindowRect placed = physical;
    if (const QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        placed = moveInside(physical, {available.x(), available.y(), available.width(), available.height()});
    }
    window->setGeometry(placed.x, placed.y, placed.width, placed.height);
    window->create();
    if (window->handle() == nullptr) return false;
    window->installEventFilter(this);
    connect(window.get(), &QWindow::screenChanged, this, [this] {
        HostMessage message = HostMessage::of(HostMessageKind::DpiChange);
        if (_window) message.suggested = {_window->x(), _window->y(), _window->width(), _window->height()};
        dispatch(message);
    });
    // The application leaving the user: it lost activation, or the desktop session is ending.
    // Neither is an activation of the window, which would take the focus back.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application != nullptr) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) dispatch(HostMessage::toBackground(HostMessageKind::Other));
        });
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this] { dispatch(HostMessage::toBackground(HostMessageKind::Other)); });
    }
    _window = std::move(window);
    _sink = &sink;
    _destroyed = false;
    return true;
}

void QtNativeWindow::destroy() {
    if (!isAlive()) return;
    destroyNative();
}

void QtNativeWindow::destroyNative() {
    _destroyed = true;
    for (const auto& [hostId, qtId] : _timers) QObject::killTimer(qtId);
    _timers.clear();
    dispatch(HostMessage::of(HostMessageKind::Destroy));
    _sink = nullptr;
    _window->removeEventFilter(this);
    _window->destroy();
}

void QtNativeWindow::show() {
    if (!isAlive()) return;
    _window->show();
    // A window manager gives a newly shown window the focus; without one (Xvfb) the window would
    // stay inactive, and what only runs in the foreground (a voice note's take) would be refused.
    _window->requestActivate();
}

void QtNativeWindow::postClose() {
    QMetaObject::invokeMethod(this, &QtNativeWindow::handleClose, Qt::QueuedConnection);
}

void QtNativeWindow::postMessage(const HostMessage& message) {
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (isAlive()) dispatch(message);
        },
        Qt::QueuedConnection);
}

void QtNativeWindow::postQuit(int code) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

bool QtNativeWindow::setTimer(uint32_t id, int intervalMs) {
    killTimer(id);
    const int qtId = startTimer(intervalMs);
    if (qtId == 0) return false;
    _timers[id] = qtId;
    return true;
}

void QtNativeWindow::killTimer(uint32_t id) {
    const auto found = _timers.find(id);
    if (found == _timers.end()) return;
    QObject::killTimer(found->second);
    _timers.erase(found);
}

ClientSize QtNativeWindow::clientArea() const {
    if (!_window) return {};
    const qreal ratio = _window->devicePixelRatio();
    return {static_cast<int>(_window->width() * ratio), static_cast<int>(_window->height() * ratio)};
}

bool QtNativeWindow::dispatch(const HostMessage& message) {
    if (_sink == nullptr) return false;
    // Messages arrive from Qt's event delivery, which no exception may cross.
    try {
        return _sink->dispatchMessage(message);
    } catch (const std::exception& error) {
        qWarning().noquote() << "a window message handler failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "a window message handler failed";
    }
    return true;
}

void QtNativeWindow::handleClose() {
    if (!isAlive()) return;
    if (!dispatch(HostMessage::of(HostMessageKind::Close))) destroyNative();
}

bool QtNativeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window.get() || _sink == nullptr) return false;
    switch (event->type()) {
    case QEvent::Close:
        // The host decides, on the next turn: Qt must not tear the window down on its own, and
        // the window is not destroyed from inside the delivery of its own event.
        event->ignore();
        postClose();
        return true;
    case QEvent::Show:
        dispatch(HostMessage::show(true));
        break;
    case QEvent::Hide:
        dispatch(HostMessage::show(false));
        break;
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        dispatch(HostMessage::of(HostMessageKind::FontChange));
        break;
    case QEvent::ThemeChange:
        dispatch(HostMessage::of(HostMessageKind::ThemeChange));
        break;
    case QEvent::Resize:
        dispatch(HostMessage::of(HostMessageKind::Resize));
        break;
    // Minimising and restoring arrive as a size change on Windows; the host reads both alike. A
    // minimise also sends the application out of the user's sight.
    case QEvent::WindowStateChange:
        dispatch(_window->windowStates() & Qt::WindowMinimized ? HostMessage::toBackground(HostMessageKind::Resize)
                                                               : HostMessage::of(HostMessageKind::Resize));
        break;
    case QEvent::Move:
        dispatch(HostMessage::of(HostMessageKind::PositionChange));
        break;
    case QEvent::WindowActivate:
        dispatch(HostMessage::activate(true));
        break;

    default:
        break;
    }
    return false;
}

void QtNativeWindow::timerEvent(QTimerEvent* event) {
    // Found first: the handler may kill or restart timers.
    for (const auto& [hostId, qtId] : _timers) {
        if (qtId != event->timerId()) continue;
        const uint32_t id = hostId;
        dispatch(HostMessage::timer(id));
        return;
    }
}

}  // namespace trivalo::host
