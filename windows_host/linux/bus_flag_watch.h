#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace trivalo::host {

// A yes-or-no fact a desktop service tells on the session bus (the screen saver is active, a
// tray host is there), kept from its last answer. The question is asked at construction, again
// when the service gets a new owner and whenever it sends one of its change signals; every call
// is asynchronous, so a hung service never holds up whoever reads the fact. Until an answer
// comes, and while no one owns the service, the fact is false.
class BusFlagWatch final : public QObject {
    Q_OBJECT

public:
    // `question` is a method call whose reply is a boolean (or a variant holding one, as a
    // property read gives); `changeSignals` are signal names of `signalInterface`.
    BusFlagWatch(QDBusConnection bus, QDBusMessage question, const QString& signalInterface,
                 const QStringList& changeSignals, QObject* parent = nullptr);

    bool value() const { return _value; }

    // Whether org.freedesktop.ScreenSaver says the screen saver is active.
    static QDBusMessage screenSaverQuestion();
    static inline const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
    // Whether a desktop panel hosts status notifier items (Qt's tray icons on this desktop).
    static QDBusMessage trayHostQuestion();
    static inline const QString trayWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

private slots:
    void ask();
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QDBusConnection _bus;
    QDBusMessage _question;
    bool _value = false;
    // Answers to an older question are dropped: the service may have changed hands since.
    quint64 _asked = 0;
};

}  // namespace trivalo::host
