#include "features/conversations/domain/picked_attachment_file.h"

namespace trivalo::conversations {

namespace {

constexpr std::int64_t maxRecordedNoteBytes = 10 * 1024 * 1024;

const QString fileError = QStringLiteral("Invalid queued attachment file.");

}  // namespace

bool PickedAttachmentFile::validRecordedNote() const {
    return voiceNote && size > 0 && size <= maxRecordedNoteBytes &&
           isValidVoiceNote(durationMs, name, kind, mimeType);
}

formatting::Json PickedAttachmentFile::toJson() const {
    formatting::Json json = formatting::Json::object();
    json["path"] = formatting::toUtf8(path);
    json["name"] = formatting::toUtf8(name);
    json["mimeType"] = formatting::toUtf8(mimeType);
    json["kind"] = formatting::toUtf8(toWire(kind));
    json["size"] = size;
    if (voiceNote) {
        json["voiceNote"] = true;
    }
    if (durationMs) {
        json["durationMs"] = *durationMs;
    }
    return json;
}

PickedAttachmentFile PickedAttachmentFile::fromJson(const formatting::Json& json) {
    using formatting::FormatException;
    if (!json.is_object()) {
        throw FormatException(fileError);
    }
    auto text = [&json](std::string_view key) -> std::optional<QString> {
        const formatting::Json* value = formatting::findField(json, key);
        if (!value || !formatting::isText(*value)) {
            return std::nullopt;
        }
        return formatting::toQString(*value);
    };
    const auto path = text("path");
    const auto name = text("name");
    const auto mimeType = text("mimeType");
    const auto kind = text("kind");
    const formatting::Json* sizeValue = formatting::findField(json, "size");
    const auto size = sizeValue ? formatting::integerValue(*sizeValue) : std::nullopt;
    if (!path || path->isEmpty() || !name || formatting::isBlank(*name) || !mimeType ||
        formatting::isBlank(*mimeType) || !kind || !size || *size <= 0) {
        throw FormatException(fileError);
    }
    const auto parsedKind = attachmentKindFromWire(*kind);
    if (!parsedKind) {
        throw FormatException(QStringLiteral("Invalid queued attachment kind."));
    }
    const formatting::Json* flag = formatting::findField(json, "voiceNote");
    const formatting::Json* duration = formatting::findField(json, "durationMs");
    std::optional<std::int64_t> durationMs;
    if (duration && !duration->is_null()) {
        durationMs = formatting::integerValue(*duration);
        if (!durationMs || *durationMs < 0) {
            throw FormatException(QStringLiteral("Invalid queued audio metadata."));
        }
    }
    if (flag && !(flag->is_boolean() && flag->get<bool>())) {
        throw FormatException(QStringLiteral("Invalid queued audio metadata."));
    }
    PickedAttachmentFile file{*path,  formatting::trimText(*name), formatting::trimText(*mimeType), *parsedKind,
                              *size, flag != nullptr,              durationMs};
    if (file.voiceNote && !file.validRecordedNote()) {
        throw FormatException(QStringLiteral("Invalid queued voice note."));
    }
    return file;
}

}  // namespace trivalo::conversations
