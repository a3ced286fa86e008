#pragma once

#include "core/async/clock.h"
#include "core/models/property_changes.h"

#include <QDateTime>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace trivalo::calls {

// A call's running time as shown: whole seconds (truncated, negative counts as 0), "mm:ss" below
// an hour, "h:mm:ss" from one hour on with the hours unpadded.
QString formatCallDuration(std::chrono::milliseconds duration);

// The clock the call screens' QML-made objects read: the process's real clock unless a test (or
// the root) sets another. Setting nullptr goes back to the real clock.
async::Clock& callScreenClock();
void setCallScreenClock(async::Clock* clock);

// The ticking behind CallDurationPresentation.qml: the time since `startedAt` on the clock,
// refreshed once a second. A new call id or start instant restarts the ticker and shows the new
// time at once; setting the same ones again changes nothing. A QML instance starts once, when
// its first properties are all set; a C++ one on its first setter.
class CallDurationTicker : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callIdChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt WRITE setStartedAt NOTIFY startedAtChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // What assistive technology reads instead of the digits.
    Q_PROPERTY(QString semanticLabel READ semanticLabel NOTIFY semanticLabelChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    // QML instances use callScreenClock().
    explicit CallDurationTicker(QObject* parent = nullptr);
    explicit CallDurationTicker(async::Clock& clock, QObject* parent = nullptr);
    ~CallDurationTicker() override;

    QString callId() const { return _callId; }
    void setCallId(const QString& callId);
    QDateTime startedAt() const { return _startedAt; }
    void setStartedAt(const QDateTime& startedAt);

    std::chrono::milliseconds elapsed() const { return _elapsed; }
    QString text() const;
    QString semanticLabel() const;
    bool running() const { return _timer != nullptr; }
    // How many times the ticker was (re)started.
    int starts() const { return _starts; }

    void classBegin() override { _building = true; }
    void componentComplete() override;

signals:
    void callIdChanged();
    void startedAtChanged();
    void textChanged();
    void semanticLabelChanged();
    void runningChanged();

private:
    void restart();
    void syncElapsed();

    async::Clock& _clock;
    QString _callId;
    QDateTime _startedAt;
    std::chrono::milliseconds _elapsed{0};
    std::unique_ptr<async::Timer> _timer;
    int _starts = 0;
    bool _building = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
