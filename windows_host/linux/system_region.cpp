/*
 * Finds the user's region by trying sources in a fixed order, passing each candidate through
 * DeviceRegionChannel::regionFrom and returning the first one it accepts. systemRegionSources ties
 * that order to the real process and machine.
 */
#include "system_region.h"

#include "device_region_channel.h"

#include <QTimeZone>

namespace trivalo::host {

namespace {

std::optional<QString> regionOfTerritory(QLocale::Territory territory) {
    if (territory == QLocale::AnyTerritory) return std::nullopt;
    return DeviceRegionChannel::regionFrom(QLocale::territoryToCode(territory));
}

}  // namespace

std::optional<QString> territoryOfLocaleName(const QString& name) {
    // "ca_ES.UTF-8@valencia" is cut to "ca_ES" and yields "ES"; "C.UTF-8" is cut to "C", has no
    // underscore and yields none.
    QString rest = name.section(u'@', 0, 0).section(u'.', 0, 0);
    const qsizetype separator = rest.indexOf(u'_');
    if (separator < 0) return std::nullopt;
    return DeviceRegionChannel::regionFrom(rest.mid(separator + 1));
}

std::optional<QString> regionFromSources(const RegionSources& sources) {
    if (auto region = regionOfTerritory(sources.localeTerritory)) return region;
    // Calling an empty std::function throws, so sources without an environment go straight on to
    // the time zone.
    if (sources.environment) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (auto region = territoryOfLocaleName(sources.environment(variable))) return region;
        }
    }
    return regionOfTerritory(sources.timeZoneTerritory);
}

RegionSources systemRegionSources() {
    return RegionSources{
        QLocale::system().territory(),
        [](const char* name) { return qEnvironmentVariable(name); },
        QTimeZone::systemTimeZone().territory(),
    };
}

std::optional<QString> systemRegionSetting() { return regionFromSources(systemRegionSources()); }

}  // namespace trivalo::host
