#pragma once

#include "wns_provider.h"

#include <optional>
#include <string_view>

namespace trivalo::host::push {

// Decodes a push notice's wire text: one flat object of at most four short strings, with exactly
// the members of one of the three notice types. The payload comes from the push service, so
// anything else (longer, nested, unknown or repeated keys, other escapes) is none, never a guess.
std::optional<WnsNotice> parseNotice(std::string_view payload);

}  // namespace trivalo::host::push
