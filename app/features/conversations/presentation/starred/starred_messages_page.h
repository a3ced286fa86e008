#pragma once

#include "features/conversations/domain/conversation.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Pushes the starred messages page of `conversation` over the open session and answers the chat
// identity (client id, else server id) of the message the user chose, so the chat can bring it
// into view; none when the page left any other way or no session is open. `process` and
// `navigator` must outlive the page.
QCoro::Task<std::optional<QString>> openStarredMessagesPage(state::ProviderContainer& process,
                                                            navigation::Navigator& navigator,
                                                            Conversation conversation);

}  // namespace trivalo::conversations
