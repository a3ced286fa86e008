#pragma once

#include <QString>

#include <optional>

namespace trivalo::host {

// The user's region on this machine: the territory of the system locale as its two-letter code
// (none when the locale names no territory).
std::optional<QString> systemRegionSetting();

}  // namespace trivalo::host
