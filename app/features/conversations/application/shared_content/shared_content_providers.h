#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "features/conversations/application/shared_content/shared_content_controller.h"
#include "features/conversations/data/shared_content_remote_source.h"

#include <QString>

#include <memory>

namespace trivalo::conversations {

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The shared-content pages of the signed-in session, read through its authenticated client.
extern const state::Provider<std::shared_ptr<RemoteSharedContentRepository>> sharedContentRepositoryProvider;

// The shared-content list of one conversation, for as long as a browser watches it; a new
// identity opens a new session scope and so a new controller.
extern const state::ControllerFamily<SharedContentController, QString> sharedContentControllerProvider;

}  // namespace trivalo::conversations
