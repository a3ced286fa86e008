#pragma once

#include "notices/activation_identity.h"

namespace trivalo::host {

// Lower case and SHA-256 through Qt, for deriving the activation identity on this machine.
class QtIdentityPrimitives final : public notices::IdentityPrimitives {
public:
    std::optional<std::u16string> lowerCase(std::u16string_view text) override;
    std::optional<std::array<uint8_t, 32>> sha256(std::span<const uint8_t> bytes) override;
};

}  // namespace trivalo::host
