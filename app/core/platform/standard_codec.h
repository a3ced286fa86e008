#pragma once

#include "core/platform/channel_exceptions.h"
#include "core/platform/encodable_value.h"

#include <QByteArray>

namespace trivalo::platform {

// Writes values in the standard binary format of the channels: little-endian, one type byte
// per value, sizes in one byte below 254, else 254 + uint16 or 255 + uint32. Integers that fit
// in 32 bits go out as int32, others as int64. Doubles are aligned to 8 bytes from the start of
// the whole message, so one writer must write a whole message.
class StandardCodecWriter {
public:
    explicit StandardCodecWriter(QByteArray& out) : _out(out) {}

    // Throws CodecException for a value nested deeper than StandardCodec::maxDepth or a size
    // that does not fit in 32 bits.
    void writeValue(const EncodableValue& value);
    void writeByte(quint8 byte) { _out.append(static_cast<char>(byte)); }

private:
    void writeValue(const EncodableValue& value, int depth);
    void writeSize(qsizetype size);
    void writeAlignment(int alignment);
    template <typename T>
    void writeLittleEndian(T value);

    QByteArray& _out;
};

// Reads values written by StandardCodecWriter. Every read checks the remaining input first:
// truncated data, an unknown type byte, a size larger than what is left, invalid UTF-8 or
// nesting deeper than StandardCodec::maxDepth throws CodecException, never reads past the end
// and never allocates more than the input could hold.
class StandardCodecReader {
public:
    explicit StandardCodecReader(const QByteArray& in) : _in(in) {}

    EncodableValue readValue();
    quint8 readByte();
    bool atEnd() const { return _position == _in.size(); }
    qsizetype position() const { return _position; }
    qsizetype remaining() const { return _in.size() - _position; }

private:
    EncodableValue readValue(int depth);
    qsizetype readSize();
    void readAlignment(int alignment);
    const char* take(qsizetype count, const char* what);
    template <typename T>
    T readLittleEndian(const char* what);

    const QByteArray& _in;
    qsizetype _position = 0;
};

// One whole message holding one value.
class StandardCodec {
public:
    // Deep enough for any real message, shallow enough that a hostile one cannot exhaust the
    // stack through recursion.
    static constexpr int maxDepth = 64;

    static QByteArray encode(const EncodableValue& value);
    // The whole input must be exactly one value: trailing bytes are an error.
    static EncodableValue decode(const QByteArray& message);
};

}  // namespace trivalo::platform
