#pragma once

#include "base/json_reading.h"
#include "features/conversations/domain/attachment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// A file the user chose to send. Kept in the upload queue in its JSON form.
struct PickedAttachmentFile {
    QString path;  // absolute
    QString name;  // trimmed; sent as the attachment's file name
    QString mimeType;
    AttachmentKind kind = AttachmentKind::document;
    std::int64_t size = 0;  // when picked; always above 0
    bool voiceNote = false;  // recorded in the app
    std::optional<std::int64_t> durationMs;

    // A voice note the app itself could have recorded: at most 10 MiB and a valid note.
    bool validRecordedNote() const;

    formatting::Json toJson() const;
    // Fails with formatting::FormatException ("Invalid queued attachment file.", "… kind.",
    // "Invalid queued audio metadata." or "Invalid queued voice note.").
    static PickedAttachmentFile fromJson(const formatting::Json& json);

    friend bool operator==(const PickedAttachmentFile&, const PickedAttachmentFile&) = default;
};

}  // namespace trivalo::conversations
