#pragma once

#include "engine_project.h"
#include "host_message.h"

#include <functional>
#include <memory>
#include <string_view>

namespace trivalo::platform {
class BinaryMessenger;
}

namespace trivalo::host {

class NativeWindow;

// The platform plug-ins registered on the engine, in their registration order.
enum class PlatformPlugin {
    DeepLinks,
    AudioPlayer,
    Camera,
    NetworkConnectivity,
    AuthenticationClient,
    AuthenticationCore,
    SecureKeyStore,
    WebRtcEngine,
    SpeechRecognition,
    UrlLauncher,
    VideoPlayer,
};

inline constexpr PlatformPlugin kPlatformPluginOrder[] = {
    PlatformPlugin::DeepLinks,           PlatformPlugin::AudioPlayer,
    PlatformPlugin::Camera,              PlatformPlugin::NetworkConnectivity,
    PlatformPlugin::AuthenticationClient, PlatformPlugin::AuthenticationCore,
    PlatformPlugin::SecureKeyStore,      PlatformPlugin::WebRtcEngine,
    PlatformPlugin::SpeechRecognition,   PlatformPlugin::UrlLauncher,
    PlatformPlugin::VideoPlayer,
};

// The engine's view: the surface the app draws into, the main window's one child content.
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual void attachTo(NativeWindow& window) = 0;
    virtual void fill(int width, int height) = 0;
    virtual void focus() = 0;
};

// The UI engine running the app.
class Engine {
public:
    virtual ~Engine() = default;
    virtual void registerPlugin(PlatformPlugin plugin) = 0;
    // The host side of the app's channels; every bridge and channel serves on it.
    virtual platform::BinaryMessenger& messenger() = 0;
    // Gives a top-level window message to the engine and its plug-ins; true when they handled it.
    virtual bool handleWindowMessage(const HostMessage& message) = 0;
    virtual void reloadSystemFonts() = 0;
    // Runs `callback` once after the engine has drawn its next frame. Dropped with the engine.
    virtual void runAfterNextFrame(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
};

// Owns the engine and its view; destroying it stops the app and the engine.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;
    // Either may be null when the engine could not start.
    virtual Engine* engine() = 0;
    virtual EngineView* view() = 0;
};

class EngineEmbedding {
public:
    virtual ~EngineEmbedding() = default;
    // Starts the app in a view of `width` × `height` physical pixels.
    virtual std::unique_ptr<EngineViewController> createViewController(int width, int height,
                                                                       const EngineProject& project) = 0;
};

}  // namespace trivalo::host
