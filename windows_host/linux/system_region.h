#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace trivalo::host {

// What this machine says about where the user is, in the order it is asked: the system locale's
// territory, the locale variables a shell sets (LC_ALL, LC_MESSAGES, LANG), then the territory of
// the system time zone. "C.UTF-8", common on Linux, names no territory, and a new user must not be
// left without a region when a later source knows one.
struct RegionSources {
    QLocale::Territory localeTerritory = QLocale::AnyTerritory;
    // One environment variable's value; empty when it is not set.
    std::function<QString(const char* name)> environment;
    QLocale::Territory timeZoneTerritory = QLocale::AnyTerritory;
};

// The first usable two-letter region of `sources` (see DeviceRegionChannel::regionFrom), or none.
std::optional<QString> regionFromSources(const RegionSources& sources);

// The territory of a POSIX locale name "language[_TERRITORY][.codeset][@modifier]", or none.
std::optional<QString> territoryOfLocaleName(const QString& name);

// The sources of this process and machine.
RegionSources systemRegionSources();

// The user's region on this machine as a two-letter code (none when no source names one).
std::optional<QString> systemRegionSetting();

}  // namespace trivalo::host
