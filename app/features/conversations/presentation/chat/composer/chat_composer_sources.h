#pragma once

#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/chat/composer/chat_composer_model.h"

#include <QObject>

#include <functional>
#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// What the composer takes from the rest of the chat page: the direct connection's availability
// (read when acting), the name shown for a sender, the scroll to the newest message and the snack
// bar. Left empty: always available, the sender id, no scroll, no notice.
struct ChatComposerHooks {
    std::function<bool()> isDirectConnectionAvailable;
    std::function<QString(const QString& senderId)> senderName;
    std::function<void(bool animate)> scrollToLatest;
    std::function<void(const QString& text)> showNotice;
};

// The composer's sources over the app's providers: the session state, the history's identity,
// the environment, the drafts store and the outbox from the process container above `container`
// (the signed-in session's container or the process's; the process container must outlive the
// composer), and the conversation's messages controller from the session scope open now, only
// while that same session stays open. The composer may outlive the session it was made in.
ChatComposerModel::Sources makeChatComposerSources(state::ProviderContainer& container,
                                                   const Conversation& conversation, ChatComposerHooks hooks);

// The draft owner and key the page fixes when it opens: with the local history in use, the
// signed-in session (else the open history's identity) and its full key; otherwise no owner and
// the bare conversation id.
ChatComposerModel::Setup chatComposerSetup(state::ProviderContainer& container, const Conversation& conversation);

// The composer over those sources, kept current on its own: it redraws when the session, the
// history, the outbox or the controller's choices change, hears the drafts store (and its
// replacement), and lets go of a send when the session identity changes.
std::unique_ptr<ChatComposerModel> makeChatComposer(state::ProviderContainer& container,
                                                    const Conversation& conversation, ChatComposerHooks hooks,
                                                    QObject* parent = nullptr);

}  // namespace trivalo::conversations
