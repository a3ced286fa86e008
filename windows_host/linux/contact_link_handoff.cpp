#include "contact_link_handoff.h"

#include "command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtDebug>
#include <QtEndian>

#include <unistd.h>

#include <exception>

namespace trivalo::host {
namespace {

constexpr char kAcknowledgement = 'A';
constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 5000;
// A link longer than the entry point ever passes on is not one of ours.
constexpr quint32 kMaxLinkBytes = kMaxArgumentUnits * 3;

bool isContactLink(const QByteArray& link) {
    return link.startsWith(QByteArray::fromRawData(kContactLinkPrefix.data(), kContactLinkPrefix.size()));
}

bool isAnswering(const QString& serverName) {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    return probe.waitForConnected(kConnectTimeoutMs);
}

}  // namespace

QString contactLinkServerName() {
    const QString overridden = qEnvironmentVariable("TRIVALO_CONTACT_LINK_SERVER");
    if (!overridden.isEmpty()) return overridden;
    // One running instance per login session, as the session's runtime folder is: a name in the
    // shared temporary folder would let another session of the same user (or a test's private
    // session) take the links meant for this one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(QStringLiteral("trivalo-contact-links"));
    return QStringLiteral("trivalo-contact-links-%1").arg(getuid());
}

bool handOffContactLink(const QString& serverName, const QByteArray& link) {
    if (static_cast<quint32>(link.size()) > kMaxLinkBytes) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;

    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(link.size()), frame.data());
    frame.append(link);
    socket.write(frame);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledgement;
}

ContactLinkServer::ContactLinkServer(QString serverName, LinkReceived onLink)
    : _serverName(std::move(serverName)), _onLink(std::move(onLink)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &ContactLinkServer::accept);
}

ContactLinkServer::~ContactLinkServer() {
    // No link may reach a receiver that is going away.
    _onLink = nullptr;
    _server.close();
}

bool ContactLinkServer::listen() {
    // Listening would replace the name of an instance that already runs (a user-only socket is
    // moved into place over any old one), and that instance would stop receiving links.
    if (isAnswering(_serverName)) return false;
    if (_server.listen(_serverName)) return true;
    if (_server.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Left over from an instance that crashed: nobody answered above.
    QLocalServer::removeServer(_serverName);
    return _server.listen(_serverName);
}

void ContactLinkServer::accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        _pending.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void ContactLinkServer::read(QLocalSocket* socket) {
    if (!_pending.contains(socket)) return;
    QByteArray& buffer = _pending[socket];
    buffer.append(socket->readAll());
    if (buffer.size() < 4) return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kMaxLinkBytes) {
        _pending.remove(socket);
        socket->abort();
        return;
    }
    if (static_cast<quint32>(buffer.size()) < 4 + length) return;

    const QByteArray link = buffer.mid(4, static_cast<qsizetype>(length));
    _pending.remove(socket);
    // Anything but a contact link is refused without an answer; its sender then starts itself.
    if (!isContactLink(link) || !_onLink) {
        socket->abort();
        return;
    }
    try {
        _onLink(link);
    } catch (const std::exception& error) {
        qWarning().noquote() << "a contact link could not be passed on:" << error.what();
        socket->abort();
        return;
    }
    socket->write(&kAcknowledgement, 1);
    socket->flush();
    socket->disconnectFromServer();
}

}  // namespace trivalo::host
