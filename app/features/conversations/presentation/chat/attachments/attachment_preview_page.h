#pragma once

#include "features/conversations/domain/local_attachment.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::conversations {

// One local attachment full size: an image as a square of its colour, anything else as a card
// with its name and size. The page has nothing to do but close.
class AttachmentPreviewPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openAttachmentPreviewPage")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool image READ image CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QString sizeLabel READ sizeLabel CONSTANT)

public:
    AttachmentPreviewPageModel(LocalAttachment attachment, navigation::Navigator* navigator, QObject* parent = nullptr);

    QString title() const { return _attachment.name; }
    bool image() const { return _attachment.kind == LocalAttachmentType::image; }
    // Transparent for an attachment without a colour.
    QColor color() const;
    QString sizeLabel() const { return _attachment.sizeLabel.value_or(QString()); }

    Q_INVOKABLE void back();

private:
    LocalAttachment _attachment;
    QPointer<navigation::Navigator> _navigator;
};

// Pushes the preview of `attachment` on `navigator`.
void openAttachmentPreviewPage(navigation::Navigator& navigator, const LocalAttachment& attachment);

}  // namespace trivalo::conversations
