#pragma once

#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/history_conversation_page_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace trivalo::state {
class ProviderContainer;
}
namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::conversations {

// The retained chat page of `conversation` over the app's own providers: the session state, the
// history controller, the outbox, the owner's drafts, the app lifecycle and the clock, all read
// from `container` (the process container or a session container under it, which must outlive
// the page). The page refreshes itself whenever one of them changes. `showNotice` puts a short
// message on screen (the home's messenger). `navigator` is where the live chat pushes its pages
// (info, starred messages); without one they do not open.
std::unique_ptr<HistoryConversationPageModel> makeHistoryConversationPage(
    state::ProviderContainer& container, Conversation conversation, bool signedOut,
    std::function<void(const QString& text)> showNotice, QObject* parent = nullptr,
    QPointer<navigation::Navigator> navigator = {});

}  // namespace trivalo::conversations
