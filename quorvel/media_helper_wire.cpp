/*
 * Turns frames into length-prefixed bytes and cuts them back out of a stream that arrives in
 * arbitrary pieces. Both directions must keep the same field order and stream version.
 */
#include "quorvel/media_helper_wire.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace trivalo::quorvel {

namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

}  // namespace

QByteArray encodeHelperFrame(const HelperFrame& frame) {
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << static_cast<quint8>(frame.kind) << frame.id << frame.channel << frame.payload << frame.flag
            << frame.numbers;
    }
    // The big-endian length counts the body without these 4 bytes: a ping without numbers has a
    // 22-byte body and takes 26 bytes.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), bytes.data());
    bytes.append(body);
    return bytes;
}

std::optional<HelperFrame> HelperFrameReader::next() {
    if (_broken || _buffer.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(_buffer.constData());
    // Checked before waiting for the body, so an oversized length is refused at once. Broken is
    // final: later calls return none.
    if (length > maximumFrameBytes) {
        _broken = true;
        return std::nullopt;
    }
    if (static_cast<quint64>(_buffer.size()) < 4u + length) return std::nullopt;
    const QByteArray body = _buffer.mid(4, length);
    _buffer.remove(0, 4 + static_cast<qsizetype>(length));
    QDataStream in(body);
    in.setVersion(kStreamVersion);
    HelperFrame frame;
    quint8 kind = 0;
    in >> kind >> frame.id >> frame.channel >> frame.payload >> frame.flag >> frame.numbers;
    // Relies on hello and fileMapped being the first and last kinds; a kind added after fileMapped
    // is rejected until this bound moves.
    if (in.status() != QDataStream::Ok || kind < static_cast<quint8>(HelperFrameKind::hello) ||
        kind > static_cast<quint8>(HelperFrameKind::fileMapped)) {
        _broken = true;
        return std::nullopt;
    }
    frame.kind = static_cast<HelperFrameKind>(kind);
    return frame;
}

}  // namespace trivalo::quorvel
