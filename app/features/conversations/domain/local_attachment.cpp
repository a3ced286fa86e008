#include "features/conversations/domain/local_attachment.h"

namespace trivalo::conversations {

QString LocalAttachment::copyText() const {
    return kind == LocalAttachmentType::image ? QStringLiteral("[Imagem]") : name;
}

const QList<LocalAttachment>& builtInLocalAttachments() {
    static const QList<LocalAttachment> all{
        {QStringLiteral("sunset-card"), QStringLiteral("Pôr do sol"), LocalAttachmentType::image, 0xFFFFA726u, {}},
        {QStringLiteral("ocean-card"), QStringLiteral("Mar azul"), LocalAttachmentType::image, 0xFF29B6F6u, {}},
        {QStringLiteral("project-pdf"), QStringLiteral("projeto.pdf"), LocalAttachmentType::document, {},
         QStringLiteral("1,2 MB")},
        {QStringLiteral("notes-docx"), QStringLiteral("notas.docx"), LocalAttachmentType::document, {},
         QStringLiteral("320 KB")},
    };
    return all;
}

QList<LocalAttachment> builtInLocalAttachments(LocalAttachmentType type) {
    const bool images = type == LocalAttachmentType::image;
    QList<LocalAttachment> offered;
    for (const LocalAttachment& attachment : builtInLocalAttachments()) {
        if ((attachment.kind == LocalAttachmentType::image) == images) offered.append(attachment);
    }
    return offered;
}

}  // namespace trivalo::conversations
