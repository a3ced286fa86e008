#pragma once

#include "support/private_sound_server.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::testing {

// A desktop of the test's own: an X server (Xvfb), a D-Bus session bus that starts no services
// by itself (so no daemon of the machine answers in place of the test's), and a private sound
// server. `start` points this process at them (DISPLAY, DBUS_SESSION_BUS_ADDRESS, the xcb
// platform, PULSE_SERVER), so it runs before the Qt application is made; a test's own main
// calls it. Everything it started ends with it.
class PrivateDesktop {
public:
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // False (with the reason in `failure()`) when the X server or the bus could not start.
    bool start();
    // The sound server, once the Qt application exists (it runs Qt processes); optional: without
    // one `sound()` stays null. Before Qt Multimedia first looks for devices.
    void startSound();
    const std::string& failure() const { return _failure; }

    const std::string& display() const { return _display; }
    const std::string& busAddress() const { return _busAddress; }
    const std::string& folder() const { return _folder; }
    PrivateSoundServer* sound() const { return _sound.get(); }

    // The one desktop of this process, once a main has started it; null before.
    static PrivateDesktop* current();

private:
    pid_t spawnReadingLine(const std::vector<std::string>& arguments, int lineFd, std::string& line);

    std::string _folder;
    std::string _display;
    std::string _busAddress;
    std::string _failure;
    std::vector<pid_t> _processes;
    std::unique_ptr<PrivateSoundServer> _sound;
};

}  // namespace trivalo::testing
