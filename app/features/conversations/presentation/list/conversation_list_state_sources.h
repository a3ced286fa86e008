#pragma once

#include "features/conversations/presentation/list/conversation_list_state.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// What the list takes from outside the conversation layers: the list order, the group archive
// settings, the start-up preview and the home's unread report. Left empty, each does nothing.
struct ConversationListHooks {
    ConversationListState::Ordering ordering;
    std::function<std::optional<ConversationListState::GroupArchiveSettings>()> archiveSettings;
    std::function<void()> invalidateArchiveSettings;
    std::function<void(const QList<ConversationSummary>&)> rememberDisplayedList;
    std::function<void(ConversationListState::UnreadTotal)> onUnreadCountChanged;
};

// The list state over the app's providers, read from `container` (the signed-in session's
// container, or the process container while the home runs signed out; it must outlive the
// state). The state follows the session, the choice of the local history and the history view
// on its own; in the local runtime mode it also follows the realtime gateway's messages, the
// conversations controller and its confirmed activity.
std::unique_ptr<ConversationListState> makeConversationListState(state::ProviderContainer& container, bool signedOut,
                                                                 ConversationListHooks hooks = {},
                                                                 QObject* parent = nullptr);

}  // namespace trivalo::conversations
