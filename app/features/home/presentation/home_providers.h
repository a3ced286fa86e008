#pragma once

#include "core/state/provider.h"

#include <QUrl>

namespace trivalo::home {

// The conversation list page the home shows in its list pane; empty until the list is plugged in
// (the root overrides this), and the pane shows its empty slot meanwhile. The page is made with
// the property `home` (the home's ConversationListHome) and binds to it for everything the home
// tells the list.
extern const state::Provider<QUrl> homeConversationListPageProvider;

}  // namespace trivalo::home
