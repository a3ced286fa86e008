#include "features/conversations/presentation/chat/tiles/chat_attachment_tile_sources.h"

#include "core/navigation/navigator.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/presentation/chat/tiles/attachment_image_preview_page.h"

#include <QDebug>

namespace trivalo::conversations {

void wireAttachmentTiles(ChatPageModel::Sources& s, state::ProviderContainer* process,
                         QPointer<navigation::Navigator> navigator) {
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
    s.openImagePreview = [navigator](const Attachment& attachment, const QString& file) {
        if (navigator) openAttachmentImagePreviewPage(*navigator, attachment, file);
    };
}

}  // namespace trivalo::conversations
