#pragma once

#include "core/async/clock.h"
#include "core/async/scheduler.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace trivalo::async {

// A clock whose time moves only when the test says so. While it exists it is also the
// scheduler of the thread that created it: microtasks and next-turn tasks wait in its queues
// until the test runs them (flushMicrotasks, flushTurns, pump, advance). Exceptions thrown by
// callbacks propagate out of those calls so the test sees them.
class FakeClock final : public Clock, public Scheduler {
public:
    static QDateTime defaultStart();  // 2024-01-01T00:00:00Z

    explicit FakeClock(QDateTime start = defaultStart());
    ~FakeClock() override;

    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime now() const override;
    std::unique_ptr<Timer> createTimer(std::chrono::milliseconds delay,
                                       std::function<void()> callback) override;
    std::unique_ptr<Timer> createPeriodicTimer(std::chrono::milliseconds period,
                                               std::function<void()> callback) override;

    void scheduleMicrotask(std::function<void()> task) override;
    void postToNextTurn(std::function<void()> task) override;
    void drainMicrotasks() override;

    // Moves time forward by `duration`, the way a loop would live through it: pending work runs
    // first, then each due timer in due-time order (ties in creation order) with the microtasks
    // it schedules right after it; periodic timers re-arm. Time ends exactly `duration` later.
    void advance(std::chrono::milliseconds duration);

    // Runs the pending microtasks (and the ones they schedule).
    void flushMicrotasks();
    // Runs next-turn tasks, each followed by its microtasks, until neither is left.
    void flushTurns();
    // Microtasks and next-turn tasks until idle; time does not move.
    void pump();

    std::size_t pendingTimerCount() const;
    std::size_t pendingMicrotaskCount() const { return _microtasks.size(); }
    std::size_t pendingTurnCount() const { return _turns.size(); }

private:
    struct Entry;
    class FakeTimer;

    std::unique_ptr<Timer> addTimer(std::chrono::milliseconds delay,
                                    std::chrono::milliseconds period, bool periodic,
                                    std::function<void()> callback);
    std::shared_ptr<Entry> nextDueBy(std::int64_t limit);

    std::int64_t _nowMs;  // milliseconds since the epoch, UTC
    std::uint64_t _nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> _timers;
    std::deque<std::function<void()>> _microtasks;
    std::deque<std::function<void()>> _turns;
    ScopedScheduler _installation;
};

}  // namespace trivalo::async
