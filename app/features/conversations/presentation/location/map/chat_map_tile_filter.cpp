#include "features/conversations/presentation/location/map/chat_map_tile_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trivalo::conversations {

namespace {

// Each product of the matrix for every channel value, in 1/1024 steps: a tile is 65,536 pixels,
// and a pan brings in several tiles per frame.
struct Products {
    std::array<int, 256> of[3][3];
};

const Products& products() {
    static const Products table = [] {
        constexpr double matrix[3][3] = {{0.574, -1.43, -0.144}, {-0.426, -0.43, -0.144}, {-0.426, -1.43, 0.856}};
        Products made;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                for (int value = 0; value < 256; ++value) {
                    made.of[row][column][value] = int(std::lround(matrix[row][column] * value * 1024));
                }
            }
        }
        return made;
    }();
    return table;
}

int channel(const Products& p, int row, int r, int g, int b) {
    // The constant column is 255 for each colour; (x + 512) >> 10 rounds to the nearest step.
    const int sum = p.of[row][0][r] + p.of[row][1][g] + p.of[row][2][b] + 255 * 1024;
    return std::clamp((sum + 512) >> 10, 0, 255);
}

}  // namespace

QRgb darkMapPixel(QRgb pixel) {
    const Products& p = products();
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    return qRgba(channel(p, 0, r, g, b), channel(p, 1, r, g, b), channel(p, 2, r, g, b), qAlpha(pixel));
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
