// The only file that sees the build keys, so changing one rebuilds nothing else. The build passes
// each key it was given as a UTF-8 string literal (see CMakeLists.txt beside this file); a key
// the build left empty is not defined at all and stays out of the map, which is how "not given"
// reads: missing for the required keys, the default for APP_MODE and the two switches.
#include "core/config/app_environment.h"
#include "core/config/map_tile_settings.h"

namespace trivalo::config {

QVariantMap buildDefineValues() {
    QVariantMap values;
#define TRIVALO_TAKE_BUILD_KEY(key, macro) values.insert(QStringLiteral(key), QString::fromUtf8(macro))
#ifdef TRIVALO_BUILD_APP_NAME
    TRIVALO_TAKE_BUILD_KEY("APP_NAME", TRIVALO_BUILD_APP_NAME);
#endif
#ifdef TRIVALO_BUILD_APP_MODE
    TRIVALO_TAKE_BUILD_KEY("APP_MODE", TRIVALO_BUILD_APP_MODE);
#endif
#ifdef TRIVALO_BUILD_API_BASE_URL
    TRIVALO_TAKE_BUILD_KEY("API_BASE_URL", TRIVALO_BUILD_API_BASE_URL);
#endif
#ifdef TRIVALO_BUILD_WS_URL
    TRIVALO_TAKE_BUILD_KEY("WS_URL", TRIVALO_BUILD_WS_URL);
#endif
#ifdef TRIVALO_BUILD_PRIVACY_POLICY_URL
    TRIVALO_TAKE_BUILD_KEY("PRIVACY_POLICY_URL", TRIVALO_BUILD_PRIVACY_POLICY_URL);
#endif
#ifdef TRIVALO_BUILD_TERMS_URL
    TRIVALO_TAKE_BUILD_KEY("TERMS_URL", TRIVALO_BUILD_TERMS_URL);
#endif
#ifdef TRIVALO_BUILD_SUPPORT_EMAIL
    TRIVALO_TAKE_BUILD_KEY("SUPPORT_EMAIL", TRIVALO_BUILD_SUPPORT_EMAIL);
#endif
#ifdef TRIVALO_BUILD_ENABLE_NETWORK_LOGS
    TRIVALO_TAKE_BUILD_KEY("ENABLE_NETWORK_LOGS", TRIVALO_BUILD_ENABLE_NETWORK_LOGS);
#endif
#ifdef TRIVALO_BUILD_USE_REMOTE_API
    TRIVALO_TAKE_BUILD_KEY("USE_REMOTE_API", TRIVALO_BUILD_USE_REMOTE_API);
#endif
#undef TRIVALO_TAKE_BUILD_KEY
    return values;
}

// The map's two deployment values, apart from the nine keys: both may be left out.
QVariantMap mapBuildDefineValues() {
    QVariantMap values;
#ifdef TRIVALO_BUILD_MAP_TILE_URL
    values.insert(QStringLiteral("MAP_TILE_URL"), QString::fromUtf8(TRIVALO_BUILD_MAP_TILE_URL));
#endif
#ifdef TRIVALO_BUILD_MAP_ATTRIBUTION_URL
    values.insert(QStringLiteral("MAP_ATTRIBUTION_URL"), QString::fromUtf8(TRIVALO_BUILD_MAP_ATTRIBUTION_URL));
#endif
    return values;
}

}  // namespace trivalo::config
