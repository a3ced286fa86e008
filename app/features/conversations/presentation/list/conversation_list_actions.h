#pragma once

#include "features/conversations/presentation/conversation_confirmations.h"
#include "features/conversations/presentation/list/conversation_list_state.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ConversationFolders;
class ConversationListIndex;
class GroupPreviewDialogModel;
struct ConversationListActionSources;

// What the list's actions reach outside the conversation layers.
struct ConversationListActionHooks {
    // Pushes the group's details page and completes when it is closed; without it the entry
    // does nothing.
    std::function<QCoro::Task<void>(Conversation group)> openGroupDetails;
};

// What the rows, the group preview and the selection's batch bar do to conversations: the
// page-local toggles, the group settings on the server, direct conversations through their
// lifecycle, deletion and clearing, all behind the session gate, with at most one server action
// per conversation at a time. Failures reach the user as snack bars; nothing here throws.
class ConversationListActions : public QObject {
    Q_OBJECT

public:
    ConversationListActions(ConversationListState& state, ConversationScreenContext context,
                            std::shared_ptr<const ConversationListActionSources> sources, QObject* parent = nullptr);
    ~ConversationListActions() override;

    // The dialogs the page shows over itself while an action asks.
    DeleteDirectConversationsDialogModel* deleteDialog() const;
    GroupPreviewDialogModel* groupPreview() const;

    // The page left the screen: results that arrive later change nothing and show nothing.
    void setMounted(bool mounted);

    // Whether a session-bound action may start now; tells the user why not when it may not.
    bool authenticatedActionAllowed();

    void toggleFavorite(const QString& conversationId);
    void toggleArchived(const QString& conversationId);
    void toggleMuted(const QString& conversationId);
    void togglePinned(const QString& conversationId);

    // A choice of a row's actions menu: "pin", "mute", "archive", "favorite", "delete",
    // "clear-group" or "leave-group".
    void performRowAction(const QString& conversationId, const QString& value);
    // A long press on a group row: the preview, then the entry chosen in it.
    void showGroupPreview(const QString& conversationId);
    void openGroupDetails(const QString& conversationId);
    void deleteConversations(const QSet<QString>& conversationIds);

    // The selection's delete button: every selected id listed, direct and idle.
    bool canDeleteSelection(const ConversationListIndex& index) const;
    // A value of the batch menu over the selection; only selected rows that are visible change,
    // except for delete, which takes the whole selection.
    void applyBatch(const QString& menuValue, const QSet<QString>& visibleIds, const ConversationListIndex& index,
                    ConversationFolders& folders);

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

// The actions over the app's providers read from `context.process`.
std::unique_ptr<ConversationListActions> makeConversationListActions(ConversationListState& state,
                                                                     ConversationScreenContext context,
                                                                     ConversationListActionHooks hooks = {},
                                                                     QObject* parent = nullptr);

}  // namespace trivalo::conversations
