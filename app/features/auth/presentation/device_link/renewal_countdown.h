#pragma once

#include "core/async/clock.h"
#include "core/models/property_changes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace trivalo::auth {

// The countdown under a device-link code: whole seconds to the shown-until time, rounded up,
// counted down by one every second from when it (re)starts, stopping at zero. It only shows
// time; the sign-in state renews the code on its own timer.
class RenewalCountdown : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime shownUntil READ shownUntil WRITE setShownUntil NOTIFY shownUntilChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY secondsChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    // QML instances use the app's clock.
    explicit RenewalCountdown(QObject* parent = nullptr);
    RenewalCountdown(async::Clock& clock, QObject* parent = nullptr);
    ~RenewalCountdown() override;

    QDateTime shownUntil() const { return _shownUntil; }
    // Starts the countdown over for this time.
    void setShownUntil(const QDateTime& shownUntil);

    int seconds() const { return _seconds; }
    // Two-digit minutes, ":", two-digit seconds.
    QString text() const;
    bool running() const { return _timer != nullptr; }

    static QString format(int seconds);

signals:
    void shownUntilChanged();
    void secondsChanged();
    void textChanged();
    void runningChanged();

private:
    void tick();

    async::Clock& _clock;
    QDateTime _shownUntil;
    int _initialSeconds = 0;
    int _ticks = 0;
    int _seconds = 0;
    std::unique_ptr<async::Timer> _timer;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
