#pragma once

#include "core/config/app_environment_providers.h"
#include "core/state/provider.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace trivalo::config {

// Where the maps get their pictures: an XYZ tile address template ("{z}", "{x}" and "{y}" stand for
// the tile) and the page that credits the tiles' data. Both are deployment values; an empty
// MAP_TILE_URL means the development backend's own tiles under API_BASE_URL.
struct MapTileSettings {
    // Empty when the configured template is unusable: the maps then request nothing.
    QString urlTemplate;
    QUrl attributionUrl;

    // The values of MAP_TILE_URL and MAP_ATTRIBUTION_URL (texts, absent or empty for "not
    // given") over `environment`. A template must be https, or http to this machine only (a map
    // tells its server what the user looks at), hold "{z}", "{x}" and "{y}" and no user name;
    // anything else is refused and logged. Never throws.
    static MapTileSettings fromValues(const QVariantMap& values, const AppEnvironment& environment);

    bool operator==(const MapTileSettings&) const = default;
};

// The tile address of one tile, or an empty URL for an empty template.
QUrl tileUrl(const QString& urlTemplate, int z, int x, int y);

// MAP_TILE_URL and MAP_ATTRIBUTION_URL as the build compiled them in.
QVariantMap mapBuildDefineValues();

inline const state::Provider<MapTileSettings> mapTileSettingsProvider{
    [](state::Ref& ref) { return MapTileSettings::fromValues(mapBuildDefineValues(), ref.watch(appEnvironmentProvider)); },
    {.name = QStringLiteral("mapTileSettings")}};

}  // namespace trivalo::config
