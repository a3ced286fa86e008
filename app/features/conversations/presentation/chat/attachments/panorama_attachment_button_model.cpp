/*
 * Opens the attachment sheet and routes its one answer to a composer callback. press() freezes the
 * current inputs into an offer and fills the tiles from it; answer() closes the sheet and checks
 * the key against both that offer and the inputs of the moment. setInputs() may run in between and
 * leaves the offer alone.
 */
#include "features/conversations/presentation/chat/attachments/panorama_attachment_button_model.h"

#include <QColor>

namespace trivalo::conversations {

PanoramaAttachmentButtonModel::PanoramaAttachmentButtonModel(QObject* parent) : QObject(parent) {
    using Entry = AttachmentChooserEntry;
    // The model is the list's parent, so Qt deletes the list with it.
    _entries = new models::IdListModelOf<Entry>(
        [](const Entry& e) { return e.key; },
        {{"key", [](const Entry& e) { return QVariant(e.key); }},
         {"label", [](const Entry& e) { return QVariant(e.label); }},
         {"glyph", [](const Entry& e) { return QVariant(e.glyph); }},
         {"symbol", [](const Entry& e) { return QVariant(e.symbol); }},
         {"tint", [](const Entry& e) { return QVariant(QColor::fromRgba(e.color)); }},
         {"available", [](const Entry& e) { return QVariant(e.enabled); }}},
        this);
    _entries->setItems(attachmentChooserEntries(_offer));
    _changes.start();
}

void PanoramaAttachmentButtonModel::setInputs(Inputs inputs) {
    _inputs = std::move(inputs);
    _changes.publish();
}

void PanoramaAttachmentButtonModel::press() {
    if (_sheetOpen || !_inputs.enabled) return;
    _sheetOpen = true;
    // A tile counts as offered when its callback is set: with onPoll set and onLocation empty,
    // poll is true and location false.
    _offer = AttachmentChooserOffer{_inputs.mediaAllowed, static_cast<bool>(_inputs.onPoll),
                                    static_cast<bool>(_inputs.onLocation), static_cast<bool>(_inputs.onContact)};
    _entries->setItems(attachmentChooserEntries(_offer));
    _changes.publish();
}

void PanoramaAttachmentButtonModel::answer(const QString& key) {
    if (!_sheetOpen) return;
    // Closed before a callback runs, so a second answer stops at the test above and a callback may
    // press() again.
    _sheetOpen = false;
    _changes.publish();
    if (!_inputs.enabled || key.isEmpty()) return;
    if (const std::optional<LocalAttachmentType> type = localAttachmentTypeFromKey(key)) {
        if (*type == LocalAttachmentType::camera && !_offer.camera) return;
        if (_inputs.onAttachment) _inputs.onAttachment(*type);
        return;
    }
    // A tile that was off when the sheet opened answers nothing, even if its handler came since.
    const Inputs inputs = _inputs;
    // The local copy keeps the running callback alive even if it calls setInputs(), which replaces
    // _inputs.
    if (key == QLatin1String("location") && _offer.location && inputs.onLocation) inputs.onLocation();
    else if (key == QLatin1String("poll") && _offer.poll && inputs.onPoll) inputs.onPoll();
    else if (key == QLatin1String("contact") && _offer.contact && inputs.onContact) inputs.onContact();
}

}  // namespace trivalo::conversations
