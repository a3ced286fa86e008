/*
 * Turns an EncodableValue into bytes and back by recursion, one type byte in front of each
 * payload. The writer appends to a buffer owned by its caller, while the reader moves one offset
 * through its input and takes all bytes through a single bounds check. Both measure the padding of
 * doubles from the start of their buffer, so writer and reader must agree on where the message
 * begins. A failure throws CodecException midway and leaves the writer's buffer partly filled;
 * StandardCodec::encode discards it because the buffer is local.
 */
#include "core/platform/standard_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace trivalo::platform {

namespace {

// These numbers are the wire format: the writer emits them and readValue switches on them, so
// changing one breaks the exchange with any peer that keeps the old value.
enum TypeByte : quint8 {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeFloat64 = 6,
    typeString = 7,
    typeBytes = 8,
    typeList = 12,
    typeMap = 13,
};

// A first byte below 254 is the size itself, which leaves 254 and 255 free to announce a wider
// field.
constexpr quint8 sizeUint16Marker = 254;
constexpr quint8 sizeUint32Marker = 255;

}  // namespace

// The width on the wire is sizeof(T), so callers cast to an exact fixed-width type first. The
// quint16 258 goes out as bytes 02 01.
template <typename T>
void StandardCodecWriter::writeLittleEndian(T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    _out.append(bytes, sizeof(T));
}

void StandardCodecWriter::writeValue(const EncodableValue& value) {
    writeValue(value, 1);
}

// Picks the shortest form: 253 is the single byte FD, 254 becomes FE FE 00, and 70000 becomes FF
// 70 11 01 00. A negative size would match the first branch, so callers pass only container sizes.
void StandardCodecWriter::writeSize(qsizetype size) {
    if (size < sizeUint16Marker) {
        writeByte(static_cast<quint8>(size));
    } else if (size <= std::numeric_limits<quint16>::max()) {
        writeByte(sizeUint16Marker);
        writeLittleEndian(static_cast<quint16>(size));
    } else if (size <= static_cast<qsizetype>(std::numeric_limits<quint32>::max())) {
        writeByte(sizeUint32Marker);
        writeLittleEndian(static_cast<quint32>(size));
    } else {
        throw CodecException(QStringLiteral("Cannot encode a size of %1: larger than 32 bits.").arg(size));
    }
}

// Pads with zeros up to the next multiple of the alignment. For a double that opens the message,
// the type byte makes the length 1, so 7 zeros follow and the payload starts at offset 8.
void StandardCodecWriter::writeAlignment(int alignment) {
    const qsizetype misalignment = _out.size() % alignment;
    if (misalignment != 0) {
        _out.append(alignment - misalignment, '\0');
    }
}

void StandardCodecWriter::writeValue(const EncodableValue& value, int depth) {
    // The outermost value has depth 1, so 64 levels pass and the 65th throws. The reader counts
    // the same way, so it never rejects for depth what was written here as a whole message.
    if (depth > StandardCodec::maxDepth) {
        throw CodecException(
            QStringLiteral("Cannot encode a value nested deeper than %1 levels.").arg(StandardCodec::maxDepth));
    }
    const EncodableValue::Variant& variant = value.variant();
    if (std::holds_alternative<std::monostate>(variant)) {
        writeByte(typeNull);
    } else if (const bool* flag = std::get_if<bool>(&variant)) {
        writeByte(*flag ? typeTrue : typeFalse);
    } else if (const int64_t* integer = std::get_if<int64_t>(&variant)) {
        // The narrow form saves four bytes: 2147483647 still fits, 2147483648 takes the int64
        // branch. The reader widens both to int64_t, so the choice doesn't show after decoding.
        if (*integer >= std::numeric_limits<qint32>::min() && *integer <= std::numeric_limits<qint32>::max()) {
            writeByte(typeInt32);
            writeLittleEndian(static_cast<qint32>(*integer));
        } else {
            writeByte(typeInt64);
            writeLittleEndian(static_cast<qint64>(*integer));
        }
    } else if (const double* number = std::get_if<double>(&variant)) {
        writeByte(typeFloat64);
        // The padding goes between the type byte and the payload; the reader skips it at the same
        // point, so this order is part of the format.
        writeAlignment(8);
        quint64 bits = 0;
        std::memcpy(&bits, number, sizeof bits);
        writeLittleEndian(bits);
    } else if (const QString* text = std::get_if<QString>(&variant)) {
        // The size counts UTF-8 bytes, not QString's UTF-16 units: a lone U+00E9 has length 1 in
        // the QString but is written with size 2.
        const QByteArray utf8 = text->toUtf8();
        writeByte(typeString);
        writeSize(utf8.size());
        _out.append(utf8);
    } else if (const QByteArray* bytes = std::get_if<QByteArray>(&variant)) {
        writeByte(typeBytes);
        writeSize(bytes->size());
        _out.append(*bytes);
    } else if (const EncodableList* list = std::get_if<EncodableList>(&variant)) {
        writeByte(typeList);
        writeSize(static_cast<qsizetype>(list->size()));
        for (const EncodableValue& item : *list) {
            writeValue(item, depth + 1);
        }
    } else if (const EncodableMap* map = std::get_if<EncodableMap>(&variant)) {
        writeByte(typeMap);
        writeSize(static_cast<qsizetype>(map->size()));
        for (const auto& [key, item] : *map) {
            // Key and value alternate with no separator, so the reader depends on this order. A
            // key is a full value with its own type byte and counts as one level deeper, like the
            // item.
            writeValue(key, depth + 1);
            writeValue(item, depth + 1);
        }
    }
}

// The offset moves only after the check has passed, so the error text reports where the failed
// read began. The returned pointer refers to the input itself and stays usable only while that
// array lives unchanged.
const char* StandardCodecReader::take(qsizetype count, const char* what) {
    if (count < 0 || count > remaining()) {
        throw CodecException(QStringLiteral("Truncated message: %1 needs %2 bytes at offset %3, only %4 left.")
                                 .arg(QLatin1String(what))
                                 .arg(count)
                                 .arg(_position)
                                 .arg(remaining()));
    }
    const char* start = _in.constData() + _position;
    _position += count;
    return start;
}

template <typename T>
T StandardCodecReader::readLittleEndian(const char* what) {
    // The bytes may lie at any offset; qFromLittleEndian has no alignment requirement for its
    // source, so no cast to T* is needed.
    return qFromLittleEndian<T>(take(sizeof(T), what));
}

quint8 StandardCodecReader::readByte() {
    return static_cast<quint8>(*take(1, "a byte"));
}

qsizetype StandardCodecReader::readSize() {
    const quint8 first = readByte();
    if (first < sizeUint16Marker) {
        return first;
    }
    if (first == sizeUint16Marker) {
        return readLittleEndian<quint16>("a 16-bit size");
    }
    return static_cast<qsizetype>(readLittleEndian<quint32>("a 32-bit size"));
}

// Mirrors writeAlignment with the read offset in place of the buffer length. The content of the
// skipped bytes isn't examined, but they must be present.
void StandardCodecReader::readAlignment(int alignment) {
    const qsizetype misalignment = _position % alignment;
    if (misalignment != 0) {
        take(alignment - misalignment, "alignment padding");
    }
}

EncodableValue StandardCodecReader::readValue() {
    return readValue(1);
}

EncodableValue StandardCodecReader::readValue(int depth) {
    if (depth > StandardCodec::maxDepth) {
        throw CodecException(
            QStringLiteral("Message nests deeper than %1 levels at offset %2.").arg(StandardCodec::maxDepth).arg(_position));
    }
    // Kept because _position has moved past the type byte and size by the time an error is raised;
    // messages then point at the start of the faulty value.
    const qsizetype typeOffset = _position;
    const quint8 type = readByte();
    switch (type) {
    case typeNull:
        return {};
    case typeTrue:
        return true;
    case typeFalse:
        return false;
    case typeInt32:
        return static_cast<int64_t>(readLittleEndian<qint32>("an int32"));
    case typeInt64:
        return static_cast<int64_t>(readLittleEndian<qint64>("an int64"));
    case typeFloat64: {
        readAlignment(8);
        const quint64 bits = readLittleEndian<quint64>("a float64");
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return number;
    }
    case typeString: {
        const qsizetype size = readSize();
        const char* data = take(size, "a string");
        // Stateless makes a sequence cut off at the end of the data an error instead of being held
        // back for a later call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy object, and the conversion runs when it is assigned to the
        // QString. With auto here, hasError() would be asked before anything was decoded.
        QString text = decoder.decode(QByteArrayView(data, size));
        if (decoder.hasError()) {
            throw CodecException(QStringLiteral("Invalid UTF-8 in the string at offset %1.").arg(typeOffset));
        }
        return text;
    }
    case typeBytes: {
        const qsizetype size = readSize();
        const char* data = take(size, "a byte list");
        return QByteArray(data, size);
    }
    case typeList: {
        const qsizetype count = readSize();
        // Each item takes at least one byte, so a larger count cannot be honest; checking
        // before reserving keeps a forged count from allocating gigabytes.
        if (count > remaining()) {
            throw CodecException(QStringLiteral("List at offset %1 claims %2 items but only %3 bytes are left.")
                                     .arg(typeOffset)
                                     .arg(count)
                                     .arg(remaining()));
        }
        EncodableList list;
        list.reserve(static_cast<std::size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            list.push_back(readValue(depth + 1));
        }
        return list;
    }
    case typeMap: {
        const qsizetype count = readSize();
        // An entry needs at least two bytes, one for the key and one for the item. With 5 bytes
        // left, a count of 2 passes and 3 throws before anything is reserved.
        if (count > remaining() / 2) {
            throw CodecException(QStringLiteral("Map at offset %1 claims %2 entries but only %3 bytes are left.")
                                     .arg(typeOffset)
                                     .arg(count)
                                     .arg(remaining()));
        }
        EncodableMap map;
        map.reserve(static_cast<std::size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            // Two statements fix the order of the reads; as arguments of one call they could be
            // evaluated in either order and swap key and item.
            EncodableValue key = readValue(depth + 1);
            EncodableValue item = readValue(depth + 1);
            map.append(std::move(key), std::move(item));
        }
        return map;
    }
    default:
        throw CodecException(QStringLiteral("Unknown type byte %1 at offset %2.").arg(type).arg(typeOffset));
    }
}

QByteArray StandardCodec::encode(const EncodableValue& value) {
    QByteArray out;
    StandardCodecWriter writer(out);
    writer.writeValue(value);
    return out;
}

// An empty message throws as well, since reading the type byte already finds nothing left.
EncodableValue StandardCodec::decode(const QByteArray& message) {
    StandardCodecReader reader(message);
    EncodableValue value = reader.readValue();
    if (!reader.atEnd()) {
        throw CodecException(QStringLiteral("%1 unexpected bytes after the value at offset %2.")
                                 .arg(reader.remaining())
                                 .arg(reader.position()));
    }
    return value;
}

}  // namespace trivalo::platform
