#pragma once

#include "bridge_slots.h"
#include "engine_embedding.h"
#include "engine_project.h"
#include "top_level_window.h"
#include "wns_provider.h"

#include <memory>
#include <optional>

namespace trivalo::host {

// How long a hidden start waits between checks for live work before it closes itself.
inline constexpr int kHiddenStartCheckMs = 30'000;

// The main window: starts the app in the engine, owns the bridge of every local channel, lets
// each bridge see window messages before the engine does, shows itself once the engine has drawn,
// and closes a hidden start that stays idle.
class HostWindow : public TopLevelWindow {
public:
    // A launch notice makes the start hidden.
    HostWindow(std::unique_ptr<NativeWindow> native, EngineEmbedding& embedding, BridgeFactory bridges,
               EngineProject project, std::unique_ptr<WnsProvider> pushProvider,
               std::optional<WnsNotice> launchNotice);
    ~HostWindow() override;

    bool isHiddenStart() const { return _hiddenStart; }

protected:
    bool onCreate() override;
    bool messageHandler(const HostMessage& message) override;
    void onDestroy() override;

private:
    bool handleHiddenStart(const HostMessage& message);
    // The provider wherever it lives now: with the push bridge once that exists.
    WnsProvider* pushProvider();

    EngineEmbedding& _embedding;
    BridgeFactory _bridges;

    EngineProject _project;
    std::unique_ptr<WnsProvider> _pushProvider;
    std::optional<WnsNotice> _launchNotice;
    bool _hiddenStart;
    std::unique_ptr<EngineViewController> _viewController;

    std::unique_ptr<WindowMessageHook> _windowVisibilityBridge;
    std::unique_ptr<WindowMessageHook> _locationBridge;
    std::unique_ptr<WindowMessageHook> _voiceNotesBridge;
    std::unique_ptr<PushBridge> _pushBridge;
    std::unique_ptr<NoticesBridge> _systemNoticesBridge;

    FullscreenState _fullscreen;

    std::unique_ptr<HostChannel> _voiceTypingChannel;
    std::unique_ptr<HostChannel> _deviceRegionChannel;
    std::unique_ptr<HostChannel> _videoWindowChannel;
};

}  // namespace trivalo::host
