#include "activation_identity.h"

#include <vector>

namespace trivalo::host::notices {
namespace {

constexpr char16_t kLowerHex[] = u"0123456789abcdef";
constexpr char16_t kUpperHex[] = u"0123456789ABCDEF";

template <typename Number>
void appendHex(std::u16string& out, Number value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kUpperHex[(value >> shift) & 0xF]);
}

}  // namespace

std::optional<ActivationIdentity> deriveActivationIdentity(std::u16string_view executablePath,
                                                           std::u16string_view displayName,
                                                           IdentityPrimitives& system) {
    if (executablePath.empty() || executablePath.size() > kMaxExecutablePathUnits) return std::nullopt;
    std::u16string text;
    text.reserve(executablePath.size() + 1 + displayName.size());
    text.append(executablePath).append(u"\n").append(displayName);
    const std::optional<std::u16string> lowered = system.lowerCase(text);
    if (!lowered || lowered->empty()) return std::nullopt;

    std::vector<uint8_t> bytes;
    bytes.reserve(lowered->size() * 2);
    for (char16_t unit : *lowered) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    const std::optional<std::array<uint8_t, 32>> digest = system.sha256(bytes);
    if (!digest) return std::nullopt;
    const std::array<uint8_t, 32>& d = *digest;

    ActivationIdentity identity;
    identity.aumid.assign(kAumidPrefix);
    for (std::size_t i = 0; i < 16; ++i) {
        identity.aumid.push_back(kLowerHex[d[i] >> 4]);
        identity.aumid.push_back(kLowerHex[d[i] & 0xF]);
    }
    identity.suffix = identity.aumid.substr(identity.aumid.size() - 12);

    ClassId& id = identity.clsid;
    id.data1 = static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 | static_cast<uint32_t>(d[2]) << 16 |
               static_cast<uint32_t>(d[3]) << 24;
    id.data2 = static_cast<uint16_t>(d[4] | d[5] << 8);
    id.data3 = static_cast<uint16_t>(d[6] | d[7] << 8);
    for (std::size_t i = 0; i < 8; ++i) id.data4[i] = d[8 + i];
    id.data3 = static_cast<uint16_t>((id.data3 & 0x0FFF) | 0x8000);
    id.data4[0] = static_cast<uint8_t>((id.data4[0] & 0x3F) | 0x80);
    return identity;
}

bool isActivatorDisplayName(std::u16string_view displayName) {
    return !displayName.empty() && displayName.size() <= kMaxDisplayNameUnits &&
           displayName.find(u'\0') == std::u16string_view::npos;
}

std::u16string classIdRegistryText(const ClassId& id) {
    std::u16string text;
    text.reserve(38);
    text.push_back(u'{');
    appendHex(text, id.data1, 8);
    text.push_back(u'-');
    appendHex(text, id.data2, 4);
    text.push_back(u'-');
    appendHex(text, id.data3, 4);
    text.push_back(u'-');
    appendHex(text, id.data4[0], 2);
    appendHex(text, id.data4[1], 2);
    text.push_back(u'-');
    for (std::size_t i = 2; i < 8; ++i) appendHex(text, id.data4[i], 2);
    text.push_back(u'}');
    return text;
}

}  // namespace trivalo::host::notices
