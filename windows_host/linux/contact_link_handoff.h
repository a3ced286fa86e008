#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

class QLocalSocket;

namespace trivalo::host {

// The name a running instance listens on, one per user. TRIVALO_CONTACT_LINK_SERVER replaces it,
// so that tests never reach an instance a person is running.
QString contactLinkServerName();

// Hands a contact link to the instance listening on `serverName`; true only once that instance
// acknowledged it. Blocks for at most a few seconds; runs before any event loop.
bool handOffContactLink(const QString& serverName, const QByteArray& link);

// The running instance's end: accepts contact links from later processes of the same user and
// passes each one on. Wire form: a 4-byte big-endian length, the link's UTF-8 bytes; the answer
// is one acknowledgement byte once the link has been passed on.
class ContactLinkServer final : public QObject {
    Q_OBJECT

public:
    using LinkReceived = std::function<void(const QByteArray& link)>;

    ContactLinkServer(QString serverName, LinkReceived onLink);
    ~ContactLinkServer() override;

    // False when another live instance already listens or the name cannot be taken.
    bool listen();
    bool isListening() const { return _server.isListening(); }

private:
    void accept();
    void read(QLocalSocket* socket);

    QString _serverName;
    LinkReceived _onLink;
    QLocalServer _server;
    QHash<QLocalSocket*, QByteArray> _pending;
};

}  // namespace trivalo::host
