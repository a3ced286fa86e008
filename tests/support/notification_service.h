#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace trivalo::testing {

// The desktop's notification service as a test needs it: owns org.freedesktop.Notifications on
// the bus at `address` through a connection of its own (so calls from this process travel the
// bus, as they would to a real daemon), records every call, and answers, or does not, as told.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;  // key, label, key, label …
        QVariantMap hints;
        int timeout = 0;
    };

    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";

    // Owns the name on the bus at `address` (the process's session bus when empty); `owns()`
    // tells whether it could.
    explicit NotificationService(const QString& address = {}, QObject* parent = nullptr);
    ~NotificationService() override;

    bool owns() const { return _owns; }

    // What GetCapabilities lists; "body-markup" and "actions" by default, as most daemons do.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    // While set, no call gets an answer (a daemon that hangs); the calls are still recorded.
    bool hung = false;

    const std::vector<Notice>& notices() const { return _notices; }
    const std::vector<uint>& closed() const { return _closed; }
    // The notice the id `id` names now (its last Notify), or null.
    const Notice* find(uint id) const;
    int capabilityQueries() const { return _capabilityQueries; }

    // The signals a real daemon sends when the user acts or a notice goes.
    void invokeAction(uint id, const QString& key);
    void closeByUser(uint id) { sendClosed(id, 2); }

signals:
    // A Notify arrived (its record is the last of `notices()`). Not on the bus.
    void notified();
    void closeRequested(uint id);

    // On the bus.
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints,
                             int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    void sendClosed(uint id, uint reason);
    void holdIfHung();

    QString _connectionName;
    QDBusConnection _bus;
    bool _owns = false;
    uint _lastId = 0;
    int _capabilityQueries = 0;
    std::vector<Notice> _notices;
    std::vector<uint> _closed;
    std::vector<QDBusMessage> _unanswered;
};

}  // namespace trivalo::testing
