/*
 * Checks the parts of the device-link screen that work without QML. QR codes are encoded, rendered
 * to an image and judged by their pixels; the countdown is judged by its text and by the timers it
 * leaves on a fake clock. The layout and accent functions are given inputs on both sides of the
 * points where their answer changes.
 */
#include "features/auth/presentation/device_link/device_link_layout.h"
#include "features/auth/presentation/device_link/qr_code.h"
#include "features/auth/presentation/device_link/renewal_countdown.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTimeZone>

namespace trivalo::auth {
namespace {

using namespace std::chrono_literals;

const QString payload = QStringLiteral("trivalo://link-device/v1/AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde");

// Hashes only the width × 4 bytes of pixels in each row, which presumes a 32-bit image format.
// Padding at the end of a row would not be part of the picture and is left out.
QByteArray imageHash(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    }
    return hash.result().toHex();
}

bool isDarkPixel(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// Looks at the centre pixel of every module, so the check follows the drawing, not the matrix.
TEST(QrCodeTest, DrawsFinderPatternsInsideAWhiteQuietZone) {
    const auto matrix = QrMatrix::encode(payload);
    ASSERT_TRUE(matrix);
    const int side = 400;
    const QImage image = renderQrCode(*matrix, side, 0);
    const double quiet = side * qrQuietZoneShare;
    const double module = (side - 2 * quiet) / matrix->size();
    // Adding 0.5 aims at the middle of a module. Module sides are usually fractions of a pixel
    // count, so a sample near an edge could land on a blended pixel or on the neighbour.
    const auto moduleDark = [&](int mx, int my) {
        return isDarkPixel(image, int(quiet + (mx + 0.5) * module), int(quiet + (my + 0.5) * module));
    };

    // The 7×7 finder rings at three corners: dark border, light ring, dark 3×3 centre.
    const int n = matrix->size();
    // The bottom right corner is missing on purpose: a QR code has finder patterns at three
    // corners only.
    for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const bool border = x == 0 || y == 0 || x == 6 || y == 6;
                // For example (0, 3) is border and dark, (1, 3) is neither and so light, and (3,
                // 3) is centre and dark.
                const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                EXPECT_EQ(moduleDark(ox + x, oy + y), border || centre) << ox << "," << oy << " +" << x << "," << y;
            }
        }
    }
    // Nothing dark in the quiet zone.
    const int zone = int(quiet) - 1;
    // zone is the innermost pixel line wholly inside the margin: a margin of 32.5 pixels would
    // give 31, which spans 31 to 32. Every third pixel is read along that line on all four sides,
    // running across the corners too.
    for (int i = 0; i < side; i += 3) {
        for (const auto& [x, y] : {std::pair{i, zone}, std::pair{zone, i}, std::pair{i, side - 1 - zone}, std::pair{side - 1 - zone, i}}) {
            ASSERT_FALSE(isDarkPixel(image, x, y)) << x << "," << y;
            ASSERT_EQ(image.pixel(x, y), qRgba(255, 255, 255, 255)) << x << "," << y;
        }
    }
}

TEST(QrCodeTest, SameInputGivesTheSamePixels) {
    const auto first = QrMatrix::encode(payload);
    const auto again = QrMatrix::encode(payload);
    // The payload has a single capital A, so the two inputs differ in one character.
    const auto other = QrMatrix::encode(QString(payload).replace(u'A', u'B'));
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(imageHash(renderQrCode(*first, 292, 10)), imageHash(renderQrCode(*again, 292, 10)));
    EXPECT_NE(imageHash(renderQrCode(*first, 292, 10)), imageHash(renderQrCode(*other, 292, 10)));
}

TEST(RenewalCountdownTest, CountsWholeSecondsDownToZero) {
    async::FakeClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    RenewalCountdown countdown(clock);

    countdown.setShownUntil(clock.now().addSecs(60));
    EXPECT_EQ(countdown.text(), "01:00");
    clock.advance(1s);
    EXPECT_EQ(countdown.text(), "00:59");

    countdown.setShownUntil(clock.now().addMSecs(2'100));  // rounded up; starts over
    EXPECT_EQ(countdown.seconds(), 3);
    // 3 s passes the 2.1 s target by 0.9 s, yet the count stops at 0 and no timer stays armed.
    clock.advance(3s);
    EXPECT_EQ(countdown.seconds(), 0);
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    countdown.setShownUntil(clock.now().addSecs(-5));  // already past
    EXPECT_EQ(countdown.text(), "00:00");
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(DeviceLinkLayoutTest, PanelAndCardFollowWidthAndTextScale) {
    struct PanelCase {
        qreal width, scale;
        bool wide;
        qreal padding, gap;
    };
    // Width 1000 is wide at scale 1.0 but not at 1.3, so larger text gives up the wide form
    // sooner. Between 1000 and 1280 the gap grows by 28, a tenth of the added width.
    for (const PanelCase c : {PanelCase{1000, 1.3, false, 24, 16}, PanelCase{1000, 1.0, true, 32, 26},
                              PanelCase{1280, 1.0, true, 32, 54}, PanelCase{899, 1.0, false, 24, 16},
                              PanelCase{549, 1.0, false, 12, 16}}) {
        const auto layout = windowsLinkPanelLayout(c.width, c.scale);
        EXPECT_EQ(layout.wide, c.wide) << c.width << "/" << c.scale;
        EXPECT_EQ(layout.padding, c.padding) << c.width;
        EXPECT_EQ(layout.gap, c.gap) << c.width;
    }

    struct CardCase {
        qreal width, scale;
        bool sideBySide, showPath;
        qreal codeSide;
    };
    // Inner width = width - 2 × padding - 2 × border.
    for (const CardCase c : {CardCase{800, 1.0, true, true, 310}, CardCase{600, 1.0, true, true, (600 - 40 - 2) * 0.44},
                             CardCase{600, 1.4, false, false, 310}, CardCase{300, 1.0, false, false, 300 - 24 - 2}}) {
        const auto layout = pairingCardLayout(c.width, c.scale);
        EXPECT_EQ(layout.sideBySide, c.sideBySide) << c.width << "/" << c.scale;
        EXPECT_EQ(layout.showPhonePath, c.showPath) << c.width << "/" << c.scale;
        EXPECT_DOUBLE_EQ(layout.codeSide, c.codeSide) << c.width << "/" << c.scale;
        // The QR image is 18 smaller than its frame: 310 leaves 292, the side rendered in the
        // pixel comparison above.
        EXPECT_DOUBLE_EQ(layout.qrSide, std::max<qreal>(1, c.codeSide - 18));
    }
}

TEST(DeviceLinkLayoutTest, AccentFallsBackWhenThePrimaryIsHardToRead) {
    const QColor white(Qt::white);
    const QColor onContainer("#21005d");
    // Candidates are tried in argument order against the white given last. The darker primary is
    // kept, the pale one gives way to the container colour, and an invalid container colour is
    // passed over for the third argument.
    EXPECT_EQ(readableAccent(QColor("#6750a4"), onContainer, white, white), QColor("#6750a4"));
    EXPECT_EQ(readableAccent(QColor("#d0bcff"), onContainer, white, white), onContainer);
    EXPECT_EQ(readableAccent(QColor("#d0bcff"), QColor(), QColor("#381e72"), white), QColor("#381e72"));
    // Black on white is the largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
}

}  // namespace
}  // namespace trivalo::auth
