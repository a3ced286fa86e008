/*
 * Reads the clock once when a time is set, then counts timer ticks instead of asking the clock
 * again. Each tick derives the seconds from the starting value and publishes the change. Whether
 * the countdown runs is simply whether the timer exists, so dropping it at zero also ends the
 * running state.
 */
#include "features/auth/presentation/device_link/renewal_countdown.h"

#include <algorithm>

namespace trivalo::auth {

RenewalCountdown::RenewalCountdown(QObject* parent) : RenewalCountdown(async::systemClock(), parent) {}

RenewalCountdown::RenewalCountdown(async::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {
    _changes.start();
}

RenewalCountdown::~RenewalCountdown() = default;

void RenewalCountdown::setShownUntil(const QDateTime& shownUntil) {
    // The old timer goes first, because an invalid or past time creates no new one and must leave
    // the countdown stopped at 0.
    _timer.reset();
    _shownUntil = shownUntil;
    const qint64 remainingMs = shownUntil.isValid() ? _clock.now().msecsTo(shownUntil) : 0;
    // Rounded up, so a code with 59.2 s left reads 60 at first.
    _initialSeconds = int(std::max<qint64>(0, (remainingMs + 999) / 1000));
    _ticks = 0;
    _seconds = _initialSeconds;
    if (_initialSeconds > 0) {
        _timer = _clock.createPeriodicTimer(std::chrono::seconds(1), [this] { tick(); });
    }
    _changes.publish();
}

void RenewalCountdown::tick() {
    ++_ticks;
    _seconds = std::max(0, _initialSeconds - _ticks);
    if (_seconds == 0) {
        _timer.reset();
    }
    _changes.publish();
}

// Minutes are not split into hours: 125 gives "02:05" and 3600 gives "60:00".
QString RenewalCountdown::format(int seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RenewalCountdown::text() const {
    return format(_seconds);
}

}  // namespace trivalo::auth
