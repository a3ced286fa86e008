/*
 * Tests how map tile settings come out of a small key-value map and the app environment. The first
 * test feeds URL templates through fromValues and checks whether each is kept, emptied or replaced
 * by the environment's own tile path. The second expands a kept template into one tile's address
 * and checks the page behind the map credits.
 */
#include "core/config/map_tile_settings.h"

#include <gtest/gtest.h>

namespace trivalo::config {
namespace {

TEST(MapTileSettings, ATemplateMustBeSecureOrStayOnThisMachine) {
    const AppEnvironment environment = AppEnvironment::localDefaults();  // http://127.0.0.1:8787
    struct Case {
        const char* given;
        const char* kept;
    };
    // A blank value falls back to the environment, but a refused one gives an empty template, so a
    // bad setting is not quietly replaced. Plain http passes for localhost and fails for another
    // host. A missing {y}, a user name in the address, ftp and a bare path are each refused.
    const Case cases[] = {
        {"", "http://127.0.0.1:8787/tiles/{z}/{x}/{y}.png"},
        {"  ", "http://127.0.0.1:8787/tiles/{z}/{x}/{y}.png"},
        {"https://tiles.example.org/{z}/{x}/{y}.png", "https://tiles.example.org/{z}/{x}/{y}.png"},
        {"http://localhost:9000/t/{z}/{x}/{y}.png", "http://localhost:9000/t/{z}/{x}/{y}.png"},
        {"http://tiles.example.org/{z}/{x}/{y}.png", ""},
        {"https://tiles.example.org/{z}/{x}.png", ""},
        {"https://someone@tiles.example.org/{z}/{x}/{y}.png", ""},
        {"ftp://tiles.example.org/{z}/{x}/{y}.png", ""},
        {"/tiles/{z}/{x}/{y}.png", ""},
    };
    for (const Case& c : cases) {
        const MapTileSettings settings =
            MapTileSettings::fromValues({{QStringLiteral("MAP_TILE_URL"), QString::fromUtf8(c.given)}}, environment);
        EXPECT_EQ(settings.urlTemplate, QString::fromUtf8(c.kept)) << c.given;
    }
}

TEST(MapTileSettings, TheDevelopmentBackendsTilesFollowItsAddressAndTheCreditsHaveAPage) {
    AppEnvironment environment = AppEnvironment::localDefaults();
    // The trailing slash matters: the joined address must still have a single slash before
    // "tiles".
    environment.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:43123/"));
    const MapTileSettings settings = MapTileSettings::fromValues({}, environment);
    EXPECT_EQ(tileUrl(settings.urlTemplate, 3, 5, 2).toString(), QStringLiteral("http://127.0.0.1:43123/tiles/3/5/2.png"));
    EXPECT_EQ(settings.attributionUrl.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(settings.attributionUrl.host().isEmpty());

    const MapTileSettings given = MapTileSettings::fromValues(
        {{QStringLiteral("MAP_ATTRIBUTION_URL"), QStringLiteral("https://credits.example.org/map")}}, environment);
    EXPECT_EQ(given.attributionUrl, QUrl(QStringLiteral("https://credits.example.org/map")));
    // A refused template is empty, so expanding it must give an empty URL and not a broken
    // address.
    EXPECT_TRUE(tileUrl(QString(), 1, 1, 1).isEmpty());
}

}  // namespace
}  // namespace trivalo::config
