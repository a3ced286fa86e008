#pragma once

#include "core/state/provider.h"
#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The attachment cache of the signed-in session, in the application support folder: answers the
// complete files it holds and downloads the missing ones with the session's token. It goes with
// the session; its files stay for the next one of the same user.
extern const state::Provider<std::shared_ptr<HttpAttachmentDownloadService>> attachmentDownloadServiceProvider;

}  // namespace trivalo::conversations
