/*
 * Holds the interface's virtual destructor, defined out of line.
 */
#include "features/conversations/presentation/chat/scroll/chat_list_viewport.h"

namespace trivalo::conversations {

ChatListViewport::~ChatListViewport() = default;

}  // namespace trivalo::conversations
