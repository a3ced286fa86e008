/*
 * Keeps a boolean up to date from asynchronous D-Bus replies. The constructor subscribes and asks
 * once; change signals and a new service owner lead back to ask(), whose reply handler sets the
 * value. A counter shared by ask() and onOwnerChanged() decides which reply still counts.
 */
#include "bus_flag_watch.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace trivalo::host {

BusFlagWatch::BusFlagWatch(QDBusConnection bus, QDBusMessage question, const QString& signalInterface,
                           const QStringList& changeSignals, QObject* parent)
    : QObject(parent), _bus(std::move(bus)), _question(std::move(question)) {
    // Without a bus nothing is ever asked, and the value stays false.
    if (!_bus.isConnected()) return;
    // No subscription names a sender: Qt looks the owner of a named one up with a call that
    // waits. The change signals come from whoever implements the interface, on any path.
    for (const QString& name : changeSignals) {
        _bus.connect(QString(), QString(), signalInterface, name, this, SLOT(ask()));
    }
    // The bus daemon sends this signal for every name; the argument match lets through only those
    // whose first argument is the service asked about.
    _bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("NameOwnerChanged"), {_question.service()}, QString(), this,
                 SLOT(onOwnerChanged(QString, QString, QString)));
    // Asked after subscribing, so a change that happens while the first answer is under way still
    // triggers a new question.
    ask();
}

void BusFlagWatch::ask() {
    const quint64 asked = ++_asked;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(_question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // With questions 1 and 2 both under way, only the reply to 2 is used, whichever arrives
        // first.
        if (asked != _asked) return;
        const QDBusMessage reply = done->reply();
        // An error or an empty reply may have no boolean here; value(0) then gives an invalid or
        // other variant instead of failing, and the type check below turns it into false.
        QVariant answer = reply.arguments().value(0);
        if (answer.canConvert<QDBusVariant>()) answer = answer.value<QDBusVariant>().variant();
        // No service, or one that cannot say: false.
        _value = reply.type() == QDBusMessage::ReplyMessage && answer.typeId() == QMetaType::Bool && answer.toBool();
    });
}

void BusFlagWatch::onOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    if (name != _question.service()) return;
    if (!newOwner.isEmpty()) {
        ask();
        return;
    }
    // Makes a reply still under way from the owner that left outdated; otherwise it could set the
    // value back to true after this reset.
    ++_asked;
    _value = false;
}

QDBusMessage BusFlagWatch::screenSaverQuestion() {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaverInterface,
                                          QStringLiteral("GetActive"));
}

QDBusMessage BusFlagWatch::trayHostQuestion() {
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << trayWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    return question;
}

}  // namespace trivalo::host
