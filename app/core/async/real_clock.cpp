#include "core/async/real_clock.h"

#include "core/async/scheduler.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace trivalo::async {

namespace {

// The QTimer is released with deleteLater(): the handle may be destroyed inside the timer's own
// callback, while Qt is still emitting its timeout.
class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback)
        : _periodic(periodic), _timer(new QTimer) {
        _timer->setTimerType(Qt::PreciseTimer);
        _timer->setSingleShot(!periodic);
        _timer->setInterval(interval);
        QObject::connect(_timer, &QTimer::timeout, _timer,
                         [this, callback = std::move(callback)] {
                             if (!_periodic) {
                                 _active = false;
                             }
                             // `this` may be destroyed by the callback; nothing after it uses it.
                             runGuarded(callback, "timer callback");
                             drainMicrotasks();
                         });
        _timer->start();
    }

    ~QtTimer() override { cancel(); }

    void cancel() override {
        _active = false;
        if (_timer) {
            _timer->stop();
            // Disconnecting drops the callback (and what it captured) once Qt is done with it.
            QObject::disconnect(_timer, nullptr, nullptr, nullptr);
            _timer->deleteLater();
            _timer = nullptr;
        }
    }

    bool isActive() const override { return _active; }

private:
    bool _periodic;
    bool _active = true;
    QPointer<QTimer> _timer;
};

}  // namespace

QDateTime RealClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<Timer> RealClock::createTimer(std::chrono::milliseconds delay,
                                              std::function<void()> callback) {
    return std::make_unique<QtTimer>(std::max(delay, std::chrono::milliseconds(0)), false,
                                     std::move(callback));
}

std::unique_ptr<Timer> RealClock::createPeriodicTimer(std::chrono::milliseconds period,
                                                      std::function<void()> callback) {
    return std::make_unique<QtTimer>(std::max(period, std::chrono::milliseconds(1)), true,
                                     std::move(callback));
}

}  // namespace trivalo::async
