#include "qt_engine_embedding.h"

#include "core/platform/local_channel_link.h"
#include "deep_link_plugin.h"
#include "qt_native_window.h"
#include "core/async/clock.h"
#include "quorvel/media_helper.h"
#include "root/app_entry_point.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtGlobal>

namespace trivalo::host {
namespace {

// The media helper beside this program, with the devices it uses. Machines without a microphone,
// camera or display (scripts, screen tests) run the engine on a tone, a test pattern and a
// generated desktop instead.
quorvel::MediaHelperOptions mediaHelperOptions() {
    quorvel::MediaHelperOptions options;
    options.program = QCoreApplication::applicationDirPath() + QStringLiteral("/trivalo-media");
    if (qEnvironmentVariable("TRIVALO_SYNTHETIC_MEDIA") == QLatin1String("1")) {
        options.arguments = {QStringLiteral("--audio=synthetic"), QStringLiteral("--camera=synthetic"),
                             QStringLiteral("--desktop=synthetic")};
    } else {
        options.arguments = {QStringLiteral("--audio=system"), QStringLiteral("--camera=system"),
                             QStringLiteral("--desktop=system")};
    }
    return options;
}

class QtEngineView final : public EngineView {
public:
    explicit QtEngineView(QQuickWindow& window) : _window(&window) {}

    // The app parented its root view to the window's content item when it started.
    void attachTo(NativeWindow&) override {}
    // The root view fills the content item, which Qt sizes with the window.
    void fill(int, int) override {}
    void focus() override {
        if (_window && _window->contentItem()) _window->contentItem()->forceActiveFocus();
    }

private:
    QPointer<QQuickWindow> _window;
};

class QtEngine final : public Engine {
public:
    QtEngine(QQuickWindow& window, platform::BinaryMessenger& messenger, QString contactLinkServerName)
        : _window(&window), _messenger(messenger), _contactLinkServerName(std::move(contactLinkServerName)) {}

    void registerPlugin(PlatformPlugin plugin) override {
        // The other plug-ins are Qt modules inside the app; the host has nothing to register.
        if (plugin == PlatformPlugin::DeepLinks) {
            _deepLinks = std::make_unique<DeepLinkPlugin>(_messenger, _contactLinkServerName);
        }
        if (plugin == PlatformPlugin::WebRtcEngine && !_media) {
            _media = std::make_unique<quorvel::MediaHelper>(_messenger, mediaHelperOptions(), async::systemClock());
            // The helper's start competes with the first frame for the processor: a session
            // restored at start prepares it only once that frame is out.
            _media->holdPreparing();
            if (_window) {
                auto connection = std::make_shared<QMetaObject::Connection>();
                *connection = QObject::connect(
                    _window, &QQuickWindow::frameSwapped, &_callbackOwner,
                    [this, connection] {
                        QObject::disconnect(*connection);
                        if (_media) _media->allowPreparing();
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    platform::BinaryMessenger& messenger() override { return _messenger; }

    // Qt Quick receives its events from Qt directly; no top-level message is for it here.
    bool handleWindowMessage(const HostMessage&) override { return false; }

    // Qt Quick follows the application font by itself; a new frame shows the change.
    void reloadSystemFonts() override { forceRedraw(); }

    // A hidden QQuickWindow draws nothing, so waiting for the frame of a window that has never
    // been exposed would wait forever. Qt Quick draws a window's first frame while handling the
    // exposure that showing it causes, before its content reaches the screen; for a window not
    // yet exposed, the frame that comes after the callback's show is therefore its first frame,
    // and the callback runs on the next turn. An exposed window waits for its next swapped frame.
    void runAfterNextFrame(std::function<void()> callback) override {
        if (!_window) return;
        if (!_window->isExposed()) {
            QTimer::singleShot(0, &_callbackOwner, std::move(callback));
            return;
        }
        auto once = std::make_shared<std::function<void()>>(std::move(callback));
        auto connection = std::make_shared<QMetaObject::Connection>();
        // frameSwapped comes from the render thread; the callback must run on the window's.
        *connection = QObject::connect(
            _window, &QQuickWindow::frameSwapped, &_callbackOwner,
            [once, connection] {
                QObject::disconnect(*connection);
                if (*once) std::exchange(*once, nullptr)();
            },
            Qt::QueuedConnection);
    }

    void forceRedraw() override {
        if (_window) _window->update();
    }

private:
    QPointer<QQuickWindow> _window;
    platform::BinaryMessenger& _messenger;
    QString _contactLinkServerName;
    std::unique_ptr<DeepLinkPlugin> _deepLinks;
    // The media engine's process behind the binding's channels; it ends with the host.
    std::unique_ptr<quorvel::MediaHelper> _media;
    // Owns every pending frame callback, so none outlives the engine.
    QObject _callbackOwner;
};

class QtEngineViewController final : public EngineViewController {
public:
    QtEngineViewController(QQuickWindow& window, const EngineProject& project, QString contactLinkServerName) {
        AppLaunch launch;
        launch.window = &window;
        launch.hostChannels = &_link.appSide();
        for (const std::string& argument : project.entryPointArguments) {
            launch.entryPointArguments.append(QString::fromStdString(argument));
        }
        if (!startApp(launch)) return;
        _started = true;
        _view = std::make_unique<QtEngineView>(window);
        _engine = std::make_unique<QtEngine>(window, _link.hostSide(), std::move(contactLinkServerName));
    }

    // The host's plug-ins go first, then the app, then the link both of them used.
    ~QtEngineViewController() override {
        _engine.reset();
        _view.reset();
        if (_started) stopApp();
    }

    Engine* engine() override { return _engine.get(); }
    EngineView* view() override { return _view.get(); }

private:
    platform::LocalChannelLink _link;
    bool _started = false;
    std::unique_ptr<QtEngineView> _view;
    std::unique_ptr<QtEngine> _engine;
};

}  // namespace

QtEngineEmbedding::QtEngineEmbedding(QtNativeWindow& window, QString contactLinkServerName)
    : _window(window), _contactLinkServerName(std::move(contactLinkServerName)) {}

std::unique_ptr<EngineViewController> QtEngineEmbedding::createViewController(int, int,
                                                                              const EngineProject& project) {
    QQuickWindow* window = _window.quickWindow();
    if (window == nullptr) return nullptr;
    return std::make_unique<QtEngineViewController>(*window, project, _contactLinkServerName);
}

}  // namespace trivalo::host
