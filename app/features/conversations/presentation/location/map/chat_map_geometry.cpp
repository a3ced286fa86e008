/*
 * Converts between degrees, a flat Mercator world square and view pixels, and lists the map tiles
 * a view needs. In that square u runs from 0 at longitude -180 to 1 at 180, and v grows southwards
 * with the equator at 0.5. A viewport holds a centre in world units, a zoom and a size; moving,
 * zooming and resizing return a new one through the constructor, which limits zoom and size again
 * but leaves the centre as given.
 */
#include "features/conversations/presentation/location/map/chat_map_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trivalo::conversations::map {

double clampLatitude(double latitude) { return std::clamp(latitude, -kMaxLatitude, kMaxLatitude); }

double clampZoom(double zoom) { return std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : kMinZoom; }

// The result lies in [-180, 180): 190 becomes -170, -190 becomes 170, and 180 itself becomes -180.
// fmod keeps the sign of its input, hence the extra turn for negatives.
double normalizeLongitude(double longitude) {
    double turned = std::fmod(longitude + 180.0, 360.0);
    if (turned < 0) turned += 360.0;
    return turned - 180.0;
}

WorldPoint project(GeoPoint point) {
    // Clamping keeps the sine away from 1 and -1, where the logarithm below would be infinite.
    // Longitude is not wrapped, so 190 gives a u just above 1.
    const double sine = std::sin(clampLatitude(point.latitude) * std::numbers::pi / 180.0);
    return {(point.longitude + 180.0) / 360.0,
            0.5 - std::log((1 + sine) / (1 - sine)) / (4 * std::numbers::pi)};
}

GeoPoint unproject(WorldPoint point) {
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * point.v))) * 180.0 / std::numbers::pi;
    return {latitude, point.u * 360.0 - 180.0};
}

double worldSide(double zoom) { return kTileSide * std::exp2(zoom); }

int tileLevel(double zoom) { return std::clamp(int(std::lround(zoom)), 0, kMaxTileLevel); }

QString TileKey::id() const { return QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y); }

Viewport::Viewport(WorldPoint centre, double zoom, double width, double height)
    : _centre(centre), _zoom(clampZoom(zoom)), _width(std::max(0.0, width)), _height(std::max(0.0, height)) {}

void Viewport::toScreen(WorldPoint point, double& x, double& y) const {
    const double side = worldSide(_zoom);
    x = (point.u - _centre.u) * side + _width / 2;
    y = (point.v - _centre.v) * side + _height / 2;
}

WorldPoint Viewport::toWorld(double x, double y) const {
    const double side = worldSide(_zoom);
    return {_centre.u + (x - _width / 2) / side, _centre.v + (y - _height / 2) / side};
}

Viewport Viewport::panned(double dx, double dy) const {
    const double side = worldSide(_zoom);
    return Viewport({_centre.u - dx / side, _centre.v - dy / side}, _zoom, _width, _height);
}

Viewport Viewport::zoomedAround(double zoom, double x, double y) const {
    const double next = clampZoom(zoom);
    // Taken at the old zoom; the new centre is then solved so that this world point stays under
    // the same pixel.
    const WorldPoint held = toWorld(x, y);
    const double side = worldSide(next);
    return Viewport({held.u - (x - _width / 2) / side, held.v - (y - _height / 2) / side}, next, _width, _height);
}

Viewport Viewport::centredOn(WorldPoint centre, double zoom) const { return Viewport(centre, zoom, _width, _height); }

Viewport Viewport::resized(double width, double height) const { return Viewport(_centre, _zoom, width, height); }

std::vector<PlacedTile> Viewport::visibleTiles() const {
    std::vector<PlacedTile> tiles;
    if (_width <= 0 || _height <= 0) return tiles;
    const int z = tileLevel(_zoom);
    const int count = 1 << z;
    // Tiles are stretched to the fractional zoom: 3.4 uses level 3 drawn about 1.32 times
    // kTileSide.
    const double side = kTileSide * std::exp2(_zoom - z);
    // The level's pixel under the view's top-left corner; a tile is visible when any of it is.
    const double left = _centre.u * count * kTileSide - _width / 2 / side * kTileSide;
    const double top = _centre.v * count * kTileSide - _height / 2 / side * kTileSide;
    const double right = left + _width / side * kTileSide;
    const double bottom = top + _height / side * kTileSide;
    const int firstColumn = int(std::floor(left / kTileSide));
    const int lastColumn = int(std::ceil(right / kTileSide)) - 1;
    // Rows stop at the world's edges, while columns may run past them because the map repeats
    // sideways.
    const int firstRow = std::max(0, int(std::floor(top / kTileSide)));
    const int lastRow = std::min(count - 1, int(std::ceil(bottom / kTileSide)) - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            PlacedTile placed;
            // Wraps the column into the level: with 8 columns, -1 becomes 7.
            placed.tile = {z, ((column % count) + count) % count, row};
            placed.column = column;
            placed.side = side;
            placed.x = (column * kTileSide - left) / kTileSide * side;
            placed.y = (row * kTileSide - top) / kTileSide * side;
            // Uses the unwrapped column, so repeated copies of one tile in a wide view keep
            // distinct ids.
            placed.id = QStringLiteral("%1/%2/%3").arg(z).arg(column).arg(row);
            tiles.push_back(placed);
        }
    }
    return tiles;
}

}  // namespace trivalo::conversations::map
