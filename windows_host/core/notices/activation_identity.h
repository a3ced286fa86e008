#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trivalo::host::notices {

// A GUID in the system's layout: the first three fields are numbers, the last eight bytes raw.
struct ClassId {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    friend bool operator==(const ClassId&, const ClassId&) = default;
};

// Who this installation is to the desktop's notification system: the same program path and
// display name give the same identity in any letter case, so a restart finds its own toasts,
// registry keys and shortcut again, while a moved installation gets its own.
struct ActivationIdentity {
    std::u16string aumid;   // "Desktop.Messaging." and 32 lower-case hex digits
    std::u16string suffix;  // the last 12 characters of aumid, for the shortcut's file name
    ClassId clsid;          // the toast activator's class
};

inline constexpr std::u16string_view kAumidPrefix = u"Desktop.Messaging.";
inline constexpr std::size_t kMaxExecutablePathUnits = 32767;
inline constexpr std::size_t kMaxDisplayNameUnits = 256;

// The two things the derivation takes from the system, so that it matches what the system
// itself would compute (its invariant lower-casing; its SHA-256).
class IdentityPrimitives {
public:
    virtual ~IdentityPrimitives() = default;
    // Lower case under the invariant locale; nothing on failure.
    virtual std::optional<std::u16string> lowerCase(std::u16string_view text) = 0;
    virtual std::optional<std::array<uint8_t, 32>> sha256(std::span<const uint8_t> bytes) = 0;
};

// From the SHA-256 of the lower-cased "path LF name" as UTF-16LE: the AUMID from digest bytes
// 0..15 as hex, the class id from the same bytes in memory order marked as a version-8,
// RFC 4122 variant GUID. Nothing when the path is not 1..32767 units or the system fails.
std::optional<ActivationIdentity> deriveActivationIdentity(std::u16string_view executablePath,
                                                           std::u16string_view displayName,
                                                           IdentityPrimitives& system);

// A display name the server can be started with: 1..256 units, no NUL.
bool isActivatorDisplayName(std::u16string_view displayName);

// The registry form: upper-case hex in 8-4-4-4-12 groups within braces (38 characters).
std::u16string classIdRegistryText(const ClassId& id);

}  // namespace trivalo::host::notices
