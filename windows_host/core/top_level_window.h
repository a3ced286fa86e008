#pragma once

#include "engine_embedding.h"
#include "native_window.h"
#include "window_geometry.h"

#include <memory>
#include <string>

namespace trivalo::host {

// The host's top-level window over a native one: DPI-scaled creation, one child content, the
// end of every message chain. Subclasses extend the three hooks.
class TopLevelWindow : public HostMessageSink {
public:
    explicit TopLevelWindow(std::unique_ptr<NativeWindow> native);
    virtual ~TopLevelWindow();

    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    // Origin and size in logical pixels; scaled by the DPI of the monitor nearest the origin.
    bool create(const std::string& title, int x, int y, int width, int height);
    void show();
    // Runs onDestroy, then destroys the native window if there still is one.
    void destroy();
    void setChildContent(EngineView* child);
    void setQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }
    bool hasWindow() const { return _hasWindow; }

    bool dispatchMessage(const HostMessage& message) final { return messageHandler(message); }

protected:
    // True when the message was handled; false leaves it to the layer's default processing.
    virtual bool messageHandler(const HostMessage& message);
    virtual bool onCreate() { return true; }
    virtual void onDestroy() {}

    NativeWindow& native() { return *_native; }

private:
    std::unique_ptr<NativeWindow> _native;
    EngineView* _child = nullptr;
    bool _hasWindow = false;
    bool _quitOnClose = false;
};

}  // namespace trivalo::host
