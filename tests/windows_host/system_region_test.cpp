#include "system_region.h"

#include <gtest/gtest.h>

#include <QHash>

namespace trivalo::host {
namespace {

TEST(SystemRegionTest, TheFirstSourceThatNamesAPlaceGivesTheRegion) {
    using Env = QHash<QString, QString>;
    struct Case {
        const char* name;
        QLocale::Territory locale;
        Env environment;
        QLocale::Territory timeZone;
        std::optional<QString> region;
    } cases[] = {
        {"the locale's territory first", QLocale::Portugal, {{"LANG", "pt_BR.UTF-8"}}, QLocale::Germany, "PT"},
        {"C.UTF-8 everywhere, the zone decides", QLocale::AnyTerritory,
         {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}}, QLocale::Brazil, "BR"},
        {"LC_ALL before LC_MESSAGES and LANG", QLocale::AnyTerritory,
         {{"LC_ALL", "de_AT.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "en_US"}}, QLocale::Brazil, "AT"},
        {"LC_MESSAGES before LANG", QLocale::AnyTerritory, {{"LC_MESSAGES", "fr_CA"}, {"LANG", "en_US"}},
         QLocale::AnyTerritory, "CA"},
        {"a variable without territory is passed over", QLocale::AnyTerritory,
         {{"LC_ALL", "C"}, {"LC_MESSAGES", "POSIX"}, {"LANG", "es_MX.UTF-8@euro"}}, QLocale::AnyTerritory, "MX"},
        {"an area code is no country", QLocale::AnyTerritory, {{"LANG", "es_419.UTF-8"}}, QLocale::Chile, "CL"},
        {"lower case is no territory", QLocale::AnyTerritory, {{"LANG", "pt_br"}}, QLocale::AnyTerritory, std::nullopt},
        {"a locale of the whole world names no place", QLocale::World, {}, QLocale::Japan, "JP"},
        {"nothing anywhere", QLocale::AnyTerritory, {{"LANG", "C.UTF-8"}}, QLocale::AnyTerritory, std::nullopt},
    };
    for (const Case& c : cases) {
        const Env environment = c.environment;
        const RegionSources sources{c.locale, [environment](const char* name) {
                                        return environment.value(QString::fromLatin1(name));
                                    },
                                    c.timeZone};
        EXPECT_EQ(regionFromSources(sources), c.region) << c.name;
    }
    EXPECT_EQ(regionFromSources(RegionSources{}), std::nullopt) << "no environment reader at all";
}

}  // namespace
}  // namespace trivalo::host
