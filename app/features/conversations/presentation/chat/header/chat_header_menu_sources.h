#pragma once

#include "features/conversations/presentation/chat/header/chat_header_menu_model.h"

#include <QPointer>

#include <functional>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The header menu's sources over the app's providers: the open session's contact directory, the
// device's network as the history sees it, the info pages and the starred page pushed on
// `navigator`, the deletion through the session's lifecycle repository and the configured group
// clear. Without a navigator the pages do not open. The group's details page belongs to the info
// pages still to come: until then tapping a group's title opens nothing.
ChatHeaderMenuSources makeChatHeaderMenuSources(state::ProviderContainer& process, const Conversation& conversation,
                                                QPointer<navigation::Navigator> navigator,
                                                std::function<void(const QString& text)> showNotice);

}  // namespace trivalo::conversations
