#pragma once

#include "native_window.h"

#include <windows.h>

#include <string>

namespace trivalo::host {

// The main window on Win32: registers the window class while any such window lives, creates
// the window at the physical geometry the host scaled for the monitor's DPI, follows the dark app
// theme in its title bar, and turns each window message into a host message for the sink.
class Win32NativeWindow final : public NativeWindow {
public:
    explicit Win32NativeWindow(HINSTANCE instance);
    ~Win32NativeWindow() override;

    Win32NativeWindow(const Win32NativeWindow&) = delete;
    Win32NativeWindow& operator=(const Win32NativeWindow&) = delete;

    int dpiNear(int x, int y) override;
    bool create(const std::string& title, const WindowRect& physical, HostMessageSink& sink) override;
    void destroy() override;
    void show() override;
    void postClose() override;
    void postQuit(int code) override;
    bool setTimer(uint32_t id, int intervalMs) override;
    void killTimer(uint32_t id) override;
    void updateTheme() override;
    void applyGeometry(const WindowRect& physical) override;
    ClientSize clientArea() const override;

    // Null before create and after the window is destroyed.
    HWND handle() const { return _window; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool dispatch(const HostMessage& message);

    HINSTANCE _instance;
    HWND _window = nullptr;
    HostMessageSink* _sink = nullptr;
};

// The dark or light title bar that the user's app theme asks for; left alone when the setting
// cannot be read.
void updateTheme(HWND window);

}  // namespace trivalo::host
