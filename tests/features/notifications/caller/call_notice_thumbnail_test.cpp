/*
 * Checks the three ways callNoticeThumbnail can end: a small PNG, nothing for input over a limit
 * or empty, and an exception for bytes that cannot be decoded. The inputs are drawn and encoded in
 * memory.
 */
#include "features/notifications/application/call_notice_caller.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace trivalo::notifications {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QByteArray picture(int width, int height, const char* format = "PNG",
                   QImage::Format pixels = QImage::Format_RGB32) {
    QImage image(width, height, pixels);
    // For one-bit images the fill value is a colour index, for the others an ARGB colour.
    image.fill(pixels == QImage::Format_Mono ? 1 : 0xff3366cc);
    return encoded(image, format);
}

TEST(CallNoticeThumbnail, ScalesDownToAt96PixelsOnTheLongerSideAndNeverUp) {
    struct Case {
        const char* name;
        QByteArray image;
        QSize expected;
    };
    // 400 x 200 shrinks by 96 / 400 = 0.24 to 96 x 48. For 2000 x 1 the height would come to
    // 0.048, so it is held at one pixel.
    const std::vector<Case> cases = {
        {"400 x 200", picture(400, 200), {96, 48}},
        {"200 x 400 JPEG", picture(200, 400, "JPEG"), {48, 96}},
        {"50 x 20 stays", picture(50, 20), {50, 20}},
        {"96 x 96 stays", picture(96, 96), {96, 96}},
        {"a thin line keeps one pixel", picture(2000, 1), {96, 1}},
        {"exactly 33,554,432 pixels", picture(8192, 4096, "PNG", QImage::Format_Mono), {96, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> thumbnail = callNoticeThumbnail(c.image);
        ASSERT_TRUE(thumbnail.has_value());
        EXPECT_LE(thumbnail->size(), 65'536);
        QBuffer buffer;
        // The data must be set before opening, as an open QBuffer ignores setData().
        buffer.setData(*thumbnail);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The result is PNG for the JPEG input as well.
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.size(), c.expected);
    }
}

TEST(CallNoticeThumbnail, GivesNothingForWhatTheHostCouldNotTakeOrShouldNotDecode) {
    struct Case {
        const char* name;
        QByteArray image;
    };
    // The padded picture is a valid PNG of 40 x 40, so only its byte count can rule it out.
    const std::vector<Case> cases = {
        {"no bytes", {}},
        {"more than 5 MiB", picture(40, 40) + QByteArray(5 * 1024 * 1024, '\0')},
        {"more than 33,554,432 pixels", picture(5793, 5793, "PNG", QImage::Format_Mono)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callNoticeThumbnail(c.image), std::nullopt);
    }
}

TEST(CallNoticeThumbnail, BytesThatAreNoImageFail) {
    EXPECT_THROW(callNoticeThumbnail(QByteArray("not a picture at all")), std::exception);
    // A PNG cut after its header: the size is known, the pixels are not.
    const QByteArray whole = picture(300, 300);
    // Forty bytes hold the 8-byte signature, the 25-byte header chunk and 7 bytes of what follows.
    EXPECT_THROW(callNoticeThumbnail(whole.left(40)), std::exception);
}

}  // namespace
}  // namespace trivalo::notifications
