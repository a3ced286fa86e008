/*
 * Reads, checks and writes the attachments of a message, and ties sticker file names to their
 * digests. Incoming elements pass through AttachmentDto, which trims texts, checks ranges and
 * brings times to UTC, before they become plain Attachment values; outgoing ones take the same way
 * back. The single reader throws on the first broken rule, and the list reader catches that and
 * drops just the element concerned.
 */
#include "features/conversations/domain/attachment.h"

#include "features/conversations/domain/message_text_rules.h"

#include <QHashFunctions>

namespace trivalo::conversations {

using formatting::Json;

namespace {

constexpr std::int64_t kMaxVoiceNoteMs = 300000;
constexpr std::int64_t kMaxStickerBytes = 1100000;
constexpr std::int64_t kStickerSide = 512;

const QString kStickerPrefix = QStringLiteral("sticker-v1-");
const QString kStickerSuffix = QStringLiteral(".png");

QString invalid(std::string_view key) {
    return QStringLiteral("Invalid attachment ") + QString::fromLatin1(key.data(), qsizetype(key.size()))
        + QLatin1Char('.');
}

// Being noreturn, it lets the readers below use their pointer or optional straight after the check
// that calls it.
[[noreturn]] void fail(std::string_view key) { throw formatting::FormatException(invalid(key)); }

// A JSON string, trimmed, non-empty and within `maxLength` code units after trimming.
QString trimmedText(const Json& json, std::string_view key, qsizetype maxLength = -1) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || !value->is_string()) fail(key);
    QString text = formatting::trimText(formatting::toQString(*value));
    // The limit applies to the trimmed text, so a 255-character file name followed by a space
    // still passes. A negative `maxLength` switches the limit off, as for ids.
    if (text.isEmpty() || (maxLength >= 0 && text.size() > maxLength)) fail(key);
    return text;
}

std::int64_t integerAtLeast(const Json& json, std::string_view key, std::int64_t minimum) {
    return formatting::readInteger(json, key, invalid(key), minimum);
}

std::optional<std::int64_t> optionalIntegerAtLeast(const Json& json, std::string_view key, std::int64_t minimum) {
    // Only absence is forgiven: a key that is there with a value below the minimum, such as a
    // width of 0, fails instead of counting as missing.
    if (!formatting::hasKey(json, key)) return std::nullopt;
    return integerAtLeast(json, key, minimum);
}

// Attachment times must carry a zone ("Z" or a "+hh:mm" offset): a zone-less text would be read as
// the local time of whichever computer reads it.
bool endsWithZone(const QString& text) {
    if (text.endsWith(u'Z')) return true;
    const qsizetype n = text.size();
    // An offset takes six characters, so this check also keeps the indexes below inside the text.
    // In "10:00:00+02:00" the sign is at n - 6 and the colon at n - 3; an ending without the
    // colon, "+0200", is refused.
    if (n < 6) return false;
    const auto digit = [&text](qsizetype i) { return text.at(i) >= u'0' && text.at(i) <= u'9'; };
    return (text.at(n - 6) == u'+' || text.at(n - 6) == u'-') && digit(n - 5) && digit(n - 4)
        && text.at(n - 3) == u':' && digit(n - 2) && digit(n - 1);
}

formatting::Instant zonedInstant(const Json& json, std::string_view key) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || !value->is_string()) fail(key);
    const QString text = formatting::trimText(formatting::toQString(*value));
    if (!endsWithZone(text)) fail(key);
    const auto instant = formatting::Instant::parseIso8601(text);
    if (!instant) fail(key);
    return instant->toUtc();
}

template <typename Enum>
Enum enumValue(const Json& json, std::string_view key, std::optional<Enum> (*fromWire)(const QString&)) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || !value->is_string()) fail(key);
    // The text is trimmed before the lookup, but its case must match the wire spelling exactly.
    const auto member = fromWire(formatting::trimText(formatting::toQString(*value)));
    if (!member) fail(key);
    return *member;
}

}  // namespace

QString toWire(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::image: return QStringLiteral("image");
    case AttachmentKind::document: return QStringLiteral("document");
    case AttachmentKind::audio: return QStringLiteral("audio");
    case AttachmentKind::video: return QStringLiteral("video");
    }
    return {};
}

std::optional<AttachmentKind> attachmentKindFromWire(const QString& wire) {
    // Searching through toWire keeps a single spelling for both directions. A new kind must join
    // this list as well as the switch, or it could be written but not read back.
    for (const auto kind : {AttachmentKind::image, AttachmentKind::document, AttachmentKind::audio,
                            AttachmentKind::video}) {
        if (toWire(kind) == wire) return kind;
    }
    return std::nullopt;
}

QString toWire(AttachmentStatus status) {
    switch (status) {
    case AttachmentStatus::pending: return QStringLiteral("pending");
    case AttachmentStatus::uploading: return QStringLiteral("uploading");
    case AttachmentStatus::uploaded: return QStringLiteral("uploaded");
    case AttachmentStatus::attached: return QStringLiteral("attached");
    case AttachmentStatus::failed: return QStringLiteral("failed");
    case AttachmentStatus::expired: return QStringLiteral("expired");
    case AttachmentStatus::deleted: return QStringLiteral("deleted");
    }
    return {};
}

std::optional<AttachmentStatus> attachmentStatusFromWire(const QString& wire) {
    // The same holds for statuses: one left out of this list would be written by toWire yet
    // refused on reading.
    for (const auto status : {AttachmentStatus::pending, AttachmentStatus::uploading, AttachmentStatus::uploaded,
                              AttachmentStatus::attached, AttachmentStatus::failed, AttachmentStatus::expired,
                              AttachmentStatus::deleted}) {
        if (toWire(status) == wire) return status;
    }
    return std::nullopt;
}

Attachment Attachment::withVoiceNote(bool isVoiceNote) const {
    // The flag is set on a copy without consulting isValidVoiceNote. Checking is up to the caller,
    // because fromJson refuses a flagged file that breaks the voice-note rule.
    Attachment copy = *this;
    copy.voiceNote = isVoiceNote;
    return copy;
}

bool Attachment::isStickerFile() const {
    // Each side is judged alone: a missing width with a height of 512 passes, 512 × 300 does not.
    // The size limit is inclusive, and a file that is still uploading does not count.
    return kind == AttachmentKind::image && status == AttachmentStatus::attached
        && mimeType == QLatin1String("image/png") && size >= 1 && size <= kMaxStickerBytes
        && (!width || *width == kStickerSide) && (!height || *height == kStickerSide)
        && stickerAttachmentDigest(fileName).has_value();
}

// The order of the reads decides which key the error names when several are bad: a wrong kind is
// reported before a wrong id. The voice-note check relies on kind, name, MIME type and duration,
// so it has to come after them.
AttachmentDto AttachmentDto::fromJson(const Json& json) {
    formatting::requireObject(json);
    AttachmentDto dto;
    if (formatting::hasKey(json, "previewAttachmentId")) dto.previewAttachmentId = trimmedText(json, "previewAttachmentId");
    dto.kind = enumValue<AttachmentKind>(json, "kind", &attachmentKindFromWire);
    dto.fileName = trimmedText(json, "fileName", 255);
    dto.mimeType = trimmedText(json, "mimeType", 127);
    dto.duration = optionalIntegerAtLeast(json, "duration", 0);
    if (formatting::hasKey(json, "voiceNote")) {
        // The key may only be true, and only on a file that fits the rule. toJson leaves it out
        // when the flag is false, so that case reads back as an absent key.
        if (!formatting::readTrueOnly(json, "voiceNote")
            || !isValidVoiceNote(dto.duration, dto.fileName, dto.kind, dto.mimeType)) {
            throw formatting::FormatException(QStringLiteral("Invalid attachment voice note."));
        }
        dto.voiceNote = true;
    }
    dto.id = trimmedText(json, "id");
    dto.status = enumValue<AttachmentStatus>(json, "status", &attachmentStatusFromWire);
    dto.size = integerAtLeast(json, "size", 1);
    dto.version = integerAtLeast(json, "version", 1);
    dto.width = optionalIntegerAtLeast(json, "width", 1);
    dto.height = optionalIntegerAtLeast(json, "height", 1);
    dto.createdAt = zonedInstant(json, "createdAt");
    dto.updatedAt = zonedInstant(json, "updatedAt");
    return dto;
}

Json AttachmentDto::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "id", id);
    formatting::putText(json, "kind", toWire(kind));
    formatting::putText(json, "status", toWire(status));
    formatting::putText(json, "fileName", fileName);
    formatting::putText(json, "mimeType", mimeType);
    json["size"] = size;
    json["version"] = version;
    formatting::putOptionalInteger(json, "width", width);
    formatting::putOptionalInteger(json, "height", height);
    formatting::putOptionalInteger(json, "duration", duration);
    if (voiceNote) json["voiceNote"] = true;
    formatting::putOptionalText(json, "previewAttachmentId", previewAttachmentId);
    json["createdAt"] = formatting::instantJson(createdAt);
    json["updatedAt"] = formatting::instantJson(updatedAt);
    return json;
}

Attachment AttachmentDto::toAttachment() const {
    // Values are matched by position, so this list must follow the member order of Attachment.
    // Swapping neighbours of one type, such as width and height, would still compile.
    return Attachment{id,       kind,   status,   fileName,  mimeType,  size,      version,
                      width,    height, duration, voiceNote, previewAttachmentId, createdAt, updatedAt};
}

AttachmentDto AttachmentDto::fromAttachment(const Attachment& a) {
    // Positional too, this time against the member order of AttachmentDto; a field added to one
    // struct belongs in both conversions.
    return AttachmentDto{a.id,     a.kind,     a.status,   a.fileName,  a.mimeType,
                         a.size,   a.version,  a.width,    a.height,    a.duration,
                         a.voiceNote, a.previewAttachmentId, a.createdAt, a.updatedAt};
}

std::size_t qHash(const AttachmentDto& dto, std::size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, dto.id);
    seed = combine(seed, int(dto.kind));
    seed = combine(seed, int(dto.status));
    seed = combine(seed, dto.fileName);
    seed = combine(seed, dto.mimeType);
    seed = combine(seed, dto.size);
    seed = combine(seed, dto.version);
    // Absent numbers hash as -1, which fromJson never accepts as a value, and an absent preview id
    // hashes like an empty one. A shared hash does no harm, since operator== still tells the two
    // apart.
    seed = combine(seed, dto.width.value_or(-1));
    seed = combine(seed, dto.height.value_or(-1));
    seed = combine(seed, dto.duration.value_or(-1));
    seed = combine(seed, dto.voiceNote);
    seed = combine(seed, dto.previewAttachmentId.value_or(QString()));
    seed = combine(seed, dto.createdAt.microsecondsSinceEpoch());
    seed = combine(seed, dto.updatedAt.microsecondsSinceEpoch());
    return seed;
}

bool isValidVoiceNote(std::optional<std::int64_t> durationMs, const QString& fileName, AttachmentKind kind,
                      const QString& mimeType) {
    // The MIME type is compared exactly but the extension in any case, so "Note.M4A" passes. The
    // duration must be known and from 1 to 300000 ms; fromJson alone would accept 0 for an
    // ordinary file.
    return kind == AttachmentKind::audio && mimeType == QLatin1String("audio/mp4")
        && fileName.toLower().endsWith(QLatin1String(".m4a")) && durationMs && *durationMs >= 1
        && *durationMs <= kMaxVoiceNoteMs;
}

QString stickerAttachmentFileName(const QString& sha256) {
    if (!isLowerHex(sha256, 64)) {
        throw formatting::ArgumentError(QStringLiteral("Expected a lowercase SHA-256 digest."));
    }
    return kStickerPrefix + sha256 + kStickerSuffix;
}

std::optional<QString> stickerAttachmentDigest(const QString& fileName) {
    if (!fileName.startsWith(kStickerPrefix) || !fileName.endsWith(kStickerSuffix)) return std::nullopt;
    // The prefix has 11 characters and the suffix 4, so a full name of 79 leaves the 64 of the
    // digest. The prefix contains no dot, so the two cannot overlap and the length is never
    // negative.
    QString digest = fileName.mid(kStickerPrefix.size(), fileName.size() - kStickerPrefix.size() - kStickerSuffix.size());
    if (!isLowerHex(digest, 64)) return std::nullopt;
    return digest;
}

QList<Attachment> readMessageAttachments(const Json& value) {
    QList<Attachment> attachments;
    if (!value.is_array()) return attachments;
    for (const Json& element : value) {
        if (!element.is_object()) continue;
        try {
            // An element is appended only after fromJson has accepted all of it, so no half-read
            // attachment gets in, and the survivors keep their order.
            attachments.append(AttachmentDto::fromJson(element).toAttachment());
        } catch (const formatting::FormatException&) {
            // One unusable file must not hide the rest of the message.
        }
    }
    return attachments;
}

Json attachmentListJson(const QList<Attachment>& attachments) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json list = Json::array();
    for (const Attachment& attachment : attachments) list.push_back(AttachmentDto::fromAttachment(attachment).toJson());
    return list;
}

}  // namespace trivalo::conversations
