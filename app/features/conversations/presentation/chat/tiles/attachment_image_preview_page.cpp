/*
 * Shows the cached file of an attachment on a page of its own. The opening function makes the save
 * button, then the model, then the route that carries the model to QML, and pushes the two
 * together. The page's back action comes back through the model to a callback that pops that same
 * route.
 */
#include "features/conversations/presentation/chat/tiles/attachment_image_preview_page.h"

#include "core/navigation/navigator.h"
#include "features/conversations/presentation/chat/tiles/attachment_tile_faces.h"
#include "core/navigation/route.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace trivalo::conversations {

// `_decodable` is computed from the member `_file`, as the parameter has been moved from by then.
// This relies on `_file` being declared before `_decodable`, since members are initialised in
// declaration order.
AttachmentImagePreviewModel::AttachmentImagePreviewModel(Attachment attachment, QString file,
                                                         std::function<void()> leave, QObject* parent)
    : QObject(parent),
      _attachment(std::move(attachment)),
      _file(std::move(file)),
      _decodable(attachment_tiles::isDecodableImage(_file)),
      _leave(std::move(leave)) {}

QString AttachmentImagePreviewModel::imageUrl() const { return QUrl::fromLocalFile(_file).toString(); }

// Call it before the page is pushed: the property is CONSTANT, so QML is not told of a later
// change. The model is the connection's context, which ends the forwarding when the model is
// destroyed.
void AttachmentImagePreviewModel::setSaveButton(std::unique_ptr<MediaSaveButton> button,
                                                std::function<void(const QString&)> notice) {
    _saveButton = std::move(button);
    if (_saveButton && notice) {
        connect(_saveButton.get(), &MediaSaveButton::snackBar, this, [notice](const QString& text) { notice(text); });
    }
}

void AttachmentImagePreviewModel::back() {
    if (_leave) _leave();
}

void openAttachmentImagePreviewPage(navigation::Navigator& navigator, Attachment attachment, QString file,
                                    std::function<std::unique_ptr<MediaSaveButton>(const Attachment&)> saveButton,
                                    std::function<void(const QString&)> notice) {
    // Made first, because `attachment` is moved into the model below.
    std::unique_ptr<MediaSaveButton> button = saveButton ? saveButton(attachment) : nullptr;
    QPointer<navigation::Navigator> host(&navigator);
    auto route = std::make_shared<navigation::Route>();
    // Leaves only its own route: a page pushed over it meanwhile stays.
    auto leave = [host, route] {
        if (host && host->isCurrent(*route)) host->pop();
    };
    const std::shared_ptr<AttachmentImagePreviewModel> model = navigation::sharePageModel(
        std::make_unique<AttachmentImagePreviewModel>(std::move(attachment), std::move(file), std::move(leave)));
    model->setSaveButton(std::move(button), std::move(notice));
    *route = navigation::Route(QStringLiteral("attachment-image-preview"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/AttachmentImagePreviewPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    try {
        // Not awaited, so the caller goes on without waiting for the page to leave.
        auto leaving = navigator.push(*route, model);
    } catch (...) {
        // A push the navigator refused leaves the chat as it was.
    }
}

}  // namespace trivalo::conversations
