#include "features/conversations/presentation/chat/attachments/panorama_attachment_button_model.h"

namespace trivalo::conversations {

PanoramaAttachmentButtonModel::PanoramaAttachmentButtonModel(QObject* parent) : QObject(parent) { _changes.start(); }

void PanoramaAttachmentButtonModel::setInputs(Inputs inputs) {
    _inputs = std::move(inputs);
    _changes.publish();
}

void PanoramaAttachmentButtonModel::press() {
    if (_sheetOpen || !_inputs.enabled) return;
    _sheetOpen = true;
    _offer = Offer{_inputs.mediaAllowed, static_cast<bool>(_inputs.onPoll), static_cast<bool>(_inputs.onLocation),
                   static_cast<bool>(_inputs.onContact)};
    _changes.publish();
}

void PanoramaAttachmentButtonModel::answer(const QString& key) {
    if (!_sheetOpen) return;
    _sheetOpen = false;
    _changes.publish();
    if (!_inputs.enabled || key.isEmpty()) return;
    if (const std::optional<LocalAttachmentType> type = localAttachmentTypeFromKey(key)) {
        if (*type == LocalAttachmentType::camera && !_offer.camera) return;
        if (_inputs.onAttachment) _inputs.onAttachment(*type);
        return;
    }
    const Inputs inputs = _inputs;
    if (key == QLatin1String("location") && inputs.onLocation) inputs.onLocation();
    else if (key == QLatin1String("poll") && inputs.onPoll) inputs.onPoll();
    else if (key == QLatin1String("contact") && inputs.onContact) inputs.onContact();
}

}  // namespace trivalo::conversations
