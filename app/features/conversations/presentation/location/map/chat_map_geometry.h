#pragma once

#include <QString>

#include <vector>

namespace trivalo::conversations::map {

// Web mercator (EPSG:3857) on square tiles of 256 pixels, y counted from the north.
inline constexpr double kTileSide = 256;
// The latitude where the square world ends.
inline constexpr double kMaxLatitude = 85.0511287798066;
// The map's own zoom; tiles exist from level 0 to 19.
inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 19;
inline constexpr int kMaxTileLevel = 19;
// Where a map without a point looks, and how close a point is shown.
inline constexpr double kWorldLatitude = 12.0;
inline constexpr double kWorldLongitude = 0.0;
inline constexpr double kWorldZoom = 1.5;
inline constexpr double kPointZoom = 16;

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A place on the world as fractions of its side: u from longitude −180 eastwards, v from the
// northern edge southwards. Free of zoom, and of the poles' infinities for any finite latitude.
struct WorldPoint {
    double u = 0;
    double v = 0;
    friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

double clampLatitude(double latitude);
double clampZoom(double zoom);
// Into −180 ≤ λ < 180, as ((λ + 180) mod 360) − 180 with a modulo that is never negative.
double normalizeLongitude(double longitude);

// Longitudes outside ±180 land outside [0, 1), so a map panned across the date line keeps going.
WorldPoint project(GeoPoint point);
GeoPoint unproject(WorldPoint point);

// The side of the whole world in pixels at `zoom`.
double worldSide(double zoom);
// The tile level drawn at `zoom`: the nearest whole one, within 0 to 19.
int tileLevel(double zoom);

// One tile of a level: x and y within 0 to 2^z − 1.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    QString id() const;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

// A tile where the view draws it. `column` is the tile column before wrapping (the world repeats
// sideways), so two copies of one tile are two places; `id` names the place.
struct PlacedTile {
    TileKey tile;
    int column = 0;
    double x = 0;
    double y = 0;
    double side = 0;
    QString id;
    friend bool operator==(const PlacedTile&, const PlacedTile&) = default;
};

// What a view of `width` × `height` pixels shows around `centre` at `zoom`.
class Viewport {
public:
    Viewport() = default;
    Viewport(WorldPoint centre, double zoom, double width, double height);

    WorldPoint centre() const { return _centre; }
    double zoom() const { return _zoom; }
    double width() const { return _width; }
    double height() const { return _height; }

    // The pixel of the view where a place is drawn, and the place under a pixel.
    void toScreen(WorldPoint point, double& x, double& y) const;
    WorldPoint toWorld(double x, double y) const;

    // Moved so that what was under (x, y) comes under (x + dx, y + dy).
    Viewport panned(double dx, double dy) const;
    // At `zoom` (kept within 1 to 19), with the place under (x, y) staying there.
    Viewport zoomedAround(double zoom, double x, double y) const;
    Viewport centredOn(WorldPoint centre, double zoom) const;
    Viewport resized(double width, double height) const;

    // The tiles that cover the view at its tile level, row by row from the north-west. Rows
    // stop at the world's northern and southern edges; columns repeat around it.
    std::vector<PlacedTile> visibleTiles() const;

    friend bool operator==(const Viewport&, const Viewport&) = default;

private:
    WorldPoint _centre;
    double _zoom = kMinZoom;
    double _width = 0;
    double _height = 0;
};

}  // namespace trivalo::conversations::map
