#pragma once

#include "features/conversations/domain/attachment.h"
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::conversations {

// The full-screen view of a received image: its file name as the title, the cached file fitted
// in, zoomable and pannable.
class AttachmentImagePreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openAttachmentImagePreviewPage")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(QString attachmentId READ attachmentId CONSTANT)
    // Whether the file draws at all (a broken-image mark stands for it otherwise).
    Q_PROPERTY(bool decodable READ decodable CONSTANT)
    // The page's one action: saving the image into the user's pictures (null: none).
    Q_PROPERTY(trivalo::conversations::MediaSaveButton* saveButton READ saveButton CONSTANT)

public:
    AttachmentImagePreviewModel(Attachment attachment, QString file, std::function<void()> leave,
                                QObject* parent = nullptr);

    QString title() const { return _attachment.fileName; }
    QString imageUrl() const;
    QString attachmentId() const { return _attachment.id; }
    bool decodable() const { return _decodable; }
    MediaSaveButton* saveButton() const { return _saveButton.get(); }
    // Takes the page's save button; its snack bars go to `notice`.
    void setSaveButton(std::unique_ptr<MediaSaveButton> button, std::function<void(const QString&)> notice);
    const Attachment& attachment() const { return _attachment; }
    const QString& file() const { return _file; }

    Q_INVOKABLE void back();

private:
    Attachment _attachment;
    QString _file;
    bool _decodable = false;
    std::function<void()> _leave;
    std::unique_ptr<MediaSaveButton> _saveButton;
};

// Pushes the preview of `file` (the cached copy of `attachment`) on `navigator`; its back action
// returns to the chat.
// `saveButton` (none: no action) is made for the attachment and tells its outcome through `notice`.
void openAttachmentImagePreviewPage(navigation::Navigator& navigator, Attachment attachment, QString file,
                                    std::function<std::unique_ptr<MediaSaveButton>(const Attachment&)> saveButton = {},
                                    std::function<void(const QString&)> notice = {});

}  // namespace trivalo::conversations
