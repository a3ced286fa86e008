/*
 * Derives a call's running time from its start instant and the clock. Each tick recomputes the
 * difference instead of adding a second, so late ticks cause no drift. The setters and
 * componentComplete restart the timer and then publish the changes.
 */
#include "features/calls/presentation/controls/call_duration_presentation.h"

#include "core/localization/ui_language.h"

#include <algorithm>

namespace trivalo::calls {

namespace {
async::Clock* sharedClock = nullptr;
}  // namespace

QString formatCallDuration(std::chrono::milliseconds duration) {
    // Whole seconds, truncated toward zero (59.9 s reads 00:59).
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    // 3725 s gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, read as 1:02:05; 65 s reads 01:05.
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

async::Clock& callScreenClock() { return sharedClock ? *sharedClock : async::systemClock(); }

// The clock is not owned and must outlive the tickers built on it. A ticker binds its clock at
// construction, so a change here reaches only later ones.
void setCallScreenClock(async::Clock* clock) { sharedClock = clock; }

CallDurationTicker::CallDurationTicker(QObject* parent) : CallDurationTicker(callScreenClock(), parent) {}

CallDurationTicker::CallDurationTicker(async::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {
    _changes.start();
}

void CallDurationTicker::componentComplete() {
    // Cleared first, since restart returns early while it is set.
    _building = false;
    restart();
    _changes.publish();
}

CallDurationTicker::~CallDurationTicker() = default;

void CallDurationTicker::setCallId(const QString& callId) {
    if (callId == _callId) return;
    _callId = callId;
    restart();
    _changes.publish();
}

void CallDurationTicker::setStartedAt(const QDateTime& startedAt) {
    if (startedAt == _startedAt) return;
    _startedAt = startedAt;
    restart();
    _changes.publish();
}

QString CallDurationTicker::text() const { return formatCallDuration(_elapsed); }

QString CallDurationTicker::semanticLabel() const {
    return (localization::UiLanguage::instance().english() ? QStringLiteral("Call duration: ")
                                                           : QStringLiteral("Duração da chamada ")) +
           text();
}

void CallDurationTicker::restart() {
    if (_building) return;
    _timer.reset();
    // Shows the new time at once instead of after the first tick.
    syncElapsed();
    ++_starts;
    // The ticks are not aligned to the start instant: the seconds shown may change up to one
    // second after the true boundary.
    _timer = _clock.createPeriodicTimer(std::chrono::seconds(1), [this] {
        syncElapsed();
        _changes.publish();
    });
}

// Without a valid start the time stays zero, though the timer still runs.
void CallDurationTicker::syncElapsed() {
    // A start in the future, or the system time set back, reads as zero.
    const qint64 ms = _startedAt.isValid() ? _startedAt.msecsTo(_clock.now()) : 0;
    _elapsed = std::chrono::milliseconds(std::max<qint64>(0, ms));
}

}  // namespace trivalo::calls
