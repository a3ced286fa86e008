/*
 * Fills the attachment callbacks of a chat page's sources. Each callback keeps the process
 * container and looks up the open session when it is called, not when it is wired, so one wiring
 * serves across sign-outs and sign-ins. With no session open, the download manager comes back null
 * and a received message is passed over.
 */
#include "features/conversations/presentation/chat/tiles/chat_attachment_tile_sources.h"

#include "core/navigation/navigator.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/application/attachments/received_media_providers.h"
#include "features/conversations/presentation/chat/tiles/attachment_image_preview_page.h"

#include <QDebug>

namespace trivalo::conversations {

void wireAttachmentTiles(ChatPageModel::Sources& s, state::ProviderContainer* process,
                         QPointer<navigation::Navigator> navigator) {
    // The container hands back a reference and only its address leaves here, so the caller borrows
    // the manager and must not delete it.
    s.attachmentDownloads = [process]() -> AttachmentDownloadManager* {
        state::ProviderContainer* session = auth::openSessionContainer(*process);
        if (!session) return nullptr;
        try {
            return &session->read(attachmentDownloadManagerProvider.controller);
        } catch (const std::exception& e) {
            qWarning() << "chat: the attachment downloads are out of reach:" << e.what();
            return nullptr;
        }
    };
    // `notice` is copied while wiring, so `s.showNotice` has to be set before this function runs;
    // a later assignment would not reach the preview page.
    s.openImagePreview = [process, navigator, notice = s.showNotice](const Attachment& attachment,
                                                                      const QString& file) {
        // The navigator may be destroyed before the chat's sources are; the QPointer then reads
        // null and the tap does nothing.
        if (!navigator) return;
        openAttachmentImagePreviewPage(
            *navigator, attachment, file,
            [process](const Attachment& shown) -> std::unique_ptr<MediaSaveButton> {
                return SaveImageToGalleryButton::fromScope(shown, auth::openSessionContainer(*process));
            },
            notice);
    };
    s.videoSaveButton = [process](const Attachment& attachment, QObject* parent) -> std::unique_ptr<MediaSaveButton> {
        return SaveVideoToGalleryButton::fromScope(attachment, auth::openSessionContainer(*process), parent);
    };
    // The home's live feed keeps the handler while the signed-in home shows; the bubbles hand it
    // every message they show, and it saves each new photo or video once.
    s.receivedMedia = [process](const ChatMessage& message) {
        state::ProviderContainer* session = auth::openSessionContainer(*process);
        if (!session) return;
        try {
            // The local shared_ptr keeps the handler alive until `handle` returns; a null one
            // means there is nothing to tell.
            if (const std::shared_ptr<ReceivedMediaHandler> handler = session->read(receivedMediaHandlerProvider)) {
                handler->handle(message);
            }
        } catch (const std::exception& e) {
            qWarning() << "chat: the received media are out of reach:" << e.what();
        }
    };
}

}  // namespace trivalo::conversations
