#pragma once

#include "features/conversations/presentation/chat/structured/chat_structured_messages.h"

#include <qcoro/qcorotask.h>

namespace trivalo::state {
class ProviderContainer;
}
namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::conversations {

// Pushes the location editor of `input`'s conversation on `navigator` as a full page and completes
// once it has left (a point sent, a live share started, or left by the person). While a point is
// being sent the back action cannot take it away.
QCoro::Task<void> openChatLocationEditorPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                             ChatLocationEditorInput input);

}  // namespace trivalo::conversations
