#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachments/attachment_cache_management.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The session's attachment cache as the storage rows measure and empty it.
extern const state::Provider<std::shared_ptr<AttachmentCacheManagementService>>
    attachmentCacheManagementServiceProvider;

// The size of the session's attachment cache; it starts measuring as soon as it is made, and a
// clear resets the download states of the files it deleted.
extern const state::ControllerProvider<AttachmentCacheManagementController>
    attachmentCacheManagementControllerProvider;

}  // namespace trivalo::conversations
