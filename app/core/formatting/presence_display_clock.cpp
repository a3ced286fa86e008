/*
 * Publishes the current instant as its state, once a minute in the foreground and at once on
 * return. Lifecycle changes drive it: entering the foreground starts the timer, leaving it cancels
 * and drops the timer, so a timer exists only while the app is in front.
 */
#include "core/formatting/presence_display_clock.h"

#include "core/async/clock.h"
#include "core/platform/app_lifecycle.h"

#include <chrono>

namespace trivalo::formatting {

namespace {

constexpr std::chrono::seconds kTickPeriod{60};

bool isForeground(platform::AppLifecycleState state) {
    return state == platform::AppLifecycleState::resumed || state == platform::AppLifecycleState::inactive;
}

}  // namespace

PresenceDisplayClock::PresenceDisplayClock(async::Clock& clock, platform::AppLifecycle& lifecycle, QObject* parent)
    : state::Controller<QDateTime>(clock.now(), parent), _clock(clock), _foreground(isForeground(lifecycle.state())) {
    connect(&lifecycle, &platform::AppLifecycle::stateChanged, this, &PresenceDisplayClock::onLifecycleChanged);
    if (_foreground) {
        startTimer();
    }
}

PresenceDisplayClock::~PresenceDisplayClock() {
    if (_timer) {
        _timer->cancel();
    }
}

bool PresenceDisplayClock::isTicking() const {
    return _timer && _timer->isActive();
}

void PresenceDisplayClock::startTimer() {
    // Moving between inactive and resumed comes here with the timer running; it keeps its rhythm
    // instead of starting again.
    if (_timer) {
        return;
    }
    _timer = _clock.createPeriodicTimer(kTickPeriod, [this] {
        if (_foreground) {
            setState(_clock.now());
        }
    });
}

void PresenceDisplayClock::onLifecycleChanged(platform::AppLifecycleState state) {
    const bool wasForeground = _foreground;
    _foreground = isForeground(state);
    if (_foreground) {
        // Resumed refreshes even from inactive, while resumed to inactive does not; coming from
        // the background, either state does.
        if (!wasForeground || state == platform::AppLifecycleState::resumed) {
            setState(_clock.now());
        }
        startTimer();
    } else if (_timer) {
        _timer->cancel();
        // Dropped as well as cancelled, because startTimer does nothing while a timer is held.
        _timer.reset();
    }
}

}  // namespace trivalo::formatting
