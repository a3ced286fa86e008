/*
 * Supplies two text and byte primitives from Windows: lower-casing through LCMapStringEx and
 * SHA-256 through CNG. The two share no state, and each reports a system failure as an empty
 * optional, never as a partial result.
 */
#include "system_identity_primitives.h"

#include "utf16.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>

namespace trivalo::host::win32 {

std::optional<std::u16string> SystemIdentityPrimitives::lowerCase(std::u16string_view text) {
    // LCMapStringEx takes its length as an int, so a longer text is refused before the cast could
    // cut it.
    if (text.size() > INT_MAX) return std::nullopt;
    const std::wstring source = wideFromUtf16(text);
    const int length = static_cast<int>(source.size());
    // The empty locale name is the invariant locale.
    const int units = LCMapStringEx(L"", LCMAP_LOWERCASE, source.data(), length, nullptr, 0, nullptr, nullptr, 0);
    // The first call only measures. It returns 0 for a zero length, so an empty text gives no
    // value. The explicit length also keeps a terminator out of the count.
    if (units <= 0) return std::nullopt;
    std::wstring lowered(static_cast<std::size_t>(units), L'\0');
    if (LCMapStringEx(L"", LCMAP_LOWERCASE, source.data(), length, lowered.data(), units, nullptr, nullptr, 0) !=
        units) {
        return std::nullopt;
    }
    return utf16FromWide(lowered);
}

std::optional<std::array<uint8_t, 32>> SystemIdentityPrimitives::sha256(std::span<const uint8_t> bytes) {
    if (bytes.size() > ULONG_MAX) return std::nullopt;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return std::nullopt;
    }
    std::array<uint8_t, 32> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Each step runs only if the one before succeeded, while the clean-up below runs either way,
    // the hash before its provider.
    bool done = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    done = done && BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()),
                                                 static_cast<ULONG>(bytes.size()), 0));
    done = done && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) return std::nullopt;
    return digest;
}

}  // namespace trivalo::host::win32
