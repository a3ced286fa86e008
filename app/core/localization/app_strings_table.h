#pragma once

#include <cstddef>

namespace trivalo::localization::detail {

// One row of the Portuguese-to-English interface table, as UTF-8 literals.
struct UiLabelEntry {
    const char* portuguese;
    const char* english;
};

extern const UiLabelEntry kUiLabelEntries[];
extern const std::size_t kUiLabelEntryCount;

}  // namespace trivalo::localization::detail
