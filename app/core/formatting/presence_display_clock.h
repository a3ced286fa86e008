#pragma once

#include "core/state/controller.h"

#include <QDateTime>

#include <memory>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async

namespace trivalo::platform {
class AppLifecycle;
enum class AppLifecycleState;
}  // namespace trivalo::platform

namespace trivalo::formatting {

// The display time of every last-seen line: moves to the clock's current instant every 60 s
// while the app is in the foreground (resumed or inactive), stops in the background, and jumps
// to the current instant on return so that no line shows a stale "2 minutes ago".
class PresenceDisplayClock : public state::Controller<QDateTime> {
    Q_OBJECT
public:
    // The clock and the lifecycle must outlive the holder.
    PresenceDisplayClock(async::Clock& clock, platform::AppLifecycle& lifecycle, QObject* parent = nullptr);
    ~PresenceDisplayClock() override;

    bool isTicking() const;

private:
    void onLifecycleChanged(platform::AppLifecycleState state);
    void startTimer();

    async::Clock& _clock;
    bool _foreground = false;
    std::unique_ptr<async::Timer> _timer;
};

}  // namespace trivalo::formatting
