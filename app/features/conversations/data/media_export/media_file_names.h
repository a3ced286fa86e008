#pragma once

#include "features/conversations/domain/attachment.h"

#include <QString>

#include <optional>

namespace trivalo::conversations {

// The extension a saved copy of `mimeType` takes for that kind (the type is trimmed and
// lower-cased first); none when the kind does not save that type.
std::optional<QString> savedMediaExtension(AttachmentKind kind, const QString& mimeType);

// An image's name: the first dotted part of the base name, every character outside A-Z, a-z,
// 0-9, "_" and "-" made "_", at most 80 characters, "trivalo_image" when nothing is left, and the
// extension of its type. None only when the type is no image type.
std::optional<QString> safeImageFileName(const QString& fileName, const QString& mimeType);

// A video's, audio file's or document's name: its own extension must be the one of its type;
// the stem keeps everything a file system takes. None when the name cannot be made safe.
std::optional<QString> safeMediaFileName(AttachmentKind kind, const QString& fileName, const QString& mimeType);

// The Pictures copy takes only A-Z, a-z, 0-9, "_" and "-" in a stem. A video's safe name may hold
// spaces and accents, so its stem is mapped as an image stem is, with `fallbackStem` when nothing
// of it is left.
QString picturesFileName(const QString& safeName, const QString& fallbackStem);

// An audio attachment of a saved type whose own extension is the one of that type.
bool isSupportedAudio(const Attachment& attachment);

}  // namespace trivalo::conversations
