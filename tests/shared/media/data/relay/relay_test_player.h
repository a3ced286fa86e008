/*
 * Plays the video player's side of a relay connection: playerRequest writes the raw request,
 * PlayerConnection sends it and collects bytes, and answer() parses what has arrived so far. The
 * event loop must run between sending and reading, because the bytes come in through socket
 * signals.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpSocket>
#include <QUrl>

namespace trivalo::media {

struct LocalAnswer {
    int status = 0;
    QMap<QByteArray, QByteArray> fields;
    QByteArray body;
    bool closed = false;
};

// The player: one raw request on its own connection, the answer read until the relay closes it.
class PlayerConnection {
public:
    PlayerConnection(const QUrl& uri, const QByteArray& request) {
        // The handlers are connected before the socket starts, so no early signal is missed. Qt
        // buffers the write until the connection stands.
        QObject::connect(&_socket, &QTcpSocket::readyRead, [this] { _bytes += _socket.readAll(); });
        QObject::connect(&_socket, &QTcpSocket::disconnected, [this] { _closed = true; });
        // A refused connection gives an error without a disconnect, so either signal counts as the
        // end.
        QObject::connect(&_socket, &QTcpSocket::errorOccurred, [this] { _closed = true; });
        _socket.connectToHost(QHostAddress::LocalHost, uri.port());
        _socket.write(request);
    }

    bool closed() const { return _closed; }
    qsizetype received() const { return _bytes.size(); }
    void drop() { _socket.abort(); }

    LocalAnswer answer() const {
        LocalAnswer answer;
        answer.closed = _closed;
        // Until the blank line has come the status stays 0, which also marks a connection closed
        // without an answer.
        const qsizetype end = _bytes.indexOf("\r\n\r\n");
        if (end < 0) return answer;
        const QList<QByteArray> lines = _bytes.left(end).split('\n');
        answer.status = lines.front().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Splitting at '\n' leaves a '\r' on the line, which trimmed() removes. Of a repeated
            // field the last value stays.
            answer.fields.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
        }
        answer.body = _bytes.mid(end + 4);
        return answer;
    }

private:
    QTcpSocket _socket;
    QByteArray _bytes;
    bool _closed = false;
};

// A request as the platform player sends it: the local path, its Host, and the given fields.
inline QByteArray playerRequest(const QUrl& uri, const QByteArray& method = "GET", const QList<QByteArray>& fields = {}) {
    QByteArray text = method + " " + uri.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                      QByteArray::number(uri.port()) + "\r\n";
    for (const QByteArray& field : fields) text += field + "\r\n";
    return text + "\r\n";
}

}  // namespace trivalo::media
