/*
 * Shows one local attachment on a page of its own: the opening function copies the attachment into
 * a model, hands that model to a route and pushes it, and the page's only action pops it again.
 */
#include "features/conversations/presentation/chat/attachments/attachment_preview_page.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"

#include <QDebug>
#include <QUrl>

namespace trivalo::conversations {

AttachmentPreviewPageModel::AttachmentPreviewPageModel(LocalAttachment attachment, navigation::Navigator* navigator,
                                                       QObject* parent)
    : QObject(parent), _attachment(std::move(attachment)), _navigator(navigator) {}

QColor AttachmentPreviewPageModel::color() const {
    // fromRgba keeps the stored alpha, which QColor's QRgb constructor would ignore.
    return _attachment.color ? QColor::fromRgba(*_attachment.color) : QColor(Qt::transparent);
}

void AttachmentPreviewPageModel::back() {
    if (_navigator) _navigator->maybePop();
}

void openAttachmentPreviewPage(navigation::Navigator& navigator, const LocalAttachment& attachment) {
    auto model = std::make_unique<AttachmentPreviewPageModel>(attachment, &navigator);
    // The route takes the raw pointer while `model` still owns the object, so it has to be built
    // before the push below moves `model` away.
    const navigation::Route route(QStringLiteral("attachment-preview"),
                                  QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/AttachmentPreviewPage.qml")),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    // Nothing waits for the page's result: it has none.
    navigator.push(route, navigation::sharePageModel(std::move(model))).then([](const QVariant&) {}, [](std::exception_ptr) {
        qWarning() << "chat: the attachment preview did not open";
    });
}

}  // namespace trivalo::conversations
