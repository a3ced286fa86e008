#pragma once

#include "notices/activation_identity.h"

namespace trivalo::host::win32 {

// Lower case under the invariant locale and SHA-256 through CNG: what Windows itself computes.
class SystemIdentityPrimitives final : public notices::IdentityPrimitives {
public:
    std::optional<std::u16string> lowerCase(std::u16string_view text) override;
    std::optional<std::array<uint8_t, 32>> sha256(std::span<const uint8_t> bytes) override;
};

}  // namespace trivalo::host::win32
