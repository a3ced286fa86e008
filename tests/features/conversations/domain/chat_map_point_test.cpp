/*
 * Covers two small value types: a map point that travels as "geo:" message text, and a camera
 * photo recognised by its first bytes. A point can come from coordinates or from text, and the
 * text is accepted just when it is exactly what the point itself would write. Place names are
 * cleaned, cut to 100 code points and percent-encoded, so that a name set here can be read back
 * from the content.
 */
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/domain/chat_map_point.h"
#include "message_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trivalo::conversations {
namespace {

using namespace testing;

// Both limits belong to the range. NaN needs its own case because comparisons with it are false,
// so a check written as "less than or greater than" would let it through.
TEST(ChatMapPoint, CoordinatesMustBeFiniteAndInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<double> latitude, longitude;
        bool valid;
    } cases[] = {
        {90, -180, true}, {-90, 180, true}, {90.000001, 0, false}, {0, 180.000001, false},
        {nan, 0, false},  {0, inf, false},  {std::nullopt, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatMapPoint::fromCoordinates(c.latitude, c.longitude).has_value(), c.valid);
    // Negative zero has to lose its sign, since "geo:-0.000000" is refused when read.
    EXPECT_EQ(ChatMapPoint::fromCoordinates(-0.0, 0.0)->content(), "geo:0.000000,0.000000");
    // Coordinates are rounded to six decimals, not cut: 23.5505199 becomes 23.550520.
    EXPECT_EQ(ChatMapPoint::fromCoordinates(-23.5505199, -46.6333084)->label(), "-23.550520, -46.633308");
}

// Only the canonical content of a point is a map point.
TEST(ChatMapPoint, GeoTextTable) {
    // The prefix has 28 characters, so the whole text has 1251. Its label of 1223 letters is also
    // far beyond the 100 code points that a name may keep.
    const QString tooLong = QStringLiteral("geo:1.000000,2.000000;label=") + QString(1251 - 28, u'a');
    // Text that could be understood is still refused if it is not in the written form. "Caf%c3%a9"
    // decodes to the same name as "Caf%C3%A9", but the writer uses upper-case hex; likewise "1.5"
    // lacks the six decimals.
    const struct {
        QString text;
        std::optional<QString> placeName;  // none: no point; "": a point without a name
    } cases[] = {
        {"geo:-23.550520,-46.633308", ""},
        {"geo:1.000000,2.000000;label=Caf%C3%A9", "Café"},
        {"geo:1.000000,2.000000;label=A%20b%20(c)!", "A b (c)!"},
        {"geo:1.000000,2.000000;label=Caf%c3%a9", std::nullopt},
        {"geo:1.000000,2.000000;label=A b", std::nullopt},
        {"geo:1.000000,2.000000;label=", std::nullopt},
        {"geo:1.000000,2.000000;label=%E2%80%AEx", std::nullopt},  // a bidi override needed cleaning
        {"geo:1.000000,2.000000;label=%C3", std::nullopt},          // not UTF-8
        {"geo:1.000000,2.000000;label=%G1", std::nullopt},
        {"geo:1.000000,2.000000;label=a;label=b", std::nullopt},
        {"geo:1.5,2.5", std::nullopt},
        {"geo:01.000000,2.000000", std::nullopt},
        {"geo:-0.000000,2.000000", std::nullopt},
        {"geo:91.000000,2.000000", std::nullopt},
        {"geo:1.000000,2.000000\n", std::nullopt},
        {" geo:1.000000,2.000000", std::nullopt},
        {tooLong, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto point = ChatMapPoint::fromMessage(c.text);
        ASSERT_EQ(point.has_value(), c.placeName.has_value()) << c.text.toStdString();
        if (!point) continue;
        // An empty expected name stands for a point without a name, so both sides become an empty
        // string here.
        EXPECT_EQ(point->placeName().value_or(QString()), *c.placeName == "" ? QString() : *c.placeName);
        EXPECT_EQ(point->content(), c.text);
    }
}

TEST(ChatMapPoint, PlaceNamesAreCleanedAndCut) {
    const ChatMapPoint point = *ChatMapPoint::fromCoordinates(1, 2);
    // The tab and newline at the ends are trimmed. The override character inside becomes a space
    // and joins the one after it, and runs of spaces are not collapsed, so two remain.
    EXPECT_EQ(point.withPlaceName(QStringLiteral("\tPraça\u202E da Sé\n")).placeName(), QStringLiteral("Praça  da Sé"));
    EXPECT_FALSE(point.withPlaceName(QStringLiteral("\x01\x02\u2066")).placeName().has_value());
    // A name with nothing left after cleaning does not erase the earlier one.
    EXPECT_EQ(point.withPlaceName(QStringLiteral("A")).withPlaceName(QStringLiteral("\n")).placeName(), "A");
    QString emoji;
    for (int i = 0; i < 150; ++i) emoji += QStringLiteral("😀");
    const auto cut = point.withPlaceName(emoji).placeName();
    EXPECT_EQ(cut->size(), 200);  // 100 code points, two code units each
    // Each emoji takes four UTF-8 bytes, or twelve characters once percent-encoded. The content is
    // therefore 28 + 100 × 12 = 1228 characters long and can still be read back.
    EXPECT_EQ(ChatMapPoint::fromMessage(point.withPlaceName(emoji).content())->placeName(), cut);
    EXPECT_EQ(point.withPlaceName(QStringLiteral("ç ~*")).content(), "geo:1.000000,2.000000;label=%C3%A7%20~*");
}

TEST(ChatMapPoint, MapUrls) {
    const ChatMapPoint point = *ChatMapPoint::fromCoordinates(-23.55052, -46.633308);
    EXPECT_TRUE(point.mapUrl(true).startsWith("https://"));
    EXPECT_TRUE(point.mapUrl(true).contains("/maps/search/?api=1&query=-23.550520%2C-46.633308"));
    EXPECT_TRUE(point.mapUrl(false).contains("/?mlat=-23.550520&mlon=-46.633308#map=16/-23.550520/-46.633308"));
}

TEST(ChatCameraPhoto, AcceptsJpegAndPngUpToTwelveMebibytes) {
    // Zeros after the first three bytes show that just the start of the data decides the format.
    // The size is exactly the limit, so adding one byte below makes it too large.
    QByteArray jpeg(ChatCameraPhoto::maxBytes, '\0');
    jpeg[0] = char(0xFF);
    jpeg[1] = char(0xD8);
    jpeg[2] = char(0xFF);
    const ChatCameraPhoto photo(jpeg);
    EXPECT_TRUE(photo.isJpeg());
    EXPECT_EQ(photo.extension(), "jpg");
    EXPECT_EQ(photo.mimeType(), "image/jpeg");

    const ChatCameraPhoto png(QByteArray("\x89PNG\r\n\x1A\n", 8));
    EXPECT_FALSE(png.isJpeg());
    EXPECT_EQ(png.mimeType(), "image/png");

    // Besides the oversized photo, these are a JPEG start and a PNG signature, each one byte
    // short, and no data at all.
    for (const QByteArray& refused : {jpeg + 'x', QByteArray("\xFF\xD8", 2), QByteArray("\x89PNG\r\n\x1A", 7), QByteArray()}) {
        EXPECT_EQ(outcome([&] { ChatCameraPhoto{refused}; }), "format:Formato de foto indisponível.");
    }
}

}  // namespace
}  // namespace trivalo::conversations
