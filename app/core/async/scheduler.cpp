/*
 * Queues callbacks per thread and runs them in order: pending microtasks first, then one next-turn
 * task at a time. The free functions hand tasks to the scheduler installed last on the thread, or
 * to its LoopScheduler when none is installed. LoopScheduler keeps the tasks in its own deques and
 * posts bare Qt events to a LoopPoster, whose handlers come back to take tasks from those deques.
 * Frame callbacks bypass the schedulers and wait in a per-thread list until flushFrameCallbacks()
 * runs them. The queues are thread_local and unlocked, so each thread works on its own.
 */
#include "core/async/scheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <iterator>
#include <exception>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcAsync, "trivalo.async")

namespace trivalo::async {

Scheduler::~Scheduler() = default;

namespace {

const QEvent::Type kMicrotaskEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kTurnEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Receives the thread's wake-up events. Microtasks ride on a high-priority posted event, which
// Qt delivers ahead of every normal posted event already queued; each timer and turn callback we
// run is also followed by a drain.
class LoopPoster final : public QObject {
public:
    std::function<void()> onMicrotaskEvent;
    std::function<void()> onTurnEvent;

protected:
    bool event(QEvent* event) override {
        if (event->type() == kMicrotaskEvent) {
            onMicrotaskEvent();
            return true;
        }
        if (event->type() == kTurnEvent) {
            onTurnEvent();
            return true;
        }
        return QObject::event(event);
    }
};

class LoopScheduler final : public Scheduler {
public:
    // Deleting the poster also removes its undelivered events, so the handlers that captured
    // `this` cannot run afterwards.
    ~LoopScheduler() override { delete _poster.data(); }

    void scheduleMicrotask(std::function<void()> task) override {
        _microtasks.push_back(std::move(task));
        // One wake-up serves the whole queue: three microtasks scheduled in a row post a single
        // event, and its drain runs all three.
        if (!_wakeUpPosted) {
            _wakeUpPosted = true;
            QCoreApplication::postEvent(poster(), new QEvent(kMicrotaskEvent),
                                        Qt::HighEventPriority);
        }
    }

    void postToNextTurn(std::function<void()> task) override {
        _turns.push_back(std::move(task));
        // Unlike microtasks, each task gets its own event, because runNextTurn() takes just one
        // task per event. Qt's queue owns the posted event and deletes it.
        QCoreApplication::postEvent(poster(), new QEvent(kTurnEvent), Qt::NormalEventPriority);
    }

    // One at a time from the front, so a nested event loop inside a microtask keeps draining
    // the same queue in order instead of starving it.
    void drainMicrotasks() override {
        while (!_microtasks.empty()) {
            auto task = std::move(_microtasks.front());
            _microtasks.pop_front();
            runGuarded(task, "microtask");
        }
    }

private:
    LoopPoster* poster() {
        // Created on first use, so the poster belongs to the calling thread and that thread's loop
        // delivers its events.
        if (!_poster) {
            auto* created = new LoopPoster;
            created->onMicrotaskEvent = [this] {
                // Cleared before the drain: a microtask that queues another and then enters a
                // nested event loop needs a fresh event to wake that loop.
                _wakeUpPosted = false;
                drainMicrotasks();
            };
            created->onTurnEvent = [this] { runNextTurn(); };
            _poster = created;
        }
        return _poster.data();
    }

    // Drains on both sides of the task. If turns A and B are queued and A schedules microtask m,
    // the order is A, m, B.
    void runNextTurn() {
        drainMicrotasks();
        if (_turns.empty()) {
            return;
        }
        // Taken off the queue before it runs, since the task may post more turns or enter a nested
        // loop that takes the next one.
        auto task = std::move(_turns.front());
        _turns.pop_front();
        runGuarded(task, "next-turn task");
        drainMicrotasks();
    }

    QPointer<LoopPoster> _poster;
    std::deque<std::function<void()>> _microtasks;
    std::deque<std::function<void()>> _turns;
    bool _wakeUpPosted = false;
};

struct ThreadSchedulers {
    LoopScheduler loop;
    std::vector<Scheduler*> installed;
    std::deque<std::function<void()>> frameCallbacks;
    std::function<void()> requestFrame;
};

ThreadSchedulers& threadSchedulers() {
    thread_local ThreadSchedulers schedulers;
    return schedulers;
}

// Binds a task to its owner: the check happens when it runs, so a task queued before the owner
// died never touches it.
std::function<void()> boundTo(const QObject* context, std::function<void()> task) {
    return [context = QPointer<const QObject>(context), task = std::move(task)] {
        if (context) {
            task();
        }
    };
}

}  // namespace

Scheduler& currentScheduler() {
    auto& schedulers = threadSchedulers();
    if (schedulers.installed.empty()) {
        return schedulers.loop;
    }
    return *schedulers.installed.back();
}

void scheduleMicrotask(std::function<void()> task) {
    currentScheduler().scheduleMicrotask(std::move(task));
}

void postToNextTurn(std::function<void()> task) {
    currentScheduler().postToNextTurn(std::move(task));
}

void scheduleMicrotask(const QObject* context, std::function<void()> task) {
    scheduleMicrotask(boundTo(context, std::move(task)));
}

void postToNextTurn(const QObject* context, std::function<void()> task) {
    postToNextTurn(boundTo(context, std::move(task)));
}

void drainMicrotasks() {
    currentScheduler().drainMicrotasks();
}

ScopedScheduler::ScopedScheduler(Scheduler& scheduler) : _scheduler(&scheduler) {
    threadSchedulers().installed.push_back(_scheduler);
}

ScopedScheduler::~ScopedScheduler() {
    auto& installed = threadSchedulers().installed;
    // Searches from the newest entry, as scopes may end out of order. With A then B installed,
    // ending A first erases only A and leaves B in charge.
    const auto mine = std::find(installed.rbegin(), installed.rend(), _scheduler);
    if (mine != installed.rend()) {
        // A reverse iterator's base() points one element past it, hence the step with next() to
        // reach the entry found.
        installed.erase(std::next(mine).base());
    }
}

void scheduleFrameCallback(std::function<void()> callback) {
    auto& schedulers = threadSchedulers();
    schedulers.frameCallbacks.push_back(std::move(callback));
    // Only the callback that makes the list non-empty asks for a frame; later ones share that
    // request.
    if (schedulers.frameCallbacks.size() == 1 && schedulers.requestFrame) {
        schedulers.requestFrame();
    }
}

void flushFrameCallbacks() {
    auto& schedulers = threadSchedulers();
    // Emptying the list first sends callbacks scheduled during this flush to the next frame, and
    // the first of them requests it.
    auto due = std::exchange(schedulers.frameCallbacks, {});
    for (auto& callback : due) {
        runGuarded(callback, "frame callback");
        drainMicrotasks();
    }
}

void scheduleFrameCallback(const QObject* context, std::function<void()> callback) {
    scheduleFrameCallback(boundTo(context, std::move(callback)));
}

std::size_t pendingFrameCallbackCount() {
    return threadSchedulers().frameCallbacks.size();
}

void setFrameRequester(std::function<void()> requestFrame) {
    threadSchedulers().requestFrame = std::move(requestFrame);
}

// An empty callback ends up here too: calling it throws std::bad_function_call, which is logged
// like other errors. `what` only labels the log line.
void runGuarded(const std::function<void()>& callback, const char* what) noexcept {
    try {
        callback();
    } catch (const std::exception& error) {
        qCCritical(lcAsync) << "Uncaught error in" << what << ":" << error.what();
    } catch (...) {
        qCCritical(lcAsync) << "Uncaught non-standard error in" << what;
    }
}

}  // namespace trivalo::async
