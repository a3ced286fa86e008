#include "system_region.h"

#include <QLocale>

namespace trivalo::host {

std::optional<QString> systemRegionSetting() {
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory) return std::nullopt;
    return QLocale::territoryToCode(territory);
}

}  // namespace trivalo::host
