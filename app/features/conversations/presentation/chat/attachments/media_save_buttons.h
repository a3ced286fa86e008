#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/application/attachments/media_export_controllers.h"
#include "features/conversations/domain/attachment.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The save button beside a downloaded photo or video (the tiles, the image preview): its look
// follows the kind's save state of this attachment, a press saves through the kind's controller
// and asks the view for a snack bar with the outcome. It draws nothing where the destination is
// not offered or nobody is signed in. Texts are Portuguese keys, shown through the translator.
class MediaSaveButton : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the attachment tiles")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)

public:
    // The labels of one kind: the saving, saved and resting tooltips and accessibility labels,
    // and the snack bars of each answer.
    struct Texts {
        QString keyPrefix;
        QString toolTipSaving, toolTipSaved, toolTipIdle;
        QString labelSaving, labelSaved, labelIdle;
        QString savedNotice, unsupportedNotice;
    };

    // What the button answers a press with: a snack bar text, or none.
    using Save = std::function<QCoro::Task<std::optional<QString>>(Attachment)>;

    struct Inputs {
        Attachment attachment;
        bool offered = false;   // the destination exists here
        bool signedIn = false;
        // The kind's controller (its states) and its save; the controller may go with the session.
        QPointer<MediaExportStatesController> controller;
        Save save;
    };

    MediaSaveButton(Texts texts, Inputs inputs, QObject* parent = nullptr);
    ~MediaSaveButton() override;

    bool shown() const { return _inputs.offered && _inputs.signedIn && _inputs.controller; }
    bool saving() const { return entry().status == MediaExportStatus::saving; }
    bool saved() const { return entry().status == MediaExportStatus::saved; }
    QString key() const { return _texts.keyPrefix + _inputs.attachment.id; }
    QString toolTip() const;
    QString accessibleName() const;

    // Saves the attachment; the outcome comes back as snackBar unless the answer was discarded
    // or the button is gone by then.
    Q_INVOKABLE void press();

signals:
    void changed();
    // The view hides the snack bar it shows and shows this text instead.
    void snackBar(const QString& text);

protected:
    // A controller's answers and exceptions as the snack bar texts of its kind.
    template <class Member>
    static Save saveThrough(QPointer<MediaExportController<Member>> controller, Texts texts);

private:
    MediaExportState entry() const;

    Texts _texts;
    Inputs _inputs;
    QMetaObject::Connection _following;
};

// "save-image-to-gallery-<id>".
class SaveImageToGalleryButton final : public MediaSaveButton {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the attachment tiles")

public:
    SaveImageToGalleryButton(Attachment attachment, bool offered, bool signedIn,
                             QPointer<ImageGalleryExportController> controller, QObject* parent = nullptr);
    // Over the session's providers (none open: nothing is drawn).
    static std::unique_ptr<SaveImageToGalleryButton> fromScope(Attachment attachment,
                                                                state::ProviderContainer* session,
                                                                QObject* parent = nullptr);
    static Texts texts();
};

// "save-video-to-gallery-<id>".
class SaveVideoToGalleryButton final : public MediaSaveButton {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the attachment tiles")

public:
    SaveVideoToGalleryButton(Attachment attachment, bool offered, bool signedIn,
                             QPointer<VideoGalleryExportController> controller, QObject* parent = nullptr);
    static std::unique_ptr<SaveVideoToGalleryButton> fromScope(Attachment attachment,
                                                                state::ProviderContainer* session,
                                                                QObject* parent = nullptr);
    static Texts texts();
};

}  // namespace trivalo::conversations
