#include "features/conversations/presentation/location/map/chat_map_tile_filter.h"

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

namespace {

int channel(double value) { return std::clamp(int(std::lround(value)), 0, 255); }

}  // namespace

QRgb darkMapPixel(QRgb pixel) {
    const double r = qRed(pixel);
    const double g = qGreen(pixel);
    const double b = qBlue(pixel);
    return qRgba(channel(0.574 * r - 1.43 * g - 0.144 * b + 255), channel(-0.426 * r - 0.43 * g - 0.144 * b + 255),
                 channel(-0.426 * r - 1.43 * g + 0.856 * b + 255), qAlpha(pixel));
}

QImage darkMapTile(const QImage& tile) {
    QImage dark = tile.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < dark.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(dark.scanLine(y));
        for (int x = 0; x < dark.width(); ++x) line[x] = darkMapPixel(line[x]);
    }
    return dark;
}

}  // namespace trivalo::conversations
