#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// What the user chose to send from the chat's attachment controls.
enum class LocalAttachmentType { image, video, audio, document, camera };

// A simulated attachment of the local mode: it lives only in memory and is drawn from these
// fields alone (an image is a tile of its colour). Only images and documents are ever made.
struct LocalAttachment {
    QString id;
    QString name;
    LocalAttachmentType kind = LocalAttachmentType::document;
    // ARGB; every image has one, documents none.
    std::optional<std::uint32_t> color;
    std::optional<QString> sizeLabel;

    // What copying such a message puts on the clipboard: an image has no text of its own.
    QString copyText() const;

    friend bool operator==(const LocalAttachment&, const LocalAttachment&) = default;
};

// The four attachments the local mode offers: two images, then two documents.
const QList<LocalAttachment>& builtInLocalAttachments();

// The built-in attachments offered for a kind: the images for `image`, the documents otherwise.
QList<LocalAttachment> builtInLocalAttachments(LocalAttachmentType type);

}  // namespace trivalo::conversations
