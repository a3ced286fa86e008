/*
 * Checks the arithmetic that places a tile map on screen, and the colour matrix that darkens its
 * tiles. Places pass through three spaces: degrees, a world square where u and v run from 0 to 1,
 * and view pixels, where the world is 256 px times two to the power of the zoom. The cases sit at
 * the edges of each step: the date line, the latitude limit, fractional zooms and views with
 * nothing to show. Zooming and panning return a new viewport, so the first one stays usable for
 * comparison.
 */
#include "features/conversations/presentation/location/map/chat_map_geometry.h"
#include "features/conversations/presentation/location/map/chat_map_tile_filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trivalo::conversations::map {
namespace {

TEST(ChatMapGeometry, LongitudesComeBackWithinTheWorld) {
    // The range is half-open: 180 itself becomes -180, so the date line has a single value. 540 is
    // one turn and 180, which again lands on -180; -721 takes two turns to reach -1.
    const std::pair<double, double> cases[] = {
        {190, -170}, {180, -180}, {-180, -180}, {540, -180}, {-190, 170}, {0, 0}, {359.5, -0.5}, {-721, -1},
    };
    for (const auto& [given, expected] : cases) EXPECT_DOUBLE_EQ(normalizeLongitude(given), expected) << given;
}

TEST(ChatMapGeometry, LatitudeAndZoomStayWithinTheirLimits) {
    EXPECT_DOUBLE_EQ(clampLatitude(89.9), kMaxLatitude);
    EXPECT_DOUBLE_EQ(clampLatitude(-90), -kMaxLatitude);
    EXPECT_DOUBLE_EQ(clampLatitude(-23.5), -23.5);
    EXPECT_NEAR(kMaxLatitude, 85.0511, 1e-4);
    // NaN is neither below nor above a limit, so it needs an answer of its own: the lowest zoom.
    const std::pair<double, double> zooms[] = {{0.5, 1}, {1, 1}, {12.25, 12.25}, {19, 19}, {25, 19}, {NAN, 1}};
    for (const auto& [given, expected] : zooms) EXPECT_DOUBLE_EQ(clampZoom(given), expected) << given;
    // Halves round up: 1.49 still draws level 1, while 1.5 already takes level 2.
    const std::pair<double, int> levels[] = {{1, 1}, {1.49, 1}, {1.5, 2}, {16, 16}, {19, 19}};
    for (const auto& [zoom, level] : levels) EXPECT_EQ(tileLevel(zoom), level) << zoom;
}

TEST(ChatMapGeometry, TheProjectionIsSquareAndGoesBothWays) {
    EXPECT_NEAR(project({0, 0}).u, 0.5, 1e-12);
    EXPECT_NEAR(project({0, 0}).v, 0.5, 1e-12);
    EXPECT_NEAR(project({kMaxLatitude, -180}).v, 0, 1e-9);
    EXPECT_NEAR(project({-kMaxLatitude, 180}).v, 1, 1e-9);
    // The projection does not wrap: 190 gives (190 + 180) / 360, beyond 1, so a map can be centred
    // past the date line without jumping back a whole world.
    EXPECT_NEAR(project({0, 190}).u, 370.0 / 360.0, 1e-12);
    for (const GeoPoint point : {GeoPoint{-23.56162, -46.65602}, GeoPoint{64.1, -21.9}, GeoPoint{-85, 179.99}}) {
        const GeoPoint back = unproject(project(point));
        EXPECT_NEAR(back.latitude, point.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, point.longitude, 1e-9);
    }
}

TEST(ChatMapGeometry, VisibleTilesWrapSidewaysAndStopAtThePoles) {
    // Zoom 1 over a view twice as wide as the world: the 2 × 2 tiles, and a copy of a column on
    // each side.
    const Viewport view({0.5, 0.5}, 1, 1024, 256);
    const std::vector<PlacedTile> tiles = view.visibleTiles();
    QStringList ids;
    QStringList sources;
    for (const PlacedTile& tile : tiles) {
        ids.append(tile.id);
        sources.append(tile.tile.id());
    }
    // The placed id keeps the column as drawn and the tile inside it has the wrapped one, so
    // column -1 loads column 1 and column 2 loads column 0. The two copies of a tile thus stay
    // distinct.
    EXPECT_EQ(ids, (QStringList{"1/-1/0", "1/0/0", "1/1/0", "1/2/0", "1/-1/1", "1/0/1", "1/1/1", "1/2/1"}));
    EXPECT_EQ(sources, (QStringList{"1/1/0", "1/0/0", "1/1/0", "1/0/0", "1/1/1", "1/0/1", "1/1/1", "1/0/1"}));
    // The world is 512 px wide here with its centre at 256, so the view starts at 256 - 512 =
    // -256, where column -1 begins, and at 256 - 128 = 128 down, halfway through row 0.
    EXPECT_DOUBLE_EQ(tiles[0].x, 0);
    EXPECT_DOUBLE_EQ(tiles[0].y, -128);
    EXPECT_DOUBLE_EQ(tiles[0].side, 256);

    // At 1.5 the level-2 tiles are drawn at √2 / 2 of their size.
    const Viewport between({0.5, 0.5}, 1.5, 330, 200);
    for (const PlacedTile& tile : between.visibleTiles()) {
        EXPECT_EQ(tile.tile.z, 2);
        EXPECT_NEAR(tile.side, 256 / std::sqrt(2.0), 1e-9);
        EXPECT_LT(tile.x, 330);
        EXPECT_GT(tile.x + tile.side, 0);
    }

    // Far north of the world nothing is shown.
    EXPECT_TRUE(Viewport({0.5, -2}, 3, 300, 300).visibleTiles().empty());
    EXPECT_TRUE(Viewport({0.5, 0.5}, 3, 0, 300).visibleTiles().empty());
}

TEST(ChatMapGeometry, ZoomingKeepsThePlaceUnderTheFingers) {
    const Viewport view(project({-23.56, -46.65}), 12, 400, 300);
    const WorldPoint held = view.toWorld(100, 50);
    const Viewport closer = view.zoomedAround(14.5, 100, 50);
    EXPECT_DOUBLE_EQ(closer.zoom(), 14.5);
    EXPECT_NEAR(closer.toWorld(100, 50).u, held.u, 1e-12);
    EXPECT_NEAR(closer.toWorld(100, 50).v, held.v, 1e-12);
    EXPECT_DOUBLE_EQ(view.zoomedAround(30, 0, 0).zoom(), kMaxZoom);
    EXPECT_DOUBLE_EQ(view.zoomedAround(-3, 0, 0).zoom(), kMinZoom);
    // Panning shifts the content, not the centre: the held place goes from (100, 50) to (140, 40).
    const Viewport moved = view.panned(40, -10);
    double x = 0;
    double y = 0;
    moved.toScreen(held, x, y);
    EXPECT_NEAR(x, 140, 1e-6);
    EXPECT_NEAR(y, 40, 1e-6);
}

TEST(ChatMapDarkTiles, TheMatrixTurnsTheLightMapDark) {
    struct Case {
        QRgb given;
        QRgb expected;
    };
    // Greys invert, 200 to 255 - 200 = 55, but colours keep their hue: red becomes light red
    // instead of cyan. In the pale blue the steps between channels, 41 and 12, are the same before
    // and after. Alpha passes through.
    const Case cases[] = {
        {qRgb(255, 255, 255), qRgb(0, 0, 0)},
        {qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {qRgb(200, 200, 200), qRgb(55, 55, 55)},
        {qRgb(255, 0, 0), qRgb(255, 146, 146)},
        {qRgb(170, 211, 223), qRgb(19, 60, 72)},
        {qRgba(0, 0, 0, 128), qRgba(255, 255, 255, 128)},
    };
    for (const Case& c : cases) EXPECT_EQ(darkMapPixel(c.given), c.expected) << std::hex << c.given;

    QImage tile(2, 1, QImage::Format_RGB32);
    tile.setPixel(0, 0, qRgb(255, 255, 255));
    tile.setPixel(1, 0, qRgb(200, 200, 200));
    const QImage dark = darkMapTile(tile);
    EXPECT_EQ(dark.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(dark.pixel(1, 0), qRgb(55, 55, 55));
    // The light tile must survive the conversion, so the result is a separate image.
    EXPECT_EQ(tile.pixel(0, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace trivalo::conversations::map
