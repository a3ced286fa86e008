/*
 * Builds the main window's engine, bridges and channels, passes window messages along them and
 * takes them down again. onCreate starts the engine first, because the bridges serve on its
 * messenger, and then connects the push and notices bridges through callbacks that look up the
 * other one when called. messageHandler offers a message to one receiver after another until one
 * consumes it. A window created with a launch notice starts hidden, and stays so until a Show
 * message ends that state or the idle timer asks it to close.
 */
#include "host_window.h"

namespace trivalo::host {
namespace {

template <typename Made, typename Factory, typename... Args>
std::unique_ptr<Made> make(const Factory& factory, Args&&... args) {
    // An empty std::function would throw when called, so an unset factory yields a null slot
    // instead.
    if (!factory) return nullptr;
    return factory(std::forward<Args>(args)...);
}

bool consumedBy(WindowMessageHook* hook, const HostMessage& message) {
    return hook != nullptr && hook->handleWindowMessage(message);
}

}  // namespace

// The mere presence of a launch notice decides on the hidden start; its content is not looked at
// here.
HostWindow::HostWindow(std::unique_ptr<NativeWindow> native, EngineEmbedding& embedding, BridgeFactory bridges,
                       EngineProject project, std::unique_ptr<WnsProvider> pushProvider,
                       std::optional<WnsNotice> launchNotice)
    : TopLevelWindow(std::move(native)),
      _embedding(embedding),
      _bridges(std::move(bridges)),
      _project(std::move(project)),
      _pushProvider(std::move(pushProvider)),
      _launchNotice(std::move(launchNotice)),
      _hiddenStart(_launchNotice.has_value()) {}

HostWindow::~HostWindow() {
    // Channels and bridges go before the view controller, since they may still use the engine's
    // messenger while being destroyed, as DeviceRegionChannel does. After onDestroy most of these
    // resets find null already; without it they do the whole work.
    _videoWindowChannel.reset();
    _deviceRegionChannel.reset();
    _voiceTypingChannel.reset();
    _systemNoticesBridge.reset();
    _pushBridge.reset();
    _voiceNotesBridge.reset();
    _locationBridge.reset();
    _windowVisibilityBridge.reset();
    _viewController.reset();
    _launchNotice.reset();
    _pushProvider.reset();
    _project = {};
}

// The order is the order in which the channels become available to the app.
bool HostWindow::onCreate() {
    if (!TopLevelWindow::onCreate()) return false;

    // Read after the base has created the window, so that the engine's view starts at the real
    // client size.
    const ClientSize size = native().clientArea();
    _viewController = _embedding.createViewController(size.width, size.height, _project);
    if (!_viewController || _viewController->engine() == nullptr || _viewController->view() == nullptr) {
        return false;
    }
    Engine& engine = *_viewController->engine();
    for (const PlatformPlugin plugin : kPlatformPluginOrder) engine.registerPlugin(plugin);

    const BridgeContext context{engine.messenger(), native()};
    _locationBridge = make<WindowMessageHook>(_bridges.location, context);
    _voiceTypingChannel = make<HostChannel>(_bridges.voiceTyping, context);
    _deviceRegionChannel = make<HostChannel>(_bridges.deviceRegion, context);
    _windowVisibilityBridge = make<WindowMessageHook>(_bridges.windowVisibility, context);
    _voiceNotesBridge = make<WindowMessageHook>(_bridges.voiceNotes, context);
    // The provider changes hands only when a push factory exists. Otherwise it stays in this
    // window, where pushProvider() still finds it.
    if (_bridges.push) _pushBridge = _bridges.push(context, std::move(_pushProvider));
    _systemNoticesBridge = make<NoticesBridge>(_bridges.systemNotices, context);

    // Looked up at each notice rather than captured: the notices bridge may go first at shutdown.
    if (_pushBridge) {
        _pushBridge->setNoticeHandler([this](const WnsNotice& notice) {
            if (_systemNoticesBridge) _systemNoticesBridge->showPushNotice(notice);
        });
    }

    if (_hiddenStart) {
        if (_pushBridge && _launchNotice) {
            // Handed over before the account callback is set below, so the bridge already holds
            // the notice when that callback asks for its delivery.
            _pushBridge->setLaunchNotice(std::move(*_launchNotice));
            _launchNotice.reset();
        }
        if (_systemNoticesBridge) {
            _systemNoticesBridge->setAccountConfigured([this](const std::string& accountId) {
                if (_pushBridge) _pushBridge->deliverLaunchNotice(accountId);
            });
        }
        // Creation fails without the timer, because nothing else here would close a hidden start
        // that stays idle.
        if (!native().setTimer(kHiddenStartTimerId, kHiddenStartCheckMs)) return false;
    }

    // The channel receives a reference to this window's full-screen state, so it must be gone
    // before the window's members are.
    _videoWindowChannel = make<HostChannel>(_bridges.videoWindow, context, _fullscreen);

    setChildContent(_viewController->view());
    // Waiting for a frame avoids showing an empty window. The flag is read when the callback runs,
    // not now, and a start that is still hidden is left unshown.
    engine.runAfterNextFrame([this] {
        if (!_hiddenStart) show();
    });
    engine.forceRedraw();
    return true;
}

bool HostWindow::messageHandler(const HostMessage& message) {
    // This bridge comes even before the hidden-start rule, so a message it consumes can neither
    // end a hidden start nor trigger the idle check.
    if (consumedBy(_locationBridge.get(), message)) return true;
    if (handleHiddenStart(message)) return true;
    if (consumedBy(_systemNoticesBridge.get(), message)) return true;
    if (consumedBy(_pushBridge.get(), message)) return true;
    if (consumedBy(_windowVisibilityBridge.get(), message)) return true;
    if (consumedBy(_voiceNotesBridge.get(), message)) return true;

    // The controller is null before onCreate has made it and after onDestroy, and messages may
    // still arrive then.
    Engine* engine = _viewController ? _viewController->engine() : nullptr;
    if (engine != nullptr && engine->handleWindowMessage(message)) return true;
    // Fonts are reloaded even though the message goes on: the base has its own use for it.
    if (engine != nullptr && message.kind == HostMessageKind::FontChange) engine->reloadSystemFonts();

    return TopLevelWindow::messageHandler(message);
}

// True when the message stops here.
bool HostWindow::handleHiddenStart(const HostMessage& message) {
    if (!_hiddenStart) return false;
    if (message.kind == HostMessageKind::Show && message.shown) {
        // Cleared first, so later Show messages skip this branch and the provider hears of the
        // window only once. The message itself goes on to the bridges, the engine and the base.
        _hiddenStart = false;
        native().killTimer(kHiddenStartTimerId);
        if (WnsProvider* provider = pushProvider()) provider->windowShown();
        return false;
    }
    if (message.kind == HostMessageKind::Timer && message.timerId == kHiddenStartTimerId) {
        // Without a notices bridge there is nothing to wait for. With one, a live notice or a
        // ringing call keeps the hidden window open.
        const bool idle = !_systemNoticesBridge ||
                          (!_systemNoticesBridge->hasLiveNotices() && !_systemNoticesBridge->isRinging());
        if (idle) native().postClose();
        return true;
    }
    return false;
}

WnsProvider* HostWindow::pushProvider() {
    // The result is borrowed and may be null, for instance after onDestroy when the bridge had
    // taken the provider.
    if (_pushBridge) return &_pushBridge->provider();
    return _pushProvider.get();
}

// Every member is null once destroyed, so a second call finds nothing to do.
void HostWindow::onDestroy() {
    // The view controller goes last here too, after everything that serves on its engine. A
    // provider the push bridge did not take is left for the destructor.
    _locationBridge.reset();
    native().killTimer(kHiddenStartTimerId);
    _voiceTypingChannel.reset();
    _deviceRegionChannel.reset();
    _videoWindowChannel.reset();
    _pushBridge.reset();
    _systemNoticesBridge.reset();
    _voiceNotesBridge.reset();
    _windowVisibilityBridge.reset();
    _viewController.reset();
}

}  // namespace trivalo::host
