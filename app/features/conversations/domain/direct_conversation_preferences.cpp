/*
 * Keeps the archive, pin and mute state of a direct conversation consistent, reads and writes its
 * strict JSON form, and tells whether a mute is still in force. The constructor guards the rules
 * with argument errors for calling code, while the reader tests the same rules beforehand so that
 * bad input surfaces as a format error. Expiry times pass through the timestamp parser, which
 * demands an explicit zone.
 */
#include "features/conversations/domain/direct_conversation_preferences.h"

#include <QRegularExpression>

namespace trivalo::conversations {

using formatting::ArgumentError;
using formatting::FormatException;
using formatting::Instant;
using formatting::Json;

namespace {

// Shared by the constructor and the reader, so both report a broken rule in the same words under
// different exception types.
const QString kArchivedPinned = QStringLiteral("Archived conversations cannot be pinned.");
const QString kUnmutedExpiry = QStringLiteral("Unmuted conversations cannot expire.");

}  // namespace

DirectConversationPreferences::DirectConversationPreferences(bool isArchived, bool isPinned, bool isMuted,
                                                             std::optional<Instant> muteExpiresAt)
    : _isArchived(isArchived), _isPinned(isPinned), _isMuted(isMuted) {
    if (isArchived && isPinned) throw ArgumentError(kArchivedPinned);
    if (!isMuted && muteExpiresAt) throw ArgumentError(kUnmutedExpiry);
    if (muteExpiresAt) _muteExpiresAt = muteExpiresAt->toUtc();
}

DirectConversationPreferences DirectConversationPreferences::fromJson(const Json& json) {
    const QString invalid = QStringLiteral("Invalid direct conversation preferences.");
    formatting::requireObject(json);
    // The count rules out extra keys, so a caller holding a larger object must copy out just these
    // four.
    if (json.size() != 4) throw FormatException(invalid);
    const bool isArchived = formatting::readBool(json, "isArchived", invalid);
    const bool isPinned = formatting::readBool(json, "isPinned", invalid);
    const bool isMuted = formatting::readBool(json, "isMuted", invalid);

    const QString invalidExpiry = QStringLiteral("Invalid mute expiry.");
    const Json* expiry = formatting::findField(json, "muteExpiresAt");
    std::optional<Instant> muteExpiresAt;
    // A fourth key other than "muteExpiresAt" leaves the expiry unset, as a null would.
    if (expiry != nullptr && !expiry->is_null()) {
        if (!expiry->is_string()) throw FormatException(invalidExpiry);
        muteExpiresAt = tryParseUtcTimestamp(formatting::toQString(*expiry));
        if (!muteExpiresAt) throw FormatException(invalidExpiry);
    }
    // Must come before the constructor call, whose ArgumentError would replace the FormatException
    // that DirectConversationUserStateEvent::tryParse catches. With both rules broken, the expiry
    // is reported here, whereas the constructor reports the pin.
    if (!isMuted && muteExpiresAt) throw FormatException(kUnmutedExpiry);
    if (isArchived && isPinned) throw FormatException(kArchivedPinned);
    return DirectConversationPreferences(isArchived, isPinned, isMuted, muteExpiresAt);
}

Json DirectConversationPreferences::toJson() const {
    Json json = Json::object();
    json["isArchived"] = _isArchived;
    json["isPinned"] = _isPinned;
    json["isMuted"] = _isMuted;
    json["muteExpiresAt"] = _muteExpiresAt ? formatting::instantJson(*_muteExpiresAt) : Json(nullptr);
    return json;
}

bool DirectConversationPreferences::isEffectivelyMuted(const Instant& now) const noexcept {
    // Nothing clears the flag when the time passes, so isMuted() can still be true after the mute
    // has ended.
    return _isMuted && (!_muteExpiresAt || now < *_muteExpiresAt);
}

std::optional<Instant> tryParseUtcTimestamp(const QString& text) {
    // Anchored with \z because $ would also match before a final newline.
    // "2030-01-01T12:00:00+02:00" passes and becomes 10:00 UTC; the same text ending in "+0200",
    // or with no zone, is refused.
    static const QRegularExpression numericOffset(QStringLiteral("[+-][0-9]{2}:[0-9]{2}\\z"));
    if (!text.endsWith(QLatin1Char('Z')) && !numericOffset.match(text).hasMatch()) return std::nullopt;
    const auto instant = Instant::parseIso8601(text);
    if (!instant) return std::nullopt;
    return instant->toUtc();
}

}  // namespace trivalo::conversations
