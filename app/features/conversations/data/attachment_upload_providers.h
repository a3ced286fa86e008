#pragma once

#include "core/state/provider.h"
#include "features/conversations/data/attachment_upload_service.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The upload service of the signed-in session: its REST client for the slot and the completion,
// the process's HTTP client for the streamed bytes, the API base address and the token holder.
extern const state::Provider<std::shared_ptr<AttachmentUploadService>> attachmentUploadServiceProvider;

}  // namespace trivalo::conversations
