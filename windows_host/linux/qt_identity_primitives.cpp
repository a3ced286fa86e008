/*
 * Lower-cases UTF-16 text and hashes bytes through Qt, returning standard containers that own
 * their data.
 */
#include "qt_identity_primitives.h"

#include <QCryptographicHash>
#include <QString>

#include <algorithm>

namespace trivalo::host {

std::optional<std::u16string> QtIdentityPrimitives::lowerCase(std::u16string_view text) {
    // Unicode's own mapping, the same in every language, as the invariant locale's is.
    const QString lowered = QStringView(text.data(), static_cast<qsizetype>(text.size())).toString().toLower();
    // The explicit length keeps embedded zero characters, and the copy is made before the
    // temporary string goes away.
    return std::u16string(reinterpret_cast<const char16_t*>(lowered.utf16()), static_cast<std::size_t>(lowered.size()));
}

std::optional<std::array<uint8_t, 32>> QtIdentityPrimitives::sha256(std::span<const uint8_t> bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
    std::array<uint8_t, 32> result{};
    // The copy below runs to the digest's length, not the array's, so any size but 32 must stop
    // here.
    if (digest.size() != static_cast<qsizetype>(result.size())) return std::nullopt;
    std::copy(digest.begin(), digest.end(), result.begin());
    return result;
}

}  // namespace trivalo::host
