#pragma once

#include "features/conversations/domain/conversation.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Pushes the contact share page and completes true after a confirmed send, false when the page
// left otherwise. From a chat: `conversation` is where the card goes and the user picks the
// contact. From a contact: `contactId` is whom to share and the user picks the conversation.
// `isCurrent` is the opener's own test of its context (session, conversation); the page also
// holds to the session open when it was pushed. `process` must outlive the page.
QCoro::Task<bool> openChatContactSharePage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                           Conversation conversation, std::function<bool()> isCurrent);
QCoro::Task<bool> openContactSharePageForContact(state::ProviderContainer& process, navigation::Navigator& navigator,
                                                 QString contactId, std::function<bool()> isCurrent);

}  // namespace trivalo::conversations
