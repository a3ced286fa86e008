#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachments/attachment_download_manager.h"
#include "features/conversations/application/attachments/attachment_file_opener.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// Opens downloaded attachments with the desktop's program for their type, through read-only copies
// in "attachment-open-v1" under the application support folder.
extern const state::Provider<std::shared_ptr<SystemAttachmentFileOpener>> attachmentFileOpenerProvider;

// The session's download states over its attachment cache, the process's network snapshots, the
// user's automatic-download choices and the file opener.
extern const state::ControllerProvider<AttachmentDownloadManager> attachmentDownloadManagerProvider;

}  // namespace trivalo::conversations
