#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachments/attachment_upload_manager.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The signed-in identity's upload manager over its stored queue (one per environment and user),
// its capture folder under the application support folder, the session's upload service and REST
// client, the attachment cache (for the sender's own voice notes) and the conversation list. Its
// session ends, and the manager is disposed, when the identity changes or the scope closes.
extern const state::Provider<std::shared_ptr<AttachmentUploadManager>> attachmentUploadManagerProvider;

}  // namespace trivalo::conversations
