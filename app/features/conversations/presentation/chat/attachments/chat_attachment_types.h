#pragma once

#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/local_attachment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::conversations {

// The wire key of a kind ("image", "video", "audio", "document", "camera") and back; any other
// text is no kind.
QString toKey(LocalAttachmentType type);
std::optional<LocalAttachmentType> localAttachmentTypeFromKey(const QString& key);
// The kind the upload queue records; the camera's photo is an image.
AttachmentKind attachmentKindOf(LocalAttachmentType type);

// The text after the file name's last ".", or the whole name without one, lower-cased.
QString attachmentExtension(const QString& fileName);

// The type a picked image, video or document is sent as, by its extension; none refuses the
// file. Audio is typed by its content (classifyAudioAttachment), never here.
std::optional<QString> attachmentMimeType(const QString& extension, LocalAttachmentType type);

// The extensions (lower-case) whose files a kind can send, for the file picker's filter: the
// image, video and audio names the rules above type; none for documents, which take any file.
QStringList acceptedAttachmentExtensions(LocalAttachmentType type);

// The type of an audio file from its extension and its first bytes: an "mp3" that starts with an
// ID3 tag or an MPEG audio frame header, an "ogg" that starts with the Ogg capture pattern.
std::optional<QString> classifyAudioAttachment(const QString& extension, const QByteArray& head);

// Whether the first bytes of a file are those of the image type it is about to be sent as: an
// extension alone would let any file through as a picture the receivers then fail to draw.
bool imageBytesMatchType(const QString& mimeType, const QByteArray& head);

// How many first bytes the checks above read.
inline constexpr qsizetype attachmentHeadBytes = 12;

// The name a picked file is sent under: a file named like one of our sticker files would be taken
// for a sticker by every receiver, so it goes as "photo-" + its name.
QString attachmentSendName(const QString& fileName);

}  // namespace trivalo::conversations
