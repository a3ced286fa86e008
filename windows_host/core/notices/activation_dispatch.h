#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace trivalo::host::notices {

// What an activation request came to; the COM activator answers S_OK, E_INVALIDARG, E_ABORT,
// E_OUTOFMEMORY and E_FAIL for them.
enum class ActivateResult : int { Accepted, InvalidArgument, Aborted, OutOfMemory, PostFailed };

// The message the dispatch window receives once per accepted activation.
inline constexpr uint32_t kActivationDispatchMessage = 0x8001;

// Carries toast activation texts from whatever thread the system calls the activator on to the
// UI thread: the activator queues a text and wakes the dispatch window once; each wake-up hands
// exactly one text to the handler, so texts arrive in order and none is delivered twice. Shared
// by the server, its class factory and every live activator; outlives a stop for the activators
// the system still holds, which are then refused.
class Dispatch {
public:
    using Handler = std::function<void(const std::u16string& argument)>;
    // Posts one kActivationDispatchMessage to the dispatch window; false when it could not.
    using Wake = std::function<bool()>;

    static constexpr std::size_t kMaxQueued = 32;
    static constexpr std::size_t kMaxArgumentUnits = 1024;

    // Before the window exists: the identity requests must name, and who receives the texts.
    void prepare(std::u16string aumid, Handler handler);
    // The window exists: activations are accepted from here on.
    void attachWindow(Wake wake);

    // Any thread. Refuses unless `appUserModelId` is this server's exactly, `invokedArgs` is
    // given and at most kMaxArgumentUnits long, and no user input came with it; aborts once
    // stopped or while kMaxQueued texts wait. Both texts end with a NUL.
    ActivateResult activate(const char16_t* appUserModelId, const char16_t* invokedArgs, uint32_t userInputCount);

    // The dispatch window's wake-up, on the UI thread: the oldest text goes to the handler,
    // called after the lock is released so that it may reach back into the server.
    void deliverNext();

    // The server stops: later activations abort, waiting texts and the handler are dropped.
    void close();

private:
    std::mutex _mutex;
    std::deque<std::u16string> _queue;
    Wake _window;
    Handler _handler;
    std::u16string _aumid;
};

}  // namespace trivalo::host::notices
