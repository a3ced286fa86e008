#pragma once

#include "features/conversations/domain/attachments/attachment_upload_batch.h"
#include "features/conversations/presentation/chat/chat_page_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// What the place that shows the chat gives it beside the providers.
struct ChatPageHost {
    std::function<void(const QString& text)> showNotice;
    // Where the chat's route lives; none: the chat never pops routes itself.
    QPointer<navigation::Navigator> navigator;
    // Whether the page's route is the current one; none counts as current.
    std::function<bool()> routeIsCurrent;
    // The page's route, once the host knows it.
    std::function<std::optional<navigation::Route>()> route;
};

// The sources of a chat page over the app's providers: the session state, the history, the
// outbox, the owner's drafts, the lifecycle and the clock from `process`, and the messages
// controller of the conversation from the open session's container (none while signed out).
ChatPageModel::Sources makeChatPageSources(state::ProviderContainer& process, const Conversation& conversation,
                                           ChatPageHost host);

// A batch of the upload manager as the page's upload tiles read it: running while it uploads,
// failed with the batch's reason, and marked when it is a queued voice note (shown as a pending
// bubble instead of a tile).
ChatUploadBatch chatUploadBatch(const AttachmentUploadBatch& queued);

// What the page reads of a messages controller (loading for anything else).
ChatMessagesSnapshot chatMessagesSnapshot(QObject* controller);

// A chat page over those sources that follows them on its own: every change of what it reads
// rebuilds it, and the session state and the lifecycle reach its listeners. `process` must outlive
// the page.
std::unique_ptr<ChatPageModel> makeChatPage(state::ProviderContainer& process, ChatPageParameters parameters,
                                            ChatPageHost host, QObject* parent = nullptr);

}  // namespace trivalo::conversations
