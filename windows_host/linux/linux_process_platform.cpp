/*
 * Builds the main window of the process and wires it to the Qt event loop. Construction order
 * carries the design: the native window comes first, the engine embedding is built on it, and then
 * one lambda per bridge slot is stored for the host window to call when its channels exist. Those
 * lambdas share a guarded pointer to the native window, so a slot asked for after that window is
 * gone yields null where its bridge depends on it. The same pointer later decides how a close
 * request is carried out.
 */
#include "linux_process_platform.h"

#include "contact_link_handoff.h"
#include "desktop_entry.h"
#include "device_region_channel.h"
#include "gstreamer_encoding.h"
#include "linux_push.h"
#include "linux_system_notices.h"
#include "linux_voice_notes.h"
#include "qt_fullscreen_window.h"
#include "qt_microphone.h"
#include "qt_visibility_window.h"
#include "system_region.h"
#include "voice_notes_location.h"
#include "window_visibility_bridge.h"

#include "notices/notice_config.h"

#include <QCoreApplication>

namespace trivalo::host {

LinuxProcessPlatform::LinuxProcessPlatform(QString contactLinkServerName)
    : _contactLinkServerName(std::move(contactLinkServerName)) {
    // Set at construction, so the probe is in place before makeHostWindow can build the notices
    // bridge, whose texts may ask for the language.
    notices::setSystemLanguageProbe(systemLanguageIsPortuguese);
}

void LinuxProcessPlatform::registerWithDesktop() { registerThisProgramOnTheDesktop(); }

bool LinuxProcessPlatform::handOffContactLink(const std::string& link) {
    return trivalo::host::handOffContactLink(_contactLinkServerName, QByteArray::fromStdString(link));
}

std::unique_ptr<HostWindow> LinuxProcessPlatform::makeHostWindow(EngineProject project,
                                                                 std::unique_ptr<WnsProvider> pushProvider,
                                                                 std::optional<WnsNotice> launchNotice) {
    auto native = std::make_unique<QtNativeWindow>();
    // Ownership moves to the HostWindow at the end of this method. The object itself stays put, so
    // this guarded pointer remains valid and turns null when the window is destroyed.
    _window = native.get();
    // The HostWindow receives only a reference to the embedding, which this object owns. The
    // platform must therefore outlive the window it returns, and a second call would replace the
    // embedding the first window uses.
    _embedding = std::make_unique<QtEngineEmbedding>(*native, _contactLinkServerName);
    // The bridges join as their channels are built; the slots still empty are skipped.
    BridgeFactory bridges;
    bridges.deviceRegion = [](const BridgeContext& context) -> std::unique_ptr<HostChannel> {
        return std::make_unique<DeviceRegionChannel>(context.messenger, systemRegionSetting);
    };
    // Each lambda copies this guarded pointer instead of capturing `this`, so it can check the
    // window at the moment its slot is built.
    QPointer<QtNativeWindow> window = _window;
    bridges.windowVisibility = [window](const BridgeContext& context) -> std::unique_ptr<WindowMessageHook> {
        if (!window) return nullptr;
        return std::make_unique<WindowVisibilityBridge>(context.messenger, std::make_unique<QtVisibilityWindow>(*window));
    };
    bridges.voiceTyping = [](const BridgeContext& context) -> std::unique_ptr<HostChannel> {
        return std::make_unique<VoiceTypingChannel>(context.messenger, std::make_unique<NoVoiceTyping>());
    };
    bridges.videoWindow = [window](const BridgeContext& context,
                                   FullscreenState& state) -> std::unique_ptr<HostChannel> {
        // The Quick window is looked up at each call, not stored, so the fullscreen code gets null
        // once the native window has gone.
        auto fullscreen = std::make_unique<QtFullscreenWindow>([window]() -> QWindow* {
            return window ? window->quickWindow() : nullptr;
        });
        return std::make_unique<VideoWindowChannel>(context.messenger, state, std::move(fullscreen));
    };
    bridges.voiceNotes = [window](const BridgeContext& context) -> std::unique_ptr<WindowMessageHook> {
        if (!window) return nullptr;
        return std::make_unique<VoiceNotesBridge>(
            context.messenger,
            std::make_unique<LinuxVoiceNotesPlatform>(
                *window, voiceNotesFolder(),
                RecordingDevices{[] { return std::make_unique<QtMicrophone>(); },
                                 [] { return std::make_unique<GStreamerEncoding>(); }}));
    };
    bridges.push = [window](const BridgeContext& context,
                            std::unique_ptr<WnsProvider> provider) -> std::unique_ptr<PushBridge> {
        if (!window) return nullptr;
        return makePushBridge(context.messenger, *window, std::move(provider), systemClock());
    };
    bridges.systemNotices = [window](const BridgeContext& context) -> std::unique_ptr<NoticesBridge> {
        if (!window) return nullptr;
        return makeSystemNotices(context.messenger, *window, systemClock());
    };
    return std::make_unique<HostWindow>(std::move(native), *_embedding, std::move(bridges), std::move(project),
                                        std::move(pushProvider), std::move(launchNotice));
}

void LinuxProcessPlatform::runMessageLoop() { QCoreApplication::exec(); }

// A window object that still exists but is no longer alive also takes the exit branch, because a
// close posted to it could not be relied on to end the loop.
void LinuxProcessPlatform::requestClose() {
    if (_window && _window->isAlive()) {
        _window->postClose();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace trivalo::host
