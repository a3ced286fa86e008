/*
 * Pins the binary message format byte by byte, then checks the way back and the refusals. Expected
 * messages are written as grouped hex and compared as spaced hex, so a mismatch prints readable
 * bytes. Most tests are tables whose loop names the current row in the failure trace. The value
 * codec handles one value per message, while the method codec puts a method name or an envelope
 * kind in front of such values. Malformed input has to end in a CodecException from either of
 * them, never in a partly read value.
 */
#include "core/platform/standard_codec.h"
#include "core/platform/standard_method_codec.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace trivalo::platform {
namespace {

// The blanks let a row group its type byte, size and payload. fromHex drops other non-hex
// characters too, so a typing slip changes the bytes instead of raising an error.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);  // spaces are skipped
}

// Returns std::string because GoogleTest prints that as text when two messages differ.
std::string spaced(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

struct WireCase {
    const char* name;
    EncodableValue value;
    QByteArray bytes;
};

// Exact bytes: the host side is written independently, so the format itself is the contract.
TEST(StandardCodecTest, EncodesTheWireFormatAndDecodesItBack) {
    // Held in 64 bits so that adding or subtracting 1 in the rows below leaves the 32-bit range
    // without overflowing.
    const int64_t int32Max = std::numeric_limits<int32_t>::max();
    const int64_t int32Min = std::numeric_limits<int32_t>::min();
    // Numbers are little-endian: int32 max, 0x7fffffff, becomes ff ff ff 7f. A double starts at a
    // multiple of 8 counted from the buffer start. Alone, its type byte fills offset 0, so 7 zero
    // bytes follow; inside the list, 0c 01 06 fill offsets 0 to 2, so 5 are enough.
    const WireCase cases[] = {
        {"null", EncodableValue(), hex("00")},
        {"true", true, hex("01")},
        {"false", false, hex("02")},
        {"zero", 0, hex("03 00000000")},
        {"minus one", -1, hex("03 ffffffff")},
        {"int32 max stays int32", int32Max, hex("03 ffffff7f")},
        {"int32 min stays int32", int32Min, hex("03 00000080")},
        {"int32 max + 1 becomes int64", int32Max + 1, hex("04 0000008000000000")},
        {"int32 min - 1 becomes int64", int32Min - 1, hex("04 ffffff7fffffffff")},
        {"int64 max", std::numeric_limits<int64_t>::max(), hex("04 ffffffffffffff7f")},
        {"int64 min", std::numeric_limits<int64_t>::min(), hex("04 0000000000000080")},
        {"double padded to 8", 1.5, hex("06 00000000000000 000000000000f83f")},
        {"negative zero", -0.0, hex("06 00000000000000 0000000000000080")},
        {"empty string", QString(), hex("07 00")},
        {"non-ASCII string", QStringLiteral("h\u00e9 \U0001F600"), hex("07 08 68c3a920f09f9880")},
        {"empty bytes", QByteArray(), hex("08 00")},
        {"bytes", QByteArray("\x00\xff\x10", 3), hex("08 03 00ff10")},
        {"double inside a list aligned from the buffer start", EncodableList{2.5},
         hex("0c 01 06 0000000000 0000000000000440")},
        {"map keeps insertion order", EncodableMap{{"b", 1}, {"a", EncodableValue()}},
         hex("0d 02 07016203 01000000 070161 00")},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spaced(StandardCodec::encode(c.value)), spaced(c.bytes));
        // Decodes the bytes of the table rather than the encoder's output, so an error made alike
        // in both directions can't cancel out.
        EXPECT_EQ(StandardCodec::decode(c.bytes), c.value);
    }
}

// A size up to 253 takes one byte. From 254 on, fe announces a 16-bit size, and from 65536 on, ff
// announces a 32-bit one. For 254 that gives fe fe 00, where the first fe is the marker and the
// second the low byte of the size.
TEST(StandardCodecTest, SizesSwitchToLongerFormsAt254And65536) {
    struct SizeCase {
        qsizetype size;
        QByteArray prefix;
    };
    const SizeCase cases[] = {
        {253, hex("08 fd")},
        {254, hex("08 fe fe00")},
        {65535, hex("08 fe ffff")},
        {65536, hex("08 ff 00000100")},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray payload(c.size, 'x');
        const QByteArray encoded = StandardCodec::encode(payload);
        EXPECT_EQ(spaced(encoded.left(c.prefix.size())), spaced(c.prefix));
        // Rules out extra bytes after the payload: for 254 the message is 4 + 254 = 258 bytes
        // long.
        EXPECT_EQ(encoded.size(), c.prefix.size() + c.size);
        EXPECT_EQ(StandardCodec::decode(encoded), EncodableValue(payload));
    }
}

TEST(StandardCodecTest, RoundTripsNestedValues) {
    // Map keys may be numbers, booleans, null or, further down, a list, not just strings.
    EncodableMap inner{{1, QStringLiteral("one")}, {true, EncodableList{}}, {EncodableValue(), 0.25}};
    // The string of 254 accented letters takes 508 bytes in UTF-8, so its size must be counted in
    // bytes and needs the 16-bit form. The shifted 1 exceeds 32 bits and travels as int64.
    const EncodableValue values[] = {
        EncodableList{1, "two", 3.0, EncodableList{EncodableList{false}}, QByteArray("raw")},
        EncodableMap{{"inner", inner}, {EncodableList{1, 2}, EncodableMap{}}, {3.5, "double key"}},
        EncodableList{QString(254, QChar(u'\u00e9')), int64_t{1} << 40, -7},
    };
    for (const EncodableValue& value : values) {
        SCOPED_TRACE(value.debugString().toStdString());
        EXPECT_EQ(StandardCodec::decode(StandardCodec::encode(value)), value);
    }
}

TEST(StandardCodecTest, IntegersOfBothWidthsDecodeToTheSameValue) {
    // The encoder writes 7 in four bytes, so the eight-byte form has to be spelled out by hand.
    EXPECT_EQ(StandardCodec::decode(hex("04 0700000000000000")), EncodableValue(7));
}

struct MalformedCase {
    const char* name;
    QByteArray bytes;
};

TEST(StandardCodecTest, RejectsMalformedInput) {
    QByteArray tooDeep;
    // Each 0c 01 opens a list with one item, so this builds one list more than the limit, closed
    // by a null.
    for (int i = 0; i < StandardCodec::maxDepth + 1; ++i) {
        tooDeep += hex("0c 01");
    }
    tooDeep += hex("00");
    // Rows with huge sizes carry at most one byte after the size, so a decoder must weigh the
    // claim against what is left. In the UTF-8 row, c3 announces a second byte, but 28 can't
    // continue it.
    const MalformedCase cases[] = {
        {"empty input", QByteArray()},
        {"truncated int32", hex("03 0100")},
        {"truncated int64", hex("04 01000000000000")},
        {"truncated double padding", hex("06 0000")},
        {"truncated double", hex("06 00000000000000 0000")},
        {"string shorter than its size", hex("07 05 6162")},
        {"truncated 16-bit size", hex("07 fe 05")},
        {"truncated 32-bit size", hex("08 ff 0000")},
        {"string claiming 2 GiB", hex("07 ff ffffff7f 61")},
        {"bytes claiming 4 GiB", hex("08 ff ffffffff")},
        {"list claiming 4 billion items", hex("0c ff ffffffff 00")},
        {"map claiming more entries than bytes", hex("0d 02 07 00 00")},
        {"list with a missing item", hex("0c 03 00 00")},
        {"map with a missing value", hex("0d 01 00")},
        {"invalid UTF-8", hex("07 02 c328")},
        {"large-integer type is not supported", hex("05 01 31")},
        {"typed int32 list is not supported", hex("09 00")},
        {"unknown type byte", hex("0f")},
        {"type byte 255", hex("ff")},
        {"trailing byte", hex("00 00")},
        {"trailing garbage after a list", hex("0c 01 01 ff")},
        {"nesting deeper than the limit", tooDeep},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const EncodableValue decoded = StandardCodec::decode(c.bytes);
            // Reached when decoding returned a value; printing it shows what the bytes were taken
            // for.
            ADD_FAILURE() << "decoded to " << decoded.debugString().toStdString();
        } catch (const CodecException& error) {
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}

TEST(StandardCodecTest, NestingAtTheLimitIsAccepted) {
    EncodableValue value = 1;
    // Starts at 1 because the number itself counts as a level. With a limit of 3 the loop would
    // build [[1]], and the extra list added below would be one level too many.
    for (int i = 1; i < StandardCodec::maxDepth; ++i) {
        value = EncodableList{value};
    }
    EXPECT_EQ(StandardCodec::decode(StandardCodec::encode(value)), value);
    EXPECT_THROW(StandardCodec::encode(EncodableList{value}), CodecException);
}

TEST(StandardMethodCodecTest, MethodCallsRoundTripWithAlignmentFromTheMessageStart) {
    // The name fills offsets 0 to 2 and the type byte offset 3, so 4 zero bytes bring the double
    // to offset 8. Counting from the start of the argument would give 7.
    const MethodCall call{QStringLiteral("m"), 1.0};
    const QByteArray encoded = StandardMethodCodec::encodeMethodCall(call);
    EXPECT_EQ(spaced(encoded), spaced(hex("07 01 6d 06 00000000 000000000000f03f")));
    EXPECT_EQ(StandardMethodCodec::decodeMethodCall(encoded), call);
}

TEST(StandardMethodCodecTest, DecodesEnvelopes) {
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope("ok")),
              EncodableValue("ok"));
    // After the kind byte 01 come code, message and details. An absent message or absent details
    // still take a null byte each.
    EXPECT_EQ(spaced(StandardMethodCodec::encodeErrorEnvelope("E", std::nullopt)), spaced(hex("01 070145 00 00")));

    try {
        // A well-formed error envelope surfaces as PlatformException with its three parts, which
        // keeps a host's refusal apart from bytes that can't be read.
        StandardMethodCodec::decodeEnvelope(
            StandardMethodCodec::encodeErrorEnvelope("denied", QStringLiteral("No access"), EncodableList{1}));
        ADD_FAILURE() << "an error envelope must throw";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), "denied");
        EXPECT_EQ(error.message(), QStringLiteral("No access"));
        EXPECT_EQ(error.details(), EncodableValue(EncodableList{1}));
    }
}

TEST(StandardMethodCodecTest, RejectsMalformedEnvelopesAndCalls) {
    const MalformedCase envelopes[] = {
        {"empty", QByteArray()},
        {"unknown envelope kind", hex("02 00")},
        {"success without a value", hex("00")},
        {"success with trailing bytes", hex("00 00 00")},
        {"error code that is not a string", hex("01 03 01000000 00 00")},
        {"error message that is a number", hex("01 070145 03 01000000 00")},
        {"error without details", hex("01 070145 00")},
    };
    for (const MalformedCase& c : envelopes) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(StandardMethodCodec::decodeEnvelope(c.bytes), CodecException);
    }
    // Arguments are required even when null: 07 01 6d 00 would be a complete call, and one byte
    // fewer or more is refused.
    const MalformedCase calls[] = {
        {"method name that is not a string", hex("00 00")},
        {"no arguments", hex("07 016d")},
        {"trailing bytes", hex("07 016d 00 00")},
    };
    for (const MalformedCase& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(c.bytes), CodecException);
    }
}

}  // namespace
}  // namespace trivalo::platform
