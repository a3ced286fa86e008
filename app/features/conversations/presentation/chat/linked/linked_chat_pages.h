#pragma once

#include "features/contacts/presentation/linked_chat_screen.h"

#include <QPointer>

namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ChatPageModel;

// The chat screens of the contact links: the chat page of the conversation a link opened, over
// the app's providers, with the link's contact entry in its header menu.
class LinkedChatPages final : public contacts::LinkedChatScreens {
public:
    // `process` must outlive every page made; snack bars go to `messenger` (may be null).
    LinkedChatPages(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger);

    std::unique_ptr<contacts::LinkedChatScreen> open(const Conversation& conversation, contacts::LinkedChatPlace place,
                                                     std::function<void()> close) override;

private:
    state::ProviderContainer& _process;
    QPointer<navigation::Messenger> _messenger;
};

// One linked chat's screen over a chat page: the page goes (disposed, deleted after its view) with
// the screen, and the contact state becomes the page's add-to-contacts action and saved state.
std::unique_ptr<contacts::LinkedChatScreen> linkedChatScreen(std::unique_ptr<ChatPageModel> page);

}  // namespace trivalo::conversations
