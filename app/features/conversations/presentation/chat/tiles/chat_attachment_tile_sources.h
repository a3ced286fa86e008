#pragma once

#include "features/conversations/presentation/chat/chat_page_model.h"

#include <QPointer>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The tiles' sources over the app: the open session's download manager and the preview page on
// `navigator`.
void wireAttachmentTiles(ChatPageModel::Sources& s, state::ProviderContainer* process,
                         QPointer<navigation::Navigator> navigator);

}  // namespace trivalo::conversations
