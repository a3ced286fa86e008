/*
 * Plays the desktop notification daemon on a D-Bus connection of its own, recording what clients
 * ask of it. Incoming calls land in the scriptable slots, which store their data first, then let
 * holdIfHung() decide whether a reply goes out. Local signals tell the test that a call came,
 * while ActionInvoked and NotificationClosed are sent to clients as bus messages. The test steers
 * this through `hung`, `capabilities` and invokeAction().
 */
#include "support/notification_service.h"

#include <QDBusConnectionInterface>
#include <QUuid>

namespace trivalo::testing {

namespace {

QDBusConnection connectionTo(const QString& address, const QString& name) {
    if (address.isEmpty()) return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(address, name);
}

}  // namespace

NotificationService::NotificationService(const QString& address, QObject* parent)
    : QObject(parent),
      _connectionName(QStringLiteral("notification-service-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      _bus(connectionTo(address, _connectionName)) {
    if (!_bus.isConnected()) return;
    // The object is registered before the name is claimed, so a client that sees the name finds
    // something answering behind it. Any failure on the way leaves _owns false.
    if (!_bus.registerObject(QString::fromLatin1(objectPath), this,
                             QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        return;
    }
    _owns = _bus.registerService(QString::fromLatin1(serviceName));
}

NotificationService::~NotificationService() {
    if (_bus.isConnected()) {
        _bus.unregisterService(QString::fromLatin1(serviceName));
        _bus.unregisterObject(QString::fromLatin1(objectPath));
    }
    QDBusConnection::disconnectFromBus(_connectionName);
}

const NotificationService::Notice* NotificationService::find(uint id) const {
    // Searched from the newest, because a replacing Notify adds a second record with the same id.
    for (auto it = _notices.rbegin(); it != _notices.rend(); ++it) {
        if (it->id == id) return &*it;
    }
    return nullptr;
}

void NotificationService::holdIfHung() {
    if (!hung || !calledFromDBus()) return;
    // A delayed reply makes Qt drop the slot's return value, so the caller waits until its own
    // timeout. A direct C++ call has no message to hold and returns normally.
    setDelayedReply(true);
    _unanswered.push_back(message());
}

QStringList NotificationService::GetCapabilities() {
    ++_capabilityQueries;
    holdIfHung();
    return capabilities;
}

uint NotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                 const QString& summary, const QString& body, const QStringList& actions,
                                 const QVariantMap& hints, int expireTimeout) {
    // Two new notices get ids 1 and 2; one replacing 1 keeps id 1 and leaves the counter alone, so
    // the next new one gets 3.
    const uint id = replacesId != 0 ? replacesId : ++_lastId;
    _notices.push_back(Notice{id, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    holdIfHung();
    emit notified();
    return id;
}

void NotificationService::CloseNotification(uint id) {
    _closed.push_back(id);
    holdIfHung();
    emit closeRequested(id);
    // A daemon confirms a withdrawal with the signal, reason 3 (closed by a call).
    if (!hung) sendClosed(id, 3);
}

QString NotificationService::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    holdIfHung();
    vendor = QStringLiteral("Trivalo tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-service");
}

void NotificationService::invokeAction(uint id, const QString& key) {
    // The service name doubles as the interface name here, and the arguments must follow the
    // declared order: id, then key.
    _bus.send(QDBusMessage::createSignal(QString::fromLatin1(objectPath), QString::fromLatin1(serviceName),
                                         QStringLiteral("ActionInvoked"))
              << id << key);
}

void NotificationService::sendClosed(uint id, uint reason) {
    _bus.send(QDBusMessage::createSignal(QString::fromLatin1(objectPath), QString::fromLatin1(serviceName),
                                         QStringLiteral("NotificationClosed"))
              << id << reason);
}

}  // namespace trivalo::testing
