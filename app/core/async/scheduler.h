#pragma once

#include <cstddef>
#include <functional>

class QObject;

namespace trivalo::async {

// Where one thread's microtasks and next-turn tasks go. The real event loop is the default;
// a test installs its own (FakeClock) so that nothing runs until the test says so.
class Scheduler {
public:
    virtual ~Scheduler();

    virtual void scheduleMicrotask(std::function<void()> task) = 0;
    virtual void postToNextTurn(std::function<void()> task) = 0;

    // Runs queued microtasks, and those they queue, until none is left.
    virtual void drainMicrotasks() = 0;
};

// Runs `task` after the current callback returns and before the thread's loop handles its next
// event. Microtasks queued by a microtask run in the same drain, in FIFO order.
void scheduleMicrotask(std::function<void()> task);

// Runs `task` on a later turn of the thread's loop, after every pending microtask.
void postToNextTurn(std::function<void()> task);

// The forms for work that belongs to an owner: the task is skipped when `context` has been
// destroyed by the time it would run (a null context never runs). The plain forms above are for
// the framework's own ownerless internals.
void scheduleMicrotask(const QObject* context, std::function<void()> task);
void postToNextTurn(const QObject* context, std::function<void()> task);

// Runs the pending microtasks now. Our own callback runners (timers, turns, frames) call this
// after each callback, the way the loop would.
void drainMicrotasks();

// The scheduler of the calling thread: the installed one, or the thread's event loop.
Scheduler& currentScheduler();

// Makes `scheduler` the calling thread's scheduler for the lifetime of this object (create and
// destroy it on that thread). Installations nest; the most recent one still alive is in charge,
// whatever order they end in.
class ScopedScheduler {
public:
    explicit ScopedScheduler(Scheduler& scheduler);
    ~ScopedScheduler();

    ScopedScheduler(const ScopedScheduler&) = delete;
    ScopedScheduler& operator=(const ScopedScheduler&) = delete;

private:
    Scheduler* _scheduler;
};

// "After the frame": callbacks that run once the next frame has been produced. The app flushes
// them after each Qt Quick frame; tests flush them explicitly. A callback scheduled while the
// frame callbacks run waits for the following frame.
void scheduleFrameCallback(std::function<void()> callback);
// Skipped when `context` is gone by the frame, as scheduleMicrotask(context, task).
void scheduleFrameCallback(const QObject* context, std::function<void()> callback);
void flushFrameCallbacks();
std::size_t pendingFrameCallbackCount();

// Called whenever the first callback of a frame is scheduled, so the owner of the window can ask
// for a frame (an idle scene produces none). Empty by default. Per thread.
void setFrameRequester(std::function<void()> requestFrame);

// Runs a callback handed to us by the loop: an exception must not unwind into Qt, so it is
// logged and swallowed here.
void runGuarded(const std::function<void()>& callback, const char* what) noexcept;

}  // namespace trivalo::async
