// Draws the neon layout's chat picture (app/core/theme/wallpapers/neon.webp): glowing green and
// teal ribbons over a near-black field, kept dim in the middle so messages stay readable. Run once
// when the artwork changes; the output is committed. Build and run:
//   g++ -std=c++20 -O2 -fPIC scripts/artwork/make_neon_wallpaper.cpp -o /tmp/make_neon_wallpaper \
//       $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/make_neon_wallpaper app/core/theme/wallpapers/neon.webp
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int side = 1600;

// A wave across the picture: y = base + amplitude · sin(2π · (cycles · x / side) + phase).
QPainterPath ribbon(double base, double amplitude, double cycles, double phase) {
    QPainterPath path;
    for (int x = -40; x <= side + 40; x += 8) {
        const double y = base + amplitude * std::sin(2 * std::numbers::pi * cycles * x / side + phase);
        if (x == -40) path.moveTo(x, y); else path.lineTo(x, y);
    }
    return path;
}

// A glow is the same line stroked wide and faint, then narrower and brighter, then a thin core.
void glow(QPainter& painter, const QPainterPath& path, QColor color, double strength) {
    const struct { double width; double alpha; } passes[] = {{34, 0.035}, {18, 0.06}, {8, 0.12}, {3, 0.45}, {1.2, 0.9}};
    for (const auto& pass : passes) {
        QColor ink = color;
        ink.setAlphaF(std::min(1.0, pass.alpha * strength));
        painter.strokePath(path, QPen(ink, pass.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.webp>\n", argv[0]);
        return 2;
    }
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient field(0, 0, side, side);
    field.setColorAt(0, QColor(0x03, 0x08, 0x06));
    field.setColorAt(0.55, QColor(0x05, 0x0c, 0x09));
    field.setColorAt(1, QColor(0x06, 0x0a, 0x12));
    painter.fillRect(image.rect(), field);

    // Two soft haloes in opposite corners give the field depth.
    for (const auto& [x, y, r, color] : {std::tuple{0.15, 0.12, 0.55, QColor(0x49, 0xf2, 0x7c, 40)},
                                         std::tuple{0.88, 0.90, 0.60, QColor(0x00, 0xc8, 0xd7, 36)}}) {
        QRadialGradient halo(QPointF(x * side, y * side), r * side);
        halo.setColorAt(0, color);
        halo.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
        painter.fillRect(image.rect(), halo);
    }

    // A faint receding grid in the lower part.
    QColor gridInk(0x49, 0xf2, 0x7c, 22);
    painter.setPen(QPen(gridInk, 1.2));
    const QPointF vanish(side * 0.5, side * 0.58);
    for (int i = -12; i <= 12; ++i) painter.drawLine(vanish, QPointF(side * 0.5 + i * side * 0.12, side));
    for (int j = 1; j <= 9; ++j) {
        const double t = std::pow(j / 9.0, 1.9);
        const double y = vanish.y() + t * (side - vanish.y());
        painter.drawLine(QPointF(0, y), QPointF(side, y));
    }

    const QColor green(0x66, 0xff, 0x98);
    const QColor teal(0x2e, 0xe6, 0xd6);
    const QColor lime(0xb6, 0xff, 0x5c);
    glow(painter, ribbon(side * 0.18, side * 0.05, 1.2, 0.4), green, 0.9);
    glow(painter, ribbon(side * 0.24, side * 0.035, 1.7, 2.1), teal, 0.6);
    glow(painter, ribbon(side * 0.80, side * 0.06, 0.9, 1.3), teal, 0.9);
    glow(painter, ribbon(side * 0.86, side * 0.04, 1.4, 3.5), green, 0.7);
    glow(painter, ribbon(side * 0.92, side * 0.03, 2.1, 0.2), lime, 0.45);

    // Scattered sparks, placed by a fixed formula so the picture can be made again identically.
    for (int i = 0; i < 90; ++i) {
        const double x = std::fmod(i * 0.618034 * side + 37, side);
        const double y = std::fmod(i * 0.414214 * side * 1.7 + 91, side);
        const double r = 1.2 + std::fmod(i * 0.37, 1.0) * 1.8;
        QRadialGradient spark(QPointF(x, y), r * 5);
        const QColor core = (i % 3 == 0) ? teal : green;
        spark.setColorAt(0, QColor(core.red(), core.green(), core.blue(), 150));
        spark.setColorAt(0.25, QColor(core.red(), core.green(), core.blue(), 40));
        spark.setColorAt(1, QColor(core.red(), core.green(), core.blue(), 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(spark);
        painter.drawEllipse(QPointF(x, y), r * 5, r * 5);
    }
    painter.end();

    QImageWriter writer(QString::fromLocal8Bit(argv[1]));  // the format follows the suffix
    writer.setQuality(72);
    if (!writer.write(image)) {
        std::fprintf(stderr, "could not write: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
