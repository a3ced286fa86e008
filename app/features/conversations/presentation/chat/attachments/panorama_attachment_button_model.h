#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/presentation/chat/attachments/attachment_chooser.h"
#include "features/conversations/presentation/chat/attachments/chat_attachment_types.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace trivalo::conversations {

// The attachment button of the panorama-family layouts: it opens the attachment sheet and turns
// its answer into one of the composer's callbacks. An answer that arrives once the composer no
// longer accepts input (a send began, the connection went) is dropped.
class PanoramaAttachmentButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat's composer")
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY buttonEnabledChanged)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetOpenChanged)
    Q_PROPERTY(bool cameraOffered READ cameraOffered NOTIFY cameraOfferedChanged)
    Q_PROPERTY(bool pollAvailable READ pollAvailable NOTIFY pollAvailableChanged)
    Q_PROPERTY(bool locationAvailable READ locationAvailable NOTIFY locationAvailableChanged)
    Q_PROPERTY(bool contactAvailable READ contactAvailable NOTIFY contactAvailableChanged)
    // The sheet's tiles (roles: key, label, glyph, symbol, tint, available), as offered when it opened.
    Q_PROPERTY(trivalo::models::IdListModel* entries READ entries CONSTANT)

public:
    struct Inputs {
        bool enabled = false;
        bool mediaAllowed = false;
        std::function<void(LocalAttachmentType)> onAttachment;
        std::function<void()> onPoll;
        std::function<void()> onLocation;
        std::function<void()> onContact;
    };

    explicit PanoramaAttachmentButtonModel(QObject* parent = nullptr);

    // The composer's flags and callbacks as they stand now.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return _inputs; }

    bool buttonEnabled() const { return _inputs.enabled && !_sheetOpen; }
    bool sheetOpen() const { return _sheetOpen; }
    // What the sheet offers: fixed when it opens, so it does not change under the user's finger.
    bool cameraOffered() const { return _offer.camera; }
    bool pollAvailable() const { return _offer.poll; }
    bool locationAvailable() const { return _offer.location; }
    bool contactAvailable() const { return _offer.contact; }
    models::IdListModel* entries() const { return _entries; }
    const std::vector<AttachmentChooserEntry>& entryList() const { return _entries->items(); }

    // The sheet's grid for the width its tiles have and the interface's text scale.
    Q_INVOKABLE static int columns(qreal availableWidth, qreal textScale) {
        return attachmentChooserColumns(availableWidth, textScale);
    }
    Q_INVOKABLE static qreal tileWidth(qreal availableWidth, int columns) {
        return attachmentChooserTileWidth(availableWidth, columns);
    }

    Q_INVOKABLE void press();
    // The sheet's answer: "image", "camera", "video", "audio", "document", "location", "contact",
    // "poll", or empty when it closed without one.
    Q_INVOKABLE void answer(const QString& key);

signals:
    void buttonEnabledChanged();
    void sheetOpenChanged();
    void cameraOfferedChanged();
    void pollAvailableChanged();
    void locationAvailableChanged();
    void contactAvailableChanged();

private:
    Inputs _inputs;
    AttachmentChooserOffer _offer;
    models::IdListModelOf<AttachmentChooserEntry>* _entries = nullptr;
    bool _sheetOpen = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
