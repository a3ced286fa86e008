#pragma once

#include <functional>
#include <memory>
#include <string>

namespace trivalo::host::win32 {

// Makes this process the COM activation server of its own toasts: Windows hands every click on
// one of them (its activation argument text) to the handler, on the thread that started the
// server. While it runs, the process owns the single-owner name of its identity, the activator's
// class registration, a message-only dispatch window, the current user's registry keys of the
// activator and a Start-menu shortcut that carries the identity.
class ToastActivator {
public:
    // Called on the starting thread, outside every lock, once per accepted activation, in order.
    using Handler = std::function<void(const std::u16string& argument)>;

    ToastActivator();
    // Stops a running server.
    ~ToastActivator();
    ToastActivator(const ToastActivator&) = delete;
    ToastActivator& operator=(const ToastActivator&) = delete;

    // False, with nothing left behind but registry values and a shortcut already written, when
    // a server already runs here, the name is empty, longer than 256 units or holds a NUL, the
    // handler is empty, or another process of the same identity runs one. Called on the UI
    // thread, whose apartment is initialised.
    bool start(const std::u16string& displayName, Handler handler);
    // The application user model id of the running server ("Desktop.Messaging." and 32 hex
    // digits), the one toast notifiers are made for; empty when none runs.
    std::wstring currentAumid() const;
    // Activations that arrive later are refused; the registry values and the shortcut stay.
    void stop();

private:
    struct Server;
    std::unique_ptr<Server> _server;
};

}  // namespace trivalo::host::win32
