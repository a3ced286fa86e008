#pragma once

#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"

#include <functional>

namespace trivalo::conversations {

class MessagesController;

// Fills the older-page part of the scroller's sources from the chat's messages controller. The
// controller is asked for each time (the page rebinds it when the conversation or session
// changes); with none bound there is nothing older to load.
void bindOlderPages(ChatMessageScroller::Sources& sources, std::function<MessagesController*()> controller);

}  // namespace trivalo::conversations
