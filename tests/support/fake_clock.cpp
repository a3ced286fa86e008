/*
 * Simulates time with a single number, _nowMs, that only advance() moves after construction. The
 * clock and the handle it returns share one entry per timer, so cancelling marks the entry
 * inactive and nextDueBy() removes it later. Microtasks and next-turn tasks wait in two queues,
 * which advance() empties before the first timer and after each one.
 */
#include "support/fake_clock.h"

#include <algorithm>
#include <utility>

namespace trivalo::async {

struct FakeClock::Entry {
    std::int64_t dueMs = 0;
    std::int64_t periodMs = 0;
    bool periodic = false;
    bool active = true;
    std::uint64_t sequence = 0;
    // Shared so that a callback that cancels its own timer is not destroyed while it runs.
    std::shared_ptr<std::function<void()>> callback;
};

// Holds only the entry, so a handle that outlives its clock stays harmless.
class FakeClock::FakeTimer final : public Timer {
public:
    explicit FakeTimer(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
    // Dropping the handle cancels the timer, so callers must keep it for as long as they want
    // callbacks.
    ~FakeTimer() override { cancel(); }

    void cancel() override {
        _entry->active = false;
        _entry->callback.reset();
    }
    bool isActive() const override { return _entry->active; }

private:
    std::shared_ptr<Entry> _entry;
};

QDateTime FakeClock::defaultStart() {
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
}

// _installation is the last member, so it is built after the queues and destroyed before them.
FakeClock::FakeClock(QDateTime start)
    : _nowMs(start.toMSecsSinceEpoch()), _installation(*this) {}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(_nowMs, Qt::UTC);
}

std::unique_ptr<Timer> FakeClock::createTimer(std::chrono::milliseconds delay,
                                              std::function<void()> callback) {
    // A negative delay counts as 0. Such a timer is due at once but still waits for advance(),
    // where advancing by 0 is enough.
    return addTimer(std::max(delay, std::chrono::milliseconds(0)), {}, false, std::move(callback));
}

std::unique_ptr<Timer> FakeClock::createPeriodicTimer(std::chrono::milliseconds period,
                                                      std::function<void()> callback) {
    // With a period of 0 the due time would never pass the target, and advance() would loop
    // forever.
    const auto clamped = std::max(period, std::chrono::milliseconds(1));
    return addTimer(clamped, clamped, true, std::move(callback));
}

std::unique_ptr<Timer> FakeClock::addTimer(std::chrono::milliseconds delay,
                                           std::chrono::milliseconds period, bool periodic,
                                           std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    entry->dueMs = _nowMs + delay.count();
    entry->periodMs = period.count();
    entry->periodic = periodic;
    entry->sequence = _nextSequence++;
    entry->callback = std::make_shared<std::function<void()>>(std::move(callback));
    _timers.push_back(entry);
    return std::make_unique<FakeTimer>(std::move(entry));
}

void FakeClock::scheduleMicrotask(std::function<void()> task) {
    _microtasks.push_back(std::move(task));
}

void FakeClock::postToNextTurn(std::function<void()> task) {
    _turns.push_back(std::move(task));
}

void FakeClock::drainMicrotasks() {
    while (!_microtasks.empty()) {
        // Taken off the queue before it runs, so a task may add more, and one that throws is not
        // run again.
        auto task = std::move(_microtasks.front());
        _microtasks.pop_front();
        task();
    }
}

void FakeClock::flushMicrotasks() {
    drainMicrotasks();
}

void FakeClock::flushTurns() {
    drainMicrotasks();
    while (!_turns.empty()) {
        auto task = std::move(_turns.front());
        _turns.pop_front();
        task();
        drainMicrotasks();
    }
}

void FakeClock::pump() {
    flushTurns();
}

std::shared_ptr<FakeClock::Entry> FakeClock::nextDueBy(std::int64_t limit) {
    // Cancelled and fired entries stay in the list until this point, which is why
    // pendingTimerCount() counts only active ones.
    std::erase_if(_timers, [](const auto& entry) { return !entry->active; });
    std::shared_ptr<Entry> next;
    for (const auto& entry : _timers) {
        if (entry->dueMs > limit) {
            continue;
        }
        if (!next || entry->dueMs < next->dueMs ||
            (entry->dueMs == next->dueMs && entry->sequence < next->sequence)) {
            next = entry;
        }
    }
    return next;
}

void FakeClock::advance(std::chrono::milliseconds duration) {
    const std::int64_t target = _nowMs + std::max<std::int64_t>(duration.count(), 0);
    pump();
    // Searches again after each callback, so timers created on the way can still fire. From 0,
    // advancing by 25 with a period of 10 fires at 10 and 20, leaves the next at 30 and ends at
    // 25; a 5 ms timer created at 10 fires at 15.
    while (auto entry = nextDueBy(target)) {
        _nowMs = std::max(_nowMs, entry->dueMs);
        auto callback = entry->callback;
        // The entry is settled before the call: a one-shot timer is already inactive inside its
        // own callback, and a periodic one can be cancelled there. The local copy keeps the
        // function alive meanwhile.
        if (entry->periodic) {
            entry->dueMs += entry->periodMs;
        } else {
            entry->active = false;
            entry->callback.reset();
        }
        (*callback)();
        pump();
    }
    _nowMs = target;
}

std::size_t FakeClock::pendingTimerCount() const {
    return static_cast<std::size_t>(std::count_if(
        _timers.begin(), _timers.end(), [](const auto& entry) { return entry->active; }));
}

}  // namespace trivalo::async
