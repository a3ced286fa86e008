#pragma once

#include "core/platform/binary_messenger.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace trivalo::quorvel {

// What travels between the app and its media helper over their local socket, one frame at a time.
enum class HelperFrameKind : quint8 {
    hello = 1,         // helper → app: the token it was started with
    send,              // either way: a message on `channel`; `id` names its reply
    reply,             // either way: the answer to `id`; `flag` false when nobody handled it
    handler,           // helper → app: `channel` now has a handler (`flag`) or none
    ping,              // app → helper: `id`
    pong,              // helper → app: `id`
    countersRequest,   // app → helper: `id`
    counters,          // helper → app: `id`, numbers = captured, played, audible, connections, textures
    textureAdded,      // helper → app: numbers = texture id
    textureRemoved,    // helper → app: numbers = texture id
    textureFile,       // helper → app: numbers = texture id, descriptor in the helper, file generation
    textureFrame,      // helper → app: numbers = texture id, file generation, slot, sequence
    textureCleared,    // helper → app: numbers = texture id
    fileMapped,        // app → helper: numbers = texture id, file generation
};

struct HelperFrame {
    HelperFrameKind kind = HelperFrameKind::ping;
    quint64 id = 0;
    QString channel;
    QByteArray payload;
    bool flag = false;
    QList<qint64> numbers;

    static HelperFrame message(HelperFrameKind kind, quint64 id, QString channel, QByteArray payload, bool flag = false) {
        HelperFrame frame;
        frame.kind = kind;
        frame.id = id;
        frame.channel = std::move(channel);
        frame.payload = std::move(payload);
        frame.flag = flag;
        return frame;
    }
    static HelperFrame numbered(HelperFrameKind kind, quint64 id, QList<qint64> numbers = {}) {
        HelperFrame frame;
        frame.kind = kind;
        frame.id = id;
        frame.numbers = std::move(numbers);
        return frame;
    }

    qint64 number(qsizetype index) const { return index < numbers.size() ? numbers.at(index) : -1; }
};

// The reply frame to message `id`, and the answer a reply frame carries.
inline HelperFrame replyFrame(quint64 id, const std::optional<QByteArray>& answer) {
    return HelperFrame::message(HelperFrameKind::reply, id, {}, answer.value_or(QByteArray()), answer.has_value());
}
inline std::optional<QByteArray> answerOf(const HelperFrame& reply) {
    return reply.flag ? std::optional(reply.payload) : std::nullopt;
}

// Hands a reply frame's answer to the caller waiting for it, if one is.
inline void answerPending(std::map<quint64, platform::BinaryReply>& pending, const HelperFrame& reply) {
    const auto found = pending.find(reply.id);
    if (found == pending.end()) return;
    const platform::BinaryReply waiting = std::move(found->second);
    pending.erase(found);
    if (waiting) waiting(answerOf(reply));
}

// A frame as bytes: its length, then its fields.
QByteArray encodeHelperFrame(const HelperFrame& frame);

// Reads frames out of what arrives, in order.
class HelperFrameReader {
public:
    // A frame larger than this is a broken peer.
    static constexpr quint32 maximumFrameBytes = 64u * 1024u * 1024u;

    void append(const QByteArray& bytes) { _buffer.append(bytes); }
    // The next whole frame; none while it has not all arrived. Sets `broken` on a frame that cannot be one.
    std::optional<HelperFrame> next();
    bool broken() const { return _broken; }

private:
    QByteArray _buffer;
    bool _broken = false;
};

}  // namespace trivalo::quorvel
